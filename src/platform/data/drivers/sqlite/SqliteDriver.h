#pragma once

#include "../../Driver.h"

#include <QString>

#include <functional>
#include <memory>

struct sqlite3;

namespace velna::data {

// SQL routines that a program compiles in and a SQLite database may ask for.
// A database names the routines it needs, and further names under which it
// wants itself attached (so that schema-qualified names resolve), in its table
// _driver_profile(kind, value): kind 'attach' gives a schema name, kind
// 'routines' the name of a registered set of routines. Each set is installed
// on every session that opens such a database; opening fails when a set is
// not registered. Nothing is ever loaded from the file itself.
using SqliteRoutines = std::function<void(sqlite3* db, const ConnectionSettings& settings)>;
void registerSqliteRoutines(const QString& name, SqliteRoutines install);

struct SqliteSession;

// The SQLite driver. Connection parameter CreateDatabase=True creates a
// missing file; otherwise the file must exist. BusyTimeout is how many
// milliseconds a statement waits for another connection's lock (5000 when
// not given); a database in write-ahead-log mode keeps readers and writers
// from waiting for each other at all. A result column takes its type
// from the column it reads, from the statement's own declaration
// "/*+ COLUMNS(NAME TYPE, ...) */" for expressions, or else from its values.
class SqliteDriver : public Driver {
  public:
    SqliteDriver();
    ~SqliteDriver() override;

    QString name() const override { return QStringLiteral("sqlite"); }
    void open(const ConnectionSettings& settings) override;
    void close() noexcept override;
    bool isOpen() const override;
    QString placeholder(int index) const override;
    std::unique_ptr<Statement> prepare(const QString& sql) override;
    void executeScript(const QString& sql) override;
    void beginSnapshot() override;
    void endSnapshot() noexcept override;

    // The session's handle, for installing routines; null when closed.
    sqlite3* handle() const;

  private:
    std::shared_ptr<SqliteSession> session_;
};

}  // namespace velna::data
