/*
 * Small database lookups and text replacements shared by the windows. Each lookup builds a local
 * Query on the library's connection, opens it and turns the first row into a Qt value, so the
 * connection must be usable beforehand. Names that go into the statement text pass through
 * checkedName first, while the key value is bound as a parameter. ReplaceSQL applies ReplaceAll to
 * a query line by line.
 */
#include "U_FuncoesBanco.h"

#include "U_Global_Library.h"
#include "platform/data/Errors.h"
#include "platform/data/Statements.h"

#include <QRegularExpression>

namespace velna::host {

namespace {

// Table, field and key names are spliced into statement text, so they must be
// plain (optionally schema-qualified) identifiers.
const QString& checkedName(const QString& name) {
    // One dot at most is accepted: VELNA.CONFIG_VELNA passes, while a name with a space, a quote
    // or a second dot is refused.
    static const QRegularExpression identifier(
        QStringLiteral(R"(^[A-Za-z_][A-Za-z0-9_$#]*(\.[A-Za-z_][A-Za-z0-9_$#]*)?$)"));
    if (!identifier.match(name).hasMatch()) {
        throw data::DataError(QStringLiteral("'%1' is not a valid column or table name").arg(name));
    }
    return name;
}

// A value as the system writes it as text: the decimal separator of the
// system, dates in the short date format with the time only when there is one.
QString valueAsText(const QVariant& v, QChar decimalSeparator) {
    switch (v.typeId()) {
        case QMetaType::Double: {
            // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 comes out as 0.3,
            // and as "0,3" with a comma as separator.
            QString text = QString::number(v.toDouble(), 'g', 15);
            text.replace(u'.', decimalSeparator);
            return text;
        }
        case QMetaType::QDateTime: {
            // Midnight counts as no time, so a stored moment of exactly 00:00:00 shows only its
            // date.
            const QDateTime dt = v.toDateTime();
            return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("dd/MM/yyyy"))
                                            : dt.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
        }
        default:
            return v.toString();
    }
}

}  // namespace

std::optional<QImage> GetLogoEmpresa(TGlobal_Library& library) {
    try {
        data::Connection& c = library.DBXConnection;
        data::Query statement(c);
        statement.setSql(
            data::loadStatement(kStatementOwner, c.backend(), QStringLiteral("logo_empresa")));
        data::DataSet set = statement.open();
        if (set.isEmpty() || set.field(0).isNull()) {
            return std::nullopt;
        }
        QImage image;
        if (!image.loadFromData(set.field(0).value().toByteArray(), "BMP")) {
            return std::nullopt;
        }
        return image;
    } catch (...) {
        // A report prints without its logo rather than fail over it.
        return std::nullopt;
    }
}

QVariant GetValorCampo(TGlobal_Library& library, const QString& table, const QString& field,
                       const QString& keyField, const QString& condition,
                       const QVariant& keyValue) {
    data::Query statement(library.DBXConnection);
    statement.appendLine(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :1")
                             .arg(checkedName(field), checkedName(table), checkedName(keyField)));
    if (!condition.isEmpty()) {
        // The parentheses keep an OR inside the condition from loosening the key test: A = 1 OR B
        // = 2 still applies only to rows whose key matched.
        statement.appendLine(QStringLiteral("AND (%1)").arg(condition));
    }
    statement.paramByName(u"1").setValue(keyValue);
    data::DataSet set = statement.open();
    if (set.isEmpty()) {
        // A null of string type: isNull() is true, yet the variant still reports QString, the type
        // a found value has too.
        return QVariant(QMetaType::fromType<QString>());
    }
    const data::Field value = set.field(0);
    return value.isNull() ? QVariant(QMetaType::fromType<QString>())
                          : QVariant(valueAsText(value.value(), library.decimalSeparator()));
}

QVariant GetConfiguracao(TGlobal_Library& library, const QString& column) {
    data::Query statement(library.DBXConnection);
    statement.setSql(QStringLiteral("SELECT %1 FROM VELNA.CONFIG_VELNA").arg(checkedName(column)));
    data::DataSet set = statement.open();
    if (set.isEmpty()) {
        return {};
    }
    return set.field(0).value();
}

QDateTime GetDataServidor(TGlobal_Library& library) {
    data::Connection& c = library.DBXConnection;
    data::Query statement(c);
    statement.setSql(
        data::loadStatement(kStatementOwner, c.backend(), QStringLiteral("data_servidor")));
    data::DataSet set = statement.open();
    // The column is looked up by name, so the statement of every backend has to name its result
    // Data.
    return set.fieldByName(u"Data").asDateTime();
}

void ReplaceSQL(data::Query& query, const QString& marker, const QString& replacement) {
    for (int i = 0; i < query.sql().size(); ++i) {
        const QString line = query.sql().at(i);
        const QString replaced = ReplaceAll(line, marker, replacement);
        if (replaced != line) {
            // Written back only when the text differs, so a query without the marker is not
            // modified.
            query.setLine(i, replaced);
        }
    }
}

QString ReplaceAll(const QString& text, const QString& find, const QString& replacement) {
    if (find.isEmpty()) {
        return text;
    }
    QString result;
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(find, from, Qt::CaseSensitive); at >= 0;
         at = text.indexOf(find, from, Qt::CaseSensitive)) {
        result += QStringView(text).mid(from, at - from);
        result += replacement;
        // The search resumes after the match in the source text, so replacing a by aa comes to an
        // end, and replacing aa by b in aaa gives ba.
        from = at + find.size();
    }
    result += QStringView(text).mid(from);
    return result;
}

}  // namespace velna::host
