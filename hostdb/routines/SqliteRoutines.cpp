#include "SqliteRoutines.h"

#include "HostDatabase.h"
#include "platform/data/Errors.h"

#include <QHash>
#include <QStringList>

#include <crypt.h>
#include <sqlite3.h>

#include <cmath>
#include <cstring>

#include <memory>
#include <optional>
#include <unordered_map>

namespace velna::hostdb {

namespace {

using data::Backend;

// The statements the routines run, read once from the embedded files.
struct RoutineStatements {
    QByteArray permissao = hostSql(Backend::Sqlite, QStringLiteral("permissao_empresa")).toUtf8();
    QByteArray notas = hostSql(Backend::Sqlite, QStringLiteral("notas_pedido")).toUtf8();
    QByteArray destino = hostSql(Backend::Sqlite, QStringLiteral("concatena_destino")).toUtf8();
    QByteArray conformidade =
        hostSql(Backend::Sqlite, QStringLiteral("conformidade_carcaca")).toUtf8();
    QByteArray senha = hostSql(Backend::Sqlite, QStringLiteral("papel_senha")).toUtf8();
};

const RoutineStatements& statements() {
    static const RoutineStatements s;
    return s;
}

// What a database session remembers, as the host's packages keep it in their
// package state: the current company, whether the language settings ran, the
// enabled role. Also the statements the routines run, prepared once per session
// because the shipping query calls two routines per row.
struct HostSession {
    sqlite3* db = nullptr;
    QByteArray userName;
    std::optional<double> empresa;
    bool nlsParametersSet = false;
    QString enabledRole;
    sqlite3_stmt* permissao = nullptr;
    sqlite3_stmt* notas = nullptr;
    sqlite3_stmt* destino = nullptr;
    sqlite3_stmt* conformidade = nullptr;
    sqlite3_stmt* senha = nullptr;

    // Answers kept while the database stays as it is (forgetChangedAnswers): the
    // invoice list of each order asked, which the shipping query asks for
    // every quarter of an order.
    std::unordered_map<sqlite3_int64, std::optional<QByteArray>> notasPorPedido;

    // The conformity verdicts of each carcass asked in this state of the
    // database, as the conformity list reads them: the shipping query asks
    // the list for every quarter, some six of them per carcass, far apart.
    // Kept small: a verdict is a destination's number in `destinos` and the
    // sides that conform to it; a withdrawal a destination and a stock lot.
    struct Destino {
        sqlite3_int64 id = 0;
        QByteArray sigla;
    };
    struct Veredito {
        quint32 destino = 0;
        quint8 lados = 0;  // 1 side A, 2 side B
    };
    struct Retirada {
        quint32 destino = 0;
        double lote = 0;
    };
    struct Carcaca {
        quint32 primeiro = 0;  // in vereditos
        quint32 primeiraRetirada = 0;
        quint32 vereditos = 0;
        quint32 retiradas = 0;
    };
    std::vector<Destino> destinos;
    QHash<sqlite3_int64, quint32> destinoNumero;
    std::vector<Veredito> vereditos;
    std::vector<Retirada> retiradas;
    std::unordered_map<sqlite3_int64, Carcaca> carcacas;

    void forgetCarcacas() {
        destinos.clear();
        destinoNumero.clear();
        vereditos.clear();
        retiradas.clear();
        carcacas.clear();
    }

    // Forgets the answers kept when the database has changed since they were
    // read. The state is the connection's own changes and the file's data
    // version, which moves with every commit of any connection.
    void forgetChangedAnswers() {
        unsigned version = 0;
        sqlite3_file_control(db, "main", SQLITE_FCNTL_DATA_VERSION, &version);
        const std::pair<sqlite3_int64, unsigned> state{sqlite3_total_changes64(db), version};
        if (state != answersState) {
            notasPorPedido.clear();
            forgetCarcacas();
            answersState = state;
        }
    }
    std::pair<sqlite3_int64, unsigned> answersState{-1, 0};

