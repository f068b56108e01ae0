/* What a long run in the library leaves in its host's memory. A plain C host
 * (no Qt, no heap tuning of its own) makes a SQLite plant, loads the library,
 * connects, opens a modeless map window and previews the whole plant's map
 * from it (the C test host's window watcher clears the date filters, clicks
 * Visualiza and closes the preview), then
 * calls LibExit and unloads. It prints the resident size and the heap still
 * in use at each step; the figure that matters is the resident size after the
 * unload against the heap in use then.
 *
 * With CYCLES instead of the plant's size it measures the load/unload loop:
 * load, connect, a modeless window, LibExit, unload, CYCLES times on a small
 * plant, and prints the resident size, threads and open files after the
 * tenth cycle and after the last.
 *
 * usage: host_heap_bench [LIBRARY VELNA-HOSTDB WATCHER-PLUGIN-DIR [DAYS HEAD-PER-DAY | CYCLES]]
 * exit: 0 measured, 1 the run did not happen as planned. */

#define _GNU_SOURCE
#include "library/Exports.h"

#include <dirent.h>
#include <dlfcn.h>
#include <glib.h>
#include <malloc.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

typedef void (*DBSyncXE_t)(uint32_t, uint32_t, const char*);
typedef void (*Ex_t)(uint32_t, uint32_t);
typedef void (*LibExit_t)(void);

static char watcherLog[1100];
static long watcherRead = 0;

static long residentKb(void) {
    FILE* f = fopen("/proc/self/status", "r");
    char line[256];
    long kb = -1;
    while (f != NULL && fgets(line, sizeof line, f) != NULL) {
        if (strncmp(line, "VmRSS:", 6) == 0) {
            kb = atol(line + 6);
        }
    }
    if (f != NULL) {
        fclose(f);
    }
    return kb;
}

static void report(const char* when) {
    const struct mallinfo2 m = mallinfo2();
    printf("%-28s resident %7ld KiB   heap in use %7zu KiB   heap held %7zu KiB\n", when,
           residentKb(), (m.uordblks + m.hblkhd) / 1024, (m.arena + m.hblkhd) / 1024);
    fflush(stdout);
}

static int entriesIn(const char* folder) {
    DIR* d = opendir(folder);
    int n = 0;
    while (d != NULL && readdir(d) != NULL) {
        ++n;
    }
    if (d != NULL) {
        closedir(d);
    }
    return n - 2;
}

/* Load, connect, a modeless window, LibExit, unload. */
static int cycle(const char* library, const char* text) {
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (handle == NULL || getenv(VELNA_R14_ERROR_VARIABLE) != NULL) {
        return 0;
    }
    DBSyncXE_t dbSync;
    Ex_t exForm;
    LibExit_t libExit;
    *(void**)&dbSync = dlsym(handle, "DBSyncXE");
    *(void**)&exForm = dlsym(handle, "Ex_F_RMapeamentoExpedicaoQuatosV6");
    *(void**)&libExit = dlsym(handle, "LibExit");
    dbSync(0, 0, text);
    exForm(0, 0);
    const int ok = getenv(VELNA_R14_ERROR_VARIABLE) == NULL;
    while (g_main_context_iteration(NULL, FALSE)) {
    }
    libExit();
    dlclose(handle);
    return ok;
}

static void loopReport(int cycles) {
    const struct mallinfo2 m = mallinfo2();
    printf(
        "after %4d cycles: resident %7ld KiB   heap in use %6zu KiB   threads %3d   open files "
        "%3d\n",
        cycles, residentKb(), (m.uordblks + m.hblkhd) / 1024, entriesIn("/proc/self/task"),
        entriesIn("/proc/self/fd"));
    fflush(stdout);
}

/* Runs the host's event loop until the watcher's log shows `what`. */
static int pumpUntil(const char* what, int seconds) {
    static char seen[1 << 16];
    for (int i = 0; i < seconds * 100; ++i) {
        while (g_main_context_iteration(NULL, FALSE)) {
        }
        FILE* f = fopen(watcherLog, "r");
        if (f != NULL) {
            fseek(f, watcherRead, SEEK_SET);
            const size_t used = strlen(seen);
            const size_t n = fread(seen + used, 1, sizeof seen - used - 1, f);
            seen[used + n] = '\0';
            watcherRead += (long)n;
            fclose(f);
        }
        if (strstr(seen, what) != NULL) {
            return 1;
        }
        usleep(10000);
    }
    fprintf(stderr, "host_heap_bench: no \"%s\" in:\n%s\n", what, seen);
    return 0;
}

