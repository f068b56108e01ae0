// The x86-32 calling contract of the exports, checked on the entry layer built
// for i386: assembly callers place the arguments as the host does, and the
// calls behind the entry record what arrived. The entry layer is the same file
// the library is built from; only what lies behind it is this recorder.

#include "library/EntryCalls.h"
#include "library/Exports.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

extern "C" {
int call_DBSyncXE(uint32_t first, uint32_t second, const char* text);
int call_Ex(uint32_t first, uint32_t modal);
int call_LibExit();
int call_SetEmpresa(double codigo);
}

namespace {

struct Seen {
    int calls = 0;
    int misaligned = 0;
    const char* text = nullptr;
    double company = 0;
    bool modal = false;
} seen;

int failures = 0;

void check(bool ok, const std::string& what) {
    if (!ok) {
        std::fprintf(stderr, "FAILED: %s\n", what.c_str());
        ++failures;
    }
}

void checkCall(int result, const char* call) {
    check(result != 1, std::string(call) + ": the stack pointer is not where the contract says");
    check(result != 2, std::string(call) + ": a callee-saved register changed");
}

bool failed() {
    return std::getenv(VELNA_R14_ERROR_VARIABLE) != nullptr;
}

// Our compiler lays out this function's frame assuming a 16-byte aligned
// stack at the call; the host promises 4, so the entry must realign it.
__attribute__((noinline)) void noteStackAlignment() {
    alignas(16) volatile char probe[16];
    probe[0] = 0;
    // Hidden from the optimiser, which would take the alignment on trust.
    std::uintptr_t address = reinterpret_cast<std::uintptr_t>(&probe[0]);
    asm volatile("" : "+r"(address));
    if (address % 16 != 0) {
        ++seen.misaligned;
    }
}

}  // namespace

namespace velna::host::entry {

void dbSyncXE(const char* parameterText) {
    noteStackAlignment();
    ++seen.calls;
    seen.text = parameterText;
    if (parameterText != nullptr && std::strcmp(parameterText, "falhe") == 0) {
        throw std::runtime_error("falha pedida");
    }
}

void setEmpresa(double codigo_empresa) {
    noteStackAlignment();
    ++seen.calls;
    seen.company = codigo_empresa;
}

void exFRMapeamentoExpedicaoQuatosV6(bool modal) {
    noteStackAlignment();
    ++seen.calls;
    seen.modal = modal;
}

void libExit() {
    noteStackAlignment();
    ++seen.calls;
}

}  // namespace velna::host::entry

int main() {
    static_assert(sizeof(void*) == 4, "this test is built for i386");

    const char* text = "SERVER NAME=planta\r\nUSER NAME=velna\r\n";
    checkCall(call_DBSyncXE(0xDEADBEEF, 0xFEEDFACE, text), "DBSyncXE");
    check(seen.text == text, "DBSyncXE takes the text from ECX");
    check(!failed(), "DBSyncXE succeeds");

    struct ModalCase {
        uint32_t edx;
        bool modal;
    };
    const ModalCase modalCases[] = {{0x00000001, true}, {0x00000000, false}, {0xFFFFFF00, false},
                                    {0x12345680, true}, {0x000000FF, true},  {0x00000100, false}};
    for (const ModalCase& c : modalCases) {
        seen.modal = !c.modal;
        checkCall(call_Ex(0xCAFEBABE, c.edx), "Ex_F_RMapeamentoExpedicaoQuatosV6");
        char what[96];
        std::snprintf(what, sizeof what, "EDX %08X means modal=%d", static_cast<unsigned>(c.edx),
                      c.modal);
        check(seen.modal == c.modal, what);
    }

    const double companies[] = {5.0, 12.5, -0.0, 1e300, 4294967297.0};
    for (const double company : companies) {
        seen.company = -1;
        checkCall(call_SetEmpresa(company), "SetEmpresa");
        check(std::memcmp(&seen.company, &company, sizeof company) == 0,
              "SetEmpresa takes its double from the stack: " + std::to_string(company));
    }

    const int before = seen.calls;
    checkCall(call_LibExit(), "LibExit");
    check(seen.calls == before + 1, "LibExit arrives");

    // A failure behind the entry does not unwind into the host, which has no
    // handler (nor unwind tables) for it: the call returns and says so.
    checkCall(call_DBSyncXE(0, 0, "falhe"), "DBSyncXE failing");
    const char* error = std::getenv(VELNA_R14_ERROR_VARIABLE);
    check(error != nullptr && std::strcmp(error, "falha pedida") == 0,
          "the failure's text is in VELNA_R14_ERROR");
    checkCall(call_LibExit(), "LibExit after a failure");
    check(!failed(), "the next successful call clears the failure");

    check(seen.misaligned == 0, "the entries hand on a 16-byte aligned stack");

    if (failures == 0) {
        std::puts("contract_i386: all checks passed");
    }
    return failures == 0 ? 0 : 1;
}
