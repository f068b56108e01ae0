/*
 * Runs the query layer against real databases through several drivers and expects the same answers
 * from each. A typical test creates a table, gives a Query its SQL, binds parameters by name, and
 * reads the DataSet that open() returns or the error it throws. The connection and the exec()
 * helper come from the shared fixture, and the suite parameter selects the backend and with it the
 * SQL dialect. Two further suites run on fewer backends: one for fetches that fail midway on
 * PostgreSQL, one for the text functions that searches rely on.
 */
#include "platform/data/Errors.h"
#include "platform/data/Query.h"
#include "platform/data/ValueChecks.h"
#include "support/TestDatabases.h"

#include <gtest/gtest.h>

namespace velna::data {
namespace {

using test::TestBackend;

// Fixture of the tests that run once per backend.
class Backend : public test::BackendTest {
  protected:
    // Chooses between PostgreSQL and SQLite wherever the two need different SQL or store different
    // things.
    bool pg() const { return test::onPostgres(GetParam()); }
    // The same column types in each dialect, as a plant's Oracle schema declares them.
    void createTypedTable() {
        // Creates an empty TIPOS with one column for each mapping the tests look at. Column names
        // and order must stay the same in both branches, because tests read columns by position as
        // well as by name.
        if (pg()) {
            exec(QStringLiteral(
                "CREATE TABLE TIPOS (ID numeric(8) PRIMARY KEY, PESO numeric(12,3), QTD numeric(2),"
                " CURTO numeric(4), CODIGO numeric(8), GRANDE numeric(12), VALOR numeric,"
                " NOME varchar(40), DATA date, MOMENTO timestamp(3), LOGO bytea)"));
        } else {
            exec(QStringLiteral(
                "CREATE TABLE TIPOS (ID NUMBER(8) PRIMARY KEY, PESO NUMBER(12,3), QTD NUMBER(2),"
                " CURTO NUMBER(4), CODIGO NUMBER(8), GRANDE NUMBER(12), VALOR NUMBER,"
                " NOME VARCHAR2(40), DATA DATE, MOMENTO TIMESTAMP, LOGO BLOB)"));
        }
    }
};

// Opens an empty table, so the types can only come from the column declarations. Whole numbers get
// the smallest type that holds their digits: 2 digits (up to 99) fit Int8, 4 (9999) fit Int16, 8
// (99999999) fit Int32 and 12 need Int64. A scale, as in PESO, or no precision at all, as in
// VALOR, gives Double.
TEST_P(Backend, ColumnTypesFollowTheMappingTable) {
    createTypedTable();
    Query q(*connection);
    q.setSql(QStringLiteral("SELECT * FROM TIPOS"));
    DataSet set = q.open();
    struct Expect {
        const char* field;
        FieldType type;
        // Length of a text column; 0 for the other types.
        int size;
    };
    const Expect expected[] = {
        {"ID", FieldType::Int32, 0},      {"PESO", FieldType::Double, 0},
        {"QTD", FieldType::Int8, 0},      {"CURTO", FieldType::Int16, 0},
        {"CODIGO", FieldType::Int32, 0},  {"GRANDE", FieldType::Int64, 0},
        {"VALOR", FieldType::Double, 0},  {"NOME", FieldType::String, 40},
        {"DATA", FieldType::DateTime, 0}, {"MOMENTO", FieldType::DateTime, 0},
        {"LOGO", FieldType::Blob, 0},
    };
    ASSERT_EQ(set.fieldCount(), 11);
    EXPECT_TRUE(set.isEmpty());
    for (const Expect& e : expected) {
        // PostgreSQL folds unquoted names to lower case, so finding these upper-case names there
        // needs a lookup that ignores case.
        const int i = set.fieldIndex(QString::fromUtf8(e.field));
        ASSERT_GE(i, 0) << e.field;
        EXPECT_EQ(set.fieldDef(i).type, e.type) << e.field;
        EXPECT_EQ(set.fieldDef(i).size, e.size) << e.field;
    }
    EXPECT_EQ(set.fieldDef(set.fieldIndex(u"PESO")).scale, 3);
}

// Writes one row of values and one of nulls through the same statement, then reads both back and
// compares value, type and null state.
TEST_P(Backend, TypedValuesAndTypedNullsRoundTrip) {
    createTypedTable();
    Query insert(*connection);
    insert.setSql(
        QStringLiteral("INSERT INTO TIPOS (ID, PESO, QTD, CODIGO, NOME, DATA, MOMENTO, LOGO)\n"
                       "VALUES (:ID, :PESO, :QTD, :CODIGO, :NOME, :DATA, :MOMENTO, :LOGO)"));
    // 250 milliseconds fit the three fraction digits of timestamp(3), so the moment must come back
    // unchanged.
    const QDateTime moment(QDate(2024, 3, 5), QTime(23, 59, 58, 250));
    insert.paramByName(u"ID").setAsFloat(1);
    insert.paramByName(u"PESO").setAsFloat(123.457);
    insert.paramByName(u"QTD").setAsInteger(42);
    insert.paramByName(u"CODIGO").setAsInteger(-7);
    insert.paramByName(u"NOME").setAsString(QStringLiteral("Açougue São João 'Ø'"));
    insert.paramByName(u"DATA").setAsDate(QDate(2024, 2, 29));
    insert.paramByName(u"MOMENTO").setAsDateTime(moment);
    // The length is given because the data contains a zero byte; without it the array would end
    // after BM.
    const QByteArray bitmap("BM\0\x01\xff\x7f", 6);
    insert.paramByName(u"LOGO").setAsBlob(bitmap);
    insert.execSql();
    // the same statement again, every parameter a null of its type
    insert.paramByName(u"ID").setAsFloat(2);
    // ID is left out because it is the primary key and cannot be null.
    for (const char* name : {"PESO", "QTD", "CODIGO", "NOME", "DATA", "MOMENTO", "LOGO"}) {
        insert.paramByName(QString::fromUtf8(name)).clear();
    }
    insert.execSql();

    Query q(*connection);
    q.setSql(QStringLiteral("SELECT * FROM TIPOS WHERE ID = :ID"));
    // The SQL says :ID; parameter names match in any letter case.
    q.paramByName(u"id").setAsInteger(1);
    DataSet set = q.open();
    ASSERT_EQ(set.recordCount(), 1);
    EXPECT_DOUBLE_EQ(set.fieldByName(u"PESO").asFloat(), 123.457);
    EXPECT_EQ(set.fieldByName(u"QTD").asInteger(), 42);
    EXPECT_EQ(set.fieldByName(u"CODIGO").asInteger(), -7);
    EXPECT_EQ(set.fieldByName(u"NOME").asString(), QStringLiteral("Açougue São João 'Ø'"));
    // A plain date comes back as a date with time, at midnight.
    EXPECT_EQ(set.fieldByName(u"DATA").asDateTime(), QDateTime(QDate(2024, 2, 29), QTime(0, 0)));
    EXPECT_EQ(set.fieldByName(u"MOMENTO").asDateTime(), moment);
    EXPECT_EQ(set.fieldByName(u"LOGO").value().toByteArray(), bitmap);

    q.paramByName(u"ID").setAsInteger(2);
    set = q.open();
    ASSERT_EQ(set.recordCount(), 1);
    // Starts at 1 to skip ID. CURTO, GRANDE and VALOR are null as well, since the insert does not
    // name them.
    for (int i = 1; i < set.fieldCount(); ++i) {
        EXPECT_TRUE(set.field(i).isNull()) << set.fieldDef(i).name.toStdString();
        // A null still carries the type of its field, so code that looks at the type of a value
        // need not treat nulls apart.
        EXPECT_EQ(set.field(i).value().metaType(), metaTypeOf(set.fieldDef(i).type));
    }
}

TEST_P(Backend, DateParametersCompareWithStoredDates) {
    createTypedTable();
    // SQLite has no date type and keeps these literals as text, which it compares character by
    // character: '2024-03-05' sorts before '2024-03-05 00:00:00'. The rows for SQLite therefore
    // spell out midnight.
    exec(pg() ? QStringLiteral("INSERT INTO TIPOS (ID, DATA, MOMENTO) VALUES"
                               " (1, '2024-03-04', '2024-03-04 06:00:00'),"
                               " (2, '2024-03-05', '2024-03-05 17:30:00'),"
                               " (3, '2024-03-06', '2024-03-06 00:00:00')")
              : QStringLiteral("INSERT INTO TIPOS (ID, DATA, MOMENTO) VALUES"
                               " (1, '2024-03-04 00:00:00', '2024-03-04 06:00:00'),"
                               " (2, '2024-03-05 00:00:00', '2024-03-05 17:30:00'),"
                               " (3, '2024-03-06 00:00:00', '2024-03-06 00:00:00')"));
    Query q(*connection);
    q.setSql(
        QStringLiteral("SELECT ID FROM TIPOS WHERE DATA BETWEEN :INI AND :FIM\n"
                       "/*FILTROMOMENTO*/\nORDER BY ID"));
    q.paramByName(u"INI").setAsDate(QDate(2024, 3, 5));
    q.paramByName(u"FIM").setAsDate(QDate(2024, 3, 6));
    // BETWEEN includes both ends, so the rows of 5 and 6 March match and the one of 4 March does
    // not.
    EXPECT_EQ(q.open().recordCount(), 2);
    // replace the marker line: new parameters appear, the bound ones keep their values
    q.setLine(1, QStringLiteral("AND MOMENTO BETWEEN :M_INI AND :M_FIM"));
    ASSERT_EQ(q.params().count(), 4);
    // The new parameters have neither value nor type yet, so open() must refuse and name the first
    // of them.
    try {
        q.open();
        FAIL() << "expected DataError";
    } catch (const DataError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("M_INI")));
    }
    // Both bounds equal stored moments, 17:30 of row 2 and midnight of row 3, so a slip in how a
    // time is sent would lose a row. INI and FIM are not set again.
    q.paramByName(u"M_INI").setAsDateTime(QDateTime(QDate(2024, 3, 5), QTime(17, 30)));
    q.paramByName(u"M_FIM").setAsDateTime(QDateTime(QDate(2024, 3, 6), QTime(0, 0)));
    DataSet set = q.open();
    ASSERT_EQ(set.recordCount(), 2);
    EXPECT_EQ(set.valueAt(0, 0).toLongLong(), 2);
    EXPECT_EQ(set.valueAt(1, 0).toLongLong(), 3);
}

