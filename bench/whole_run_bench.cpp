// The whole shipping map as users run it (velna-r14: query, data set, legend,
// layout, PDF) on plants of about 10k, 30k, 100k and 300k shipped quarters
// (1M on request), on SQLite and on PostgreSQL, next to the backend's own
// client (sqlite3, psql) running the bare shipping statement with the same
// parameters. Each iteration runs both, in alternating order. Times are CPU
// seconds: the processes' own, and on PostgreSQL also those of the server
// processes serving them, which run on this machine. Memory is each program's
// own peak resident size (GNU time measures it, so that the benchmark's own
// size never counts). The goals: at every size the whole run within 1.2 × the
// bare statement + 2 s, CPU per 1,000 rows flat within 15 % from the smallest
// plant to the largest, and a peak of at most 40 MB + 0.5 KB a row. Beside the
// flatness it prints what each further 1,000 rows cost from one plant to the
// next, which leaves out a run's own cost (start, connection, the role's
// password check), the part that weighs most on the smallest plant's figure.
//
// A second benchmark times the PDF step alone (pages laid out and written, the
// data set already open) in this process, per page: this thread's CPU, so on
// PostgreSQL the legend's statement, which the last page's summary opens, runs
// in the server and is not counted; on SQLite it is.
//
//   whole_run_bench [--benchmark_...]
//
// VELNA_BENCH_SIZES picks plants (default "10k,30k,100k,300k"; "1M" too on
// request). VELNA_BENCH_PLANTS names a folder where the SQLite plants are kept
// and reused (plant-10k.sqlite ...), and then the PostgreSQL plants are kept
// too, as the databases velna_plant_10k ...; without it every plant is made for
// the run and dropped. PostgreSQL needs VELNA_TEST_PG (and _USER, _PASSWORD).
// VELNA_R14 names the program when it is not beside the benchmarks in the
// build tree. The program ends with 0 once it has run (each goal printed as met
// or NOT met), 1 when it cannot run.

#include "Children.h"
#include "Clients.h"
#include "Plants.h"
#include "hostdb/demo/DemoPlant.h"
#include "hostdb/routines/HostDatabase.h"
#include "platform/data/Connection.h"
#include "platform/data/Errors.h"
#include "platform/data/Heap.h"
#include "platform/report/FormatSettings.h"
#include "reports/shipping_map/ShippingMapRun.h"
#include "reports/shipping_map/ShippingMapStatements.h"
#include "session/ConnectionText.h"
#include "session/U_Global_Library.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace velna;
using data::Backend;

namespace {

using bench::kTime;
using bench::PlantSize;
using bench::runChild;
using bench::Usage;

// The lines of a file: the rows a client printed, one a line.
qint64 lineCount(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return 0;
    }
    qint64 lines = 0;
    while (!f.atEnd()) {
        const QByteArray chunk = f.read(1 << 20);
        lines += chunk.count('\n');
    }
    return lines;
}

// The CPU time of the PostgreSQL server processes that serve one database
// (backends and their parallel workers), sampled from /proc while a client
// runs; a process's last sample counts once it is gone.
class ServerCpu {
  public:
    explicit ServerCpu(const QString& database) : database_(' ' + database.toUtf8() + ' ') {}
    ~ServerCpu() { stop(); }

