// The shipping map to a print queue against the same map to a PDF file, as
// users run them (velna-r14 --printer and --output), on the SQLite plants of
// about 100k and 300k shipped quarters. The queue belongs to the private CUPS
// scheduler scripts/bench starts (scripts/lib/cups.sh: VELNA_TEST_CUPS,
// CUPS_SERVER); it is raw, and its device keeps each job as a file, so the
// scheduler does what it does for any PDF job short of a printer's driver.
//
// Per side, alternating: wall and CPU seconds and the program's peak resident
// size (GNU time). For the print, also the time from the run's start to the
// job accepted by the spooler: the first moment the scheduler, asked every
// 5 ms, holds the job with its whole document (it starts a job only then). The
// goals: accepted within 1.1 × the PDF run's wall time, and a peak of at most
// the PDF run's + 10 MB.
//
//   print_bench [--benchmark_...]
//
// VELNA_BENCH_PRINT_SIZES picks plants (default "100k,300k"); VELNA_BENCH_PLANTS
// keeps them as whole_run_bench does. VELNA_R14 names the program when it is
// not beside the benchmarks in the build tree. Ends with 0 once it has run
// (each goal printed as met or NOT met), 1 when it cannot run.

#include "Children.h"
#include "Plants.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <cups/cups.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace velna;

namespace {

using bench::PlantSize;
using Clock = std::chrono::steady_clock;

struct Fixture {
    QTemporaryDir dir;
    bench::Plants plants;
    QString r14;
    QString queue;
    QString jobs;  // where the queue's device keeps the jobs

    Fixture() {
        r14 = qEnvironmentVariable("VELNA_R14");
        if (r14.isEmpty()) {
            r14 = QDir(QCoreApplication::applicationDirPath())
                      .filePath(QStringLiteral("../tools/velna-r14/velna-r14"));
        }
    }
    ~Fixture() {
        if (!queue.isEmpty()) {
            QProcess::execute(QStringLiteral("lpadmin"), {QStringLiteral("-x"), queue});
        }
    }

