/*
 * Runs the host database's routines on SQLite and PostgreSQL and holds both to the same answers.
 * Each parameterized test picks its SQL from a table of calls for the backend, binds values
 * through small helpers and compares the result with rows loaded beforehand. A backend's database
 * is built and filled once for a suite and then shared, while each test opens a session of its
 * own, so session state starts empty but changes to rows stay visible to later tests. Further
 * tests cover the PostgreSQL grants around the role password, and the password hash functions,
 * which need no database.
 */
#include "hostdb/TestLogin.h"

#include "hostdb/routines/HostDatabase.h"
#include "hostdb/routines/SqliteRoutines.h"
#include "platform/data/Errors.h"
#include "platform/data/Query.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace velna::hostdb::test {
namespace {

// How each dialect calls the host routines.
struct Calls {
    // Has no result to read, so the tests send it through run(); the same goes for setNls and
    // setRole.
    const char* setEmpresa;
    // Answers null until the session has set a company.
    const char* getEmpresa;
    const char* setNls;
    const char* nlsSet;
    // Answers 1 when the logged-in user has a row for company :C, otherwise 0, also for a null
    // company.
    const char* permissao;
    // Answers the invoice numbers of order :P as one text such as "1203/1204", or null when there
    // are none.
    const char* notas;
    // Takes the slaughter record :R, the side :B ("A", "B" or "AB") and the shipped lot :L, which
    // may be null.
    const char* destino;
    const char* setRole;
    const char* roleEnabled;
    const char* user;
};

// SQLite has neither schemas nor CALL, so the schema becomes part of a flat function name and even
// the setters are invoked by a SELECT. The parameter names must stay the same as in kPostgres,
// because the tests bind by name without looking at the backend.
constexpr Calls kSqlite{
    "SELECT velna_pkg_velna_set_empresa(:N)",
    "SELECT velna_pkg_velna_get_empresa() AS R",
    "SELECT velna_set_nls_parameters()",
    "SELECT velna_nls_parameters_set() AS R",
    "SELECT velna_permissao_empresa(:C) AS R",
    "SELECT velna_ven_notas_pedido(:P) AS R",
    "SELECT velna_pec_pkg_destino_abate_concatena_destino(:R, :B, :L) AS R",
    "SELECT velna_set_role(:ROLE, :PW)",
    "SELECT velna_role_enabled('VELNA_USER') AS R",
    "SELECT velna_session_user() AS R",
};

// Procedures go through CALL and functions through SELECT. The login name comes from PostgreSQL's
// own session_user, which stays the login's name even after SET ROLE.
constexpr Calls kPostgres{
    "CALL velna.pkg_velna_set_empresa(:N)",
    "SELECT velna.pkg_velna_get_empresa() AS R",
    "CALL velna.set_nls_parameters()",
    "SELECT velna.nls_parameters_set() AS R",
    "SELECT velna.permissao_empresa(:C) AS R",
    "SELECT velna_ven.notas_pedido(:P) AS R",
    "SELECT velna_pec.pkg_destino_abate_concatena_destino(:R, :B, :L) AS R",
    "CALL velna.set_role(:ROLE, :PW)",
    "SELECT velna.role_enabled('VELNA_USER') AS R",
    "SELECT session_user AS R",
};

// Two companies, orders with valid, cancelled, duplicate-number and incoming
// invoices, and one carcass judged side by side for five destinations.
constexpr const char* kFixture[] = {
    "INSERT INTO VELNA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'Frigorífico Um')",
    "INSERT INTO VELNA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (2, 'Frigorífico Dois')",
    // the permission table spells the user in capitals
    "INSERT INTO VELNA.USUARIO_EMPRESA (USUARIO, CODIGO_EMPRESA) VALUES (UPPER(:USER), 1)",
    "INSERT INTO VELNA.USUARIO_EMPRESA (USUARIO, CODIGO_EMPRESA) VALUES ('OUTRO', 2)",
    "INSERT INTO VELNA_FIN.CLIENTE (CODIGO_CLIENTE, RAZAO_SOCIAL, ATIVO) VALUES (1, 'Cliente', 1)",
    "INSERT INTO VELNA_VEN.PEDIDO (SEQUENCIAL_PEDIDO, NUMERO_PEDIDO, CODIGO_EMPRESA, "
    "CODIGO_CLIENTE, DATA_PEDIDO, SITUACAO) VALUES (10, '10', 1, 1, :D, 'F'), "
    "(11, '11', 1, 1, :D, 'F'), (12, '12', 1, 1, :D, 'F')",
    "INSERT INTO VELNA_FIS.NOTA_FISCAL (ID_NOTA_FISCAL, CODIGO_EMPRESA, NUMERO_NOTA, SERIE, "
    "TIPO_NOTA, SITUACAO, DATA_EMISSAO, SEQUENCIAL_PEDIDO) VALUES "
    "(1, 1, 1204, '1', 'S', 'N', :D, 10), (2, 1, 1203, '1', 'S', 'N', :D, 10), "
    "(3, 1, 1203, '2', 'S', 'N', :D, 10), (4, 1, 999, '1', 'S', 'C', :D, 10), "
    "(5, 1, 500, '1', 'E', 'N', :D, 10), (6, 1, 1300, '1', 'S', 'C', :D, 11), "
    "(7, 1, 77, '1', 'S', 'N', :D, 12)",
    "INSERT INTO VELNA_PEC.DESTINO_ABATE (ID_DESTINO_ABATE, SIGLA, DESCRICAO, ATIVO) VALUES "
    "(1, 'UE', 'União Europeia', 1), (2, 'CHN', 'China', 1), (3, 'MI', 'Mercado Interno', 1), "
    "(4, NULL, 'Sem sigla', 1), (5, 'HIL', 'Cota Hilton', 1)",
    "INSERT INTO VELNA_MAT.MATERIAL (CODIGO_MATERIAL, DESCRICAO, UNIDADE) VALUES (1, 'Q', 'KG')",
    "INSERT INTO VELNA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, "
    "CODIGO_MATERIAL, UNIDADE, ATIVO) VALUES (1, '1', 'Traseiro', 1, 'KG', 1)",
    "INSERT INTO VELNA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, CODIGO_EMPRESA, NUMERO_CAIXA, "
    "TIPO_MOVIMENTO, SEQUENCIAL_PRODUTO, PESO, DATA_PRODUCAO) VALUES "
    "(100, 1, 1, 'S', 1, 60, :D), (101, 1, 2, 'S', 1, 60, :D)",
    "INSERT INTO VELNA_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, CODIGO_EMPRESA, SEQUENCIA_ABATE, "
    "DATA_ABATE) VALUES (7, 1, 1, :D), (8, 1, 2, :D)",
    // side A conforms to UE, CHN, MI and the destination without abbreviation;
    // side B to UE, MI and HIL, not CHN; shipped lot 101 lost MI
    "INSERT INTO VELNA_PEC.CONFORMIDADE_CARCACA (ID_CONFORMIDADE_CARCACA, ID_REGISTRO_ABATE, "
    "BANDA, ID_DESTINO_ABATE, ID_LOTE_ENTRADA, CONFORME) VALUES "
    "(1, 7, 1, 1, NULL, 1), (2, 7, 1, 2, NULL, 1), (3, 7, 1, 3, NULL, 1), (4, 7, 1, 4, NULL, 1), "
    "(5, 7, 2, 1, NULL, 1), (6, 7, 2, 3, NULL, 1), (7, 7, 2, 2, NULL, 0), (8, 7, 2, 5, NULL, 1), "
    "(9, 7, 1, 3, 101, 0)",
};

// GoogleTest makes a new object for each test, so the connection is new every time while the
// database behind it is shared. A test that alters fixture rows must put them back; rows added
// under keys that no other test reads may stay.
class HostRoutines : public ::testing::TestWithParam<TestBackend> {
  protected:
    // The map is static and would otherwise live until the process ends. HostGrants inherits this,
    // so each suite drops its databases when it finishes and the next one builds them afresh.
    static void TearDownTestSuite() { databases().clear(); }

