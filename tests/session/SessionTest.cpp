/*
 * Runs the session layer against real databases. The fixture creates a host database and a library
 * object for a test, DBSyncXE connects from parameter text or a set of values, and the checks then
 * ask the library, or query the library's own connection, for the outcome. Rows are seeded through
 * the fixture's separate admin connection. The role password travels in VELNA_ROLE_PASSWORD, which
 * is state of the whole process, so it has to be set before a connect and removed after the test.
 * A final test without the fixture covers the ODBC route for an Oracle service name.
 */
#include "platform/data/Errors.h"
#include "platform/data/Query.h"
#include "session/ConnectionText.h"
#include "session/U_FuncoesBanco.h"
#include "session/U_Global_Library.h"
#include "support/HostDatabases.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace velna::host {
namespace {

using test::TestBackend;

// The session's current company and whether the language settings ran.
struct SessionState {
    // Kept as a QVariant so that a session where no company was set (null) stays distinct from
    // company 0.
    QVariant company;
    qint64 nls = 0;
};

// Asks the database session behind the given connection, so the answer shows what the server side
// holds and not what the library remembers. SQLite function names take no schema prefix, so there
// the schema is joined to the name with an underscore.
SessionState sessionState(data::Connection& c) {
    data::Query q(c);
    q.setSql(c.backend() == data::Backend::Postgres
                 ? QStringLiteral("SELECT velna.pkg_velna_get_empresa() AS EMPRESA, "
                                  "velna.nls_parameters_set() AS NLS")
                 : QStringLiteral("SELECT velna_pkg_velna_get_empresa() AS EMPRESA, "
                                  "velna_nls_parameters_set() AS NLS"));
    // Both statements use the same two aliases, which lets one pair of reads serve either backend.
    data::DataSet set = q.open();
    return {set.fieldByName(u"EMPRESA").value(), set.fieldByName(u"NLS").asInteger()};
}

class Session : public ::testing::TestWithParam<TestBackend> {
  protected:
    // The PostgreSQL requirement comes first because building the HostDatabase already uses the
    // test server. The password must be in the environment before a test calls DBSyncXE, since the
    // connect set-up needs it.
    void SetUp() override {
        if (test::onPostgres(GetParam())) {
            VELNA_REQUIRE_PG();
        }
        db = std::make_unique<test::HostDatabase>(GetParam());
        qputenv("VELNA_ROLE_PASSWORD", db->rolePassword().toUtf8());
        library = std::make_unique<TGlobal_Library>(u',');
    }
    // The library goes first so that its connection is gone before the database under it is
    // removed. GoogleTest also calls this when SetUp stopped early; resetting an empty pointer
    // does nothing.
    void TearDown() override {
        library.reset();
        db.reset();
        qunsetenv("VELNA_ROLE_PASSWORD");
    }
    // Writes through the admin connection, so a test can seed rows before or after the library
    // connects.
    void exec(const QString& sql) { db->admin().executeScript(sql); }

