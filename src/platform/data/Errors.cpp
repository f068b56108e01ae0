#include "Errors.h"

#include <QRegularExpression>

namespace velna::data {

DataError::DataError(const QString& message)
    : std::runtime_error(message.toStdString()), message_(message) {}

DatabaseError::DatabaseError(const QString& message, const QString& sqlState, int nativeCode)
    : DataError(message), sqlState_(sqlState), nativeCode_(nativeCode) {}

CancelledError::CancelledError() : DataError(QStringLiteral("The statement was cancelled")) {}

TimeoutError::TimeoutError(const QString& message, int seconds)
    : DatabaseError(message, QStringLiteral("57014")), seconds_(seconds) {}

QString redact(QString text, const QStringList& secrets) {
    for (const QString& secret : secrets) {
        if (!secret.isEmpty()) {
            text.replace(secret, QStringLiteral("***"));
        }
    }
    // scheme://user:password@host
    static const QRegularExpression uriPassword(QStringLiteral(R"((://[^:/@\s]*:)[^@\s]*@)"));
    text.replace(uriPassword, QStringLiteral("\\1***@"));
    // key=value connection strings, libpq's and ODBC's (PWD={a;b}} c})
    static const QRegularExpression kvPassword(
        QStringLiteral(R"(((?:password|\bpwd)\s*=\s*)(\{(?:[^}]|\}\})*\}?|'[^']*'|\S+))"),
        QRegularExpression::CaseInsensitiveOption);
    text.replace(kvPassword, QStringLiteral("\\1***"));
    return text;
}

}  // namespace velna::data
