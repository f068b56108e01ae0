/*
 * Holds the fixed tables that tie the data layer's field and parameter types to Qt value types and
 * to printable names, and the rule that picks a field type for a decimal column. The functions
 * keep no state and depend on their arguments alone. The switches list the enumerators without a
 * default, and a value outside them falls through to an empty result.
 */
#include "Types.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>

namespace velna::data {

QMetaType metaTypeOf(FieldType type) {
    switch (type) {
        case FieldType::Boolean:
            return QMetaType::fromType<bool>();
        // All integer widths share one 64-bit value type; the width survives only in the
        // FieldType.
        case FieldType::Int8:
        case FieldType::Int16:
        case FieldType::Int32:
        case FieldType::Int64:
            return QMetaType::fromType<qlonglong>();
        case FieldType::Double:
            return QMetaType::fromType<double>();
        case FieldType::String:
            return QMetaType::fromType<QString>();
        case FieldType::DateTime:
            return QMetaType::fromType<QDateTime>();
        case FieldType::Blob:
            return QMetaType::fromType<QByteArray>();
    }
    return {};
}

QMetaType metaTypeOf(ParamType type) {
    switch (type) {
        case ParamType::Unknown:
            // An invalid QMetaType: a parameter of unknown type has no value type to convert to.
            return {};
        case ParamType::Float:
            return QMetaType::fromType<double>();
        case ParamType::Integer:
            return QMetaType::fromType<qlonglong>();
        case ParamType::Text:
            return QMetaType::fromType<QString>();
        case ParamType::Date:
            return QMetaType::fromType<QDate>();
        case ParamType::DateTime:
            return QMetaType::fromType<QDateTime>();
        case ParamType::Blob:
            return QMetaType::fromType<QByteArray>();
    }
    return {};
}

FieldType mapDecimal(int precision, int scale) {
    // The scale is tested before the width, so (10, 2) gives Double although ten digits would fit
    // Int64.
    if (precision < 0 || scale > 0) {
        return FieldType::Double;
    }
    // Each limit keeps the largest number of that many digits inside the type: 99 fits 8 bits
    // while 999 would not, 9999 fits 16 bits, 99999999 fits 32 bits, and eighteen nines stay below
    // 2^63. So (3, 0) gives Int16 and (9, 0) gives Int64.
    if (precision <= 2) {
        return FieldType::Int8;
    }
    if (precision <= 4) {
        return FieldType::Int16;
    }
    if (precision <= 8) {
        return FieldType::Int32;
    }
    if (precision <= 18) {
        return FieldType::Int64;
    }
    return FieldType::Double;
}

QString toString(FieldType type) {
    switch (type) {
        case FieldType::Boolean:
            return QStringLiteral("Boolean");
        case FieldType::Int8:
            return QStringLiteral("Int8");
        case FieldType::Int16:
            return QStringLiteral("Int16");
        case FieldType::Int32:
            return QStringLiteral("Int32");
        case FieldType::Int64:
            return QStringLiteral("Int64");
        case FieldType::Double:
            return QStringLiteral("Double");
        case FieldType::String:
            return QStringLiteral("String");
        case FieldType::DateTime:
            return QStringLiteral("DateTime");
        case FieldType::Blob:
            return QStringLiteral("Blob");
    }
    return {};
}

QString toString(ParamType type) {
    switch (type) {
        case ParamType::Unknown:
            return QStringLiteral("Unknown");
        case ParamType::Float:
            return QStringLiteral("Float");
        case ParamType::Integer:
            return QStringLiteral("Integer");
        case ParamType::Text:
            return QStringLiteral("Text");
        case ParamType::Date:
            return QStringLiteral("Date");
        case ParamType::DateTime:
            return QStringLiteral("DateTime");
        case ParamType::Blob:
            return QStringLiteral("Blob");
    }
    return {};
}

}  // namespace velna::data