    // The bench's queue on the private scheduler; an error text when there is none.
    QString makeQueue() {
        const QString folder = qEnvironmentVariable("VELNA_TEST_CUPS");
        if (folder.isEmpty() || qEnvironmentVariable("CUPS_SERVER") !=
                                    QDir(folder).filePath(QStringLiteral("cups.sock"))) {
            return QStringLiteral(
                "no private CUPS scheduler (VELNA_TEST_CUPS; scripts/bench "
                "starts one)");
        }
        const QString name =
            QStringLiteral("velna-bench-%1").arg(QCoreApplication::applicationPid());
        jobs = QDir(folder).filePath(QStringLiteral("jobs/") + name);
        if (QProcess::execute(QStringLiteral("lpadmin"),
                              {QStringLiteral("-p"), name, QStringLiteral("-v"),
                               QStringLiteral("velna-job:") + jobs, QStringLiteral("-E")}) != 0) {
            return QStringLiteral("lpadmin could not add the queue");
        }
        queue = name;
        return {};
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Watches the queue from its own thread and its own connection; knows when
// the first job after `start()` held its whole document.
class AcceptWatch {
  public:
    explicit AcceptWatch(const QString& queue) : queue_(queue.toUtf8()) {}
    ~AcceptWatch() { stop(); }

    void start() {
        lastId_ = newestId(CUPS_HTTP_DEFAULT);
        accepted_ = {};
        seen_ = false;
        running_ = true;
        thread_ = std::thread([this] {
            http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC,
                                        HTTP_ENCRYPTION_IF_REQUESTED, 1, 30000, nullptr);
            while (running_ && !seen_) {
                cups_job_t* list = nullptr;
                const int count =
                    cupsGetJobs2(http, &list, queue_.constData(), 0, CUPS_WHICHJOBS_ALL);
                for (int i = 0; i < count; ++i) {
                    if (list[i].id > lastId_ && list[i].state >= IPP_JSTATE_PROCESSING) {
                        accepted_ = Clock::now();
                        seen_ = true;
                    }
                }
                cupsFreeJobs(count, list);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            httpClose(http);
        });
    }

    // When the job was first seen accepted; false when it never was.
    bool stop(Clock::time_point* when = nullptr) {
        running_ = false;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (when != nullptr) {
            *when = accepted_;
        }
        return seen_;
    }

  private:
    int newestId(http_t* http) const {
        cups_job_t* list = nullptr;
        const int count = cupsGetJobs2(http, &list, queue_.constData(), 0, CUPS_WHICHJOBS_ALL);
        int newest = 0;
        for (int i = 0; i < count; ++i) {
            newest = std::max(newest, list[i].id);
        }
        cupsFreeJobs(count, list);
        return newest;
    }

    QByteArray queue_;
    int lastId_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<bool> seen_{false};
    Clock::time_point accepted_;
    std::thread thread_;
};

struct Result {
    std::string label;
    int iterations = 0;
    double pdfWall = 0, pdfCpu = 0, printWall = 0, printCpu = 0, accepted = 0;
    long pdfPeakKb = 0, printPeakKb = 0;
};
std::vector<Result> results;

void BM_PrintAgainstPdf(benchmark::State& state, PlantSize size) {
    Fixture& fx = fixture();
    if (!QFile::exists(fx.r14)) {
        state.SkipWithError("velna-r14 not found; set VELNA_R14");
        return;
    }
    if (!QFile::exists(QLatin1String(bench::kTime))) {
        state.SkipWithError("GNU time (/usr/bin/time) not found; scripts/setup installs it");
        return;
    }
    if (fx.queue.isEmpty()) {
        const QString error = fx.makeQueue();
        if (!error.isEmpty()) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
    }
    const QString plant = fx.plants.sqlite(size);
    const QString tag = QStringLiteral("sqlite-%1").arg(QLatin1String(size.name));
    const QStringList run{QStringLiteral("--database"),
                          plant,
                          QStringLiteral("--user"),
                          QStringLiteral("SUPERVISOR"),
                          QStringLiteral("--company"),
                          QStringLiteral("1"),
                          QStringLiteral("--line"),
                          QStringLiteral("1"),
                          QStringLiteral("--no-slaughter-filter"),
                          QStringLiteral("--no-loading-filter")};
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELNA_ROLE_PASSWORD"), bench::benchRolePassword());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("PRINTER"), fx.queue);
    const QString errors = fx.dir.filePath(tag + QStringLiteral(".err"));
    AcceptWatch watch(fx.queue);

    Result r;
    r.label = tag.toStdString();
    for (auto _ : state) {
        bench::Usage pdf, print;
        double accepted = 0;
        const auto toPdf = [&] {
            pdf = bench::runChild(fx.r14,
                                  QStringList(run) << QStringLiteral("--output")
                                                   << fx.dir.filePath(tag + QStringLiteral(".pdf")),
                                  env, QStringLiteral("/dev/null"), errors);
        };
        const auto toPrinter = [&] {
            const Clock::time_point start = Clock::now();
            watch.start();
            print = bench::runChild(fx.r14, QStringList(run) << QStringLiteral("--printer"), env,
                                    QStringLiteral("/dev/null"), errors);
            Clock::time_point when;
            if (watch.stop(&when)) {
                accepted = std::chrono::duration<double>(when - start).count();
            }
            // The device's copies are not the benchmark's to keep.
            QDir(fx.jobs).removeRecursively();
        };
        // alternating, so that neither side always runs on a warmer cache
        if (r.iterations % 2 == 0) {
            toPdf();
            toPrinter();
        } else {
            toPrinter();
            toPdf();
        }
        if (!pdf.ok || !print.ok || accepted <= 0) {
            state.SkipWithError((!pdf.ok     ? pdf.error
                                 : !print.ok ? print.error
                                             : QStringLiteral("the spooler never held the job"))
                                    .toStdString()
                                    .c_str());
            return;
        }
        ++r.iterations;
        r.pdfWall += pdf.wall;
        r.pdfCpu += pdf.cpu;
        r.printWall += print.wall;
        r.printCpu += print.cpu;
        r.accepted += accepted;
        r.pdfPeakKb = std::max(r.pdfPeakKb, pdf.peakKb);
        r.printPeakKb = std::max(r.printPeakKb, print.peakKb);
        state.SetIterationTime(accepted);
    }
    const double n = r.iterations;
    state.counters["pdf_wall_s"] = r.pdfWall / n;
    state.counters["ratio"] = r.accepted / r.pdfWall;
    state.counters["peak_MB"] = r.printPeakKb / 1024.0;
    results.push_back(r);
}

void printResults() {
    if (results.empty()) {
        return;
    }
    std::printf("\n%-12s %9s %8s %11s %9s %9s %6s %8s %9s %9s\n", "plant", "PDF wall", "PDF CPU",
                "accepted s", "print s", "print CPU", "ratio", "PDF MB", "print MB", "MB goal");
    bool timeMet = true, memoryMet = true;
    for (const Result& r : results) {
        const double n = r.iterations;
        const double ratio = r.accepted / r.pdfWall;
        const double pdfMb = r.pdfPeakKb / 1024.0;
        const double printMb = r.printPeakKb / 1024.0;
        std::printf("%-12s %9.2f %8.2f %11.2f %9.2f %9.2f %6.2f %8.1f %9.1f %9.1f  %s%s\n",
                    r.label.c_str(), r.pdfWall / n, r.pdfCpu / n, r.accepted / n, r.printWall / n,
                    r.printCpu / n, ratio, pdfMb, printMb, pdfMb + 10,
                    ratio <= 1.1 ? "time ok" : "TIME OVER",
                    printMb <= pdfMb + 10 ? ", memory ok" : ", MEMORY OVER");
        timeMet &= ratio <= 1.1;
        memoryMet &= printMb <= pdfMb + 10;
    }
    std::printf("\ngoal %s: every print job accepted within 1.1 x the PDF run's wall time\n",
                timeMet ? "met" : "NOT met");
    std::printf("goal %s: every print run's peak within the PDF run's + 10 MB\n",
                memoryMet ? "met" : "NOT met");
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QString unknown;
    const std::vector<PlantSize> sizes =
        bench::plantSizesFrom("VELNA_BENCH_PRINT_SIZES", QStringLiteral("100k,300k"), &unknown);
    if (!unknown.isEmpty()) {
        std::fprintf(stderr, "print_bench: unknown plant size %s\n", unknown.toUtf8().constData());
        return 1;
    }
    for (const PlantSize& size : sizes) {
        // 2 iterations of each side, in both orders
        const int iterations = 2;
        benchmark::RegisterBenchmark(
            (std::string("BM_PrintAgainstPdf/SQLite/") + size.name).c_str(), BM_PrintAgainstPdf,
            size)
            ->Unit(benchmark::kSecond)
            ->Iterations(iterations)
            ->UseManualTime();
    }
    benchmark::RunSpecifiedBenchmarks();
    printResults();
    benchmark::Shutdown();
    return 0;
}
