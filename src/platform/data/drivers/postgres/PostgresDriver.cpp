#include "PostgresDriver.h"

#include "LibPq.h"

#include "../../Errors.h"
#include "../../TextValues.h"
#include "../../ValueChecks.h"

#include <poll.h>

#include <QHash>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace velna::data {

namespace {

// Type ids from the server's catalogue (pg_type); stable across versions.
enum : Oid {
    kBool = 16,
    kBytea = 17,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kText = 25,
    kOid = 26,
    kFloat4 = 700,
    kFloat8 = 701,
    kBpchar = 1042,
    kVarchar = 1043,
    kDate = 1082,
    kTimestamp = 1114,
    kTimestamptz = 1184,
    kNumeric = 1700,
};

QString trimmedMessage(const char* text) {
    return QString::fromUtf8(text ? text : "").trimmed();
}

FieldDef fieldOf(const PGresult* res, int column) {
    FieldDef def;
    def.name = QString::fromUtf8(pq::api().PQfname(res, column));
    const int mod = pq::api().PQfmod(res, column);
    switch (pq::api().PQftype(res, column)) {
        case kBool:
            def.type = FieldType::Boolean;
            break;
        case kInt2:
            def.type = FieldType::Int16;
            break;
        case kInt4:
        case kOid:
            def.type = FieldType::Int32;
            break;
        case kInt8:
            def.type = FieldType::Int64;
            break;
        case kFloat4:
        case kFloat8:
            def.type = FieldType::Double;
            break;
        case kNumeric:
            if (mod >= 4) {
                def.precision = ((mod - 4) >> 16) & 0xffff;
                def.scale = (mod - 4) & 0xffff;
                def.type = mapDecimal(def.precision, def.scale);
            } else {
                def.type = mapDecimal(-1, 0);
            }
            break;
        case kDate:
        case kTimestamp:
        case kTimestamptz:
            def.type = FieldType::DateTime;
            break;
        case kBytea:
            def.type = FieldType::Blob;
            break;
        case kVarchar:
        case kBpchar:
            def.type = FieldType::String;
            def.size = mod >= 4 ? mod - 4 : 0;
            break;
        default:
            def.type = FieldType::String;
            break;
    }
    return def;
}

// Appends the value at (row, column) of a result in the field's type;
// `resultRow` counts the rows of the whole result, for a message.
void appendCell(DataSet& set, const PGresult* res, int row, int column, const FieldDef& def,
                qint64 resultRow) {
    if (pq::api().PQgetisnull(res, row, column)) {
        set.appendNull(column);
        return;
    }
    const char* raw = pq::api().PQgetvalue(res, row, column);
    const std::string_view text(raw, static_cast<size_t>(pq::api().PQgetlength(res, row, column)));
    switch (def.type) {
        case FieldType::Boolean:
            set.appendInteger(column, text == "t" ? 1 : 0);
            return;
        case FieldType::Int8:
        case FieldType::Int16:
        case FieldType::Int32:
        case FieldType::Int64:
            if (auto v = parseIntegerText(text)) {
                set.appendInteger(column, *v);
                return;
            }
            // a numeric with a scale its type did not show
            if (auto d = parseDoubleText(text)) {
                QString why;
                if (const auto v = wholeNumber(*d, def, why)) {
                    set.appendInteger(column, *v);
                    return;
                }
                throw BadValueError(def, resultRow, why);
            }
            break;
        case FieldType::Double:
            if (auto v = parseDoubleText(text)) {
                if (const QString why = numberMisfit(*v, def); !why.isEmpty()) {
                    throw BadValueError(def, resultRow, why);
                }
                set.appendDouble(column, *v);
                return;
            }
            break;
        case FieldType::String:
            set.appendUtf8(column, text.data(), static_cast<qsizetype>(text.size()));
            return;
        case FieldType::DateTime:
            if (auto v = parseDateTimeText(text.substr(0, text.find_first_of("+-", 19)))) {
                set.appendDateTime(column, *v);
                return;
            }
            break;
        case FieldType::Blob: {
            size_t length = 0;
            unsigned char* bytes =
                pq::api().PQunescapeBytea(reinterpret_cast<const unsigned char*>(raw), &length);
            const QByteArray out(reinterpret_cast<const char*>(bytes),
                                 static_cast<qsizetype>(length));
            pq::api().PQfreemem(bytes);
            set.appendValue(column, QVariant(out));
            return;
        }
    }
    throw BadValueError(
        def, resultRow,
        QStringLiteral("\"%1\" não é um valor deste tipo").arg(shownValue(QString::fromUtf8(raw))));
}

}  // namespace

