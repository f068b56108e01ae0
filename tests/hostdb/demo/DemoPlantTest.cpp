/*
 * Generates demo plants and checks them with SQL: that each case of the shipping map occurs, that
 * company, permission and shipping data have the expected shape, and that the seed decides the
 * rows. The coverage tests share plants kept in a static map, filled by SetUp and cleared after
 * the suite, so they must only read them. The determinism tests generate their own plants and
 * compare them as text, table by table. The last test checks that sizes out of range throw and
 * leave the company table empty.
 */
#include "hostdb/TestLogin.h"

#include "hostdb/demo/DemoPlant.h"
#include "platform/data/Errors.h"
#include "platform/data/Query.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace velna::hostdb::test {
namespace {

// Every shipped quarter with what decides its path through the shipping map:
// the shipped item lot, the stock lot of the same box that carries the quarter,
// the slaughter record and lot, the receipt, the family and the order.
constexpr const char* kShipped =
    "SELECT COUNT(*) AS N\n"
    "  FROM VELNA_VEN.ITEM_PEDIDO_LOTE IPL\n"
    "  JOIN VELNA_PCP.LOTE_ENTRADA LO ON LO.ID_ITEM_PEDIDO_LOTE = IPL.ID_ITEM_PEDIDO_LOTE\n"
    "  JOIN VELNA_PCP.LOTE_ENTRADA LOQ ON LOQ.NUMERO_CAIXA = LO.NUMERO_CAIXA\n"
    "  JOIN VELNA_PCP.QUARTEIO Q ON Q.ID_LOTE_ENTRADA = LOQ.ID_LOTE_ENTRADA\n"
    "  JOIN VELNA_PEC.REGISTRO_ABATE R ON R.ID_REGISTRO_ABATE = Q.ID_REGISTRO_ABATE\n"
    "  LEFT JOIN VELNA_PEC.LOTE_ABATE L ON L.ID_LOTE_ABATE = R.ID_LOTE_ABATE\n"
    "  LEFT JOIN VELNA_VEN.ITEM_RECEPCAO_PRODUTO IRP\n"
    "         ON IRP.ID_ITEM_RECEPCAO_PRODUTO = LOQ.ID_ITEM_RECEPCAO_PRODUTO\n"
    "  LEFT JOIN VELNA_VEN.RECEPCAO_PRODUTO RP ON RP.ID_RECEPCAO_PRODUTO = "
    "IRP.ID_RECEPCAO_PRODUTO\n"
    "  JOIN VELNA_VEN.PRODUTO PR ON PR.SEQUENCIAL_PRODUTO = IPL.SEQUENCIAL_PRODUTO\n"
    "  LEFT JOIN VELNA_PCP.FAMILIA_MATERIA_PRIMA FM ON FM.CODIGO_MATERIAL = PR.CODIGO_MATERIAL\n"
    "  LEFT JOIN VELNA_PCP.FAMILIA F ON F.ID_FAMILIA = FM.ID_FAMILIA\n"
    "  JOIN VELNA_VEN.ITEM_PEDIDO IP ON IP.SEQUENCIAL_ITEM_PEDIDO = IPL.SEQUENCIAL_ITEM_PEDIDO\n"
    "  JOIN VELNA_VEN.PEDIDO P ON P.SEQUENCIAL_PEDIDO = IP.SEQUENCIAL_PEDIDO\n"
    " WHERE ";

// Adjacent string literals join, so OWN "Q.BANDA = 1" becomes one condition. Both prefixes end in
// AND and need a condition after them; one containing OR at its top level would need parentheses,
// or the prefix would bind to its first part only.
#define OWN "LOQ.ID_ITEM_RECEPCAO_PRODUTO IS NULL AND "
#define RECEIVED "LOQ.ID_ITEM_RECEPCAO_PRODUTO IS NOT NULL AND "

// In kPaths the condition completes the WHERE that ends kShipped; in kFacts it is a whole SELECT.
// The destination cases form a chain in which each later source requires the earlier ones to be
// null. For side A that is PROCEDENCIA_FINAL, PROCEDENCIA_FINAL_B, the slaughter lot and then the
// stock lot; side B swaps the first two. A new source has to be added as null to the cases that
// come after it.
struct Path {
    const char* name;
    const char* condition;
};

// The cases the shipping map distinguishes; each must have shipped quarters.
constexpr Path kPaths[] = {
    {"own slaughter, side A", OWN "Q.BANDA = 1"},
    {"own slaughter, side B", OWN "Q.BANDA = 2"},
    {"received, side A", RECEIVED "Q.BANDA = 1"},
    {"received, side B", RECEIVED "Q.BANDA = 2"},
    {"side A destination from PROCEDENCIA_FINAL", OWN "Q.BANDA = 1 AND R.PROCEDENCIA_FINAL > 0"},
    {"side A destination from PROCEDENCIA_FINAL_B",
     OWN "Q.BANDA = 1 AND R.PROCEDENCIA_FINAL IS NULL AND R.PROCEDENCIA_FINAL_B > 0"},
    {"side A destination from the slaughter lot",
     OWN "Q.BANDA = 1 AND R.PROCEDENCIA_FINAL IS NULL AND R.PROCEDENCIA_FINAL_B IS NULL"
         " AND L.ID_DESTINO_ABATE > 0"},
    {"side A destination from the stock lot",
     OWN "Q.BANDA = 1 AND R.PROCEDENCIA_FINAL IS NULL AND R.PROCEDENCIA_FINAL_B IS NULL"
         " AND L.ID_DESTINO_ABATE IS NULL AND LO.PROCEDENCIA > 0"},
    {"side A without destination",
     OWN "Q.BANDA = 1 AND R.PROCEDENCIA_FINAL IS NULL AND R.PROCEDENCIA_FINAL_B IS NULL"
         " AND L.ID_DESTINO_ABATE IS NULL AND LO.PROCEDENCIA IS NULL"},
    {"side B destination from PROCEDENCIA_FINAL_B",
     OWN "Q.BANDA = 2 AND R.PROCEDENCIA_FINAL_B > 0"},
    {"side B destination from PROCEDENCIA_FINAL",
     OWN "Q.BANDA = 2 AND R.PROCEDENCIA_FINAL_B IS NULL AND R.PROCEDENCIA_FINAL > 0"},
    {"side B destination from the slaughter lot",
     OWN "Q.BANDA = 2 AND R.PROCEDENCIA_FINAL IS NULL AND R.PROCEDENCIA_FINAL_B IS NULL"
         " AND L.ID_DESTINO_ABATE > 0"},
    {"side B destination from the stock lot",
     OWN "Q.BANDA = 2 AND R.PROCEDENCIA_FINAL IS NULL AND R.PROCEDENCIA_FINAL_B IS NULL"
         " AND L.ID_DESTINO_ABATE IS NULL AND LO.PROCEDENCIA > 0"},
    {"side B without destination",
     OWN "Q.BANDA = 2 AND R.PROCEDENCIA_FINAL IS NULL AND R.PROCEDENCIA_FINAL_B IS NULL"
         " AND L.ID_DESTINO_ABATE IS NULL AND LO.PROCEDENCIA IS NULL"},
    {"received destination from the receipt", RECEIVED "RP.ID_DESTINO_ABATE > 0"},
    {"received destination from the stock lot",
     RECEIVED "RP.ID_DESTINO_ABATE IS NULL AND LO.PROCEDENCIA > 0"},
    {"received without destination",
     RECEIVED "RP.ID_DESTINO_ABATE IS NULL AND LO.PROCEDENCIA IS NULL"},
    {"quarter group 1", "F.REFERENCIA_RASTREABILIDADE = 1"},
    {"quarter group 2", "F.REFERENCIA_RASTREABILIDADE = 2"},
    {"quarter group 3", "F.REFERENCIA_RASTREABILIDADE = 3"},
    {"family without quarter group", "FM.ID_FAMILIA > 0 AND F.REFERENCIA_RASTREABILIDADE IS NULL"},
    {"quarter group 0", "F.REFERENCIA_RASTREABILIDADE = 0"},
    {"another quarter group", "F.REFERENCIA_RASTREABILIDADE > 3"},
    {"product without family", "FM.ID_FAMILIA IS NULL"},
    {"side A without storage address", "Q.BANDA = 1 AND R.ID_ENDERECO_ALMOXARIFADO IS NULL"},
    {"side B without storage address",
     "Q.BANDA = 2 AND COALESCE(R.ID_ENDERECO_ALMOXARIFADO_B, R.ID_ENDERECO_ALMOXARIFADO) IS NULL"},
    {"side B stored at side A's address",
     "Q.BANDA = 2 AND R.ID_ENDERECO_ALMOXARIFADO_B IS NULL AND R.ID_ENDERECO_ALMOXARIFADO > 0"},
    {"animal with DIA", "R.ID_DIA > 0"},
    {"animal without DIA", "R.ID_DIA IS NULL"},
    {"order without loading list", "P.SEQUENCIAL_ROMANEIO IS NULL"},
    {"order with several invoices",
     "(SELECT COUNT(*) FROM VELNA_FIS.NOTA_FISCAL NF WHERE NF.SEQUENCIAL_PEDIDO = "
     "P.SEQUENCIAL_PEDIDO AND NF.TIPO_NOTA = 'S' AND NF.SITUACAO <> 'C') > 1"},
    {"company judging each side on its own", OWN "R.CODIGO_EMPRESA = 1"},
    {"company judging whole carcasses", OWN "R.CODIGO_EMPRESA = 2"},
};

// Facts of the plant outside the shipped quarters.
constexpr Path kFacts[] = {
    {"active slaughter line",
     "SELECT COUNT(*) FROM VELNA_PCP.LINHA_PRODUCAO WHERE ATIVA = 1 AND "
     "TIPO_PROCESSO = 'M'"},
    {"inactive line", "SELECT COUNT(*) FROM VELNA_PCP.LINHA_PRODUCAO WHERE ATIVA = 0"},
    {"line of another process type",
     "SELECT COUNT(*) FROM VELNA_PCP.LINHA_PRODUCAO WHERE ATIVA = 1 AND TIPO_PROCESSO <> 'M'"},
    {"line with SIF and place",
     "SELECT COUNT(*) FROM VELNA_PCP.LINHA_PRODUCAO WHERE SIF > 0 AND "
     "LOCAL_PRODUCAO IS NOT NULL"},
    {"line without SIF, with place",
     "SELECT COUNT(*) FROM VELNA_PCP.LINHA_PRODUCAO WHERE SIF IS "
     "NULL AND LOCAL_PRODUCAO IS NOT NULL"},
    {"line without place",
     "SELECT COUNT(*) FROM VELNA_PCP.LINHA_PRODUCAO WHERE ATIVA = 1 AND "
     "TIPO_PROCESSO = 'M' AND LOCAL_PRODUCAO IS NULL"},
    {"sides judged one by one",
     "SELECT COUNT(*) FROM VELNA_PEC.PARAMETROS WHERE "
     "UTILIZA_DESCLASSIFICACAO_BANDA = 1"},
    {"carcasses judged whole",
     "SELECT COUNT(*) FROM VELNA_PEC.PARAMETROS WHERE "
     "UTILIZA_DESCLASSIFICACAO_BANDA = 0"},
    {"emission date printed",
     "SELECT COUNT(*) FROM VELNA_PEC.PARAMETROS WHERE DATA_EMISSAO_RELATORIO = 1"},
    {"emission date not printed",
     "SELECT COUNT(*) FROM VELNA_PEC.PARAMETROS WHERE DATA_EMISSAO_RELATORIO = 0"},
    {"destination without abbreviation",
     "SELECT COUNT(*) FROM VELNA_PEC.DESTINO_ABATE WHERE SIGLA IS NULL"},
    {"carcass side not conforming somewhere",
     "SELECT COUNT(*) FROM VELNA_PEC.CONFORMIDADE_CARCACA WHERE CONFORME = 0"},
    {"stock generated from slaughter by default",
     "SELECT COUNT(*) FROM VELNA.CONFIG_VELNA WHERE GERAR_ESTOQUE_ABATE = 'P'"},
    {"many clients", "SELECT COUNT(*) - 49 FROM VELNA_FIN.CLIENTE"},
    {"many products", "SELECT COUNT(*) - 9 FROM VELNA_VEN.PRODUTO"},
    {"many chambers", "SELECT COUNT(*) - 9 FROM VELNA_MAT.CAMARA"},
};

struct Plant {
    quint32 seed;
    int days;
    int head;
};

// Gives names such as sqlite_seed20240305_3x40. The name is both the test's suffix and the key of
// the shared plant, so two parameter sets with the same name would share one plant. GoogleTest
// accepts only letters, digits and underscores here.
std::string plantName(const ::testing::TestParamInfo<std::tuple<TestBackend, Plant>>& info) {
    const Plant& p = std::get<1>(info.param);
    return (std::get<0>(info.param) == TestBackend::Sqlite ? "sqlite" : "postgres") +
           std::string("_seed") + std::to_string(p.seed) + "_" + std::to_string(p.days) + "x" +
           std::to_string(p.head);
}

PlantOptions optionsFor(const Plant& p) {
    PlantOptions o;
    o.seed = p.seed;
    o.days = p.days;
    o.headPerDay = p.head;
    o.firstDay = QDate(2024, 1, 30);  // shipping runs into February
    // The tests connect as this same user, which the permission test depends on.
    o.demoUser = testUser();
    return o;
}

// Members are destroyed in reverse order, so the connection goes before the database it is open
// on. Keep db declared first.
struct Generated {
    std::unique_ptr<HostDatabase> db;
    std::unique_ptr<data::Connection> connection;
    PlantSummary summary;
};

// The connection is opened as the test user before generating and stays open in the result, so the
// tests query through the session that wrote the plant. An exception from generateDemoPlant passes
// to the caller.
Generated generate(TestBackend backend, const PlantOptions& o) {
    Generated g;
    g.db = std::make_unique<HostDatabase>(backend);
    g.connection = std::make_unique<data::Connection>();
    connectAsTestUser(*g.db, *g.connection);
    g.summary = generateDemoPlant(*g.connection, o);
    return g;
}

// One plant per backend and size, made for the first test that needs it and
// read by the others.
class DemoPlantCoverage : public ::testing::TestWithParam<std::tuple<TestBackend, Plant>> {
  protected:
    // Runs once after the last test of the suite, for all parameters together. Until then up to
    // four plants, two backends by two sizes, exist side by side. Clearing here closes their
    // connections and databases before static destruction at program exit.
    static void TearDownTestSuite() { plants().clear(); }