    void start() {
        seen_.clear();
        relevant_.clear();
        running_ = true;
        thread_ = std::thread([this] {
            while (running_) {
                poll();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            poll();
        });
    }

    // Seconds used since start().
    double stop() {
        if (thread_.joinable()) {
            running_ = false;
            thread_.join();
        }
        double total = 0;
        for (const auto& [pid, ticks] : seen_) {
            total += ticks;
        }
        return total / static_cast<double>(sysconf(_SC_CLK_TCK));
    }

  private:
    static QByteArray readFile(const QByteArray& path) {
        QFile f(QString::fromLocal8Bit(path));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    void poll() {
        DIR* proc = opendir("/proc");
        if (!proc) {
            return;
        }
        while (dirent* e = readdir(proc)) {
            char* end = nullptr;
            const long pid = std::strtol(e->d_name, &end, 10);
            if (pid <= 0 || *end != '\0') {
                continue;
            }
            const QByteArray base = "/proc/" + QByteArray(e->d_name);
            auto known = relevant_.find(pid);
            if (known == relevant_.end()) {
                QByteArray cmd = readFile(base + "/cmdline");
                cmd.replace('\0', ' ');
                bool mine = cmd.startsWith("postgres: ") && cmd.contains(database_);
                static const QRegularExpression worker(
                    QStringLiteral("^postgres: parallel worker for PID (\\d+)"));
                const QRegularExpressionMatch m = worker.match(QString::fromLatin1(cmd));
                if (m.hasMatch()) {
                    const auto leader = relevant_.find(m.captured(1).toLong());
                    mine = leader != relevant_.end() && leader->second;
                }
                // A backend just forked still shows the server's own command
                // line until it takes its title: asked again on the next poll.
                if (!mine && !cmd.startsWith("postgres: ") && cmd.contains("postgres")) {
                    continue;
                }
                known = relevant_.emplace(pid, mine).first;
            }
            if (!known->second) {
                continue;
            }
            // utime and stime, the 14th and 15th fields, after the command in parentheses
            const QByteArray stat = readFile(base + "/stat");
            const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 12) {
                seen_[pid] = fields.at(11).toDouble() + fields.at(12).toDouble();
            }
        }
        closedir(proc);
    }

    QByteArray database_;
    std::atomic<bool> running_{false};
    std::thread thread_;
    std::map<long, double> seen_;
    std::map<long, bool> relevant_;
};

// ---- the plants --------------------------------------------------------------

struct Plant {
    QString sqliteFile;
    QString pgUri;  // the plant's database
    QString pgDatabase;
};

struct Fixture {
    QTemporaryDir dir;
    bench::Plants plants;
    QString r14;

    Fixture() {
        qputenv("VELNA_ROLE_PASSWORD", bench::benchRolePassword().toUtf8());
        r14 = qEnvironmentVariable("VELNA_R14");
        if (r14.isEmpty()) {
            r14 = QDir(QCoreApplication::applicationDirPath())
                      .filePath(QStringLiteral("../tools/velna-r14/velna-r14"));
        }
    }

    Plant plant(Backend b, const PlantSize& size) {
        Plant p;
        if (b == Backend::Sqlite) {
            p.sqliteFile = plants.sqlite(size);
        } else {
            p.pgUri = plants.postgres(size);
            p.pgDatabase = plants.postgresDatabase(size);
        }
        return p;
    }

