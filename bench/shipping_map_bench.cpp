// The shipping map's statements on a demo plant of about 100k shipped
// quarters, on SQLite and on PostgreSQL, next to each backend's own
// command-line client running the same statement text in the same run. Before
// the timings, the query plans of both statements are checked on plants of
// 100k and 300k shipped quarters: the planners choose from statistics, and a
// plan right on one size may turn on a larger one.
//
//   shipping_map_bench [--benchmark_...]     (PostgreSQL part needs VELNA_TEST_PG)
//
// VELNA_BENCH_SIZE names the timed plant's size (default 100k), and
// VELNA_BENCH_PLAN_SIZES the plants whose plans are checked (default
// "100k,300k"; sizes as in Plants.h). VELNA_BENCH_PLANTS keeps the plants
// between runs. VELNA_BENCH_SQLITE (a file) and VELNA_BENCH_PG_PLANT (a
// database URI) time a plant velna-hostdb made instead, with the role password
// "papel-do-benchmark"; its plans are checked too. The program prints "goal
// met" or "goal NOT met" for the plans and ends with 0 once it has run, 1 when
// it cannot run.

#include "BenchSupport.h"
#include "Clients.h"
#include "Plants.h"
#include "hostdb/demo/DemoPlant.h"
#include "hostdb/routines/HostDatabase.h"
#include "platform/data/Connection.h"
#include "platform/data/Errors.h"
#include "platform/data/Heap.h"
#include "platform/data/Query.h"
#include "reports/shipping_map/ShippingMapStatements.h"
#include "session/ConnectionText.h"
#include "session/U_Global_Library.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

using namespace velna;
using data::Backend;
using shipping_map::ShippingFilters;
using shipping_map::ShippingMapStatements;

namespace {

// The map of a whole line with every filter at its all-value: the largest run.
ShippingFilters wholeLine() {
    ShippingFilters f;
    f.idLinhaProducao = 1;
    f.filtrarDataAbate = false;
    f.filtrarDataCarregamento = false;
    return f;
}

// One order: a run that should touch only its own rows.
ShippingFilters oneOrder(double pedido) {
    ShippingFilters f = wholeLine();
    f.sequencialPedido = pedido;
    return f;
}

// ---- the plant -------------------------------------------------------------

// A plant on one backend, with the library connected to it.
struct Side {
    bool ready = false;
    Backend backend = Backend::Sqlite;
    QString serverName;  // for the library's connection text
    std::unique_ptr<TGlobal_Library> library;
    double pedido = 0;  // an order of about the middle of the plant
};

struct Fixture {
    QTemporaryDir dir;
    bench::Plants plants;
    bench::PlantSize size{};  // of the timed plant
    Side lite, pg;            // the timed plant

    Fixture() {
        qputenv("VELNA_ROLE_PASSWORD", bench::benchRolePassword().toUtf8());
        const QString sizeName = qEnvironmentVariable("VELNA_BENCH_SIZE", QStringLiteral("100k"));
        const bench::PlantSize* known = bench::plantSize(sizeName);
        if (!known) {
            throw data::DataError(QStringLiteral("unknown plant size %1").arg(sizeName));
        }
        size = *known;
        QString file = qEnvironmentVariable("VELNA_BENCH_SQLITE");
        if (file.isEmpty()) {
            file = madeIn([&] { return plants.sqlite(size); }, "SQLite", size);
        }
        open(lite, Backend::Sqlite, file);
        QString uri = qEnvironmentVariable("VELNA_BENCH_PG_PLANT");
        if (uri.isEmpty() && plants.hasPostgres()) {
            uri = madeIn([&] { return plants.postgres(size); }, "PostgreSQL", size);
        }
        if (!uri.isEmpty()) {
            open(pg, Backend::Postgres, uri);
        }
    }

    ~Fixture() {
        for (Side* b : {&lite, &pg}) {
            b->library.reset();
        }
    }

