/*
 * Checks how a server name selects a driver and connection target, how Connection behaves when
 * opening, losing and reopening a session, and how the SQLite driver fills in what SQLite lacks.
 * The name, redaction and parameter tests call plain functions or small objects and need no
 * database. The rest open sessions on temporary SQLite files or on the test databases, mostly
 * through Connection and then Query. Failure tests look at the message as well as the exception,
 * because it must help the reader and still hide the password. Loaded libraries belong to the
 * whole process, so the client library test depends on what ran before it.
 */
#include "platform/data/Connection.h"
#include "platform/data/Errors.h"
#include "platform/data/Query.h"
#include "platform/data/drivers/sqlite/SqliteDriver.h"
#include "support/TestDatabases.h"

#include <QTemporaryDir>

#include <dlfcn.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

namespace velna::data {
namespace {

using test::pgServer;

TEST(ServerName, ChoosesTheDriver) {
    struct Case {
        const char* name;
        Backend backend;
        const char* database;
    };
    // The "sqlite:" prefix is cut from the database, while a PostgreSQL URI is kept whole for its
    // client library. A bare path is recognised by its ending in either case, so plant.DB is
    // SQLite. Names that fit none of these forms, such as ORCL or host:port/service, go to Oracle.
    const Case cases[] = {
        {"sqlite:/tmp/plant", Backend::Sqlite, "/tmp/plant"},
        {"/data/plant.sqlite", Backend::Sqlite, "/data/plant.sqlite"},
        {"plant.DB", Backend::Sqlite, "plant.DB"},
        {"postgresql://host/db", Backend::Postgres, "postgresql://host/db"},
        {"postgres://u@host:5433/db", Backend::Postgres, "postgres://u@host:5433/db"},
        {"ORCL", Backend::Oracle, "ORCL"},
        {"dbhost:1521/VELNA", Backend::Oracle, "dbhost:1521/VELNA"},
    };
    for (const Case& c : cases) {
        const ServerTarget t = parseServerName(QString::fromUtf8(c.name));
        EXPECT_EQ(t.backend, c.backend) << c.name;
        EXPECT_EQ(t.database, QString::fromUtf8(c.database)) << c.name;
    }
}

TEST(ServerName, MalformedNamesAreRefusedClearly) {
    for (const char* name : {"", "   ", "sqlite:", "mysql://host/db", "a\nb"}) {
        EXPECT_THROW(parseServerName(QString::fromUtf8(name)), DataError) << name;
    }
}

TEST(ServerName, OracleNameFailsOnOpenWithoutLeakingThePassword) {
    Connection c;
    c.setServerName(QStringLiteral("PLANTA01"));
    c.setPassword(QStringLiteral("s3cr3t-pw"));
    try {
        c.open();
        // FAIL records the failure and returns from the test instead of throwing, so the handler
        // below does not swallow it.
        FAIL() << "expected DataError";
    } catch (const DataError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Oracle"))) << e.message().toStdString();
        EXPECT_FALSE(e.message().contains(QStringLiteral("s3cr3t-pw")));
    }
    EXPECT_FALSE(c.connected());
}

// A connection string that gives the password twice: the driver takes the
// first, and a failed connect shows no name that holds it.
TEST(ServerName, ARepeatedPasswordKeyIsKeptOutOfTheFailure) {
    Connection c;
    // The password also stands as the server name, where an error text could repeat it. Masking
    // only the last PWD value, "other", would leave Hunter2xyz readable. The driver name must
    // survive the masking, so hiding the whole message would not pass either.
    c.setServerName(
        QStringLiteral("odbc: DRIVER={No Such Driver};SERVER=Hunter2xyz;PWD=Hunter2xyz;PWD=other"));
    try {
        c.open();
        FAIL() << "expected DataError";
    } catch (const DataError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("No Such Driver")))
            << e.message().toStdString();
        EXPECT_FALSE(e.message().contains(QStringLiteral("Hunter2"))) << e.message().toStdString();
    }
    EXPECT_FALSE(c.connected());
}

