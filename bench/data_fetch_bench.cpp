// Fetching 100k rows x 30 columns into a data set, next to each backend's own
// command-line client reading the same rows in the same run, and PostgreSQL's
// rows through ODBC next to its native driver. Prints the ratios. The rows
// through PostgreSQL's ODBC driver alone, bound as our driver binds them but
// kept nowhere, show how much of the ODBC fetch is the driver's own.
//
//   data_fetch_bench [--benchmark_...]     (PostgreSQL part needs VELNA_TEST_PG)

#include "BenchSupport.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/data/drivers/odbc/OdbcDriver.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

using namespace velna::data;

namespace {

// Sizes the table on both backends and is the count the fetch loops check against. The labels
// printed by main say 100k as fixed text, so they have to change along with it.
constexpr int kRows = 100000;

// 30 columns as a plant's tables mix them: keys, weights, names, dates.
QString createTable(bool pg) {
    // Both lists grow side by side and must stay in the same order, because INSERT ... SELECT
    // matches columns by position. The four loops give 5 + 10 + 10 + 5 = 30 columns, the number
    // and order BM_PostgresOdbcDriverAlone binds.
    QString columns, select;
    for (int i = 0; i < 5; ++i) {
        columns += QStringLiteral("ID%1 %2, ").arg(i).arg(pg ? "numeric(10)" : "NUMBER(10)");
        select += QStringLiteral("n * %1, ").arg(i + 1);
    }
    for (int i = 0; i < 10; ++i) {
        columns += QStringLiteral("PESO%1 %2, ").arg(i).arg(pg ? "numeric(12,3)" : "NUMBER(12,3)");
        // The doubled %% is SQL's modulo sign, reduced to a single one in the return statement.
        // Row 1000 gives PESO2 as 3 * 1.125 + 2 = 5.375, which fits the three decimals of the
        // column.
        select += QStringLiteral("(n %% 997) * 1.125 + %1, ").arg(i);
    }
    for (int i = 0; i < 10; ++i) {
        columns += QStringLiteral("NOME%1 %2, ").arg(i).arg(pg ? "varchar(60)" : "VARCHAR2(60)");
        // The names repeat every 1000 rows: row 1234 ends NOME3 in 234-3.
        select += QStringLiteral("'Frigorífico Boa Vista ' || (n %% 1000) || '-%1', ").arg(i);
    }
    for (int i = 0; i < 5; ++i) {
        columns += QStringLiteral("DATA%1 %2").arg(i).arg(pg ? "timestamp(0)" : "DATE");
        // Both forms step 17 minutes per row and start over every 5000 rows: row 60 is 1020
        // minutes, or 17 hours, after 06:00, so 23:00 on 1 January 2024.
        select +=
            pg ? QStringLiteral(
                     "timestamp '2024-01-01 06:00:00' + (n %% 5000) * interval '17 minutes'")
               : QStringLiteral(
                     "datetime('2024-01-01 06:00:00', '+' || ((n %% 5000) * 17) || ' minutes')");
        // The earlier groups end in a comma because more columns follow; here the last column must
        // not have one.
        if (i < 4) {
            columns += QStringLiteral(", ");
            select += QStringLiteral(", ");
        }
    }
    // Both sources count n from 1 to kRows. The recursive one adds a row while n < 100000, so its
    // last row is 100000 itself.
    const QString source = pg ? QStringLiteral("generate_series(1, %1) AS g(n)").arg(kRows)
                              : QStringLiteral(
                                    "(WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 "
                                    "FROM s WHERE n < %1) SELECT n FROM s)")
                                    .arg(kRows);
    // arg() with three texts fills the markers in one pass, so a % inside the inserted lists is
    // not taken for a marker.
    return QStringLiteral("CREATE TABLE BENCH_ROWS (%1); INSERT INTO BENCH_ROWS SELECT %2 FROM %3;")
        .arg(columns, select.replace(QStringLiteral("%%"), QStringLiteral("%")), source);
}

const QString kSelect = QStringLiteral("SELECT * FROM BENCH_ROWS");

// The table the benchmarks read, built in the constructor: a SQLite file in a temporary folder
// that goes away with the fixture and, when VELNA_TEST_PG is set, a table in that PostgreSQL
// database. The benchmarks take their file name and login from here and open their own
// connections.
struct Fixture {
    QTemporaryDir dir;
    QString sqliteFile;
    bool pgReady = false;
    QString pgUri, pgUser, pgPassword;
    QString pgSchemaUri;