TEST_P(Backend, ParameterWithoutValueOrTypeIsNamed) {
    Query q(*connection);
    q.setSql(QStringLiteral("SELECT :FIRST AS A, :Second AS B"));
    q.paramByName(u"first").setAsInteger(1);
    try {
        q.open();
        FAIL() << "expected DataError";
    } catch (const DataError& e) {
        // The name must appear as the SQL spells it, although lookups accept any case.
        EXPECT_TRUE(e.message().contains(QStringLiteral("Second"))) << e.message().toStdString();
    }
    q.paramByName(u"SECOND").setDataType(velna::data::ParamType::Text);  // a typed null is enough
    DataSet set = q.open();
    EXPECT_TRUE(set.fieldByName(u"B").isNull());
}

TEST_P(Backend, ErrorsCarryTheServerMessage) {
    Query q(*connection);
    q.setSql(QStringLiteral("SELECT * FROM TABELA_INEXISTENTE"));
    try {
        q.open();
        FAIL() << "expected DatabaseError";
    } catch (const DatabaseError& e) {
        // PostgreSQL reports the folded lower-case name, SQLite the name as written.
        EXPECT_TRUE(e.message().contains(QStringLiteral("tabela_inexistente"), Qt::CaseInsensitive))
            << e.message().toStdString();
        if (pg()) {
            // The PostgreSQL code for an undefined table.
            EXPECT_EQ(e.sqlState(), QStringLiteral("42P01"));
        }
    }
    // A failed statement must not cost the connection.
    EXPECT_TRUE(connection->connected());
}