TEST(ServerName, OdbcConnectionStringsAndServiceNamesGoThroughOdbc) {
    // The prefix and the space after it are dropped, and the rest is handed on unchanged as the
    // connection string. A plain service name takes the ODBC route without any prefix, but a file
    // path does not.
    const ServerTarget odbc =
        parseServerName(QStringLiteral("odbc: DRIVER={SQLite3};Database=/tmp/p.db"));
    EXPECT_TRUE(odbc.odbc);
    EXPECT_EQ(odbc.database, QStringLiteral("DRIVER={SQLite3};Database=/tmp/p.db"));
    EXPECT_TRUE(parseServerName(QStringLiteral("PLANTA01")).odbc);
    EXPECT_FALSE(parseServerName(QStringLiteral("/tmp/p.db")).odbc);
    EXPECT_THROW(parseServerName(QStringLiteral("odbc:")), DataError);
    // Behind ODBC the connection string does not tell the dialect, so the backend comes from the
    // name of the database product. An unsupported product is an error, with no default dialect.
    EXPECT_EQ(backendOfDbms(QStringLiteral("PostgreSQL")), Backend::Postgres);
    EXPECT_EQ(backendOfDbms(QStringLiteral("SQLite")), Backend::Sqlite);
    EXPECT_EQ(backendOfDbms(QStringLiteral("Oracle")), Backend::Oracle);
    EXPECT_THROW(backendOfDbms(QStringLiteral("MySQL")), DataError);
}

TEST(ServerName, OracleServiceNameBecomesAConnectionStringForTheInstalledDriver) {
    // The list of installed drivers is an argument, so the test needs no Oracle driver on the
    // machine. The Oracle entry stands second, so simply taking the first driver would fail.
    const QStringList installed{QStringLiteral("PostgreSQL Unicode"),
                                QStringLiteral("Oracle 21 ODBC driver")};
    struct Case {
        const char* service;
        OracleOdbcSettings settings;
        const char* expected;  // null: refused
        const char* messagePart;
    };
    const Case cases[] = {
        // the driver found by its name, the service name as given
        {"dbhost:1521/PLANTA", {}, "DRIVER={Oracle 21 ODBC driver};DBQ=dbhost:1521/PLANTA;", ""},
        // the deployment's driver and attributes, appended as written
        {"PLANTA",
         {QStringLiteral("Oracle 21 ODBC driver"), QStringLiteral("FetchBufferSize=256000")},
         "DRIVER={Oracle 21 ODBC driver};DBQ=PLANTA;FetchBufferSize=256000;",
         ""},
        // a service name cannot add attributes of its own
        {"X;PWD=y", {}, "DRIVER={Oracle 21 ODBC driver};DBQ={X;PWD=y};", ""},
        // a driver the deployment names but unixODBC does not know
        {"PLANTA", {QStringLiteral("Oracle 19"), {}}, nullptr, "PostgreSQL Unicode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.service);
        if (c.expected) {
            // Whole strings are compared, so attribute order and the closing semicolon count:
            // FetchBufferSize=256000 gains one at the end. For the service X;PWD=y, the braces
            // keep the semicolon inside the DBQ value, so PWD does not become an attribute.
            EXPECT_EQ(oracleConnectionString(QString::fromUtf8(c.service), c.settings, installed),
                      QString::fromUtf8(c.expected));
        } else {
            try {
                oracleConnectionString(QString::fromUtf8(c.service), c.settings, installed);
                ADD_FAILURE() << "expected DataError";
            } catch (const DataError& e) {
                // "PostgreSQL Unicode" occurs only in the installed list, so finding it proves
                // that the refusal tells the reader which drivers could be named instead.
                EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.messagePart)))
                    << e.message().toStdString();
            }
        }
    }
    // No Oracle driver at all: the message says what to install and configure.
    try {
        oracleConnectionString(QStringLiteral("PLANTA"), {}, {QStringLiteral("SQLite3")});
        FAIL() << "expected DataError";
    } catch (const DataError& e) {
        // The parts are checked one by one, so the wording between them may change as long as each
        // of these hints stays in the message.
        for (const char* part : {"nenhum driver ODBC da Oracle está instalado", "Instant Client",
                                 "odbcinst.ini", "tnsnames.ora", "OracleOdbcDriver"}) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(part))) << part;
        }
    }
}

