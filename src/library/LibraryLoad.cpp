// The library's load and unload hooks: the library start runs while the host's
// dlopen() loads us, the end of everything while its dlclose() unloads us.
// Nothing may escape either: there is no caller to receive it, so a failed
// start leaves the library unstarted and every export then fails with its
// text.
//
// A host may also end its process with the library still loaded (return from
// main, exit()). Then the C library first runs every exit handler, Qt's
// static objects among them, and only afterwards the unload hooks of the
// libraries still loaded: freeing our windows and application object there
// would use what Qt has already destroyed. So the unload frees nothing when
// the process is ending; the system takes the whole process back anyway.

#include "hostdb/routines/HostDatabase.h"
#include "library/Exports.h"
#include "library/Library.h"

#include <cstdlib>
#include <exception>

namespace {

bool processEnding = false;

void markProcessEnding() {
    processEnding = true;
}

__attribute__((constructor)) void libraryLoaded() {
    // An exit handler of a shared library runs at the process's exit, before
    // any unload hook, and at dlclose() only after this library's unload hook
    // (the compiler's own hook, which runs the library's exit handlers, comes
    // last), so the flag is set by the time the unload hook looks at it
    // exactly when the process is ending.
    std::atexit(markProcessEnding);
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
    if (processEnding) {
        return;
    }
    try {
        velna::host::libraryUnload();
    } catch (...) {
        // Unloading goes on regardless; nobody is left to tell.
    }
}

}  // namespace