TEST_P(Backend, ExecSqlRunsProceduralBlocksAndKeepsNoRows) {
    exec(QStringLiteral("CREATE TABLE LOG_EXEC (N integer)"));
    Query q(*connection);
    if (pg()) {
        // The body holds semicolons and an assignment with a colon, and has to reach the server as
        // one statement.
        exec(QStringLiteral(
            "CREATE PROCEDURE registra(p numeric) LANGUAGE plpgsql AS $$\n"
            "DECLARE x integer;\nBEGIN x := p; INSERT INTO LOG_EXEC VALUES (x); END $$"));
        q.setSql(QStringLiteral("CALL registra(:N)"));
        // The procedure takes a numeric, and PostgreSQL does not convert double precision to
        // numeric implicitly when it resolves a call, so how the float parameter is typed matters
        // here.
        q.paramByName(u"N").setAsFloat(5);
        q.execSql();
        q.setSql(QStringLiteral("DO $$ BEGIN INSERT INTO LOG_EXEC VALUES (6); END $$"));
        q.execSql();
    } else {
        q.setSql(QStringLiteral("INSERT INTO LOG_EXEC VALUES (:N)"));
        q.paramByName(u"N").setAsInteger(5);
        q.execSql();
        q.paramByName(u"N").setAsInteger(6);
        q.execSql();
    }
    q.setSql(QStringLiteral("SELECT N FROM LOG_EXEC ORDER BY N"));
    q.execSql();  // a select through ExecSQL is read and dropped
    DataSet set = q.open();
    // Rows 5 and 6 and no more: the select run through execSql() left nothing that disturbs the
    // open() after it.
    ASSERT_EQ(set.recordCount(), 2);
    EXPECT_EQ(set.valueAt(1, 0).toLongLong(), 6);
}