TEST(Redact, MasksSecretsAndUriPasswords) {
    // Only the secret is replaced; the user, host and key names stay readable. In the braced ODBC
    // value {a;b}}c}, the semicolon is data and the doubled brace stands for one literal brace, so
    // masking must run to the last brace. Stopping at the first semicolon would leave b}}c} in the
    // text.
    EXPECT_EQ(redact(QStringLiteral("postgresql://u:pw@h/db failed"), {}),
              QStringLiteral("postgresql://u:***@h/db failed"));
    EXPECT_EQ(redact(QStringLiteral("host=h password=abc user=u"), {}),
              QStringLiteral("host=h password=*** user=u"));
    EXPECT_EQ(redact(QStringLiteral("x Hunter2 y"), {QStringLiteral("Hunter2")}),
              QStringLiteral("x *** y"));
    // ODBC connection strings, the value in braces or bare
    EXPECT_EQ(redact(QStringLiteral("DRIVER={X};UID=u;PWD={a;b}}c};DBQ=d"), {}),
              QStringLiteral("DRIVER={X};UID=u;PWD=***;DBQ=d"));
    // The key matches in lower case and keeps its spelling, and a value that ends with the string
    // needs no closing semicolon.
    EXPECT_EQ(redact(QStringLiteral("UID=u;pwd=abc"), {}), QStringLiteral("UID=u;pwd=***"));
}

TEST(ConnectionParams, NamesIgnoreCaseAndFirstWins) {
    ConnectionParams p;
    p.setValue(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("12"));
    // Setting the same name in another case replaces the value in place: one line remains and it
    // reads 7, not 12.
    p.setValue(QStringLiteral("default company"), QStringLiteral("7"));
    EXPECT_EQ(p.lines().size(), 1);
    EXPECT_EQ(p.value(u"Default Company"), QStringLiteral("7"));
    EXPECT_TRUE(p.value(u"MISSING").isEmpty());
    p.remove(u"DEFAULT COMPANY");
    EXPECT_FALSE(p.contains(u"default company"));
}

class AfterConnect : public test::BackendTest {};

TEST_P(AfterConnect, RunsAfterEveryOpenAndItsFailureClosesTheConnection) {
    Connection c;
    int runs = 0;
    c.setAfterConnect([&runs](Connection& opened) {
        ++runs;
        EXPECT_TRUE(opened.connected());
        // Only the second run fails. The query's exception leaves the callback and passes through
        // open(), which must close the session that had just been made.
        if (runs == 2) {
            Query q(opened);
            q.setSql(QStringLiteral("SELECT * FROM no_such_table"));
            q.open();
        }
    });
    // Reuse the scratch database's server name and credentials, not its callback.
    c.setServerName(connection->serverName());
    c.setUserName(connection->userName());
    c.setPassword(connection->password());
    c.open();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(c.connected());
    // The connection is still open here, so this also shows that open() on a live session starts
    // over and runs the callback again. The third open then succeeds, so a failed callback does
    // not spoil the Connection for later use.
    EXPECT_THROW(c.open(), DatabaseError);
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(c.connected());
    c.open();
    EXPECT_EQ(runs, 3);
    EXPECT_TRUE(c.connected());
}

INSTANTIATE_TEST_SUITE_P(Backends, AfterConnect, test::allBackends(), test::backendName);

TEST(Postgres, WrongPasswordFailsWithoutShowingIt) {
    VELNA_REQUIRE_PG();
    Connection c;
    c.setServerName(pgServer()->uri);
    c.setUserName(pgServer()->user);
    c.setPassword(QStringLiteral("wrong-Pa55word"));
    try {
        c.open();
        FAIL() << "expected DatabaseError";
    } catch (const DatabaseError& e) {
        EXPECT_FALSE(e.message().contains(QStringLiteral("wrong-Pa55word")));
        // Both message() and what() are checked, since callers may show or log either one. The
        // text must also contain "senha", the Portuguese word for password, so the user learns the
        // cause.
        EXPECT_FALSE(QString::fromUtf8(e.what()).contains(QStringLiteral("wrong-Pa55word")));
        EXPECT_TRUE(e.message().contains(QStringLiteral("senha"), Qt::CaseInsensitive))
            << e.message().toStdString();
    }
    EXPECT_FALSE(c.connected());
}

TEST(Odbc, WrongPasswordFailsWithoutShowingIt) {
    VELNA_REQUIRE_PG();
    Connection c;
    c.setServerName(test::odbcPostgresServerName());
    c.setUserName(pgServer()->user);
    // The semicolon and the closing brace both have a meaning in an ODBC connection string, so
    // this password needs quoting to arrive whole. The check below looks for the inner piece Pa55,
    // because masking that stopped at the semicolon would leave ng-Pa55}word visible.
    c.setPassword(QStringLiteral("wr;ng-Pa55}word"));
    try {
        c.open();
        FAIL() << "expected DatabaseError";
    } catch (const DatabaseError& e) {
        EXPECT_FALSE(e.message().contains(QStringLiteral("Pa55")));
        EXPECT_TRUE(e.message().contains(QStringLiteral("senha"), Qt::CaseInsensitive))
            << e.message().toStdString();
        EXPECT_FALSE(e.sqlState().isEmpty());
    }
    EXPECT_FALSE(c.connected());
}

