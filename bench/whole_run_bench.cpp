// The whole shipping map as users run it (velna-r14: query, data set, legend,
// layout, PDF) on plants of about 10k, 30k and 100k shipped quarters, on SQLite
// and on PostgreSQL, next to the backend's own client (sqlite3, psql) running
// the bare shipping statement with the same parameters. Each iteration runs
// both, in alternating order. Times are CPU seconds: the processes' own, and on
// PostgreSQL also those of the server processes serving them, which run on
// this machine. Memory is the run's peak resident size. The goal per plant is
// the whole run within 1.5 × the bare statement + 5 s.
//
// A second benchmark times the PDF step alone (pages laid out and written, the
// data set already open) in this process, per page: this thread's CPU, so on
// PostgreSQL the legend's statement, which the last page's summary opens, runs
// in the server and is not counted; on SQLite it is.
//
//   whole_run_bench [--benchmark_...]
//
// VELNA_BENCH_SIZES picks plants (default "10k,30k,100k"). VELNA_BENCH_PLANTS
// names a folder where the SQLite plants are kept and reused (plant-10k.sqlite
// ...), and then the PostgreSQL plants are kept too, as the databases
// velna_plant_10k ...; without it every plant is made for the run and dropped.
// PostgreSQL needs VELNA_TEST_PG (and _USER, _PASSWORD). VELNA_R14 names the
// program when it is not beside the benchmarks in the build tree.

#include "Clients.h"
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
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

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

extern char** environ;

using namespace velna;
using data::Backend;

namespace {

const QString kRolePassword = QStringLiteral("papel-do-benchmark");

struct PlantSize {
    const char* name;
    int days;  // of 860 head, as a busy plant slaughters
};
const PlantSize kSizes[] = {{"10k", 2}, {"30k", 6}, {"100k", 20}};

// ---- child processes ---------------------------------------------------------

struct Usage {
    double cpu = 0;   // user + system seconds
    double wall = 0;  // seconds
    long peakKb = 0;  // resident
    bool ok = false;
    QString error;
};

// Runs a program to its end with its output dropped; its CPU time and peak
// memory come from the kernel's account of the child.
Usage runChild(const QString& program, const QStringList& args, const QProcessEnvironment& env,
               const QString& errorFile) {
    std::vector<QByteArray> argStore{program.toLocal8Bit()};
    for (const QString& a : args) {
        argStore.push_back(a.toLocal8Bit());
    }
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
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const QByteArray errorPath = errorFile.toLocal8Bit();
    posix_spawn_file_actions_addopen(&actions, 2, errorPath.constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Usage u;
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        u.error = QStringLiteral("cannot start %1: %2")
                      .arg(program, QString::fromLocal8Bit(strerror(rc)));
        return u;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    u.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    u.cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
            usage.ru_stime.tv_usec / 1e6;
    u.peakKb = usage.ru_maxrss;
    u.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!u.ok) {
        QFile f(errorFile);
        f.open(QIODevice::ReadOnly);
        u.error = QStringLiteral("%1 failed: %2")
                      .arg(program, QString::fromLocal8Bit(f.readAll()).left(400));
    }
    return u;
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
    bool ready = false;
    QString sqliteFile;
    QString pgUri;  // the plant's database
    QString pgDatabase;
    bool dropAtEnd = false;
};

struct Fixture {
    QTemporaryDir dir;
    QString plantsDir;
    QString pgUri, pgUser, pgPassword;
    QString r14;
    std::map<std::string, Plant> lite, pg;

    Fixture() {
        qputenv("VELNA_ROLE_PASSWORD", kRolePassword.toUtf8());
        hostdb::registerSqliteRoutines();
        plantsDir = qEnvironmentVariable("VELNA_BENCH_PLANTS");
        pgUri = qEnvironmentVariable("VELNA_TEST_PG");
        pgUser = qEnvironmentVariable("VELNA_TEST_PG_USER");
        pgPassword = qEnvironmentVariable("VELNA_TEST_PG_PASSWORD");
        r14 = qEnvironmentVariable("VELNA_R14");
        if (r14.isEmpty()) {
            r14 = QDir(QCoreApplication::applicationDirPath())
                      .filePath(QStringLiteral("../tools/velna-r14/velna-r14"));
        }
    }