    Fixture() {
        sqliteFile = dir.filePath(QStringLiteral("bench.sqlite"));
        Connection c;
        c.setServerName(sqliteFile);
        c.params().setValue(QStringLiteral("CreateDatabase"), QStringLiteral("True"));
        c.open();
        c.executeScript(createTable(false));

        pgUri = qEnvironmentVariable("VELNA_TEST_PG");
        pgUser = qEnvironmentVariable("VELNA_TEST_PG_USER");
        pgPassword = qEnvironmentVariable("VELNA_TEST_PG_PASSWORD");
        if (!pgUri.isEmpty()) {
            Connection p;
            connectPg(p);
            // BENCH_ROWS stays in the database after a run, so one left from before is dropped
            // first.
            p.executeScript(QStringLiteral("DROP TABLE IF EXISTS BENCH_ROWS; ") +
                            createTable(true) + QStringLiteral("ANALYZE BENCH_ROWS;"));
            // Set once the table is filled; the PostgreSQL benchmarks skip themselves while it is
            // false.
            pgReady = true;
        }
    }

    void connectPg(Connection& c) const {
        c.setServerName(pgUri);
        c.setUserName(pgUser);
        c.setPassword(pgPassword);
        c.open();
    }
};

// Built on the first call. main makes that call before the benchmarks start, so filling the tables
// does not fall into a measured loop.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// Times a whole client process per iteration: its start, connection, query and the printing of the
// rows, which go to the null device. The work happens in another process, so the CPU time the
// library counts for this one leaves it out, and main compares clients by wall time.
void runClient(benchmark::State& state, const QString& program, const QStringList& args,
               const QProcessEnvironment& env) {
    for (auto _ : state) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(program, args);
        // The -1 waits without a time limit. A client that could not be started makes
        // waitForFinished answer false and ends up here as well.
        if (!p.waitForFinished(-1) || p.exitCode() != 0) {
            state.SkipWithError(
                ("client failed: " + p.readAllStandardError().toStdString()).c_str());
            return;
        }
    }
}

// The whole table into a data set, again and again, on an open connection.
void fetchRows(benchmark::State& state, Connection& c) {
    Query q(c);
    q.setSql(kSelect);
    // The statement is set once, outside the timing. Each iteration pays for the query, for
    // filling the data set and for freeing it, since set is destroyed at the end of the loop body.
    for (auto _ : state) {
        DataSet set = q.open();
        if (set.recordCount() != kRows) {
            state.SkipWithError("wrong row count");
        }
        benchmark::DoNotOptimize(set);
    }
}

void BM_SqliteDataSet(benchmark::State& state) {
    // The connection is opened before the measured loop, so its cost is left out here, while
    // BM_SqliteClient pays for opening the file in each iteration.
    Connection c;
    c.setServerName(fixture().sqliteFile);
    c.open();
    fetchRows(state, c);
}

void BM_SqliteClient(benchmark::State& state) {
    runClient(state, QStringLiteral("sqlite3"), {fixture().sqliteFile, kSelect},
              QProcessEnvironment::systemEnvironment());
}

void BM_PostgresDataSet(benchmark::State& state) {
    if (!fixture().pgReady) {
        // A run marked with an error is not stored by RatioReporter, so its time reads as 0 and
        // main prints no ratio for it.
        state.SkipWithError("VELNA_TEST_PG is not set");
        return;
    }
    Connection c;
    fixture().connectPg(c);
    fetchRows(state, c);
}

// The connection string of PostgreSQL's ODBC driver for the test server.
QString odbcConnectionString() {
    // The driver name comes from VELNA_BENCH_ODBC_PG, with an empty value treated like an unset
    // one. A URI without a port gives 5432, and mid(1) drops the slash, so the path /plant names
    // the database plant.
    const QUrl url(fixture().pgUri);
    const QString driver = qEnvironmentVariable("VELNA_BENCH_ODBC_PG").isEmpty()
                               ? QStringLiteral("PostgreSQL Unicode")
                               : qEnvironmentVariable("VELNA_BENCH_ODBC_PG");
    return QStringLiteral("DRIVER={%1};Servername=%2;Port=%3;Database=%4;")
        .arg(driver, url.host())
        .arg(url.port(5432))
        .arg(url.path().mid(1));
}

