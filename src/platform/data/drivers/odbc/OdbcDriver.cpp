/*
 * Connects to a database through the ODBC driver manager and turns prepared statements into data
 * sets. Opening builds the connection string and a session that the driver and its statements
 * share, so a statement outliving the connection can still see that it is closed. A statement is
 * prepared once; each run binds the values, executes, works out the column types and copies the
 * rows, in blocks when every column has a bounded width and otherwise row by row. Failures become
 * exceptions built from the handle's diagnostics, read before that handle is closed or freed. A
 * cancel from another thread reaches the running statement through the session's mutex.
 */
#include "OdbcDriver.h"

#include "../../ColumnDeclarations.h"
#include "../../Errors.h"
#include "../../TextValues.h"
#include "../../ValueChecks.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <mutex>
#include <optional>

namespace velna::data {

namespace {

// The default length of -1 reads up to the terminating zero, so buffers passed without a length
// must be terminated.
QString fromDriverText(const SQLCHAR* text, qsizetype length = -1) {
    return QString::fromUtf8(reinterpret_cast<const char*>(text), length);
}

// Every diagnostic record of a handle: the first record's SQL state and native
// code, the messages of all of them.
struct Diagnostics {
    QString state;
    int nativeCode = 0;
    QString message;
};

Diagnostics diagnosticsOf(SQLSMALLINT handleType, SQLHANDLE handle) {
    Diagnostics d;
    QStringList messages;
    // Diagnostic records are numbered from 1; the loop ends at the first one that cannot be read
    // and takes at most 15. A message longer than the buffer arrives cut with a success code, so
    // it is still used.
    for (SQLSMALLINT record = 1; record < 16; ++record) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR text[1024] = {};
        SQLSMALLINT length = 0;
        const SQLRETURN rc = SQLGetDiagRec(handleType, handle, record, state, &native, text,
                                           static_cast<SQLSMALLINT>(sizeof text), &length);
        if (!SQL_SUCCEEDED(rc)) {
            break;
        }
        if (record == 1) {
            d.state = fromDriverText(state);
            d.nativeCode = native;
        }
        messages.append(fromDriverText(text).trimmed());
    }
    d.message = messages.join(QStringLiteral("; "));
    if (d.message.isEmpty()) {
        d.message = QStringLiteral("the ODBC driver reported an error without a message");
    }
    return d;
}

// Reads the diagnostics from the handle itself, so it has to be called while that handle is still
// allocated. When an allocation failed, the handle to pass is the parent one, since the child does
// not exist.
[[noreturn]] void fail(SQLSMALLINT handleType, SQLHANDLE handle, const QString& context,
                       const QString& password) {
    const Diagnostics d = diagnosticsOf(handleType, handle);
    const QString text = context.isEmpty() ? d.message : context + QStringLiteral(": ") + d.message;
    throw DatabaseError(redact(text, {password}), d.state, d.nativeCode);
}

// Type ids beyond ODBC 3.0's list that the Unicode drivers report.
#ifndef SQL_WCHAR
#define SQL_WCHAR (-8)
#define SQL_WVARCHAR (-9)
#define SQL_WLONGVARCHAR (-10)
#endif

// Lets fetch() recognise columns that the driver reports as text, the case in which the declared
// type may say something more precise.
bool isText(SQLSMALLINT sqlType) {
    switch (sqlType) {
        case SQL_CHAR:
        case SQL_VARCHAR:
        case SQL_LONGVARCHAR:
        case SQL_WCHAR:
        case SQL_WVARCHAR:
        case SQL_WLONGVARCHAR:
            return true;
        default:
            return false;
    }
}

// The mapping table of the data layer, read off the driver's description.
FieldDef fieldOf(SQLSMALLINT sqlType, SQLULEN columnSize, SQLSMALLINT digits) {
    FieldDef def;
    switch (sqlType) {
        case SQL_BIT:
            def.type = FieldType::Boolean;
            break;
        case SQL_TINYINT:
            def.type = FieldType::Int8;
            break;
        case SQL_SMALLINT:
            def.type = FieldType::Int16;
            break;
        case SQL_INTEGER:
            def.type = FieldType::Int32;
            break;
        case SQL_BIGINT:
            def.type = FieldType::Int64;
            break;
        case SQL_REAL:
        case SQL_FLOAT:
        case SQL_DOUBLE:
            def.type = FieldType::Double;
            break;
        case SQL_DECIMAL:
        case SQL_NUMERIC:
            def.precision = static_cast<int>(columnSize);
            def.scale = digits;
            // A column size of 0 means the driver gave no precision; it is passed as -1, which
            // mapDecimal turns into Double. With size 10 and 0 digits the result is Int64, with 2
            // digits Double.
            def.type = mapDecimal(columnSize > 0 ? def.precision : -1, def.scale);
            break;
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIMESTAMP:
        case SQL_DATE:
        case SQL_TIMESTAMP:
            def.type = FieldType::DateTime;
            break;
        case SQL_BINARY:
        case SQL_VARBINARY:
        case SQL_LONGVARBINARY:
            def.type = FieldType::Blob;
            break;
        case SQL_CHAR:
        case SQL_VARCHAR:
        case SQL_WCHAR:
        case SQL_WVARCHAR:
            def.type = FieldType::String;
            // The size matters later: it sets the buffer width in readInBlocks, and a size of 0 or
            // one above the limit sends the whole result through readRowByRow.
            def.size = static_cast<int>(columnSize);
            break;
        default:
            // long text and whatever else the database has: text without a bound
            def.type = FieldType::String;
            break;
    }
    return def;
}

// Integers and booleans are all fetched as 64-bit numbers, whatever their width. The local
// variables and buffer widths in readRowByRow and readInBlocks must match the C types chosen here,
// because the driver writes straight into them.
SQLSMALLINT cTypeOf(FieldType type) {
    switch (type) {
        case FieldType::Boolean:
        case FieldType::Int8:
        case FieldType::Int16:
        case FieldType::Int32:
        case FieldType::Int64:
            return SQL_C_SBIGINT;
        case FieldType::Double:
            return SQL_C_DOUBLE;
        case FieldType::DateTime:
            return SQL_C_TYPE_TIMESTAMP;
        case FieldType::Blob:
            return SQL_C_BINARY;
        case FieldType::String:
            return SQL_C_CHAR;
    }
    return SQL_C_CHAR;
}

// Text up to this many characters is fetched in blocks of rows; longer or
// unbounded text and blobs are read piece by piece.
constexpr int kBoundTextLimit = 4000;
// Also the number of cells in each column buffer and indicator array of readInBlocks, so the row
// array size given to the driver must not exceed it.
constexpr SQLULEN kRowsPerBlock = 256;
// Rows psqlODBC reads from the server at a time (a multiple of a block).
constexpr int kRowsPerCursorFetch = 1024;

// Nanoseconds beyond the millisecond are dropped, as the text forms drop them.
QDateTime dateTimeOf(const SQL_TIMESTAMP_STRUCT& ts) {
    // The fraction is in nanoseconds: 123456789 becomes 123 milliseconds. Parts that name no real
    // date or time give an invalid QDateTime.
    return localDateTime(ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second,
                         static_cast<int>(ts.fraction / 1000000))
        .value_or(QDateTime());
}

}  // namespace

