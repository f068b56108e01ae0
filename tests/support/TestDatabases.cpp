/*
 * Prepares an isolated database on SQLite or PostgreSQL and builds the server names that reach it
 * natively or through ODBC. The environment decides which PostgreSQL server is used and is read
 * anew at each call. BackendTest creates a ScratchDatabase, which makes its file or schema at
 * once, then opens the test's connection through connect(); tear-down goes the other way. Code
 * that dereferences pgServer() relies on an earlier check that a server is configured.
 */
#include "TestDatabases.h"

#include "platform/data/Query.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QUrl>

namespace velna::test {

std::optional<PgServer> pgServer() {
    const QString uri = qEnvironmentVariable("VELNA_TEST_PG");
    if (uri.isEmpty()) {
        return std::nullopt;
    }
    return PgServer{uri, qEnvironmentVariable("VELNA_TEST_PG_USER"),
                    qEnvironmentVariable("VELNA_TEST_PG_PASSWORD")};
}

bool inCi() {
    return qEnvironmentVariable("CI") == QLatin1String("true");
}

std::string backendName(const ::testing::TestParamInfo<TestBackend>& info) {
    switch (info.param) {
        case TestBackend::Sqlite:
            return "sqlite";
        case TestBackend::Postgres:
            return "postgres";
        case TestBackend::OdbcSqlite:
            return "odbc_sqlite";
        case TestBackend::OdbcPostgres:
            return "odbc_postgres";
    }
    return "unknown";
}

bool onPostgres(TestBackend backend) {
    return backend == TestBackend::Postgres || backend == TestBackend::OdbcPostgres;
}

bool viaOdbc(TestBackend backend) {
    return backend == TestBackend::OdbcSqlite || backend == TestBackend::OdbcPostgres;
}

namespace {

QString envOr(const char* name, const QString& fallback) {
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? fallback : v;
}

}  // namespace

QString odbcSqliteServerName(const QString& file) {
    // Both values go in with one arg call, so a %1 inside the file path stays as it is.
    return QStringLiteral("odbc:DRIVER={%1};Database=%2;")
        .arg(envOr("VELNA_TEST_ODBC_SQLITE", QStringLiteral("SQLite3")), file);
}

QString odbcPostgresServerName(const QString& database) {
    const QUrl url(pgServer()->uri);
    // The URI's path carries the database name: /plant gives plant, and a URI without one falls
    // back to postgres below.
    const QString name = database.isEmpty() ? url.path().mid(1) : database;
    // Text up to 8190 characters is described with its bound, as the native driver does.
    return QStringLiteral("odbc:DRIVER={%1};Servername=%2;Port=%3;Database=%4;MaxVarcharSize=8190;")
        .arg(envOr("VELNA_TEST_ODBC_PG", QStringLiteral("PostgreSQL Unicode")), url.host())
        .arg(url.port(5432))
        .arg(name.isEmpty() ? QStringLiteral("postgres") : name);
}

namespace {

QString uniqueSchema() {
    static QAtomicInteger<int> counter;
    // The counter starts at 0, so process 4711 gets t_4711_0, then t_4711_1; such names need no
    // quoting in SQL.
    return QStringLiteral("t_%1_%2")
        .arg(QCoreApplication::applicationPid())
        .arg(counter.fetchAndAddRelaxed(1));
}

}  // namespace

ScratchDatabase::ScratchDatabase(TestBackend backend) : backend_(backend) {
    if (!onPostgres(backend)) {
        // The folder has to exist before serverName() is called, which builds the path from it.
        dir_ = std::make_unique<QTemporaryDir>();
        data::Connection c;
        c.setServerName(serverName());
        c.params().setValue(QStringLiteral("CreateDatabase"), QStringLiteral("True"));
        c.open();
    } else {
        schema_ = uniqueSchema();
        data::Connection c;
        // Opening sets the hook that creates the schema, which stays after this connection is
        // gone.
        connect(c);
    }
}

ScratchDatabase::~ScratchDatabase() {
    if (onPostgres(backend_)) {
        // The native driver does the drop for both PostgreSQL backends, and errors are swallowed
        // because an exception must not leave a destructor.
        try {
            data::Connection c;
            c.setServerName(pgServer()->uri);
            c.setUserName(pgServer()->user);
            c.setPassword(pgServer()->password);
            c.open();
            c.executeScript(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema_));
        } catch (...) {
        }
    }
}

QString ScratchDatabase::serverName() const {
    switch (backend_) {
        case TestBackend::Sqlite:
            return dir_->filePath(QStringLiteral("scratch.sqlite"));
        case TestBackend::OdbcSqlite:
            return odbcSqliteServerName(dir_->filePath(QStringLiteral("scratch.sqlite")));
        case TestBackend::OdbcPostgres:
            return odbcPostgresServerName();
        case TestBackend::Postgres:
            break;
    }
    return pgServer()->uri;
}

void ScratchDatabase::connect(data::Connection& connection) const {
    connection.setServerName(serverName());
    if (onPostgres(backend_)) {
        connection.setUserName(pgServer()->user);
        connection.setPassword(pgServer()->password);
        // Copied so that the hook does not refer to this object; search_path belongs to a session,
        // so a new connection has to set it again.
        const QString schema = schema_;
        connection.setAfterConnect([schema](data::Connection& c) {
            c.executeScript(
                QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1; SET search_path TO %1, public")
                    .arg(schema));
        });
    }
    connection.open();
}

void BackendTest::SetUp() {
    if (onPostgres(GetParam())) {
        // Returns from SetUp when no server is set, before the scratch database would need one.
        VELNA_REQUIRE_PG();
    }
    scratch = std::make_unique<ScratchDatabase>(GetParam());
    connection = std::make_unique<data::Connection>();
    scratch->connect(*connection);
}

void BackendTest::TearDown() {
    // Closed first: an open session could hold locks that make DROP SCHEMA wait, and a SQLite file
    // is removed with its folder.
    connection.reset();
    scratch.reset();
}

void BackendTest::exec(const QString& sql) {
    connection->executeScript(sql);
}

}  // namespace velna::test
