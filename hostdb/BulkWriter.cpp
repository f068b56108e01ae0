/*
 * Inserts rows into several tables through prepared INSERT statements, with one calling pattern
 * for two ways of writing. A table is registered first, and the index this returns names it in
 * later calls. On PostgreSQL rows collect in memory per table and go out as multi-row statements
 * once enough wait across the tables together; on other backends each row is executed at once. The
 * caller must call flush() after the last row, since destruction writes nothing.
 */
#include "BulkWriter.h"

#include "platform/data/Errors.h"

#include <QStringList>

namespace velna::hostdb {

namespace {

// Rows that may wait before everything goes out, and the most parameters one
// PostgreSQL statement takes (the protocol counts them in 16 bits).
constexpr qsizetype kMaxWaiting = 20000;
constexpr int kMaxParams = 30000;

}  // namespace

struct BulkWriter::Table {
    TableLayout layout;
    // 1 except on PostgreSQL, where kMaxParams and a cap of 1000 decide: 40 columns give 30000 /
    // 40 = 750 rows, while 12 would give 2500 and are cut to 1000.
    int rowsPerBatch = 1;
    std::unique_ptr<data::Statement> batch;  // a full batch of rows
    // Values of whole rows laid end to end in column order, so the size is a multiple of the
    // column count.
    std::vector<data::BoundValue> waiting;
    // Rows taken by row(), those still waiting included.
    qint64 count = 0;
};

BulkWriter::BulkWriter(data::Connection& c)
    : connection_(c), postgres_(c.backend() == data::Backend::Postgres) {}

BulkWriter::~BulkWriter() = default;

namespace {

QString insertText(const TableLayout& layout, bool qualified, int rows,
                   const data::Driver& driver) {
    QStringList names;
    for (const ColumnLayout& col : layout.columns) {
        names << QString::fromLatin1(col.name);
    }
    QString table = QString::fromLatin1(layout.name);
    if (qualified) {
        table = QString::fromLatin1(layout.schema) + u'.' + table;
    }
    QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(table, names.join(u", "));
    const int width = static_cast<int>(layout.columns.size());
    // Runs on across rows to match the flat list of values: with 3 columns the second row starts
    // at placeholder 4.
    int index = 1;
    for (int r = 0; r < rows; ++r) {
        sql += r == 0 ? QStringLiteral("(") : QStringLiteral(", (");
        for (int c = 0; c < width; ++c) {
            if (c > 0) {
                sql += QStringLiteral(", ");
            }
            sql += driver.placeholder(index++);
        }
        sql += u')';
    }
    return sql;
}

}  // namespace

int BulkWriter::addTable(const TableLayout& layout) {
    auto t = std::make_unique<Table>();
    t->layout = layout;
    const int width = static_cast<int>(layout.columns.size());
    // SQLite runs its one-row statement again and again; on PostgreSQL the
    // batch is a single round trip.
    t->rowsPerBatch = postgres_ ? std::max(1, std::min(1000, kMaxParams / width)) : 1;
    data::Driver& driver = connection_.driver();
    t->batch = driver.prepare(insertText(layout, postgres_, t->rowsPerBatch, driver));
    t->waiting.reserve(static_cast<size_t>(t->rowsPerBatch * width));
    tables_.push_back(std::move(t));
    return static_cast<int>(tables_.size()) - 1;
}

void BulkWriter::row(int table, std::initializer_list<QVariant> values) {
    Table& t = *tables_.at(static_cast<size_t>(table));
    // Checked before anything is stored, so a refused row leaves the values and counts as they
    // were.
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
        t.batch->execute(t.waiting);
        t.waiting.clear();
        return;
    }
    // Counts rows of all the tables, so a flush can find a table with less than a full batch.
    if (++waiting_ >= kMaxWaiting) {
        flush();
    }
}

void BulkWriter::flushTable(Table& t) {
    const size_t width = t.layout.columns.size();
    const size_t full = static_cast<size_t>(t.rowsPerBatch) * width;
    size_t pos = 0;
    std::vector<data::BoundValue> chunk;
    // With 1000 rows per batch and 2300 waiting, this runs twice and leaves 300 for the statement
    // below.
    while (t.waiting.size() - pos >= full) {
        chunk.assign(t.waiting.begin() + static_cast<qsizetype>(pos),
                     t.waiting.begin() + static_cast<qsizetype>(pos + full));
        t.batch->execute(chunk);
        pos += full;
    }
    if (pos < t.waiting.size()) {
        const int rows = static_cast<int>((t.waiting.size() - pos) / width);
        data::Driver& driver = connection_.driver();
        // The prepared batch fits only its own row count, so the remainder needs a statement of
        // its own size.
        auto rest = driver.prepare(insertText(t.layout, postgres_, rows, driver));
        chunk.assign(t.waiting.begin() + static_cast<qsizetype>(pos), t.waiting.end());
        rest->execute(chunk);
    }
    t.waiting.clear();
}

void BulkWriter::flush() {
    // Tables go out in the order they were added, whatever order their rows came in.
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