    void SetUp() override {
        // This check stands before the map is touched, so that no PostgreSQL database is
        // constructed ahead of it.
        if (GetParam() == TestBackend::Postgres) {
            VELNA_REQUIRE_PG();
        }
        // Indexing the map inserts an empty pointer the first time a backend is asked for. Taking
        // it by reference lets the block below fill that same entry, and later tests then skip the
        // block.
        auto& db = databases()[GetParam()];
        if (!db) {
            db = std::make_unique<HostDatabase>(GetParam());
            // The fixture is loaded over a connection local to this block, not over the one the
            // test will use.
            data::Connection c;
            connectAsTestUser(*db, c);
            data::Query q(c);
            for (const char* sql : kFixture) {
                q.setSql(QString::fromUtf8(sql));
                // The parameters come from the SQL text, so this has to follow setSql. Only some
                // of the statements contain :D or :USER, hence find with a null check.
                if (auto* p = q.params().find(u"D")) {
                    p->setAsDate(QDate(2024, 3, 5));
                }
                // The name is bound as the login spells it and UPPER in the statement stores it in
                // capitals, which gives the permission test its difference in case.
                if (auto* p = q.params().find(u"USER")) {
                    p->setAsString(testUser());
                }
                q.execSql();
            }
        }
        // Runs for every test, also when the database already existed, and gives it a session
        // without a company, NLS flag or enabled role.
        connectAsTestUser(*db, connection);
    }

