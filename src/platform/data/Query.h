#pragma once

#include "Connection.h"
#include "DataSet.h"
#include "Params.h"
#include "SqlParams.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace velna::data {

// A statement on a connection. Its text is held as lines, so callers can
// replace markers line by line; every change of the text re-creates the
// parameter list from it, keeping the values of the names that remain.
class Query {
  public:
    explicit Query(Connection& connection);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Connection& connection() { return *connection_; }

    // The lines of the text; joined with line breaks when sent.
    const QStringList& sql() const { return lines_; }
    QString sqlText() const { return lines_.join(u'\n'); }
    // Splits the text at CR LF, LF or CR.
    void setSql(const QString& text);
    void setSqlLines(const QStringList& lines);
    void clearSql();
    void appendLine(const QString& line);
    void insertLine(int index, const QString& line);
    void setLine(int index, const QString& line);
    void removeLine(int index);

    ParamList& params() { return params_; }
    const ParamList& params() const { return params_; }
    // Throws DataError naming the parameter when the text has none of that name.
    Param& paramByName(QStringView name) { return params_.byName(name); }

    // Runs the statement and returns a copy of its whole result.
    DataSet open();
    // Runs a statement without a result, a procedural block included.
    void execSql();

  private:
    void textChanged();
    Statement& prepared();
    std::vector<BoundValue> boundValues() const;

    Connection* connection_;
    QStringList lines_;
    SqlParamScan scan_;
    ParamList params_;
    std::unique_ptr<Statement> statement_;
    quint64 statementGeneration_ = 0;
};

}  // namespace velna::data