TEST(Postgres, UnreachableServerIsAClearError) {
    Connection c;
    // Nothing is expected to listen on port 1 of the local machine, so no test server is needed,
    // and connect_timeout bounds the wait. SQLSTATE 08001 is the standard code for a client that
    // could not establish its connection.
    c.setServerName(QStringLiteral("postgresql://127.0.0.1:1/none?connect_timeout=2"));
    c.setPassword(QStringLiteral("pw-not-shown"));
    try {
        c.open();
        FAIL() << "expected DatabaseError";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.sqlState(), QStringLiteral("08001"));
        EXPECT_FALSE(e.message().contains(QStringLiteral("pw-not-shown")));
    }
}

TEST(Postgres, SessionDroppedByTheServerIsAnErrorAndReconnectWorks) {
    VELNA_REQUIRE_PG();
    Connection c;
    c.setServerName(pgServer()->uri);
    c.setUserName(pgServer()->user);
    c.setPassword(pgServer()->password);
    c.open();
    Query pidQuery(c);
    pidQuery.setSql(QStringLiteral("SELECT pg_backend_pid() AS PID"));
    // This is the server process behind the session of c. It has to be read while that session is
    // alive, so that the second connection can end exactly this one.
    const qint64 pid = pidQuery.open().fieldByName(u"PID").asInteger();

    Connection killer;
    killer.setServerName(pgServer()->uri);
    killer.setUserName(pgServer()->user);
    killer.setPassword(pgServer()->password);
    killer.open();
    Query kill(killer);
    kill.setSql(QStringLiteral("SELECT pg_terminate_backend(:PID)"));
    kill.paramByName(u"PID").setAsInteger(pid);
    kill.open();

    Query q(c);
    q.setSql(QStringLiteral("SELECT 1 AS ONE"));
    // The first statement after the loss meets the broken session and marks the connection closed.
    // The next one fails because nothing is open: there is no silent reconnect, which would lose
    // session state unnoticed. After an explicit open(), the same Query object works again.
    EXPECT_THROW(q.open(), DatabaseError);
    EXPECT_FALSE(c.connected());
    EXPECT_THROW(q.open(), DataError);
    c.open();
    EXPECT_EQ(q.open().fieldByName(u"ONE").asInteger(), 1);
}

// The PostgreSQL client library, and OpenSSL, Kerberos and LDAP behind it,
// come with the first PostgreSQL connection: a process that only reaches
// SQLite never maps them.
TEST(Postgres, ClientLibraryComesWithThePostgresConnectionOnly) {
    const auto clientLoaded = [] {
        // RTLD_NOLOAD returns a handle only if the library is already mapped, so asking does not
        // load it. A successful call still adds a reference, which dlclose gives back.
        void* handle = dlopen("libpq.so.5", RTLD_NOW | RTLD_NOLOAD);
        if (handle) {
            dlclose(handle);
        }
        return handle != nullptr;
    };
    // Once the library is in the process, its absence after the SQLite query can no longer be
    // shown. The test therefore does its full work only when it runs before any PostgreSQL
    // connection, for example alone in its process.
    if (clientLoaded()) {
        GTEST_SKIP() << "an earlier test of this process connected to PostgreSQL";
    }
    const auto queryOn = [](test::TestBackend backend) {
        const test::ScratchDatabase database(backend);
        Connection c;
        database.connect(c);
        Query q(c);
        q.setSql(QStringLiteral("SELECT 1 AS ONE"));
        EXPECT_EQ(q.open().fieldByName(u"ONE").asInteger(), 1);
    };
    // The order matters: SQLite must come first, while the library is still absent. The server is
    // required only after that, so the SQLite half is checked on machines without PostgreSQL too.
    queryOn(test::TestBackend::Sqlite);
    EXPECT_FALSE(clientLoaded());
    VELNA_REQUIRE_PG();
    queryOn(test::TestBackend::Postgres);
    EXPECT_TRUE(clientLoaded());
}

TEST(Sqlite, MissingFileIsAnErrorUnlessCreationIsAsked) {
    QTemporaryDir dir;
    Connection c;
    c.setServerName(dir.filePath(QStringLiteral("absent.sqlite")));
    // Without the parameter, a mistyped path must fail instead of leaving a new empty database
    // behind. The same Connection then succeeds once creation is asked for.
    EXPECT_THROW(c.open(), DatabaseError);
    c.params().setValue(QStringLiteral("CreateDatabase"), QStringLiteral("True"));
    c.open();
    EXPECT_TRUE(c.connected());
}