    void finalizeStatements() {
        for (sqlite3_stmt** s : {&permissao, &notas, &destino, &conformidade, &senha}) {
            sqlite3_finalize(*s);
            *s = nullptr;
        }
    }
    ~HostSession() { finalizeStatements(); }
};

using SessionRef = std::shared_ptr<HostSession>;

HostSession& session(sqlite3_context* ctx) {
    return **static_cast<SessionRef*>(sqlite3_user_data(ctx));
}

// A cached statement, reset and ready for new bindings; null after reporting
// an error to the context.
sqlite3_stmt* ready(sqlite3_context* ctx, sqlite3_stmt*& slot, const QByteArray& sql) {
    HostSession& s = session(ctx);
    if (!slot) {
        if (sqlite3_prepare_v3(s.db, sql.constData(), static_cast<int>(sql.size()),
                               SQLITE_PREPARE_PERSISTENT, &slot, nullptr) != SQLITE_OK) {
            sqlite3_result_error(ctx, sqlite3_errmsg(s.db), -1);
            sqlite3_finalize(slot);
            slot = nullptr;
            return nullptr;
        }
    }
    sqlite3_reset(slot);
    sqlite3_clear_bindings(slot);
    return slot;
}

void bindValue(sqlite3_stmt* stmt, const char* name, sqlite3_value* value) {
    sqlite3_bind_value(stmt, sqlite3_bind_parameter_index(stmt, name), value);
}

// Steps to the next row; false at the end, and on an error, which it reports.
bool nextRow(sqlite3_context* ctx, sqlite3_stmt* stmt, bool& failed) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc != SQLITE_DONE) {
        sqlite3_result_error(ctx, sqlite3_errmsg(sqlite3_db_handle(stmt)), -1);
        failed = true;
    }
    return false;
}

// Runs a statement whose rows hold one text each and answers them joined by
// "/", or nothing when there are none (Oracle has no empty text); false after
// reporting an error to the context.
bool joinedRows(sqlite3_context* ctx, sqlite3_stmt* stmt, std::optional<QByteArray>& out) {
    QByteArray joined;
    bool any = false;
    bool failed = false;
    while (nextRow(ctx, stmt, failed)) {
        if (sqlite3_column_type(stmt, 0) == SQLITE_NULL) {
            continue;
        }
        if (any) {
            joined += '/';
        }
        joined += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        any = true;
    }
    sqlite3_reset(stmt);
    if (failed) {
        return false;
    }
    out.reset();
    if (any) {
        out = joined;
    }
    return true;
}

void resultText(sqlite3_context* ctx, const std::optional<QByteArray>& text) {
    if (text) {
        sqlite3_result_text(ctx, text->constData(), static_cast<int>(text->size()),
                            SQLITE_TRANSIENT);
    } else {
        sqlite3_result_null(ctx);
    }
}

// The rows of the statement joined by "/", or null; see joinedRows.
void joinedColumn(sqlite3_context* ctx, sqlite3_stmt* stmt) {
    std::optional<QByteArray> text;
    if (joinedRows(ctx, stmt, text)) {
        resultText(ctx, text);
    }
}

// VELNA.PKG_VELNA.SET_EMPRESA: a null clears the company.
void setEmpresa(sqlite3_context* ctx, int, sqlite3_value** argv) {
    HostSession& s = session(ctx);
    sqlite3_value* v = argv[0];
    if (sqlite3_value_type(v) == SQLITE_NULL) {
        s.empresa.reset();
    } else {
        const int type = sqlite3_value_numeric_type(v);
        if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) {
            sqlite3_result_error(ctx, "SET_EMPRESA: código de empresa não numérico", -1);
            return;
        }
        s.empresa = sqlite3_value_double(v);
    }
    sqlite3_result_null(ctx);
}

void getEmpresa(sqlite3_context* ctx, int, sqlite3_value**) {
    const HostSession& s = session(ctx);
    if (s.empresa) {
        sqlite3_result_double(ctx, *s.empresa);
    } else {
        sqlite3_result_null(ctx);
    }
}

// SQLite has no national-language settings of its own: it only records the call.
void setNlsParameters(sqlite3_context* ctx, int, sqlite3_value**) {
    session(ctx).nlsParametersSet = true;
    sqlite3_result_null(ctx);
}

void nlsParametersSet(sqlite3_context* ctx, int, sqlite3_value**) {
    sqlite3_result_int(ctx, session(ctx).nlsParametersSet ? 1 : 0);
}

void permissaoEmpresa(sqlite3_context* ctx, int, sqlite3_value** argv) {
    HostSession& s = session(ctx);
    sqlite3_stmt* stmt = ready(ctx, s.permissao, statements().permissao);
    if (!stmt) {
        return;
    }
    sqlite3_bind_text(stmt, sqlite3_bind_parameter_index(stmt, ":USUARIO"), s.userName.constData(),
                      static_cast<int>(s.userName.size()), SQLITE_STATIC);
    bindValue(stmt, ":EMPRESA", argv[0]);
    bool failed = false;
    const int allowed = nextRow(ctx, stmt, failed) ? sqlite3_column_int(stmt, 0) : 0;
    sqlite3_reset(stmt);
    if (!failed) {
        sqlite3_result_int(ctx, allowed);
    }
}