// PostgreSQL has no operator that compares numeric with text, so the parameter must not be sent as
// firmly typed text. SQLite converts the text itself because the column has numeric affinity.
TEST_P(Backend, TextParameterComparedWithANumberFollowsTheColumn) {
    createTypedTable();
    exec(QStringLiteral("INSERT INTO TIPOS (ID, CODIGO) VALUES (1, 1234)"));
    Query q(*connection);
    q.setSql(QStringLiteral("SELECT ID FROM TIPOS WHERE CODIGO = :SIF"));
    q.paramByName(u"SIF").setAsString(QStringLiteral("1234"));
    EXPECT_EQ(q.open().recordCount(), 1);
}

TEST_P(Backend, ANameUsedTwiceIsBoundAtEveryPlace) {
    createTypedTable();
    exec(QStringLiteral(
        "INSERT INTO TIPOS (ID, CODIGO, QTD) VALUES (1, 0, 5), (2, 7, 5), (3, 8, 6)"));
    Query q(*connection);
    // the shape of a filter whose value 0 means all
    q.setSql(
        QStringLiteral("SELECT ID FROM TIPOS WHERE QTD = :QTD AND\n"
                       " (CODIGO = :CODIGO OR :CODIGO = 0) ORDER BY ID"));
    // Rows 1 and 2 pass this condition; row 3 has QTD 6 and stays out both times.
    q.paramByName(u"QTD").setAsInteger(5);
    q.paramByName(u"CODIGO").setAsFloat(7);
    DataSet set = q.open();
    ASSERT_EQ(set.recordCount(), 1);
    EXPECT_EQ(set.valueAt(0, 0).toLongLong(), 2);
    // With 7 only row 2 matched; with 0 the second half of the OR holds for each row, so rows 1
    // and 2 both come back. A value bound at the first place only would break one of the two
    // results.
    q.paramByName(u"CODIGO").setAsFloat(0);
    EXPECT_EQ(q.open().recordCount(), 2);
}