    std::unique_ptr<test::HostDatabase> db;
    std::unique_ptr<TGlobal_Library> library;
};

TEST_P(Session, DefaultCompanyBecomesCurrentAfterConnect) {
    struct Case {
        const char* company;  // null: no DEFAULT COMPANY line
        QVariant expected;
    };
    // A missing, empty or non-numeric company all end as company 0 and do not fail the connect,
    // while "7,5" is read with a decimal comma as 7.5.
    const Case cases[] = {{"12", 12.0}, {nullptr, 0.0}, {"doze", 0.0}, {"", 0.0}, {"7,5", 7.5}};
    for (const Case& c : cases) {
        // nullptr becomes a null QString, for which parameterText leaves the line out; "" becomes
        // an empty but non-null one, which writes "DEFAULT COMPANY=" with nothing after it.
        DBSyncXE(*library, db->parameterText(c.company ? QString::fromUtf8(c.company) : QString()));
        const SessionState state = sessionState(library->DBXConnection);
        EXPECT_DOUBLE_EQ(state.company.toDouble(), c.expected.toDouble())
            << (c.company ? c.company : "absent");
        EXPECT_EQ(state.nls, 1);
    }
}

TEST_P(Session, SetEmpresaLastsUntilTheNextConnect) {
    DBSyncXE(*library, db->parameterText(QStringLiteral("12")));
    // Changes the company of the open session and leaves the DEFAULT COMPANY parameter at 12,
    // which is what the reopen below falls back on.
    SetEmpresa(*library, 7);
    EXPECT_DOUBLE_EQ(sessionState(library->DBXConnection).company.toDouble(), 7);
    // Opening again runs the after-connect set-up once more, so the 7 gives way to the 12 still
    // held in the parameters.
    library->DBXConnection.open();
    EXPECT_DOUBLE_EQ(sessionState(library->DBXConnection).company.toDouble(), 12);
    EXPECT_EQ(library->DBXConnection.params().value(u"DEFAULT COMPANY"), QStringLiteral("12"));
}

TEST_P(Session, SetEmpresaRefusesWhatIsNotAWholeNumber) {
    DBSyncXE(*library, db->parameterText(QStringLiteral("12")));
    // NaN and both infinities are not numbers a company can have; 1.5 and -0.25 show that a
    // fraction is refused, not rounded or cut to 1 or 0.
    const double refused[] = {std::nan(""), HUGE_VAL, -HUGE_VAL, 1.5, -0.25};
    for (const double code : refused) {
        try {
            SetEmpresa(*library, code);
            // ADD_FAILURE records the failure without leaving the loop, so the remaining values
            // are still tried.
            ADD_FAILURE() << "accepted " << code;
        } catch (const data::DataError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(u"número inteiro")) << e.what();
        }
        // A refused code must leave the session as it was, so the company from the connect is
        // still 12 after each attempt.
        EXPECT_DOUBLE_EQ(sessionState(library->DBXConnection).company.toDouble(), 12) << code;
    }
    // Whole numbers go through, whether or not the plant has such a company.
    for (const double code : {0.0, 3.0, 99.0, 1e9}) {
        SetEmpresa(*library, code);
        EXPECT_DOUBLE_EQ(sessionState(library->DBXConnection).company.toDouble(), code);
    }
}

TEST_P(Session, WrongRolePasswordStopsTheSetUpAtItsFirstStep) {
    const QString wrong = QStringLiteral("senha-Errada-123");
    // Replaces the right password that SetUp put there; TearDown removes the variable whichever
    // value it holds.
    qputenv("VELNA_ROLE_PASSWORD", wrong.toUtf8());
    try {
        DBSyncXE(*library, db->parameterText(QStringLiteral("12")));
        FAIL() << "expected the connect to fail";
    } catch (const data::DataError& e) {
        // The password must not appear in either form of the error text, because such messages can
        // end up on screen or in a log.
        EXPECT_FALSE(e.message().contains(wrong)) << e.message().toStdString();
        EXPECT_FALSE(QString::fromUtf8(e.what()).contains(wrong));
    }
    // A set-up that fails after the database accepted the login must not leave a half-prepared
    // session open.
    EXPECT_FALSE(library->DBXConnection.connected());
    // the parameters written stay on the connection
    EXPECT_EQ(library->DBXConnection.params().value(u"DEFAULT COMPANY"), QStringLiteral("12"));

    // The same set-up on a session that stays open shows the later steps did not run.
    data::Connection plain;
    // This connection is not the library's, so opening it does not run the set-up. The test calls
    // the handler itself and can still query the session after the handler throws.
    db->configure(plain);
    plain.params().setValue(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("12"));
    plain.open();
    EXPECT_THROW(library->DBXConnectionAfterConnect(plain), data::DatabaseError);
    const SessionState state = sessionState(plain);
    // Null and not 0: the company step was never reached, although DEFAULT COMPANY was given as
    // 12. The language settings, still 0, did not run either.
    EXPECT_TRUE(state.company.isNull());
    EXPECT_EQ(state.nls, 0);
}

TEST_P(Session, AMissingRolePasswordSettingSaysWhereItIsRead) {
    QTemporaryDir dir;
    const QString noKey = dir.filePath(QStringLiteral("sem-chave.ini"));
    QFile file(noKey);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A well-formed file with another key, so that the failure can come from the missing key
    // alone.
    file.write("[General]\nOutra=1\n");
    file.close();
    const struct {
        QString settings;
        const char* why;
    } cases[] = {
        {dir.filePath(QStringLiteral("nenhum.ini")), "o arquivo não existe"},
        {dir.path(), "o arquivo não pôde ser lido"},
        {noKey, "o arquivo não tem a chave"},
    };
    // SetUp put the password in the environment; it has to go so that the lookup turns to the
    // settings file.
    qunsetenv("VELNA_ROLE_PASSWORD");
    for (const auto& c : cases) {
        // The three cases are a path where nothing exists, a directory, which exists but cannot be
        // read as a file, and a readable file without the key. Each must give its own reason and
        // name the path.
        qputenv("VELNA_SETTINGS_FILE", QFile::encodeName(c.settings));
        try {
            DBSyncXE(*library, db->parameterText(QStringLiteral("1")));
            ADD_FAILURE() << "expected the connect to fail";
        } catch (const data::DataError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("não está configurada")))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(c.settings)) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.why)))
                << e.message().toStdString();
            // A password that was never configured must not be reported as a wrong one, which
            // would send the reader to the wrong place.
            EXPECT_FALSE(e.message().contains(QStringLiteral("senha inválida")));
        }
        EXPECT_FALSE(library->DBXConnection.connected());
    }
    // The fixture does not clear this variable, and later tests in the process would otherwise
    // look for settings in this test's temporary directory.
    qunsetenv("VELNA_SETTINGS_FILE");
}

