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

// `text` with every secret and every password of a connection URI masked: the
// last guard on the messages a server sends back about a statement.
QString redact(QString text, const QStringList& secrets);

// True when `text` holds one of the secrets or a word of one (a run of four or
// more letters and digits of it), whatever the letter case.
bool holdsSecret(const QString& text, const QStringList& secrets);

// What a connection failure may show of a name taken from the connection (a
// database file, a host, a database, a user): the name when it is plainly a
// name (letters, digits, blanks and . _ - / : + ~ , ( ) only, at most 200
// characters) and holds no secret; empty otherwise. A connection string or a
// parameter text is never shown, whole or in part.
QString shownName(const QString& name, const QStringList& secrets);

// Why a connect failed, in fixed words, read from what the client library or
// the server said (English words of libpq and psqlODBC, Oracle's ORA- codes);
// empty when the text says nothing known. The text itself is never shown: it
// may quote the connection string.
QString connectionFailureReason(const QString& clientText);

// The message of a connection that could not be opened, built only from
// fixed words and names that passed `shownName`: "<what> "<server>" (usuário
// "<user>"): <reason>", each name left out when empty.
QString connectionFailure(const QString& what, const QString& server, const QString& user,
                          const QString& reason);

}  // namespace velna::data
