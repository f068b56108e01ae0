#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace velna::data {

// Misuse of the data layer: an unknown field or parameter, a closed connection,
// a server name no driver serves.
class DataError : public std::runtime_error {
  public:
    explicit DataError(const QString& message);
    QString message() const { return message_; }

  private:
    QString message_;
};

// A failure reported by the database: the server's message and, where the
// backend has one, its SQL state.
class DatabaseError : public DataError {
  public:
    DatabaseError(const QString& message, const QString& sqlState, int nativeCode = 0);
    QString sqlState() const { return sqlState_; }
    int nativeCode() const { return nativeCode_; }

  private:
    QString sqlState_;
    int nativeCode_;
};

// A statement stopped because its run was cancelled (CancelHandle). Nothing
// is wrong: the caller ends the run quietly, and the session stays usable
// unless connected() says otherwise.
class CancelledError : public DataError {
  public:
    CancelledError();
};

// The server did not answer within the connection's statement timeout. When
// the server itself stopped the statement the session stays usable; when it
// did not answer at all the session has been given up (connected() is false)
// and the next open makes a new one.
class TimeoutError : public DatabaseError {
  public:
    TimeoutError(const QString& message, int seconds);
    int seconds() const { return seconds_; }

  private:
    int seconds_;
};

// `text` with every secret and every password of a connection URI masked.
// Every message that may echo connection settings passes through here.
QString redact(QString text, const QStringList& secrets);

}  // namespace velna::data