// The connection handles and what statements need from them. The driver and each OdbcStatement
// hold it by shared_ptr, so it can outlive the driver's close(); `connected` then tells the
// statements not to touch their handles.
struct OdbcSession {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool connected = false;
    QString password;
    QString dbms;
    std::shared_ptr<CancelHandle> cancel;
    int timeoutSeconds = 0;
    // The statement now running, for SQLCancel from another thread.
    std::mutex runningMutex;
    SQLHSTMT running = SQL_NULL_HSTMT;

    void interrupt() {
        // The lock is held across SQLCancel. The destructor of Running needs the same lock, so the
        // statement cannot leave fetch() or execute(), and its handle cannot be freed, while the
        // cancel is using it.
        const std::lock_guard lock(runningMutex);
        if (running != SQL_NULL_HSTMT) {
            SQLCancel(running);
        }
    }

    // Ends the session now, while statements prepared on it may still exist:
    // they find it closed and leave their handles alone, which the
    // disconnect has freed.
    void disconnect() noexcept {
        // ODBC wants the connection ended before its handle is freed, and the connection handle
        // freed before the environment. Each handle is nulled afterwards, so a second call, such
        // as the one from the destructor, does nothing.
        if (connected) {
            SQLDisconnect(dbc);
            connected = false;
        }
        if (dbc != SQL_NULL_HDBC) {
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
            dbc = SQL_NULL_HDBC;
        }
        if (env != SQL_NULL_HENV) {
            SQLFreeHandle(SQL_HANDLE_ENV, env);
            env = SQL_NULL_HENV;
        }
    }
    ~OdbcSession() { disconnect(); }
};

namespace {

// The storage of one bound parameter, alive until the statement has run.
struct ParamBuffer {
    // Byte length of the value, or SQL_NULL_DATA. It stays 0 for numbers, whose length follows
    // from the C type.
    SQLLEN indicator = 0;
    double number = 0;
    SQLBIGINT integer = 0;
    QByteArray bytes;
};

// One prepared statement that can be run repeatedly with different values. Both fetch() and
// execute() go through run(), which drops the previous cursor and bindings first.
class OdbcStatement : public Statement {
  public:
    OdbcStatement(std::shared_ptr<OdbcSession> session, const QString& sql,
                  std::vector<int> markerValues)
        : session_(std::move(session)),
          markerValues_(std::move(markerValues)),
          declared_(declaredColumns(sql)) {
        // There is no statement handle to ask when this fails, so the diagnostics come from the
        // connection.
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, session_->dbc, &stmt_))) {
            fail(SQL_HANDLE_DBC, session_->dbc,
                 QStringLiteral("Não foi possível preparar uma instrução ODBC"),
                 session_->password);
        }
        // With 0 the attribute is not set, and failHere() then does not report a timeout either.
        if (session_->timeoutSeconds > 0) {
            SQLSetStmtAttr(
                stmt_, SQL_ATTR_QUERY_TIMEOUT,
                reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(session_->timeoutSeconds)), 0);
        }
        QByteArray text = sql.toUtf8();
        const SQLRETURN rc = SQLPrepare(stmt_, reinterpret_cast<SQLCHAR*>(text.data()),
                                        static_cast<SQLINTEGER>(text.size()));
        if (!SQL_SUCCEEDED(rc)) {
            // A constructor that throws does not get its destructor run, so the handle is freed by
            // hand here. The diagnostics are copied out first because they go away with the
            // handle.
            const Diagnostics d = diagnosticsOf(SQL_HANDLE_STMT, stmt_);
            SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
            stmt_ = SQL_NULL_HSTMT;
            throw DatabaseError(redact(d.message, {session_->password}), d.state, d.nativeCode);
        }
    }
    ~OdbcStatement() override {
        if (session_->connected && stmt_ != SQL_NULL_HSTMT) {
            SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
        }
    }

    DataSet fetch(const std::vector<BoundValue>& values) override;
    void execute(const std::vector<BoundValue>& values) override;

  private:
    void run(const std::vector<BoundValue>& values);
    // The server state 57014 covers a cancelled statement as well as one stopped for time, so a
    // requested cancel rules out TimeoutError and the failure is reported as a DatabaseError. Must
    // be called before anything else uses or closes stmt_, as a later ODBC call replaces the
    // diagnostics.
    [[noreturn]] void failHere(const QString& context = {}) {
        const Diagnostics d = diagnosticsOf(SQL_HANDLE_STMT, stmt_);
        const QString text =
            context.isEmpty() ? d.message : context + QStringLiteral(": ") + d.message;
        // HYT00 from the driver's own timer; 57014 when the server stopped it
        // (PostgreSQL's driver hands the timeout to the server).
        if ((d.state == QLatin1String("HYT00") || d.state == QLatin1String("57014")) &&
            session_->timeoutSeconds > 0 &&
            !(session_->cancel && session_->cancel->cancelRequested())) {
            throw TimeoutError(redact(text, {session_->password}), session_->timeoutSeconds);
        }
        throw DatabaseError(redact(text, {session_->password}), d.state, d.nativeCode);
    }
    // Counts fetched rows on the cancel handle; a cancel that came between
    // two fetches ends the reading here.
    void countRows(qint64 n) {
        if (session_->cancel) {
            // The rows are counted before the cancel is checked, so those just fetched are
            // included even when reading stops here.
            session_->cancel->countRows(n);
            if (session_->cancel->cancelRequested()) {
                throw CancelledError();
            }
        }
    }
    // Marks the statement as the session's running one while it lives.
    struct Running {
        // Created before run() and kept until the rows are read, so a cancel can reach both the
        // execution and a fetch in progress.
        explicit Running(OdbcStatement& s) : session(*s.session_) {
            const std::lock_guard lock(session.runningMutex);
            session.running = s.stmt_;
        }
        ~Running() {
            const std::lock_guard lock(session.runningMutex);
            session.running = SQL_NULL_HSTMT;
        }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
        OdbcSession& session;
    };
    void readInBlocks(DataSet& set, const std::vector<FieldDef>& fields);
    void readRowByRow(DataSet& set, const std::vector<FieldDef>& fields);
    // A text attribute of result column `c` (1-based); empty when the driver has none.
    QString columnText(SQLUSMALLINT c, SQLUSMALLINT attribute);
    // The declared type of the table column that result column `c` reads, as
    // the driver's catalogue gives it; empty when it cannot be told.
    QString baseDeclaration(SQLUSMALLINT c, const QString& typeName, SQLULEN size);
    // Reads a long value of column `c` (1-based) in pieces; false for null.
    bool readLong(SQLUSMALLINT c, SQLSMALLINT cType, QByteArray& out);

    std::shared_ptr<OdbcSession> session_;
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
    // For each marker in the text, the zero-based index of its value; empty when marker m simply
    // takes value m. With {0, 1, 0} the first and third markers share the first value.
    std::vector<int> markerValues_;
    // Looked up by upper-case column name in fetch(), where an entry takes precedence over the
    // driver's own description.
    QHash<QString, FieldDef> declared_;
    // The driver keeps pointers into these elements from SQLBindParameter until SQLExecute, so the
    // vector must not be resized in between.
    std::vector<ParamBuffer> params_;
};

