// A host that runs Qt Widgets itself and ends as such programs do: it loads
// the library, connects, opens a modeless report window and returns from
// main with the library still loaded, its QApplication going first. The C
// host runs it and reads its status and what it printed.
//
// usage: qt_host LIBRARY PARAMETER-TEXT

#include "library/Exports.h"

#include <QApplication>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

void hostExitHandler() {
    std::fputs("the host's exit handler ran\n", stdout);
    std::fflush(stdout);
}

void failed(const char* what) {
    const char* error = std::getenv(VELNA_R14_ERROR_VARIABLE);
    std::printf("FAILED: %s: %s\n", what, error != nullptr ? error : "");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: qt_host LIBRARY PARAMETER-TEXT\n", stderr);
        return 2;
    }
    std::atexit(hostExitHandler);
    QApplication app(argc, argv);
    void* handle = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::printf("FAILED: dlopen: %s\n", dlerror());
        return 1;
    }
    auto dbSync =
        reinterpret_cast<void (*)(uint32_t, uint32_t, const char*)>(dlsym(handle, "DBSyncXE"));
    auto exForm = reinterpret_cast<void (*)(uint32_t, uint32_t)>(
        dlsym(handle, "Ex_F_RMapeamentoExpedicaoQuatosV6"));
    dbSync(0, 0, argv[2]);
    if (std::getenv(VELNA_R14_ERROR_VARIABLE) != nullptr) {
        failed("DBSyncXE");
    }
    exForm(0, 0);
    if (std::getenv(VELNA_R14_ERROR_VARIABLE) != nullptr) {
        failed("the modeless window");
    }
    QApplication::processEvents();
    return 42;
}