// Asked once per order while the database stays as it is; an order key that
// is not a whole number (never so in the shipping query) is asked every time.
void notasPedido(sqlite3_context* ctx, int, sqlite3_value** argv) {
    HostSession& s = session(ctx);
    const bool cached = sqlite3_value_type(argv[0]) == SQLITE_INTEGER;
    const sqlite3_int64 pedido = cached ? sqlite3_value_int64(argv[0]) : 0;
    if (cached) {
        s.forgetChangedAnswers();
        if (s.notasPorPedido.size() >= 100000) {
            s.notasPorPedido.clear();
        }
        const auto known = s.notasPorPedido.find(pedido);
        if (known != s.notasPorPedido.end()) {
            resultText(ctx, known->second);
            return;
        }
    }
    sqlite3_stmt* stmt = ready(ctx, s.notas, statements().notas);
    if (!stmt) {
        return;
    }
    bindValue(stmt, ":PEDIDO", argv[0]);
    std::optional<QByteArray> text;
    if (!joinedRows(ctx, stmt, text)) {
        return;
    }
    if (cached) {
        s.notasPorPedido.emplace(pedido, text);
    }
    resultText(ctx, text);
}

// A number as SQLite compares a numeric column with it: whole numbers and
// reals, nothing else.
std::optional<double> numberOf(int type, double value) {
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
        return value;
    }
    return std::nullopt;
}

// The sides the list asks about, as UPPER(side) names them: 1 "A", 2 "B", 3
// "AB"; 0 for anything else, which no destination answers.
int sidesAsked(sqlite3_value* v) {
    if (sqlite3_value_type(v) == SQLITE_NULL) {
        return 0;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
    const QByteArray side = QByteArray(text, sqlite3_value_bytes(v)).toUpper();
    return side == "A" ? 1 : side == "B" ? 2 : side == "AB" ? 3 : 0;
}

// The verdicts of carcass `registro`, read once while the database stays as
// it is; null after reporting an error to the context.
const HostSession::Carcaca* carcaca(sqlite3_context* ctx, HostSession& s, sqlite3_int64 registro) {
    s.forgetChangedAnswers();
    if (s.carcacas.size() >= 100000 || s.vereditos.size() >= 0x80000000u ||
        s.retiradas.size() >= 0x80000000u) {
        s.forgetCarcacas();
    }
    if (const auto known = s.carcacas.find(registro); known != s.carcacas.end()) {
        return &known->second;
    }
    sqlite3_stmt* stmt = ready(ctx, s.conformidade, statements().conformidade);
    if (!stmt) {
        return nullptr;
    }
    sqlite3_bind_int64(stmt, sqlite3_bind_parameter_index(stmt, ":REGISTRO"), registro);
    HostSession::Carcaca c;
    c.primeiro = static_cast<quint32>(s.vereditos.size());
    c.primeiraRetirada = static_cast<quint32>(s.retiradas.size());
    bool failed = false;
    while (nextRow(ctx, stmt, failed)) {
        const sqlite3_int64 id = sqlite3_column_int64(stmt, 0);
        // the rows come by destination: a destination's verdicts together
        if (c.vereditos == 0 || s.destinos[s.vereditos.back().destino].id != id) {
            quint32 number = 0;
            if (const auto known = s.destinoNumero.constFind(id);
                known != s.destinoNumero.constEnd()) {
                number = *known;
            } else {
                number = static_cast<quint32>(s.destinos.size());
                s.destinoNumero.insert(id, number);
                s.destinos.push_back(
                    {id, QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)),
                                    sqlite3_column_bytes(stmt, 1))});
            }
            s.vereditos.push_back({number, 0});
            ++c.vereditos;
        }
        HostSession::Veredito& v = s.vereditos.back();
        const std::optional<double> lado =
            numberOf(sqlite3_column_type(stmt, 2), sqlite3_column_double(stmt, 2));
        const std::optional<double> conforme =
            numberOf(sqlite3_column_type(stmt, 4), sqlite3_column_double(stmt, 4));
        if (sqlite3_column_type(stmt, 3) == SQLITE_NULL) {
            if (conforme == 1.0 && (lado == 1.0 || lado == 2.0)) {
                v.lados |= lado == 1.0 ? 1 : 2;
            }
        } else if (conforme == 0.0) {
            if (const std::optional<double> lote =
                    numberOf(sqlite3_column_type(stmt, 3), sqlite3_column_double(stmt, 3))) {
                s.retiradas.push_back({v.destino, *lote});
                ++c.retiradas;
            }
        }
    }
    sqlite3_reset(stmt);
    if (failed) {
        return nullptr;
    }
    return &s.carcacas.emplace(registro, c).first->second;
}

