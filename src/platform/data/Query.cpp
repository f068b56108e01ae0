/*
 * Holds SQL text as lines and runs it with named parameters. Each text change drops the prepared
 * statement and scans the text again; preparing waits until the next open() or execSql(), so runs
 * that differ only in their values share one statement. Both collect the values first, then
 * prepare and run under the connection's cancel handle. The connection is held by plain pointer
 * and must outlive the query's use of it.
 */
#include "Query.h"

#include "Errors.h"

#include <QRegularExpression>

namespace velna::data {

Query::Query(Connection& connection) : connection_(&connection) {}

Query::~Query() = default;

void Query::setSql(const QString& text) {
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
    // "\r\n" comes first in the pattern so that it counts as one break. Empty text is handled
    // apart because split() would return one empty line.
    lines_ = text.isEmpty() ? QStringList() : text.split(lineEnd);
    textChanged();
}

void Query::setSqlLines(const QStringList& lines) {
    lines_ = lines;
    textChanged();
}

void Query::clearSql() {
    lines_.clear();
    textChanged();
}

void Query::appendLine(const QString& line) {
    lines_.append(line);
    textChanged();
}

void Query::insertLine(int index, const QString& line) {
    // An index equal to the line count is allowed and appends.
    if (index < 0 || index > lines_.size()) {
        throw DataError(QStringLiteral("Line %1 out of range").arg(index));
    }
    lines_.insert(index, line);
    textChanged();
}

void Query::setLine(int index, const QString& line) {
    if (index < 0 || index >= lines_.size()) {
        throw DataError(QStringLiteral("Line %1 out of range").arg(index));
    }
    lines_[index] = line;
    textChanged();
}

void Query::removeLine(int index) {
    if (index < 0 || index >= lines_.size()) {
        throw DataError(QStringLiteral("Line %1 out of range").arg(index));
    }
    lines_.removeAt(index);
    textChanged();
}

// Runs after each edit, so a parameter missing from an intermediate text loses its value:
// clearSql() followed by appendLine() starts afresh, while setSql() keeps the names both texts
// share.
void Query::textChanged() {
    statement_.reset();
    scan_ = scanParams(sqlText());
    params_.recreate(scan_.names);
}

Statement& Query::prepared() {
    Driver& driver = connection_->driver();
    // A statement belongs to the connection generation it was prepared in; when that number
    // changes, it is prepared again.
    if (!statement_ || statementGeneration_ != connection_->generation()) {
        statement_.reset();
        const QString text = rewriteParams(
            sqlText(), scan_, [&driver](int index) { return driver.placeholder(index); });
        // One entry per marker, pointing at its parameter: markers x, y, x give 0, 1, 0 for two
        // values.
        std::vector<int> markerValues;
        markerValues.reserve(scan_.occurrences.size());
        for (const ParamOccurrence& occ : scan_.occurrences) {
            markerValues.push_back(occ.index);
        }
        statement_ = driver.prepareMapped(text, markerValues);
        statementGeneration_ = connection_->generation();
    }
    return *statement_;
}

std::vector<BoundValue> Query::boundValues() const {
    std::vector<BoundValue> values;
    values.reserve(static_cast<size_t>(params_.count()));
    for (const Param& p : params_) {
        // A null with a type passes; only an untyped null is refused.
        if (!p.isBound()) {
            throw DataError(
                QStringLiteral("Parameter '%1' has neither a value nor a type").arg(p.name()));
        }
        values.push_back({p.effectiveType(), p.value()});
    }
    return values;
}

namespace {

// Runs a statement under the connection's cancel handle: a request made
// before it starts stops it at once, and the failure of a statement the
// backend stopped on request reads as a cancel, whatever the backend said.
template <typename Run>
auto underCancel(Connection& connection, Run&& run) {
    const CancelHandle& cancel = *connection.cancelHandle();
    if (cancel.cancelRequested()) {
        throw CancelledError();
    }
    try {
        return run();
    } catch (const CancelledError&) {
        throw;
    } catch (const TimeoutError&) {
        // A timeout stays a timeout even when a cancel was requested too.
        throw;
    } catch (const DataError&) {
        if (cancel.cancelRequested()) {
            throw CancelledError();
        }
        throw;
    }
}

}  // namespace

DataSet Query::open() {
    const std::vector<BoundValue> values = boundValues();
    // Preparing happens inside the guarded call, so a cancel already requested skips it.
    return underCancel(*connection_, [&] { return prepared().fetch(values); });
}

void Query::execSql() {
    const std::vector<BoundValue> values = boundValues();
    underCancel(*connection_, [&] { prepared().execute(values); });
}

}  // namespace velna::data