    ~Fixture() {
        for (auto& [name, plant] : pg) {
            if (plant.dropAtEnd) {
                try {
                    data::Connection server;
                    connectPg(server, pgUri);
                    server.executeScript(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)")
                                             .arg(plant.pgDatabase));
                } catch (...) {
                }
            }
        }
    }

    void connectPg(data::Connection& c, const QString& uri) const {
        c.setServerName(uri);
        c.setUserName(pgUser);
        c.setPassword(pgPassword);
        c.open();
    }

    static hostdb::PlantOptions options(const PlantSize& size) {
        hostdb::PlantOptions o;
        o.days = size.days;
        o.headPerDay = 860;
        return o;
    }

    Plant& sqlitePlant(const PlantSize& size) {
        Plant& plant = lite[size.name];
        if (plant.ready) {
            return plant;
        }
        const QString name = QStringLiteral("plant-%1.sqlite").arg(QLatin1String(size.name));
        plant.sqliteFile =
            plantsDir.isEmpty() ? dir.filePath(name) : QDir(plantsDir).filePath(name);
        if (!QFile::exists(plant.sqliteFile)) {
            const QString making = plant.sqliteFile + QStringLiteral(".making");
            QFile::remove(making);
            data::Connection c;
            c.setServerName(making);
            c.params().setValue(QStringLiteral("CreateDatabase"), QStringLiteral("True"));
            c.open();
            hostdb::createHostDatabase(c, kRolePassword);
            c.params().remove(u"CreateDatabase");
            c.open();
            hostdb::generateDemoPlant(c, options(size));
            c.close();
            QFile::rename(making, plant.sqliteFile);
        }
        plant.ready = true;
        return plant;
    }