TEST_P(Session, ADatabaseWithoutTheHostsObjectsSaysSo) {
    const test::ScratchDatabase empty(GetParam());
    HostConnection values;
    values.serverName = empty.serverName();
    values.userName = QStringLiteral("ana");
    // PostgreSQL needs a login the server accepts; with "ana" the connect would fail there, before
    // the check for the host's objects. The SQLite case keeps "ana" and no password.
    if (GetParam() == TestBackend::Postgres || GetParam() == TestBackend::OdbcPostgres) {
        values.userName = test::pgServer()->user;
        values.password = test::pgServer()->password;
    }
    try {
        DBSyncXE(*library, values);
        FAIL() << "expected the connect to fail";
    } catch (const data::DataError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("não tem os objetos do sistema VELNA")))
            << e.message().toStdString();
    }
}

TEST_P(Session, ConnectionValuesWithALineBreakAreRefused) {
    HostConnection values;
    values.serverName = db->serverName();
    // Parameter text holds one NAME=value pair per line, so this value would turn into a second
    // USER NAME line and change the user.
    values.userName = QStringLiteral("ana\nUSER NAME=SUPERVISOR");
    EXPECT_THROW(DBSyncXE(*library, values), data::DataError);
    EXPECT_FALSE(library->DBXConnection.connected());
    // The user name is still empty, so the values are refused before any part of them is stored on
    // the connection.
    EXPECT_TRUE(library->DBXConnection.userName().isEmpty());
}

TEST_P(Session, ValueLookupsReturnTextOrNull) {
    exec(
        QStringLiteral("INSERT INTO VELNA_PCP.FAMILIA (ID_FAMILIA, CODIGO_FAMILIA, DESCRICAO, "
                       "REFERENCIA_RASTREABILIDADE, ATIVO)"
                       " VALUES (1, 10, 'Traseiro', 1, 1), (2, 20, 'Dianteiro', 3, 1), (3, 30, "
                       "'Ponta de Agulha', 2, 1),"
                       " (4, 40, 'Traseiro Especial', 1, 1), (5, 50, 'Miúdos', NULL, 0)"));
    DBSyncXE(*library, db->parameterText(QStringLiteral("1")));
    const QString table = QStringLiteral("velna_pcp.familia");
    // The arguments are the table, the column to return, the column to match, an optional further
    // condition and the value to match. No family has code 99, so the result is null.
    const QVariant none = GetValorCampo(*library, table, QStringLiteral("DESCRICAO"),
                                        QStringLiteral("CODIGO_FAMILIA"), QString(), 99);
    EXPECT_TRUE(none.isNull());
    // The double 30.0 matches the stored code 30, and the numeric column comes back as the text
    // "2".
    const QVariant number =
        GetValorCampo(*library, table, QStringLiteral("REFERENCIA_RASTREABILIDADE"),
                      QStringLiteral("CODIGO_FAMILIA"), QString(), 30.0);
    EXPECT_EQ(number.typeId(), QMetaType::QString);
    EXPECT_EQ(number.toString(), QStringLiteral("2"));
    // Family 50 exists but its column is NULL. The result is the same as for a missing row, so a
    // caller cannot tell the two apart.
    const QVariant nullColumn =
        GetValorCampo(*library, table, QStringLiteral("REFERENCIA_RASTREABILIDADE"),
                      QStringLiteral("CODIGO_FAMILIA"), QString(), 50);
    EXPECT_TRUE(nullColumn.isNull());
    // Rows 1 and 4 both have reference 1 and ATIVO = 1. No order is promised between them, so
    // either description is accepted.
    const QVariant several =
        GetValorCampo(*library, table, QStringLiteral("DESCRICAO"),
                      QStringLiteral("REFERENCIA_RASTREABILIDADE"), QStringLiteral("ATIVO = 1"), 1);
    EXPECT_TRUE(several.toString() == QStringLiteral("Traseiro") ||
                several.toString() == QStringLiteral("Traseiro Especial"))
        << several.toString().toStdString();
    // a typed value is bound, never spliced into the statement
    const QVariant quoted =
        GetValorCampo(*library, table, QStringLiteral("DESCRICAO"), QStringLiteral("DESCRICAO"),
                      QString(), QStringLiteral("x' OR '1'='1"));
    // Put into the statement as text, the value would make the condition true for all five rows
    // and return a description; bound, it is compared as one odd string and matches none.
    EXPECT_TRUE(quoted.isNull());
    exec(QStringLiteral(
        "INSERT INTO VELNA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'Boa Vista')"));
    exec(QStringLiteral(
        "INSERT INTO VELNA_VEN.ROMANEIO (SEQUENCIAL_ROMANEIO, CODIGO_EMPRESA, DATA) VALUES"
        " (900, 1, '2024-03-05 00:00:00'), (901, 1, '2024-03-06 14:30:00')"));
    const QString romaneio = QStringLiteral("VELNA_VEN.ROMANEIO");
    // A time of midnight is left off, so the text is the date alone. The key is given as the text
    // "900" and still matches the numeric column.
    EXPECT_EQ(GetValorCampo(*library, romaneio, QStringLiteral("DATA"),
                            QStringLiteral("SEQUENCIAL_ROMANEIO"), QString(), QStringLiteral("900"))
                  .toString(),
              QStringLiteral("05/03/2024"));
    // Any other time is kept: 14:30 on 6 March gives the date followed by 14:30:00.
    EXPECT_EQ(GetValorCampo(*library, romaneio, QStringLiteral("DATA"),
                            QStringLiteral("SEQUENCIAL_ROMANEIO"), QString(), 901)
                  .toString(),
              QStringLiteral("06/03/2024 14:30:00"));
    // A column argument that is more than a plain name raises DataError, whereas the well-formed
    // but unknown table below gets as far as the database and raises DatabaseError.
    EXPECT_THROW(GetValorCampo(*library, table, QStringLiteral("DESCRICAO FROM X --"),
                               QStringLiteral("CODIGO_FAMILIA"), QString(), 10),
                 data::DataError);
    EXPECT_THROW(GetValorCampo(*library, QStringLiteral("velna_pcp.nao_existe"),
                               QStringLiteral("A"), QStringLiteral("B"), QString(), 1),
                 data::DatabaseError);
}