    // The host parameter text of a connection to the plant.
    QString connectionText(Backend b, const Plant& plant) const {
        if (b == Backend::Sqlite) {
            return QStringLiteral("SERVER NAME=%1\nUSER NAME=SUPERVISOR\nDEFAULT COMPANY=1\n")
                .arg(plant.sqliteFile);
        }
        return QStringLiteral("SERVER NAME=%1\nUSER NAME=%2\nPASSWORD=%3\nDEFAULT COMPANY=1\n")
            .arg(plant.pgUri, plants.pgUser(), plants.pgPassword());
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// The map of line 1 (company 1) with every filter at its all-value, as
// velna-r14 runs it without date filters: the largest map of the plant.
shipping_map::ShippingFilters wholeLine() {
    shipping_map::ShippingFilters f;
    f.idLinhaProducao = 1;
    f.filtrarDataAbate = false;
    f.filtrarDataCarregamento = false;
    return f;
}

// ---- the benchmarks ----------------------------------------------------------

struct Result {
    std::string label;
    bool lite = true;
    qint64 rows = 0;  // of the map: the bare statement's rows
    double ours = 0, bare = 0, oursWall = 0, bareWall = 0, oursServer = 0, bareServer = 0;
    long peakKb = 0, barePeakKb = 0;
    int iterations = 0;
};
std::vector<Result> results;

void BM_WholeRun(benchmark::State& state, Backend b, PlantSize size) {
    Fixture& fx = fixture();
    const bool lite = b == Backend::Sqlite;
    if (!lite && !fx.plants.hasPostgres()) {
        state.SkipWithError("VELNA_TEST_PG is not set");
        return;
    }
    if (!QFile::exists(fx.r14)) {
        state.SkipWithError("velna-r14 not found; set VELNA_R14");
        return;
    }
    if (!QFile::exists(QLatin1String(kTime))) {
        state.SkipWithError("GNU time (/usr/bin/time) not found; scripts/setup installs it");
        return;
    }
    const Plant plant = fx.plant(b, size);
    const QString tag =
        QStringLiteral("%1-%2").arg(lite ? "sqlite" : "pg", QLatin1String(size.name));

    // The bare statement: the shipping query prepared as the run prepares it.
    bench::ClientRun bare;
    {
        TGlobal_Library library(u'.');
        host::DBSyncXE(library, fx.connectionText(b, plant));
        shipping_map::ShippingMapStatements statements(library);
        statements.prepare(wholeLine());
        bench::ClientTarget target;
        target.sqliteFile = plant.sqliteFile;
        target.pgUri = plant.pgUri;
        target.pgUser = fx.plants.pgUser();
        target.pgPassword = fx.plants.pgPassword();
        target.user = lite ? QStringLiteral("SUPERVISOR") : fx.plants.pgUser();
        bare = bench::clientRun(b, statements.Q_Relatorio, target,
                                fx.dir.filePath(tag + QStringLiteral(".sql")));
    }

    // The whole run, as a user starts it.
    QStringList args{QStringLiteral("--line"),
                     QStringLiteral("1"),
                     QStringLiteral("--no-slaughter-filter"),
                     QStringLiteral("--no-loading-filter"),
                     QStringLiteral("--output"),
                     fx.dir.filePath(tag + QStringLiteral(".pdf"))};
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELNA_ROLE_PASSWORD"), bench::benchRolePassword());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (lite) {
        args << QStringLiteral("--database") << plant.sqliteFile << QStringLiteral("--user")
             << QStringLiteral("SUPERVISOR") << QStringLiteral("--company") << QStringLiteral("1");
    } else {
        const QString file = fx.dir.filePath(tag + QStringLiteral(".conn"));
        QFile conn(file);
        conn.open(QIODevice::WriteOnly | QIODevice::Truncate);
        conn.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        conn.write(fx.connectionText(b, plant).toUtf8());
        conn.close();
        args << QStringLiteral("--connection-file") << file;
    }

    ServerCpu server(plant.pgDatabase);
    const QString errors = fx.dir.filePath(tag + QStringLiteral(".err"));
    const QString bareRows = fx.dir.filePath(tag + QStringLiteral(".rows"));
    const auto measure = [&](bool ours, Usage& u, double& serverCpu) {
        if (!lite) {
            server.start();
        }
        u = ours ? runChild(fx.r14, args, env, QStringLiteral("/dev/null"), errors)
                 : runChild(bare.program, bare.args, bare.env, bareRows, errors);
        serverCpu = lite ? 0 : server.stop();
    };

    Result r;
    r.label = tag.toStdString();
    r.lite = lite;
    for (auto _ : state) {
        Usage mine, theirs;
        double mineServer = 0, theirsServer = 0;
        // alternating, so that neither side always runs on a warmer cache
        if (r.iterations % 2 == 0) {
            measure(true, mine, mineServer);
            measure(false, theirs, theirsServer);
        } else {
            measure(false, theirs, theirsServer);
            measure(true, mine, mineServer);
        }
        if (!mine.ok || !theirs.ok) {
            state.SkipWithError((mine.ok ? theirs.error : mine.error).toStdString().c_str());
            return;
        }
        ++r.iterations;
        r.ours += mine.cpu + mineServer;
        r.oursServer += mineServer;
        r.oursWall += mine.wall;
        r.bare += theirs.cpu + theirsServer;
        r.bareServer += theirsServer;
        r.bareWall += theirs.wall;
        r.peakKb = std::max(r.peakKb, mine.peakKb);
        r.barePeakKb = std::max(r.barePeakKb, theirs.peakKb);
        state.SetIterationTime(mine.cpu + mineServer);
    }
    const double n = r.iterations;
    r.rows = lineCount(bareRows);
    state.counters["rows"] = static_cast<double>(r.rows);
    state.counters["bare_cpu_s"] = r.bare / n;
    state.counters["ratio"] = r.ours / r.bare;
    state.counters["peak_MB"] = r.peakKb / 1024.0;
    results.push_back(r);
}

// The PDF step alone: the map prepared (statements, data set), then laid out
// and written; thread CPU time per page.
void BM_PdfStep(benchmark::State& state, Backend b, PlantSize size) {
    Fixture& fx = fixture();
    const bool lite = b == Backend::Sqlite;
    if (!lite && !fx.plants.hasPostgres()) {
        state.SkipWithError("VELNA_TEST_PG is not set");
        return;
    }
    const Plant plant = fx.plant(b, size);
    TGlobal_Library library(u'.');
    host::DBSyncXE(library, fx.connectionText(b, plant));
    shipping_map::TShippingMapRun map(library, report::FormatSettings::fromLocale(QLocale::c()));
    shipping_map::TShippingMapRequest request;
    request.linha = {1, 1};
    request.filters = wholeLine();
    const QString pdf = fx.dir.filePath(QStringLiteral("step.pdf"));
    int pages = 0;
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        map.prepare(request);
        state.ResumeTiming();
        timespec t0{}, t1{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
        map.writePdf(pdf);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
        const double s = (t1.tv_sec - t0.tv_sec) + (t1.tv_nsec - t0.tv_nsec) / 1e9;
        cpu += s;
        state.SetIterationTime(s);
    }
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    info.waitForFinished(-1);
    static const QRegularExpression count(QStringLiteral("Pages:\\s+(\\d+)"));
    pages = count.match(QString::fromLatin1(info.readAllStandardOutput())).captured(1).toInt();
    state.counters["pages"] = pages;
    if (pages > 0 && state.iterations() > 0) {
        state.counters["ms_per_page"] = cpu * 1e3 / static_cast<double>(state.iterations()) / pages;
    }
}

void registerBenchmarks(const std::vector<PlantSize>& sizes) {
    for (const PlantSize& size : sizes) {
        // 3 iterations of each side on the small plants, 2 on the large ones, 1 on the largest
        const int iterations = size.days >= 200 ? 1 : size.days >= 20 ? 2 : 3;
        for (const Backend b : {Backend::Sqlite, Backend::Postgres}) {
            const std::string name =
                std::string(b == Backend::Sqlite ? "SQLite/" : "PostgreSQL/") + size.name;
            benchmark::RegisterBenchmark(("BM_WholeRun/" + name).c_str(), BM_WholeRun, b, size)
                ->Unit(benchmark::kSecond)
                ->Iterations(iterations)
                ->UseManualTime();
        }
    }
    for (const PlantSize& size : sizes) {
        if (size.days == 20) {
            for (const Backend b : {Backend::Sqlite, Backend::Postgres}) {
                benchmark::RegisterBenchmark(
                    (std::string("BM_PdfStep/") +
                     (b == Backend::Sqlite ? "SQLite/" : "PostgreSQL/") + size.name)
                        .c_str(),
                    BM_PdfStep, b, size)
                    ->Unit(benchmark::kSecond)
                    ->Iterations(1)
                    ->UseManualTime();
            }
        }
    }
}

// Prints the table of the runs and each goal as met or not.
void printResults() {
    std::printf("\n%-10s %8s %9s %9s %6s %8s %9s %9s %8s %8s %9s\n", "plant", "rows", "run CPU s",
                "bare CPU", "ratio", "goal s", "CPU/1k s", "run wall", "peak MB", "bare MB",
                "peak goal");
    bool timeMet = true, memoryMet = true;
    for (const Result& r : results) {
        const double n = r.iterations;
        const double run = r.ours / n;
        const double goal = 1.2 * r.bare / n + 2;
        const double perThousand = r.rows > 0 ? run * 1000.0 / r.rows : 0;
        const double peakGoalMb = 40 + 0.5 * r.rows / 1024.0;
        const double peakMb = r.peakKb / 1024.0;
        std::printf("%-10s %8lld %9.2f %9.2f %6.2f %8.2f %9.4f %9.2f %8.1f %8.1f %9.1f  %s%s\n",
                    r.label.c_str(), static_cast<long long>(r.rows), run, r.bare / n,
                    r.ours / r.bare, goal, perThousand, r.oursWall / n, peakMb,
                    r.barePeakKb / 1024.0, peakGoalMb, run <= goal ? "time ok" : "TIME OVER",
                    peakMb <= peakGoalMb ? ", memory ok" : ", MEMORY OVER");
        if (r.oursServer > 0 || r.bareServer > 0) {
            std::printf("%-10s   of which server: run %.2f s, bare %.2f s\n", "", r.oursServer / n,
                        r.bareServer / n);
        }
        timeMet &= run <= goal;
        memoryMet &= peakMb <= peakGoalMb;
    }
    if (results.empty()) {
        return;
    }
    std::printf("\ngoal %s: every whole run within 1.2 x the bare statement + 2 s of CPU\n",
                timeMet ? "met" : "NOT met");
    std::printf("goal %s: every peak within 40 MB + 0.5 KB a row\n", memoryMet ? "met" : "NOT met");
    // CPU per 1,000 rows from the smallest plant to the largest, per backend (1M aside).
    for (const bool lite : {true, false}) {
        double low = 0, high = 0;
        std::vector<std::pair<qint64, double>> runs;  // rows, CPU s
        for (const Result& r : results) {
            if (r.lite != lite || r.rows <= 0 || r.rows > 500000) {
                continue;
            }
            const double cpu = r.ours / r.iterations;
            const double v = cpu * 1000.0 / r.rows;
            low = runs.empty() ? v : std::min(low, v);
            high = runs.empty() ? v : std::max(high, v);
            runs.emplace_back(r.rows, cpu);
        }
        if (runs.size() >= 2) {
            std::printf(
                "goal %s: %s CPU per 1,000 rows flat within 15 %% (%.4f to %.4f s, %+.0f %%)\n",
                high <= 1.15 * low ? "met" : "NOT met", lite ? "SQLite" : "PostgreSQL", low, high,
                (high / low - 1) * 100);
            // What each further 1,000 rows cost from one plant to the next:
            // a run's own cost, whatever its size, is not in these.
            std::sort(runs.begin(), runs.end());
            std::printf("   CPU s per 1,000 rows more, from one plant to the next:");
            for (size_t i = 1; i < runs.size(); ++i) {
                std::printf(" %.4f", (runs[i].second - runs[i - 1].second) * 1000.0 /
                                         static_cast<double>(runs[i].first - runs[i - 1].first));
            }
            std::printf("\n");
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // As velna-r14 does: a program of ours tunes its own heap.
    velna::data::keepHeapWarm();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QString unknown;
    const std::vector<PlantSize> sizes =
        bench::plantSizesFrom("VELNA_BENCH_SIZES", QStringLiteral("10k,30k,100k,300k"), &unknown);
    if (!unknown.isEmpty()) {
        std::fprintf(stderr, "whole_run_bench: unknown plant size %s\n",
                     unknown.toUtf8().constData());
        return 1;
    }
    registerBenchmarks(sizes);
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const data::DataError& e) {
        std::fprintf(stderr, "whole_run_bench: %s\n", e.message().toUtf8().constData());
        return 1;
    }
    printResults();
    benchmark::Shutdown();
    return 0;
}
