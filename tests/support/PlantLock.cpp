#include "support/SqliteLock.h"

#include <QFile>

#include <sqlite3.h>

#include <stdexcept>

namespace velna::test {

RawSqlite::RawSqlite(const QString& file) {
    if (sqlite3_open(QFile::encodeName(file).constData(), &db_) != SQLITE_OK) {
        const std::string message = sqlite3_errmsg(db_);
        sqlite3_close(db_);
        throw std::runtime_error(message);
    }
}

RawSqlite::~RawSqlite() {
    sqlite3_close(db_);
}

void RawSqlite::exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(db_));
    }
}

void useRollbackJournal(HostDatabase& db) {
    // The journal's mode changes only with no other session on the file.
    db.admin().close();
    RawSqlite(db.nativeServerName()).exec("PRAGMA journal_mode = DELETE");
    db.admin().open();
}

ExclusiveFileLock::ExclusiveFileLock(const HostDatabase& db) : session_(db.nativeServerName()) {
    session_.exec("BEGIN EXCLUSIVE");
}

}  // namespace velna::test