// A stored value its column's declared type cannot hold fails the fetch,
// naming the column and the row: never a figure that is not what was stored.
TEST_P(Backend, StoredValuesThatDoNotFitTheirColumnFailTheFetch) {
    createTypedTable();
    struct Case {
        const char* column;
        const char* sqlite;    // the value as SQLite stores it; null: SQLite keeps it right
        const char* postgres;  // the same on PostgreSQL; null: PostgreSQL refuses to store it
        const char* says;
        bool nativeOnly;  // SQLite's ODBC driver reads it as some number of its own
    };
    // The values are SQL literals, quotes included: '=1+1' is text, X'0102' is binary and 9e999
    // overflows to infinity. SQLite can store them all because a declared type there is only a
    // preference. 1e308 is finite but far beyond the 12 digits of PESO, and 123456789 has nine
    // digits where CODIGO takes eight.
    const Case cases[] = {
        {"PESO", "'=1+1'", nullptr, "o texto \"=1+1\"", true},
        {"PESO", "X'0102'", nullptr, "dados binários", true},
        {"PESO", "9e999", nullptr, "infinito", false},
        {"PESO", "1e308", nullptr, "não cabe em 12 dígitos", false},
        {"PESO", nullptr, "'NaN'", "NaN", false},
        {"VALOR", "-9e999", "'NaN'", "", false},
        // SQLite's ODBC driver makes whole numbers of these itself
        {"CODIGO", "9e999", nullptr, "infinito", true},
        {"CODIGO", "123456789", nullptr, "não cabe em 8 dígitos", false},
        {"GRANDE", "1e19", nullptr, "", true},
        {"QTD", "2.5", nullptr, "casas decimais", true},
        {"DATA", "20240304", nullptr, "", true},
        {"NOME", "X'00FF'", nullptr, "dados binários", true},
    };
    int id = 0;
    for (const Case& c : cases) {
        // A null means this database has no such case, and the case is skipped.
        const char* value = pg() ? c.postgres : c.sqlite;
        if (!value || (c.nativeOnly && test::viaOdbc(GetParam()))) {
            continue;
        }
        SCOPED_TRACE(std::string(c.column) + " = " + value);
        // Emptying the table keeps the bad row at position 2 in each round.
        exec(QStringLiteral("DELETE FROM TIPOS"));
        // a good row first: the bad one is the second of the result
        exec(QStringLiteral("INSERT INTO TIPOS (ID, PESO) VALUES (1, 1.5)"));
        // The counter goes up before use and only for cases that run, so the first bad row gets ID
        // 101 and sorts after the good row with ID 1.
        exec(QStringLiteral("INSERT INTO TIPOS (ID, %1) VALUES (%2, %3)")
                 .arg(QLatin1String(c.column))
                 .arg(++id + 100)
                 .arg(QLatin1String(value)));
        Query q(*connection);
        q.setSql(QStringLiteral("SELECT * FROM TIPOS ORDER BY ID"));
        try {
            q.open();
            // Does not leave the test, unlike FAIL(), so the remaining cases still run.
            ADD_FAILURE() << "the value was read";
        } catch (const BadValueError& e) {
            EXPECT_EQ(e.column().toUpper(), QLatin1String(c.column));
            // Rows count from 1, and the good row comes first.
            EXPECT_EQ(e.row(), 2);
            EXPECT_TRUE(e.message().contains(QLatin1String(c.column), Qt::CaseInsensitive))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.says)))
                << e.message().toStdString();
            if (!test::viaOdbc(GetParam())) {
                // namingKey() gives an error whose message adds the key of the failing row, for
                // example (ID = 101) for the first case that runs.
                EXPECT_EQ(e.namingKey(QStringLiteral("ID")).message(),
                          e.message() + QStringLiteral(" (ID = %1)").arg(id + 100));
            }
        }
        EXPECT_TRUE(connection->connected());
    }
    // an expression's value, whatever type it settles on
    Query q(*connection);
    // An expression has no declared column to be checked against, yet an infinite result must
    // still be refused.
    q.setSql(pg() ? QStringLiteral("SELECT CAST('Infinity' AS double precision) AS F")
                  : QStringLiteral("SELECT 9e999 AS F"));
    EXPECT_THROW(q.open(), BadValueError);
}

