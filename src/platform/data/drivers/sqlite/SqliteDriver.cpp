/*
 * Runs SQL on one SQLite database file through the sqlite3 C interface. open() builds a session
 * that holds the connection, its time limit and its cancel handle, checks the file, then applies
 * the attachments and routines that the database lists in its own table. prepare() compiles a text
 * into a statement that shares the session, so the connection outlives close() while a statement
 * still exists. A run goes through bind(), which restarts the deadline, and then step() until no
 * row is left, with fetch() turning stored values into typed columns. SQLite calls back into the
 * session during long runs and lock waits, and what those callbacks record decides whether a
 * failure is thrown as a timeout or as a database error.
 */
#include "SqliteDriver.h"

#include "SqliteFunctions.h"

#include "../../ColumnDeclarations.h"
#include "../../Connection.h"
#include "../../Errors.h"
#include "../../TextValues.h"
#include "../../ValueChecks.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <sqlite3.h>

#include <chrono>

namespace velna::data {

namespace {

// Routine sets by lower-case name, shared by the connections of the whole process. The mutex must
// be held for both inserting and looking up, since drivers may open on different threads.
struct RoutineRegistry {
    QMutex mutex;
    QHash<QString, SqliteRoutines> sets;
};

// The function's static is built on the first call, so a registration made during another unit's
// static initialization still finds a constructed registry.
RoutineRegistry& registry() {
    static RoutineRegistry r;
    return r;
}

// Whether the main database file is in write-ahead-log mode, read from its
// header (bytes 18 and 19 are 2 then), which takes no lock.
bool inWalMode(sqlite3* db) {
    const char* name = sqlite3_db_filename(db, "main");
    // A temporary or in-memory database has no file name and so no header to read; it counts as
    // not being in write-ahead-log mode.
    if (!name || !*name) {
        return false;
    }
    QFile file(QString::fromUtf8(name));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    // Twenty bytes are just enough to reach offset 19. A shorter file fails the size test before
    // its bytes are indexed.
    const QByteArray header = file.read(20);
    return header.size() == 20 && header[18] == 2 && header[19] == 2;
}

// In the rollback journal's mode readers and writers wait for each other.
QString rollbackJournalAdvice() {
    return QStringLiteral(
        "o banco de dados usa o diário de reversão, em que leitura e gravação esperam uma pela "
        "outra: passe-o para write-ahead logging com \"PRAGMA journal_mode=WAL\", com os "
        "programas que o gravam parados");
}

// Throws the connection's latest error, so it must be called before another sqlite3 call on the
// handle replaces the code and message. The mask reduces an extended code to its primary one:
// SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5, SQLITE_BUSY. The exception still carries the
// extended code.
[[noreturn]] void fail(sqlite3* db, const QString& context) {
    const int code = db ? sqlite3_extended_errcode(db) : SQLITE_ERROR;
    QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("error");
    if (db && (code & 0xff) == SQLITE_BUSY && !inWalMode(db)) {
        message += QStringLiteral(" (%1)").arg(rollbackJournalAdvice());
    }
    throw DatabaseError(context.isEmpty() ? message : context + QStringLiteral(": ") + message,
                        QString(), code);
}

// Doubles the inner quotes so that the name stays a single identifier: a"b becomes "a""b".
QString quoteIdentifier(const QString& name) {
    QString quoted = name;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

}  // namespace

// Must run before a database whose profile asks for the set is opened. Names differing only in
// case are the same set, and a later registration replaces the earlier one.
void registerSqliteRoutines(const QString& name, SqliteRoutines install) {
    RoutineRegistry& r = registry();
    QMutexLocker lock(&r.mutex);
    r.sets.insert(name.toLower(), std::move(install));
}

// State shared by the driver and its statements through shared_ptr. SQLite's callbacks hold its
// plain address, so it has to stay where it was allocated for as long as the connection is in use.
struct SqliteSession {
    sqlite3* db = nullptr;
    std::shared_ptr<CancelHandle> cancel;
    int timeoutSeconds = 0;
    // Of the statement now running, when there is a timeout.
    std::chrono::steady_clock::time_point deadline;
    // Tells the two sources of SQLITE_INTERRUPT apart: the callbacks set it when the deadline has
    // passed, while a cancel leaves it false.
    bool timedOut = false;
    // How long a statement waits for another connection's lock.
    int busyTimeoutMs = 5000;

