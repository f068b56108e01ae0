/*
 * Keeps a parameter's type and value in step. The typed setters store both at once, while
 * setValue() and setDataType() pass the value through convertTo(), which turns it into the type's
 * Qt form or a null of that type. ParamList finds parameters by a linear search, and recreate()
 * uses the same search to carry values over when the names change.
 */
#include "Params.h"

#include "Errors.h"

namespace velna::data {

// An invalid variant falls to the default and gives Unknown. Bool counts as Integer.
ParamType paramTypeOf(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
            return ParamType::Float;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Bool:
            return ParamType::Integer;
        case QMetaType::QString:
            return ParamType::Text;
        case QMetaType::QByteArray:
            return ParamType::Blob;
        case QMetaType::QDate:
            return ParamType::Date;
        case QMetaType::QDateTime:
            return ParamType::DateTime;
        default:
            return ParamType::Unknown;
    }
}

namespace {

// `v` converted to the value type of `type`; a null of that type when it does not convert.
QVariant convertTo(const QVariant& v, ParamType type) {
    const QMetaType target = metaTypeOf(type);
    // With no Qt type to convert to, the value passes through untouched.
    if (!target.isValid()) {
        return v;
    }
    if (v.isNull()) {
        return QVariant(target);
    }
    if (v.metaType() == target) {
        return v;
    }
    QVariant copy = v;
    // The time of day is dropped: 2024-03-05 14:30 becomes 2024-03-05.
    if (type == ParamType::Date && v.typeId() == QMetaType::QDateTime) {
        return QVariant(v.toDateTime().date());
    }
    // A bare date becomes the first moment of that day in local time.
    if (type == ParamType::DateTime && v.typeId() == QMetaType::QDate) {
        return QVariant(v.toDate().startOfDay());
    }
    if (!copy.convert(target)) {
        return QVariant(target);
    }
    return copy;
}

}  // namespace

void Param::setDataType(ParamType type) {
    type_ = type;
    value_ = convertTo(value_, type);
}

void Param::setAsFloat(double v) {
    type_ = ParamType::Float;
    value_ = QVariant(v);
}

void Param::setAsInteger(qint64 v) {
    type_ = ParamType::Integer;
    value_ = QVariant(static_cast<qlonglong>(v));
}

void Param::setAsString(const QString& v) {
    type_ = ParamType::Text;
    value_ = QVariant(v);
}

void Param::setAsDate(const QDate& v) {
    type_ = ParamType::Date;
    // An invalid date is stored as a typed null, so that isNull() reports it.
    value_ = v.isValid() ? QVariant(v) : QVariant(QMetaType::fromType<QDate>());
}

void Param::setAsDateTime(const QDateTime& v) {
    type_ = ParamType::DateTime;
    value_ = v.isValid() ? QVariant(v) : QVariant(QMetaType::fromType<QDateTime>());
}

void Param::setAsBlob(const QByteArray& v) {
    type_ = ParamType::Blob;
    value_ = QVariant(v);
}

void Param::setValue(const QVariant& v) {
    // Only the first typed value sets the type; later ones are converted to it. Once the type is
    // Integer, the text "12" is stored as 12 and "abc" as null.
    if (type_ == ParamType::Unknown) {
        type_ = paramTypeOf(v);
    }
    value_ = convertTo(v, type_);
}

void Param::clear() {
    value_ = QVariant(metaTypeOf(type_));
}

ParamType Param::effectiveType() const {
    return type_ != ParamType::Unknown ? type_ : paramTypeOf(value_);
}

Param* ParamList::find(QStringView name) {
    for (Param& p : params_) {
        if (QStringView(p.name()).compare(name, Qt::CaseInsensitive) == 0) {
            return &p;
        }
    }
    return nullptr;
}

const Param* ParamList::find(QStringView name) const {
    return const_cast<ParamList*>(this)->find(name);
}

Param& ParamList::byName(QStringView name) {
    if (Param* p = find(name)) {
        return *p;
    }
    throw DataError(QStringLiteral("Parameter '%1' not found").arg(name));
}

// The old list must stay whole until the final move, because find() searches it for each name.
// From a, b to B, c, the entry b survives with its old spelling and value, a is dropped and c
// starts untyped. Pointers and references to earlier entries are invalid afterwards.
void ParamList::recreate(const QStringList& names) {
    std::vector<Param> next;
    next.reserve(static_cast<size_t>(names.size()));
    for (const QString& name : names) {
        if (Param* old = find(name)) {
            Param kept = *old;
            next.push_back(std::move(kept));
        } else {
            next.emplace_back(name);
        }
    }
    params_ = std::move(next);
}

}  // namespace velna::data