// The ODBC string takes host, port and database from the URI but not its login, so a user named
// only in the URI is picked up here.
QString odbcUser() {
    return fixture().pgUser.isEmpty() ? QUrl(fixture().pgUri).userName() : fixture().pgUser;
}

// The same rows through unixODBC and PostgreSQL's ODBC driver, on the same server.
void BM_PostgresOdbcDataSet(benchmark::State& state) {
    if (!fixture().pgReady) {
        state.SkipWithError("VELNA_TEST_PG is not set");
        return;
    }
    Connection c;
    c.setServerName(QStringLiteral("odbc:") + odbcConnectionString());
    c.setUserName(odbcUser());
    c.setPassword(fixture().pgPassword);
    c.open();
    fetchRows(state, c);
}

// The same rows through the ODBC driver alone: bound in arrays of 256 rows
// with the C types our driver gives these columns (whole numbers, doubles,
// texts, timestamps), read to the end and dropped; the driver's cursor
// settings as our driver sets them for psqlODBC.
void BM_PostgresOdbcDriverAlone(benchmark::State& state) {
    if (!fixture().pgReady) {
        state.SkipWithError("VELNA_TEST_PG is not set");
        return;
    }
    constexpr SQLULEN kBlock = 256;
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    // With UseDeclareFetch psqlODBC reads through a server-side cursor, 1024 rows at a time,
    // instead of holding the whole result; each such batch fills four blocks of 256.
    QByteArray text =
        (odbcConnectionString() + QStringLiteral("UseDeclareFetch=1;Fetch=1024;UID=%1;PWD=%2;")
                                      .arg(OdbcDriver::attributeValue(odbcUser()),
                                           OdbcDriver::attributeValue(fixture().pgPassword)))
            .toUtf8();
    if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                                        static_cast<SQLSMALLINT>(text.size()), nullptr, 0, nullptr,
                                        SQL_DRIVER_NOPROMPT))) {
        state.SkipWithError("cannot connect through ODBC");
    } else {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        QByteArray sql = kSelect.toUtf8();
        SQLPrepare(stmt, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS);
        struct Column {
            SQLSMALLINT cType;
            SQLLEN width;
            std::vector<char> buffer;
            std::vector<SQLLEN> indicators;
        };
        std::vector<Column> columns;
        for (int i = 0; i < 30; ++i) {
            // ID0-4 numeric(10), PESO0-9 numeric(12,3), NOME0-9 varchar(60), DATA0-4
            const SQLSMALLINT cType = i < 5    ? SQL_C_SBIGINT
                                      : i < 15 ? SQL_C_DOUBLE
                                      : i < 25 ? SQL_C_CHAR
                                               : SQL_C_TYPE_TIMESTAMP;
            // A text takes 60 characters of up to 4 UTF-8 bytes plus the ending zero, 241 bytes;
            // whole numbers and doubles take 8.
            const SQLLEN width = cType == SQL_C_CHAR             ? 60 * 4 + 1
                                 : cType == SQL_C_TYPE_TIMESTAMP ? sizeof(SQL_TIMESTAMP_STRUCT)
                                                                 : 8;
            columns.push_back(
                {cType, width, std::vector<char>(width * kBlock), std::vector<SQLLEN>(kBlock)});
        }
        SQLULEN fetched = 0;
        // SQLFetch now fills up to 256 rows per call and writes the actual number to fetched.
        // 100,000 rows take 390 full blocks and a last one of 160, so rows must add up fetched,
        // not the block size.
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kBlock), 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
        for (size_t i = 0; i < columns.size(); ++i) {
            // ODBC numbers result columns from 1. The driver keeps these addresses and writes to
            // them on each fetch, so columns must not grow or go away while the statement is in
            // use.
            SQLBindCol(stmt, static_cast<SQLUSMALLINT>(i + 1), columns[i].cType,
                       columns[i].buffer.data(), columns[i].width, columns[i].indicators.data());
        }
        for (auto _ : state) {
            if (!SQL_SUCCEEDED(SQLExecute(stmt))) {
                state.SkipWithError("the select failed through ODBC");
                break;
            }
            SQLULEN rows = 0;
            // The loop ends on an error just as at the end of the data; the row count check below
            // tells the two apart.
            while (SQL_SUCCEEDED(SQLFetch(stmt))) {
                rows += fetched;
            }
            // Closes the cursor but keeps the prepared statement and its bindings; with the cursor
            // still open the next SQLExecute would fail.
            SQLFreeStmt(stmt, SQL_CLOSE);
            if (rows != kRows) {
                state.SkipWithError("wrong row count");
            }
        }
        // ODBC handles go in reverse order of their making: the statement, then the connection,
        // which has to be disconnected before it is freed, then the environment.
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        SQLDisconnect(dbc);
    }
    // text holds the password, so its bytes are overwritten before the memory is given back,
    // whether or not the connection succeeded.
    text.fill('\0');
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
}