    // Called by SQLite every few thousand steps of a statement: stops it once
    // past its deadline.
    static int progress(void* self) {
        auto* session = static_cast<SqliteSession*>(self);
        if (std::chrono::steady_clock::now() >= session->deadline) {
            session->timedOut = true;
            // A nonzero result makes SQLite abandon the statement with SQLITE_INTERRUPT.
            return 1;
        }
        return 0;
    }
    // Called while another connection holds a lock the statement needs: waits
    // a step and tries again, up to the busy timeout; gives up at once on a
    // cancel, and at the statement's deadline (the wait is part of the statement).
    static int busy(void* self, int count) {
        // count is how often SQLite has already called for this same lock, so the limit is a
        // number of waits: 5000 ms / 10 ms gives 500. The division drops the remainder, so 25 ms
        // means two waits, and anything under 10 ms means none.
        constexpr int kStepMs = 10;
        auto* session = static_cast<SqliteSession*>(self);
        if ((session->cancel && session->cancel->cancelRequested()) ||
            count >= session->busyTimeoutMs / kStepMs) {
            // Zero tells SQLite to stop trying, and the call that needed the lock normally ends
            // with SQLITE_BUSY. That is why throwIfTimedOut() accepts this code as well as
            // SQLITE_INTERRUPT.
            return 0;
        }
        if (session->timeoutSeconds > 0 && std::chrono::steady_clock::now() >= session->deadline) {
            session->timedOut = true;
            return 0;
        }
        sqlite3_sleep(kStepMs);
        return 1;
    }
    // Goes before every prepare, run or script that the time limit covers. It clears the flag even
    // without a limit, so that an earlier timeout is not blamed for a later failure. There is one
    // deadline per session, and starting another statement moves it.
    void startStatement() {
        timedOut = false;
        if (timeoutSeconds > 0) {
            deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
        }
    }
    // After a statement failed: TimeoutError when its deadline stopped it,
    // running or waiting for a lock.
    void throwIfTimedOut() const {
        // The flag alone is not enough: the statement may have failed for another reason, such as
        // a constraint, and that error must be kept. The mask is needed because open() turns
        // extended codes on.
        const int code = sqlite3_errcode(db) & 0xff;
        if (timedOut && (code == SQLITE_INTERRUPT || code == SQLITE_BUSY)) {
            throw TimeoutError(QStringLiteral("The statement ran longer than %1 s and was stopped")
                                   .arg(timeoutSeconds),
                               timeoutSeconds);
        }
    }
    // The timeout is tried first, otherwise it would surface as a plain interrupt or lock error.
    [[noreturn]] void failStatement() const {
        throwIfTimedOut();
        fail(db, QString());
    }
    void countRow() {
        if (cancel) {
            cancel->countRows(1);
        }
    }
    ~SqliteSession() {
        // Statements still alive keep the handle as a zombie until they finalize.
        if (db) {
            sqlite3_close_v2(db);
        }
    }
};

namespace {

// Owns the compiled statement and shares the session. It can be run repeatedly, since bind()
// resets it before each run.
class SqliteStatement : public Statement {
  public:
    SqliteStatement(std::shared_ptr<SqliteSession> session, sqlite3_stmt* stmt,
                    QHash<QString, FieldDef> declared)
        : session_(std::move(session)), stmt_(stmt), declared_(std::move(declared)) {}
    // The destructor's body runs before the members are destroyed, so the statement is finalized
    // while session_ still keeps the connection open.
    ~SqliteStatement() override { sqlite3_finalize(stmt_); }

    DataSet fetch(const std::vector<BoundValue>& values) override;
    void execute(const std::vector<BoundValue>& values) override;

  private:
    void bind(const std::vector<BoundValue>& values);
    int step();

