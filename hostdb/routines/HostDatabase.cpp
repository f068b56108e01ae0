#include "HostDatabase.h"

#include "SqliteRoutines.h"
#include "platform/data/Errors.h"
#include "platform/data/Query.h"
#include "platform/data/Statements.h"
#include "platform/data/drivers/sqlite/SqliteDriver.h"

#include <QRandomGenerator>

namespace velna::hostdb {

using data::Backend;
using data::DataError;

QString hostSql(Backend backend, const QString& name) {
    return data::loadStatement(QStringLiteral("hostdb"), backend, name);
}

void registerSqliteRoutines() {
    static const bool registered = [] {
        data::registerSqliteRoutines(QStringLiteral("velna-host"), installSqliteRoutines);
        return true;
    }();
    (void)registered;
}

bool hostDatabaseExists(data::Connection& c) {
    data::Query q(c);
    q.setSql(hostSql(c.backend(), QStringLiteral("host_schema_exists")));
    data::DataSet set = q.open();
    return set.field(0).asInteger() > 0;
}

qint64 databaseSize(data::Connection& c) {
    data::Query q(c);
    q.setSql(hostSql(c.backend(), QStringLiteral("database_size")));
    data::DataSet set = q.open();
    return set.field(0).asInteger();
}

namespace {

QString randomSalt() {
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()),
                                          bytes.size() / 4);
    return QString::fromLatin1(bytes.toHex());
}

void storeRolePassword(data::Connection& c, const QString& rolePassword) {
    const QString salt = randomSalt();
    data::Query q(c);
    q.setSql(hostSql(c.backend(), QStringLiteral("store_role_password")));
    q.paramByName(u"PAPEL").setAsString(QStringLiteral("VELNA_USER"));
    q.paramByName(u"SALT").setAsString(salt);
    q.paramByName(u"HASH").setAsString(rolePasswordHash(salt, rolePassword));
    q.execSql();
}

}  // namespace

void createHostDatabase(data::Connection& c, const QString& rolePassword) {
    if (rolePassword.isEmpty()) {
        throw DataError(QStringLiteral("The role VELNA_USER needs a password"));
    }
    const Backend backend = c.backend();
    if (hostDatabaseExists(c)) {
        throw DataError(QStringLiteral("The database already holds a host database"));
    }
    QStringList parts{QStringLiteral("schema")};
    if (backend == Backend::Postgres) {
        parts << QStringLiteral("routines") << QStringLiteral("role");
    }
    c.executeScript(QStringLiteral("BEGIN"));
    try {
        for (const QString& part : parts) {
            c.executeScript(hostSql(backend, part));
        }
        storeRolePassword(c, rolePassword);
        c.executeScript(QStringLiteral("COMMIT"));
    } catch (...) {
        try {
            c.executeScript(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
        throw;
    }
}

}  // namespace velna::hostdb
