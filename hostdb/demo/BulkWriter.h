#pragma once

#include "platform/data/Connection.h"
#include "platform/data/Driver.h"

#include <QString>
#include <QVariant>

#include <initializer_list>
#include <memory>
#include <vector>

namespace velna::hostdb {

struct ColumnLayout {
    const char* name;
    data::ParamType type;
};

// A host table as the loader writes it: its schema, its name and the columns
// it fills, in order.
struct TableLayout {
    const char* schema;
    const char* name;
    std::vector<ColumnLayout> columns;
};

// Writes many rows into the tables of a host database, as fast as the backend
// allows: one prepared insert per table, run row by row on SQLite; on
// PostgreSQL, where every statement is a round trip, thousands of rows per
// statement. Rows wait in memory and go out table by table in the order the
// tables were added, so a referenced row always reaches the database before
// the rows that refer to it.
class BulkWriter {
  public:
    explicit BulkWriter(data::Connection& c);
    ~BulkWriter();
    BulkWriter(const BulkWriter&) = delete;
    BulkWriter& operator=(const BulkWriter&) = delete;

    // Adds a table; tables must come parents first. Answers its handle.
    int addTable(const TableLayout& layout);
    // One row, a value per column (a null QVariant for null).
    void row(int table, std::initializer_list<QVariant> values);
    // Sends every waiting row.
    void flush();

    qint64 count(int table) const;
    const TableLayout& layout(int table) const;
    int tableCount() const;

  private:
    struct Table;
    void flushTable(Table& t);

    data::Connection& connection_;
    bool postgres_;
    std::vector<std::unique_ptr<Table>> tables_;
    qsizetype waiting_ = 0;
};

}  // namespace velna::hostdb