void OdbcStatement::run(const std::vector<BoundValue>& values) {
    if (!session_->connected) {
        throw DataError(QStringLiteral("A conexão com o banco de dados não está aberta."));
    }
    // A cursor left open would make the next execution fail. The old bindings are released as well
    // before params_ is rebuilt, since they point into its previous elements.
    SQLFreeStmt(stmt_, SQL_CLOSE);
    SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
    const size_t markers = markerValues_.empty() ? values.size() : markerValues_.size();
    // Sized in full before the loop, because growing it while binding would move elements whose
    // addresses the driver already has.
    params_.assign(markers, ParamBuffer{});
    for (size_t m = 0; m < markers; ++m) {
        // With values {x, y} and markerValues_ {0, 1, 0}, three markers are bound and receive x, y
        // and x. An index past the values is refused below rather than read.
        const size_t v = markerValues_.empty() ? m : static_cast<size_t>(markerValues_[m]);
        if (v >= values.size()) {
            throw DataError(QStringLiteral("Placeholder %1 has no value").arg(m + 1));
        }
        const BoundValue& b = values[v];
        ParamBuffer& p = params_[m];
        const bool null = b.value.isNull();
        p.indicator = null ? SQL_NULL_DATA : 0;
        SQLSMALLINT cType = SQL_C_CHAR;
        SQLSMALLINT sqlType = SQL_VARCHAR;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0;
        SQLPOINTER buffer = nullptr;
        SQLLEN bufferLength = 0;
        switch (b.type) {
            case ParamType::Float:
                // A decimal, as the native drivers send it, so that it matches
                // routines taking a number; the driver converts the binary
                // double, whatever the process's decimal separator.
                cType = SQL_C_DOUBLE;
                sqlType = SQL_NUMERIC;
                // Precision 38 with scale 15 leaves 23 digits before the decimal point.
                size = 38;
                digits = 15;
                // A null still needs a bound buffer of the right type; the indicator, not this
                // zero, tells the driver that it is null.
                p.number = null ? 0 : b.value.toDouble();
                buffer = &p.number;
                break;
            case ParamType::Integer:
                cType = SQL_C_SBIGINT;
                p.integer = null ? 0 : b.value.toLongLong();
                // integer when it fits, so that it also matches routines taking one
                sqlType =
                    p.integer >= INT32_MIN && p.integer <= INT32_MAX ? SQL_INTEGER : SQL_BIGINT;
                // The decimal digits each type can need: 2147483647 has 10 and the largest 64-bit
                // number has 19. So 2147483647 is sent as SQL_INTEGER and 2147483648 as
                // SQL_BIGINT; a null, held as 0, goes as SQL_INTEGER.
                size = sqlType == SQL_INTEGER ? 10 : 19;
                buffer = &p.integer;
                break;
            case ParamType::Text:
                // The UTF-8 bytes are kept in the parameter's own buffer, because the driver reads
                // them only at SQLExecute and a temporary would be gone by then.
                p.bytes = null ? QByteArray() : b.value.toString().toUtf8();
                cType = SQL_C_CHAR;
                sqlType = SQL_VARCHAR;
                // The size counts UTF-8 bytes, so "é" counts as 2. It is at least 1 because 0 is
                // not a valid column size for a VARCHAR parameter; an empty text still differs
                // from null, its indicator being 0 and not SQL_NULL_DATA.
                size = static_cast<SQLULEN>(std::max<qsizetype>(p.bytes.size(), 1));
                buffer = p.bytes.data();
                bufferLength = static_cast<SQLLEN>(p.bytes.size());
                if (!null) {
                    p.indicator = static_cast<SQLLEN>(p.bytes.size());
                }
                break;
            case ParamType::Date:
            case ParamType::DateTime:
                // In the canonical text form, which every driver converts for a
                // date-time column and SQLite, keeping dates as text, compares
                // as the native driver writes it.
                p.bytes = null                        ? QByteArray()
                          : b.type == ParamType::Date ? formatDateText(b.value.toDate())
                                                      : formatDateTimeText(b.value.toDateTime());
                cType = SQL_C_CHAR;
                sqlType = b.type == ParamType::Date ? SQL_TYPE_DATE : SQL_TYPE_TIMESTAMP;
                // The length of "YYYY-MM-DD HH:MM:SS.zzz": 10 for the date, 1 for the blank, 8 for
                // the time and 4 for the milliseconds. The three digits set next are those of the
                // milliseconds.
                size = 23;
                digits = b.type == ParamType::Date ? 0 : 3;
                buffer = p.bytes.data();
                bufferLength = static_cast<SQLLEN>(p.bytes.size());
                if (!null) {
                    p.indicator = static_cast<SQLLEN>(p.bytes.size());
                }
                break;
            case ParamType::Blob:
                p.bytes = null ? QByteArray() : b.value.toByteArray();
                cType = SQL_C_BINARY;
                sqlType = SQL_VARBINARY;
                // As with text, an empty blob is declared one byte wide and its real length of 0
                // goes in the indicator.
                size = static_cast<SQLULEN>(std::max<qsizetype>(p.bytes.size(), 1));
                buffer = p.bytes.data();
                bufferLength = static_cast<SQLLEN>(p.bytes.size());
                if (!null) {
                    p.indicator = static_cast<SQLLEN>(p.bytes.size());
                }
                break;
            case ParamType::Unknown:
                // The number shown is that of the value, not of the marker, so a parameter used
                // several times is named the same wherever it stands.
                throw DataError(
                    QStringLiteral("Parameter %1 has a value of no supported type").arg(v + 1));
        }
        // ODBC numbers parameters from 1. Only addresses are handed over here; the driver reads
        // the value and the indicator when the statement executes.
        const SQLRETURN rc =
            SQLBindParameter(stmt_, static_cast<SQLUSMALLINT>(m + 1), SQL_PARAM_INPUT, cType,
                             sqlType, size, digits, buffer, bufferLength, &p.indicator);
        if (!SQL_SUCCEEDED(rc)) {
            failHere(QStringLiteral("Binding parameter %1").arg(m + 1));
        }
    }
    const SQLRETURN rc = SQLExecute(stmt_);
    // SQL_NO_DATA is what an UPDATE or DELETE that touched no row returns. SQL_SUCCEEDED does not
    // cover it, yet it is no failure.
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
        failHere();
    }
}

void OdbcStatement::execute(const std::vector<BoundValue>& values) {
    const Running running(*this);
    run(values);
    // Closes a cursor the statement may have opened; any rows it produced are discarded. Closing
    // when there is none is harmless with SQLFreeStmt.
    SQLFreeStmt(stmt_, SQL_CLOSE);
}

