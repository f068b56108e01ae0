#include "HostDatabases.h"

#include "hostdb/HostDatabase.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QUrl>

namespace velna::test {

namespace {

QString uriWithDatabase(const QString& uri, const QString& database) {
    QUrl url(uri);
    url.setPath(u'/' + database);
    return url.toString();
}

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
    if (backend == TestBackend::Sqlite) {
        dir_ = std::make_unique<QTemporaryDir>();
        admin_->setServerName(serverName());
        admin_->params().setValue(QStringLiteral("CreateDatabase"), QStringLiteral("True"));
        admin_->open();
        hostdb::createHostDatabase(*admin_, rolePassword_);
        admin_->params().remove(u"CreateDatabase");
    } else {
        static QAtomicInteger<int> counter;
        database_ = QStringLiteral("velna_t_%1_%2")
                        .arg(QCoreApplication::applicationPid())
                        .arg(counter.fetchAndAddRelaxed(1));
        data::Connection server;
        configureServer(server, pgServer()->uri);
        server.open();
        // one statement per call: CREATE DATABASE refuses to run inside a transaction block
        server.executeScript(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(database_));
        server.executeScript(QStringLiteral("CREATE DATABASE %1").arg(database_));
        configureServer(*admin_, serverName());
        admin_->open();
        hostdb::createHostDatabase(*admin_, rolePassword_);
    }
    // Reopened so that a SQLite file is attached under its schema names.
    admin_->open();
}

HostDatabase::~HostDatabase() {
    admin_.reset();
    if (backend_ == TestBackend::Postgres) {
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

QString HostDatabase::serverName() const {
    if (backend_ == TestBackend::Sqlite) {
        return dir_->filePath(QStringLiteral("planta.sqlite"));
    }
    return uriWithDatabase(pgServer()->uri, database_);
}

void HostDatabase::configure(data::Connection& c) const {
    c.setServerName(serverName());
    if (backend_ == TestBackend::Postgres) {
        c.setUserName(pgServer()->user);
        c.setPassword(pgServer()->password);
    }
}

QString HostDatabase::parameterText(const QString& defaultCompany) const {
    QString text = QStringLiteral("SERVER NAME=%1\r\n").arg(serverName());
    if (backend_ == TestBackend::Postgres) {
        text += QStringLiteral("USER NAME=%1\r\nPASSWORD=%2\r\n")
                    .arg(pgServer()->user, pgServer()->password);
    }
    if (!defaultCompany.isNull()) {
        text += QStringLiteral("DEFAULT COMPANY=%1\r\n").arg(defaultCompany);
    }
    return text;
}

}  // namespace velna::test