void BM_PostgresClient(benchmark::State& state) {
    if (!fixture().pgReady) {
        state.SkipWithError("VELNA_TEST_PG is not set");
        return;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGUSER"), fixture().pgUser);
    env.insert(QStringLiteral("PGPASSWORD"), fixture().pgPassword);  // never on the command line
    runClient(
        state, QStringLiteral("psql"),
        {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
         QStringLiteral("-d"), fixture().pgUri, QStringLiteral("-c"), kSelect},
        env);
}

// UseRealTime lets wall time decide when the 2 seconds are reached, which the client runs need
// because their work is done outside this process. These settings are also appended to the
// reported name after a slash, which is why RatioReporter looks names up by prefix.
BENCHMARK(BM_SqliteDataSet)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_SqliteClient)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_PostgresDataSet)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_PostgresClient)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_PostgresOdbcDataSet)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_PostgresOdbcDriverAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

// Runs the chosen benchmarks, then prints the ratios from the times the reporter kept. Initialize
// comes first because it takes the --benchmark_ options out of argv. A missed goal shows in the
// printed text alone: the exit status is 0 either way.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    fixture();
    velna::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ratio = [&](const char* ours, const char* theirs, const char* label) {
        const double a = reporter.wall(ours);
        const double b = reporter.wall(theirs);
        // A time of 0 means the benchmark was filtered out or skipped, so the pair is left out and
        // nothing is divided by 0. With 55 ms against 50 ms the ratio is 1.10 and the goal is met;
        // 65 ms gives 1.30 and it is not.
        if (a > 0 && b > 0) {
            std::printf("%s: data set %.1f ms, client %.1f ms, ratio %.2f (goal <= 1.20)\n", label,
                        a * 1e3, b * 1e3, a / b);
            std::printf("goal %s: %s data set within 1.20 x the client\n",
                        a / b <= 1.2 ? "met" : "NOT met", label);
        }
    };
    ratio("BM_SqliteDataSet", "BM_SqliteClient", "SQLite 100k x 30");
    ratio("BM_PostgresDataSet", "BM_PostgresClient", "PostgreSQL 100k x 30");
    // CPU time too: on a shared machine the server's share of the wall time varies.
    const double odbc = reporter.wall("BM_PostgresOdbcDataSet");
    const double native = reporter.wall("BM_PostgresDataSet");
    const double odbcCpu = reporter.cpu("BM_PostgresOdbcDataSet");
    const double nativeCpu = reporter.cpu("BM_PostgresDataSet");
    // The goal is judged on wall time; the CPU ratio is printed beside it and decides nothing.
    if (odbc > 0 && native > 0) {
        std::printf(
            "PostgreSQL 100k x 30: ODBC %.1f ms, native %.1f ms, ratio %.2f (goal <= 1.50); "
            "CPU %.1f / %.1f ms, ratio %.2f\n",
            odbc * 1e3, native * 1e3, odbc / native, odbcCpu * 1e3, nativeCpu * 1e3,
            odbcCpu / nativeCpu);
        std::printf("goal %s: PostgreSQL 100k x 30 through ODBC within 1.50 x the native driver\n",
                    odbc / native <= 1.5 ? "met" : "NOT met");
    }
    const double alone = reporter.cpu("BM_PostgresOdbcDriverAlone");
    // Compares CPU time of this process on both sides: 80 ms alone against 100 ms native prints
    // 0.80 x, the part the ODBC driver takes before a data set is filled.
    if (alone > 0 && nativeCpu > 0) {
        std::printf(
            "PostgreSQL 100k x 30: the ODBC driver alone %.1f ms CPU, %.2f x the native "
            "driver's whole fetch into a data set\n",
            alone * 1e3, alone / nativeCpu);
    }
    benchmark::Shutdown();
    return 0;
}