    static std::map<TestBackend, std::unique_ptr<HostDatabase>>& databases() {
        static std::map<TestBackend, std::unique_ptr<HostDatabase>> map;
        return map;
    }

    // Valid only once SetUp has filled the entry for this backend; before that the pointer is
    // empty.
    HostDatabase& db() { return *databases()[GetParam()]; }

    const Calls& calls() const { return GetParam() == TestBackend::Sqlite ? kSqlite : kPostgres; }

    // The one value a call answers.
    QVariant answer(const char* sql, const std::function<void(data::Query&)>& bind = {}) {
        // The SQL is set first because binding looks parameters up by name, and the values must be
        // in place before the query opens.
        data::Query q(connection);
        q.setSql(QString::fromUtf8(sql));
        if (bind) {
            bind(q);
        }
        data::DataSet set = q.open();
        // A wrong row count is reported with the statement but does not stop the helper, which
        // goes on to read the first column.
        EXPECT_EQ(set.recordCount(), 1) << sql;
        return set.value(0);
    }

    // For statements without a result to check. On SQLite this includes the SELECT form of the
    // setters, which execSql runs as well.
    void run(const char* sql, const std::function<void(data::Query&)>& bind = {}) {
        data::Query q(connection);
        q.setSql(QString::fromUtf8(sql));
        if (bind) {
            bind(q);
        }
        q.execSql();
    }

    // The role is always VELNA_USER and only the password varies. A refusal reaches the caller as
    // the exception thrown by execSql.
    void setRole(const QString& password) {
        run(calls().setRole, [&](data::Query& q) {
            q.paramByName(u"ROLE").setAsString(QStringLiteral("VELNA_USER"));
            q.paramByName(u"PW").setAsString(password);
        });
    }