QString OdbcStatement::columnText(SQLUSMALLINT c, SQLUSMALLINT attribute) {
    SQLCHAR text[256] = {};
    SQLSMALLINT length = 0;
    // A driver without this attribute makes the call fail, which callers treat like an attribute
    // that is empty.
    if (!SQL_SUCCEEDED(SQLColAttribute(stmt_, c, attribute, text,
                                       static_cast<SQLSMALLINT>(sizeof text), &length, nullptr))) {
        return {};
    }
    return fromDriverText(text);
}

QString OdbcStatement::baseDeclaration(SQLUSMALLINT c, const QString& typeName, SQLULEN size) {
    // The base table is the real one behind an alias. The plain table name is the second choice,
    // and without either there is nothing to look up in the catalogue.
    QString table = columnText(c, SQL_DESC_BASE_TABLE_NAME);
    if (table.isEmpty()) {
        table = columnText(c, SQL_DESC_TABLE_NAME);
    }
    if (table.isEmpty()) {
        return {};
    }
    // The column itself when the driver names it; else, as a column read
    // through a subquery carries its alias, the one declaration the table's
    // columns of that kind and precision share, when they share one.
    const QString column = columnText(c, SQL_DESC_BASE_COLUMN_NAME);
    // A separate statement handle is needed, since stmt_ holds the open result whose columns are
    // being described.
    SQLHSTMT catalogue = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, session_->dbc, &catalogue))) {
        return {};
    }
    QByteArray tableText = table.toUtf8();
    QString exact;
    QStringList alike;
    // Catalogue and schema are null, so they do not narrow the search, and the null column name
    // asks for all columns of the table.
    if (SQL_SUCCEEDED(SQLColumns(catalogue, nullptr, 0, nullptr, 0,
                                 reinterpret_cast<SQLCHAR*>(tableText.data()), SQL_NTS, nullptr,
                                 0))) {
        while (SQL_SUCCEEDED(SQLFetch(catalogue))) {
            SQLCHAR name[256] = {};
            SQLCHAR declared[256] = {};
            SQLLEN indicator = 0;
            // columns 4 and 6 of the catalogue's answer: COLUMN_NAME, TYPE_NAME
            if (!SQL_SUCCEEDED(
                    SQLGetData(catalogue, 4, SQL_C_CHAR, name, sizeof name, &indicator)) ||
                !SQL_SUCCEEDED(
                    SQLGetData(catalogue, 6, SQL_C_CHAR, declared, sizeof declared, &indicator)) ||
                indicator == SQL_NULL_DATA) {
                // The indicator was last written by the read of TYPE_NAME, so the null test
                // concerns that column. A row that cannot be used is passed over without failing
                // the fetch.
                continue;
            }
            const QString declaration = fromDriverText(declared);
            if (fromDriverText(name).compare(column, Qt::CaseInsensitive) == 0) {
                // A match by name settles the question, so the remaining columns are not read.
                exact = declaration;
                break;
            }
            const auto def = fieldFromDeclaration(declaration);
            if (def && declaration.startsWith(typeName, Qt::CaseInsensitive) &&
                def->precision == static_cast<int>(size)) {
                // Case and blanks are removed so that "numeric(10, 2)" and "NUMERIC(10,2)" count
                // as one declaration.
                alike.append(declaration.toUpper().remove(u' '));
            }
        }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, catalogue);
    if (!exact.isEmpty()) {
        return exact;
    }
    alike.removeDuplicates();
    // If the candidates disagree, for instance NUMERIC(10,2) and NUMERIC(10,4), nothing tells
    // which one the result column reads, and the answer is empty.
    return alike.size() == 1 ? alike.first() : QString();
}

// Calls SQLGetData repeatedly on the same column; each call continues where the last one stopped,
// and the indicator gives the length that was left before it. A text of 20000 bytes arrives as
// 8191, 8191 and 3618 bytes, with indicators 20000, 11809 and 3618. `out` is cleared first, so the
// caller can reuse one array for all its cells.
bool OdbcStatement::readLong(SQLUSMALLINT c, SQLSMALLINT cType, QByteArray& out) {
    out.clear();
    char chunk[8192];
    // a text piece ends in a terminating zero the value does not have
    const SQLLEN terminator = cType == SQL_C_CHAR ? 1 : 0;
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(stmt_, c, cType, chunk, sizeof chunk, &indicator);
        // The driver has nothing left for this column, so what has been collected is the whole
        // value.
        if (rc == SQL_NO_DATA) {
            return true;
        }
        if (!SQL_SUCCEEDED(rc)) {
            failHere();
        }
        if (indicator == SQL_NULL_DATA) {
            return false;
        }
        // SQL_SUCCESS_WITH_INFO can also carry an unrelated warning, so the length must confirm
        // that the piece was cut. SQL_NO_TOTAL means that the driver does not know how much is
        // left, in which case the chunk is taken as full.
        const bool more = rc == SQL_SUCCESS_WITH_INFO &&
                          (indicator == SQL_NO_TOTAL ||
                           indicator > static_cast<SQLLEN>(sizeof chunk) - terminator);
        const SQLLEN piece =
            more ? static_cast<SQLLEN>(sizeof chunk) - terminator : std::max<SQLLEN>(indicator, 0);
        out.append(chunk, static_cast<qsizetype>(piece));
        if (!more) {
            return true;
        }
    }
}

