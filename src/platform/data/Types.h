#pragma once

#include <QMetaType>
#include <QString>

namespace velna::data {

// Type of a statement parameter.
enum class ParamType { Unknown, Float, Integer, Text, Date, DateTime, Blob };

// Type of a data-set field, as delivered to the application.
enum class FieldType {
    Boolean,
    Int8,
    Int16,
    Int32,
    Int64,
    Double,
    String,
    DateTime,
    Blob,
};

struct FieldDef {
    QString name;
    FieldType type = FieldType::String;
    int size = 0;       // characters for text, 0 when unbounded or not text
    int precision = 0;  // for numbers, when the backend reports it
    int scale = 0;
};

// The Qt value type that holds a field's values: whole numbers as qlonglong,
// decimals as double, text as QString, date-times as QDateTime, blobs as QByteArray.
QMetaType metaTypeOf(FieldType type);
QMetaType metaTypeOf(ParamType type);

// A decimal number column (precision, scale) as the application receives it:
// decimals become double; whole numbers of precision 0-2, 3-4, 5-8 become 8-, 16-
// and 32-bit integers, wider ones 64-bit integers up to 18 digits; an
// unconstrained number (precision < 0) or a wider one becomes double.
FieldType mapDecimal(int precision, int scale);

QString toString(FieldType type);
QString toString(ParamType type);

}  // namespace velna::data