    std::shared_ptr<SqliteSession> session_;
    sqlite3_stmt* stmt_;
    // Column definitions by upper-case name, as declaredColumns() found them in the SQL text.
    // fetch() prefers them to the type SQLite reports.
    QHash<QString, FieldDef> declared_;
};

void SqliteStatement::bind(const std::vector<BoundValue>& values) {
    session_->startStatement();
    // SQLite refuses to bind to a statement that is midway through its rows, hence the reset. A
    // reset keeps the old bindings, so they are cleared separately; otherwise a run given fewer
    // values would reuse those of the run before.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    // This is the highest parameter number, not how many appear: a text with ?1 and ?3 gives 3.
    // Values beyond it are ignored, and parameters without a value stay NULL.
    const int expected = sqlite3_bind_parameter_count(stmt_);
    for (int i = 0; i < static_cast<int>(values.size()) && i < expected; ++i) {
        const BoundValue& b = values[static_cast<size_t>(i)];
        const int slot = i + 1;
        int rc = SQLITE_OK;
        // Null is tested before the type, so a null of type Unknown is bound as NULL and does not
        // reach the exception below.
        if (b.value.isNull()) {
            rc = sqlite3_bind_null(stmt_, slot);
        } else {
            switch (b.type) {
                case ParamType::Float:
                    rc = sqlite3_bind_double(stmt_, slot, b.value.toDouble());
                    break;
                case ParamType::Integer:
                    rc = sqlite3_bind_int64(stmt_, slot, b.value.toLongLong());
                    break;
                case ParamType::Text: {
                    const QByteArray utf8 = b.value.toString().toUtf8();
                    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call. The buffer is
                    // local to the case and gone before step() runs, so SQLITE_STATIC would leave
                    // a dangling pointer. The same holds for the dates and blobs below.
                    rc = sqlite3_bind_text(stmt_, slot, utf8.constData(),
                                           static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
                    break;
                }
                // SQLite has no date storage class, so dates travel as text. Comparisons in SQL
                // are then text comparisons, and stored dates must have the same layout to match.
                case ParamType::Date: {
                    const QByteArray text = formatDateText(b.value.toDate());
                    rc = sqlite3_bind_text(stmt_, slot, text.constData(),
                                           static_cast<int>(text.size()), SQLITE_TRANSIENT);
                    break;
                }
                case ParamType::DateTime: {
                    const QByteArray text = formatDateTimeText(b.value.toDateTime());
                    rc = sqlite3_bind_text(stmt_, slot, text.constData(),
                                           static_cast<int>(text.size()), SQLITE_TRANSIENT);
                    break;
                }
                case ParamType::Blob: {
                    const QByteArray bytes = b.value.toByteArray();
                    rc = sqlite3_bind_blob(stmt_, slot, bytes.constData(),
                                           static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
                    break;
                }
                case ParamType::Unknown:
                    throw DataError(
                        QStringLiteral("Parameter %1 has a value of no supported type").arg(slot));
            }
        }
        if (rc != SQLITE_OK) {
            fail(session_->db, QStringLiteral("Binding parameter %1").arg(slot));
        }
    }
}

// Returns only SQLITE_ROW or SQLITE_DONE; any other outcome leaves by exception, so callers need
// to test for a row and nothing else.
int SqliteStatement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        // Resetting ends the failed run and lets go of its locks. It reports the step's error
        // again on the connection, so failStatement() still finds the right code and message.
        sqlite3_reset(stmt_);
        session_->failStatement();
    }
    if (rc == SQLITE_ROW) {
        session_->countRow();
    }
    return rc;
}

// The value of an undeclared column, as its storage class holds it.
QVariant storedValue(sqlite3_stmt* stmt, int column) {
    switch (sqlite3_column_type(stmt, column)) {
        case SQLITE_NULL:
            return {};
        case SQLITE_INTEGER:
            // settledType() recognises a whole number by the variant type LongLong and takes types
            // it does not list for text, so the width chosen here matters.
            return QVariant(static_cast<qlonglong>(sqlite3_column_int64(stmt, column)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(stmt, column));
        case SQLITE_BLOB:
            return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, column)),
                                       sqlite3_column_bytes(stmt, column)));
        default:
            return QVariant(
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                                  sqlite3_column_bytes(stmt, column)));
    }
}

// What a stored value of another storage class is, for a message.
QString storedKind(sqlite3_stmt* stmt, int column) {
    switch (sqlite3_column_type(stmt, column)) {
        case SQLITE_TEXT:
            return QStringLiteral("o texto \"%1\"")
                .arg(shownValue(QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                    sqlite3_column_bytes(stmt, column))));
        case SQLITE_BLOB:
            return QStringLiteral("dados binários (%1 bytes)")
                .arg(sqlite3_column_bytes(stmt, column));
        // Only numbers get here: appendDeclared() has already returned for NULL.
        default:
            return QStringLiteral("um número");
    }
}