// How long the client waits on a server that does not answer: after its
// cancel request for a run's cancel, and after the statement timeout for the
// server's own answer, before it gives the session up.
constexpr std::chrono::milliseconds kCancelGrace{1500};
constexpr std::chrono::milliseconds kTimeoutGrace{250};
// How often a cancel request goes out again while the statement goes on: a
// request that reaches the backend before it has read the statement is
// dropped there (the backend ignores a cancel while it waits for a command).
constexpr std::chrono::milliseconds kCancelRepeat{200};
// How often a wait looks at the cancel request.
constexpr int kPollSliceMs = 50;

struct PgSession {
    PGconn* conn = nullptr;
    PGcancel* cancelRequest = nullptr;
    QString password;
    std::shared_ptr<CancelHandle> cancel;
    int timeoutSeconds = 0;
    // Given up after a cancel or a timeout the server did not answer.
    bool abandoned = false;
    ~PgSession() {
        if (cancelRequest) {
            pq::api().PQfreeCancel(cancelRequest);
        }
        if (conn) {
            pq::api().PQfinish(conn);
        }
    }
    bool alive() const { return conn && !abandoned && pq::api().PQstatus(conn) == CONNECTION_OK; }
    bool cancelRequested() const { return cancel && cancel->cancelRequested(); }
    void countRows(int n) const {
        if (cancel) {
            cancel->countRows(n);
        }
    }
    // Asks the server to stop the statement; a frozen server's backend never hears it.
    void sendCancel() const {
        if (cancelRequest) {
            char error[256];
            pq::api().PQcancel(cancelRequest, error, sizeof error);
        }
    }
};

namespace {

// The wait for one statement's results: never past a cancel request or the
// statement timeout, however long the server stays silent.
class PgWait {
  public:
    // `drainOnly`: the rest of a statement that has already failed, which
    // needs no further cancel request.
    explicit PgWait(PgSession& session, bool drainOnly = false)
        : session_(session), mayCancel_(!drainOnly) {
        if (session.timeoutSeconds > 0) {
            // The server stops a live statement itself at the timeout; this is
            // for a server that cannot.
            deadline_ = Clock::now() + std::chrono::seconds(session.timeoutSeconds) + kTimeoutGrace;
        }
    }

    // PQgetResult, but throws CancelledError or TimeoutError, and gives the
    // session up, when the server does not answer in time.
    PGresult* next() {
        while (true) {
            watch();
            if (!pq::api().PQisBusy(session_.conn)) {
                heard_ = Clock::now();
                return pq::api().PQgetResult(session_.conn);
            }
            pollfd fd{pq::api().PQsocket(session_.conn), POLLIN, 0};
            if (fd.fd < 0) {
                return pq::api().PQgetResult(session_.conn);
            }
            if (::poll(&fd, 1, kPollSliceMs) > 0) {
                heard_ = Clock::now();
            }
            if (!pq::api().PQconsumeInput(session_.conn)) {
                return pq::api().PQgetResult(session_.conn);
            }
        }
    }
    bool cancelSent() const { return cancelAt_.has_value(); }
    bool timedOut() const { return timeoutAt_.has_value(); }