    // The plant `make` answers, saying how long it took when it was made now.
    static QString madeIn(const std::function<QString()>& make, const char* backend,
                          const bench::PlantSize& s) {
        QElapsedTimer t;
        t.start();
        const QString where = make();
        if (t.elapsed() > 2000) {
            std::printf("%s plant of %s made in %.1f s\n", backend, s.name, t.elapsed() / 1000.0);
        }
        return where;
    }

    // Connects the library of `side` to the plant at `serverName`.
    void open(Side& side, Backend b, const QString& serverName) const {
        side.backend = b;
        side.serverName = serverName;
        side.library = std::make_unique<TGlobal_Library>(u'.');
        QString text = QStringLiteral("SERVER NAME=%1\r\nUSER NAME=%2\r\nDEFAULT COMPANY=1\r\n")
                           .arg(serverName,
                                b == Backend::Postgres ? plants.pgUser() : QStringLiteral("bench"));
        if (b == Backend::Postgres) {
            text += QStringLiteral("PASSWORD=%1\r\n").arg(plants.pgPassword());
        }
        host::DBSyncXE(*side.library, text);
        data::Query q(side.library->DBXConnection);
        q.setSql(
            QStringLiteral("SELECT SEQUENCIAL_PEDIDO FROM VELNA_VEN.PEDIDO "
                           "ORDER BY SEQUENCIAL_PEDIDO"));
        data::DataSet orders = q.open();
        side.pedido = orders.valueAt(orders.recordCount() / 2, 0).toDouble();
        side.ready = true;
    }

