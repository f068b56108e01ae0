#include "Errors.h"

#include <QRegularExpression>

#include <initializer_list>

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

bool holdsSecret(const QString& text, const QStringList& secrets) {
    static const QRegularExpression word(QStringLiteral(R"([\p{L}\p{N}]{4,})"));
    for (const QString& secret : secrets) {
        if (secret.isEmpty()) {
            continue;
        }
        if (text.contains(secret, Qt::CaseInsensitive)) {
            return true;
        }
        for (auto it = word.globalMatch(secret); it.hasNext();) {
            if (text.contains(it.next().captured(), Qt::CaseInsensitive)) {
                return true;
            }
        }
    }
    return false;
}

QString shownName(const QString& name, const QStringList& secrets) {
    static const QRegularExpression plain(QStringLiteral(R"(^[\p{L}\p{N} ._/:+~,()-]{1,200}$)"));
    if (!plain.match(name).hasMatch() || holdsSecret(name, secrets)) {
        return {};
    }
    return name;
}

QString connectionFailureReason(const QString& clientText) {
    struct Reason {
        std::initializer_list<const char*> words;  // all of them, in any letter case
        const char* reason;
    };
    static const Reason reasons[] = {
        {{"password authentication failed"}, "usuário ou senha recusados pelo servidor"},
        {{"authentication failed"}, "usuário ou senha recusados pelo servidor"},
        {{"ORA-01017"}, "usuário ou senha recusados pelo servidor"},
        {{"no password supplied"}, "o servidor pede uma senha e nenhuma foi dada"},
        {{"ORA-28000"}, "a conta do usuário está bloqueada"},
        {{"ORA-28001"}, "a senha do usuário expirou"},
        {{"database", "does not exist"}, "o banco de dados não existe no servidor"},
        {{"role", "does not exist"}, "o usuário não existe no servidor"},
        {{"could not translate host name"}, "o nome do servidor não é conhecido"},
        {{"Name or service not known"}, "o nome do servidor não é conhecido"},
        {{"ORA-12154"}, "o nome do serviço não pôde ser resolvido (tnsnames.ora)"},
        {{"ORA-12514"}, "o servidor não conhece o serviço pedido"},
        {{"ORA-12541"}, "não há quem atenda nesse endereço e porta"},
        {{"Connection refused"}, "conexão recusada (o servidor não atende nesse endereço e porta)"},
        {{"timeout expired"}, "o servidor não respondeu a tempo"},
        {{"timed out"}, "o servidor não respondeu a tempo"},
        {{"ORA-12170"}, "o servidor não respondeu a tempo"},
        {{"no pg_hba.conf entry"}, "o servidor não aceita conexões deste computador ou usuário"},
        {{"too many"}, "o servidor não aceita mais conexões agora"},
    };
    for (const Reason& r : reasons) {
        bool all = true;
        for (const char* word : r.words) {
            all = all && clientText.contains(QLatin1String(word), Qt::CaseInsensitive);
        }
        if (all) {
            return QString::fromUtf8(r.reason);
        }
    }
    return {};
}

QString connectionFailure(const QString& what, const QString& server, const QString& user,
                          const QString& reason) {
    QString text = what;
    if (!server.isEmpty()) {
        text += QStringLiteral(" \"%1\"").arg(server);
    }
    if (!user.isEmpty()) {
        text += QStringLiteral(" (usuário \"%1\")").arg(user);
    }
    return text + QStringLiteral(": ") + reason;
}

}  // namespace velna::data
