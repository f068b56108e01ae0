#pragma once

// What the entry layer hands each export to, once the host's arguments are
// taken out of their registers. Nothing here needs Qt, so the entry layer
// builds on its own (for x86-32 too) against any implementation of these.
namespace velna::host::entry {

// `parameterText` may be null: an empty text.
void dbSyncXE(const char* parameterText);
void setEmpresa(double codigo_empresa);
void exFRMapeamentoExpedicaoQuatosV6(bool modal);
void libExit();

}  // namespace velna::host::entry