    void SetUp() override {
        // Comes before the lookup, because generate() would open a PostgreSQL database at once.
        if (std::get<0>(GetParam()) == TestBackend::Postgres) {
            VELNA_REQUIRE_PG();
        }
        // The index 0 is a filler, since plantName() reads only the parameter. operator[] adds an
        // empty entry on first use, and a null db marks it as not yet generated. If generate()
        // throws, the entry stays empty and the next test with this parameter tries again.
        Generated& g = plants()[plantName(::testing::TestParamInfo<ParamType>(GetParam(), 0))];
        if (!g.db) {
            g = generate(std::get<0>(GetParam()), optionsFor(std::get<1>(GetParam())));
        }
        // Map nodes don't move when other plants are added, so the pointer stays valid until the
        // map is cleared.
        plant = &g;
    }

    // A function-local static, so the map is built on first use and shared by the fixture objects,
    // of which GoogleTest makes a new one for each test.
    static std::map<std::string, Generated>& plants() {
        static std::map<std::string, Generated> map;
        return map;
    }

    // Reads the first column of the first row, so the statement must return a row, as a COUNT
    // without GROUP BY does even when nothing matches.
    qint64 count(const QString& sql) {
        data::Query q(*plant->connection);
        q.setSql(sql);
        return q.open().field(0).asInteger();
    }

