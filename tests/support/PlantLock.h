#pragma once

// Holding a run in a plant's database: another session locks what the
// shipping statement reads, so a run started meanwhile waits in the database
// until the lock goes or the run is cancelled.
//
// On PostgreSQL a table lock does it. A SQLite plant in write-ahead-log mode
// never makes a reader wait, and the exclusive lock that would is refused
// while any other session is open; in the rollback journal's mode a writer's
// exclusive lock holds every reader, so such a plant is put in that mode first
// (useRollbackJournal) and its run then waits in the driver's busy handler.

#include "support/HostDatabases.h"

#include <memory>

namespace velna::test {

// Puts a SQLite host database in the rollback journal's mode; its admin
// session is closed meanwhile and opened again.
void useRollbackJournal(HostDatabase& db);

class PlantLock {
  public:
    explicit PlantLock(HostDatabase& db);
    ~PlantLock();
    PlantLock(const PlantLock&) = delete;
    PlantLock& operator=(const PlantLock&) = delete;

    // Ends the locking session, and with it the lock.
    void release();

  private:
    struct Session;
    std::unique_ptr<Session> session_;
};

}  // namespace velna::test