// Appends the value of a declared column, converted to the field's type. A
// value the declared type cannot hold (SQLite keeps whatever it is given)
// fails the fetch, naming the column and the row.
void appendDeclared(DataSet& set, sqlite3_stmt* stmt, int column, const FieldDef& def, qint64 row) {
    // Read once, before a value is fetched: after sqlite3_column_text() has converted a number,
    // SQLite no longer defines what the column's type call returns.
    const int storage = sqlite3_column_type(stmt, column);
    if (storage == SQLITE_NULL) {
        set.appendNull(column);
        return;
    }
    switch (def.type) {
        case FieldType::Boolean:
        case FieldType::Int8:
        case FieldType::Int16:
        case FieldType::Int32:
        case FieldType::Int64: {
            // An empty reason means that the value fits and has been appended. Whatever reaches
            // the throw below has left its reason in this string.
            QString why;
            if (storage == SQLITE_INTEGER) {
                const qint64 v = sqlite3_column_int64(stmt, column);
                why = integerMisfit(v, def);
                if (why.isEmpty()) {
                    set.appendInteger(column, v);
                    return;
                }
            } else if (storage == SQLITE_FLOAT) {
                if (const auto v = wholeNumber(sqlite3_column_double(stmt, column), def, why)) {
                    set.appendInteger(column, *v);
                    return;
                }
            } else {
                why = storedKind(stmt, column);
            }
            throw BadValueError(def, row, why);
        }
        case FieldType::Double: {
            QString why;
            // Whole numbers arrive as integers even in decimal columns: with NUMERIC affinity
            // SQLite stores 12.0 as the integer 12. They are checked as integers first and then
            // widened to double.
            if (storage == SQLITE_INTEGER) {
                const qint64 v = sqlite3_column_int64(stmt, column);
                why = integerMisfit(v, def);
                if (why.isEmpty()) {
                    set.appendDouble(column, static_cast<double>(v));
                    return;
                }
            } else if (storage == SQLITE_FLOAT) {
                const double v = sqlite3_column_double(stmt, column);
                why = numberMisfit(v, def);
                if (why.isEmpty()) {
                    set.appendDouble(column, v);
                    return;
                }
            } else {
                why = storedKind(stmt, column);
            }
            throw BadValueError(def, row, why);
        }
        case FieldType::String: {
            if (storage == SQLITE_BLOB) {
                throw BadValueError(def, row, storedKind(stmt, column));
            }
            // Checked before the conversion to text, because SQLite would turn an infinity into
            // the word Inf, which would then pass for ordinary text. Finite numbers are accepted
            // and arrive as their digits, the integer 42 as "42".
            if (storage == SQLITE_FLOAT) {
                if (const QString why = numberMisfit(sqlite3_column_double(stmt, column), {});
                    !why.isEmpty()) {
                    throw BadValueError(def, row, why);
                }
            }
            // The text is fetched before its length, so that the length is that of the converted
            // UTF-8. The pointer holds only until the next conversion, step or reset, so it has to
            // be consumed at once.
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
            set.appendUtf8(column, text, sqlite3_column_bytes(stmt, column));
            return;
        }
        case FieldType::DateTime: {
            // SQLite's own date functions also read numbers, as Julian days or Unix seconds.
            // Nothing in the column tells which is meant, so a number is refused here and not
            // interpreted.
            if (storage != SQLITE_TEXT) {
                throw BadValueError(def, row, storedKind(stmt, column));
            }
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
            const auto parsed = parseDateTimeText(
                std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(stmt, column))));
            if (!parsed) {
                throw BadValueError(def, row,
                                    QStringLiteral("\"%1\" não é uma data")
                                        .arg(shownValue(QString::fromUtf8(
                                            text, sqlite3_column_bytes(stmt, column)))));
            }
            set.appendDateTime(column, *parsed);
            return;
        }
        // No storage class is refused here: text or a number in a blob column is handed to
        // appendValue() as the variant storedValue() makes of it.
        case FieldType::Blob:
            set.appendValue(column, storedValue(stmt, column));
            return;
    }
}

// The type of an undeclared column, settled from its values: any text makes
// it text, else any blob a blob, any decimal a double, whole numbers alone a
// 64-bit integer; a column of nulls only is text.
FieldType settledType(const std::vector<QVariant>& values) {
    // For 1, NULL and 2.5 the loop sets anyInt and anyDouble, and the result is Double. With a
    // blob among them it is Blob, and a single text ends the search at once whatever came before.
    // Without rows the result is String.
    bool anyDouble = false, anyInt = false, anyBlob = false;
    for (const QVariant& v : values) {
        switch (v.typeId()) {
            case QMetaType::UnknownType:
                break;
            case QMetaType::Double:
                anyDouble = true;
                break;
            case QMetaType::LongLong:
                anyInt = true;
                break;
            case QMetaType::QByteArray:
                anyBlob = true;
                break;
            default:
                return FieldType::String;
        }
    }
    if (anyBlob) {
        return FieldType::Blob;
    }
    if (anyDouble) {
        return FieldType::Double;
    }
    return anyInt ? FieldType::Int64 : FieldType::String;
}