  private:
    using Clock = std::chrono::steady_clock;
    void watch() {
        const auto now = Clock::now();
        if (!cancelAt_ && session_.cancelRequested()) {
            if (mayCancel_) {
                session_.sendCancel();
            }
            cancelAt_ = Clock::now();
            cancelSentAt_ = *cancelAt_;
        } else if (cancelAt_ && mayCancel_ && now - cancelSentAt_ >= kCancelRepeat) {
            session_.sendCancel();
            cancelSentAt_ = Clock::now();
        }
        if (!timeoutAt_ && deadline_ && now >= *deadline_) {
            if (mayCancel_) {
                session_.sendCancel();
            }
            timeoutAt_ = Clock::now();
        }
        // Given up only when the server has been silent since: rows still
        // coming in (buffered before the cancel reached it) are an answer.
        if (cancelAt_ && now - std::max(*cancelAt_, heard_) >= kCancelGrace) {
            session_.abandoned = true;
            throw CancelledError();
        }
        if (timeoutAt_ && now - std::max(*timeoutAt_, heard_) >= kTimeoutGrace) {
            session_.abandoned = true;
            throw TimeoutError(QStringLiteral("The database server did not answer within %1 s; "
                                              "the session was given up")
                                   .arg(session_.timeoutSeconds),
                               session_.timeoutSeconds);
        }
    }

    PgSession& session_;
    bool mayCancel_;
    Clock::time_point heard_ = Clock::now();
    std::optional<Clock::time_point> deadline_;
    std::optional<Clock::time_point> cancelAt_;
    Clock::time_point cancelSentAt_;
    std::optional<Clock::time_point> timeoutAt_;
};

}  // namespace

namespace {

struct ClearResult {
    void operator()(PGresult* res) const { pq::api().PQclear(res); }
};
using ResultPtr = std::unique_ptr<PGresult, ClearResult>;

class PgStatement : public Statement {
  public:
    PgStatement(std::shared_ptr<PgSession> session, QByteArray sql)
        : session_(std::move(session)), sql_(std::move(sql)) {}

    DataSet fetch(const std::vector<BoundValue>& values) override;
    void execute(const std::vector<BoundValue>& values) override;

  private:
    // The parameters as libpq takes them: types and texts, null pointers for nulls.
    struct Bound {
        std::vector<Oid> types;
        std::vector<QByteArray> texts;
        std::vector<const char*> pointers;
    };
    Bound bind(const std::vector<BoundValue>& values) const;
    void checkOpen() const;
    [[noreturn]] void fail(const PGresult* res) const;
    // Reads and drops whatever the server still sends for the statement.
    void drain() const;

