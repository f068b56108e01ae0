#include "DataSet.h"

#include "Errors.h"

namespace velna::data {

const FieldDef& Field::def() const {
    return set_->fieldDef(index_);
}

const QVariant& Field::value() const {
    return set_->value(index_);
}

QString Field::asString() const {
    const QVariant& v = value();
    if (v.isNull()) {
        return {};
    }
    switch (v.typeId()) {
        case QMetaType::Double:
            return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
        case QMetaType::QDateTime:
            return v.toDateTime().toString(Qt::ISODateWithMs);
        default:
            return v.toString();
    }
}

double Field::asFloat() const {
    return value().toDouble();
}

qint64 Field::asInteger() const {
    const QVariant& v = value();
    if (v.typeId() == QMetaType::Double) {
        return static_cast<qint64>(v.toDouble());
    }
    return v.toLongLong();
}

QDateTime Field::asDateTime() const {
    return value().toDateTime();
}

void Field::setValue(const QVariant& v) {
    set_->setValue(index_, v);
}

void Field::clear() {
    set_->setValue(index_, QVariant(metaTypeOf(type())));
}

DataSet::DataSet(std::vector<FieldDef> fields) : fields_(std::move(fields)) {}

void DataSet::reserveRows(qsizetype rows) {
    values_.reserve(static_cast<size_t>(rows) * fields_.size());
}

void DataSet::finishLoading() {
    rowCount_ = fields_.empty() ? 0 : static_cast<int>(values_.size() / fields_.size());
    first();
}

int DataSet::fieldIndex(QStringView name) const {
    for (size_t i = 0; i < fields_.size(); ++i) {
        if (QStringView(fields_[i].name).compare(name, Qt::CaseInsensitive) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

Field DataSet::fieldByName(QStringView name) {
    const int index = fieldIndex(name);
    if (index < 0) {
        throw DataError(QStringLiteral("Field '%1' not found").arg(name));
    }
    return Field(this, index);
}

Field DataSet::field(int index) {
    if (index < 0 || index >= fieldCount()) {
        throw DataError(QStringLiteral("Field index %1 out of range").arg(index));
    }
    return Field(this, index);
}

void DataSet::first() {
    cancel();
    row_ = 0;
    bof_ = true;
    eof_ = rowCount_ == 0;
}

void DataSet::last() {
    cancel();
    row_ = rowCount_ == 0 ? 0 : rowCount_ - 1;
    eof_ = rowCount_ == 0;
    bof_ = rowCount_ == 0;
}

void DataSet::next() {
    cancel();
    bof_ = false;
    if (row_ + 1 < rowCount_) {
        ++row_;
    } else {
        eof_ = true;
    }
}

void DataSet::prior() {
    cancel();
    eof_ = false;
    if (row_ > 0) {
        --row_;
    } else {
        bof_ = true;
    }
    eof_ = rowCount_ == 0;
}

void DataSet::moveTo(int recNo) {
    if (recNo < 1 || recNo > rowCount_) {
        throw DataError(QStringLiteral("Record %1 out of range").arg(recNo));
    }
    cancel();
    row_ = recNo - 1;
    bof_ = false;
    eof_ = false;
}

const QVariant& DataSet::valueAt(int row, int column) const {
    if (row < 0 || row >= rowCount_ || column < 0 || column >= fieldCount()) {
        throw DataError(QStringLiteral("Value (%1, %2) out of range").arg(row).arg(column));
    }
    return values_[static_cast<size_t>(row) * fields_.size() + static_cast<size_t>(column)];
}

const QVariant& DataSet::value(int column) const {
    if (editing_) {
        return editBuffer_.at(static_cast<size_t>(column));
    }
    if (rowCount_ == 0) {
        throw DataError(QStringLiteral("The data set is empty"));
    }
    return valueAt(row_, column);
}

void DataSet::edit() {
    if (rowCount_ == 0) {
        throw DataError(QStringLiteral("The data set is empty"));
    }
    if (editing_) {
        return;
    }
    const auto begin = values_.begin() + static_cast<qsizetype>(row_) * fieldCount();
    editBuffer_.assign(begin, begin + fieldCount());
    editing_ = true;
}

void DataSet::post() {
    if (!editing_) {
        return;
    }
    std::move(editBuffer_.begin(), editBuffer_.end(),
              values_.begin() + static_cast<qsizetype>(row_) * fieldCount());
    editBuffer_.clear();
    editing_ = false;
}

void DataSet::cancel() {
    editBuffer_.clear();
    editing_ = false;
}

void DataSet::setValue(int column, const QVariant& v) {
    if (!editing_) {
        throw DataError(QStringLiteral("The data set is not in edit mode"));
    }
    if (column < 0 || column >= fieldCount()) {
        throw DataError(QStringLiteral("Field index %1 out of range").arg(column));
    }
    const QMetaType target = metaTypeOf(fields_[static_cast<size_t>(column)].type);
    QVariant converted = v;
    if (v.isNull() || !converted.convert(target)) {
        if (!v.isNull()) {
            throw DataError(QStringLiteral("Value does not fit field '%1'")
                                .arg(fields_[static_cast<size_t>(column)].name));
        }
        converted = QVariant(target);
    }
    editBuffer_[static_cast<size_t>(column)] = std::move(converted);
}

}  // namespace velna::data
