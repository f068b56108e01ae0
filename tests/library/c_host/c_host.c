/* A host in plain C, with no Qt of its own: it loads the library with dlopen
 * and drives it through its four exports in the host's calling order, on a
 * SQLite or PostgreSQL host database made by velna-hostdb. It sees only what
 * any host sees: the dynamic symbols, and after each call whether
 * VELNA_R14_ERROR holds a failure.
 *
 * Which windows the library shows and frees, it learns from a Qt plugin that
 * the library's own QApplication loads (watcher/), through a log file; the
 * same plugin clicks in a window when the host asks it to. Between calls the
 * host runs its own event loop (GLib's, which Qt's joins), as a host with
 * windows of its own does.
 *
 * It also checks that the library is a well-behaved guest: loading it without
 * a display fails the start instead of killing the host; neither loading
 * nor unloading changes the host's C locale, environment, allocator's tuning
 * or signal handlers; a host that ends its process with the library still
 * loaded ends with its own status after its own exit handlers, C host and Qt
 * host alike; and a call from a thread other than the one that loaded the
 * library is refused at once.
 *
 * usage: c_host sqlite|postgres LIBRARY VELNA-HOSTDB WATCHER-PLUGIN-DIR QT-HOST
 * exit: 0 all checks passed, 1 a check failed, 77 no PostgreSQL server. */

#define _GNU_SOURCE
#include "library/Exports.h"

#include <dlfcn.h>
#include <glib.h>
#include <libpq-fe.h>
#include <locale.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static int failures = 0;

static void check(int ok, const char* what, ...) {
    if (!ok) {
        va_list args;
        va_start(args, what);
        fprintf(stderr, "FAILED: ");
        vfprintf(stderr, what, args);
        fputc('\n', stderr);
        va_end(args);
        ++failures;
    }
}

typedef void (*DBSyncXE_t)(uint32_t, uint32_t, const char*);
typedef void (*SetEmpresa_t)(double);
typedef void (*Ex_t)(uint32_t, uint32_t);
typedef void (*LibExit_t)(void);

static const char* lastError(void) {
    return getenv(VELNA_R14_ERROR_VARIABLE);
}

/* A call succeeded when it left no failure text behind. */
static void expectSuccess(const char* call) {
    const char* e = lastError();
    check(e == NULL, "%s should succeed, failed with: %s", call, e ? e : "");
}

static void expectFailure(const char* call, const char* secret) {
    const char* e = lastError();
    check(e != NULL && *e != '\0', "%s should fail", call);
    if (e != NULL && secret != NULL) {
        check(strstr(e, secret) == NULL, "%s: the failure text shows the password", call);
    }
    if (e != NULL) {
        printf("  %s failed as expected: %s\n", call, e);
    }
}

/* The library's defined dynamic symbols that a host can bind to (global
 * ones), one a line, sorted. The version script turns the few template
 * symbols of the C++ library that the compiler marks unique into local ones,
 * which stay listed but bind to nothing. */
static void checkSymbols(const char* library) {
    char command[4096];
    snprintf(command, sizeof command,
             "nm -D --defined-only --extern-only '%s' | awk '{print $3}' | sort", library);
    FILE* nm = popen(command, "r");
    check(nm != NULL, "nm runs");
    if (nm == NULL) {
        return;
    }
    char all[4096] = "";
    char line[512];
    while (fgets(line, sizeof line, nm) != NULL) {
        strncat(all, line, sizeof all - strlen(all) - 1);
    }
    check(pclose(nm) == 0, "nm succeeds");
    check(strcmp(all, "DBSyncXE\nEx_F_RMapeamentoExpedicaoQuatosV6\nLibExit\nSetEmpresa\n") == 0,
          "the library exports exactly the four entry points, not:\n%s", all);
}