// The destinations the carcass's side or sides conform to, less those
// withdrawn from the shipped stock lot, joined by "/" (concatena_destino.sql
// gives the rule). Each carcass's verdicts are read once; a carcass or lot
// named by anything but a number, never so in the shipping query, is asked of
// the rule's statement itself.
void concatenaDestino(sqlite3_context* ctx, int, sqlite3_value** argv) {
    HostSession& s = session(ctx);
    const int registroType = sqlite3_value_type(argv[0]);
    const int loteType = sqlite3_value_type(argv[2]);
    const double registro = sqlite3_value_double(argv[0]);
    const bool whole = registroType == SQLITE_INTEGER ||
                       (registroType == SQLITE_FLOAT && registro == std::trunc(registro) &&
                        std::abs(registro) < 9.0e15);
    if (!whole || (loteType != SQLITE_NULL && !numberOf(loteType, 0))) {
        if (sqlite3_stmt* stmt = ready(ctx, s.destino, statements().destino)) {
            bindValue(stmt, ":REGISTRO", argv[0]);
            bindValue(stmt, ":BANDA", argv[1]);
            bindValue(stmt, ":LOTE", argv[2]);
            joinedColumn(ctx, stmt);
        }
        return;
    }
    const int lados = sidesAsked(argv[1]);
    if (lados == 0) {
        sqlite3_result_null(ctx);
        return;
    }
    const HostSession::Carcaca* c =
        carcaca(ctx, s,
                registroType == SQLITE_INTEGER ? sqlite3_value_int64(argv[0])
                                               : static_cast<sqlite3_int64>(registro));
    if (!c) {
        return;
    }
    const std::optional<double> lote = numberOf(loteType, sqlite3_value_double(argv[2]));
    QByteArray joined;
    bool any = false;
    for (quint32 i = c->primeiro; i < c->primeiro + c->vereditos; ++i) {
        const HostSession::Veredito& v = s.vereditos[i];
        if ((v.lados & lados) != lados) {
            continue;
        }
        bool retirado = false;
        for (quint32 r = c->primeiraRetirada; lote && r < c->primeiraRetirada + c->retiradas; ++r) {
            retirado |= s.retiradas[r].destino == v.destino && s.retiradas[r].lote == *lote;
        }
        if (retirado) {
            continue;
        }
        if (any) {
            joined += '/';
        }
        joined += s.destinos[v.destino].sigla;
        any = true;
    }
    resultText(ctx, any ? std::optional<QByteArray>(joined) : std::nullopt);
}

QString textOf(sqlite3_value* v) {
    if (sqlite3_value_type(v) == SQLITE_NULL) {
        return {};
    }
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                             sqlite3_value_bytes(v));
}

// Oracle's SET ROLE ... IDENTIFIED BY. The message names the role, never the password.
void setRole(sqlite3_context* ctx, int, sqlite3_value** argv) {
    HostSession& s = session(ctx);
    sqlite3_stmt* stmt = ready(ctx, s.senha, statements().senha);
    if (!stmt) {
        return;
    }
    const QString role = textOf(argv[0]).toUpper();
    bindValue(stmt, ":PAPEL", argv[0]);
    bool failed = false;
    bool matches = false;
    if (nextRow(ctx, stmt, failed) && sqlite3_value_type(argv[1]) != SQLITE_NULL) {
        const QByteArray stored(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                                sqlite3_column_bytes(stmt, 0));
        matches = rolePasswordMatches(textOf(argv[1]), stored);
    }
    sqlite3_reset(stmt);
    if (failed) {
        return;
    }
    if (!matches) {
        const QByteArray message =
            QStringLiteral("senha inválida para o papel %1").arg(role).toUtf8();
        sqlite3_result_error(ctx, message.constData(), static_cast<int>(message.size()));
        return;
    }
    s.enabledRole = role;
    sqlite3_result_null(ctx);
}

void roleEnabled(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const HostSession& s = session(ctx);
    const bool enabled = !s.enabledRole.isEmpty() && s.enabledRole == textOf(argv[0]).toUpper();
    sqlite3_result_int(ctx, enabled ? 1 : 0);
}