// Reads the whole result into memory before returning. Declared columns are filled row by row, the
// others only after the last row, when their type can be known.
DataSet SqliteStatement::fetch(const std::vector<BoundValue>& values) {
    bind(values);
    const int columns = sqlite3_column_count(stmt_);
    std::vector<FieldDef> fields;
    std::vector<int> undeclared;
    fields.reserve(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        const QString name = QString::fromUtf8(sqlite3_column_name(stmt_, c));
        std::optional<FieldDef> declared;
        // The name looked up is the result column's name, so an alias is searched as the alias.
        // Failing that, SQLite's declared type is used, which is null for an expression.
        if (const auto it = declared_.constFind(name.toUpper()); it != declared_.constEnd()) {
            declared = it.value();
        } else {
            const char* decl = sqlite3_column_decltype(stmt_, c);
            declared = fieldFromDeclaration(QString::fromUtf8(decl ? decl : ""));
        }
        if (!declared) {
            undeclared.push_back(c);
        }
        // An undeclared column gets a default definition that holds its place until
        // setFieldType(). The name is overwritten so that the result shows the statement's own
        // spelling and not the one in the declaration.
        FieldDef def = declared.value_or(FieldDef{});
        def.name = name;
        fields.push_back(std::move(def));
    }
    DataSet set(fields);
    // Undeclared columns (expressions) wait until every value is known.
    std::vector<std::vector<QVariant>> pending(undeclared.size());
    try {
        qint64 row = 0;
        while (step() == SQLITE_ROW) {
            ++row;
            // undeclared was filled in ascending column order, so one index moving along with c is
            // enough. With columns 1 and 3 undeclared, u goes to 1 after column 1 and to 2 after
            // column 3, where the size test stops further lookups. It starts again at 0 for each
            // row.
            size_t u = 0;
            for (int c = 0; c < columns; ++c) {
                if (u < undeclared.size() && undeclared[u] == c) {
                    // whatever type the column settles on, infinity is no value of it
                    if (sqlite3_column_type(stmt_, c) == SQLITE_FLOAT) {
                        if (const QString why = numberMisfit(sqlite3_column_double(stmt_, c), {});
                            !why.isEmpty()) {
                            throw BadValueError(fields[static_cast<size_t>(c)], row, why);
                        }
                    }
                    pending[u++].push_back(storedValue(stmt_, c));
                } else {
                    appendDeclared(set, stmt_, c, fields[static_cast<size_t>(c)], row);
                }
            }
        }
    } catch (BadValueError& e) {
        // the row as stored, so that a caller can name it by its key
        QVariantMap row;
        // Has to happen before the reset, which would discard the current row. When two result
        // columns share a name, the map keeps the later one.
        for (int c = 0; c < columns; ++c) {
            row.insert(fields[static_cast<size_t>(c)].name, storedValue(stmt_, c));
        }
        e.setRowValues(std::move(row));
        sqlite3_reset(stmt_);
        throw;
    } catch (...) {
        // Also reached when step() failed and has already reset the statement; a second reset has
        // no further effect.
        sqlite3_reset(stmt_);
        throw;
    }
    sqlite3_reset(stmt_);
    for (size_t u = 0; u < undeclared.size(); ++u) {
        // The type is set before the values go in, because until now the column had only its
        // placeholder definition. NULLs were kept as invalid variants, so each list has one entry
        // per row and the columns come out equally long.
        set.setFieldType(undeclared[u], settledType(pending[u]));
        for (const QVariant& v : pending[u]) {
            set.appendValue(undeclared[u], v);
        }
    }
    set.finishLoading();
    return set;
}

void SqliteStatement::execute(const std::vector<BoundValue>& values) {
    bind(values);
    // Rows are discarded, but the stepping must go on to the end: a statement that returns rows
    // has finished its work only at SQLITE_DONE. step() still counts these rows on the cancel
    // handle.
    while (step() == SQLITE_ROW) {
    }
    sqlite3_reset(stmt_);
}

// The rows of the database's _driver_profile table; none when it has no such table.
std::vector<std::pair<QString, QString>> readProfile(sqlite3* db) {
    std::vector<std::pair<QString, QString>> entries;
    sqlite3_stmt* stmt = nullptr;
    // Ordering by rowid makes open() apply the entries in a fixed order. The NULL filter lets the
    // column texts be converted below without a null check.
    if (sqlite3_prepare_v2(db,
                           "SELECT kind, value FROM _driver_profile WHERE kind IS NOT NULL AND "
                           "value IS NOT NULL ORDER BY rowid",
                           -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return entries;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        entries.emplace_back(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))),
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1))));
    }
    sqlite3_finalize(stmt);
    return entries;
}

