#pragma once

// Holding a run in a SQLite plant's database, as another session's table lock
// holds it on PostgreSQL. A plant in write-ahead-log mode never makes a reader
// wait, and the exclusive lock that would is refused while any other session
// is open; in the rollback journal's mode a writer's exclusive lock holds every
// reader, so a run then waits in the database (in its busy handler).

#include "support/HostDatabases.h"

#include <QString>

struct sqlite3;

namespace velna::test {

// A session of its own on a SQLite file, without the schema names the session
// set-up attaches (the same file attached twice could not lock itself
// exclusively); closed with the object.
class RawSqlite {
  public:
    explicit RawSqlite(const QString& file);
    ~RawSqlite();
    RawSqlite(const RawSqlite&) = delete;
    RawSqlite& operator=(const RawSqlite&) = delete;

    // Throws std::runtime_error with SQLite's message.
    void exec(const char* sql);

  private:
    sqlite3* db_ = nullptr;
};

// Puts a SQLite host database in the rollback journal's mode; its admin
// session is closed meanwhile and opened again.
void useRollbackJournal(HostDatabase& db);

// Holds the whole file of a plant in the rollback journal's mode while it lives.
class ExclusiveFileLock {
  public:
    explicit ExclusiveFileLock(const HostDatabase& db);

  private:
    RawSqlite session_;
};

}  // namespace velna::test