static int run(char* const argv[]) {
    pid_t pid;
    if (posix_spawn(&pid, argv[0], NULL, NULL, argv, environ) != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/* The window watcher's log, and how much of it the host has read. */
static char watcherLog[1100];
static long watcherRead = 0;

/* What the watcher wrote since the last look. */
static void windowEvents(char* out, size_t size) {
    out[0] = '\0';
    FILE* f = fopen(watcherLog, "r");
    if (f == NULL) {
        return;
    }
    fseek(f, watcherRead, SEEK_SET);
    const size_t n = fread(out, 1, size - 1, f);
    out[n] = '\0';
    watcherRead += (long)n;
    fclose(f);
}

/* Runs the host's event loop (and so the library's windows) until the
 * watcher's log shows `what` or `seconds` pass; the log read so far is left
 * in `out`. */
static int pumpUntil(char* out, size_t size, const char* what, int seconds) {
    size_t used = 0;
    out[0] = '\0';
    for (int i = 0; i < seconds * 200; ++i) {
        while (g_main_context_iteration(NULL, FALSE)) {
        }
        windowEvents(out + used, size - used);
        used += strlen(out + used);
        if (what != NULL && strstr(out, what) != NULL) {
            return 1;
        }
        usleep(5000);
    }
    return what == NULL;
}

/* Asks the watcher to act in the library's windows (see watcher/). */
static void askWatcher(const char* command) {
    char path[1200];
    snprintf(path, sizeof path, "%s.do", watcherLog);
    FILE* f = fopen(path, "w");
    check(f != NULL, "the watcher's command file is written");
    if (f != NULL) {
        fputs(command, f);
        fclose(f);
    }
}

/* The allocator's tuning as the host sees it: every mallopt call made in the
 * process after main starts, the library's included (this definition is
 * exported, so the library's calls bind to it), passed on to the C library. */
static int malloptCalls = 0;

int mallopt(int param, int value) {
    ++malloptCalls;
    int (*next)(int, int);
    *(void**)&next = dlsym(RTLD_NEXT, "mallopt");
    return next != NULL ? next(param, value) : 0;
}

static void environmentText(char* out, size_t size);

/* What the host's C locale, environment and signal handlers are, to compare. */
struct HostState {
    char locale[512];
    char environment[16384];
    void (*handlers[NSIG])(int);
};

static void hostState(struct HostState* state) {
    snprintf(state->locale, sizeof state->locale, "%s", setlocale(LC_ALL, NULL));
    environmentText(state->environment, sizeof state->environment);
    for (int s = 1; s < NSIG; ++s) {
        struct sigaction action;
        state->handlers[s] = sigaction(s, NULL, &action) == 0 ? action.sa_handler : SIG_ERR;
    }
}

/* The host's numbers and handlers are as they were before the library came. */
static void expectHostUnchanged(const struct HostState* before, const char* when) {
    struct HostState now;
    hostState(&now);
    check(strcmp(now.locale, before->locale) == 0, "%s: the C locale is \"%s\", was \"%s\"", when,
          now.locale, before->locale);
    check(strcmp(now.environment, before->environment) == 0,
          "%s: the environment changed; now:\n%s", when, now.environment);
    char number[32];
    snprintf(number, sizeof number, "%.2f", 1.5);
    check(strcmp(number, "1.50") == 0, "%s: printf(\"%%.2f\", 1.5) gives %s", when, number);
    check(atof("1.5") == 1.5, "%s: atof(\"1.5\") gives %g", when, atof("1.5"));
    for (int s = 1; s < NSIG; ++s) {
        check(now.handlers[s] == before->handlers[s], "%s: the handler of signal %d changed", when,
              s);
    }
    check(malloptCalls == 0, "%s: the allocator was retuned (%d mallopt calls)", when,
          malloptCalls);
}

/* Loading the library where no window can open (no display, no platform
 * chosen) fails its start: the host lives on, the reason is left in
 * VELNA_R14_ERROR, and every call fails with it. In a child process, whose
 * death would not end this host. */
static void startWithoutDisplay(const char* library) {
    fflush(NULL);
    const pid_t child = fork();
    if (child == 0) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("XDG_SESSION_TYPE");
        unsetenv("QT_QPA_PLATFORM");
        void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
        check(handle != NULL, "dlopen without a display: %s", handle ? "" : dlerror());
        if (handle == NULL) {
            _exit(1);
        }
        char start[2048];
        snprintf(start, sizeof start, "%s", lastError() ? lastError() : "");
        check(
            strstr(start, "DISPLAY") != NULL && strstr(start, "QT_QPA_PLATFORM=offscreen") != NULL,
            "the failed start says why and how to run without a display: %s", start);
        printf("  the start failed as expected: %s\n", start);
        LibExit_t libExit;
        DBSyncXE_t dbSync;
        *(void**)&libExit = dlsym(handle, "LibExit");
        *(void**)&dbSync = dlsym(handle, "DBSyncXE");
        dbSync(0, 0, "SERVER NAME=x.sqlite\r\n");
        check(lastError() != NULL && strcmp(lastError(), start) == 0,
              "DBSyncXE after a failed start fails with its reason: %s",
              lastError() ? lastError() : "(succeeded)");
        libExit();
        check(lastError() != NULL && strcmp(lastError(), start) == 0,
              "LibExit after a failed start fails with its reason");
        check(dlclose(handle) == 0, "dlclose after a failed start: %s", dlerror());
        fflush(NULL);
        _exit(failures == 0 ? 0 : 1);
    }
    int status = 0;
    check(child > 0 && waitpid(child, &status, 0) == child, "the child host runs");
    check(WIFEXITED(status), "loading the library without a display killed the host (signal %d)",
          WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    check(WIFEXITED(status) && WEXITSTATUS(status) == 0,
          "the host without a display saw the checks above fail");
}

/* The host's environment as one text, a variable a line, less the failure
 * protocol's own variable, which the library sets and removes by design. */
static void environmentText(char* out, size_t size) {
    out[0] = '\0';
    for (char** e = environ; *e != NULL; ++e) {
        if (strncmp(*e, VELNA_R14_ERROR_VARIABLE "=", strlen(VELNA_R14_ERROR_VARIABLE) + 1) == 0) {
            continue;
        }
        strncat(out, *e, size - strlen(out) - 1);
        strncat(out, "\n", size - strlen(out) - 1);
    }
}

/* A child host's report to this one, through a pipe: what failed, and
 * whether its own exit handler ran. */
static int childReport = -1;

static void childSays(const char* line) {
    if (write(childReport, line, strlen(line)) < 0) {
        _exit(1);
    }
}

static void hostExitHandler(void) {
    childSays("the host's exit handler ran\n");
}

/* Runs `body` in a child host with a pipe for its report; returns the child's
 * status and leaves the report in `out`. */
static int inChildHost(void (*body)(const void*), const void* arg, char* out, size_t size) {
    int fds[2];
    out[0] = '\0';
    if (pipe(fds) != 0) {
        return -1;
    }
    fflush(NULL);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        childReport = fds[1];
        body(arg);
        _exit(99); /* the body ends the process itself */
    }
    close(fds[1]);
    size_t used = 0;
    ssize_t n;
    while ((n = read(fds[0], out + used, size - used - 1)) > 0) {
        used += (size_t)n;
    }
    out[used] = '\0';
    close(fds[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) {
        return -1;
    }
    return status;
}

/* How a child host ends its process with the library loaded. */
struct ExitCase {
    const char* name;
    const char* library;
    const char* connectText;
    int modelessWindow; /* a window of the library open at the exit */
    int libExit;        /* LibExit called before the exit, no dlclose */
};

static void exitWithLibraryLoaded(const void* arg) {
    const struct ExitCase* c = arg;
    /* The watcher's log is the parent's; the child's clock zone is the
     * machine's, as a host that never set TZ has it. */
    unsetenv("QT_QPA_GENERIC_PLUGINS");
    unsetenv("TZ");
    atexit(hostExitHandler);
    char before[16384], after[16384];
    environmentText(before, sizeof before);
    void* handle = dlopen(c->library, RTLD_NOW | RTLD_LOCAL);
    if (handle == NULL || lastError() != NULL) {
        childSays("FAILED: the library does not start\n");
        exit(1);
    }
    DBSyncXE_t dbSync;
    Ex_t exForm;
    LibExit_t libExit;
    *(void**)&dbSync = dlsym(handle, "DBSyncXE");
    *(void**)&exForm = dlsym(handle, "Ex_F_RMapeamentoExpedicaoQuatosV6");
    *(void**)&libExit = dlsym(handle, "LibExit");
    dbSync(0, 0, c->connectText);
    if (lastError() != NULL) {
        childSays("FAILED: DBSyncXE: ");
        childSays(lastError());
        childSays("\n");
    }
    if (c->modelessWindow) {
        /* Showing the window reads the server's date and time. */
        exForm(0, 0);
        if (lastError() != NULL) {
            childSays("FAILED: the modeless window: ");
            childSays(lastError());
            childSays("\n");
        }
    }
    if (c->libExit) {
        libExit();
    }
    environmentText(after, sizeof after);
    if (strcmp(before, after) != 0) {
        childSays("FAILED: the host's environment changed; now:\n");
        childSays(after);
    }
    exit(42);
}

static void expectCleanExit(const char* name, int status, const char* report) {
    check(WIFEXITED(status) && WEXITSTATUS(status) == 42,
          "%s: the host should end with its own status 42, ended with %s %d", name,
          WIFSIGNALED(status) ? "signal" : "status",
          WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
    check(strstr(report, "the host's exit handler ran\n") != NULL,
          "%s: the host's own exit handler did not run:\n%s", name, report);
    check(strstr(report, "FAILED") == NULL, "%s:\n%s", name, report);
}

/* Hosts that end their process (exit(), as a return from main does) with the
 * library still loaded, never calling dlclose. */
static void exitsWithLibraryLoaded(const char* library, const char* connectText,
                                   const char* qtHost) {
    const struct ExitCase cases[] = {
        {"exit after DBSyncXE", library, connectText, 0, 0},
        {"exit after LibExit", library, connectText, 0, 1},
        {"exit with a modeless window open", library, connectText, 1, 0},
        {"exit with a modeless window open after LibExit", library, connectText, 1, 1},
    };
    char report[32768];
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        printf("  %s\n", cases[i].name);
        const int status = inChildHost(exitWithLibraryLoaded, &cases[i], report, sizeof report);
        expectCleanExit(cases[i].name, status, report);
    }

    /* A host that runs Qt Widgets itself returns from main: its QApplication
     * goes first, then the process's exit handlers, then ours. */
    puts("  a Qt host returns from main with a modeless window open");
    int fds[2];
    if (pipe(fds) != 0) {
        check(0, "pipe");
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    char* args[] = {(char*)qtHost, (char*)library, (char*)connectText, NULL};
    /* Without the watcher, whose log is this host's, and without TZ. */
    char* childEnvironment[256];
    size_t kept = 0;
    for (char** e = environ; *e != NULL && kept < 255; ++e) {
        if (strncmp(*e, "QT_QPA_GENERIC_PLUGINS=", 23) != 0 && strncmp(*e, "TZ=", 3) != 0) {
            childEnvironment[kept++] = *e;
        }
    }
    childEnvironment[kept] = NULL;
    pid_t pid;
    fflush(NULL);
    const int spawned = posix_spawn(&pid, qtHost, &actions, NULL, args, childEnvironment);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    size_t used = 0;
    ssize_t n;
    while (spawned == 0 && (n = read(fds[0], report + used, sizeof report - used - 1)) > 0) {
        used += (size_t)n;
    }
    report[used] = '\0';
    close(fds[0]);
    int status = 0;
    check(spawned == 0 && waitpid(pid, &status, 0) == pid, "the Qt host runs");
    expectCleanExit("the Qt host", status, report);
}

/* Loads and unloads the library again and again, as a host that opens the
 * module for each use does. On an X server a connection opened right after
 * one closed may be refused; a refused start must read as a failed start,
 * never as Qt ending the process. */
static void loadUnloadCycles(const void* arg) {
    const char* library = arg;
    unsetenv("QT_QPA_GENERIC_PLUGINS");
    int refused = 0;
    for (int i = 0; i < 20; ++i) {
        void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
        if (handle == NULL) {
            childSays("FAILED: dlopen\n");
            exit(1);
        }
        refused += lastError() != NULL;
        dlclose(handle);
    }
    char line[64];
    snprintf(line, sizeof line, "%d of 20 starts refused\n", refused);
    childSays(line);
    /* Ends without the leak check: after 20 X connections and their event
     * threads the sanitizer's leak tracer itself now and then dies reading a
     * finished thread's stack; what is checked here is that Qt never ended the
     * process, and the unload's freeing is checked by the host's own dlclose. */
    fflush(NULL);
    _exit(42);
}

/* Every export called from a thread that did not load the library. */
struct ThreadCalls {
    DBSyncXE_t dbSync;
    SetEmpresa_t setEmpresa;
    Ex_t exForm;
    LibExit_t libExit;
    const char* connectText;
    char failures[5][512];
    int done;
};

static void keepFailure(char* out, const char* call) {
    snprintf(out, 512, "%s: %s", call, lastError() ? lastError() : "(succeeded)");
}

static void* callFromAnotherThread(void* arg) {
    struct ThreadCalls* t = arg;
    t->setEmpresa(1);
    keepFailure(t->failures[0], "SetEmpresa");
    t->dbSync(0, 0, t->connectText);
    keepFailure(t->failures[1], "DBSyncXE");
    t->exForm(0, 1);
    keepFailure(t->failures[2], "the modal window");
    t->exForm(0, 0);
    keepFailure(t->failures[3], "the modeless window");
    t->libExit();
    keepFailure(t->failures[4], "LibExit");
    __atomic_store_n(&t->done, 1, __ATOMIC_RELEASE);
    return NULL;
}

static void callsFromAnotherThread(struct ThreadCalls* calls) {
    pthread_t thread;
    check(pthread_create(&thread, NULL, callFromAnotherThread, calls) == 0, "a thread starts");
    /* Each call must return at once; a hang is a failure, not a stuck test. */
    for (int i = 0; i < 1000 && !__atomic_load_n(&calls->done, __ATOMIC_ACQUIRE); ++i) {
        usleep(10000);
    }
    check(__atomic_load_n(&calls->done, __ATOMIC_ACQUIRE),
          "the calls from another thread return within 10 s");
    if (!__atomic_load_n(&calls->done, __ATOMIC_ACQUIRE)) {
        return;
    }
    pthread_join(thread, NULL);
    for (int i = 0; i < 5; ++i) {
        check(strstr(calls->failures[i], "recusada") != NULL &&
                  strstr(calls->failures[i], "thread") != NULL,
              "a call from another thread is refused in Portuguese: %s", calls->failures[i]);
    }
    printf("  refused as expected: %s\n", calls->failures[0]);
}

/* The PostgreSQL test server and the database made for this run. */
static const char* pgUri;
static const char* pgUser;
static const char* pgPassword;
static char pgDatabase[64];

static PGconn* pgServer(void) {
    const char* keys[] = {"dbname", "user", "password", NULL};
    const char* values[] = {pgUri, pgUser, pgPassword, NULL};
    PGconn* c = PQconnectdbParams(keys, values, 1);
    if (PQstatus(c) != CONNECTION_OK) {
        fprintf(stderr, "c_host: %s", PQerrorMessage(c));
        PQfinish(c);
        return NULL;
    }
    return c;
}

static int pgExec(const char* sql) {
    PGconn* c = pgServer();
    if (c == NULL) {
        return 0;
    }
    PGresult* r = PQexec(c, sql);
    const int ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok) {
        fprintf(stderr, "c_host: %s", PQerrorMessage(c));
    }
    PQclear(r);
    PQfinish(c);
    return ok;
}

/* "postgresql://host:port/db" of the server's URI with another database. */
static void uriWithDatabase(char* out, size_t size, const char* database) {
    const char* hostStart = strstr(pgUri, "://");
    hostStart = hostStart ? hostStart + 3 : pgUri;
    const char* path = strchr(hostStart, '/');
    const int hostLength = path ? (int)(path - hostStart) : (int)strlen(hostStart);
    snprintf(out, size, "postgresql://%.*s/%s", hostLength, hostStart, database);
}

static int countOf(const char* text, const char* what) {
    int n = 0;
    for (const char* p = strstr(text, what); p != NULL; p = strstr(p + 1, what)) {
        ++n;
    }
    return n;
}

/* Puts the server's clock ahead of UTC by giving the test database a POSIX
 * zone ("<+03:00>-03:00": east is negative there); sessions opened afterwards
 * see it. */
static void serverClockAhead(const char* east, const char* west) {
    char sql[256];
    snprintf(sql, sizeof sql, "ALTER DATABASE %s SET timezone = '<%s>%s'", pgDatabase, east, west);
    check(pgExec(sql), "the server's clock is moved");
}

int main(int argc, char** argv) {
    if (argc != 6 || (strcmp(argv[1], "sqlite") != 0 && strcmp(argv[1], "postgres") != 0)) {
        fprintf(stderr,
                "usage: c_host sqlite|postgres LIBRARY VELNA-HOSTDB WATCHER-PLUGIN-DIR QT-HOST\n");
        return 2;
    }
    const int postgres = strcmp(argv[1], "postgres") == 0;
    const char* library = argv[2];
    char* hostdbTool = argv[3];
    const char* rolePassword = "papel-do-host-C";
    setenv("VELNA_ROLE_PASSWORD", rolePassword, 1);
    unsetenv(VELNA_R14_FAILURE_MODE_VARIABLE);

    /* The host database and the parameter text that reaches it. */
    char server[1024];
    char serverInText[1024];
    char base[] = "/tmp/velna-c-host.XXXXXX";
    if (postgres) {
        pgUri = getenv("VELNA_TEST_PG");
        pgUser = getenv("VELNA_TEST_PG_USER");
        pgPassword = getenv("VELNA_TEST_PG_PASSWORD");
        if (pgUri == NULL || pgUser == NULL) {
            const char* ci = getenv("CI");
            fprintf(stderr, "c_host: VELNA_TEST_PG is not set\n");
            return ci && strcmp(ci, "true") == 0 ? 1 : 77;
        }
        snprintf(pgDatabase, sizeof pgDatabase, "velna_c_host_%d", (int)getpid());
        char sql[256];
        snprintf(sql, sizeof sql, "DROP DATABASE IF EXISTS %s", pgDatabase);
        pgExec(sql);
        snprintf(sql, sizeof sql, "CREATE DATABASE %s", pgDatabase);
        if (!pgExec(sql)) {
            return 1;
        }
        uriWithDatabase(server, sizeof server, pgDatabase);
        snprintf(serverInText, sizeof serverInText, "%s", server);
        char withUser[1200];
        snprintf(withUser, sizeof withUser, "postgresql://%s@%s", pgUser, server + 13);
        if (pgPassword != NULL) {
            setenv("PGPASSWORD", pgPassword, 1);
        }
        char* args[] = {hostdbTool, "--postgres",     withUser, "--days",
                        "1",        "--head-per-day", "12",     NULL};
        if (run(args) != 0) {
            fprintf(stderr, "c_host: velna-hostdb failed\n");
            return 1;
        }
    } else {
        /* A folder name with letters outside ASCII: on disk in UTF-8, in the
         * parameter text in Windows-1252, as the host sends it. */
        if (mkdtemp(base) == NULL) {
            return 1;
        }
        char folder[600];
        snprintf(folder, sizeof folder, "%s/expedi\xC3\xA7\xC3\xA3o", base);
        mkdir(folder, 0700);
        snprintf(server, sizeof server, "%s/planta.sqlite", folder);
        snprintf(serverInText, sizeof serverInText, "%s/expedi\xE7\xE3o/planta.sqlite", base);
        char* args[] = {hostdbTool, "--sqlite",       server, "--days",
                        "1",        "--head-per-day", "12",   NULL};
        if (run(args) != 0) {
            fprintf(stderr, "c_host: velna-hostdb failed\n");
            return 1;
        }
    }
    /* A Brazilian host: the environment says pt_BR (where the machine has it),
     * but the host, like most C programs, never set its C locale from it. */
    if (setlocale(LC_ALL, "pt_BR.UTF-8") != NULL) {
        setenv("LC_ALL", "pt_BR.UTF-8", 1);
    } else {
        setenv("LC_ALL", "C.UTF-8", 1);
    }
    setlocale(LC_ALL, "C");

    /* The watcher's log, and the library's clock zone pinned to UTC so the
     * server's zone says how far ahead its clock is. */
    char baseForLog[] = "/tmp/velna-c-host-log.XXXXXX";
    if (mkdtemp(baseForLog) == NULL) {
        return 1;
    }
    snprintf(watcherLog, sizeof watcherLog, "%s/windows.log", baseForLog);
    char pluginSpec[1200];
    snprintf(pluginSpec, sizeof pluginSpec, "velnawatcher:%s", watcherLog);
    setenv("QT_QPA_GENERIC_PLUGINS", pluginSpec, 1);
    setenv("QT_PLUGIN_PATH", argv[4], 1);
    setenv("TZ", "UTC", 1);

    const char* user = postgres ? pgUser : "VELNA_DEMO";
    const char* password = postgres && pgPassword ? pgPassword : "";

    checkSymbols(library);
    puts("loading without a display");
    startWithoutDisplay(library);

    char connectText[4096];
    snprintf(connectText, sizeof connectText,
             "SERVER NAME=%s\r\nUSER NAME=%s\r\nPASSWORD=%s\r\nDEFAULT COMPANY=1\r\n", serverInText,
             user, password);
    puts("hosts that exit with the library loaded");
    exitsWithLibraryLoaded(library, connectText, argv[5]);
    {
        puts("20 loads and unloads in a row");
        char report[1024];
        const int status = inChildHost(loadUnloadCycles, library, report, sizeof report);
        check(WIFEXITED(status) && WEXITSTATUS(status) == 42,
              "the host loading and unloading the library ended with %s %d:\n%s",
              WIFSIGNALED(status) ? "signal" : "status",
              WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status), report);
        printf("  %s", report);
    }

    struct HostState before;
    hostState(&before);
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    check(handle != NULL, "dlopen: %s", handle ? "" : dlerror());
    if (handle == NULL) {
        return 1;
    }
    check(lastError() == NULL, "the library starts: %s", lastError() ? lastError() : "");
    check(access(watcherLog, F_OK) == 0, "the library's application loaded the window watcher");
    expectHostUnchanged(&before, "after the load");
    /* dlsym returns an object pointer; POSIX guarantees it converts this way. */
    DBSyncXE_t dbSync;
    SetEmpresa_t setEmpresa;
    Ex_t exForm;
    LibExit_t libExit;
    *(void**)&dbSync = dlsym(handle, "DBSyncXE");
    *(void**)&setEmpresa = dlsym(handle, "SetEmpresa");
    *(void**)&exForm = dlsym(handle, "Ex_F_RMapeamentoExpedicaoQuatosV6");
    *(void**)&libExit = dlsym(handle, "LibExit");
    check(dbSync && setEmpresa && exForm && libExit, "the four exports are found");
    if (!(dbSync && setEmpresa && exForm && libExit)) {
        return 1;
    }

    char text[4096];
    puts("SetEmpresa before any connection");
    setEmpresa(5);
    expectFailure("SetEmpresa unconnected", NULL);

    puts("DBSyncXE with lower-case keys and mixed line ends");
    snprintf(text, sizeof text,
             "server name=%s\r\nuser name=%s\npassword=%s\rdefault company=12\r\n", serverInText,
             user, password);
    dbSync(0xDEADBEEF, 0x12345678, text);
    expectSuccess("DBSyncXE lower case");

    puts("DBSyncXE with blanks around =");
    snprintf(text, sizeof text, "SERVER NAME = %s\r\nUSER NAME = %s\r\nPASSWORD = %s\r\n",
             serverInText, user, password);
    dbSync(0, 0, text);
    expectFailure("DBSyncXE blanks", password[0] ? password : NULL);

    puts("DBSyncXE without DEFAULT COMPANY");
    snprintf(text, sizeof text, "SERVER NAME=%s\r\nUSER NAME=%s\r\nPASSWORD=%s\r\n", serverInText,
             user, password);
    dbSync(0, 0, text);
    expectSuccess("DBSyncXE no company");

    puts("DBSyncXE with a wrong role password");
    setenv("VELNA_ROLE_PASSWORD", "Papel-Errado-987", 1);
    dbSync(0, 0, text);
    expectFailure("DBSyncXE wrong role password", "Papel-Errado-987");
    setenv("VELNA_ROLE_PASSWORD", rolePassword, 1);

    if (postgres) {
        puts("DBSyncXE with a wrong login password");
        snprintf(text, sizeof text,
                 "SERVER NAME=%s\r\nUSER NAME=%s\r\nPASSWORD=Senha-Errada-321\r\n", serverInText,
                 user);
        dbSync(0, 0, text);
        expectFailure("DBSyncXE wrong password", "Senha-Errada-321");
    }

    puts("DBSyncXE, SetEmpresa, then a reconnect");
    snprintf(text, sizeof text,
             "SERVER NAME=%s\r\nUSER NAME=%s\r\nPASSWORD=%s\r\nDEFAULT COMPANY=1\r\n", serverInText,
             user, password);
    dbSync(0, 0, text);
    expectSuccess("DBSyncXE");
    setEmpresa(5);
    expectSuccess("SetEmpresa");
    setEmpresa(0.0 / 0.0);
    expectFailure("SetEmpresa NaN", NULL);
    setEmpresa(2.5);
    expectFailure("SetEmpresa 2.5", NULL);
    dbSync(0, 0, text);
    expectSuccess("DBSyncXE again");

    char events[8192];
    puts("every export from a thread that did not load the library");
    struct ThreadCalls calls = {dbSync, setEmpresa, exForm, libExit, text, {{0}}, 0};
    callsFromAnotherThread(&calls);
    pumpUntil(events, sizeof events, NULL, 1);
    check(strstr(events, "shown") == NULL, "no window opened for another thread:\n%s", events);
    setEmpresa(5);
    expectSuccess("SetEmpresa on the host's thread after the refused calls");

    puts("the report window: two modeless, then modal");
    exForm(0, 0x00000100u); /* only the low byte counts: modeless */
    expectSuccess("Ex_F_RMapeamentoExpedicaoQuatosV6 modeless");
    exForm(0xCAFEBABE, 0xFFFFFF00u);
    expectSuccess("Ex_F_RMapeamentoExpedicaoQuatosV6 modeless again");
    if (postgres) {
        /* The server's clock exactly 3 hours ahead of ours (UTC here): still
         * near enough. */
        serverClockAhead("+03:00", "-03:00");
        dbSync(0, 0, text);
        expectSuccess("DBSyncXE with the server 3 hours ahead");
    }
    exForm(0, 0xFFFFFF01u);
    expectSuccess("Ex_F_RMapeamentoExpedicaoQuatosV6 modal");
    /* The watcher runs in the modal window's event loop, so it sees the two
     * modeless windows then, still open, beside the modal one it closes. */
    windowEvents(events, sizeof events);
    check(countOf(events, "shown F_RMapeamentoExpedicaoQuatosV6\n") == 2,
          "two modeless windows are open:\n%s", events);
    check(countOf(events, "shown F_RMapeamentoExpedicaoQuatosV6 modal\n") == 1 &&
              countOf(events, "freed F_RMapeamentoExpedicaoQuatosV6\n") == 1,
          "the modal window was shown, then freed once closed:\n%s", events);
    check(strstr(events, "message") == NULL, "no message box:\n%s", events);

    if (postgres) {
        /* PostgreSQL's zones move in whole minutes: one more is too far. */
        serverClockAhead("+03:01", "-03:01");
        dbSync(0, 0, text);
        expectSuccess("DBSyncXE with the server 3 hours 1 minute ahead");
        exForm(0, 1);
        expectSuccess("Ex_F_RMapeamentoExpedicaoQuatosV6 modal, clocks apart");
        windowEvents(events, sizeof events);
        check(strstr(events,
                     "message warning Data/hora do servidor \xC3\xA9 muito diferente do "
                     "computador local.\n") != NULL &&
                  strstr(events, "shown") == NULL &&
                  countOf(events, "freed F_RMapeamentoExpedicaoQuatosV6\n") == 1,
              "clocks too far apart: the warning, no window, the window freed:\n%s", events);
    }

    puts("LibExit with the modeless windows open, then unload");
    libExit();
    expectSuccess("LibExit");
    windowEvents(events, sizeof events);
    check(strstr(events, "freed F_PesquisaGlobal7\nfreed F_PesquisaGlobal7Report\n") != NULL,
          "LibExit frees the two search dialogs, in that order:\n%s", events);
    check(strstr(events, "freed F_RMapeamentoExpedicaoQuatosV6") == NULL,
          "LibExit leaves the modeless windows:\n%s", events);
    setEmpresa(1);
    expectFailure("SetEmpresa after LibExit", NULL);

    puts("a run in a modeless window left open after LibExit");
    askWatcher("visualiza");
    check(pumpUntil(events, sizeof events, "message ", 60),
          "the run after LibExit shows a message:\n%s", events);
    check(strstr(events, "clicking B_Visualiza\n") != NULL && strstr(events, "(LibExit)") != NULL &&
              strstr(events, "shown CF_Preview7") == NULL,
          "the run fails with the released session's message, no preview:\n%s", events);
    expectHostUnchanged(&before, "after LibExit");

    check(dlclose(handle) == 0, "dlclose: %s", dlerror());
    check(dlopen(library, RTLD_NOW | RTLD_NOLOAD) == NULL, "the library is unloaded");
    windowEvents(events, sizeof events);
    check(countOf(events, "freed F_RMapeamentoExpedicaoQuatosV6\n") == 2,
          "the unload frees the two modeless windows:\n%s", events);
    expectHostUnchanged(&before, "after the unload");
    /* The host's event loop goes on without the library's sources. */
    pumpUntil(events, sizeof events, NULL, 1);

    if (postgres) {
        char sql[256];
        snprintf(sql, sizeof sql, "DROP DATABASE IF EXISTS %s WITH (FORCE)", pgDatabase);
        pgExec(sql);
    } else {
        char command[1200];
        snprintf(command, sizeof command, "rm -rf '%s'", base);
        check(system(command) == 0, "the temporary folder is removed");
    }
    char command[1200];
    snprintf(command, sizeof command, "rm -rf '%s'", baseForLog);
    check(system(command) == 0, "the log folder is removed");
    if (failures == 0) {
        puts("c_host: all checks passed");
    }
    return failures == 0 ? 0 : 1;
}
