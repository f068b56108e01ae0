/*
 * Decides whether a number read from the database fits the field it was read for, and builds the
 * error that reports one that does not. The check functions return a reason in Portuguese, or an
 * empty string when the value fits, and leave throwing to the caller, which knows the row. That
 * reason becomes the last part of a BadValueError message. The error can later be rebuilt with a
 * key value that identifies the row.
 */
#include "ValueChecks.h"

#include <cmath>
#include <limits>
#include <utility>

namespace velna::data {

namespace {

QString declaredType(const FieldDef& f) {
    switch (f.type) {
        case FieldType::Boolean:
        case FieldType::Int8:
        case FieldType::Int16:
        case FieldType::Int32:
        case FieldType::Int64:
            return f.precision > 0 ? QStringLiteral("NUMBER(%1)").arg(f.precision)
                                   : QStringLiteral("número inteiro");
        case FieldType::Double:
            if (f.precision > 0) {
                return f.scale > 0 ? QStringLiteral("NUMBER(%1,%2)").arg(f.precision).arg(f.scale)
                                   : QStringLiteral("NUMBER(%1)").arg(f.precision);
            }
            return QStringLiteral("número");
        case FieldType::String:
            return QStringLiteral("texto");
        case FieldType::DateTime:
            return QStringLiteral("data");
        case FieldType::Blob:
            return QStringLiteral("dados binários");
    }
    return {};
}

// The bounds of an integer field's type, as doubles that compare exactly.
std::pair<double, double> integerBounds(FieldType type) {
    // The default branch serves Int64 and the non-integer types. Its upper bound is 2^63 - 1024,
    // the largest double below 2^63.
    switch (type) {
        case FieldType::Boolean:
        case FieldType::Int8:
            return {-128.0, 127.0};
        case FieldType::Int16:
            return {-32768.0, 32767.0};
        case FieldType::Int32:
            return {-2147483648.0, 2147483647.0};
        default:
            // 2^63 is exact as a double; every double below it converts.
            return {-9223372036854775808.0, 9223372036854774784.0};
    }
}

// 10^(precision - scale): what a declared decimal stays below in magnitude.
double decimalLimit(const FieldDef& f) {
    // For precision 5 and scale 2 this is 10^3 = 1000, so 999.99 stays below it and 1000 does not.
    return std::pow(10.0, f.precision - f.scale);
}

}  // namespace

BadValueError::BadValueError(const FieldDef& field, qint64 row, const QString& what)
    : DatabaseError(QStringLiteral("Valor armazenado inválido na coluna %1 (%2), linha %3 do "
                                   "resultado: %4")
                        .arg(field.name, declaredType(field))
                        .arg(row)
                        .arg(what),
                    QStringLiteral("22003")),
      column_(field.name),
      row_(row) {}

// Carries over the SQL state, column, row and stored values, so callers that inspect the error see
// the same failure under a new message.
BadValueError::BadValueError(const QString& message, const BadValueError& from)
    : DatabaseError(message, from.sqlState()),
      column_(from.column_),
      row_(from.row_),
      rowValues_(from.rowValues_) {}

BadValueError BadValueError::namingKey(const QString& keyColumn) const {
    QVariant key;
    for (auto it = rowValues_.cbegin(); it != rowValues_.cend(); ++it) {
        if (it.key().compare(keyColumn, Qt::CaseInsensitive) == 0) {
            key = it.value();
        }
    }
    // Without a matching column, or with a null key, the error is returned unchanged.
    if (key.isNull()) {
        return *this;
    }
    return BadValueError(
        QStringLiteral("%1 (%2 = %3)").arg(message(), keyColumn, shownValue(key.toString())),
        *this);
}

QString numberMisfit(double v, const FieldDef& field) {
    if (std::isnan(v)) {
        return QStringLiteral("NaN não é um número");
    }
    if (std::isinf(v)) {
        return QStringLiteral("um número infinito");
    }
    // Without a declared precision, or with a scale above it, there is no digit limit to apply and
    // a finite number passes.
    if (field.precision > 0 && field.precision >= field.scale &&
        std::fabs(v) >= decimalLimit(field)) {
        return QStringLiteral("o número %1 não cabe em %2 dígitos")
            .arg(QString::number(v, 'g', 17))
            .arg(field.precision);
    }
    return {};
}

QString integerMisfit(qint64 v, const FieldDef& field) {
    const auto [low, high] = integerBounds(field.type);
    const bool integerField = field.type != FieldType::Double;
    if (integerField && (static_cast<double>(v) < low || static_cast<double>(v) > high)) {
        return QStringLiteral("o número %1 não cabe no tipo").arg(v);
    }
    // The difference is at most 18 here, so the limit built below reaches at most 10^18, which
    // fits a qint64; 10^19 would overflow.
    if (field.precision > 0 && field.precision >= field.scale &&
        field.precision - field.scale < 19) {
        qint64 limit = 1;
        for (int i = 0; i < field.precision - field.scale; ++i) {
            limit *= 10;
        }
        if (v >= limit || v <= -limit) {
            return QStringLiteral("o número %1 não cabe em %2 dígitos").arg(v).arg(field.precision);
        }
    }
    return {};
}

std::optional<qint64> wholeNumber(double v, const FieldDef& field, QString& why) {
    // Runs first because the next test cannot be trusted for special values: an infinity equals
    // its own truncation, and a NaN would be reported as having decimals. It also clears `why` for
    // a value that fits.
    why = numberMisfit(v, field);
    if (!why.isEmpty()) {
        return std::nullopt;
    }
    if (v != std::trunc(v)) {
        why = QStringLiteral("o número %1 tem casas decimais").arg(QString::number(v, 'g', 17));
        return std::nullopt;
    }
    const auto [low, high] = integerBounds(field.type);
    if (v < low || v > high) {
        why = QStringLiteral("o número %1 não cabe no tipo").arg(QString::number(v, 'g', 17));
        return std::nullopt;
    }
    return static_cast<qint64>(v);
}

QString shownValue(const QString& text) {
    // The cut comes before the replacement, so at most 40 characters are examined; the ellipsis is
    // added to them when text was left out.
    QString shown = text.left(40);
    for (QChar& c : shown) {
        if (c.category() == QChar::Other_Control) {
            c = u'?';
        }
    }
    return text.size() > 40 ? shown + QStringLiteral("…") : shown;
}

}  // namespace velna::data