    // Opened by SetUp. Calling open() on it again starts a new session, which several tests use to
    // show that session state is gone.
    data::Connection connection;
};

TEST_P(HostRoutines, CompanyIsHeldBySessionUntilReconnect) {
    EXPECT_TRUE(answer(calls().getEmpresa).isNull());
    // Bound as a float here and as an integer below: the routine has to take both, and the second
    // value replaces the first.
    run(calls().setEmpresa, [](data::Query& q) { q.paramByName(u"N").setAsFloat(12); });
    EXPECT_EQ(answer(calls().getEmpresa).toDouble(), 12.0);
    run(calls().setEmpresa, [](data::Query& q) { q.paramByName(u"N").setAsInteger(7); });
    EXPECT_EQ(answer(calls().getEmpresa).toDouble(), 7.0);

    // Opened while the first session still holds company 7, so a value kept per database or per
    // process would show up here.
    data::Connection other;
    connectAsTestUser(*databases()[GetParam()], other);
    data::Query q(other);
    q.setSql(QString::fromUtf8(calls().getEmpresa));
    EXPECT_TRUE(q.open().value(0).isNull()) << "another session has a company of its own";

    // Reopening the same object must lose the 7, just as a new login would.
    connection.open();
    EXPECT_TRUE(answer(calls().getEmpresa).isNull());
}

TEST_P(HostRoutines, NlsParametersRecordThatTheyRan) {
    EXPECT_EQ(answer(calls().nlsSet).toInt(), 0);
    run(calls().setNls);
    EXPECT_EQ(answer(calls().nlsSet).toInt(), 1);
    // The flag belongs to the session too, so it falls back to 0 after the reconnect.
    connection.open();
    EXPECT_EQ(answer(calls().nlsSet).toInt(), 0);
}

TEST_P(HostRoutines, PermissionFollowsTheLoginUserWithoutRegardToCase) {
    struct Case {
        QVariant company;
        int expected;
    };
    // Company 1 is granted to the login, company 2 only to OUTRO, and company 3 has no row at all.
    // The last case is a null that still has the type double.
    const Case cases[] = {
        {1.0, 1}, {2.0, 0}, {3.0, 0}, {QVariant(QMetaType::fromType<double>()), 0}};
    for (const Case& c : cases) {
        const QVariant r = answer(calls().permissao, [&](data::Query& q) {
            // The type is set explicitly so that the null case goes out as a float parameter like
            // the others.
            q.paramByName(u"C").setDataType(data::ParamType::Float);
            q.paramByName(u"C").setValue(c.company);
        });
        EXPECT_EQ(r.toInt(), c.expected) << c.company.toString().toStdString();
    }
    // The session reports the user in the login's own spelling, although the permission row that
    // matched above is in capitals.
    EXPECT_EQ(answer(calls().user).toString(), testUser());
}

TEST_P(HostRoutines, InvoicesOfAnOrderAscendingJoinedBySlash) {
    struct Case {
        double order;
        QString expected;  // null when the order has no valid outgoing invoice
    };
    // Order 10 has five invoices: 1204, 1203 in two series, 999 cancelled ('C') and 500 incoming
    // ('E'). Dropping the last two and the repeat leaves 1203 and 1204 in ascending order.
    const Case cases[] = {
        {10, QStringLiteral("1203/1204")},  // cancelled, incoming and repeated numbers left out
        {11, QString()},                    // its only invoice was cancelled
        {12, QStringLiteral("77")},
        {99, QString()},  // no such order
    };
    for (const Case& c : cases) {
        const QVariant r =
            answer(calls().notas, [&](data::Query& q) { q.paramByName(u"P").setAsFloat(c.order); });
        // Null is compared separately because a null answer and an empty text both turn into
        // strings that compare equal in Qt.
        EXPECT_EQ(r.isNull(), c.expected.isNull()) << c.order;
        EXPECT_EQ(r.toString(), c.expected) << c.order;
    }
}

// The shipping statement asks for an order's invoices once per quarter, with
// the order key as a whole number; the answer follows every change all the
// same, made by this session or committed by another.
TEST_P(HostRoutines, InvoicesFollowEveryChangeOfTheOrder) {
    const auto atDay = [](data::Query& q) {
        if (auto* p = q.params().find(u"D")) {
            p->setAsDate(QDate(2024, 3, 5));
        }
    };
    // Sends the identical call each time with an integer key, so an answer remembered from an
    // earlier call would be caught.
    const auto invoices = [&] {
        return answer(calls().notas, [](data::Query& q) { q.paramByName(u"P").setAsInteger(13); });
    };
    run("INSERT INTO VELNA_VEN.PEDIDO (SEQUENCIAL_PEDIDO, NUMERO_PEDIDO, CODIGO_EMPRESA, "
        "CODIGO_CLIENTE, DATA_PEDIDO, SITUACAO) VALUES (13, '13', 1, 1, :D, 'F')",
        atDay);
    // The order exists by now but has no invoice, which gives null just like an unknown order.
    EXPECT_TRUE(invoices().isNull());
    run("INSERT INTO VELNA_FIS.NOTA_FISCAL (ID_NOTA_FISCAL, CODIGO_EMPRESA, NUMERO_NOTA, SERIE, "
        "TIPO_NOTA, SITUACAO, DATA_EMISSAO, SEQUENCIAL_PEDIDO) VALUES "
        "(20, 1, 2001, '1', 'S', 'N', :D, 13)",
        atDay);
    EXPECT_EQ(invoices().toString(), QStringLiteral("2001"));

    // The test's own session stays open while this second one writes, so the next answers must
    // reflect changes it did not make itself.
    data::Connection other;
    connectAsTestUser(db(), other);
    data::Query q(other);
    q.setSql(QStringLiteral(
        "INSERT INTO VELNA_FIS.NOTA_FISCAL (ID_NOTA_FISCAL, CODIGO_EMPRESA, NUMERO_NOTA, SERIE, "
        "TIPO_NOTA, SITUACAO, DATA_EMISSAO, SEQUENCIAL_PEDIDO) VALUES "
        "(21, 1, 1999, '1', 'S', 'N', :D, 13)"));
    atDay(q);
    q.execSql();
    // Invoice 1999 was added after 2001 yet comes first: the order is by number, not by insertion.
    EXPECT_EQ(invoices().toString(), QStringLiteral("1999/2001")) << "another session's invoice";
    q.setSql(QStringLiteral(
        "UPDATE VELNA_FIS.NOTA_FISCAL SET SITUACAO = 'C' WHERE ID_NOTA_FISCAL = 20"));
    q.execSql();
    EXPECT_EQ(invoices().toString(), QStringLiteral("1999")) << "cancelled by another session";
}

TEST_P(HostRoutines, ConformityBySideAndShippedLot) {
    struct Case {
        double record;
        const char* side;
        QVariant lot;
        QString expected;
    };
    // A null with a type, standing for a carcass not tied to any shipped lot; only the verdicts
    // without a lot then count.
    const QVariant noLot(QMetaType::fromType<double>());
    // Side A conforms to CHN, MI and UE, and side B to HIL, MI and UE, so "AB" keeps only MI and
    // UE. Lot 101 has a negative MI verdict for side A, which takes MI from "A" and also from
    // "AB", leaving UE. Lower-case "a" counts as "A", and an unknown side gives null.
    const Case cases[] = {
        {7, "A", 100.0, QStringLiteral("CHN/MI/UE")},  // no abbreviation, nothing to show
        {7, "B", 100.0, QStringLiteral("HIL/MI/UE")},
        {7, "AB", 100.0, QStringLiteral("MI/UE")},  // both sides must conform
        {7, "A", 101.0, QStringLiteral("CHN/UE")},  // this lot lost MI
        {7, "AB", 101.0, QStringLiteral("UE")},
        {7, "A", noLot, QStringLiteral("CHN/MI/UE")},
        {7, "a", 100.0, QStringLiteral("CHN/MI/UE")},
        {7, "X", 100.0, QString()},
        {8, "AB", 100.0, QString()},  // never judged
    };
    // SQLite answers a carcass named by a number from its verdicts read once,
    // and one named otherwise from the rule's statement: both alike.
    const bool lite = GetParam() == TestBackend::Sqlite;
    // SQLite runs the table twice, first with the record as a number and then as text, to reach
    // both ways of answering. PostgreSQL runs it once, with the number.
    for (const bool asText : lite ? std::vector<bool>{false, true} : std::vector<bool>{false}) {
        for (const Case& c : cases) {
            const QVariant r = answer(calls().destino, [&](data::Query& q) {
                if (asText) {
                    // QString::number turns 7.0 into "7", without a decimal part, so the text
                    // names the same record.
                    q.paramByName(u"R").setAsString(QString::number(c.record));
                } else {
                    q.paramByName(u"R").setAsFloat(c.record);
                }
                q.paramByName(u"B").setAsString(QString::fromUtf8(c.side));
                // Fixes the parameter type before the value, since the lot is null in one of the
                // cases.
                q.paramByName(u"L").setDataType(data::ParamType::Float);
                q.paramByName(u"L").setValue(c.lot);
            });
            // Names the side, the lot and the form of the key, because one loop body serves all
            // cases and a bare mismatch would not tell which one failed.
            const std::string what = std::string(c.side) + " " + c.lot.toString().toStdString() +
                                     (asText ? " (carcass as text)" : "");
            EXPECT_EQ(r.isNull(), c.expected.isNull()) << what;
            EXPECT_EQ(r.toString(), c.expected) << what;
        }
    }
}

// The list follows every change of the carcass's verdicts, made by this
// session or committed by another, though SQLite reads them once per carcass.
TEST_P(HostRoutines, ConformityFollowsEveryChangeOfTheVerdicts) {
    // Asks for side A of record 7 with an integer key, leaving only the lot to the caller.
    const auto list = [&](double lot) {
        return answer(calls().destino, [&](data::Query& q) {
            q.paramByName(u"R").setAsInteger(7);
            q.paramByName(u"B").setAsString(QStringLiteral("A"));
            q.paramByName(u"L").setAsFloat(lot);
        });
    };
    EXPECT_EQ(list(100).toString(), QStringLiteral("CHN/MI/UE"));
    // Row 50 is a negative UE verdict for lot 100 alone. The general UE verdict in row 1 still
    // stands, yet the one for the lot wins and UE leaves the list.
    run("INSERT INTO VELNA_PEC.CONFORMIDADE_CARCACA (ID_CONFORMIDADE_CARCACA, "
        "ID_REGISTRO_ABATE, BANDA, ID_DESTINO_ABATE, ID_LOTE_ENTRADA, CONFORME) VALUES "
        "(50, 7, 1, 1, 100, 0)");
    EXPECT_EQ(list(100).toString(), QStringLiteral("CHN/MI")) << "withdrawn by this session";

    data::Connection other;
    connectAsTestUser(db(), other);
    data::Query q(other);
    // Deleting row 50 brings UE back, and deleting row 2 removes side A's only CHN verdict, so
    // both an addition and a loss must show in one answer.
    q.setSql(
        QStringLiteral("DELETE FROM VELNA_PEC.CONFORMIDADE_CARCACA "
                       "WHERE ID_CONFORMIDADE_CARCACA IN (50, 2)"));
    q.execSql();
    EXPECT_EQ(list(100).toString(), QStringLiteral("MI/UE")) << "changed by another session";
    // Puts row 2 back as the fixture had it, because the database is shared and
    // ConformityBySideAndShippedLot expects CHN in whatever order the tests run. The checks above
    // are EXPECT, not ASSERT, so a mismatch there does not skip this repair.
    q.setSql(QStringLiteral(
        "INSERT INTO VELNA_PEC.CONFORMIDADE_CARCACA (ID_CONFORMIDADE_CARCACA, "
        "ID_REGISTRO_ABATE, BANDA, ID_DESTINO_ABATE, ID_LOTE_ENTRADA, CONFORME) VALUES "
        "(2, 7, 1, 2, NULL, 1)"));
    q.execSql();
    EXPECT_EQ(list(100).toString(), QStringLiteral("CHN/MI/UE"));
}

TEST_P(HostRoutines, RoleNeedsItsPasswordAndNeverEchoesIt) {
    EXPECT_EQ(answer(calls().roleEnabled).toInt(), 0);
    const QString wrong = QStringLiteral("nao-e-esta-9q");
    // The error text must name the role but contain neither the password that was tried nor the
    // real one.
    try {
        setRole(wrong);
        FAIL() << "a wrong password enabled the role";
    } catch (const data::DatabaseError& e) {
        EXPECT_FALSE(e.message().contains(wrong)) << e.message().toStdString();
        EXPECT_FALSE(e.message().contains(db().rolePassword())) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("VELNA_USER")))
            << e.message().toStdString();
    }
    // A refused attempt must leave the session as it was, with the role still off.
    EXPECT_EQ(answer(calls().roleEnabled).toInt(), 0);

    setRole(db().rolePassword());
    EXPECT_EQ(answer(calls().roleEnabled).toInt(), 1);
    // with the role enabled the routines still answer
    EXPECT_EQ(answer(calls().notas, [](data::Query& q) { q.paramByName(u"P").setAsFloat(12); })
                  .toString(),
              QStringLiteral("77"));
}

