#pragma once

// Child processes of a benchmark, measured as a whole program: CPU time from
// the kernel's account of the child, peak memory from GNU time.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace velna::bench {

// GNU time: it runs the program as its own child, so the peak it reports is the
// program's alone (a child of this process would start from this one's peak).
inline constexpr const char* kTime = "/usr/bin/time";

struct Usage {
    double cpu = 0;   // user + system seconds
    double wall = 0;  // seconds
    long peakKb = 0;  // resident
    bool ok = false;
    QString error;
};

// Runs a program to its end with its output in `outputFile` and its errors in
// `errorFile`.
Usage runChild(const QString& program, const QStringList& args, const QProcessEnvironment& env,
               const QString& outputFile, const QString& errorFile);

}  // namespace velna::bench