TEST_P(Session, ConfigurationValueKeepsItsTypeAndNull) {
    DBSyncXE(*library, db->parameterText(QStringLiteral("1")));
    // The configuration table has no row yet, which gives null just as the NULL column does
    // further down.
    EXPECT_TRUE(GetConfiguracao(*library, QStringLiteral("GERAR_ESTOQUE_ABATE")).isNull());
    exec(QStringLiteral(
        "INSERT INTO VELNA.CONFIG_VELNA (ID_CONFIG, NOME_PLANTA, GERAR_ESTOQUE_ABATE)"
        " VALUES (1, 'Planta Boa Vista', NULL)"));
    EXPECT_TRUE(GetConfiguracao(*library, QStringLiteral("GERAR_ESTOQUE_ABATE")).isNull());
    // Changed through the other connection with no reconnect, so the next read shows that the
    // value is fetched anew and not kept from the earlier call.
    exec(QStringLiteral("UPDATE VELNA.CONFIG_VELNA SET GERAR_ESTOQUE_ABATE = 'P'"));
    EXPECT_EQ(GetConfiguracao(*library, QStringLiteral("GERAR_ESTOQUE_ABATE")).toString(),
              QStringLiteral("P"));
    const QVariant id = GetConfiguracao(*library, QStringLiteral("ID_CONFIG"));
    // Unlike GetValorCampo, which returns text, this lookup keeps the column's own type.
    EXPECT_EQ(id.typeId(), QMetaType::LongLong);
    EXPECT_THROW(GetConfiguracao(*library, QStringLiteral("COLUNA_INEXISTENTE")),
                 data::DatabaseError);
}