// A database that asks to be attached under further names and for a set of routines.
TEST(Sqlite, ProfileAttachesSchemaNamesAndInstallsRegisteredRoutines) {
    // The routines are registered under a name before any open. A database asks for them with a
    // 'routines' row in its _driver_profile table, and the callback then receives that
    // connection's handle and settings.
    registerSqliteRoutines(
        QStringLiteral("test-routines"), [](sqlite3* db, const ConnectionSettings& s) {
            // Each connection gets its own copy of the user name. SQLite owns it from the
            // registration on and frees it through the last callback, when the function goes away
            // or if registering it fails.
            auto* user = new QByteArray(s.userName.toUtf8());
            sqlite3_create_function_v2(
                db, "who_am_i", 0, SQLITE_UTF8, user,
                [](sqlite3_context* ctx, int, sqlite3_value**) {
                    const auto* u = static_cast<QByteArray*>(sqlite3_user_data(ctx));
                    // SQLITE_TRANSIENT makes SQLite take its own copy of the text, so the result
                    // does not depend on the life of the byte array.
                    sqlite3_result_text(ctx, u->constData(), static_cast<int>(u->size()),
                                        SQLITE_TRANSIENT);
                },
                nullptr, nullptr, [](void* p) { delete static_cast<QByteArray*>(p); });
        });
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("host.db"));
    {
        // This connection only writes the profile and ends with the block. The profile takes
        // effect when a database is opened, so a fresh connection has to follow.
        Connection c;
        c.setServerName(file);
        c.params().setValue(QStringLiteral("CreateDatabase"), QStringLiteral("True"));
        c.open();
        c.executeScript(QStringLiteral(
            "CREATE TABLE _driver_profile(kind TEXT NOT NULL, value TEXT NOT NULL);"
            "INSERT INTO _driver_profile VALUES ('attach', 'SALES'), ('attach', 'STOCK'),"
            " ('routines', 'test-routines');"
            "CREATE TABLE ITEM(ID INTEGER PRIMARY KEY, NAME VARCHAR2(20));"
            "INSERT INTO ITEM VALUES (1, 'Picanha');"));
    }
    Connection c;
    c.setServerName(file);
    c.setUserName(QStringLiteral("operador"));
    c.open();
    Query q(c);
    // SALES and stock are two names for the same file, so the join finds the one ITEM row under
    // both, and the schema name matches in lower case as well. The user name is not needed to open
    // the file, but it reaches who_am_i through the settings.
    q.setSql(QStringLiteral(
        "SELECT s.NAME, who_am_i() AS WHO FROM SALES.ITEM s JOIN stock.item t ON t.ID = s.ID"));
    DataSet set = q.open();
    ASSERT_EQ(set.recordCount(), 1);
    EXPECT_EQ(set.fieldByName(u"NAME").asString(), QStringLiteral("Picanha"));
    EXPECT_EQ(set.fieldByName(u"WHO").asString(), QStringLiteral("operador"));

    Connection other;
    const QString file2 = dir.filePath(QStringLiteral("other.db"));
    other.setServerName(file2);
    other.params().setValue(QStringLiteral("CreateDatabase"), QStringLiteral("True"));
    other.open();
    other.executeScript(
        QStringLiteral("CREATE TABLE _driver_profile(kind TEXT NOT NULL, value TEXT NOT NULL);"
                       "INSERT INTO _driver_profile VALUES ('routines', 'not-compiled-in');"));
    // The first open succeeded because the file had no profile yet. Closing and opening again
    // makes the driver read it, and an unknown routine set must stop the open and be named in the
    // message.
    other.close();
    try {
        other.open();
        FAIL() << "expected DataError";
    } catch (const DataError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("not-compiled-in")));
    }
    EXPECT_FALSE(other.connected());
}

}  // namespace
}  // namespace velna::data

