/* The four entry points the host application calls, with C linkage. This
 * header is plain C so that hosts in any language, and the test host, can
 * include it.
 *
 * On x86-32 the host calls three of them with the register convention (first,
 * second and third 32-bit argument in EAX, EDX and ECX; the callee removes
 * nothing from the stack), which is what regparm(3) means for functions of at
 * most three arguments, and SetEmpresa with stdcall (the callee removes its
 * 8 bytes). Such a host keeps the stack aligned to 4 bytes only, while our
 * compiler may assume 16 at every call, so the entries realign it first.
 * Elsewhere the platform's own convention applies.
 *
 * A failed call sets the environment variable VELNA_R14_ERROR to the failure's
 * text (UTF-8) and a successful one removes it; see the README. */
#ifndef VELNA_HOST_EXPORTS_H
#define VELNA_HOST_EXPORTS_H

#include <stdint.h>

#if defined(__i386__)
#define VELNA_REGISTER __attribute__((regparm(3), force_align_arg_pointer))
#define VELNA_STDCALL __attribute__((stdcall, force_align_arg_pointer))
#else
#define VELNA_REGISTER
#define VELNA_STDCALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The connection parameter text: NAME=VALUE lines in the system's 8-bit code
 * page. The first two arguments are the host's and mean nothing here. */
VELNA_REGISTER void DBSyncXE(uint32_t ignored1, uint32_t ignored2, const char* parameterText);

/* Makes `codigo_empresa` the session's current company. */
VELNA_STDCALL void SetEmpresa(double codigo_empresa);

/* Opens a new report window; modally when the low byte of `modal` is not zero. */
VELNA_REGISTER void Ex_F_RMapeamentoExpedicaoQuatosV6(uint32_t ignored, uint32_t modal);

/* Frees the library's global objects; the host unloads the library next. */
VELNA_REGISTER void LibExit(void);

/* The names of the environment variables of the failure protocol. */
#define VELNA_R14_ERROR_VARIABLE "VELNA_R14_ERROR"
#define VELNA_R14_FAILURE_MODE_VARIABLE "VELNA_R14_FAILURE"

#ifdef __cplusplus
}
#endif

#endif
