#pragma once

#include "Types.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariant>

#include <vector>

namespace velna::data {

class DataSet;

// A field of a data set, seen at the data set's current record.
class Field {
  public:
    Field(DataSet* set, int index) : set_(set), index_(index) {}

    const FieldDef& def() const;
    const QString& name() const { return def().name; }
    FieldType type() const { return def().type; }
    int index() const { return index_; }

    QVariant value() const;
    bool isNull() const;
    // Text of the value: numbers in their shortest exact form with a full
    // stop, date-times as ISO text; empty for null.
    QString asString() const;
    double asFloat() const;
    qint64 asInteger() const;
    QDateTime asDateTime() const;

    // Only while the data set is being edited.
    void setValue(const QVariant& v);
    void clear();

  private:
    DataSet* set_;
    int index_;
};

// An in-memory copy of a result: fields in result order, every row held, a
// cursor over them. Values are kept per column in the field's own type, which
// keeps a large result compact. Rows can be edited and posted in memory;
// nothing is ever written back to the database.
class DataSet {
  public:
    DataSet() = default;
    explicit DataSet(std::vector<FieldDef> fields);

    // Building, for drivers: values are appended column by column; every
    // column must end with the same number of values. A value of another type
    // than the field's is converted; one that does not convert throws DataError.
    void reserveRows(qsizetype rows);
    // Only while the column holds no values yet.
    void setFieldType(int column, FieldType type);
    void appendValue(int column, const QVariant& v);
    void appendNull(int column);
    void appendInteger(int column, qint64 v);
    void appendDouble(int column, double v);
    void appendString(int column, const QString& v);
    // UTF-8 text; values that repeat in a column share their storage.
    void appendUtf8(int column, const char* text, qsizetype length);
    void appendDateTime(int column, const QDateTime& v);
    // Call once every row is in; moves the cursor to the first record.
    void finishLoading();

    int fieldCount() const { return static_cast<int>(fields_.size()); }
    const FieldDef& fieldDef(int index) const { return fields_.at(static_cast<size_t>(index)); }
    const std::vector<FieldDef>& fieldDefs() const { return fields_; }
    // -1 when no field has that name (compared without regard to case).
    int fieldIndex(QStringView name) const;
    // Throws DataError naming the field when there is none.
    Field fieldByName(QStringView name);
    Field field(int index);

    int recordCount() const { return rowCount_; }
    bool isEmpty() const { return rowCount_ == 0; }
    // 1-based number of the current record, 0 when empty.
    int recNo() const { return rowCount_ == 0 ? 0 : row_ + 1; }
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    void first();
    void last();
    void next();
    void prior();
    // 1-based; out of range throws DataError.
    void moveTo(int recNo);

    // Values by position, regardless of the cursor: a value of the field's
    // value type, or a null of that type.
    QVariant valueAt(int row, int column) const;
    bool isNullAt(int row, int column) const;
    // The current record's value.
    QVariant value(int column) const;

    // In-memory editing of the current record.
    void edit();
    void post();
    void cancel();
    bool editing() const { return editing_; }
    void setValue(int column, const QVariant& v);

  private:
    struct Column {
        std::vector<qint64> integers;  // booleans and whole numbers
        std::vector<double> doubles;
        // A text column holds each row's number of its text in `texts`: a
        // report repeats a client, a product or a caption on row after row, and
        // a number per row costs a sixth of a string handle.
        std::vector<quint32> textOfRow;
        std::vector<QString> texts;
        std::vector<QDateTime> dateTimes;
        std::vector<QByteArray> blobs;
        std::vector<bool> nulls;
        // While loading: the number of each text seen in the column; given up
        // for a column with more distinct values than is worth remembering.
        QHash<QByteArray, quint32> seen;
        bool interning = true;
    };

    // The number of a new text in the column.
    static quint32 addText(Column& column, QString text);

    Column& column(int index) { return columns_.at(static_cast<size_t>(index)); }
    FieldType typeOf(int index) const { return fields_.at(static_cast<size_t>(index)).type; }
    void store(Column& column, FieldType type, const QVariant& v, size_t row);
    void checkPosition(int row, int column) const;

    std::vector<FieldDef> fields_;
    std::vector<Column> columns_;
    std::vector<QVariant> editBuffer_;
    int rowCount_ = 0;
    int row_ = 0;
    bool eof_ = true;
    bool bof_ = true;
    bool editing_ = false;
};

}  // namespace velna::data