    Plant& pgPlant(const PlantSize& size) {
        Plant& plant = pg[size.name];
        if (plant.ready || pgUri.isEmpty()) {
            return plant;
        }
        plant.pgDatabase = plantsDir.isEmpty()
                               ? QStringLiteral("velna_bench_%1_%2")
                                     .arg(QCoreApplication::applicationPid())
                                     .arg(QLatin1String(size.name))
                               : QStringLiteral("velna_plant_%1").arg(QLatin1String(size.name));
        plant.dropAtEnd = plantsDir.isEmpty();
        QUrl url(pgUri);
        url.setPath(u'/' + plant.pgDatabase);
        plant.pgUri = url.toString();
        data::Connection server;
        connectPg(server, pgUri);
        data::Query exists(server);
        exists.setSql(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = :NAME"));
        exists.paramByName(u"NAME").setAsString(plant.pgDatabase);
        if (exists.open().isEmpty()) {
            const QString making = plant.pgDatabase + QStringLiteral("_making");
            server.executeScript(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(making));
            server.executeScript(QStringLiteral("CREATE DATABASE %1").arg(making));
            QUrl makingUrl(pgUri);
            makingUrl.setPath(u'/' + making);
            {
                data::Connection c;
                connectPg(c, makingUrl.toString());
                hostdb::createHostDatabase(c, kRolePassword);
                hostdb::generateDemoPlant(c, options(size));
            }
            server.executeScript(
                QStringLiteral("ALTER DATABASE %1 RENAME TO %2").arg(making, plant.pgDatabase));
        }
        // The benchmark's login may see the plant's first company, as a user of it would.
        data::Connection c;
        connectPg(c, plant.pgUri);
        c.executeScript(
            QStringLiteral("INSERT INTO velna.usuario_empresa (usuario, codigo_empresa) "
                           "SELECT upper(session_user::text), 1 WHERE NOT EXISTS (SELECT 1 FROM "
                           "velna.usuario_empresa WHERE upper(usuario) = upper(session_user::text) "
                           "AND codigo_empresa = 1)"));
        plant.ready = true;
        return plant;
    }

    // The host parameter text of a connection to the plant.
    QString connectionText(Backend b, const Plant& plant) const {
        if (b == Backend::Sqlite) {
            return QStringLiteral("SERVER NAME=%1\nUSER NAME=SUPERVISOR\nDEFAULT COMPANY=1\n")
                .arg(plant.sqliteFile);
        }
        return QStringLiteral("SERVER NAME=%1\nUSER NAME=%2\nPASSWORD=%3\nDEFAULT COMPANY=1\n")
            .arg(plant.pgUri, pgUser, pgPassword);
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
    double ours = 0, bare = 0, oursWall = 0, bareWall = 0, oursServer = 0, bareServer = 0;
    long peakKb = 0, barePeakKb = 0;
    int iterations = 0;
};
std::vector<Result> results;

void BM_WholeRun(benchmark::State& state, Backend b, PlantSize size) {
    Fixture& fx = fixture();
    const bool lite = b == Backend::Sqlite;
    if (!lite && fx.pgUri.isEmpty()) {
        state.SkipWithError("VELNA_TEST_PG is not set");
        return;
    }
    if (!QFile::exists(fx.r14)) {
        state.SkipWithError("velna-r14 not found; set VELNA_R14");
        return;
    }
    const Plant& plant = lite ? fx.sqlitePlant(size) : fx.pgPlant(size);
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
        target.pgUser = fx.pgUser;
        target.pgPassword = fx.pgPassword;
        target.user = lite ? QStringLiteral("SUPERVISOR") : fx.pgUser;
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
    env.insert(QStringLiteral("VELNA_ROLE_PASSWORD"), kRolePassword);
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
    const auto measure = [&](bool ours, Usage& u, double& serverCpu) {
        if (!lite) {
            server.start();
        }
        u = ours ? runChild(fx.r14, args, env, errors)
                 : runChild(bare.program, bare.args, bare.env, errors);
        serverCpu = lite ? 0 : server.stop();
    };

    Result r;
    r.label = tag.toStdString();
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
    if (!lite && fx.pgUri.isEmpty()) {
        state.SkipWithError("VELNA_TEST_PG is not set");
        return;
    }
    const Plant& plant = lite ? fx.sqlitePlant(size) : fx.pgPlant(size);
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

bool wanted(const PlantSize& size) {
    const QString sizes = qEnvironmentVariable("VELNA_BENCH_SIZES", QStringLiteral("10k,30k,100k"));
    return sizes.split(u',').contains(QLatin1String(size.name));
}

void registerBenchmarks() {
    for (const PlantSize& size : kSizes) {
        if (!wanted(size)) {
            continue;
        }
        // 3 iterations of each side on the small plants, 2 on the large one
        const int iterations = size.days >= 20 ? 2 : 3;
        for (const Backend b : {Backend::Sqlite, Backend::Postgres}) {
            const std::string name =
                std::string(b == Backend::Sqlite ? "SQLite/" : "PostgreSQL/") + size.name;
            benchmark::RegisterBenchmark(("BM_WholeRun/" + name).c_str(), BM_WholeRun, b, size)
                ->Unit(benchmark::kSecond)
                ->Iterations(iterations)
                ->UseManualTime();
        }
    }
    for (const PlantSize& size : kSizes) {
        if (wanted(size) && size.days >= 20) {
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

}  // namespace

int main(int argc, char** argv) {
    // As velna-r14 does: a program of ours tunes its own heap.
    velna::data::keepHeapWarm();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    registerBenchmarks();
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const data::DataError& e) {
        std::fprintf(stderr, "whole_run_bench: %s\n", e.message().toUtf8().constData());
        return 1;
    }
    std::printf("\n%-12s %10s %10s %7s %10s %10s %10s %10s\n", "plant", "run CPU s", "bare CPU s",
                "ratio", "goal s", "run wall s", "peak MB", "bare peak");
    for (const Result& r : results) {
        const double n = r.iterations;
        const double goal = 1.5 * r.bare / n + 5;
        std::printf("%-12s %10.2f %10.2f %7.2f %10.2f %10.2f %10.1f %10.1f  %s\n", r.label.c_str(),
                    r.ours / n, r.bare / n, r.ours / r.bare, goal, r.oursWall / n,
                    r.peakKb / 1024.0, r.barePeakKb / 1024.0,
                    r.ours / n <= goal ? "within the goal" : "OVER THE GOAL");
        if (r.oursServer > 0 || r.bareServer > 0) {
            std::printf("%-12s   of which server: run %.2f s, bare %.2f s\n", "", r.oursServer / n,
                        r.bareServer / n);
        }
    }
    benchmark::Shutdown();
    return 0;
}