TEST_P(Session, CompanyLogoOnlyWhenItIsAReadableBitmap) {
    QImage logo(40, 20, QImage::Format_RGB32);
    logo.fill(Qt::darkGreen);
    QByteArray bmp;
    // The buffer writes straight into bmp, so the encoded image is in memory without a file.
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(logo.save(&buffer, "BMP"));
    exec(
        QStringLiteral("INSERT INTO VELNA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES"
                       " (1, 'Frigorífico Boa Vista Ltda'), (2, 'Frigorífico Serra Azul S.A.'),"
                       " (3, 'Carnes do Vale Ltda')"));
    // One statement serves both updates with new parameter values. Company 1 gets a real bitmap,
    // company 3 gets bytes that are no image, and company 2 keeps its empty column.
    data::Query set(db->admin());
    set.setSql(
        QStringLiteral("UPDATE VELNA_FIS.EMPRESA SET LOGOTIPO = :LOGO WHERE CODIGO_EMPRESA = :E"));
    set.paramByName(u"LOGO").setAsBlob(bmp);
    set.paramByName(u"E").setAsInteger(1);
    set.execSql();
    set.paramByName(u"LOGO").setAsBlob(QByteArray("not a bitmap"));
    set.paramByName(u"E").setAsInteger(3);
    set.execSql();

    DBSyncXE(*library, db->parameterText(QStringLiteral("1")));
    const std::optional<QImage> image = GetLogoEmpresa(*library);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->size(), QSize(40, 20));
    SetEmpresa(*library, 2);
    EXPECT_FALSE(GetLogoEmpresa(*library).has_value());
    SetEmpresa(*library, 3);
    EXPECT_FALSE(GetLogoEmpresa(*library).has_value());
    // With the connection closed the lookup gives no logo and does not throw.
    library->DBXConnection.close();
    EXPECT_FALSE(GetLogoEmpresa(*library).has_value());
}

TEST_P(Session, ServerDateIsTheServersClock) {
    DBSyncXE(*library, db->parameterText(QStringLiteral("1")));
    const QDateTime server = GetDataServidor(*library);
    ASSERT_TRUE(server.isValid());
    // The gap may run either way, hence qAbs, and two minutes allow for drift between the
    // machines. A value tagged with the wrong time zone would still fail: three hours off is 10800
    // seconds.
    EXPECT_LT(qAbs(server.secsTo(QDateTime::currentDateTime())), 120);
}

// Through ODBC only on PostgreSQL: a SQLite host database's routines are
// installed by the native driver, which libsqliteodbc cannot do.
INSTANTIATE_TEST_SUITE_P(Backends, Session,
                         ::testing::Values(TestBackend::Sqlite, TestBackend::Postgres,
                                           TestBackend::OdbcPostgres),
                         test::backendName);

// An Oracle service name goes to the ODBC driver the deployment names, with
// the attributes it adds; SQLite's ODBC driver stands in for Oracle's, and
// is refused once it shows what it reached.
TEST(OracleRoute, DeploymentSettingsChooseTheDriverAndItsAttributes) {
    // Returns the message of the failed connect. If the connect succeeds, a failure is recorded
    // and the empty result makes the callers' text checks fail too.
    const auto openWith = [](const char* driver, const QString& attributes) -> QString {
        qputenv("VELNA_ORACLE_ODBC_DRIVER", driver);
        qputenv("VELNA_ORACLE_ODBC_ATTRIBUTES", attributes.toUtf8());
        // The settings must be taken up in this constructor, because both variables are removed
        // again before DBSyncXE connects.
        TGlobal_Library library(u',');
        qunsetenv("VELNA_ORACLE_ODBC_DRIVER");
        qunsetenv("VELNA_ORACLE_ODBC_ATTRIBUTES");
        try {
            // PLANTA01 is a bare name, neither a file path nor a URI, which is what sends the
            // connect down the Oracle route.
            DBSyncXE(library, QStringLiteral("SERVER NAME=PLANTA01\r\nUSER NAME=velna\r\n"
                                             "PASSWORD=Segr3do-Oracle\r\n"));
        } catch (const data::DataError& e) {
            EXPECT_FALSE(e.message().contains(QStringLiteral("Segr3do")));
            return e.message();
        }
        ADD_FAILURE() << "expected the connect to fail";
        return {};
    };
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("oracle.sqlite"));
    const QString reached = openWith("SQLite3", QStringLiteral("Database=") + file);
    EXPECT_TRUE(reached.contains(QStringLiteral("chegou a um banco \"sqlite\"")))
        << reached.toStdString();
    // The SQLite driver creates a file it does not find, so its presence shows that the Database
    // attribute reached the driver.
    EXPECT_TRUE(QFileInfo::exists(file));
    const QString missing = openWith("Oracle 99 ODBC", QString());
    EXPECT_TRUE(missing.contains(QStringLiteral("\"Oracle 99 ODBC\""))) << missing.toStdString();
    // Besides the driver asked for, the message mentions SQLite3, one that is installed, so the
    // reader can see a name that would work.
    EXPECT_TRUE(missing.contains(QStringLiteral("SQLite3"))) << missing.toStdString();
}

}  // namespace
}  // namespace velna::host
