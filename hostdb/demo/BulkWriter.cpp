/*
 * Takes rows one at a time and writes them through prepared INSERT statements, in one of two forms
 * chosen once from the connection's backend. On SQLite a row is executed as it arrives. On
 * PostgreSQL its cells join a flat buffer per table, which is later cut into batches, each column
 * of a batch becoming one array literal bound as text. A table must be added before rows can name
 * its handle, and the caller has to flush at the end, since destroying the writer sends nothing.
 * Transactions are left to the caller.
 */
#include "BulkWriter.h"

#include "platform/data/Errors.h"
#include "platform/data/TextValues.h"

#include <QStringList>

namespace velna::hostdb {

namespace {

// Rows that may wait before everything goes out, and rows per PostgreSQL statement.
constexpr qsizetype kMaxWaiting = 50000;
constexpr size_t kRowsPerStatement = 5000;

}  // namespace

struct BulkWriter::Table {
    TableLayout layout;
    std::unique_ptr<data::Statement> insert;
    // Cells of the waiting rows laid end to end: cell c of row r sits at r * width + c, so the
    // length has to stay a multiple of the column count.
    std::vector<data::BoundValue> waiting;
    // Rows accepted since the table was added, sent or not; a flush leaves it alone.
    qint64 count = 0;
};

BulkWriter::BulkWriter(data::Connection& c)
    : connection_(c), postgres_(c.backend() == data::Backend::Postgres) {}

// Defined here because Table is complete only in this file, and unique_ptr needs the complete type
// to delete it.
BulkWriter::~BulkWriter() = default;

namespace {

QString columnList(const TableLayout& layout) {
    QStringList names;
    for (const ColumnLayout& col : layout.columns) {
        names << QString::fromLatin1(col.name);
    }
    return names.join(u", ");
}

// SQLite: one row, the statement run again for every row.
QString sqliteInsert(const TableLayout& layout, const data::Driver& driver) {
    QStringList values;
    for (int i = 1; i <= static_cast<int>(layout.columns.size()); ++i) {
        values << driver.placeholder(i);
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(QString::fromLatin1(layout.name), columnList(layout), values.join(u", "));
}

// PostgreSQL: a column of many rows per parameter, as an array the server
// unnests; far cheaper to parse than a VALUES list with a parameter per cell.
QString postgresInsert(const TableLayout& layout, const data::Driver& driver) {
    QStringList arrays;
    int index = 1;
    for (const ColumnLayout& col : layout.columns) {
        // The parameter arrives as text, so this cast decides how the server parses the array; it
        // has to fit what appendElement writes for the same type.
        const char* type = "text[]";
        switch (col.type) {
            case data::ParamType::Integer:
            case data::ParamType::Float:
                type = "numeric[]";
                break;
            case data::ParamType::Date:
            case data::ParamType::DateTime:
                type = "timestamp[]";
                break;
            default:
                break;
        }
        arrays << driver.placeholder(index++) + QStringLiteral("::") + QString::fromLatin1(type);
    }
    // Given several arrays, unnest puts their nth elements side by side as row n, so the order of
    // the arrays must be that of the column list.
    return QStringLiteral("INSERT INTO %1.%2 (%3) SELECT * FROM unnest(%4)")
        .arg(QString::fromLatin1(layout.schema), QString::fromLatin1(layout.name),
             columnList(layout), arrays.join(u", "));
}

// One element of a PostgreSQL array literal.
void appendElement(QByteArray& out, const data::BoundValue& v) {
    // Unquoted, NULL is a null element; in quotes it would be the four-letter text.
    if (v.value.isNull()) {
        out += "NULL";
        return;
    }
    switch (v.type) {
        case data::ParamType::Integer:
            out += QByteArray::number(v.value.toLongLong());
            return;
        case data::ParamType::Float:
            out += data::formatDoubleText(v.value.toDouble());
            return;
        case data::ParamType::Date:
            out += '"' + data::formatDateText(v.value.toDate()) + '"';
            return;
        case data::ParamType::DateTime:
            out += '"' + data::formatDateTimeText(v.value.toDateTime()) + '"';
            return;
        default:
            break;
    }
    // Quoting keeps commas, braces, empty text and the word NULL intact, so just the quote and the
    // backslash need escaping: a"b is written "a\"b". Working on bytes is fine, as UTF-8 never
    // uses these two inside a longer character.
    out += '"';
    for (char c : v.value.toString().toUtf8()) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    out += '"';
}

}  // namespace

int BulkWriter::addTable(const TableLayout& layout) {
    auto t = std::make_unique<Table>();
    t->layout = layout;
    data::Driver& driver = connection_.driver();
    t->insert =
        driver.prepare(postgres_ ? postgresInsert(layout, driver) : sqliteInsert(layout, driver));
    tables_.push_back(std::move(t));
    // The handle is the index in tables_, which only grows, so handles stay valid.
    return static_cast<int>(tables_.size()) - 1;
}

void BulkWriter::row(int table, std::initializer_list<QVariant> values) {
    Table& t = *tables_.at(static_cast<size_t>(table));
    // Checked before a cell is stored: a short row would shift the cells of the rows after it.
    if (values.size() != t.layout.columns.size()) {
        throw data::DataError(QStringLiteral("%1 values for the %2 columns of %3")
                                  .arg(values.size())
                                  .arg(t.layout.columns.size())
                                  .arg(QString::fromLatin1(t.layout.name)));
    }
    size_t c = 0;
    for (const QVariant& v : values) {
        t.waiting.push_back({t.layout.columns[c++].type, v});
    }
    ++t.count;
    if (!postgres_) {
        t.insert->execute(t.waiting);
        t.waiting.clear();
        return;
    }
    // Counts rows over all tables together, not cells and not per table.
    if (++waiting_ >= kMaxWaiting) {
        flush();
    }
}

void BulkWriter::flushTable(Table& t) {
    const size_t width = t.layout.columns.size();
    // Only called with cells waiting, so width is at least 1 here.
    const size_t rows = t.waiting.size() / width;
    std::vector<data::BoundValue> arrays(width);
    // With 12000 rows waiting the batches hold 5000, 5000 and 2000 rows.
    for (size_t first = 0; first < rows; first += kRowsPerStatement) {
        const size_t last = std::min(rows, first + kRowsPerStatement);
        for (size_t c = 0; c < width; ++c) {
            QByteArray literal = "{";
            for (size_t r = first; r < last; ++r) {
                if (r > first) {
                    literal += ',';
                }
                appendElement(literal, t.waiting[r * width + c]);
            }
            literal += '}';
            arrays[c] = {data::ParamType::Text, QString::fromUtf8(literal)};
        }
        t.insert->execute(arrays);
    }
    t.waiting.clear();
}

void BulkWriter::flush() {
    for (auto& t : tables_) {
        if (!t->waiting.empty()) {
            flushTable(*t);
        }
    }
    waiting_ = 0;
}

qint64 BulkWriter::count(int table) const {
    return tables_.at(static_cast<size_t>(table))->count;
}

const TableLayout& BulkWriter::layout(int table) const {
    return tables_.at(static_cast<size_t>(table))->layout;
}

int BulkWriter::tableCount() const {
    return static_cast<int>(tables_.size());
}

}  // namespace velna::hostdb
