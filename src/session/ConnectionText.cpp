#include "ConnectionText.h"

#include "U_Global_Library.h"
#include "platform/data/Errors.h"
#include "platform/data/Query.h"
#include "platform/data/Statements.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <utility>

namespace velna::host {

ConnectionText::ConnectionText(const QString& text) {
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
    for (const QString& line : text.split(lineEnd)) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0) {
            lines_.append({line.left(eq), line.mid(eq + 1)});
        }
    }
}

QString ConnectionText::value(const QString& key) const {
    for (const auto& line : lines_) {
        if (line.first.compare(key, Qt::CaseInsensitive) == 0) {
            return line.second;
        }
    }
    return {};
}

HostConnection ConnectionText::connection() const {
    return {value(QStringLiteral("SERVER NAME")), value(QStringLiteral("USER NAME")),
            value(QStringLiteral("PASSWORD")), value(QStringLiteral("DEFAULT COMPANY"))};
}

void DBSyncXE(TGlobal_Library& library, const QString& parameterText) {
    DBSyncXE(library, ConnectionText(parameterText).connection());
}

void DBSyncXE(TGlobal_Library& library, const HostConnection& values) {
    // Each value is one line of the host's parameter text; a line break in one
    // would be a second line, another key, in every copy of the text.
    const std::pair<const char*, const QString*> lines[] = {
        {"SERVER NAME", &values.serverName},
        {"USER NAME", &values.userName},
        {"PASSWORD", &values.password},
        {"DEFAULT COMPANY", &values.defaultCompany}};
    for (const auto& [key, value] : lines) {
        if (value->contains(u'\n') || value->contains(u'\r')) {
            throw data::DataError(
                QStringLiteral("O parâmetro de conexão \"%1\" contém uma quebra de linha")
                    .arg(QLatin1String(key)));
        }
    }
    data::Connection& c = library.DBXConnection;
    c.setServerName(values.serverName);
    c.setUserName(values.userName);
    c.setPassword(values.password);
    c.params().setValue(QStringLiteral("DEFAULT COMPANY"), values.defaultCompany);
    c.open();
}

void SetEmpresa(TGlobal_Library& library, double codigo_empresa) {
    // A company code is a whole number; NaN, an infinity or a fraction is no
    // company at all, and would otherwise become the session's current one.
    if (!std::isfinite(codigo_empresa) || std::trunc(codigo_empresa) != codigo_empresa) {
        throw data::DataError(
            QStringLiteral("SetEmpresa: o código da empresa precisa ser um número inteiro, não %1")
                .arg(QLocale::c().toString(codigo_empresa, 'g', 17)));
    }
    data::Connection& c = library.DBXConnection;
    data::Query statement(c);
    statement.setSql(
        data::loadStatement(kStatementOwner, c.backend(), QStringLiteral("set_empresa")));
    statement.paramByName(u"empresa").setAsFloat(codigo_empresa);
    statement.execSql();
}

}  // namespace velna::host
