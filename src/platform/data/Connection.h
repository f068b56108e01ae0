#pragma once

#include "Driver.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace velna::data {

// The free-form NAME=VALUE parameters of a connection, in order; names compare
// without regard to case and the first occurrence of a name wins.
class ConnectionParams {
  public:
    bool contains(QStringView name) const;
    // Empty when absent.
    QString value(QStringView name) const;
    // Replaces the value of the first line of that name, or appends a line.
    void setValue(const QString& name, const QString& value);
    void remove(QStringView name);
    void clear() { lines_.clear(); }
    const QList<QPair<QString, QString>>& lines() const { return lines_; }

  private:
    QList<QPair<QString, QString>> lines_;
};

// Which driver serves a server name.
enum class Backend { Sqlite, Postgres, Oracle };

struct ServerTarget {
    Backend backend;
    QString database;  // what the driver opens: a file path, a connection URI, a service name
    // Reached through ODBC. For an "odbc:" connection string the backend is
    // only known once connected, from the database system the driver names.
    bool odbc = false;
};

// Reads a server name: "sqlite:PATH" or a path ending in .sqlite or .db is
// SQLite; "postgresql://..." or "postgres://..." is PostgreSQL; "odbc:TEXT"
// is an ODBC connection string (DRIVER={...};...) to any database system the
// statements have a dialect for; anything else is an Oracle service name,
// reached through the Oracle client's ODBC driver. Throws DataError for a name
// that is none of these.
ServerTarget parseServerName(const QString& serverName);

// The dialect of a database system as an ODBC driver names it; throws
// DataError for one without a dialect.
Backend backendOfDbms(const QString& dbmsName);

// How an Oracle service name is reached: the name under which unixODBC knows
// the Oracle client's ODBC driver (empty: the first installed driver whose
// name has "Oracle" in it) and extra connection-string attributes
// ("NAME=VALUE;..."), both from the deployment.
struct OracleOdbcSettings {
    QString driver;
    QString attributes;
};

// The connection string for an Oracle service name, or DataError saying what
// to install and configure when no Oracle ODBC driver is installed.
// `installedDrivers` are the names unixODBC knows. The service name is shown
// in a message only as a plain name holding none of `secrets`.
QString oracleConnectionString(const QString& serviceName, const OracleOdbcSettings& settings,
                               const QStringList& installedDrivers,
                               const QStringList& secrets = {});

// One database connection: where to, who, the free-form parameters, and an
// after-connect callback run after every successful open.
class Connection {
  public:
    using AfterConnect = std::function<void(Connection&)>;

    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const QString& serverName() const { return serverName_; }
    void setServerName(const QString& v) { serverName_ = v; }
    const QString& userName() const { return userName_; }
    void setUserName(const QString& v) { userName_ = v; }
    void setPassword(const QString& v) { password_ = v; }
    // For masking it in messages; never shown.
    const QString& password() const { return password_; }
    ConnectionParams& params() { return params_; }
    const ConnectionParams& params() const { return params_; }
    void setAfterConnect(AfterConnect handler) { afterConnect_ = std::move(handler); }
    const OracleOdbcSettings& oracleOdbc() const { return oracleOdbc_; }
    void setOracleOdbc(const OracleOdbcSettings& v) { oracleOdbc_ = v; }

    // Seconds a statement may run before it is stopped with a TimeoutError;
    // 0 (the default) for no limit. Takes effect at the next open.
    int statementTimeout() const { return statementTimeout_; }
    void setStatementTimeout(int seconds) { statementTimeout_ = seconds < 0 ? 0 : seconds; }
    // The connection's cancel handle, the one thing of it another thread may
    // use while a statement runs. It lives as long as the connection.
    const std::shared_ptr<CancelHandle>& cancelHandle() const { return cancel_; }

    // Opens a new session (closing an open one first), then runs the
    // after-connect callback; if that fails the connection is closed again and
    // the failure passes on.
    void open();
    void close() noexcept;
    // Closes the connection for good and forgets the password: every later
    // open, statement or question about the backend fails with `reason`. For
    // the owner that goes away while others still hold a reference.
    void retire(const QString& reason);
    bool retired() const { return !retiredReason_.isEmpty(); }
    // False also once the backend has dropped the session.
    bool connected() const;
    // Which backend (statement dialect) the open session is on; throws when closed.
    Backend backend() const;
    // Counts the sessions opened; statements prepared on an earlier one are stale.
    quint64 generation() const { return generation_; }

    Driver& driver();
    void executeScript(const QString& sql);

    // A run on another thread holds the connection: until release, any use of
    // it from a thread other than the holder's fails with a DataError instead
    // of sharing the session between threads. Use ConnectionLease.
    void lease() noexcept { owner_.store(std::this_thread::get_id()); }
    void release() noexcept { owner_.store(std::thread::id()); }
    bool leased() const noexcept { return owner_.load() != std::thread::id(); }

  private:
    void checkThread() const;

    QString serverName_;
    QString userName_;
    QString password_;
    ConnectionParams params_;
    AfterConnect afterConnect_;
    OracleOdbcSettings oracleOdbc_;
    std::unique_ptr<Driver> driver_;
    Backend backend_ = Backend::Sqlite;
    quint64 generation_ = 0;
    int statementTimeout_ = 0;
    std::shared_ptr<CancelHandle> cancel_ = std::make_shared<CancelHandle>();
    std::atomic<std::thread::id> owner_{};
    QString retiredReason_;
};

// Holds a connection for the thread that makes it, until it goes out of scope.
class ConnectionLease {
  public:
    explicit ConnectionLease(Connection& connection) : connection_(connection) {
        connection_.lease();
    }
    ~ConnectionLease() { connection_.release(); }
    ConnectionLease(const ConnectionLease&) = delete;
    ConnectionLease& operator=(const ConnectionLease&) = delete;

  private:
    Connection& connection_;
};

// The statements run while it lives see one snapshot of the database: a
// read-only transaction (REPEATABLE READ READ ONLY on PostgreSQL, a read
// transaction on SQLite, READ ONLY on Oracle), ended when it goes.
class ReadSnapshot {
  public:
    explicit ReadSnapshot(Connection& connection);
    ~ReadSnapshot();
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

  private:
    Connection& connection_;
    quint64 generation_;
};

}  // namespace velna::data