    std::shared_ptr<PgSession> session_;
    QByteArray sql_;
};

void PgStatement::checkOpen() const {
    if (!session_->alive()) {
        throw DataError(QStringLiteral("A conexão com o banco de dados não está aberta."));
    }
}

PgStatement::Bound PgStatement::bind(const std::vector<BoundValue>& values) const {
    const int n = static_cast<int>(values.size());
    Bound bound;
    bound.types.resize(static_cast<size_t>(n));
    bound.texts.resize(static_cast<size_t>(n));
    bound.pointers.assign(static_cast<size_t>(n), nullptr);
    std::vector<Oid>& types = bound.types;
    std::vector<QByteArray>& texts = bound.texts;
    for (int i = 0; i < n; ++i) {
        const BoundValue& b = values[static_cast<size_t>(i)];
        const size_t k = static_cast<size_t>(i);
        switch (b.type) {
            case ParamType::Float:
                types[k] = kNumeric;
                if (!b.value.isNull()) {
                    texts[k] = formatDoubleText(b.value.toDouble());
                }
                break;
            case ParamType::Integer: {
                // integer when it fits, so that it also matches functions taking one
                const qlonglong v = b.value.toLongLong();
                types[k] = v >= INT32_MIN && v <= INT32_MAX ? kInt4 : kInt8;
                if (!b.value.isNull()) {
                    texts[k] = QByteArray::number(v);
                }
                break;
            }
            case ParamType::Text:
                types[k] = 0;
                if (!b.value.isNull()) {
                    texts[k] = b.value.toString().toUtf8();
                }
                break;
            case ParamType::Date:
                types[k] = kDate;
                if (!b.value.isNull()) {
                    texts[k] = b.value.toDate().toString(Qt::ISODate).toLatin1();
                }
                break;
            case ParamType::DateTime:
                types[k] = kTimestamp;
                if (!b.value.isNull()) {
                    texts[k] = formatDateTimeText(b.value.toDateTime());
                }
                break;
            case ParamType::Blob:
                types[k] = kBytea;
                if (!b.value.isNull()) {
                    texts[k] = "\\x" + b.value.toByteArray().toHex();
                }
                break;
            case ParamType::Unknown:
                throw DataError(
                    QStringLiteral("Parameter %1 has a value of no supported type").arg(i + 1));
        }
        if (!b.value.isNull()) {
            bound.pointers[k] = texts[k].constData();
        }
    }
    return bound;
}

void PgStatement::fail(const PGresult* res) const {
    QString message =
        res ? trimmedMessage(pq::api().PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY))
            : QString();
    if (message.isEmpty()) {
        message = trimmedMessage(pq::api().PQerrorMessage(session_->conn));
    }
    QString state =
        res ? QString::fromLatin1(pq::api().PQresultErrorField(res, PG_DIAG_SQLSTATE)) : QString();
    if (pq::api().PQstatus(session_->conn) != CONNECTION_OK) {
        // The server went away; the session cannot be used again.
        if (state.isEmpty()) {
            state = QStringLiteral("08006");
        }
        message = QStringLiteral("Connection to the database server lost: %1").arg(message);
    }
    // 57014: the server stopped the statement, at its statement timeout when
    // nobody asked it to.
    if (state == QLatin1String("57014") && session_->timeoutSeconds > 0 &&
        !session_->cancelRequested()) {
        throw TimeoutError(redact(message, {session_->password}), session_->timeoutSeconds);
    }
    throw DatabaseError(redact(message, {session_->password}), state);
}

void PgStatement::drain() const {
    if (session_->abandoned) {
        return;
    }
    try {
        PgWait wait(*session_, true);
        while (PGresult* rest = wait.next()) {
            pq::api().PQclear(rest);
        }
    } catch (const DataError&) {
        // given up: the session is dropped
    }
}

void PgStatement::execute(const std::vector<BoundValue>& values) {
    checkOpen();
    const Bound b = bind(values);
    if (!pq::api().PQsendQueryParams(session_->conn, sql_.constData(),
                                     static_cast<int>(b.types.size()), b.types.data(),
                                     b.pointers.data(), nullptr, nullptr, 0)) {
        drain();
        fail(nullptr);
    }
    // The first failure, else the last result, as PQexecParams answers.
    PgWait wait(*session_);
    ResultPtr answer;
    while (PGresult* next = wait.next()) {
        ResultPtr res(next);
        const ExecStatusType status = pq::api().PQresultStatus(res.get());
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            drain();
            fail(res.get());
        }
        answer = std::move(res);
    }
    if (!answer) {
        fail(nullptr);
    }
}