INSTANTIATE_TEST_SUITE_P(Backends, Backend, test::allBackends(), test::backendName);

// In a plain select list PostgreSQL has no column to take a type from and treats an untyped
// parameter as text, so the result types show which type was sent with each null.
TEST(PostgresTypes, TypedNullParametersKeepTheirTypeInTheResult) {
    VELNA_REQUIRE_PG();
    // Declared before the connection so that it is destroyed after it; the database has to outlive
    // its users.
    test::ScratchDatabase db(TestBackend::Postgres);
    Connection c;
    db.connect(c);
    Query q(c);
    q.setSql(QStringLiteral("SELECT :D AS D, :T AS T, :F AS F, :I AS I, :S AS S"));
    q.paramByName(u"D").setAsDate(QDate());
    q.paramByName(u"T").setAsDateTime(QDateTime());
    q.paramByName(u"F").setDataType(ParamType::Float);
    q.paramByName(u"I").setDataType(ParamType::Integer);
    q.paramByName(u"S").setDataType(ParamType::Text);
    DataSet set = q.open();
    EXPECT_EQ(set.fieldDef(0).type, FieldType::DateTime);
    EXPECT_EQ(set.fieldDef(1).type, FieldType::DateTime);
    EXPECT_EQ(set.fieldDef(2).type, FieldType::Double);
    EXPECT_EQ(set.fieldDef(3).type, FieldType::Int32);
    EXPECT_EQ(set.fieldDef(4).type, FieldType::String);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(set.field(i).isNull());
    }
}

// Rows arrive in blocks (the native driver row by row, psqlODBC through a
// cursor): a statement that fails after sending some blocks fails the fetch
// with the server's message and leaves nothing behind on the session, so that
// the next statement runs; a result of many blocks arrives whole and in order.
class PostgresFetch : public test::BackendTest {};

// The division fails when g reaches 4000, after 3999 good rows. The same query object then runs
// again with a divisor that stays above zero, since 6000 - g is at least 1000.
TEST_P(PostgresFetch, FailureAfterSomeRowsLeavesTheSessionUsable) {
    Connection& c = *connection;
    Query q(c);
    q.setSql(
        QStringLiteral("SELECT g AS N, 1 / (:ZERO_AT - g) AS X FROM generate_series(1, 5000) g"));
    q.paramByName(u"ZERO_AT").setAsInteger(4000);
    try {
        q.open();
        FAIL() << "expected DatabaseError";
    } catch (const DatabaseError& e) {
        // The PostgreSQL code for division by zero.
        EXPECT_EQ(e.sqlState(), QStringLiteral("22012")) << e.message().toStdString();
    }
    EXPECT_TRUE(c.connected());
    q.paramByName(u"ZERO_AT").setAsInteger(6000);
    const DataSet set = q.open();
    ASSERT_EQ(set.recordCount(), 5000);
    EXPECT_EQ(set.valueAt(0, 0).toLongLong(), 1);
    EXPECT_EQ(set.valueAt(4999, 0).toLongLong(), 5000);
    for (int r = 0; r < set.recordCount(); ++r) {
        // Fatal, so a shifted block reports its first wrong row and not thousands.
        ASSERT_EQ(set.valueAt(r, 0).toLongLong(), r + 1) << "row " << r;
    }
}

