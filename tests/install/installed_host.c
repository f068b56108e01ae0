/* A host as a plant's program is one, run on a machine where the package is
 * installed: it loads the library from its installed path with dlopen, finds
 * the four exports by name and makes the host's calls in the host's order on
 * a plant database, checking VELNA_R14_ERROR after each. scripts/package-check
 * runs it in a clean Debian root as an unprivileged user.
 *
 * usage: installed_host LIBRARY PARAMETER-TEXT
 * exit: 0 every call succeeded, 1 a call or the load failed, 2 usage. */

#define _GNU_SOURCE
#include "library/Exports.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

typedef __typeof__(DBSyncXE)* DBSyncXE_t;
typedef __typeof__(SetEmpresa)* SetEmpresa_t;
typedef __typeof__(Ex_F_RMapeamentoExpedicaoQuatosV6)* Ex_t;
typedef __typeof__(LibExit)* LibExit_t;

static int failed(const char* call) {
    const char* error = getenv(VELNA_R14_ERROR_VARIABLE);
    if (error == NULL) {
        printf("installed_host: %s: ok\n", call);
        return 0;
    }
    fprintf(stderr, "installed_host: %s failed: %s\n", call, error);
    return 1;
}

static void* symbol(void* library, const char* name) {
    void* address = dlsym(library, name);
    if (address == NULL) {
        fprintf(stderr, "installed_host: no export %s: %s\n", name, dlerror());
        exit(1);
    }
    return address;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: installed_host LIBRARY PARAMETER-TEXT\n");
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "installed_host: dlopen: %s\n", dlerror());
        return 1;
    }
    if (failed("dlopen (the library's start)")) {
        return 1;
    }
    /* POSIX's way from dlsym's object pointer to a function pointer. */
    DBSyncXE_t dbSync;
    SetEmpresa_t setEmpresa;
    Ex_t openWindow;
    LibExit_t libExit;
    void* first = symbol(library, "DBSyncXE");
    *(void**)&dbSync = first;
    *(void**)&setEmpresa = symbol(library, "SetEmpresa");
    *(void**)&openWindow = symbol(library, "Ex_F_RMapeamentoExpedicaoQuatosV6");
    *(void**)&libExit = symbol(library, "LibExit");

    Dl_info info;
    if (dladdr(first, &info) != 0) {
        printf("installed_host: the exports come from %s\n", info.dli_fname);
    }
    int failures = 0;
    dbSync(0, 0, argv[2]);
    failures += failed("DBSyncXE");
    setEmpresa(1.0);
    failures += failed("SetEmpresa(1)");
    openWindow(0, 0);
    failures += failed("Ex_F_RMapeamentoExpedicaoQuatosV6 (modeless)");
    libExit();
    failures += failed("LibExit");
    if (dlclose(library) != 0) {
        fprintf(stderr, "installed_host: dlclose: %s\n", dlerror());
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