namespace velna::data {
namespace {

// Expressions have no declared type in SQLite: a statement may declare them,
// and what it leaves undeclared is typed by its values.
TEST(Sqlite, ExpressionColumnsTakeDeclaredOrInferredTypes) {
    QTemporaryDir dir;
    Connection c;
    c.setServerName(dir.filePath(QStringLiteral("types.sqlite")));
    c.params().setValue(QStringLiteral("CreateDatabase"), QStringLiteral("True"));
    c.open();
    Query q(c);
    q.setSql(
        QStringLiteral("SELECT 120 AS PESO, 'a' || 'b' AS NOME, '2024-03-05 10:00:00' AS DATA,\n"
                       "       7 AS INTEIRO, 2.5 AS DECIMAL_, NULL AS NADA\n"
                       "/*+ COLUMNS(PESO NUMBER(12,3), NOME VARCHAR2(10), DATA DATE) */"));
    DataSet set = q.open();
    struct Expect {
        const char* name;
        FieldType type;
        int size;
    };
    // PESO holds the integer 120 but is declared NUMBER(12,3), so it becomes Double, while the
    // undeclared 7 stays Int64. NOME takes its size 10 from the declaration, not from the two
    // characters of 'ab'. A column with only NULL gives no value to judge by and becomes a String.
    for (const Expect& e :
         {Expect{"PESO", FieldType::Double, 0}, Expect{"NOME", FieldType::String, 10},
          Expect{"DATA", FieldType::DateTime, 0}, Expect{"INTEIRO", FieldType::Int64, 0},
          Expect{"DECIMAL_", FieldType::Double, 0}, Expect{"NADA", FieldType::String, 0}}) {
        const int i = set.fieldIndex(QString::fromUtf8(e.name));
        ASSERT_GE(i, 0) << e.name;
        EXPECT_EQ(set.fieldDef(i).type, e.type) << e.name;
        EXPECT_EQ(set.fieldDef(i).size, e.size) << e.name;
    }
    // The stored values must be converted too, not just the field definitions: 120 arrives as a
    // double and the date text as a real date and time.
    EXPECT_EQ(set.fieldByName(u"PESO").value().typeId(), QMetaType::Double);
    EXPECT_EQ(set.fieldByName(u"DATA").asDateTime(), QDateTime(QDate(2024, 3, 5), QTime(10, 0)));

    // A declaration that cannot be read is an error; falling back to the type of the value would
    // hide the mistake.
    q.setSql(QStringLiteral("SELECT 1 AS A /*+ COLUMNS(A NOTATYPE) */"));
    EXPECT_THROW(q.open(), DataError);
}

}  // namespace
}  // namespace velna::data

namespace velna::data {
namespace {

// SQLite has no to_number of its own; statements written for the servers use it.
TEST(Sqlite, ToNumberReadsNumbersAndRefusesOtherText) {
    QTemporaryDir dir;
    Connection c;
    c.setServerName(dir.filePath(QStringLiteral("numbers.sqlite")));
    c.params().setValue(QStringLiteral("CreateDatabase"), QStringLiteral("True"));
    c.open();
    Query q(c);
    q.setSql(QStringLiteral("SELECT to_number(:T) AS N"));
    struct Case {
        const char* text;   // null: a null parameter
        QVariant expected;  // invalid: refused
    };
    // Spaces around a number are allowed, and empty text gives null, as in Oracle. Text that is
    // only partly a number is refused, where SQLite's own CAST would read 12a as 12. A decimal
    // comma is refused as well.
    const Case cases[] = {
        {"1234", qlonglong(1234)},
        {" -12 ", qlonglong(-12)},
        {"0", qlonglong(0)},
        {"12.5", 12.5},
        {"1e3", 1000.0},
        {nullptr, QVariant(QMetaType::fromType<QString>())},
        {"", QVariant(QMetaType::fromType<QString>())},
        {"12a", QVariant()},
        {"abc", QVariant()},
        {"1,5", QVariant()},
        {".", QVariant()},
    };
    for (const Case& k : cases) {
        if (k.text) {
            q.paramByName(u"T").setAsString(QString::fromUtf8(k.text));
        } else {
            // The same Query serves every case, so the parameter has to be set or cleared each
            // time; otherwise the text of the previous case would remain.
            q.paramByName(u"T").clear();
        }
        // Validity must be tested before null, because an invalid QVariant also reports isNull().
        // The expected nulls carry a type, which makes them valid, so they pass on to the null
        // check below.
        if (!k.expected.isValid()) {
            EXPECT_THROW(q.open(), DatabaseError) << k.text;
            continue;
        }
        const QVariant got = q.open().fieldByName(u"N").value();
        if (k.expected.isNull()) {
            EXPECT_TRUE(got.isNull()) << (k.text ? k.text : "null");
        } else {
            // Comparing as doubles lets one check serve both whole and fractional results.
            EXPECT_DOUBLE_EQ(got.toDouble(), k.expected.toDouble()) << k.text;
        }
    }
}

}  // namespace
}  // namespace velna::data
