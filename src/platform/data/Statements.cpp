/*
 * Loads a statement's text from the embedded resource for one owner, dialect and name, with the
 * dialect folder chosen by the backend; a resource that cannot be opened raises an error showing
 * the path tried.
 */
#include "Statements.h"

#include "Errors.h"

#include <QFile>

namespace velna::data {

QString dialectName(Backend backend) {
    switch (backend) {
        case Backend::Sqlite:
            return QStringLiteral("sqlite");
        case Backend::Postgres:
            return QStringLiteral("postgres");
        case Backend::Oracle:
            return QStringLiteral("oracle");
    }
    return {};
}

QString loadStatement(const QString& owner, Backend backend, const QString& name) {
    const QString path =
        QStringLiteral(":/%1/sql/%2/%3.sql").arg(owner, dialectName(backend), name);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw DataError(
            QStringLiteral("No statement '%1' for %2 (%3)").arg(name, dialectName(backend), path));
    }
    QString text = QString::fromUtf8(file.readAll());
    // Strips every line break at the end, so CR LF and several blank lines go too.
    while (text.endsWith(u'\n') || text.endsWith(u'\r')) {
        text.chop(1);
    }
    return text;
}

}  // namespace velna::data
