/* Callers that pass arguments to the exports the way a 32-bit host of the
 * register convention and of stdcall does, on a stack aligned to 4 bytes only
 * (such a host promises no more). Each is itself called from C (cdecl) and
 * returns 0 when the export left the stack pointer where the contract says and
 * kept the registers a callee must keep; 1 when the stack pointer moved; 2 when
 * a callee-saved register changed. */

    .text

/* Stack misaligned on purpose: 4 modulo 16 at the call. ESI keeps the stack
 * pointer the callee must leave behind; EBX, EDI and EBP carry marks. */
.macro ENTER_CALLER
    push %ebp
    mov %esp, %ebp
    push %ebx
    push %esi
    push %edi
    and $-16, %esp
    sub $12, %esp
.endm

.macro CHECK_AND_LEAVE
    cmp %esi, %esp
    jne 1f
    cmp $0x0B0B0B0B, %ebx
    jne 2f
    cmp $0x0D0D0D0D, %edi
    jne 2f
    xor %eax, %eax
    jmp 3f
1:  mov $1, %eax
    jmp 3f
2:  mov $2, %eax
3:  lea -12(%ebp), %esp
    pop %edi
    pop %esi
    pop %ebx
    pop %ebp
    ret
.endm

/* int call_DBSyncXE(uint32_t first, uint32_t second, const char* text) */
    .globl call_DBSyncXE
    .type call_DBSyncXE, @function
call_DBSyncXE:
    ENTER_CALLER
    mov 8(%ebp), %eax
    mov 12(%ebp), %edx
    mov 16(%ebp), %ecx
    mov $0x0B0B0B0B, %ebx
    mov $0x0D0D0D0D, %edi
    mov %esp, %esi
    call DBSyncXE
    CHECK_AND_LEAVE
    .size call_DBSyncXE, .-call_DBSyncXE

/* int call_Ex(uint32_t first, uint32_t modal) */
    .globl call_Ex
    .type call_Ex, @function
call_Ex:
    ENTER_CALLER
    mov 8(%ebp), %eax
    mov 12(%ebp), %edx
    mov $0x0C0C0C0C, %ecx
    mov $0x0B0B0B0B, %ebx
    mov $0x0D0D0D0D, %edi
    mov %esp, %esi
    call Ex_F_RMapeamentoExpedicaoQuatosV6
    CHECK_AND_LEAVE
    .size call_Ex, .-call_Ex

/* int call_LibExit(void): the registers hold rubbish, as they may. */
    .globl call_LibExit
    .type call_LibExit, @function
call_LibExit:
    ENTER_CALLER
    mov $0xAAAAAAAA, %eax
    mov $0xDDDDDDDD, %edx
    mov $0xCCCCCCCC, %ecx
    mov $0x0B0B0B0B, %ebx
    mov $0x0D0D0D0D, %edi
    mov %esp, %esi
    call LibExit
    CHECK_AND_LEAVE
    .size call_LibExit, .-call_LibExit

/* int call_SetEmpresa(double codigo): the double's 8 bytes pushed, high half
 * first; the callee removes them, so the stack pointer must come back to
 * where it was before the pushes. */
    .globl call_SetEmpresa
    .type call_SetEmpresa, @function
call_SetEmpresa:
    ENTER_CALLER
    mov $0x0B0B0B0B, %ebx
    mov $0x0D0D0D0D, %edi
    sub $8, %esp
    mov %esp, %esi
    pushl 12(%ebp)
    pushl 8(%ebp)
    mov $0xAAAAAAAA, %eax
    mov $0xDDDDDDDD, %edx
    mov $0xCCCCCCCC, %ecx
    call SetEmpresa
    CHECK_AND_LEAVE
    .size call_SetEmpresa, .-call_SetEmpresa

    .section .note.GNU-stack,"",@progbits
