// The shipping map's statements on a demo plant of about 100k shipped
// quarters, on SQLite and on PostgreSQL, next to each backend's own
// command-line client running the same statement text in the same run; before
// the timings, the query plans are checked for index use on the joins by key
// and by box number.
//
//   shipping_map_bench [--benchmark_...]     (PostgreSQL part needs VELNA_TEST_PG)
//
// VELNA_BENCH_DAYS and VELNA_BENCH_HEAD change the plant's size (10 days of
// 1650 head make about 100k shipped quarters).
//
// The SQLite client has none of the host routines this program installs, so
// its text has them written out as the SQL they run: the invoice list, the
// conformity list, the login name and the number conversion.

#include "BenchSupport.h"
#include "host/ConnectionText.h"
#include "host/U_Global_Library.h"
#include "hostdb/DemoPlant.h"
#include "hostdb/HostDatabase.h"
#include "platform/data/Connection.h"
#include "platform/data/Errors.h"
#include "platform/data/Query.h"
#include "reports/shipping_map/ShippingMapStatements.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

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

const QString kRolePassword = QStringLiteral("papel-do-benchmark");

int envInt(const char* name, int fallback) {
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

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

// ---- the statement texts for the command-line clients ----------------------

// Replaces every call of `name(...)` in `text` by what `make` builds from its
// arguments (the text between the top-level commas).
QString replaceCalls(QString text, const QString& name,
                     const std::function<QString(const QStringList&)>& make) {
    qsizetype from = 0;
    while (true) {
        const qsizetype at = text.indexOf(name + u'(', from, Qt::CaseInsensitive);
        if (at < 0) {
            return text;
        }
        qsizetype i = at + name.size() + 1;
        int depth = 0;
        QStringList args;
        qsizetype start = i;
        for (; i < text.size(); ++i) {
            const QChar ch = text[i];
            if (ch == u'(') {
                ++depth;
            } else if (ch == u')') {
                if (depth == 0) {
                    break;
                }
                --depth;
            } else if (ch == u',' && depth == 0) {
                args.append(text.mid(start, i - start).trimmed());
                start = i + 1;
            }
        }
        const QString last = text.mid(start, i - start).trimmed();
        if (!last.isEmpty()) {
            args.append(last);
        }
        const QString replacement = make(args);
        text.replace(at, i + 1 - at, replacement);
        from = at + replacement.size();
    }
}

QString sqliteClientText(const QString& text, const QString& user) {
    QString out =
        replaceCalls(text, QStringLiteral("velna_ven_notas_pedido"), [](const QStringList& a) {
            return QStringLiteral(
                       "(SELECT group_concat(N, '/') FROM (SELECT DISTINCT NF.NUMERO_NOTA AS N "
                       "FROM VELNA_FIS.NOTA_FISCAL NF WHERE NF.SEQUENCIAL_PEDIDO = (%1) "
                       "AND NF.TIPO_NOTA = 'S' AND NF.SITUACAO <> 'C' ORDER BY 1))")
                .arg(a.value(0));
        });
    const QString destino = hostdb::hostSql(Backend::Sqlite, QStringLiteral("concatena_destino"));
    out = replaceCalls(
        out, QStringLiteral("velna_pec_pkg_destino_abate_concatena_destino"),
        [&](const QStringList& a) {
            QString body = destino;
            body.remove(QRegularExpression(QStringLiteral("--[^\n]*")));
            body.replace(QStringLiteral(":REGISTRO"), u'(' + a.value(0) + u')');
            body.replace(QStringLiteral(":BANDA"), u'(' + a.value(1) + u')');
            body.replace(QStringLiteral(":LOTE"), u'(' + a.value(2) + u')');
            return QStringLiteral("(SELECT group_concat(SIGLA, '/') FROM (%1))").arg(body);
        });
    out = replaceCalls(out, QStringLiteral("velna_session_user"),
                       [&](const QStringList&) { return u'\'' + user + u'\''; });
    out = replaceCalls(out, QStringLiteral("to_number"), [](const QStringList& a) {
        return QStringLiteral("CAST(%1 AS NUMERIC)").arg(a.value(0));
    });
    return out;
}

QString sqlText(const QString& text) {
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// A prepared parameter as a literal of its type, for the clients.
QString literal(const data::Param& p, bool pg) {
    if (p.isNull()) {
        return QStringLiteral("NULL");
    }
    switch (p.effectiveType()) {
        case data::ParamType::Float:
            return pg ? QStringLiteral("CAST(%1 AS numeric)").arg(p.value().toDouble())
                      : QString::number(p.value().toDouble());
        case data::ParamType::Integer:
            return QString::number(p.value().toLongLong());
        case data::ParamType::Date:
            return sqlText(p.value().toDate().toString(QStringLiteral("yyyy-MM-dd 00:00:00")));
        case data::ParamType::DateTime:
            return sqlText(p.value().toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        default:
            return sqlText(p.value().toString());
    }
}

// ---- the plant -------------------------------------------------------------

struct Side {
    bool ready = false;
    QString serverName;  // for the library's connection text
    std::unique_ptr<TGlobal_Library> library;
    qint64 shipped = 0;
};

struct Fixture {
    QTemporaryDir dir;
    QString sqliteFile;
    QString pgUri, pgUser, pgPassword, pgDatabase;
    Side lite, pg;
    double pedido = 0;  // an order of about the middle of the plant

    Fixture() {
        qputenv("VELNA_ROLE_PASSWORD", kRolePassword.toUtf8());
        hostdb::registerSqliteRoutines();
        pgUri = qEnvironmentVariable("VELNA_TEST_PG");
        pgUser = qEnvironmentVariable("VELNA_TEST_PG_USER");
        pgPassword = qEnvironmentVariable("VELNA_TEST_PG_PASSWORD");
        hostdb::PlantOptions o;
        o.days = envInt("VELNA_BENCH_DAYS", 10);
        o.headPerDay = envInt("VELNA_BENCH_HEAD", 1650);

        sqliteFile = dir.filePath(QStringLiteral("planta.sqlite"));
        {
            data::Connection c;
            c.setServerName(sqliteFile);
            c.params().setValue(QStringLiteral("CreateDatabase"), QStringLiteral("True"));
            c.open();
            hostdb::createHostDatabase(c, kRolePassword);
            c.params().remove(u"CreateDatabase");
            c.open();
            QElapsedTimer t;
            t.start();
            lite.shipped = hostdb::generateDemoPlant(c, o).shippedQuarters;
            std::printf("SQLite demo plant: %lld shipped quarters in %.1f s\n",
                        static_cast<long long>(lite.shipped), t.elapsed() / 1000.0);
        }
        lite.serverName = sqliteFile;
        lite.ready = true;

        if (!pgUri.isEmpty()) {
            pgDatabase = QStringLiteral("velna_bench_%1").arg(QCoreApplication::applicationPid());
            data::Connection server;
            connectPg(server, pgUri);
            server.executeScript(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(pgDatabase));
            server.executeScript(QStringLiteral("CREATE DATABASE %1").arg(pgDatabase));
            QUrl url(pgUri);
            url.setPath(u'/' + pgDatabase);
            pg.serverName = url.toString();
            data::Connection c;
            connectPg(c, pg.serverName);
            hostdb::createHostDatabase(c, kRolePassword);
            QElapsedTimer t;
            t.start();
            pg.shipped = hostdb::generateDemoPlant(c, o).shippedQuarters;
            std::printf("PostgreSQL demo plant: %lld shipped quarters in %.1f s\n",
                        static_cast<long long>(pg.shipped), t.elapsed() / 1000.0);
            pg.ready = true;
        }
        for (Side* b : {&lite, &pg}) {
            if (!b->ready) {
                continue;
            }
            b->library = std::make_unique<TGlobal_Library>(u'.');
            QString text =
                QStringLiteral("SERVER NAME=%1\r\nUSER NAME=%2\r\nDEFAULT COMPANY=1\r\n")
                    .arg(b->serverName, pgUser.isEmpty() ? QStringLiteral("bench") : pgUser);
            if (b == &pg) {
                text += QStringLiteral("PASSWORD=%1\r\n").arg(pgPassword);
            }
            host::DBSyncXE(*b->library, text);
        }
        data::Query q(lite.library->DBXConnection);
        q.setSql(
            QStringLiteral("SELECT SEQUENCIAL_PEDIDO FROM VELNA_VEN.PEDIDO "
                           "ORDER BY SEQUENCIAL_PEDIDO"));
        data::DataSet orders = q.open();
        pedido = orders.valueAt(orders.recordCount() / 2, 0).toDouble();
    }

    ~Fixture() {
        for (Side* b : {&lite, &pg}) {
            b->library.reset();
        }
        if (!pgDatabase.isEmpty()) {
            try {
                data::Connection server;
                connectPg(server, pgUri);
                server.executeScript(
                    QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(pgDatabase));
            } catch (...) {
            }
        }
    }

    void connectPg(data::Connection& c, const QString& uri) const {
        c.setServerName(uri);
        c.setUserName(pgUser);
        c.setPassword(pgPassword);
        c.open();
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

Prepared prepare(Backend b, bool legend, const ShippingFilters& f) {
    Prepared p;
    p.statements = std::make_unique<ShippingMapStatements>(*fixture().side(b).library);
    p.statements->prepare(f);
    p.query = legend ? &p.statements->Q_Legenda : &p.statements->Q_Relatorio;
    return p;
}

// The client's command line and script for the prepared statement.
struct ClientRun {
    QString program;
    QStringList args;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
};

ClientRun clientRun(Backend b, bool legend, const ShippingFilters& f, const QString& scriptName) {
    Fixture& fx = fixture();
    Prepared p = prepare(b, legend, f);
    const QString script = fx.dir.filePath(scriptName);
    QFile file(script);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    ClientRun run;
    if (b == Backend::Sqlite) {
        QString text;
        for (const char* schema : {"VELNA", "VELNA_FIS", "VELNA_FIN", "VELNA_MAT", "VELNA_PCP",
                                   "VELNA_PEC", "VELNA_VEN"}) {
            text += QStringLiteral("ATTACH DATABASE %1 AS %2;\n")
                        .arg(sqlText(fx.sqliteFile), QLatin1String(schema));
        }
        for (const data::Param& param : p.query->params()) {
            text += QStringLiteral(".parameter set :%1 \"%2\"\n")
                        .arg(param.name(), literal(param, false));
        }
        text += sqliteClientText(p.query->sqlText(),
                                 fx.pgUser.isEmpty() ? QStringLiteral("bench") : fx.pgUser) +
                QStringLiteral(";\n");
        file.write(text.toUtf8());
        run.program = QStringLiteral("sqlite3");
        run.args = {QStringLiteral("-batch"), QStringLiteral("-bail"), fx.sqliteFile,
                    QStringLiteral(".read ") + script};
    } else {
        file.write((p.query->sqlText() + QStringLiteral(";\n")).toUtf8());
        run.program = QStringLiteral("psql");
        run.args = {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"),
                    QStringLiteral("-t"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                    QStringLiteral("-d"), fx.side(b).serverName};
        for (const data::Param& param : p.query->params()) {
            run.args << QStringLiteral("-v") << param.name() + u'=' + literal(param, true);
        }
        run.args << QStringLiteral("-f") << script;
        run.env.insert(QStringLiteral("PGUSER"), fx.pgUser);
        run.env.insert(QStringLiteral("PGPASSWORD"), fx.pgPassword);  // never on the command line
    }
    return run;
}

// Runs the client once; answers its output lines (one per row), or -1 and the error.
qint64 runClientOnce(const ClientRun& run, QString* error) {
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

void checkPlan(Backend b, const ShippingFilters& f, const char* label) {
    Prepared p = prepare(b, false, f);
    const QString text = p.query->sqlText();
    p.query->setSql((b == Backend::Sqlite ? QStringLiteral("EXPLAIN QUERY PLAN ")
                                          : QStringLiteral("EXPLAIN ")) +
                    text);
    data::DataSet plan = p.query->open();
    const int detail = plan.fieldCount() - 1;
    QStringList lines;
    for (int r = 0; r < plan.recordCount(); ++r) {
        lines.append(plan.valueAt(r, detail).toString());
    }
    const QString all = lines.join(u'\n');
    // the stock lot of the shipped item lot, the stock lot of the same box, its quarter
    const QStringList wanted = b == Backend::Sqlite
                                   ? QStringList{QStringLiteral("LOTE_ENTRADA_CAIXA_IX"),
                                                 QStringLiteral("QUARTEIO_LOTE_ENTRADA_IX")}
                                   : QStringList{QStringLiteral("lote_entrada_caixa_ix"),
                                                 QStringLiteral("quarteio_lote_entrada_ix")};
    std::printf("-- %s plan, %s: ", b == Backend::Sqlite ? "SQLite" : "PostgreSQL", label);
    for (const QString& index : wanted) {
        std::printf("%s %s; ", index.toUtf8().constData(),
                    all.contains(index, Qt::CaseInsensitive) ? "used" : "NOT USED");
    }
    std::printf("\n");
    if (qEnvironmentVariableIsSet("VELNA_BENCH_PLANS")) {
        std::printf("%s\n", all.toUtf8().constData());
    }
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
    const ClientRun run = clientRun(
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
    runOurs(s, Backend::Sqlite, false, oneOrder(fixture().pedido));
}
void BM_OneOrderPostgres(benchmark::State& s) {
    runOurs(s, Backend::Postgres, false, oneOrder(fixture().pedido));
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
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    try {
        Fixture& fx = fixture();
        for (Backend b : {Backend::Sqlite, Backend::Postgres}) {
            if (!fx.side(b).ready) {
                continue;
            }
            checkPlan(b, wholeLine(), "whole line");
            checkPlan(b, oneOrder(fx.pedido), "one order");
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
    return 0;
}