// The rows come one at a time (libpq's single-row mode) and go straight into
// the data set, so that a large result is held once, not also as libpq's copy.
DataSet PgStatement::fetch(const std::vector<BoundValue>& values) {
    checkOpen();
    const Bound b = bind(values);
    if (!pq::api().PQsendQueryParams(session_->conn, sql_.constData(),
                                     static_cast<int>(b.types.size()), b.types.data(),
                                     b.pointers.data(), nullptr, nullptr, 0)) {
        drain();
        fail(nullptr);
    }
    pq::api().PQsetSingleRowMode(session_->conn);
    DataSet set;
    std::vector<FieldDef> fields;
    bool described = false;
    PgWait wait(*session_);
    qint64 resultRow = 0;
    try {
        while (true) {
            const ResultPtr res(wait.next());
            if (!res) {
                break;
            }
            const ExecStatusType status = pq::api().PQresultStatus(res.get());
            if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK &&
                status != PGRES_COMMAND_OK) {
                drain();
                fail(res.get());
            }
            const int columns = pq::api().PQnfields(res.get());
            if (!described) {
                for (int c = 0; c < columns; ++c) {
                    fields.push_back(fieldOf(res.get(), c));
                }
                set = DataSet(fields);
                described = true;
            }
            const int rows = pq::api().PQntuples(res.get());
            for (int r = 0; r < rows; ++r) {
                ++resultRow;
                try {
                    for (int c = 0; c < columns; ++c) {
                        appendCell(set, res.get(), r, c, fields[static_cast<size_t>(c)], resultRow);
                    }
                } catch (BadValueError& e) {
                    // the row as the server sent it, so that a caller can name it by its key
                    QVariantMap row;
                    for (int c = 0; c < columns; ++c) {
                        row.insert(fields[static_cast<size_t>(c)].name,
                                   pq::api().PQgetisnull(res.get(), r, c)
                                       ? QVariant()
                                       : QVariant(QString::fromUtf8(
                                             pq::api().PQgetvalue(res.get(), r, c))));
                    }
                    e.setRowValues(std::move(row));
                    throw;
                }
            }
            session_->countRows(rows);
        }
    } catch (...) {
        drain();
        throw;
    }
    set.finishLoading();
    return set;
}

// Why libpq could not connect, in fixed words. libpq's own text is never
// shown: it may quote the connection URI (a bad escape, an unknown option).
QString connectReason(PGconn* conn) {
    if (!conn) {
        return QStringLiteral("memória insuficiente");
    }
    if (pq::api().PQconnectionNeedsPassword(conn)) {
        return QStringLiteral("o servidor pede uma senha e nenhuma foi dada");
    }
    // libpq's words in English; under another message language the generic
    // reason stands.
    const QString reason = connectionFailureReason(trimmedMessage(pq::api().PQerrorMessage(conn)));
    return reason.isEmpty() ? QStringLiteral("o servidor recusou a conexão ou não respondeu")
                            : reason;
}

// The message of a failed connect: server as host, port and database, user,
// reason; nothing of the URI as written.
QString connectFailure(const ConnectionSettings& settings, PGconn* conn) {
    const QString what = QStringLiteral("Não foi possível conectar ao servidor PostgreSQL");
    char* parseError = nullptr;
    PQconninfoOption* options =
        pq::api().PQconninfoParse(settings.database.toUtf8().constData(), &parseError);
    if (!options) {
        pq::api().PQfreemem(parseError);
        return connectionFailure(what, {}, shownName(settings.userName, {settings.password}),
                                 QStringLiteral("o endereço do servidor não é um URI PostgreSQL "
                                                "válido"));
    }
    QHash<QString, QString> values;
    for (const PQconninfoOption* o = options; o->keyword; ++o) {
        if (o->val) {
            values.insert(QString::fromUtf8(o->keyword), QString::fromUtf8(o->val));
        }
    }
    pq::api().PQconninfoFree(options);
    const QStringList secrets{settings.password, values.value(QStringLiteral("password"))};
    // host:port/database, each part shown only when it is a plain name
    QString server = shownName(values.value(QStringLiteral("host")), secrets);
    if (const QString port = shownName(values.value(QStringLiteral("port")), secrets);
        !server.isEmpty() && !port.isEmpty()) {
        server += u':' + port;
    }
    if (const QString db = shownName(values.value(QStringLiteral("dbname")), secrets);
        !db.isEmpty()) {
        server += u'/' + db;
    }
    const QString user = shownName(
        settings.userName.isEmpty() ? values.value(QStringLiteral("user")) : settings.userName,
        secrets);
    return connectionFailure(what, server, user, connectReason(conn));
}

}  // namespace

