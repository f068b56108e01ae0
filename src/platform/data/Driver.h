#pragma once

#include "Cancel.h"
#include "DataSet.h"
#include "Types.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

namespace velna::data {

class ConnectionParams;

// What a driver needs to open a session.
struct ConnectionSettings {
    QString database;  // the server name with the driver's prefix taken off
    QString userName;
    QString password;
    const ConnectionParams* params = nullptr;
    // Where another thread asks the running statement to stop, and where the
    // driver counts the rows it fetches. Never null for a session a
    // Connection opens.
    std::shared_ptr<CancelHandle> cancel;
    // Seconds a statement may run before the driver stops it; 0 for no limit.
    int statementTimeout = 0;
};

// A parameter value as it goes to the backend: a concrete type and a value of
// that type's Qt value type, or null.
struct BoundValue {
    ParamType type = ParamType::Text;
    QVariant value;
};

// A statement prepared on one session of a driver. It may outlive the session:
// using it afterwards fails with a DataError.
class Statement {
  public:
    virtual ~Statement() = default;
    // Runs the statement and copies its whole result.
    virtual DataSet fetch(const std::vector<BoundValue>& values) = 0;
    // Runs the statement; rows it returns are read and dropped.
    virtual void execute(const std::vector<BoundValue>& values) = 0;
};

class Driver {
  public:
    virtual ~Driver() = default;
    virtual QString name() const = 0;
    virtual void open(const ConnectionSettings& settings) = 0;
    virtual void close() noexcept = 0;
    virtual bool isOpen() const = 0;
    // The backend's placeholder for the index-th parameter, counted from 1. A
    // backend whose placeholders are positional answers the same for each.
    virtual QString placeholder(int index) const = 0;
    virtual std::unique_ptr<Statement> prepare(const QString& sql) = 0;
    // Prepares a text whose placeholders stand, in order of appearance, for the
    // bound values markerValues[0], markerValues[1], ... (indexes from 0), so a
    // name used twice is bound at both places. Backends with numbered
    // placeholders need no such map.
    virtual std::unique_ptr<Statement> prepareMapped(const QString& sql,
                                                     const std::vector<int>& markerValues) {
        (void)markerValues;
        return prepare(sql);
    }
    // Runs a script of several statements, none with parameters.
    virtual void executeScript(const QString& sql) = 0;
    // A read-only transaction in which every statement sees the database as
    // one moment left it, whatever other sessions commit meanwhile (SQLite:
    // from the first read on). endSnapshot() ends it and never fails: nothing
    // was written, and a session that broke has ended it already.
    virtual void beginSnapshot() = 0;
    virtual void endSnapshot() noexcept = 0;
};

}  // namespace velna::data
