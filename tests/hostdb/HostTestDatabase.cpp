/*
 * Creates a host database per object for a test suite and hands out sessions on it. The
 * constructor makes the SQLite file or PostgreSQL database and runs createHostDatabase over its
 * own connection; connect() later opens a caller's connection as testUser() using the stored
 * server name. On PostgreSQL, administrative work goes through a separate connection to the
 * configured server, both to create the database and to drop it in the destructor.
 */
#include "HostTestDatabase.h"

#include "hostdb/HostDatabase.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QUrl>

namespace velna::hostdb::test {

QString testRolePassword() {
    return QStringLiteral("Senha-de-Teste-7731");
}

QString testUser() {
    const auto pg = velna::test::pgServer();
    return pg && !pg->user.isEmpty() ? pg->user : QStringLiteral("velna_test");
}

namespace {

// Dereferences pgServer() without a check, so call it only when a PostgreSQL test server is
// configured.
void connectAdmin(data::Connection& c, const QString& serverName) {
    const auto pg = velna::test::pgServer();
    c.setServerName(serverName);
    c.setUserName(pg->user);
    c.setPassword(pg->password);
    c.open();
}

}  // namespace

HostTestDatabase::HostTestDatabase(TestBackend backend) : backend_(backend) {
    registerSqliteRoutines();
    data::Connection c;
    if (backend == TestBackend::Sqlite) {
        dir_ = std::make_unique<QTemporaryDir>();
        serverName_ = dir_->filePath(QStringLiteral("host.sqlite"));
        c.setServerName(serverName_);
        c.params().setValue(QStringLiteral("CreateDatabase"), QStringLiteral("True"));
        c.open();
    } else {
        static QAtomicInteger<int> counter;
        // The process id separates test programs running at once, and the counter separates
        // objects within one: process 4242 makes velna_hostdb_4242_0, then velna_hostdb_4242_1.
        pgName_ = QStringLiteral("velna_hostdb_%1_%2")
                      .arg(QCoreApplication::applicationPid())
                      .arg(counter.fetchAndAddRelaxed(1));
        const auto pg = velna::test::pgServer();
        {
            data::Connection admin;
            connectAdmin(admin, pg->uri);
            // A database left by an earlier process with the same id would make CREATE DATABASE
            // fail.
            admin.executeScript(
                QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(pgName_));
            admin.executeScript(QStringLiteral("CREATE DATABASE %1").arg(pgName_));
        }
        QUrl url(pg->uri);
        url.setPath(u'/' + pgName_);
        serverName_ = url.toString();
        connectAdmin(c, serverName_);
    }
    createHostDatabase(c, testRolePassword());
}

HostTestDatabase::~HostTestDatabase() {
    if (backend_ == TestBackend::Postgres) {
        // An exception leaving a destructor would end the whole test program, so a failed drop is
        // swallowed.
        try {
            data::Connection admin;
            connectAdmin(admin, velna::test::pgServer()->uri);
            admin.executeScript(
                QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(pgName_));
        } catch (...) {
        }
    }
}

void HostTestDatabase::connect(data::Connection& c) const {
    c.setServerName(serverName_);
    c.setUserName(testUser());
    if (backend_ == TestBackend::Postgres) {
        c.setPassword(velna::test::pgServer()->password);
    }
    c.open();
}

}  // namespace velna::hostdb::test