PostgresDriver::PostgresDriver() = default;

PostgresDriver::~PostgresDriver() {
    close();
}

void PostgresDriver::open(const ConnectionSettings& settings) {
    close();
    const QByteArray uri = settings.database.toUtf8();
    const QByteArray user = settings.userName.toUtf8();
    const QByteArray password = settings.password.toUtf8();
    // Keepalives find a server that went away without a word (a cut cable, a
    // machine switched off) in about a minute instead of never.
    std::vector<const char*> keys{"connect_timeout",     "keepalives",       "keepalives_idle",
                                  "keepalives_interval", "keepalives_count", "dbname"};
    std::vector<const char*> vals{"10", "1", "30", "10", "3", uri.constData()};
    if (!user.isEmpty()) {
        keys.push_back("user");
        vals.push_back(user.constData());
    }
    if (!password.isEmpty()) {
        keys.push_back("password");
        vals.push_back(password.constData());
    }
    // Fixed text forms for what the driver reads back, whatever the server's defaults.
    keys.push_back("client_encoding");
    vals.push_back("UTF8");
    QByteArray options = "-c DateStyle=ISO,YMD -c extra_float_digits=1";
    if (settings.statementTimeout > 0) {
        options += " -c statement_timeout=" + QByteArray::number(settings.statementTimeout) + "s";
    }
    keys.push_back("options");
    vals.push_back(options.constData());
    keys.push_back(nullptr);
    vals.push_back(nullptr);
    auto session = std::make_shared<PgSession>();
    session->password = settings.password;
    session->conn = pq::api().PQconnectdbParams(keys.data(), vals.data(), 1);
    if (session->conn) {
        // Server notices are not errors; the layer keeps no log.
        pq::api().PQsetNoticeProcessor(
            session->conn, [](void*, const char*) {}, nullptr);
    }
    if (!session->conn || pq::api().PQstatus(session->conn) != CONNECTION_OK) {
        throw DatabaseError(connectFailure(settings, session->conn), QStringLiteral("08001"));
    }
    session->cancelRequest = pq::api().PQgetCancel(session->conn);
    session->cancel = settings.cancel;
    session->timeoutSeconds = settings.statementTimeout;
    session_ = std::move(session);
}

void PostgresDriver::close() noexcept {
    session_.reset();
}

bool PostgresDriver::isOpen() const {
    return session_ && session_->alive();
}

QString PostgresDriver::placeholder(int index) const {
    return u'$' + QString::number(index);
}

std::unique_ptr<Statement> PostgresDriver::prepare(const QString& sql) {
    if (!isOpen()) {
        throw DataError(QStringLiteral("A conexão com o banco de dados não está aberta."));
    }
    return std::make_unique<PgStatement>(session_, sql.toUtf8());
}

void PostgresDriver::executeScript(const QString& sql) {
    if (!isOpen()) {
        throw DataError(QStringLiteral("A conexão com o banco de dados não está aberta."));
    }
    ResultPtr res(pq::api().PQexec(session_->conn, sql.toUtf8().constData()));
    const ExecStatusType status = res ? pq::api().PQresultStatus(res.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        const QString state =
            res ? QString::fromLatin1(pq::api().PQresultErrorField(res.get(), PG_DIAG_SQLSTATE))
                : QString();
        throw DatabaseError(
            redact(trimmedMessage(pq::api().PQerrorMessage(session_->conn)), {session_->password}),
            state);
    }
}

void PostgresDriver::beginSnapshot() {
    executeScript(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
}

void PostgresDriver::endSnapshot() noexcept {
    if (isOpen() && pq::api().PQtransactionStatus(session_->conn) != PQTRANS_IDLE) {
        pq::api().PQclear(pq::api().PQexec(session_->conn, "ROLLBACK"));
    }
}

}  // namespace velna::data