// Grants exist only on PostgreSQL: a SQLite file has none.
class HostGrants : public HostRoutines {};

// The role is enabled first, so both reads run with its rights: the company table gives the
// fixture's two rows, while the table of password hashes must raise an error.
TEST_P(HostGrants, EnabledRoleReadsHostTablesButNotThePasswordHashes) {
    setRole(db().rolePassword());
    EXPECT_EQ(answer("SELECT COUNT(*) AS R FROM VELNA_FIS.EMPRESA").toInt(), 2);
    EXPECT_THROW(answer("SELECT COUNT(*) AS R FROM VELNA.PAPEL_SENHA"), data::DatabaseError);
}

// The role password is checked only for a member of the role: anyone else
// gets no answer to try guesses against. The hash is bcrypt's, which pgcrypto
// checks.
TEST_P(HostGrants, OnlyAMemberOfTheRoleGetsThePasswordChecked) {
    data::Connection& admin = db().admin();
    // PostgreSQL roles belong to the whole server and not to one database, so the process id keeps
    // test processes running at the same time from colliding over names.
    const QString suffix = QString::number(QCoreApplication::applicationPid());
    // Kept in lower case because the script below uses the names unquoted, which PostgreSQL folds
    // to lower case, while the login passes them exactly as written.
    const QString member = QStringLiteral("velna_membro_") + suffix;
    const QString outsider = QStringLiteral("velna_fora_") + suffix;
    // Drops come first in case an interrupted run with the same process id left the roles behind.
    // NOINHERIT means that membership alone does not give the member the role's rights, so the
    // table read at the end depends on the role being enabled.
    admin.executeScript(QStringLiteral("DROP ROLE IF EXISTS %1; DROP ROLE IF EXISTS %2;"
                                       "CREATE ROLE %1 LOGIN NOINHERIT PASSWORD 'Login-Membro-1';"
                                       "GRANT velna_user TO %1;"
                                       "CREATE ROLE %2 LOGIN PASSWORD 'Login-Fora-2'")
                            .arg(member, outsider));
    {
        data::Query hash(admin);
        hash.setSql(QStringLiteral("SELECT hash FROM velna.papel_senha"));
        EXPECT_TRUE(hash.open().field(0).asString().startsWith(QStringLiteral("$2a$")));
    }
    // Logs in to the same server and database as the fixture but under a given user, since the
    // outcome depends on who asks.
    const auto loginAs = [this](data::Connection& c, const QString& user, const char* password) {
        c.setServerName(db().nativeServerName());
        c.setUserName(user);
        c.setPassword(QString::fromUtf8(password));
        c.open();
    };
    // Calls the password check directly, so its plain yes or no can be seen apart from the error
    // that set_role raises.
    const auto check = [](data::Connection& c, const QString& password) {
        data::Query q(c);
        q.setSql(QStringLiteral("SELECT velna.confere_senha_papel('VELNA_USER', :PW) AS OK"));
        q.paramByName(u"PW").setAsString(password);
        return q.open().field(0).value().toBool();
    };
    const auto enable = [](data::Connection& c, const QString& password) {
        data::Query q(c);
        q.setSql(QStringLiteral("CALL velna.set_role('VELNA_USER', :PW)"));
        q.paramByName(u"PW").setAsString(password);
        q.execSql();
    };
    {
        data::Connection c;
        loginAs(c, outsider, "Login-Fora-2");
        // The password is the right one, yet an outsider gets false, the same answer a wrong
        // password would get.
        EXPECT_FALSE(check(c, db().rolePassword()));
        try {
            enable(c, db().rolePassword());
            // Records the failure without returning, unlike FAIL, so the test still reaches the
            // statement that drops the roles.
            ADD_FAILURE() << "a login outside the role enabled it";
        } catch (const data::DatabaseError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("não é membro")))
                << e.message().toStdString();
        }
    }
    {
        data::Connection c;
        loginAs(c, member, "Login-Membro-1");
        EXPECT_TRUE(check(c, db().rolePassword()));
        // One extra character after the real password has to be enough for a refusal.
        EXPECT_FALSE(check(c, db().rolePassword() + u'x'));
        EXPECT_THROW(enable(c, QStringLiteral("errada")), data::DatabaseError);
        enable(c, db().rolePassword());
        // Runs in the session that has just enabled the role, after an earlier failed attempt in
        // it, and so shows that the failure did not block the later success.
        data::Query q(c);
        q.setSql(QStringLiteral("SELECT COUNT(*) AS R FROM VELNA_FIS.EMPRESA"));
        EXPECT_EQ(q.open().field(0).asInteger(), 2);
    }
    // Needed because the roles would outlive the test database. It comes after the inner blocks,
    // when the connections of both logins are gone.
    admin.executeScript(QStringLiteral("DROP ROLE %1; DROP ROLE %2").arg(member, outsider));
}

