/*
 * Turns declared SQL types into field definitions, either one at a time or for a whole list
 * carried in a statement's comment. declaredColumns() finds the comment, cuts its list at the
 * outer commas and passes the type part of each entry to fieldFromDeclaration(). An unusable type
 * comes back empty from the latter, and the former turns that into a DataError.
 */
#include "ColumnDeclarations.h"

#include "Errors.h"

#include <QRegularExpression>
#include <QStringList>

namespace velna::data {

std::optional<FieldDef> fieldFromDeclaration(const QString& declaration) {
    const QString upper = declaration.trimmed().toUpper();
    if (upper.isEmpty()) {
        return std::nullopt;
    }
    // Splits a type into base name, precision and scale: "NUMBER(12,3)" gives NUMBER, 12 and 3.
    // Text of another shape, such as "TIMESTAMP(6) WITH TIME ZONE", is kept whole as the base, so
    // the prefix and substring tests below can still place it.
    static const QRegularExpression shape(
        QStringLiteral(R"(^([A-Z_ 0-9]*?)\s*(?:\(\s*(\d+)\s*(?:,\s*(-?\d+)\s*)?\))?$)"));
    const QRegularExpressionMatch m = shape.match(upper);
    const QString base = m.hasMatch() ? m.captured(1).trimmed() : upper;
    const bool hasPrecision = m.hasMatch() && !m.captured(2).isEmpty();
    const bool hasScale = m.hasMatch() && !m.captured(3).isEmpty();
    // A size, precision or scale too large for an int says nothing usable:
    // read as 0 it made NUMBER(99999999999) a column of 8-bit integers.
    bool precisionFits = true;
    bool scaleFits = true;
    const int precision = hasPrecision ? m.captured(2).toInt(&precisionFits) : 0;
    const int scale = hasScale ? m.captured(3).toInt(&scaleFits) : 0;
    if (!precisionFits || !scaleFits) {
        return std::nullopt;
    }
    FieldDef def;
    if (base.contains(QLatin1String("CHAR")) || base.contains(QLatin1String("CLOB")) ||
        base == QLatin1String("TEXT")) {
        def.type = FieldType::String;
        def.size = precision;
    } else if (base == QLatin1String("NUMBER") || base == QLatin1String("NUMERIC") ||
               base == QLatin1String("DECIMAL")) {
        // A missing precision is passed as -1, so plain NUMBER stays distinct from a declared
        // precision of 0; the field itself records 0.
        def.type = mapDecimal(hasPrecision ? precision : -1, scale);
        def.precision = precision;
        def.scale = scale;
    } else if (base == QLatin1String("SMALLINT")) {
        // Tested before the INT substring below, which would otherwise make SMALLINT an Int64.
        def.type = FieldType::Int16;
    } else if (base.contains(QLatin1String("INT"))) {
        def.type = FieldType::Int64;
    } else if (base == QLatin1String("REAL") || base.startsWith(QLatin1String("FLOAT")) ||
               base.startsWith(QLatin1String("DOUBLE"))) {
        def.type = FieldType::Double;
    } else if (base == QLatin1String("DATE") || base.startsWith(QLatin1String("DATETIME")) ||
               base.startsWith(QLatin1String("TIMESTAMP"))) {
        def.type = FieldType::DateTime;
    } else if (base == QLatin1String("BLOB")) {
        def.type = FieldType::Blob;
    } else if (base == QLatin1String("BOOLEAN")) {
        def.type = FieldType::Boolean;
    } else {
        return std::nullopt;
    }
    return def;
}

QHash<QString, FieldDef> declaredColumns(const QString& sql) {
    QHash<QString, FieldDef> columns;
    const qsizetype open = sql.indexOf(QLatin1String("/*+"));
    if (open < 0) {
        return columns;
    }
    // Without a closing mark the rest of the statement is taken as the comment's body.
    const qsizetype close = sql.indexOf(QLatin1String("*/"), open + 3);
    QString body = sql.mid(open + 3, close < 0 ? -1 : close - open - 3).trimmed();
    // Another kind of hint in the first such comment means no declarations; later comments are not
    // searched.
    if (!body.startsWith(QLatin1String("COLUMNS"), Qt::CaseInsensitive)) {
        return columns;
    }
    body = body.mid(7).trimmed();
    if (!body.startsWith(u'(') || !body.endsWith(u')')) {
        throw DataError(QStringLiteral("Malformed column declaration: %1").arg(body));
    }
    body = body.mid(1, body.size() - 2);
    QStringList entries;
    int depth = 0;
    qsizetype start = 0;
    // The index runs one past the end to flush the last entry. Depth keeps the comma of
    // NUMBER(12,3) inside its entry, so "PESO NUMBER(12,3), CLIENTE VARCHAR2(103)" gives two
    // entries.
    for (qsizetype i = 0; i <= body.size(); ++i) {
        if (i == body.size() || (body[i] == u',' && depth == 0)) {
            entries.append(body.mid(start, i - start).trimmed());
            start = i + 1;
        } else if (body[i] == u'(') {
            ++depth;
        } else if (body[i] == u')') {
            --depth;
        }
    }
    for (const QString& entry : entries) {
        // The first space ends the name, and the type may hold more of them. An empty entry, from
        // "COLUMNS()" or a trailing comma, has no space and is refused.
        const qsizetype space = entry.indexOf(u' ');
        const auto def = space > 0 ? fieldFromDeclaration(entry.mid(space + 1)) : std::nullopt;
        if (!def) {
            throw DataError(QStringLiteral("Malformed column declaration: %1").arg(entry));
        }
        // A name declared twice keeps its last type.
        columns.insert(entry.left(space).toUpper(), *def);
    }
    return columns;
}

}  // namespace velna::data