// SQLite reads a file only when a statement needs it, and reads what is not
// a database as a database without tables: say at once what the file is. A
// file cut short is found by its header, which tells how many pages it had.
void checkDatabaseFile(sqlite3* db, const QString& path, const QString& shown,
                       const QString& user) {
    const auto failure = [&shown, &user](const QString& reason) {
        return connectionFailure(QStringLiteral("Não foi possível abrir o banco de dados SQLite"),
                                 shown, user, reason);
    };
    sqlite3_stmt* stmt = nullptr;
    // Counting the schema table forces SQLite to read the header and the schema. COUNT(*) yields
    // one row even for an empty database, so anything but SQLITE_ROW is a failure, whether from
    // preparing or stepping.
    int rc = sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM sqlite_master", -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
    }
    sqlite3_finalize(stmt);
    // Finalizing repeats the failed step's error on the connection, so the code can still be read
    // here. Only the primary code is compared, as extended codes are on by now.
    const int primary = sqlite3_extended_errcode(db) & 0xff;
    if (rc != SQLITE_ROW && primary == SQLITE_NOTADB) {
        throw DatabaseError(
            failure(QStringLiteral(
                "o arquivo não é um banco de dados SQLite (ou tem o cabeçalho danificado)")),
            QString(), SQLITE_NOTADB);
    }
    if (rc != SQLITE_ROW && primary == SQLITE_CORRUPT) {
        throw DatabaseError(failure(QStringLiteral("o banco de dados está danificado (%1)")
                                        .arg(QString::fromUtf8(sqlite3_errstr(rc)))),
                            QString(), SQLITE_CORRUPT);
    }
    // By now the busy handler has waited out the busy timeout, so this is a lasting lock and not a
    // passing one.
    if (rc != SQLITE_ROW && primary == SQLITE_BUSY) {
        QString reason = QStringLiteral("outro programa mantém o banco de dados bloqueado");
        if (!inWalMode(db)) {
            reason += QStringLiteral(" (%1)").arg(rollbackJournalAdvice());
        }
        throw DatabaseError(failure(reason), QString(), sqlite3_extended_errcode(db));
    }
    // What is left, such as a read error, is described by the fixed text for its code.
    if (rc != SQLITE_ROW) {
        throw DatabaseError(
            failure(QStringLiteral("o arquivo não pôde ser lido (%1)")
                        .arg(QString::fromUtf8(sqlite3_errstr(sqlite3_extended_errcode(db))))),
            QString(), sqlite3_extended_errcode(db));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    const QByteArray header = file.read(100);
    if (header.size() < 100) {
        return;  // an empty file is a new, empty database
    }
    // Assembles four bytes with the highest first, as SQLite's header stores its numbers: 0, 0, 1,
    // 2 gives 258. Going through quint8 keeps a byte of 0x80 or more from being extended as a
    // negative char.
    const auto word = [&header](int at) {
        return (quint32(quint8(header[at])) << 24) | (quint32(quint8(header[at + 1])) << 16) |
               (quint32(quint8(header[at + 2])) << 8) | quint32(quint8(header[at + 3]));
    };
    const quint32 rawPageSize = (quint32(quint8(header[16])) << 8) | quint32(quint8(header[17]));
    // The page size has only two bytes, so 65536 does not fit and is stored as 1. Bytes 0x10 0x00
    // give 4096 directly.
    const qint64 pageSize = rawPageSize == 1 ? 65536 : rawPageSize;
    // The page count in the header holds only when the two counters agree.
    const bool countHolds = word(24) == word(92) && word(28) != 0;
    // Ten pages of 4096 bytes need 40960, so a file of 32768 is reported as cut, while a file
    // longer than the count says passes. The product is computed in 64 bits because it can exceed
    // 32.
    if (countHolds && qint64(word(28)) * pageSize > file.size()) {
        throw DatabaseError(
            failure(QStringLiteral("o banco de dados está danificado: o arquivo tem %1 de %2 "
                                   "bytes (cortado)")
                        .arg(file.size())
                        .arg(qint64(word(28)) * pageSize)),
            QString(), SQLITE_CORRUPT);
    }
}

}  // namespace

SqliteDriver::SqliteDriver() = default;

// Going through close() detaches the cancel handle, which may outlive the driver.
SqliteDriver::~SqliteDriver() {
    close();
}