// The same hash checks the password on both backends, and nothing else does.
TEST(RolePasswordHash, IsASaltedBcryptHashThatChecksOnlyItsPassword) {
    // The second argument is bcrypt's cost, a power of two: 4 means 16 rounds, the lowest bcrypt
    // allows, which keeps the test quick. It appears in the hash as "04".
    const QString a = rolePasswordHash(QStringLiteral("Senha do Papel 1"), 4);
    const QString b = rolePasswordHash(QStringLiteral("Senha do Papel 1"), 4);
    EXPECT_TRUE(a.startsWith(QStringLiteral("$2a$04$"))) << a.toStdString();
    // A bcrypt hash has 7 characters of prefix and cost, 22 of salt and 31 of digest, 60 in all.
    EXPECT_EQ(a.size(), 60);
    EXPECT_NE(a, b);  // each with its own salt
    EXPECT_TRUE(rolePasswordMatches(QStringLiteral("Senha do Papel 1"), a.toLatin1()));
    EXPECT_TRUE(rolePasswordMatches(QStringLiteral("Senha do Papel 1"), b.toLatin1()));
    // A different digit, different letter case and an empty password must all fail against the
    // same hash.
    for (const char* other : {"Senha do Papel 2", "senha do papel 1", ""}) {
        EXPECT_FALSE(rolePasswordMatches(QString::fromUtf8(other), a.toLatin1())) << other;
    }
    // a stored value of another form never matches, not even its own text
    for (const char* stored :
         {"", "abc", "$1$abc$", "$2b$04$abcdefghijklmnopqrstuuPp7HPfoAs8I2dCQCQ/fW7zEJv8I8C8e"}) {
        // The stored value is passed as the password too, so falling back to a comparison of plain
        // text would show up as a match.
        EXPECT_FALSE(rolePasswordMatches(QString::fromUtf8(stored), QByteArray(stored))) << stored;
    }
    // Without a cost argument the hash is made with cost 10.
    EXPECT_TRUE(rolePasswordHash(QStringLiteral("x")).startsWith(QStringLiteral("$2a$10$")));
}

// SetUp has already built the database this connection leads to, so a second creation must throw
// instead of running over the existing one.
TEST_P(HostRoutines, CreatingTwiceIsRefused) {
    EXPECT_THROW(createHostDatabase(connection, db().rolePassword()), data::DataError);
}

// Runs each HostRoutines test once per backend, with backendName supplying the suffix of the
// test's name.
INSTANTIATE_TEST_SUITE_P(Backends, HostRoutines,
                         ::testing::Values(TestBackend::Sqlite, TestBackend::Postgres),
                         velna::test::backendName);
// HostGrants inherits the fixture's helpers but not the tests written for HostRoutines, so only
// its own tests run here.
INSTANTIATE_TEST_SUITE_P(Backends, HostGrants, ::testing::Values(TestBackend::Postgres),
                         velna::test::backendName);

}  // namespace
}  // namespace velna::hostdb::test