// Handles results with long or unbounded columns, whose cells have no fixed width to bind. Columns
// are read in ascending order, as many drivers require of SQLGetData, and each cell appends one
// value or one null so that the columns of the data set stay equally long.
void OdbcStatement::readRowByRow(DataSet& set, const std::vector<FieldDef>& fields) {
    QByteArray bytes;
    qint64 row = 0;
    for (;;) {
        const SQLRETURN rc = SQLFetch(stmt_);
        if (rc == SQL_NO_DATA) {
            return;
        }
        if (!SQL_SUCCEEDED(rc)) {
            failHere();
        }
        // This may throw CancelledError; fetch() then closes the cursor and passes the exception
        // on.
        countRows(1);
        ++row;
        for (size_t i = 0; i < fields.size(); ++i) {
            const int column = static_cast<int>(i);
            const auto c = static_cast<SQLUSMALLINT>(i + 1);
            const SQLSMALLINT cType = cTypeOf(fields[i].type);
            SQLLEN indicator = 0;
            SQLRETURN got = SQL_SUCCESS;
            switch (fields[i].type) {
                case FieldType::String:
                case FieldType::Blob:
                    if (!readLong(c, cType, bytes)) {
                        set.appendNull(column);
                    } else if (fields[i].type == FieldType::String) {
                        set.appendUtf8(column, bytes.constData(), bytes.size());
                    } else {
                        set.appendValue(column, QVariant(bytes));
                    }
                    // readLong has already dealt with errors and nulls for these two types, so the
                    // shared checks after the switch are skipped.
                    continue;
                case FieldType::Double: {
                    double v = 0;
                    got = SQLGetData(stmt_, c, cType, &v, 0, &indicator);
                    if (SQL_SUCCEEDED(got) && indicator != SQL_NULL_DATA) {
                        // The value is checked before it is appended, and `row`, counted from 1,
                        // tells the error where in the result it stood.
                        if (const QString why = numberMisfit(v, fields[i]); !why.isEmpty()) {
                            throw BadValueError(fields[i], row, why);
                        }
                        set.appendDouble(column, v);
                    }
                    break;
                }
                case FieldType::DateTime: {
                    SQL_TIMESTAMP_STRUCT v{};
                    got = SQLGetData(stmt_, c, cType, &v, 0, &indicator);
                    if (SQL_SUCCEEDED(got) && indicator != SQL_NULL_DATA) {
                        set.appendDateTime(column, dateTimeOf(v));
                    }
                    break;
                }
                // The integer widths and booleans, read as the 64-bit number that cTypeOf asks for
                // and then held against the range of the field's real type.
                default: {
                    SQLBIGINT v = 0;
                    got = SQLGetData(stmt_, c, cType, &v, 0, &indicator);
                    if (SQL_SUCCEEDED(got) && indicator != SQL_NULL_DATA) {
                        if (const QString why = integerMisfit(v, fields[i]); !why.isEmpty()) {
                            throw BadValueError(fields[i], row, why);
                        }
                        set.appendInteger(column, v);
                    }
                    break;
                }
            }
            // The return code is tested before the indicator, which says nothing about the cell
            // when the read failed. The null case of the types above ends up in the test after it.
            if (!SQL_SUCCEEDED(got)) {
                failHere(QStringLiteral("Reading column '%1'").arg(fields[i].name));
            }
            if (indicator == SQL_NULL_DATA) {
                set.appendNull(column);
            }
        }
    }
}

// Binds one array per column and lets each SQLFetch fill up to 256 rows at once. Fields must have
// a fixed or bounded width: fetch() sends blobs and text that is unbounded or over the limit to
// readRowByRow instead.
void OdbcStatement::readInBlocks(DataSet& set, const std::vector<FieldDef>& fields) {
    struct Column {
        SQLSMALLINT cType;
        SQLLEN width;
        QByteArray buffer;
        std::vector<SQLLEN> indicators;
    };
    // All buffers are built before any is bound, and the vector is left alone afterwards, because
    // the driver writes to these addresses on each fetch.
    std::vector<Column> columns;
    columns.reserve(fields.size());
    for (const FieldDef& f : fields) {
        Column col{cTypeOf(f.type), 0, {}, std::vector<SQLLEN>(kRowsPerBlock)};
        switch (f.type) {
            case FieldType::Double:
                col.width = sizeof(double);
                break;
            case FieldType::DateTime:
                col.width = sizeof(SQL_TIMESTAMP_STRUCT);
                break;
            case FieldType::String:
                // UTF-8 takes up to four bytes a character, and the terminating zero
                col.width = static_cast<SQLLEN>(f.size) * 4 + 1;
                break;
            default:
                col.width = sizeof(SQLBIGINT);
                break;
        }
        // One cell per row of a block, laid end to end. A text column of 4000 characters takes
        // 16001 bytes a cell and so 4096256 bytes in all.
        col.buffer = QByteArray(static_cast<qsizetype>(col.width * kRowsPerBlock), '\0');
        columns.push_back(std::move(col));
    }
    SQLULEN fetched = 0;
    qint64 firstRow = 1;  // of the block, counted in the whole result
    SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN),
                   0);
    // Without this the driver would fill a single row per fetch. The number is passed in the
    // pointer argument itself, as ODBC does for integer attributes.
    if (!SQL_SUCCEEDED(SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE,
                                      reinterpret_cast<SQLPOINTER>(kRowsPerBlock), 0))) {
        failHere();
    }
    // The driver writes the number of rows into this local at each fetch; the last block usually
    // has fewer than 256, and cells beyond that number are stale.
    SQLSetStmtAttr(stmt_, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    // Whatever happens, the next run of the statement starts unbound, one row at a time.
    struct Unbind {
        SQLHSTMT stmt;
        // Runs before `columns` and `fetched` are destroyed, as they were declared earlier, so the
        // driver is not left with pointers to freed memory, also when an exception ends the
        // reading.
        ~Unbind() {
            SQLFreeStmt(stmt, SQL_UNBIND);
            SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
            SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
        }
    } unbind{stmt_};
    for (size_t i = 0; i < columns.size(); ++i) {
        Column& col = columns[i];
        // Columns are numbered from 1 in ODBC. The width passed is that of one cell, and the
        // driver uses it as the step from one row to the next.
        if (!SQL_SUCCEEDED(SQLBindCol(stmt_, static_cast<SQLUSMALLINT>(i + 1), col.cType,
                                      col.buffer.data(), col.width, col.indicators.data()))) {
            failHere();
        }
    }
    for (;;) {
        const SQLRETURN rc = SQLFetch(stmt_);
        if (rc == SQL_NO_DATA) {
            return;
        }
        if (!SQL_SUCCEEDED(rc)) {
            failHere();
        }
        countRows(static_cast<qint64>(fetched));
        // Column by column, as the data set keeps its values: one column's
        // array and storage stay in the cache for the whole block.
        for (size_t i = 0; i < columns.size(); ++i) {
            const Column& col = columns[i];
            const int column = static_cast<int>(i);
            const char* cell = col.buffer.constData();
            // The cell pointer advances by one width per row, also on the `continue` for a null. A
            // result of 600 rows comes in blocks of 256, 256 and 88.
            for (SQLULEN r = 0; r < fetched; ++r, cell += col.width) {
                const SQLLEN indicator = col.indicators[r];
                if (indicator == SQL_NULL_DATA) {
                    set.appendNull(column);
                    continue;
                }
                switch (fields[i].type) {
                    case FieldType::Double: {
                        double v = 0;
                        // Copied out of the byte buffer, since a char array does not guarantee the
                        // alignment of a double.
                        std::memcpy(&v, cell, sizeof v);
                        if (const QString why = numberMisfit(v, fields[i]); !why.isEmpty()) {
                            // firstRow is 1, 257, 513 and so on; the fourth row of the second
                            // block is thus reported as 257 + 3 = 260.
                            throw BadValueError(fields[i], firstRow + static_cast<qint64>(r), why);
                        }
                        set.appendDouble(column, v);
                        break;
                    }
                    case FieldType::DateTime: {
                        SQL_TIMESTAMP_STRUCT v{};
                        std::memcpy(&v, cell, sizeof v);
                        set.appendDateTime(column, dateTimeOf(v));
                        break;
                    }
                    case FieldType::String:
                        // The width includes the terminating zero, so a whole value is at most one
                        // byte shorter. A field of 10 characters has a width of 41: 40 bytes pass,
                        // while 41 mean the text in the buffer was cut. SQLSTATE 01004 is the
                        // standard code for such a truncation.
                        if (indicator == SQL_NO_TOTAL || indicator >= col.width) {
                            // a value longer than its column says (SQLite does not check)
                            throw DatabaseError(
                                QStringLiteral("Column '%1' holds a text longer than its %2 "
                                               "characters")
                                    .arg(fields[i].name)
                                    .arg(fields[i].size),
                                QStringLiteral("01004"));
                        }
                        set.appendUtf8(column, cell, static_cast<qsizetype>(indicator));
                        break;
                    default: {
                        SQLBIGINT v = 0;
                        std::memcpy(&v, cell, sizeof v);
                        if (const QString why = integerMisfit(v, fields[i]); !why.isEmpty()) {
                            throw BadValueError(fields[i], firstRow + static_cast<qint64>(r), why);
                        }
                        set.appendInteger(column, v);
                        break;
                    }
                }
            }
        }
        // Advanced after all columns are done, since each of them numbers its rows from the same
        // start.
        firstRow += static_cast<qint64>(fetched);
    }
}

