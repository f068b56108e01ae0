#include "support/PlantLock.h"

#include "platform/data/Connection.h"

#include <QFile>

#include <sqlite3.h>

#include <stdexcept>

namespace velna::test {

namespace {

// A session of its own on a SQLite file, without the schema names the session
// set-up attaches (the same file attached twice could not lock itself
// exclusively); closed with the object.
class RawSqlite {
  public:
    explicit RawSqlite(const QString& file) {
        if (sqlite3_open(QFile::encodeName(file).constData(), &db_) != SQLITE_OK) {
            const std::string message = sqlite3_errmsg(db_);
            sqlite3_close(db_);
            throw std::runtime_error(message);
        }
    }
    ~RawSqlite() { sqlite3_close(db_); }
    RawSqlite(const RawSqlite&) = delete;
    RawSqlite& operator=(const RawSqlite&) = delete;

    void exec(const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(db_));
        }
    }

  private:
    sqlite3* db_ = nullptr;
};

}  // namespace

struct PlantLock::Session {
    std::unique_ptr<RawSqlite> file;
    data::Connection server;
};

void useRollbackJournal(HostDatabase& db) {
    // The journal's mode changes only with no other session on the file.
    db.admin().close();
    RawSqlite(db.nativeServerName()).exec("PRAGMA journal_mode = DELETE");
    db.admin().open();
}

PlantLock::PlantLock(HostDatabase& db) : session_(std::make_unique<Session>()) {
    if (!onPostgres(db.backend())) {
        session_->file = std::make_unique<RawSqlite>(db.nativeServerName());
        session_->file->exec("BEGIN EXCLUSIVE");
        return;
    }
    db.configure(session_->server);
    session_->server.open();
    session_->server.executeScript(
        QStringLiteral("BEGIN; LOCK TABLE VELNA_VEN.PEDIDO IN ACCESS EXCLUSIVE MODE;"));
}

PlantLock::~PlantLock() = default;

void PlantLock::release() {
    session_->file.reset();
    session_->server.close();
}

}  // namespace velna::test