    Side& side(Backend b) { return b == Backend::Postgres ? pg : lite; }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// The prepared statement of one kind (shipping or legend) for the filters.
struct Prepared {
    std::unique_ptr<ShippingMapStatements> statements;
    data::Query* query = nullptr;
};

Prepared prepare(TGlobal_Library& library, bool legend, const ShippingFilters& f) {
    Prepared p;
    p.statements = std::make_unique<ShippingMapStatements>(library);
    p.statements->prepare(f);
    p.query = legend ? &p.statements->Q_Legenda : &p.statements->Q_Relatorio;
    return p;
}

Prepared prepare(Backend b, bool legend, const ShippingFilters& f) {
    return prepare(*fixture().side(b).library, legend, f);
}

// The client's command line and script for the prepared statement.
bench::ClientRun clientRun(Backend b, bool legend, const ShippingFilters& f,
                           const QString& scriptName) {
    Fixture& fx = fixture();
    Prepared p = prepare(b, legend, f);
    bench::ClientTarget target;
    target.sqliteFile = fx.lite.serverName;
    target.pgUri = fx.pg.serverName;
    target.pgUser = fx.plants.pgUser();
    target.pgPassword = fx.plants.pgPassword();
    target.user = b == Backend::Postgres ? fx.plants.pgUser() : QStringLiteral("bench");
    return bench::clientRun(b, *p.query, target, fx.dir.filePath(scriptName));
}

// Runs the client once; answers its output lines (one per row), or -1 and the error.
qint64 runClientOnce(const bench::ClientRun& run, QString* error) {
    QProcess p;
    p.setProcessEnvironment(run.env);
    p.start(run.program, run.args);
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QString::fromUtf8(p.readAllStandardError()).left(400);
        return -1;
    }
    return p.readAllStandardOutput().count('\n');
}

// ---- the plans --------------------------------------------------------------

// The plan of a statement is right when the shipped lots drive the join and
// every other table is reached by its key, so that the work grows with the
// shipped quarters; a plan that starts from a small table and reads the lots
// through an index that nearly every lot shares grows with their square. The
// planners choose from statistics, so a plan right on a small plant may turn
// on a large one: the check runs on the benchmark's plant.

// How one table of an own-slaughter branch (A, B) or of the received branch (C)
// must be read, as SQLite's plan line for it shows.
struct SqliteRule {
    const char* alias;
    const char* ownSlaughter;  // regular expression; null: any way but a scan
    const char* received;
};

const SqliteRule kSqliteRules[] = {
    {"LOQ", "^SEARCH LOQ USING INDEX LOTE_ENTRADA_CAIXA_IX \\(NUMERO_CAIXA=\\?\\)", nullptr},
    {"Q", "^SEARCH Q USING INDEX QUARTEIO_LOTE_ENTRADA_IX \\(ID_LOTE_ENTRADA=\\?\\)",
     "^SEARCH Q USING INDEX QUARTEIO_LOTE_ENTRADA_IX \\(ID_LOTE_ENTRADA=\\?\\)"},
    {"R", "^SEARCH R USING (INDEX sqlite_autoindex_REGISTRO_ABATE_1|INTEGER PRIMARY KEY)",
     "^SEARCH R USING (INDEX sqlite_autoindex_REGISTRO_ABATE_1|INTEGER PRIMARY KEY)"},
};

// Tables that may drive a branch; PA and EMP (a row per company) may be scanned anywhere.
const QStringList kSqliteDrivers{QStringLiteral("LO"), QStringLiteral("IPL")};
const QStringList kSqliteReceivedDrivers{QStringLiteral("LO"), QStringLiteral("IPL"),
                                         QStringLiteral("IRP"), QStringLiteral("RP")};

// The faults of a SQLite plan (EXPLAIN QUERY PLAN rows: id, parent, -, detail),
// branch by branch; empty when it is right. `shape` gets a line per branch. The
// shipping query has three branches (each side of the shipped quarters, the
// received ones), the legend two (both sides in one, the received ones).
QStringList sqlitePlanFaults(const data::DataSet& plan, int branches, QStringList& shape) {
    struct Node {
        qint64 id, parent;
        QString detail;
    };
    std::vector<Node> nodes;
    for (int r = 0; r < plan.recordCount(); ++r) {
        nodes.push_back({plan.valueAt(r, 0).toLongLong(), plan.valueAt(r, 1).toLongLong(),
                         plan.valueAt(r, plan.fieldCount() - 1).toString()});
    }
    static const QRegularExpression access(QStringLiteral("^(SCAN|SEARCH) (\\w+)"));
    QStringList faults;
    // An index the planner builds for the run is a guess that the statement has
    // no better way in: it reads the table whole first, and drives badly after.
    for (const Node& n : nodes) {
        if (n.detail.contains(QLatin1String("AUTOMATIC"))) {
            faults << QStringLiteral("builds an index for the run (%1)").arg(n.detail);
        }
    }
    int branch = 0;
    for (const Node& b : nodes) {
        if (b.detail != QLatin1String("LEFT-MOST SUBQUERY") &&
            b.detail != QLatin1String("UNION ALL")) {
            continue;
        }
        ++branch;
        // The branch's own joins: its direct children (correlated subqueries are the routines').
        std::vector<std::pair<QString, QString>> reads;  // alias, line
        for (const Node& n : nodes) {
            const QRegularExpressionMatch m = access.match(n.detail);
            if (n.parent == b.id && m.hasMatch()) {
                reads.emplace_back(m.captured(2), n.detail);
            }
        }
        const bool received = std::any_of(reads.begin(), reads.end(),
                                          [](const auto& r) { return r.first == u"IRP"; });
        const QStringList& drivers = received ? kSqliteReceivedDrivers : kSqliteDrivers;
        QString driver;
        const QString where = QStringLiteral("branch %1").arg(branch);
        for (const auto& [alias, line] : reads) {
            if (!line.startsWith(QLatin1String("SCAN")) || alias == u"PA" || alias == u"EMP") {
                continue;
            }
            if (driver.isEmpty() && drivers.contains(alias)) {
                driver = alias;
            } else {
                faults << QStringLiteral("%1 scans %2 (%3)").arg(where, alias, line);
            }
        }
        if (driver.isEmpty()) {
            faults << QStringLiteral("%1 is not driven by %2").arg(where, drivers.join(u'/'));
        }
        for (const SqliteRule& rule : kSqliteRules) {
            const char* expected = received ? rule.received : rule.ownSlaughter;
            const auto it = std::find_if(reads.begin(), reads.end(),
                                         [&](const auto& r) { return r.first == rule.alias; });
            if (it == reads.end()) {
                faults << QStringLiteral("%1 does not read %2").arg(where, rule.alias);
            } else if (expected &&
                       !QRegularExpression(QLatin1String(expected)).match(it->second).hasMatch()) {
                faults << QStringLiteral("%1: %2").arg(where, it->second);
            }
        }
        QStringList order;
        for (const auto& r : reads) {
            order << r.first;
        }
        shape << QStringLiteral("branch %1 drives from %2: %3")
                     .arg(branch)
                     .arg(driver.isEmpty() ? QStringLiteral("?") : driver, order.join(u' '));
    }
    if (branch != branches) {
        faults << QStringLiteral("%1 branches instead of %2").arg(branch).arg(branches);
    }
    return faults;
}

// PostgreSQL joins the lots by hash or by index; what must never happen is a
// nested loop over many rows that reads a large table whole once per row.
const QStringList kPgLargeTables{
    QStringLiteral("lote_entrada"),        QStringLiteral("quarteio"),
    QStringLiteral("item_pedido_lote"),    QStringLiteral("item_pedido"),
    QStringLiteral("registro_abate"),      QStringLiteral("pedido"),
    QStringLiteral("conformidade_carcaca")};

// The scans under a plan node: "relation alias" for each.
void pgScans(const QJsonObject& node, QStringList& out, bool seqOnly) {
    const QString type = node.value(u"Node Type").toString();
    if (node.contains(u"Relation Name") && (!seqOnly || type == u"Seq Scan")) {
        out << node.value(u"Relation Name").toString() + u' ' + node.value(u"Alias").toString();
    }
    for (const QJsonValue& child : node.value(u"Plans").toArray()) {
        pgScans(child.toObject(), out, seqOnly);
    }
}

void pgPlanFaults(const QJsonObject& node, QStringList& faults, QStringList& shape) {
    const QJsonArray children = node.value(u"Plans").toArray();
    // A loop over a row or a few (the chosen line and its company) is no harm.
    if (node.value(u"Node Type").toString() == u"Nested Loop" && children.size() == 2 &&
        children.at(0).toObject().value(u"Plan Rows").toDouble() > 100) {
        QStringList inner;
        pgScans(children.at(1).toObject(), inner, true);
        for (const QString& scan : inner) {
            if (kPgLargeTables.contains(scan.section(u' ', 0, 0))) {
                faults << QStringLiteral("nested loop reads %1 whole per row").arg(scan);
            }
        }
    }
    if (node.value(u"Node Type").toString() == u"Append") {
        int branch = 0;
        for (const QJsonValue& child : children) {
            QStringList scans;
            pgScans(child.toObject(), scans, false);
            shape << QStringLiteral("branch %1 reads %2").arg(++branch).arg(scans.join(u", "));
        }
    }
    if (node.value(u"Index Name").toString() == u"lote_entrada_item_recepcao_ix" &&
        node.value(u"Index Cond").toString().contains(u"IS NULL")) {
        faults << QStringLiteral("reads %1 through the receipt-item index for a null")
                      .arg(node.value(u"Alias").toString());
    }
    for (const QJsonValue& child : children) {
        pgPlanFaults(child.toObject(), faults, shape);
    }
}

// Prints the plan's shape; answers whether it is right.
bool checkPlan(TGlobal_Library& library, Backend b, bool legend, const ShippingFilters& f,
               const QString& label) {
    Prepared p = prepare(library, legend, f);
    const QString text = p.query->sqlText();
    const bool lite = b == Backend::Sqlite;
    p.query->setSql(
        (lite ? QStringLiteral("EXPLAIN QUERY PLAN ") : QStringLiteral("EXPLAIN (FORMAT JSON) ")) +
        text);
    const data::DataSet plan = p.query->open();
    QStringList shape, faults, lines;
    if (lite) {
        faults = sqlitePlanFaults(plan, legend ? 2 : 3, shape);
        for (int r = 0; r < plan.recordCount(); ++r) {
            lines << plan.valueAt(r, plan.fieldCount() - 1).toString();
        }
    } else {
        const QString json = plan.valueAt(0, 0).toString();
        const QJsonObject root = QJsonDocument::fromJson(json.toUtf8())
                                     .array()
                                     .at(0)
                                     .toObject()
                                     .value(u"Plan")
                                     .toObject();
        pgPlanFaults(root, faults, shape);
        lines << json;
    }
    std::printf("-- %s plan of the %s, %s: %s\n", lite ? "SQLite" : "PostgreSQL",
                legend ? "legend" : "shipping query", label.toUtf8().constData(),
                faults.isEmpty() ? "right" : "WRONG");
    for (const QString& s : shape + faults) {
        std::printf("   %s\n", s.toUtf8().constData());
    }
    if (qEnvironmentVariableIsSet("VELNA_BENCH_PLANS")) {
        std::printf("%s\n", lines.join(u'\n').toUtf8().constData());
    }
    return faults.isEmpty();
}

// ---- the benchmarks ----------------------------------------------------------

void runOurs(benchmark::State& state, Backend b, bool legend, const ShippingFilters& f) {
    Side& side = fixture().side(b);
    if (!side.ready) {
        state.SkipWithError("VELNA_TEST_PG is not set");
        return;
    }
    qint64 rows = 0;
    for (auto _ : state) {
        Prepared p = prepare(b, legend, f);
        data::DataSet set = p.query->open();
        rows = set.recordCount();
        benchmark::DoNotOptimize(set);
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void runClient(benchmark::State& state, Backend b, bool legend, const ShippingFilters& f) {
    if (!fixture().side(b).ready) {
        state.SkipWithError("VELNA_TEST_PG is not set");
        return;
    }
    const bench::ClientRun run = clientRun(
        b, legend, f,
        QStringLiteral("%1-%2.sql")
            .arg(b == Backend::Sqlite ? "sqlite" : "pg", legend ? "legenda" : "relatorio"));
    qint64 rows = 0;
    for (auto _ : state) {
        QString error;
        rows = runClientOnce(run, &error);
        if (rows < 0) {
            state.SkipWithError(("client failed: " + error.toStdString()).c_str());
            return;
        }
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_ShippingSqlite(benchmark::State& s) {
    runOurs(s, Backend::Sqlite, false, wholeLine());
}
void BM_ShippingSqliteClient(benchmark::State& s) {
    runClient(s, Backend::Sqlite, false, wholeLine());
}
void BM_LegendSqlite(benchmark::State& s) {
    runOurs(s, Backend::Sqlite, true, wholeLine());
}
void BM_LegendSqliteClient(benchmark::State& s) {
    runClient(s, Backend::Sqlite, true, wholeLine());
}
void BM_ShippingPostgres(benchmark::State& s) {
    runOurs(s, Backend::Postgres, false, wholeLine());
}
void BM_ShippingPostgresClient(benchmark::State& s) {
    runClient(s, Backend::Postgres, false, wholeLine());
}
void BM_LegendPostgres(benchmark::State& s) {
    runOurs(s, Backend::Postgres, true, wholeLine());
}
void BM_LegendPostgresClient(benchmark::State& s) {
    runClient(s, Backend::Postgres, true, wholeLine());
}
void BM_OneOrderSqlite(benchmark::State& s) {
    runOurs(s, Backend::Sqlite, false, oneOrder(fixture().lite.pedido));
}
void BM_OneOrderPostgres(benchmark::State& s) {
    runOurs(s, Backend::Postgres, false, oneOrder(fixture().pg.pedido));
}

BENCHMARK(BM_ShippingSqlite)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ShippingSqliteClient)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_LegendSqlite)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_LegendSqliteClient)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ShippingPostgres)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ShippingPostgresClient)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_LegendPostgres)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_LegendPostgresClient)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_OneOrderSqlite)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_OneOrderPostgres)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // As velna-r14 does: a program of ours tunes its own heap.
    velna::data::keepHeapWarm();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bool plansRight = true;
    try {
        Fixture& fx = fixture();
        QString unknown;
        const std::vector<bench::PlantSize> sizes =
            bench::plantSizesFrom("VELNA_BENCH_PLAN_SIZES", QStringLiteral("100k,300k"), &unknown);
        if (!unknown.isEmpty()) {
            std::fprintf(stderr, "shipping_map_bench: unknown plant size %s\n",
                         unknown.toUtf8().constData());
            return 1;
        }
        // Each plant of the plan sizes, and the timed plant when velna-hostdb made it.
        std::vector<std::pair<QString, Side*>> checked;
        std::vector<std::unique_ptr<Side>> own;
        for (const Backend b : {Backend::Sqlite, Backend::Postgres}) {
            const bool lite = b == Backend::Sqlite;
            if (!fx.side(b).ready) {
                continue;
            }
            const QString given =
                qEnvironmentVariable(lite ? "VELNA_BENCH_SQLITE" : "VELNA_BENCH_PG_PLANT");
            if (!given.isEmpty()) {
                checked.emplace_back(QStringLiteral("the given plant"), &fx.side(b));
            }
            for (const bench::PlantSize& size : sizes) {
                Side* side = nullptr;
                if (given.isEmpty() && QLatin1String(size.name) == QLatin1String(fx.size.name)) {
                    side = &fx.side(b);
                } else {
                    const QString where = Fixture::madeIn(
                        [&] { return lite ? fx.plants.sqlite(size) : fx.plants.postgres(size); },
                        lite ? "SQLite" : "PostgreSQL", size);
                    own.push_back(std::make_unique<Side>());
                    fx.open(*own.back(), b, where);
                    side = own.back().get();
                }
                checked.emplace_back(QStringLiteral("%1 plant").arg(QLatin1String(size.name)),
                                     side);
            }
        }
        for (const auto& [plant, side] : checked) {
            const Backend b = side->backend;
            for (const bool legend : {false, true}) {
                plansRight &= checkPlan(*side->library, b, legend, wholeLine(),
                                        plant + QStringLiteral(", whole line"));
                plansRight &= checkPlan(*side->library, b, legend, oneOrder(side->pedido),
                                        plant + QStringLiteral(", one order"));
            }
        }
    } catch (const data::DataError& e) {
        std::fprintf(stderr, "shipping_map_bench: %s\n", e.message().toUtf8().constData());
        return 1;
    }
    velna::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ratio = [&](const char* ours, const char* theirs, const char* label) {
        const double a = reporter.wall(ours);
        const double b = reporter.wall(theirs);
        if (a > 0 && b > 0) {
            std::printf("%s: ours %.0f ms, client %.0f ms, ratio %.2f\n", label, a * 1e3, b * 1e3,
                        a / b);
        }
    };
    ratio("BM_ShippingSqlite", "BM_ShippingSqliteClient", "SQLite shipping query");
    ratio("BM_LegendSqlite", "BM_LegendSqliteClient", "SQLite legend");
    ratio("BM_ShippingPostgres", "BM_ShippingPostgresClient", "PostgreSQL shipping query");
    ratio("BM_LegendPostgres", "BM_LegendPostgresClient", "PostgreSQL legend");
    benchmark::Shutdown();
    std::printf("goal %s: both statements keep the shipped lots driving on every plant checked\n",
                plansRight ? "met" : "NOT met");
    return 0;
}
