/*
 * Keeps a result in memory by column: per column one null flag for each row and a parallel vector
 * for the values of its type. The append methods fill the columns, then finishLoading() checks
 * their lengths, sets the row count and puts the cursor on the first record. After that valueAt()
 * reads any position, while Field objects read and write the cursor's row. Changes go through
 * edit(), setValue() and post(), which copy the row to a buffer and back; moving the cursor drops
 * a buffer not yet posted.
 */
#include "DataSet.h"

#include "Errors.h"
#include "TextValues.h"

#include <limits>

namespace velna::data {

const FieldDef& Field::def() const {
    return set_->fieldDef(index_);
}

// Looked up at each call, so one Field kept across next() gives the new record's value, and during
// an edit the buffered one.
QVariant Field::value() const {
    return set_->value(index_);
}

bool Field::isNull() const {
    return value().isNull();
}

QString Field::asString() const {
    const QVariant v = value();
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

// A null reads as 0, so callers that must tell the two apart ask isNull() first.
double Field::asFloat() const {
    return value().toDouble();
}

qint64 Field::asInteger() const {
    const QVariant v = value();
    if (v.typeId() == QMetaType::Double) {
        // only a double that fits converts: anything else is undefined
        const double d = v.toDouble();
        // Written as a negation so that NaN, for which both comparisons are false, is refused too.
        // The upper bound is exclusive because 2^63 is one more than the largest qint64.
        if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) {
            throw DataError(QStringLiteral("O campo %1 tem o valor %2, que não é um número "
                                           "inteiro")
                                .arg(name(), QString::number(d)));
        }
        // The cast cuts the fraction off: 2.9 gives 2 and -2.9 gives -2.
        return static_cast<qint64>(d);
    }
    return v.toLongLong();
}

QDateTime Field::asDateTime() const {
    const QVariant v = value();
    if (v.typeId() == QMetaType::QString) {
        // a date-time a backend returned as text, e.g. a SQLite expression
        const QByteArray text = v.toString().toUtf8();
        // The view points into `text`, which therefore has to be a named variable that lives
        // through the call. Text that does not parse gives an invalid date-time, not an exception.
        return parseDateTimeText(
                   std::string_view(text.constData(), static_cast<size_t>(text.size())))
            .value_or(QDateTime());
    }
    return v.toDateTime();
}

void Field::setValue(const QVariant& v) {
    set_->setValue(index_, v);
}

// Writes a null that still carries the field's type; like setValue(), it needs the set to be in
// edit mode.
void Field::clear() {
    set_->setValue(index_, QVariant(metaTypeOf(type())));
}

namespace {

// The types that share the `integers` vector, Boolean among them. reserveRows(), store() and
// valueAt() must agree on this grouping, or values would be looked for in the wrong vector.
bool isWhole(FieldType type) {
    return type == FieldType::Boolean || type == FieldType::Int8 || type == FieldType::Int16 ||
           type == FieldType::Int32 || type == FieldType::Int64;
}

// `v` as the value type of `type`; throws when it does not convert.
QVariant converted(const QVariant& v, FieldType type, const QString& fieldName) {
    const QMetaType target = metaTypeOf(type);
    if (v.isNull()) {
        return QVariant(target);
    }
    if (v.metaType() == target) {
        return v;
    }
    // convert() changes the variant it is called on, even when it fails, so it works on a copy and
    // `v` is still whole for the message.
    QVariant copy = v;
    if (!copy.convert(target)) {
        throw DataError(
            QStringLiteral("Value '%1' does not fit field '%2'").arg(v.toString(), fieldName));
    }
    return copy;
}

}  // namespace

// The column count comes from fields_, since the parameter has already been moved from; this needs
// fields_ to be declared before columns_.
DataSet::DataSet(std::vector<FieldDef> fields)
    : fields_(std::move(fields)), columns_(fields_.size()) {}

// Only sets capacity aside and adds no rows. The texts themselves are not reserved for, as the
// number of distinct ones is not known yet.
void DataSet::reserveRows(qsizetype rows) {
    const size_t n = static_cast<size_t>(rows);
    for (size_t c = 0; c < fields_.size(); ++c) {
        Column& col = columns_[c];
        col.nulls.reserve(n);
        switch (fields_[c].type) {
            case FieldType::Double:
                col.doubles.reserve(n);
                break;
            case FieldType::String:
                col.textOfRow.reserve(n);
                break;
            case FieldType::DateTime:
                col.dateTimes.reserve(n);
                break;
            case FieldType::Blob:
                col.blobs.reserve(n);
                break;
            default:
                col.integers.reserve(n);
                break;
        }
    }
}

// The type decides which vector holds the values, so it may change only while the column is empty;
// later the null flags and the new vector would differ in length.
void DataSet::setFieldType(int c, FieldType type) {
    if (!column(c).nulls.empty()) {
        throw DataError(QStringLiteral("Field '%1' already holds values").arg(fieldDef(c).name));
    }
    fields_.at(static_cast<size_t>(c)).type = type;
}

// Appends when `row` equals the column's length, else overwrites: with 3 rows stored, row 3 is
// appended and row 1 replaced. A null still puts a placeholder in the value vector, which keeps
// both vectors in step.
void DataSet::store(Column& col, FieldType type, const QVariant& v, size_t row) {
    const bool null = v.isNull();
    // Worked out before the null flag is pushed, because the push changes the size it compares
    // with.
    const bool append = row == col.nulls.size();
    if (append) {
        col.nulls.push_back(null);
    } else {
        col.nulls[row] = null;
    }
    auto put = [append, row](auto& vec, auto value) {
        if (append) {
            vec.push_back(std::move(value));
        } else {
            vec[row] = std::move(value);
        }
    };
    if (isWhole(type)) {
        put(col.integers, null ? qint64(0) : v.toLongLong());
        return;
    }
    switch (type) {
        case FieldType::Double:
            put(col.doubles, null ? 0.0 : v.toDouble());
            break;
        case FieldType::String:
            // An overwritten text is added as a new entry and the row pointed at it; the old entry
            // stays, since other rows may share it. The 0 stored for a null refers to no text of
            // its own, so readers must test the null flag first.
            put(col.textOfRow, null ? quint32(0) : addText(col, v.toString()));
            break;
        case FieldType::DateTime:
            put(col.dateTimes, null ? QDateTime() : v.toDateTime());
            break;
        case FieldType::Blob:
            put(col.blobs, null ? QByteArray() : v.toByteArray());
            break;
        default:
            break;
    }
}

void DataSet::appendValue(int c, const QVariant& v) {
    const FieldDef& def = fieldDef(c);
    Column& col = column(c);
    store(col, def.type, converted(v, def.type, def.name), col.nulls.size());
}

void DataSet::appendNull(int c) {
    Column& col = column(c);
    store(col, typeOf(c), QVariant(), col.nulls.size());
}

// Stores directly when the column takes whole numbers and skips the QVariant; otherwise
// appendValue() converts, so 7 put into a String column becomes "7". The other typed appends
// follow the same pattern.
void DataSet::appendInteger(int c, qint64 v) {
    if (!isWhole(typeOf(c))) {
        appendValue(c, QVariant(static_cast<qlonglong>(v)));
        return;
    }
    Column& col = column(c);
    col.nulls.push_back(false);
    col.integers.push_back(v);
}

void DataSet::appendDouble(int c, double v) {
    if (typeOf(c) != FieldType::Double) {
        appendValue(c, QVariant(v));
        return;
    }
    Column& col = column(c);
    col.nulls.push_back(false);
    col.doubles.push_back(v);
}

void DataSet::appendString(int c, const QString& v) {
    if (typeOf(c) != FieldType::String) {
        appendValue(c, QVariant(v));
        return;
    }
    Column& col = column(c);
    col.nulls.push_back(false);
    col.textOfRow.push_back(addText(col, v));
}

void DataSet::appendUtf8(int c, const char* text, qsizetype length) {
    if (typeOf(c) != FieldType::String) {
        appendValue(c, QVariant(QString::fromUtf8(text, length)));
        return;
    }
    Column& col = column(c);
    col.nulls.push_back(false);
    // Report results repeat a client, a product, a chamber or a caption on
    // row after row: one copy of each serves them all. Animal numbers and
    // times repeat a few times each; a column of texts that never repeat
    // stops being looked up once it has shown it.
    constexpr qsizetype kMaxDistinct = 1 << 18;
    if (!col.interning) {
        col.textOfRow.push_back(addText(col, QString::fromUtf8(text, length)));
        return;
    }
    // looked up without copying the text
    const QByteArray key = QByteArray::fromRawData(text, length);
    // The key borrows the caller's bytes and serves for this lookup only.
    if (const auto it = col.seen.constFind(key); it != col.seen.constEnd()) {
        col.textOfRow.push_back(it.value());
        return;
    }
    const quint32 number = addText(col, QString::fromUtf8(text, length));
    const auto rows = static_cast<qsizetype>(col.nulls.size());
    // `rows` already counts this row. The first 1023 rows are exempt; at row 1024 a new text is
    // still remembered with 921 texts known (9210 < 9216), but with 922 (9220) the lookup ends.
    const bool repeats = rows < 1024 || col.seen.size() * 10 < rows * 9;
    if (col.seen.size() < kMaxDistinct && repeats) {
        // Inserts a deep copy of the bytes, because the caller's buffer need not outlive the call.
        col.seen.insert(QByteArray(text, length), number);
    } else {
        // Only the lookup table goes; numbers already handed out index `texts` and stay valid.
        col.interning = false;
        col.seen = {};
    }
    col.textOfRow.push_back(number);
}

quint32 DataSet::addText(Column& col, QString text) {
    // Keeps the number returned below within quint32; a wrapped number would point a row at
    // another row's text.
    if (col.texts.size() >= std::numeric_limits<quint32>::max()) {
        throw DataError(QStringLiteral("Too many texts in one column of a data set"));
    }
    col.texts.push_back(std::move(text));
    return static_cast<quint32>(col.texts.size() - 1);
}

void DataSet::appendDateTime(int c, const QDateTime& v) {
    if (typeOf(c) != FieldType::DateTime) {
        appendValue(c, QVariant(v));
        return;
    }
    Column& col = column(c);
    // An invalid date-time is stored as a null.
    col.nulls.push_back(!v.isValid());
    col.dateTimes.push_back(v);
}

// Must follow the last append: rows added later are not in rowCount_ and cannot be read. The first
// column gives the count, and a column with more or fewer values is an error, as rows would no
// longer line up.
void DataSet::finishLoading() {
    for (Column& col : columns_) {
        col.seen = {};
    }
    rowCount_ = columns_.empty() ? 0 : static_cast<int>(columns_.front().nulls.size());
    for (const Column& col : columns_) {
        if (col.nulls.size() != static_cast<size_t>(rowCount_)) {
            throw DataError(QStringLiteral("Columns of unequal length in data set"));
        }
    }
    first();
}

// Ignores case and returns the first match when names repeat, or -1; a later duplicate is reached
// only by its index.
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
    // The Field points back to this set, so it must not be used after the set is gone or moved.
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

// On the last record the cursor stays and only eof_ is set. With 3 rows row_ goes 0, 1, 2, and the
// third call raises eof_, so a loop until eof sees each record once.
void DataSet::next() {
    cancel();
    bof_ = false;
    if (row_ + 1 < rowCount_) {
        ++row_;
    } else {
        eof_ = true;
    }
}

// After running off the end row_ is still the last row, so with 3 rows prior() then goes to row 1,
// the second record.
void DataSet::prior() {
    cancel();
    if (row_ > 0) {
        --row_;
    } else {
        bof_ = true;
    }
    eof_ = rowCount_ == 0;
}

// Counts records from 1. The check comes before cancel(), so a refused move keeps both the
// position and an open edit.
void DataSet::moveTo(int recNo) {
    if (recNo < 1 || recNo > rowCount_) {
        throw DataError(QStringLiteral("Record %1 out of range").arg(recNo));
    }
    cancel();
    row_ = recNo - 1;
    bof_ = false;
    eof_ = false;
}

void DataSet::checkPosition(int row, int column) const {
    if (row < 0 || row >= rowCount_ || column < 0 || column >= fieldCount()) {
        throw DataError(QStringLiteral("Value (%1, %2) out of range").arg(row).arg(column));
    }
}

bool DataSet::isNullAt(int row, int column) const {
    checkPosition(row, column);
    return columns_[static_cast<size_t>(column)].nulls[static_cast<size_t>(row)];
}

// Reads the stored columns, never the edit buffer, so changes not yet posted do not show here.
QVariant DataSet::valueAt(int row, int column) const {
    checkPosition(row, column);
    const FieldType type = fields_[static_cast<size_t>(column)].type;
    const Column& col = columns_[static_cast<size_t>(column)];
    const size_t r = static_cast<size_t>(row);
    if (col.nulls[r]) {
        return QVariant(metaTypeOf(type));
    }
    // Tested before isWhole(), which is also true for Boolean and would return a number instead of
    // a bool.
    if (type == FieldType::Boolean) {
        return QVariant(col.integers[r] != 0);
    }
    if (isWhole(type)) {
        return QVariant(static_cast<qlonglong>(col.integers[r]));
    }
    switch (type) {
        case FieldType::Double:
            return QVariant(col.doubles[r]);
        case FieldType::String:
            return QVariant(col.texts[col.textOfRow[r]]);
        case FieldType::DateTime:
            return QVariant(col.dateTimes[r]);
        case FieldType::Blob:
            return QVariant(col.blobs[r]);
        default:
            return {};
    }
}

QVariant DataSet::value(int column) const {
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
        // A repeated edit() keeps the changes already in the buffer.
        return;
    }
    editBuffer_.clear();
    for (int c = 0; c < fieldCount(); ++c) {
        editBuffer_.push_back(valueAt(row_, c));
    }
    editing_ = true;
}

// Writes the whole buffer back to row_, which is still the row edit() copied because any move
// would have ended the edit. Only this in-memory set changes.
void DataSet::post() {
    if (!editing_) {
        return;
    }
    for (size_t c = 0; c < fields_.size(); ++c) {
        store(columns_[c], fields_[c].type, editBuffer_[c], static_cast<size_t>(row_));
    }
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
    const FieldDef& def = fields_[static_cast<size_t>(column)];
    // Converting here means a value of the wrong kind fails at the assignment, with the buffer's
    // old value kept, and not halfway through post().
    editBuffer_[static_cast<size_t>(column)] = converted(v, def.type, def.name);
}

}  // namespace velna::data