DataSet OdbcStatement::fetch(const std::vector<BoundValue>& values) {
    // Registered for the whole call, so a cancel works while the statement executes, while its
    // columns are described and while rows are fetched.
    const Running running(*this);
    run(values);
    SQLSMALLINT count = 0;
    // The count is 0 for a statement that returns no rows, such as an UPDATE; the loop and the
    // reading are then skipped and the data set has no columns.
    if (!SQL_SUCCEEDED(SQLNumResultCols(stmt_, &count))) {
        failHere();
    }
    std::vector<FieldDef> fields;
    fields.reserve(static_cast<size_t>(count));
    // Stays true until one column needs piecewise reading; a single such column moves the whole
    // result to readRowByRow.
    bool blocks = true;
    for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(count); ++c) {
        SQLCHAR name[512] = {};
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT sqlType = 0;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0;
        SQLSMALLINT nullable = 0;
        if (!SQL_SUCCEEDED(SQLDescribeCol(stmt_, c, name, static_cast<SQLSMALLINT>(sizeof name),
                                          &nameLength, &sqlType, &size, &digits, &nullable))) {
            failHere();
        }
        FieldDef def = fieldOf(sqlType, size, digits);
        def.name = fromDriverText(name);
        if (const auto it = declared_.constFind(def.name.toUpper()); it != declared_.constEnd()) {
            // The driver's spelling of the name is kept, while type, size, precision and scale
            // come from the declaration.
            def = FieldDef{def.name, it->type, it->size, it->precision, it->scale};
        } else {
            // A database without column types (SQLite) keeps each column's
            // declaration, and its driver reports the column as text named
            // after the declaration's first word; read the whole declaration
            // as the native driver reads it.
            const QString typeName = columnText(c, SQL_DESC_TYPE_NAME);
            if (const auto decl = fieldFromDeclaration(typeName);
                decl && isText(sqlType) && decl->type != FieldType::String) {
                std::optional<FieldDef> full;
                // A type name with parentheses is not looked up; only a bare one leads to the
                // extra catalogue query in baseDeclaration.
                if (!typeName.contains(u'(')) {
                    full = fieldFromDeclaration(baseDeclaration(c, typeName, size));
                }
                // a number whose scale is unknown might have decimals
                const FieldDef& use =
                    full ? *full
                    : decl->type == FieldType::DateTime || decl->type == FieldType::Blob
                        ? *decl
                        : FieldDef{{}, FieldType::Double, 0, 0, 0};
                def = FieldDef{def.name, use.type, use.size, use.precision, use.scale};
            }
        }
        // Decided on the final definition, after declarations have replaced the driver's types.
        // Text of 4000 characters still goes in blocks and 4001 does not.
        if (def.type == FieldType::Blob ||
            (def.type == FieldType::String && (def.size <= 0 || def.size > kBoundTextLimit))) {
            blocks = false;
        }
        fields.push_back(std::move(def));
    }
    DataSet set(fields);
    // A failed or cancelled read must not leave the cursor open. By the time this handler closes
    // it, failHere() has already copied the diagnostics.
    try {
        if (count > 0) {
            if (blocks) {
                readInBlocks(set, fields);
            } else {
                readRowByRow(set, fields);
            }
        }
    } catch (...) {
        SQLFreeStmt(stmt_, SQL_CLOSE);
        throw;
    }
    // Every row has been copied into the data set, so the cursor and the resources behind it are
    // released before the set is finished and returned.
    SQLFreeStmt(stmt_, SQL_CLOSE);
    set.finishLoading();
    return set;
}

// Whether the driver a connection string names is PostgreSQL's own
// (psqlODBC), by the library the driver manager registers for that name.
bool namesPsqlOdbc(SQLHENV env, const QString& driver) {
    const auto isPsql = [](const QString& library) {
        // Only the file name counts, so "/usr/lib/psqlodbcw.so" matches and a directory of that
        // name does not.
        return library.section(u'/', -1).startsWith(QLatin1String("psqlodbc"), Qt::CaseInsensitive);
    };
    // A value with a slash is the path of the library itself; other values are names to look up
    // among the registered drivers.
    if (driver.contains(u'/')) {
        return isPsql(driver);
    }
    SQLCHAR name[256];
    SQLCHAR attributes[2048];
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT attributesLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    while (SQL_SUCCEEDED(
        SQLDrivers(env, direction, name, static_cast<SQLSMALLINT>(sizeof name), &nameLength,
                   attributes, static_cast<SQLSMALLINT>(sizeof attributes), &attributesLength))) {
        direction = SQL_FETCH_NEXT;
        if (fromDriverText(name).compare(driver, Qt::CaseInsensitive) != 0) {
            continue;
        }
        // "key=value" pairs, each ended by a zero, the list by another
        for (const char* pair = reinterpret_cast<const char*>(attributes); *pair != '\0';
             pair += std::strlen(pair) + 1) {
            const QString entry = QString::fromUtf8(pair);
            if (entry.section(u'=', 0, 0)
                    .trimmed()
                    .compare(QLatin1String("Driver"), Qt::CaseInsensitive) == 0) {
                // The first "Driver" entry decides. Taking everything after the first "=" keeps a
                // path that contains that character whole.
                return isPsql(entry.section(u'=', 1).trimmed());
            }
        }
    }
    return false;
}

// psqlODBC by default reads a whole result into its own cache, one
// allocation per cell, before it hands over the first row: most of a large
// fetch's time. Through a cursor read in blocks the rows, their values and
// types are the same, and memory stays at one block. Settings the connection
// string makes itself are kept.
QString psqlOdbcFetchAttributes(const QHash<QString, QString>& attributes) {
    QString extra;
    // The keys are compared in upper case because attributesOf stores them that way. A key that is
    // present counts as set whatever its value, so a "UseDeclareFetch=0" in the connection string
    // stays in force.
    if (!attributes.contains(QStringLiteral("USEDECLAREFETCH"))) {
        extra += QStringLiteral("UseDeclareFetch=1;");
    }
    if (!attributes.contains(QStringLiteral("FETCH"))) {
        extra += QStringLiteral("Fetch=%1;").arg(kRowsPerCursorFetch);
    }
    return extra;
}

