// The same demo plant on SQLite and on PostgreSQL, and on PostgreSQL through
// its native driver and through ODBC: every statement of the map, under a
// spread of filters, gives the same columns (names and types) and the same
// rows in the same order on both.

#include "ShippingFixture.h"

#include "hostdb/demo/DemoPlant.h"
#include "platform/data/Query.h"
#include "session/ConnectionText.h"

#include <QRegularExpression>

#include <algorithm>
#include <numeric>

namespace velna::shipping_map::test {
namespace {

// Puts every attribute the strict comparison covers into one string, so that a mismatch prints
// both definitions whole. A field TOTAL of size 0, precision 15 and scale 2 reads "TOTAL", its
// type name, then "(0,15,2)".
QString describe(const data::FieldDef& f) {
    return QStringLiteral("%1 %2(%3,%4,%5)")
        .arg(f.name, data::toString(f.type))
        .arg(f.size)
        .arg(f.precision)
        .arg(f.scale);
}

// A null gets a visible mark of its own, so that null and the empty string differ both in the sort
// keys of rowOrder and in the failure messages.
QString cellText(const data::DataSet& set, int row, int column) {
    return set.isNullAt(row, column) ? QStringLiteral("<null>")
                                     : set.valueAt(row, column).toString();
}

// Row indexes of a set in its own order, or sorted by their texts for a
// statement whose order the database is free to choose.
std::vector<int> rowOrder(const data::DataSet& set, bool ordered) {
    // Starts as 0, 1, 2 and so on, which is already the answer for an ordered statement: rows are
    // then compared in the order the database returned them.
    std::vector<int> order(static_cast<size_t>(set.recordCount()));
    std::iota(order.begin(), order.end(), 0);
    if (!ordered) {
        // keys stays indexed by the original row number while only order is permuted. Keys "b",
        // "a", "c" therefore give the order 1, 0, 2.
        std::vector<QString> keys;
        for (int r = 0; r < set.recordCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < set.fieldCount(); ++c) {
                cells.append(cellText(set, r, c));
            }
            keys.push_back(cells.join(u'|'));
        }
        // QString's operator< compares code units and ignores the locale, so both sides sort by
        // the same rule. The rows line up only if both drivers' values turn into the same texts.
        std::sort(order.begin(), order.end(),
                  [&](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
    }
    return order;
}

// What two sides must agree on of a column: all of it between the native
// drivers; between a native driver and ODBC the name, the type and a text's
// bound, since ODBC drivers report their own precision for an unconstrained
// number and a bound for unbounded text.
QString describe(const data::FieldDef& f, bool odbc) {
    // Between native drivers size, precision and scale count too, so the full description is used.
    if (!odbc) {
        return describe(f);
    }
    // A text's bound is left out of this string because it is compared only when the first side
    // declares one; compareSets does that separately.
    return QStringLiteral("%1 %2").arg(f.name, data::toString(f.type));
}

// Names, types and every value alike; stops at the first difference.
void compareSets(const data::DataSet& lite, const data::DataSet& pg, const QString& what,
                 bool ordered, bool odbc) {
    SCOPED_TRACE(what.toStdString());
    // Fatal, because the loops below index both sets by the first one's column count. An ASSERT
    // leaves only this function: the caller goes on unless it asks HasFatalFailure.
    ASSERT_EQ(lite.fieldCount(), pg.fieldCount());
    for (int c = 0; c < lite.fieldCount(); ++c) {
        EXPECT_EQ(describe(lite.fieldDef(c), odbc), describe(pg.fieldDef(c), odbc));
        // A size of 0 on the first side is taken as unbounded text and skips the check, as ODBC
        // may report a bound there. The first set must therefore be the native one when odbc is
        // true.
        if (odbc && lite.fieldDef(c).type == data::FieldType::String && lite.fieldDef(c).size > 0) {
            EXPECT_EQ(lite.fieldDef(c).size, pg.fieldDef(c).size)
                << lite.fieldDef(c).name.toStdString();
        }
    }
    // Fatal as well: with fewer rows on the second side, b[i] below would run past its end.
    ASSERT_EQ(lite.recordCount(), pg.recordCount());
    const std::vector<int> a = rowOrder(lite, ordered);
    const std::vector<int> b = rowOrder(pg, ordered);
    // i is a position in the comparison order, not a row number of either set; a[i] and b[i]
    // translate it for each side.
    for (size_t i = 0; i < a.size(); ++i) {
        for (int c = 0; c < lite.fieldCount(); ++c) {
            // The null flags must agree first, then two nulls match without their values being
            // looked at. A null against an empty string is thus a difference, even if both values
            // convert to the same text.
            const bool same =
                lite.isNullAt(a[i], c) == pg.isNullAt(b[i], c) &&
                (lite.isNullAt(a[i], c) || lite.valueAt(a[i], c) == pg.valueAt(b[i], c));
            if (!same) {
                ADD_FAILURE() << "row " << i << " column " << lite.fieldDef(c).name.toStdString()
                              << ": " << cellText(lite, a[i], c).toStdString() << " against "
                              << cellText(pg, b[i], c).toStdString();
                // One misplaced row would make nearly every later cell differ, so a statement
                // reports its first difference only. ADD_FAILURE is not fatal, so the test still
                // goes on to its next statement.
                return;
            }
        }
    }
}

// The PostgreSQL test server's user also serves as the login on SQLite, so both plants are
// generated for the same name. It dereferences pgServer(), which is why SetUp runs
// VELNA_REQUIRE_PG before the first call.
QString loginUser() {
    return velna::test::pgServer()->user;
}

// One backend's host database with the demo plant and a session on it.
struct Side {
    std::unique_ptr<velna::test::HostDatabase> db;
    std::unique_ptr<TGlobal_Library> library;

    // The order matters: the plant must exist before the company row is added to it, and both must
    // be there before the session logs in through DBSyncXE.
    Side(TestBackend backend, const hostdb::PlantOptions& options) {
        db = std::make_unique<velna::test::HostDatabase>(backend);
        hostdb::generateDemoPlant(db->admin(), options);
        // the test login sees both companies
        db->admin().executeScript(
            QStringLiteral("INSERT INTO VELNA.USUARIO_EMPRESA (USUARIO, CODIGO_EMPRESA) "
                           "VALUES ('%1', 2)")
                .arg(loginUser().toUpper()));
        // The variable belongs to the whole process while each Side has a database of its own, so
        // it is set just before this side's login and removed right after it.
        qputenv("VELNA_ROLE_PASSWORD", db->rolePassword().toUtf8());
        library = std::make_unique<TGlobal_Library>(u',');
        QString text = db->parameterText(QStringLiteral("1"));
        // Only the native SQLite side gets the user name added here; the other backends log in
        // with the parameter text as HostDatabase gives it.
        if (backend == TestBackend::Sqlite) {
            text += QStringLiteral("USER NAME=%1\r\n").arg(loginUser());
        }
        host::DBSyncXE(*library, text);
        qunsetenv("VELNA_ROLE_PASSWORD");
    }
    // The session goes before the database it is connected to. The reverse order of the fields
    // would do the same; the explicit reset keeps it so if they are ever moved.
    ~Side() { library.reset(); }

    // Looks a statement up by name in the wording of this side's backend and runs it with at most
    // one parameter. An empty param means that nothing is bound.
    data::DataSet open(const QString& statement, const QString& param = {},
                       const QVariant& value = {}) {
        data::Query q(library->DBXConnection);
        q.setSql(statementText(library->DBXConnection.backend(), statement));
        if (!param.isEmpty()) {
            q.paramByName(param).setValue(value);
        }
        return q.open();
    }
};

// Two backends holding the same plant.
struct Pair {
    // The order of the pair counts: the first backend becomes lite and supplies the column names
    // and text bounds that compareSets works from.
    TestBackend a;
    TestBackend b;
};

// GoogleTest needs a distinct name for each parameter, made of letters, digits and underscores.
// backendName expects a TestParamInfo, so each backend is wrapped in one with a dummy index of 0.
std::string pairName(const ::testing::TestParamInfo<Pair>& info) {
    const auto name = [](TestBackend backend) {
        return velna::test::backendName(::testing::TestParamInfo<TestBackend>(backend, 0));
    };
    return name(info.param.a) + "_" + name(info.param.b);
}

// GoogleTest makes a new fixture for each test, so both sides are built anew and a changed company
// or stock setting does not carry over into the next test.
class Conformance : public ::testing::TestWithParam<Pair> {
  protected:
    void SetUp() override {
        VELNA_REQUIRE_PG();
        options.seed = 20240304;
        options.days = 4;
        options.headPerDay = 48;
        options.demoUser = loginUser();
        // ODBC on either side relaxes the column comparison for the whole pair: false for SQLite
        // against PostgreSQL, true for PostgreSQL against its ODBC driver.
        odbc = velna::test::viaOdbc(GetParam().a) || velna::test::viaOdbc(GetParam().b);
        // Both sides get the same options object, hence the same seed, days and head count. Rows
        // can match only because the two plants are generated from equal input.
        lite = std::make_unique<Side>(GetParam().a, options);
        pg = std::make_unique<Side>(GetParam().b, options);
    }
    void TearDown() override {
        pg.reset();
        lite.reset();
    }

    // Runs the map's two statements on both sides; answers the shipping rows.
    int compareRun(const ShippingFilters& f, const QString& what) {
        // Each run makes fresh statement objects and prepares both with the same filters before
        // opening anything, so no filter of an earlier run is left in them.
        ShippingMapStatements a(*lite->library);
        ShippingMapStatements b(*pg->library);
        a.prepare(f);
        b.prepare(f);
        const data::DataSet relatorioA = a.openRelatorio();
        const data::DataSet relatorioB = b.openRelatorio();
        expectSame(relatorioA, relatorioB, QStringLiteral("Q_Relatorio, ") + what);
        expectSame(a.openLegenda(f.idLinhaProducao), b.openLegenda(f.idLinhaProducao),
                   QStringLiteral("Q_Legenda, ") + what);
        // The first side's count stands for both, since compareSets has already reported a failure
        // if they differ.
        return relatorioA.recordCount();
    }

    // Adds the pair's odbc flag to the comparison. Row order is compared unless the caller passes
    // false, as the destination and order searches do.
    void expectSame(const data::DataSet& a, const data::DataSet& b, const QString& what,
                    bool ordered = true) {
        compareSets(a, b, what, ordered, odbc);
    }

    hostdb::PlantOptions options;
    bool odbc = false;
    // the two sides: lite holds the first of the pair, pg the second
    std::unique_ptr<Side> lite;
    std::unique_ptr<Side> pg;
};

TEST_P(Conformance, ListsAndSearches) {
    expectSame(lite->open(kQLinhaProducao), pg->open(kQLinhaProducao), kQLinhaProducao);
    // Both sessions must switch together. Everything below this point also runs for company 2,
    // which the login may see through the row that Side inserted.
    host::SetEmpresa(*lite->library, 2);
    host::SetEmpresa(*pg->library, 2);
    expectSame(lite->open(kQLinhaProducao), pg->open(kQLinhaProducao),
               kQLinhaProducao + QStringLiteral(", company 2"));
    expectSame(lite->open(kQFamilia), pg->open(kQFamilia), kQFamilia);
    expectSame(lite->open(kPesquisaDestino), pg->open(kPesquisaDestino), kPesquisaDestino, false);
    expectSame(lite->open(kPesquisaRomaneio), pg->open(kPesquisaRomaneio), kPesquisaRomaneio);
    data::DataSet romaneios = pg->open(kPesquisaRomaneio);
    // With at least three loading lists, the first and the last row used below are different rows.
    ASSERT_GT(romaneios.recordCount(), 2);
    for (const QVariant& romaneio : {QVariant(0.0), romaneios.valueAt(0, 0),
                                     romaneios.valueAt(romaneios.recordCount() - 1, 0)}) {
        const QString p = QStringLiteral("SEQUENCIAL_ROMANEIO");
        // The list comes from the second side, whose driver chooses the value's type; converting
        // to double binds the same type on both sides.
        const QVariant value(romaneio.toDouble());
        expectSame(lite->open(kPesquisaPedido, p, value), pg->open(kPesquisaPedido, p, value),
                   kPesquisaPedido + u' ' + romaneio.toString(), false);
    }
}

TEST_P(Conformance, ShippingAndLegendUnderManyFilters) {
    // What the plant holds, as the lookups list it.
    data::DataSet lines = pg->open(kQLinhaProducao);
    QList<double> lineIds;
    for (int r = 0; r < lines.recordCount(); ++r) {
        lineIds.append(lines.valueAt(r, 0).toDouble());
    }
    ASSERT_GE(lineIds.size(), 3);
    data::DataSet romaneios = pg->open(kPesquisaRomaneio);
    ASSERT_GT(romaneios.recordCount(), 1);
    const double romaneio = romaneios.valueAt(1, 0).toDouble();
    data::DataSet pedidos = pg->open(kPesquisaPedido, QStringLiteral("SEQUENCIAL_ROMANEIO"), 0.0);
    ASSERT_GT(pedidos.recordCount(), 3);
    // Takes an order from the middle of the list: with 10 rows it is index 5.
    const double pedido = pedidos.valueAt(pedidos.recordCount() / 2, 0).toDouble();

    const QDate first = options.firstDay;
    // Every run starts from a new set of filters with both date ranges off, so a combination
    // states only what it changes and nothing leaks into the next one.
    const auto base = [&](double line) {
        ShippingFilters f;
        f.idLinhaProducao = line;
        f.filtrarDataAbate = false;
        f.filtrarDataCarregamento = false;
        return f;
    };
    struct Combination {
        QString name;
        std::function<void(ShippingFilters&)> change;
    };
    const std::vector<Combination> combinations = {
        {QStringLiteral("every filter at all"), [](ShippingFilters&) {}},
        {QStringLiteral("shipping time order, chamber box off"),
         [](ShippingFilters& f) {
             f.ordem = 1;
             f.exibirCamara = false;
         }},
        {QStringLiteral("hindquarters"),
         [](ShippingFilters& f) { f.referenciaRastreabilidade = 1; }},
        {QStringLiteral("short plate"),
         [](ShippingFilters& f) { f.referenciaRastreabilidade = 2; }},
        {QStringLiteral("forequarters, by time"),
         [](ShippingFilters& f) {
             f.referenciaRastreabilidade = 3;
             f.ordem = 1;
         }},
        {QStringLiteral("group 0"), [](ShippingFilters& f) { f.referenciaRastreabilidade = 0; }},
        {QStringLiteral("group 9"), [](ShippingFilters& f) { f.referenciaRastreabilidade = 9; }},
        {QStringLiteral("two slaughter days"),
         [&](ShippingFilters& f) {
             f.filtrarDataAbate = true;
             f.dataAbateInicial = first;
             f.dataAbateFinal = first.addDays(1);
         }},
        {QStringLiteral("a loading day"),
         [&](ShippingFilters& f) {
             f.filtrarDataCarregamento = true;
             // The range covers the third day from its first second to its last, 00:00:00 to
             // 23:59:59.
             f.dataCarregamentoInicial = QDateTime(first.addDays(2), QTime(0, 0));
             f.dataCarregamentoFinal = QDateTime(first.addDays(2), QTime(23, 59, 59));
         }},
        {QStringLiteral("a loading list"),
         [&](ShippingFilters& f) { f.sequencialRomaneio = romaneio; }},
        {QStringLiteral("an order"), [&](ShippingFilters& f) { f.sequencialPedido = pedido; }},
        {QStringLiteral("destination UE"), [](ShippingFilters& f) { f.idDestinoAbate = 1; }},
        {QStringLiteral("destination without abbreviation"),
         [](ShippingFilters& f) { f.idDestinoAbate = 8; }},
        {QStringLiteral("SIF 1234"),
         [](ShippingFilters& f) { f.codigoSif = QStringLiteral("1234"); }},
        {QStringLiteral("SIF 27"), [](ShippingFilters& f) { f.codigoSif = QStringLiteral("27"); }},
        {QStringLiteral("SIF of five digits"),
         [](ShippingFilters& f) { f.codigoSif = QStringLiteral("12345"); }},
        {QStringLiteral("SIF 00"),
         [](ShippingFilters& f) { f.codigoSif = QStringLiteral(" 00 "); }},
        {QStringLiteral("everything at once"),
         [&](ShippingFilters& f) {
             f.filtrarDataAbate = true;
             f.dataAbateInicial = first;
             // With options.days at 4, slaughter runs from the first day to four days after it and
             // loading to seven days after it, so the date filters are switched on yet span the
             // generated days.
             f.dataAbateFinal = first.addDays(options.days);
             f.filtrarDataCarregamento = true;
             f.dataCarregamentoInicial = QDateTime(first, QTime(0, 0));
             f.dataCarregamentoFinal = QDateTime(first.addDays(options.days + 3), QTime(0, 0));
             f.referenciaRastreabilidade = 1;
             f.idDestinoAbate = 5;
             f.ordem = 1;
             f.exibirCamara = false;
         }},
    };
    // Counts the runs that returned at least one row, not the rows themselves.
    int listed = 0;
    int runs = 0;
    for (const QString& gerar : {QStringLiteral("P"), QStringLiteral("N")}) {
        for (Side* side : {lite.get(), pg.get()}) {
            // The setting lives in each database, so both must be updated before any run is
            // compared. It stays in force for all lines and combinations until the next pass of
            // the outer loop.
            side->db->admin().executeScript(
                QStringLiteral("UPDATE VELNA.CONFIG_VELNA SET GERAR_ESTOQUE_ABATE = '%1'")
                    .arg(gerar));
        }
        for (double line : lineIds) {
            for (const Combination& c : combinations) {
                ShippingFilters f = base(line);
                c.change(f);
                const int rows = compareRun(
                    f, QStringLiteral("line %1, %2, stock %3").arg(line).arg(c.name, gerar));
                listed += rows > 0 ? 1 : 0;
                ++runs;
                // An ASSERT in compareSets returns from that function only. Stopping here keeps a
                // wrong column or row count from being repeated for every remaining run; differing
                // cells are not fatal and let the loop continue.
                if (HasFatalFailure()) {
                    return;
                }
            }
        }
    }
    // Most combinations have rows to compare.
    EXPECT_GT(listed, runs / 2) << listed << " of " << runs;
}

// A SQLite host database through libsqliteodbc is plain SQL: its schema names
// can be attached by statements, but its host routines exist only where the
// native driver installs them. So the statements that call no host routine are
// held against the native driver; the rest are proven through ODBC on
// PostgreSQL above.
TEST(ConformanceOverSqliteOdbc, StatementsWithoutHostRoutines) {
    hostdb::PlantOptions options;
    options.seed = 20240304;
    options.days = 3;
    options.headPerDay = 24;
    velna::test::HostDatabase db(TestBackend::OdbcSqlite);
    hostdb::generateDemoPlant(db.admin(), options);
    // Both connections open the same database, one through the native driver and one through ODBC,
    // so any difference comes from the driver and not from the data.
    data::Connection native;
    native.setServerName(db.nativeServerName());
    native.open();
    data::Connection odbc;
    odbc.setServerName(db.serverName());
    odbc.open();
    // The statements below are fetched in their SQLite wording, so the ODBC connection must have
    // recognised the engine behind it.
    ASSERT_EQ(odbc.backend(), data::Backend::Sqlite);
    {
        data::Query profile(odbc);
        profile.setSql(QStringLiteral(
            "SELECT value FROM _driver_profile WHERE kind = 'attach' ORDER BY rowid"));
        const data::DataSet schemas = profile.open();
        ASSERT_GT(schemas.recordCount(), 0);
        for (int r = 0; r < schemas.recordCount(); ++r) {
            const QString schema = schemas.valueAt(r, 0).toString();
            // The schema name becomes part of the statement's text, unlike the file, which is
            // bound as a parameter. Only capitals and underscores pass: VELNA does, "velna" or a
            // name with a blank does not.
            ASSERT_TRUE(QRegularExpression(QStringLiteral("^[A-Z_]+$")).match(schema).hasMatch());
            data::Query attach(odbc);
            attach.setSql(QStringLiteral("ATTACH DATABASE :ARQUIVO AS %1").arg(schema));
            // Every schema name is attached to the same file, so a table qualified by any of them
            // is found in the one database.
            attach.paramByName(u"ARQUIVO").setAsString(db.nativeServerName());
            attach.execSql();
        }
    }
    const auto both = [&](const QString& name, const QString& param = {},
                          const QVariant& value = {}) {
        std::vector<data::DataSet> sets;
        for (data::Connection* c : {&native, &odbc}) {
            data::Query q(*c);
            q.setSql(statementText(data::Backend::Sqlite, name));
            if (!param.isEmpty()) {
                q.paramByName(param).setValue(value);
            }
            sets.push_back(q.open());
        }
        EXPECT_GT(sets[0].recordCount(), 0) << name.toStdString();
        // Strict on purpose: the same engine reads the same file on both sides, so row order,
        // size, precision and scale must agree even though one side is ODBC.
        compareSets(sets[0], sets[1], name + u' ' + value.toString(), true, false);
    };
    both(kQFamilia);
    both(kPesquisaDestino);
    both(kPesquisaRomaneio);
    both(kPesquisaPedido, QStringLiteral("SEQUENCIAL_ROMANEIO"), QVariant(0.0));
    both(QStringLiteral("emissao_relatorio"), QStringLiteral("codigo_empresa"), QVariant(1.0));
}

// Native PostgreSQL is in both pairs, which ties SQLite and ODBC to one common reference.
INSTANTIATE_TEST_SUITE_P(Backends, Conformance,
                         ::testing::Values(Pair{TestBackend::Sqlite, TestBackend::Postgres},
                                           Pair{TestBackend::Postgres, TestBackend::OdbcPostgres}),
                         pairName);

}  // namespace
}  // namespace velna::shipping_map::test
