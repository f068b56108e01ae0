/*
 * Splits NAME=VALUE text into pairs, from which DBSyncXE sets up and opens the library's
 * connection; SetEmpresa later runs its statement on that same connection.
 */
#include "ConnectionText.h"

#include "U_Global_Library.h"
#include "platform/data/Query.h"
#include "platform/data/Statements.h"

#include <QRegularExpression>

namespace velna::host {

ConnectionText::ConnectionText(const QString& text) {
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
    for (const QString& line : text.split(lineEnd)) {
        // Splits at the first equals sign, so "KEY=a=b" gives "a=b"; lines without one are
        // dropped.
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0) {
            lines_.append({line.left(eq), line.mid(eq + 1)});
        }
    }
}

QString ConnectionText::value(const QString& key) const {
    // The first of repeated keys wins, and an unknown key gives an empty string.
    for (const auto& line : lines_) {
        if (line.first.compare(key, Qt::CaseInsensitive) == 0) {
            return line.second;
        }
    }
    return {};
}

void DBSyncXE(TGlobal_Library& library, const QString& parameterText) {
    const ConnectionText text(parameterText);
    data::Connection& c = library.DBXConnection;
    c.setServerName(text.value(QStringLiteral("SERVER NAME")));
    c.setUserName(text.value(QStringLiteral("USER NAME")));
    c.setPassword(text.value(QStringLiteral("PASSWORD")));
    c.params().setValue(QStringLiteral("DEFAULT COMPANY"),
                        text.value(QStringLiteral("DEFAULT COMPANY")));
    // Last, once the settings above are in place.
    c.open();
}

void SetEmpresa(TGlobal_Library& library, double codigo_empresa) {
    data::Connection& c = library.DBXConnection;
    data::Query statement(c);
    // The connection's backend selects which statement text is loaded.
    statement.setSql(
        data::loadStatement(kStatementOwner, c.backend(), QStringLiteral("set_empresa")));
    statement.paramByName(u"empresa").setAsFloat(codigo_empresa);
    statement.execSql();
}

}  // namespace velna::host
