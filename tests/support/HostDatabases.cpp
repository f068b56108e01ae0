/*
 * Creates a throwaway host database for a test and removes it afterwards: a SQLite file in a
 * temporary directory, or a separate database on the PostgreSQL test server. Creation and admin
 * work use the native driver for all backends, while serverName, configure and parameterText give
 * tests the route of the backend they asked for, ODBC included.
 */
#include "HostDatabases.h"

#include "hostdb/routines/HostDatabase.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QUrl>

namespace velna::test {

namespace {

QString uriWithDatabase(const QString& uri, const QString& database) {
    QUrl url(uri);
    // Swaps the path alone, so the host, port and options of the server's URI carry over to the
    // new database.
    url.setPath(u'/' + database);
    return url.toString();
}

// The cheapest bcrypt for the role password of a test plant, so that the
// tests' many connects stay quick; velna-hostdb's plants get the full cost,
// which its own test checks.
constexpr int kTestPasswordCost = 4;

void configureServer(data::Connection& c, const QString& serverName) {
    c.setServerName(serverName);
    c.setUserName(pgServer()->user);
    c.setPassword(pgServer()->password);
}

}  // namespace

HostDatabase::HostDatabase(TestBackend backend, const QString& rolePassword)
    : backend_(backend), rolePassword_(rolePassword) {
    hostdb::registerSqliteRoutines();
    admin_ = std::make_unique<data::Connection>();
    if (!onPostgres(backend)) {
        // The directory must exist before nativeServerName is called, because the file's path is
        // built from it.
        dir_ = std::make_unique<QTemporaryDir>();
        admin_->setServerName(nativeServerName());
        admin_->params().setValue(QStringLiteral("CreateDatabase"), QStringLiteral("True"));
        admin_->open();
        hostdb::createHostDatabase(*admin_, rolePassword_, kTestPasswordCost);
        // CreateDatabase was needed for the first open, when the file did not exist; it is removed
        // so that the reopen below goes without it.
        admin_->params().remove(u"CreateDatabase");
    } else {
        static QAtomicInteger<int> counter;
        // The process id separates test programs running side by side and the counter separates
        // databases within one: process 4321 makes velna_t_4321_0, then velna_t_4321_1.
        database_ = QStringLiteral("velna_t_%1_%2")
                        .arg(QCoreApplication::applicationPid())
                        .arg(counter.fetchAndAddRelaxed(1));
        data::Connection server;
        configureServer(server, pgServer()->uri);
        server.open();
        // one statement per call: CREATE DATABASE refuses to run inside a transaction block
        server.executeScript(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(database_));
        server.executeScript(QStringLiteral("CREATE DATABASE %1").arg(database_));
        configureServer(*admin_, nativeServerName());
        admin_->open();
        hostdb::createHostDatabase(*admin_, rolePassword_, kTestPasswordCost);
    }
    // Reopened so that a SQLite file is attached under its schema names.
    admin_->open();
}

HostDatabase::~HostDatabase() {
    // The admin connection is released before the drop. FORCE also ends sessions that others still
    // hold, which would otherwise make PostgreSQL refuse it.
    admin_.reset();
    if (onPostgres(backend_)) {
        try {
            data::Connection server;
            configureServer(server, pgServer()->uri);
            server.open();
            server.executeScript(
                QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database_));
        } catch (...) {
        }
    }
}

QString HostDatabase::nativeServerName() const {
    if (!onPostgres(backend_)) {
        return dir_->filePath(QStringLiteral("planta.sqlite"));
    }
    return uriWithDatabase(pgServer()->uri, database_);
}

QString HostDatabase::serverName() const {
    switch (backend_) {
        case TestBackend::OdbcSqlite:
            return odbcSqliteServerName(nativeServerName());
        case TestBackend::OdbcPostgres:
            return odbcPostgresServerName(database_);
        case TestBackend::Sqlite:
        case TestBackend::Postgres:
            break;
    }
    return nativeServerName();
}

void HostDatabase::configure(data::Connection& c) const {
    c.setServerName(serverName());
    if (onPostgres(backend_)) {
        c.setUserName(pgServer()->user);
        c.setPassword(pgServer()->password);
    }
}

QString HostDatabase::parameterText(const QString& defaultCompany) const {
    QString text = QStringLiteral("SERVER NAME=%1\r\n").arg(serverName());
    if (onPostgres(backend_)) {
        text += QStringLiteral("USER NAME=%1\r\nPASSWORD=%2\r\n")
                    .arg(pgServer()->user, pgServer()->password);
    }
    // A null company leaves the line out, while an empty one writes the name with no value; the
    // session tests depend on the difference.
    if (!defaultCompany.isNull()) {
        text += QStringLiteral("DEFAULT COMPANY=%1\r\n").arg(defaultCompany);
    }
    return text;
}

}  // namespace velna::test
