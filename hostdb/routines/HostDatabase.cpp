/*
 * Builds a new host database and answers questions about an existing one. SQL text is fetched by
 * name and backend through hostSql, so the C++ holds the order of steps while the statements
 * differ per backend. Creation checks its input, runs the scripts and stores the role's password
 * hash in one transaction, then checkpoints.
 */
#include "HostDatabase.h"

#include "SqliteRoutines.h"
#include "platform/data/Errors.h"
#include "platform/data/Query.h"
#include "platform/data/Statements.h"
#include "platform/data/drivers/sqlite/SqliteDriver.h"

namespace velna::hostdb {

using data::Backend;
using data::DataError;

QString hostSql(Backend backend, const QString& name) {
    return data::loadStatement(QStringLiteral("hostdb"), backend, name);
}

void registerSqliteRoutines() {
    // The static's initializer runs on the first call only, even with several threads; if it
    // throws, the next call tries again.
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

void storeRolePassword(data::Connection& c, const QString& rolePassword, int cost) {
    data::Query q(c);
    q.setSql(hostSql(c.backend(), QStringLiteral("store_role_password")));
    q.paramByName(u"PAPEL").setAsString(QStringLiteral("VELNA_USER"));
    // Only the hash is bound to the statement, not the password itself.
    q.paramByName(u"HASH").setAsString(rolePasswordHash(rolePassword, cost));
    q.execSql();
}

}  // namespace

void checkpoint(data::Connection& c) {
    if (c.backend() == Backend::Sqlite) {
        c.executeScript(hostSql(Backend::Sqlite, QStringLiteral("checkpoint")));
    }
}

void createHostDatabase(data::Connection& c, const QString& rolePassword, int passwordCost) {
    // Both refusals come before the first script, so they leave the database as it was.
    if (rolePassword.isEmpty()) {
        throw DataError(QStringLiteral("The role VELNA_USER needs a password"));
    }
    const Backend backend = c.backend();
    if (hostDatabaseExists(c)) {
        throw DataError(QStringLiteral("The database already holds a host database"));
    }
    // Order matters: the schema goes first. SQLite runs only that part, as its routines come from
    // registerSqliteRoutines.
    QStringList parts{QStringLiteral("schema")};
    if (backend == Backend::Postgres) {
        parts << QStringLiteral("routines") << QStringLiteral("role");
    } else {
        // outside any transaction, as SQLite wants it
        c.executeScript(hostSql(backend, QStringLiteral("write_ahead_log")));
    }
    c.executeScript(QStringLiteral("BEGIN"));
    try {
        for (const QString& part : parts) {
            c.executeScript(hostSql(backend, part));
        }
        // Still inside the transaction, so a failure here undoes the schema too.
        storeRolePassword(c, rolePassword, passwordCost);
        c.executeScript(QStringLiteral("COMMIT"));
        // Follows the COMMIT because SQLite cannot checkpoint inside a write transaction.
        checkpoint(c);
    } catch (...) {
        // A failing ROLLBACK is swallowed so that the caller gets the first error.
        try {
            c.executeScript(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
        throw;
    }
}

}  // namespace velna::hostdb
