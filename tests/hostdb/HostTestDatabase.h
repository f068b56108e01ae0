#pragma once

#include "platform/data/Connection.h"
#include "support/TestDatabases.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace velna::hostdb::test {

using velna::test::TestBackend;

// The role password of every test host database.
QString testRolePassword();
// The user the tests log in as: the PostgreSQL test user, and the same name on SQLite.
QString testUser();

// An empty host database made for a test suite: a new SQLite file, or a new
// database on the PostgreSQL test server (host schemas have fixed names, so
// each suite needs a database of its own), dropped afterwards.
class HostTestDatabase {
  public:
    explicit HostTestDatabase(TestBackend backend);
    ~HostTestDatabase();
    HostTestDatabase(const HostTestDatabase&) = delete;
    HostTestDatabase& operator=(const HostTestDatabase&) = delete;

    TestBackend backend() const { return backend_; }
    // Opens `c` on the database as a host session of testUser().
    void connect(data::Connection& c) const;

  private:
    TestBackend backend_;
    std::unique_ptr<QTemporaryDir> dir_;
    QString serverName_;
    QString pgName_;
};

}  // namespace velna::hostdb::test