    data::Connection& connection() { return *plant->connection; }

    Generated* plant = nullptr;
};

TEST_P(DemoPlantCoverage, EveryPathOfTheShippingMapHasQuarters) {
    // With a condition that is true for every row, the joins must give exactly the quarters the
    // generator reports as shipped. An inner join that loses a quarter, or a join that matches
    // twice, such as a material with two families, shows up here and would also distort the counts
    // below.
    EXPECT_EQ(count(QString::fromUtf8(kShipped) + QStringLiteral("1 = 1")),
              plant->summary.shippedQuarters);
    for (const Path& p : kPaths) {
        // EXPECT rather than ASSERT, so one run names every case that has no quarters.
        EXPECT_GT(count(QString::fromUtf8(kShipped) + QString::fromUtf8(p.condition)), 0) << p.name;
    }
    // Facts run without the kShipped prefix. Those that subtract set a minimum: COUNT(*) - 49 is
    // above 0 only from 50 clients on, and COUNT(*) - 9 only from 10 rows on.
    for (const Path& f : kFacts) {
        EXPECT_GT(count(QString::fromUtf8(f.condition)), 0) << f.name;
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VELNA_FIS.EMPRESA")), 2);
}

TEST_P(DemoPlantCoverage, SifsOfOneToFiveDigits) {
    data::Query q(connection());
    q.setSql(
        QStringLiteral("SELECT SIF FROM VELNA_FIS.EMPRESA UNION "
                       "SELECT SIF FROM VELNA_VEN.ITEM_RECEPCAO_PRODUTO"));
    data::DataSet set = q.open();
    std::set<int> lengths;
    for (int r = 0; r < set.recordCount(); ++r) {
        // The length of the number as text is its count of digits: 7 gives 1 and 12345 gives 5. A
        // null SIF would read as empty text, add length 0 and fail the comparison, as would a
        // number of six digits.
        lengths.insert(static_cast<int>(set.valueAt(r, 0).toString().size()));
    }
    EXPECT_EQ(lengths, (std::set<int>{1, 2, 3, 4, 5}));
}

TEST_P(DemoPlantCoverage, OneCompanyHasABitmapLogo) {
    data::Query q(connection());
    q.setSql(
        QStringLiteral("SELECT CODIGO_EMPRESA, LOGOTIPO FROM VELNA_FIS.EMPRESA "
                       "WHERE LOGOTIPO IS NOT NULL"));
    data::DataSet set = q.open();
    ASSERT_EQ(set.recordCount(), 1);
    const QByteArray logo = set.value(1).toByteArray();
    // Has to stop the test when it fails, because the header bytes are read directly below.
    ASSERT_GT(logo.size(), 54);
    EXPECT_TRUE(logo.startsWith("BM"));
    // the size the header declares is the size stored
    const auto* header = reinterpret_cast<const uchar*>(logo.constData());
    // BMP files store the file size in bytes 2 to 5, lowest byte first. Bytes 36 04 00 00 in hex
    // give 0x36 | 0x04 << 8 = 0x436, or 1078. Shifts bind tighter than |, so no parentheses are
    // needed.
    EXPECT_EQ(header[2] | header[3] << 8 | header[4] << 16 | header[5] << 24, logo.size());
}

TEST_P(DemoPlantCoverage, PermissionHidesTheSecondCompanyFromTheDemoUser) {
    const bool sqlite = std::get<0>(GetParam()) == TestBackend::Sqlite;
    data::Query q(connection());
    // SQLite has no schemas for functions, so there the schema becomes part of the function's
    // name.
    q.setSql(sqlite
                 ? QStringLiteral("SELECT velna_permissao_empresa(1), velna_permissao_empresa(2)")
                 : QStringLiteral("SELECT velna.permissao_empresa(1), velna.permissao_empresa(2)"));
    data::DataSet set = q.open();
    // The answer depends on the login: the session belongs to testUser(), the user optionsFor()
    // passed to the generator as demoUser.
    EXPECT_EQ(set.value(0).toInt(), 1);
    EXPECT_EQ(set.value(1).toInt(), 0);
}

TEST_P(DemoPlantCoverage, ShippingSpreadsOverTheWorkingDayAndSeveralDays) {
    data::Query q(connection());
    q.setSql(QStringLiteral("SELECT DATA_MOVIMENTACAO FROM VELNA_VEN.ITEM_PEDIDO_LOTE"));
    data::DataSet set = q.open();
    std::set<QDate> days;
    std::set<int> hours;
    for (int r = 0; r < set.recordCount(); ++r) {
        const QDateTime t = set.valueAt(r, 0).toDateTime();
        days.insert(t.date());
        hours.insert(t.time().hour());
    }
    EXPECT_GE(days.size(), 2u);
    EXPECT_GE(hours.size(), 2u);
    // begin() and rbegin() of an empty set must not be dereferenced, so the test stops here if
    // nothing was shipped.
    ASSERT_FALSE(hours.empty());
    // The set is sorted, so its first and last elements are the earliest and latest hour. Only the
    // hour is compared, so 22:59 still passes and 05:59 fails.
    EXPECT_GE(*hours.begin(), 6);
    EXPECT_LE(*hours.rbegin(), 22);
}

// Sits on the lower limits of days and head, so every case in kPaths must turn up even in the
// smallest plant the options define. Raising the number of cases may call for a higher minimum.
const Plant kSmallest{7, PlantOptions::kMinDays, PlantOptions::kMinHeadPerDay};
const Plant kSmall{20240305, 3, 40};

INSTANTIATE_TEST_SUITE_P(Plants, DemoPlantCoverage,
                         ::testing::Combine(::testing::Values(TestBackend::Sqlite,
                                                              TestBackend::Postgres),
                                            ::testing::Values(kSmallest, kSmall)),
                         plantName);

// ---- determinism -------------------------------------------------------------

// Every row of every table the plant fills, in key order, as comparable text.
std::map<QString, QStringList> contents(data::Connection& c, const PlantSummary& summary) {
    std::map<QString, QStringList> tables;
    // The tables come from the summary, so a table the generator writes but doesn't report there
    // is not compared.
    for (const auto& [table, rows] : summary.rows) {
        data::Query q(c);
        // Rows are later compared by position, so the first two columns together must identify a
        // row; ties could come back in a different order on each backend. Each table also needs at
        // least two columns for ORDER BY 1, 2 to be valid.
        q.setSql(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(table));
        data::DataSet set = q.open();
        QStringList& out = tables[table];
        for (int r = 0; r < set.recordCount(); ++r) {
            QStringList cells;
            for (int col = 0; col < set.fieldCount(); ++col) {
                const QVariant& v = set.valueAt(r, col);
                // Tested before the types, because a null of text type would otherwise look like
                // an empty string.
                if (v.isNull()) {
                    cells << QStringLiteral("<null>");
                } else if (v.typeId() == QMetaType::QDateTime) {
                    cells << v.toDateTime().toString(Qt::ISODateWithMs);
                } else if (v.typeId() == QMetaType::QByteArray) {
                    // Hex keeps every byte visible and can't contain the separator used below.
                    cells << QString::fromLatin1(v.toByteArray().toHex());
                } else if (v.typeId() == QMetaType::QString) {
                    cells << v.toString();
                } else {
                    // Backends may return the same number as different types, so all go through
                    // double: integer 3 and real 3.0 both give 3. Fifteen significant digits hide
                    // rounding noise, so 0.1 + 0.2 gives 0.3, but differences beyond the fifteenth
                    // digit go unnoticed too.
                    cells << QString::number(v.toDouble(), 'g', 15);
                }
            }
            out << cells.join(u'|');
        }
    }
    return tables;
}

// A failed ASSERT leaves only this function, which has to return void for that, and the calling
// test goes on.
void expectSameRows(const std::map<QString, QStringList>& a,
                    const std::map<QString, QStringList>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (const auto& [table, rows] : a) {
        // Equal sizes don't prove equal table names; at() throws for a table missing from b, which
        // also fails the test.
        const QStringList& other = b.at(table);
        ASSERT_EQ(rows.size(), other.size()) << table.toStdString();
        for (qsizetype r = 0; r < rows.size(); ++r) {
            ASSERT_EQ(rows[r], other[r]) << table.toStdString() << " row " << r;
        }
    }
}

PlantOptions determinismOptions(quint32 seed) {
    PlantOptions o = optionsFor({seed, 2, 30});
    // Differs from the coverage plants, which keep the default and are expected to store P in
    // GERAR_ESTOQUE_ABATE; the test below expects N.
    o.stockFromSlaughter = false;
    return o;
}

TEST(DemoPlantDeterminism, SameSeedSameRowsOnBothBackends) {
    VELNA_REQUIRE_PG();
    Generated lite = generate(TestBackend::Sqlite, determinismOptions(99));
    Generated pg = generate(TestBackend::Postgres, determinismOptions(99));
    // Compares the reported row counts first, which shows a differing table set before the cell by
    // cell comparison starts.
    EXPECT_EQ(lite.summary.rows, pg.summary.rows);
    expectSameRows(contents(*lite.connection, lite.summary), contents(*pg.connection, pg.summary));

    data::Query q(*pg.connection);
    q.setSql(QStringLiteral("SELECT GERAR_ESTOQUE_ABATE FROM VELNA.CONFIG_VELNA"));
    EXPECT_EQ(q.open().value(0).toString(), QStringLiteral("N"));
}

TEST(DemoPlantDeterminism, AnotherSeedAnotherPlant) {
    Generated a = generate(TestBackend::Sqlite, determinismOptions(1));
    Generated b = generate(TestBackend::Sqlite, determinismOptions(2));
    // Compares the whole contents, so a single differing cell in any reported table is enough to
    // pass.
    EXPECT_NE(contents(*a.connection, a.summary), contents(*b.connection, b.summary));
}

TEST(DemoPlantOptions, SizesOutOfRangeAreRefusedBeforeWriting) {
    HostDatabase db(TestBackend::Sqlite);
    data::Connection c;
    connectAsTestUser(db, c);
    const auto withSize = [](int days, int head) {
        PlantOptions o;
        o.days = days;
        o.headPerDay = head;
        return o;
    };
    // Each entry puts one size just past a limit and leaves the other at an ordinary value, so a
    // refusal can be traced to that one limit.
    for (const PlantOptions& o : {withSize(0, 100), withSize(PlantOptions::kMaxDays + 1, 100),
                                  withSize(2, PlantOptions::kMinHeadPerDay - 1),
                                  withSize(2, PlantOptions::kMaxHeadPerDay + 1)}) {
        // The same options must be reported by problem() and refused by the generator, so a caller
        // can ask before generating.
        EXPECT_FALSE(o.problem().isEmpty());
        EXPECT_THROW(generateDemoPlant(c, o), data::DataError);
    }
    // All four attempts used this one database, so a single company row left by any of them would
    // show here.
    data::Query q(c);
    q.setSql(QStringLiteral("SELECT COUNT(*) FROM VELNA_FIS.EMPRESA"));
    EXPECT_EQ(q.open().value(0).toInt(), 0);
}

}  // namespace
}  // namespace velna::hostdb::test