int main(int argc, char** argv) {
    /* Without arguments, as scripts/bench runs it: the build tree's own
     * library, velna-hostdb and window watcher, on the default plant. */
    char* built[] = {argv[0], HOST_HEAP_LIBRARY, HOST_HEAP_HOSTDB, HOST_HEAP_WATCHER, NULL};
    if (argc == 1) {
        argc = 4;
        argv = built;
    }
    if (argc < 4 || argc > 6) {
        fprintf(stderr,
                "usage: host_heap_bench LIBRARY VELNA-HOSTDB WATCHER-PLUGIN-DIR "
                "[DAYS HEAD-PER-DAY | CYCLES]\n");
        return 2;
    }
    const int cycles = argc == 5 ? atoi(argv[4]) : 0;
    char* days = argc == 6 ? argv[4] : cycles > 0 ? "1" : "20";
    char* head = argc == 6 ? argv[5] : cycles > 0 ? "12" : "200";
    setenv("VELNA_ROLE_PASSWORD", "papel-do-host-bench", 1);
    char base[] = "/tmp/velna-heap-bench.XXXXXX";
    if (mkdtemp(base) == NULL) {
        return 1;
    }
    char plant[200];
    snprintf(plant, sizeof plant, "%s/planta.sqlite", base);
    char* args[] = {argv[2], "--sqlite", plant, "--days", days, "--head-per-day", head, NULL};
    pid_t pid;
    int status = 0;
    if (posix_spawn(&pid, argv[2], NULL, NULL, args, environ) != 0 ||
        waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "host_heap_bench: velna-hostdb failed\n");
        return 1;
    }
    snprintf(watcherLog, sizeof watcherLog, "%s/windows.log", base);
    char pluginSpec[1200];
    snprintf(pluginSpec, sizeof pluginSpec, "velnawatcher:%s", watcherLog);
    setenv("QT_QPA_GENERIC_PLUGINS", pluginSpec, 1);
    setenv("QT_PLUGIN_PATH", argv[3], 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);

    char text[600];
    snprintf(text, sizeof text, "SERVER NAME=%s\r\nUSER NAME=VELNA_DEMO\r\nDEFAULT COMPANY=1\r\n",
             plant);
    if (cycles > 0) {
        unsetenv("QT_QPA_GENERIC_PLUGINS");  // no watcher: nothing but the library comes and goes
        for (int i = 1; i <= cycles; ++i) {
            if (!cycle(argv[1], text)) {
                fprintf(stderr, "host_heap_bench: cycle %d failed: %s\n", i,
                        getenv(VELNA_R14_ERROR_VARIABLE));
                return 1;
            }
            if (i == 10 || i == cycles) {
                loopReport(i);
            }
        }
        char remove[300];
        snprintf(remove, sizeof remove, "rm -rf '%s'", base);
        return system(remove) == 0 ? 0 : 1;
    }

    report("before the load");
    void* handle = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (handle == NULL || getenv(VELNA_R14_ERROR_VARIABLE) != NULL) {
        fprintf(stderr, "host_heap_bench: the library did not start\n");
        return 1;
    }
    DBSyncXE_t dbSync;
    Ex_t exForm;
    LibExit_t libExit;
    *(void**)&dbSync = dlsym(handle, "DBSyncXE");
    *(void**)&exForm = dlsym(handle, "Ex_F_RMapeamentoExpedicaoQuatosV6");
    *(void**)&libExit = dlsym(handle, "LibExit");
    report("after the load");

    dbSync(0, 0, text);
    exForm(0, 0);
    if (getenv(VELNA_R14_ERROR_VARIABLE) != NULL) {
        fprintf(stderr, "host_heap_bench: %s\n", getenv(VELNA_R14_ERROR_VARIABLE));
        return 1;
    }
    char command[1200];
    snprintf(command, sizeof command, "%s.do", watcherLog);
    FILE* f = fopen(command, "w");
    if (f == NULL) {
        return 1;
    }
    fputs("visualiza-tudo", f);
    fclose(f);
    if (!pumpUntil("closing CF_Preview7", 1800)) {
        return 1;
    }
    report("after the run");
    libExit();
    report("after LibExit");
    dlclose(handle);
    report("after the unload");

    snprintf(command, sizeof command, "rm -rf '%s'", base);
    return system(command) == 0 ? 0 : 1;
}
