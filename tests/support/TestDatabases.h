#pragma once

#include "platform/data/Connection.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace velna::test {

// The PostgreSQL server the test command started (or the developer's own):
// VELNA_TEST_PG holds its URI, VELNA_TEST_PG_PASSWORD the password, if any.
struct PgServer {
    QString uri;
    QString user;
    QString password;
};
std::optional<PgServer> pgServer();

// True under CI, where a missing server is a failure and never a skip.
bool inCi();

// Skips the current test when no PostgreSQL server is configured, or fails it under CI.
#define VELNA_REQUIRE_PG()                                                            \
    do {                                                                              \
        if (!::velna::test::pgServer()) {                                             \
            if (::velna::test::inCi()) {                                              \
                FAIL() << "VELNA_TEST_PG is not set: no PostgreSQL server for tests"; \
            }                                                                         \
            GTEST_SKIP() << "VELNA_TEST_PG is not set";                               \
        }                                                                             \
    } while (0)

// The native drivers, and the ODBC driver over the ODBC drivers Debian ships
// for the same two databases (odbc-postgresql, libsqliteodbc).
enum class TestBackend { Sqlite, Postgres, OdbcSqlite, OdbcPostgres };
std::string backendName(const ::testing::TestParamInfo<TestBackend>& info);
// The database system behind a test backend, whichever driver reaches it.
bool onPostgres(TestBackend backend);
bool viaOdbc(TestBackend backend);
// The backends for a suite that must behave alike on every driver.
inline auto allBackends() {
    return ::testing::Values(TestBackend::Sqlite, TestBackend::Postgres, TestBackend::OdbcSqlite,
                             TestBackend::OdbcPostgres);
}

// ODBC connection strings (behind "odbc:") for a SQLite file and for a
// database of the PostgreSQL test server, without the password. The driver
// names are unixODBC's for Debian's packages, or VELNA_TEST_ODBC_SQLITE and
// VELNA_TEST_ODBC_PG.
QString odbcSqliteServerName(const QString& file);
QString odbcPostgresServerName(const QString& database = {});

// A fresh, empty database on a backend: a new SQLite file, or a new schema on
// the PostgreSQL server (first on the search path), dropped afterwards.
class ScratchDatabase {
  public:
    explicit ScratchDatabase(TestBackend backend);
    ~ScratchDatabase();

    // Opens `connection` on the scratch database.
    void connect(data::Connection& connection) const;
    TestBackend backend() const { return backend_; }
    QString serverName() const;

  private:
    TestBackend backend_;
    std::unique_ptr<QTemporaryDir> dir_;
    QString schema_;
};

// A test on each backend with an open connection to a scratch database.
class BackendTest : public ::testing::TestWithParam<TestBackend> {
  protected:
    void SetUp() override;
    void TearDown() override;
    void exec(const QString& sql);

    std::unique_ptr<ScratchDatabase> scratch;
    std::unique_ptr<data::Connection> connection;
};

}  // namespace velna::test
