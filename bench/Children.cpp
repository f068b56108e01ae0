/*
 * Runs one program under GNU time and gathers what it cost into a Usage. posix_spawn starts kTime
 * with both outputs sent to files, wait4 blocks until it ends and brings the CPU time, and the
 * peak memory is then read from a side file named after the error file. A run that cannot start or
 * ends with a failure comes back with ok false and a text in error.
 */
#include "Children.h"

#include <QFile>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace velna::bench {

Usage runChild(const QString& program, const QStringList& args, const QProcessEnvironment& env,
               const QString& outputFile, const QString& errorFile) {
    const QString peakFile = errorFile + QStringLiteral(".peak");
    std::vector<QByteArray> argStore{QByteArray(kTime),      QByteArray("-f"),
                                     QByteArray("%M"),       QByteArray("-o"),
                                     peakFile.toLocal8Bit(), program.toLocal8Bit()};
    for (const QString& a : args) {
        argStore.push_back(a.toLocal8Bit());
    }
    // argv and envp borrow the bytes of argStore and envStore, so both stores have to live,
    // unchanged, until posix_spawn returns.
    std::vector<char*> argv;
    for (QByteArray& a : argStore) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<QByteArray> envStore;
    for (const QString& e : env.toStringList()) {
        envStore.push_back(e.toLocal8Bit());
    }
    std::vector<char*> envp;
    for (QByteArray& e : envStore) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray outputPath = outputFile.toLocal8Bit();
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const QByteArray errorPath = errorFile.toLocal8Bit();
    posix_spawn_file_actions_addopen(&actions, 2, errorPath.constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Usage u;
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    const int rc = posix_spawn(&pid, kTime, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn answers the error number itself instead of setting errno, hence strerror(rc).
    if (rc != 0) {
        u.error = QStringLiteral("cannot start %1: %2")
                      .arg(QLatin1String(kTime), QString::fromLocal8Bit(strerror(rc)));
        return u;
    }
    int status = 0;
    rusage usage{};
    // The rusage covers GNU time and the program it waited for, so the CPU sum below includes
    // both.
    wait4(pid, &status, 0, &usage);
    u.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    u.cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
            usage.ru_stime.tv_usec / 1e6;
    QFile peak(peakFile);
    if (peak.open(QIODevice::ReadOnly)) {
        // the last line: GNU time puts a note on a failed command before it
        const QList<QByteArray> lines = peak.readAll().trimmed().split('\n');
        // An empty file still splits into one empty piece, so last() has something to read and the
        // peak becomes 0.
        u.peakKb = lines.last().trimmed().toLong();
    }
    // GNU time ends with the exit status of the program it ran, so the program's own failure shows
    // here.
    u.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!u.ok) {
        QFile f(errorFile);
        f.open(QIODevice::ReadOnly);
        u.error = QStringLiteral("%1 failed: %2")
                      .arg(program, QString::fromLocal8Bit(f.readAll()).left(400));
    }
    return u;
}

}  // namespace velna::bench
