// The thin entry layer: the host's calling contract on one side, ordinary C++
// calls on the other, and the one place where a failure turns into what the
// host can see.

#include "library/Exports.h"

#include "library/EntryCalls.h"

#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

// An exception must never unwind into the host's frames: a C caller has no
// handler for it, and unwinding through its frames is undefined. So each
// export catches everything; the host reads the failure's text in
// VELNA_R14_ERROR (set on failure, removed at the start of every call). A C++
// host that would rather catch asks for it with VELNA_R14_FAILURE=exception
// and gets a std::runtime_error, whose type every C++ program shares with us.
template <class Body>
void atBoundary(Body&& body) {
    unsetenv(VELNA_R14_ERROR_VARIABLE);
    std::string failure;
    try {
        body();
        return;
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "erro desconhecido";
    }
    if (failure.empty()) {
        failure = "erro sem mensagem";
    }
    setenv(VELNA_R14_ERROR_VARIABLE, failure.c_str(), 1);
    const char* mode = std::getenv(VELNA_R14_FAILURE_MODE_VARIABLE);
    if (mode != nullptr && std::string_view(mode) == "exception") {
        throw std::runtime_error(failure);
    }
}

}  // namespace

extern "C" {

VELNA_REGISTER void DBSyncXE(uint32_t, uint32_t, const char* parameterText) {
    atBoundary([&] { velna::host::entry::dbSyncXE(parameterText); });
}

VELNA_STDCALL void SetEmpresa(double codigo_empresa) {
    atBoundary([&] { velna::host::entry::setEmpresa(codigo_empresa); });
}

VELNA_REGISTER void Ex_F_RMapeamentoExpedicaoQuatosV6(uint32_t, uint32_t modal) {
    // The host's Boolean is a byte; the rest of the register is whatever it held.
    const bool isModal = (modal & 0xFFu) != 0;
    atBoundary([&] { velna::host::entry::exFRMapeamentoExpedicaoQuatosV6(isModal); });
}

VELNA_REGISTER void LibExit(void) {
    atBoundary([] { velna::host::entry::libExit(); });
}

}  // extern "C"
