#pragma once

#include "Errors.h"
#include "Types.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace velna::data {

// A stored value that does not fit the type its column declares: text or
// bytes where a number belongs, a number too large for its precision, a
// fraction in a whole-number column, an infinity or a NaN. The message names
// the column and the row of the result; `row()` counts from 1.
class BadValueError : public DatabaseError {
  public:
    BadValueError(const FieldDef& field, qint64 row, const QString& what);
    QString column() const { return column_; }
    qint64 row() const { return row_; }
    // The row's values as stored, by column name, where the driver could read them.
    const QVariantMap& rowValues() const { return rowValues_; }
    void setRowValues(QVariantMap values) { rowValues_ = std::move(values); }
    // The same failure, its message naming the row by the value of
    // `keyColumn` when the row has one.
    BadValueError namingKey(const QString& keyColumn) const;

  private:
    BadValueError(const QString& message, const BadValueError& from);

    QString column_;
    qint64 row_;
    QVariantMap rowValues_;
};

// Why `v`, read for a number field, does not fit it (the field's precision and
// scale when declared, the range of its integer type, finite always); empty
// when it fits.
QString numberMisfit(double v, const FieldDef& field);
QString integerMisfit(qint64 v, const FieldDef& field);

// `v` as a whole number of an integer field, or nullopt with `why` set. The
// conversion happens only once the value is known to be finite, whole and in
// range: no float-to-integer conversion is ever undefined.
std::optional<qint64> wholeNumber(double v, const FieldDef& field, QString& why);

// A stored text shown in a message: at most 40 characters, control characters as "?".
QString shownValue(const QString& text);

}  // namespace velna::data