INSTANTIATE_TEST_SUITE_P(PostgresDrivers, PostgresFetch,
                         ::testing::Values(TestBackend::Postgres, TestBackend::OdbcPostgres),
                         test::backendName);

}  // namespace
}  // namespace velna::data

namespace velna::data {
namespace {

// Searches compare texts with upper(), lower() and LIKE; each backend must find
// the same rows for the same words, accented letters and letter case included.
// The SQLite rules are the native driver's own functions: through
// libsqliteodbc SQLite's built-in ASCII-only, case-blind ones run, so that
// driver is not among these backends.
class SearchFunctions : public Backend {};

// Evaluates each expression in a SELECT without a table. The cases fix these rules: LIKE minds
// letter case, an underscore stands for one character and not one byte (ç and ã take two in
// UTF-8), a percent sign must retry later matches ('%ab_' finds the second ab in 'abcabd'), and
// ESCAPE makes the next percent sign literal. A null operand makes the comparison null, so CASE
// takes its ELSE branch.
TEST_P(SearchFunctions, CaseFunctionsAndLikeAgreeOnEveryBackend) {
    struct Case {
        const char* expression;
        const char* expected;  // null: SQL null
    };
    const Case cases[] = {
        {"upper('ação é Ú')", "AÇÃO É Ú"},
        {"lower('AÇÃO É Ú')", "ação é ú"},
        {"upper(NULL)", nullptr},
        {"CASE WHEN 'Ação' LIKE 'ação' THEN 'sim' ELSE 'não' END", "não"},
        {"CASE WHEN 'Ação' LIKE 'A%' THEN 'sim' ELSE 'não' END", "sim"},
        {"CASE WHEN 'Ação' LIKE 'a%' THEN 'sim' ELSE 'não' END", "não"},
        {"CASE WHEN 'Ação' LIKE '_ç_o' THEN 'sim' ELSE 'não' END", "sim"},
        {"CASE WHEN 'Ação' LIKE '%çã%' THEN 'sim' ELSE 'não' END", "sim"},
        {"CASE WHEN 'Ação' LIKE '%ÇÃ%' THEN 'sim' ELSE 'não' END", "não"},
        {"CASE WHEN 'abcabd' LIKE '%ab_' THEN 'sim' ELSE 'não' END", "sim"},
        {"CASE WHEN 'abc' LIKE 'ab' THEN 'sim' ELSE 'não' END", "não"},
        {"CASE WHEN '' LIKE '%' THEN 'sim' ELSE 'não' END", "sim"},
        {"CASE WHEN '10%' LIKE '10!%' ESCAPE '!' THEN 'sim' ELSE 'não' END", "sim"},
        {"CASE WHEN '105' LIKE '10!%' ESCAPE '!' THEN 'sim' ELSE 'não' END", "não"},
        {"CASE WHEN NULL LIKE '%' THEN 'sim' ELSE 'não' END", "não"},
    };
    Query q(*connection);
    for (const Case& c : cases) {
        q.setSql(QStringLiteral("SELECT %1 AS R").arg(QString::fromUtf8(c.expression)));
        // The DataSet is a temporary that ends with this statement; the QVariant keeps its own
        // copy of the value.
        const QVariant got = q.open().fieldByName(u"R").value();
        if (!c.expected) {
            EXPECT_TRUE(got.isNull()) << c.expression;
        } else {
            EXPECT_EQ(got.toString(), QString::fromUtf8(c.expected)) << c.expression;
        }
    }
}

// The backends are listed by hand, so one added to test::allBackends() does not join this suite by
// itself. Deriving from Backend brings in its helpers but not its tests, which belong to the
// Backend suite.
INSTANTIATE_TEST_SUITE_P(Backends, SearchFunctions,
                         ::testing::Values(TestBackend::Sqlite, TestBackend::Postgres,
                                           TestBackend::OdbcPostgres),
                         test::backendName);

}  // namespace
}  // namespace velna::data