// Closes any earlier connection first, so a failed open leaves the driver closed and not on the
// old database. Until session_ is assigned, an exception releases the new connection through the
// local session alone.
void SqliteDriver::open(const ConnectionSettings& settings) {
    close();
    const bool create =
        settings.params && settings.params->value(QStringLiteral("CreateDatabase"))
                                   .compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    const QString path = settings.database;
    // Messages name the file and the user only as plain names, never with a secret.
    const QStringList secrets{settings.password};
    const QString shown = shownName(path, secrets);
    const QString user = shownName(settings.userName, secrets);
    // Tested beforehand so that a missing file gets its own message and not the general one for a
    // file that could not be opened.
    if (!create && !QFileInfo::exists(path)) {
        throw DatabaseError(
            connectionFailure(QStringLiteral("Não foi possível abrir o banco de dados SQLite"),
                              shown, user, QStringLiteral("o arquivo não existe")),
            QString(), SQLITE_CANTOPEN);
    }
    auto session = std::make_shared<SqliteSession>();
    // A session belongs to one thread at a time: no per-call locking needed.
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    const QByteArray file = path.toUtf8();
    // SQLite usually hands back a handle even when opening fails, and it must be closed. It is
    // written straight into the session, whose destructor does that when the exception leaves.
    if (const int rc = sqlite3_open_v2(file.constData(), &session->db, flags, nullptr);
        rc != SQLITE_OK) {
        // The code's fixed text: SQLite's message for a file may carry its name.
        throw DatabaseError(
            connectionFailure(QStringLiteral("Não foi possível abrir o banco de dados SQLite"),
                              shown, user,
                              QStringLiteral("o arquivo não pôde ser aberto (%1)")
                                  .arg(QString::fromUtf8(sqlite3_errstr(rc)))),
            QString(), SQLITE_CANTOPEN);
    }
    // From here on, result codes carry detail in their upper bits, so comparisons with a primary
    // code need the 0xff mask.
    sqlite3_extended_result_codes(session->db, 1);
    // How long a statement waits for another connection's lock before it fails.
    int busyTimeout = 5000;
    // An absent or blank setting leaves 5000 ms. Zero is accepted and means no waiting; negative
    // numbers, overflow and other text are refused.
    if (const QString setting =
            settings.params ? settings.params->value(QStringLiteral("BusyTimeout")) : QString();
        !setting.isEmpty()) {
        bool ok = false;
        busyTimeout = setting.trimmed().toInt(&ok);
        if (!ok || busyTimeout < 0) {
            throw DataError(QStringLiteral("BusyTimeout \"%1\" não é um número de milissegundos")
                                .arg(shownValue(setting)));
        }
    }
    // Waits that long for another connection's lock, as a busy timeout does,
    // but gives up at once on a cancel: sqlite3_interrupt does not reach a
    // statement that waits for a lock.
    session->busyTimeoutMs = busyTimeout;
    sqlite3_busy_handler(session->db, &SqliteSession::busy, session.get());
    // At this point the session has neither time limit nor cancel handle, so a lock met by the
    // check is waited for up to the busy timeout alone. With CreateDatabase the check is skipped,
    // also for a file that already exists.
    if (!create) {
        checkDatabaseFile(session->db, path, shown, user);
    }
    registerSqliteFunctions(session->db);
    session->timeoutSeconds = settings.statementTimeout;
    if (session->timeoutSeconds > 0) {
        // The rest of open() runs SQL without startStatement(). With the deadline at its default,
        // a clock value already past, the first progress call would stop that work as timed out;
        // the maximum keeps it from expiring until a statement sets a real one.
        session->deadline = std::chrono::steady_clock::time_point::max();
        sqlite3_progress_handler(session->db, 10000, &SqliteSession::progress, session.get());
    }
    session->cancel = settings.cancel;
    if (session->cancel) {
        // sqlite3_interrupt may come from any thread while the handle is open;
        // close() detaches it first.
        session->cancel->attach([db = session->db] { sqlite3_interrupt(db); });
    }
    // Assigned before the profile is applied, so that close() in the handler below can detach the
    // cancel handle and drop the connection if an entry fails.
    session_ = session;
    // The database's own profile: the names it is attached under and the routines it needs.
    const std::vector<std::pair<QString, QString>> entries = readProfile(session->db);
    try {
        for (const auto& [kind, value] : entries) {
            if (kind == QLatin1String("attach")) {
                // The name goes into the text as a quoted identifier, the file as a bound value
                // that needs no quoting. An entry app yields ATTACH DATABASE ?1 AS "app".
                const QByteArray sql =
                    QStringLiteral("ATTACH DATABASE ?1 AS %1").arg(quoteIdentifier(value)).toUtf8();
                sqlite3_stmt* stmt = nullptr;
                if (sqlite3_prepare_v2(session->db, sql.constData(), -1, &stmt, nullptr) !=
                    SQLITE_OK) {
                    fail(session->db, QStringLiteral("Attaching '%1'").arg(value));
                }
                // The main file is attached to itself under the extra name, so that app.t and t
                // reach the same table.
                const char* mainFile = sqlite3_db_filename(session->db, "main");
                sqlite3_bind_text(stmt, 1, mainFile, -1, SQLITE_TRANSIENT);
                const int rc = sqlite3_step(stmt);
                sqlite3_finalize(stmt);
                if (rc != SQLITE_DONE) {
                    fail(session->db, QStringLiteral("Attaching '%1'").arg(value));
                }
            } else if (kind == QLatin1String("routines")) {
                SqliteRoutines install;
                {
                    RoutineRegistry& r = registry();
                    QMutexLocker lock(&r.mutex);
                    // The set is copied out and the lock released before it runs, so routines that
                    // themselves register or open a database do not block on this mutex. An
                    // unregistered name gives an empty value, caught by the test below.
                    install = r.sets.value(value.toLower());
                }
                if (!install) {
                    throw DataError(connectionFailure(
                        QStringLiteral("Não foi possível abrir o banco de dados SQLite"), shown,
                        user,
                        QStringLiteral("o banco de dados precisa de rotinas SQL%1 que este "
                                       "programa não tem")
                            .arg(
                                shownName(value, secrets).isEmpty()
                                    ? QString()
                                    : QStringLiteral(" (\"%1\")").arg(shownName(value, secrets)))));
                }
                install(session->db, settings);
            }
        }
    } catch (...) {
        close();
        throw;
    }
}

