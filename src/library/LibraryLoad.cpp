// The library's load and unload hooks: the library start runs while the host's
// dlopen() loads us, the end of everything while its dlclose() (or the
// process's exit) unloads us. Nothing may escape either: there is no caller to
// receive it, so a failed start leaves the library unstarted and every export
// then fails with its text.

#include "hostdb/routines/HostDatabase.h"
#include "library/Exports.h"
#include "library/Library.h"

#include <cstdlib>
#include <exception>

namespace {

__attribute__((constructor)) void libraryLoaded() {
    try {
        // A SQLite host database has no stored routines of its own; the
        // library brings them, as every program that opens one does.
        velna::hostdb::registerSqliteRoutines();
        velna::host::libraryStart();
    } catch (const std::exception& e) {
        setenv(VELNA_R14_ERROR_VARIABLE, e.what(), 1);
    } catch (...) {
        setenv(VELNA_R14_ERROR_VARIABLE, "erro desconhecido ao iniciar a biblioteca", 1);
    }
}

__attribute__((destructor)) void libraryUnloaded() {
    try {
        velna::host::libraryUnload();
    } catch (...) {
        // Unloading goes on regardless; nobody is left to tell.
    }
}

}  // namespace
