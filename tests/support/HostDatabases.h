#pragma once

#include "support/TestDatabases.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace velna::test {

// A host database for a test: the plant's schemas, routines and role on a new
// SQLite file, or on a new database of the PostgreSQL test server (dropped
// afterwards). `rolePassword` is what the role VELNA_USER is enabled with.
class HostDatabase {
  public:
    explicit HostDatabase(TestBackend backend,
                          const QString& rolePassword = QStringLiteral("papel-de-teste"));
    ~HostDatabase();
    HostDatabase(const HostDatabase&) = delete;
    HostDatabase& operator=(const HostDatabase&) = delete;

    TestBackend backend() const { return backend_; }
    const QString& rolePassword() const { return rolePassword_; }
    // The server name of the host database: a file path, or a URI without
    // password; for the ODBC backends an "odbc:" connection string to it.
    QString serverName() const;
    // The same database for the native driver, as admin() reaches it.
    QString nativeServerName() const;
    // Sets server name and credentials on `c` (does not open it).
    void configure(data::Connection& c) const;
    // The same as the host's connection parameter text would carry them.
    QString parameterText(const QString& defaultCompany) const;
    // An open connection through the native driver without the session
    // set-up, for a fixture's own rows.
    data::Connection& admin() { return *admin_; }

  private:
    TestBackend backend_;
    QString rolePassword_;
    std::unique_ptr<QTemporaryDir> dir_;
    QString database_;
    std::unique_ptr<data::Connection> admin_;
};

}  // namespace velna::test
