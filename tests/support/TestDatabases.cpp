#include "TestDatabases.h"

#include "platform/data/Query.h"

#include <QAtomicInteger>
#include <QCoreApplication>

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
    return info.param == TestBackend::Sqlite ? "sqlite" : "postgres";
}

namespace {

QString uniqueSchema() {
    static QAtomicInteger<int> counter;
    return QStringLiteral("t_%1_%2")
        .arg(QCoreApplication::applicationPid())
        .arg(counter.fetchAndAddRelaxed(1));
}

}  // namespace

ScratchDatabase::ScratchDatabase(TestBackend backend) : backend_(backend) {
    if (backend == TestBackend::Sqlite) {
        dir_ = std::make_unique<QTemporaryDir>();
        data::Connection c;
        c.setServerName(serverName());
        c.params().setValue(QStringLiteral("CreateDatabase"), QStringLiteral("True"));
        c.open();
    } else {
        schema_ = uniqueSchema();
        data::Connection c;
        connect(c);
    }
}

ScratchDatabase::~ScratchDatabase() {
    if (backend_ == TestBackend::Postgres) {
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
    if (backend_ == TestBackend::Sqlite) {
        return dir_->filePath(QStringLiteral("scratch.sqlite"));
    }
    return pgServer()->uri;
}

void ScratchDatabase::connect(data::Connection& connection) const {
    connection.setServerName(serverName());
    if (backend_ == TestBackend::Postgres) {
        connection.setUserName(pgServer()->user);
        connection.setPassword(pgServer()->password);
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
    if (GetParam() == TestBackend::Postgres) {
        VELNA_REQUIRE_PG();
    }
    scratch = std::make_unique<ScratchDatabase>(GetParam());
    connection = std::make_unique<data::Connection>();
    scratch->connect(*connection);
}

void BackendTest::TearDown() {
    connection.reset();
    scratch.reset();
}

void BackendTest::exec(const QString& sql) {
    connection->executeScript(sql);
}

}  // namespace velna::test