void SqliteDriver::close() noexcept {
    // Drops only the driver's share: a statement still alive keeps the session and its connection
    // until it is destroyed. Calling this on a closed driver does nothing.
    if (session_ && session_->cancel) {
        session_->cancel->detach();
    }
    session_.reset();
}

bool SqliteDriver::isOpen() const {
    return session_ && session_->db;
}

// The driver keeps ownership, so the caller must not close the handle. It is null when no
// connection is open.
sqlite3* SqliteDriver::handle() const {
    return session_ ? session_->db : nullptr;
}

// Index 1 gives ?1, the slot to which bind() assigns the first value. A number repeated in the
// text refers to the same value.
QString SqliteDriver::placeholder(int index) const {
    return u'?' + QString::number(index);
}

// SQLite compiles only the first statement of the text; executeScript() is the way to run several.
std::unique_ptr<Statement> SqliteDriver::prepare(const QString& sql) {
    if (!isOpen()) {
        throw DataError(QStringLiteral("A conexão com o banco de dados não está aberta."));
    }
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    // Preparing may wait for a lock to read the schema: under the timeout too.
    session_->startStatement();
    if (sqlite3_prepare_v2(session_->db, text.constData(), static_cast<int>(text.size()), &stmt,
                           nullptr) != SQLITE_OK) {
        session_->failStatement();
    }
    // A text of blanks or comments compiles without error but gives no statement.
    if (!stmt) {
        throw DataError(QStringLiteral("The statement is empty"));
    }
    std::unique_ptr<SqliteStatement> statement;
    // Until the wrapper exists nobody owns the compiled statement, and both reading the
    // declarations and allocating can throw, so it is finalized here in that case.
    try {
        statement = std::make_unique<SqliteStatement>(session_, stmt, declaredColumns(sql));
    } catch (...) {
        sqlite3_finalize(stmt);
        throw;
    }
    return statement;
}

// Runs the statements in turn under a single deadline and discards their rows, without counting
// them. It stops at the first failure; what earlier statements have committed stays.
void SqliteDriver::executeScript(const QString& sql) {
    if (!isOpen()) {
        throw DataError(QStringLiteral("A conexão com o banco de dados não está aberta."));
    }
    session_->startStatement();
    char* error = nullptr;
    if (sqlite3_exec(session_->db, sql.toUtf8().constData(), nullptr, nullptr, &error) !=
        SQLITE_OK) {
        // The message is SQLite's allocation: it is copied before being freed, and freed before
        // either exception can leave.
        const QString message = QString::fromUtf8(error ? error : "error");
        sqlite3_free(error);
        session_->throwIfTimedOut();
        throw DatabaseError(message, QString(), sqlite3_extended_errcode(session_->db));
    }
}

// The begin itself reads nothing, so the snapshot dates from the first query after it and not from
// this call. SQLite does not nest transactions, so a second call before endSnapshot() throws.
void SqliteDriver::beginSnapshot() {
    // A deferred transaction reads one snapshot from its first read on; in
    // write-ahead-log mode writers go on committing meanwhile.
    executeScript(QStringLiteral("BEGIN DEFERRED"));
}

void SqliteDriver::endSnapshot() noexcept {
    // Autocommit is off only inside a transaction, so this does nothing without a snapshot or
    // after SQLite has rolled back by itself. The rollback also drops anything written since the
    // begin. Its result is ignored, as the function may not throw.
    if (isOpen() && !sqlite3_get_autocommit(session_->db)) {
        sqlite3_exec(session_->db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

}  // namespace velna::data