// Oracle's USER: the name the session logged in with; null when it gave none.
void sessionUser(sqlite3_context* ctx, int, sqlite3_value**) {
    const HostSession& s = session(ctx);
    if (s.userName.isEmpty()) {
        sqlite3_result_null(ctx);
    } else {
        sqlite3_result_text(ctx, s.userName.constData(), static_cast<int>(s.userName.size()),
                            SQLITE_TRANSIENT);
    }
}

struct RoutineDef {
    const char* name;
    int args;
    void (*fn)(sqlite3_context*, int, sqlite3_value**);
};

// The flattened names of the host's routines, as the dialect's statements call them.
constexpr RoutineDef kRoutines[] = {
    {"velna_pkg_velna_set_empresa", 1, setEmpresa},
    {"velna_pkg_velna_get_empresa", 0, getEmpresa},
    {"velna_set_nls_parameters", 0, setNlsParameters},
    {"velna_nls_parameters_set", 0, nlsParametersSet},
    {"velna_permissao_empresa", 1, permissaoEmpresa},
    {"velna_ven_notas_pedido", 1, notasPedido},
    {"velna_pec_pkg_destino_abate_concatena_destino", 3, concatenaDestino},
    {"velna_set_role", 2, setRole},
    {"velna_role_enabled", 1, roleEnabled},
    {"velna_session_user", 0, sessionUser},
};

void deleteRef(void* p) {
    delete static_cast<SessionRef*>(p);
}

// A connection that closes with statements still prepared only turns into a
// zombie and never frees itself (nor the routines' state), so the cached
// statements go as the close begins, which is what the close trace reports.
int onTrace(unsigned type, void* context, void*, void*) {
    if (type == SQLITE_TRACE_CLOSE) {
        static_cast<HostSession*>(context)->finalizeStatements();
    }
    return 0;
}

}  // namespace

QString rolePasswordHash(const QString& password, int cost) {
    // "$2a$": the prefix pgcrypto reads as bcrypt, so one hash serves both backends.
    char setting[CRYPT_GENSALT_OUTPUT_SIZE] = {};
    if (!crypt_gensalt_rn("$2a$", static_cast<unsigned long>(cost), nullptr, 0, setting,
                          static_cast<int>(sizeof setting))) {
        throw data::DataError(QStringLiteral("Não foi possível gerar o sal da senha do papel"));
    }
    auto data = std::make_unique<crypt_data>();
    const char* hash = crypt_rn(password.toUtf8().constData(), setting, data.get(),
                                static_cast<int>(sizeof *data));
    if (!hash || hash[0] != '$') {
        throw data::DataError(QStringLiteral("Não foi possível calcular o hash da senha do papel"));
    }
    return QString::fromLatin1(hash);
}

bool rolePasswordMatches(const QString& password, const QByteArray& stored) {
    if (!stored.startsWith("$2a$")) {
        return false;
    }
    auto data = std::make_unique<crypt_data>();
    const char* hash = crypt_rn(password.toUtf8().constData(), stored.constData(), data.get(),
                                static_cast<int>(sizeof *data));
    if (!hash) {
        return false;
    }
    // every byte compared, whatever the first difference
    const size_t length = std::strlen(hash);
    if (length != static_cast<size_t>(stored.size())) {
        return false;
    }
    unsigned char difference = 0;
    for (size_t i = 0; i < length; ++i) {
        difference |= static_cast<unsigned char>(hash[i] ^ stored[static_cast<qsizetype>(i)]);
    }
    return difference == 0;
}

void installSqliteRoutines(sqlite3* db, const data::ConnectionSettings& settings) {
    statements();
    auto state = std::make_shared<HostSession>();
    state->db = db;
    state->userName = settings.userName.toUtf8();
    for (const RoutineDef& r : kRoutines) {
        auto* ref = new SessionRef(state);
        // On failure SQLite calls the destructor itself.
        if (sqlite3_create_function_v2(db, r.name, r.args, SQLITE_UTF8, ref, r.fn, nullptr, nullptr,
                                       deleteRef) != SQLITE_OK) {
            throw data::DatabaseError(QString::fromUtf8(sqlite3_errmsg(db)), QString(),
                                      sqlite3_extended_errcode(db));
        }
    }
    sqlite3_trace_v2(db, SQLITE_TRACE_CLOSE, onTrace, state.get());
}

}  // namespace velna::hostdb