// Why the driver could not connect, from the known words of its diagnostics,
// else from its SQL state: the diagnostics themselves may quote the
// connection string and are never shown.
QString connectReason(const QString& state, const QString& diagnostics) {
    // The diagnostics are only searched for known words; the reason shown is the text that search
    // returns. It comes first because it can be more specific than the SQL state.
    if (const QString reason = connectionFailureReason(diagnostics); !reason.isEmpty()) {
        return QStringLiteral("%1 (SQLSTATE %2)").arg(reason, shownName(state, {}));
    }
    struct Reason {
        const char* state;
        const char* text;
    };
    static const Reason reasons[] = {
        {"28000", "usuário ou senha recusados pelo servidor"},
        {"08001", "não foi possível chegar ao servidor"},
        {"08004", "o servidor recusou a conexão"},
        {"HYT00", "o servidor não respondeu a tempo"},
        {"IM002", "a fonte de dados ou o driver ODBC não existe"},
        {"IM003", "o driver ODBC não pôde ser carregado"},
        {"IM004", "o driver ODBC não pôde ser iniciado"},
        {"S1T00", "o servidor não respondeu a tempo"},
    };
    for (const Reason& r : reasons) {
        if (state == QLatin1String(r.state)) {
            return QStringLiteral("%1 (SQLSTATE %2)").arg(QString::fromUtf8(r.text), state);
        }
    }
    // States outside the table still appear by code, after passing through shownName because they
    // come from the driver.
    return QStringLiteral("o driver ODBC recusou a conexão (SQLSTATE %1)")
        .arg(shownName(state, {}));
}

// The message of a failed connect: the driver and the data source or server
// the connection string names, the user, the reason; never the string itself.
QString connectFailure(const ConnectionSettings& settings, const QString& state,
                       const QString& diagnostics) {
    const QHash<QString, QString> attributes = OdbcDriver::attributesOf(settings.database);
    // The passwords are collected from the settings and from both spellings in the connection
    // string, so that shownName gets them for each part it prepares for the message.
    const QStringList secrets{settings.password, attributes.value(QStringLiteral("PWD")),
                              attributes.value(QStringLiteral("PASSWORD"))};
    QString server;
    // The first key with something to show wins: "DSN=erp;SERVER=db1" is reported as erp.
    for (const char* key : {"DSN", "SERVER", "HOST", "SERVERNAME", "DBQ", "DATABASE"}) {
        server = shownName(attributes.value(QLatin1String(key)), secrets);
        if (!server.isEmpty()) {
            break;
        }
    }
    QString what = QStringLiteral("Não foi possível conectar pelo ODBC");
    if (const QString driver = shownName(attributes.value(QStringLiteral("DRIVER")), secrets);
        !driver.isEmpty()) {
        what += QStringLiteral(" (driver \"%1\")").arg(driver);
    }
    if (!server.isEmpty()) {
        what += QStringLiteral(" a");
    }
    const QString user = shownName(
        settings.userName.isEmpty() ? attributes.value(QStringLiteral("UID")) : settings.userName,
        secrets);
    return connectionFailure(what, server, user, connectReason(state, diagnostics));
}

}  // namespace

OdbcDriver::OdbcDriver() = default;

OdbcDriver::~OdbcDriver() {
    close();
}

// Writes a value so that it survives in a connection string. Semicolons, braces and blanks at
// either end would be misread or trimmed, so such a value goes in braces with each "}" doubled:
// "p;a}b" becomes "{p;a}}b}". attributesOf undoes exactly this.
QString OdbcDriver::attributeValue(const QString& value) {
    const bool plain = !value.contains(u';') && !value.contains(u'{') && !value.contains(u'}') &&
                       value.trimmed() == value;
    if (plain) {
        return value;
    }
    QString quoted = value;
    quoted.replace(QStringLiteral("}"), QStringLiteral("}}"));
    return u'{' + quoted + u'}';
}

// Splits a connection string into upper-case keys and their values. "Driver={My;Drv};uid=a" gives
// DRIVER as "My;Drv" and UID as "a". Text after the last pair that has no "=" is ignored.
QHash<QString, QString> OdbcDriver::attributesOf(const QString& text) {
    QHash<QString, QString> attributes;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype eq = text.indexOf(u'=', i);
        if (eq < 0) {
            break;
        }
        const QString key = text.mid(i, eq - i).trimmed().toUpper();
        QString value;
        i = eq + 1;
        if (i < text.size() && text[i] == u'{') {
            for (++i; i < text.size(); ++i) {
                if (text[i] == u'}') {
                    // A doubled brace stands for one "}" inside the value; a single one closes it.
                    if (i + 1 < text.size() && text[i + 1] == u'}') {
                        value += u'}';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += text[i];
            }
            // Whatever stands between the closing brace and the next semicolon is dropped.
            const qsizetype end = text.indexOf(u';', i);
            i = end < 0 ? text.size() : end + 1;
        } else {
            const qsizetype end = text.indexOf(u';', i);
            value = text.mid(i, (end < 0 ? text.size() : end) - i).trimmed();
            i = end < 0 ? text.size() : end + 1;
        }
        // A repeated key: the driver manager and the drivers take the first.
        if (!attributes.contains(key)) {
            attributes.insert(key, value);
        }
    }
    return attributes;
}

void OdbcDriver::open(const ConnectionSettings& settings) {
    // Ends any earlier session first. The new one is stored in session_ only at the very end, so a
    // failed open leaves the driver closed.
    close();
    QString connectionString = settings.database.trimmed();
    // Without the separator, the UID added below would run into the last value of the caller's
    // string.
    if (!connectionString.isEmpty() && !connectionString.endsWith(u';')) {
        connectionString += u';';
    }
    if (!settings.userName.isEmpty()) {
        connectionString += QStringLiteral("UID=%1;").arg(attributeValue(settings.userName));
    }
    if (!settings.password.isEmpty()) {
        connectionString += QStringLiteral("PWD=%1;").arg(attributeValue(settings.password));
    }
    // Held locally until the connection stands; an exception on the way destroys it, and its
    // destructor frees the handles allocated so far.
    auto session = std::make_shared<OdbcSession>();
    session->password = settings.password;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &session->env))) {
        throw DataError(QStringLiteral("Não foi possível iniciar o gerenciador de drivers ODBC"));
    }
    // ODBC requires the version to be set before a connection handle is allocated from the
    // environment.
    SQLSetEnvAttr(session->env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3),
                  0);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, session->env, &session->dbc))) {
        fail(SQL_HANDLE_ENV, session->env,
             QStringLiteral("Não foi possível iniciar uma conexão ODBC"), settings.password);
    }
    // Ten seconds for the login. The attribute has to be set before connecting to have an effect.
    SQLSetConnectAttr(session->dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(10), 0);
    if (const auto attributes = attributesOf(connectionString);
        namesPsqlOdbc(session->env, attributes.value(QStringLiteral("DRIVER")))) {
        // Appended at the end, where the string either is empty or ends in a semicolon. A driver
        // that is not psqlODBC does not get these keys.
        connectionString += psqlOdbcFetchAttributes(attributes);
    }
    QByteArray text = connectionString.toUtf8();
    // SQL_DRIVER_NOPROMPT makes a connection string that is incomplete fail instead of opening a
    // dialog.
    const SQLRETURN rc = SQLDriverConnect(
        session->dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
        static_cast<SQLSMALLINT>(text.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    // Overwrites this UTF-8 copy of the connection string, which can contain the password, once
    // the driver has used it.
    text.fill('\0');
    if (!SQL_SUCCEEDED(rc)) {
        const Diagnostics d = diagnosticsOf(SQL_HANDLE_DBC, session->dbc);
        // A driver that gives no state gets the standard code for a connection that could not be
        // established, which connectReason also has a text for.
        const QString state = d.state.isEmpty() ? QStringLiteral("08001") : d.state;
        throw DatabaseError(connectFailure(settings, state, d.message), state, d.nativeCode);
    }
    // Set only after a successful connect, since disconnect() calls SQLDisconnect when it is true.
    session->connected = true;
    SQLCHAR dbms[128] = {};
    SQLSMALLINT length = 0;
    if (SQL_SUCCEEDED(SQLGetInfo(session->dbc, SQL_DBMS_NAME, dbms,
                                 static_cast<SQLSMALLINT>(sizeof dbms), &length))) {
        session->dbms = fromDriverText(dbms);
    }
    session->timeoutSeconds = settings.statementTimeout;
    session->cancel = settings.cancel;
    if (session->cancel) {
        // SQLCancel may come from another thread while a statement runs; close() detaches it first.
        session->cancel->attach([raw = session.get()] { raw->interrupt(); });
    }
    session_ = std::move(session);
}

void OdbcDriver::close() noexcept {
    if (session_) {
        if (session_->cancel) {
            // Detached before the disconnect, so that no new cancel reaches handles about to be
            // freed. Statements that still share the session afterwards find `connected` false.
            session_->cancel->detach();
        }
        session_->disconnect();
        session_.reset();
    }
}

bool OdbcDriver::isOpen() const {
    if (!session_ || !session_->connected) {
        return false;
    }
    // The driver's own view of a dropped link, where it keeps one.
    SQLUINTEGER dead = SQL_CD_FALSE;
    if (SQL_SUCCEEDED(
            SQLGetConnectAttr(session_->dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr))) {
        return dead != SQL_CD_TRUE;
    }
    // A driver that does not support the attribute leaves the link's state unknown, and the
    // session then counts as open.
    return true;
}

QString OdbcDriver::dbmsName() const {
    return session_ ? session_->dbms : QString();
}

QString OdbcDriver::placeholder(int) const {
    // ODBC markers carry no number, so a parameter that occurs twice needs two markers;
    // prepareMapped is told which value belongs to each.
    return QStringLiteral("?");
}

std::unique_ptr<Statement> OdbcDriver::prepare(const QString& sql) {
    // The empty mapping makes marker m take value m, so the text must have its markers in the
    // order of the values.
    return prepareMapped(sql, {});
}

std::unique_ptr<Statement> OdbcDriver::prepareMapped(const QString& sql,
                                                     const std::vector<int>& markerValues) {
    if (!isOpen()) {
        throw DataError(QStringLiteral("A conexão com o banco de dados não está aberta."));
    }
    return std::make_unique<OdbcStatement>(session_, sql, markerValues);
}

void OdbcDriver::executeScript(const QString& sql) {
    if (!isOpen()) {
        throw DataError(QStringLiteral("A conexão com o banco de dados não está aberta."));
    }
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, session_->dbc, &stmt))) {
        fail(SQL_HANDLE_DBC, session_->dbc,
             QStringLiteral("Não foi possível preparar uma instrução ODBC"), session_->password);
    }
    QByteArray text = sql.toUtf8();
    // Executed directly, without preparing, since the script runs once and has no parameters.
    SQLRETURN rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(text.data()),
                                 static_cast<SQLINTEGER>(text.size()));
    // the results of every statement of the script, each read to its end
    while (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) {
        rc = SQLMoreResults(stmt);
        if (rc == SQL_NO_DATA) {
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            return;
        }
    }
    const Diagnostics d = diagnosticsOf(SQL_HANDLE_STMT, stmt);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    throw DatabaseError(redact(d.message, {session_->password}), d.state, d.nativeCode);
}

QStringList OdbcDriver::installedDrivers() {
    QStringList names;
    // Uses an environment of its own, so the list is available without an open connection. If it
    // cannot be allocated, the list is empty rather than an error.
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
        return names;
    }
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLCHAR name[256];
    SQLCHAR attributes[1024];
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT attributesLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    while (SQL_SUCCEEDED(
        SQLDrivers(env, direction, name, static_cast<SQLSMALLINT>(sizeof name), &nameLength,
                   attributes, static_cast<SQLSMALLINT>(sizeof attributes), &attributesLength))) {
        names.append(fromDriverText(name));
        // The first call starts the enumeration and the later ones continue it; leaving the
        // direction at SQL_FETCH_FIRST would return the same driver forever.
        direction = SQL_FETCH_NEXT;
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return names;
}

void OdbcDriver::beginSnapshot() {
    if (!isOpen()) {
        throw DataError(QStringLiteral("The connection is not open"));
    }
    // ODBC has no call to begin a transaction: with autocommit off, the next statement starts one,
    // and it lasts until SQLEndTran.
    if (!SQL_SUCCEEDED(SQLSetConnectAttr(session_->dbc, SQL_ATTR_AUTOCOMMIT,
                                         reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0))) {
        fail(SQL_HANDLE_DBC, session_->dbc,
             QStringLiteral("Não foi possível iniciar uma transação ODBC"), session_->password);
    }
    // The transaction's first statement says what it is, in the database's words.
    QString first;
    // Chosen by the name the driver reported at connect time. For other databases no statement is
    // sent, and the transaction has whatever isolation the connection uses by default.
    if (session_->dbms.startsWith(QLatin1String("Oracle"), Qt::CaseInsensitive)) {
        first = QStringLiteral("SET TRANSACTION READ ONLY");
    } else if (session_->dbms.startsWith(QLatin1String("PostgreSQL"), Qt::CaseInsensitive)) {
        first = QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ READ ONLY");
    }
    if (!first.isEmpty()) {
        try {
            executeScript(first);
        } catch (...) {
            // Restores autocommit before the error goes on; otherwise the connection would stay in
            // manual commit mode although no snapshot began.
            endSnapshot();
            throw;
        }
    }
}

void OdbcDriver::endSnapshot() noexcept {
    if (!isOpen()) {
        return;
    }
    // The rollback comes first because switching autocommit back on commits a transaction that is
    // still open.
    SQLEndTran(SQL_HANDLE_DBC, session_->dbc, SQL_ROLLBACK);
    SQLSetConnectAttr(session_->dbc, SQL_ATTR_AUTOCOMMIT,
                      reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
}

}  // namespace velna::data
