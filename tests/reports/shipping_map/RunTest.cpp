/*
 * Drives the shipping map's run over generated plants, on SQLite and on a PostgreSQL server, and
 * checks what it leaves: statement text, data sets, laid-out pages and written files. A request
 * goes into prepare, which checks it and reads the map and its legend; the tests then look at the
 * sets or ask for pages. A run that cannot go on leaves prepare as a RunStopped. The role's
 * password is kept in the process environment, set before DBSyncXE and removed at the end. Tests
 * that write to a plant build their own instead of sharing one.
 */
#include "hostdb/demo/DemoPlant.h"
#include "platform/data/Errors.h"
#include "platform/data/Query.h"
#include "platform/report/Paginator.h"
#include "platform/report/ReportFixtures.h"
#include "reports/shipping_map/ShippingMapRun.h"
#include "session/ConnectionText.h"
#include "session/U_Global_Library.h"
#include "support/DemoPlants.h"
#include "support/Programs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace velna::shipping_map {
namespace {

using velna::test::TestBackend;

// One small demo plant per backend, shared by the run's tests: they only read it.
test::HostDatabase& plant(TestBackend backend) {
    // The seed is fixed and the plant small, 3 days of 24 head. Tests compare runs with one
    // another or look a code up in the plant, so they do not depend on the exact rows generated.
    hostdb::PlantOptions options;
    options.seed = 7;
    options.days = 3;
    options.headPerDay = 24;
    return test::sharedDemoPlant(backend, options);
}

// Answers the first column of the first row. No rows and a null value both come back as a null
// QVariant, which is why callers assert on isNull before using a code. It also serves to run a
// SELECT for its effect, as with pg_terminate_backend.
QVariant scalar(data::Connection& c, const QString& sql) {
    data::Query q(c);
    q.setSql(sql);
    data::DataSet set = q.open();
    return set.isEmpty() ? QVariant() : set.field(0).value();
}

// Gives each test a library and a run of its own over the shared plant, so the state a test leaves
// in the map or in the connection's parameters ends with it.
class Run : public ::testing::TestWithParam<TestBackend> {
  protected:
    void SetUp() override {
        if (GetParam() == TestBackend::Postgres) {
            VELNA_REQUIRE_PG();
        }
        // Borrowed, not owned: the shared plant outlives the test, so TearDown leaves it alone.
        db = &plant(GetParam());
        qputenv("VELNA_ROLE_PASSWORD", db->rolePassword().toUtf8());
        library = std::make_unique<TGlobal_Library>(u',');
        host::DBSyncXE(*library, db->parameterText(QStringLiteral("1")));
        map = std::make_unique<TShippingMapRun>(*library, report::FormatSettings{});
    }
    void TearDown() override {
        // The run was built on a reference to the library, so it goes first.
        map.reset();
        library.reset();
        qunsetenv("VELNA_ROLE_PASSWORD");
    }

    // Every quarter of line 1 ever shipped: no date filters.
    static TShippingMapRequest everything() {
        TShippingMapRequest r;
        r.linha = {1, 1};
        r.filters.filtrarDataAbate = false;
        r.filters.filtrarDataCarregamento = false;
        return r;
    }

    test::HostDatabase* db = nullptr;
    // Declared before the map, so that even without TearDown the members' destruction would end
    // the map before the library it refers to.
    std::unique_ptr<TGlobal_Library> library;
    std::unique_ptr<TShippingMapRun> map;
};

// Two final dates are tried against 6 March 2024: the day before, and a null QDate. Both must stop
// the run the same way. Comparing the statement's text with the one taken beforehand shows that
// prepare threw before it touched the statement.
TEST_P(Run, SlaughterRangeIsCheckedBeforeAnyStatement) {
    TShippingMapRequest r = everything();
    r.filters.filtrarDataAbate = true;
    r.filters.dataAbateInicial = QDate(2024, 3, 6);
    r.filters.dataAbateFinal = QDate(2024, 3, 5);
    const QString before = map->statements().Q_Relatorio.sqlText();
    for (const QDate final : {QDate(2024, 3, 5), QDate()}) {
        r.filters.dataAbateFinal = final;
        try {
            map->prepare(r);
            // FAIL returns from the test, so the second date is not tried if the first one got
            // through.
            FAIL() << "expected the date check to stop the run";
        } catch (const RunStopped& stopped) {
            EXPECT_EQ(stopped.kind(), RunStopped::Kind::Plain);
            EXPECT_EQ(stopped.message(),
                      QStringLiteral("Data de Abate Final maior do que a Data Abate Inicial !"));
        }
    }
    EXPECT_EQ(map->statements().Q_Relatorio.sqlText(), before);
}

// The other way a run stops: the dates are accepted, the query runs and finds nothing. The stop is
// of kind Information, where the date check gives Plain, so a caller can tell the two apart
// without reading the message.
TEST_P(Run, EmptyResultStopsWithItsMessage) {
    TShippingMapRequest r = everything();
    r.filters.filtrarDataAbate = true;
    r.filters.dataAbateInicial = QDate(1999, 1, 1);  // equal dates pass the check
    r.filters.dataAbateFinal = QDate(1999, 1, 1);
    try {
        map->prepare(r);
        FAIL() << "expected no data";
    } catch (const RunStopped& stopped) {
        EXPECT_EQ(stopped.kind(), RunStopped::Kind::Information);
        EXPECT_EQ(stopped.message(),
                  QStringLiteral("Não foi encontrado dados para a impressão do relatório!"));
    }
    EXPECT_TRUE(map->cds_Relatorio().isEmpty());
}

// Two runs on one object: the first goes as far as a PDF whose text is read back, the second
// changes the line, the company and the legend switch, and must not keep the first run's answer
// about the emission date.
TEST_P(Run, FullRunPrintsTheMapWithItsLegendAndEmissionDate) {
    map->prepare(everything());
    EXPECT_GT(map->cds_Relatorio().recordCount(), 0);
    EXPECT_TRUE(map->ImprimiDataEmissao());  // company 1 asks for it
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("mapa.pdf"));
    map->writePdf(pdf);
    EXPECT_GT(map->cdsLegenda().recordCount(), 0);  // the summary band opened it

    // The last argument, a dash, makes pdftotext write to standard output, which is what is
    // searched below; -layout keeps the words of a line together as they stand on the page.
    const QString out = test::runProgram(QStringLiteral("pdftotext"),
                                         {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(out.contains(QStringLiteral("Mapeamento Expedição Quartos")));
    EXPECT_TRUE(out.contains(QStringLiteral("Página 1")));
    EXPECT_TRUE(out.contains(QStringLiteral("Emissão")));

    // A second run without the legend box and for the other company's line.
    TShippingMapRequest other = everything();
    other.linha = {5, 2};
    other.display.CkB_ExibirLegenda = false;
    // The company is a parameter of the connection, not of the request. It is changed and the
    // connection opened before prepare, and ImprimiDataEmissao then has to answer for company 2.
    library->DBXConnection.params().setValue(QStringLiteral("DEFAULT COMPANY"),
                                             QStringLiteral("2"));
    library->DBXConnection.open();
    map->prepare(other);
    EXPECT_FALSE(map->ImprimiDataEmissao());
    // Lays the pages out without writing a file, which is enough to show that the map prints
    // without its legend box.
    map->pages().produceAll();
    EXPECT_GT(map->pages().pagesDone(), 0);
}

// A filtered run followed by an unfiltered one on the same object. If prepare edited the text left
// by the previous run, the date parameters would still be in it the second time and the filter's
// marker would be gone.
TEST_P(Run, EachRunStartsFromTheDesignText) {
    TShippingMapRequest filtered = everything();
    filtered.filters.filtrarDataAbate = true;
    // The ranges run from 2000 to 2100 and so take in the whole plant. Filtered and unfiltered
    // runs must then give the same number of rows, and the comparison at the end tests the text's
    // reset and the data together.
    filtered.filters.dataAbateInicial = QDate(2000, 1, 1);
    filtered.filters.dataAbateFinal = QDate(2100, 1, 1);
    filtered.filters.filtrarDataCarregamento = true;
    filtered.filters.dataCarregamentoInicial = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
    filtered.filters.dataCarregamentoFinal = QDateTime(QDate(2100, 1, 1), QTime(0, 0));
    map->prepare(filtered);
    const int all = map->cds_Relatorio().recordCount();
    EXPECT_TRUE(
        map->statements().Q_Relatorio.sqlText().contains(QStringLiteral(":DATA_CARREGA_INI")));

    map->prepare(everything());
    const QString text = map->statements().Q_Relatorio.sqlText();
    EXPECT_FALSE(text.contains(QStringLiteral(":DATA_ABATE_INICIAL")));
    EXPECT_FALSE(text.contains(QStringLiteral(":DATA_CARREGA_INI")));
    // The marker is the place in the design text where the slaughter date filter goes; finding it
    // again shows that the text was restored, not just cleared of its parameters.
    EXPECT_TRUE(text.contains(QStringLiteral("/*FILTRODATAABATE*/")));
    EXPECT_EQ(map->cds_Relatorio().recordCount(), all);
}

// The family in the request decides which quarter group is read. Reference 3 stands for Dianteiro,
// so a family with that reference must leave rows of that group and no other.
TEST_P(Run, FamilyGivesTheQuarterGroup) {
    const QVariant code =
        scalar(db->admin(), QStringLiteral("SELECT MIN(CODIGO_FAMILIA) FROM VELNA_PCP.FAMILIA"
                                           " WHERE REFERENCIA_RASTREABILIDADE = 3"));
    ASSERT_FALSE(code.isNull());
    TShippingMapRequest r = everything();
    r.edtFamilia = {code.toDouble(), code.toString()};
    map->prepare(r);
    EXPECT_EQ(map->referencia_rastreabilidade(), 3);
    const int grupo = map->cds_Relatorio().fieldIndex(u"GRUPO");
    // The loop cannot pass for lack of rows, since a run without data stops in prepare with an
    // exception.
    for (int row = 0; row < map->cds_Relatorio().recordCount(); ++row) {
        ASSERT_EQ(map->cds_Relatorio().valueAt(row, grupo).toString(), QStringLiteral("Dianteiro"));
    }
    // A family of zero means no family: the reference kept from the run before must go back to 0,
    // or the old group would still apply.
    r.edtFamilia = {0, QStringLiteral("0")};
    map->prepare(r);
    EXPECT_EQ(map->referencia_rastreabilidade(), 0);
}

// The header prints the numbers as the user typed them, not the value read
// back as a number (which would print a key of seven digits as "1.23457e+06").
TEST_P(Run, HeaderPrintsTheNumbersAsTyped) {
    map->prepare(everything());
    const data::DataSet& all = map->cds_Relatorio();
    // The order's key is taken from a row the map has just read, so the narrower run below is
    // known to find something.
    const QVariant pedido = all.valueAt(0, all.fieldIndex(u"SEQUENCIAL_PEDIDO"));
    // A family of the first row's quarter group, so the order still has rows.
    const QString grupo = all.valueAt(0, all.fieldIndex(u"GRUPO")).toString();
    // Turns the group's name back into its reference: Traseiro gives 1, Ponta de Agulha 2, and
    // what remains, Dianteiro, 3. A family of another group would leave the order without rows,
    // and prepare would stop.
    const int referencia = grupo == QLatin1String("Traseiro")          ? 1
                           : grupo == QLatin1String("Ponta de Agulha") ? 2
                                                                       : 3;
    const QVariant familia =
        scalar(db->admin(), QStringLiteral("SELECT MIN(CODIGO_FAMILIA) FROM VELNA_PCP.FAMILIA"
                                           " WHERE REFERENCIA_RASTREABILIDADE = %1")
                                .arg(referencia));
    ASSERT_FALSE(pedido.isNull());
    ASSERT_FALSE(familia.isNull());
    TShippingMapRequest r = everything();
    const QString key = QString::number(pedido.toLongLong());
    // Number and typed text are made to differ on purpose: for key 1234 the pair is 1234 and
    // "001234". The number finds the order while the header must show the zeros, which a label
    // built from the number would lose.
    r.edtPedido = {pedido.toDouble(), QStringLiteral("00") + key};
    r.lblDescricaoPedido = QStringLiteral("Pedido do cliente");
    r.edtFamilia = {familia.toDouble(), QStringLiteral("0") + familia.toString()};
    r.lblFamilia = grupo;
    map->prepare(r);
    const report::Page* first = map->pages().page(0);
    // Stops here if there is no first page, as the checks below dereference it.
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(report::test::textsOf(*first, u"ppLbPedidoRel"),
              QStringList{QStringLiteral("00") + key});
    // Comparing with a list of one also checks that the label stands once on the page. For code
    // 300 in group Dianteiro the text expected is "0300 - Dianteiro".
    EXPECT_EQ(
        report::test::textsOf(*first, u"ppLbFamilia"),
        QStringList{QStringLiteral("0") + familia.toString() + QStringLiteral(" - ") + grupo});
}

// The map and its legend are read together in prepare, in one snapshot: a
// session lost afterwards, while the pages are written, takes nothing from
// them, and the files are written whole.
TEST_P(Run, ADatabaseLostWhileThePagesAreWrittenNoLongerMatters) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("mapa.pdf"));
    const QString csv = dir.filePath(QStringLiteral("mapa.csv"));
    for (const QString& path : {pdf, csv}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Yesterday's content in both files. A write that quietly did nothing would leave it
        // there, and the comparison after writePdf would show it.
        f.write("ontem");
    }
    map->prepare(everything());
    const int legendRows = map->cdsLegenda().recordCount();
    EXPECT_GT(legendRows, 0);
    // The server ends the session, or, for a file database, the connection closes.
    if (GetParam() == TestBackend::Postgres) {
        // The process number is asked on the run's own connection, since that is the session to
        // end; the order to end it is then given from the admin connection.
        const qlonglong pid =
            scalar(library->DBXConnection, QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
        scalar(db->admin(), QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
    } else {
        library->DBXConnection.close();
    }
    map->writePdf(pdf, csv);
    // The same count as before the loss: the legend was not read again, and not emptied by a
    // failed attempt.
    EXPECT_EQ(map->cdsLegenda().recordCount(), legendRows);
    for (const QString& path : {pdf, csv}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_NE(f.readAll(), "ontem") << path.toStdString();
    }
    // Hidden entries are listed too, so a temporary file left beside the two results would make
    // the lists differ. QDir sorts by name, which puts the CSV first.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("mapa.csv"), QStringLiteral("mapa.pdf")}));
}

// Sums of a data set's column, and its rows.
double total(const data::DataSet& set, const char* column) {
    // The set comes in as const while the walk moves a cursor, so a copy is walked. A set without
    // rows gives 0.
    data::DataSet copy = set;
    double sum = 0;
    for (copy.first(); !copy.eof(); copy.next()) {
        sum += copy.fieldByName(QString::fromUtf8(column)).asFloat();
    }
    return sum;
}

// A plant of its own, written while the map is read.
class Snapshot : public ::testing::TestWithParam<TestBackend> {
  protected:
    void SetUp() override {
        if (GetParam() == TestBackend::Postgres) {
            VELNA_REQUIRE_PG();
        }
        // Built afresh for each test: the weights are changed below, and in the shared plant that
        // change would reach the other tests.
        db = std::make_unique<test::HostDatabase>(GetParam());
        hostdb::PlantOptions options;
        options.seed = 5;
        options.days = 2;
        options.headPerDay = 12;
        hostdb::generateDemoPlant(db->admin(), options);
        qputenv("VELNA_ROLE_PASSWORD", db->rolePassword().toUtf8());
        library = std::make_unique<TGlobal_Library>(u',');
        host::DBSyncXE(*library, db->parameterText(QStringLiteral("1")));
    }
    void TearDown() override {
        // The library is connected to the plant, so it is released before the plant goes.
        library.reset();
        db.reset();
        qunsetenv("VELNA_ROLE_PASSWORD");
    }
    // Every quarter of line 1, each weighed by its shipped lot, as the legend weighs it.
    static TShippingMapRequest request() {
        TShippingMapRequest r;
        r.linha = {1, 1};
        r.filters.filtrarDataAbate = false;
        r.filters.filtrarDataCarregamento = false;
        // The checks below rely on this weighing: the writer changes ITEM_PEDIDO_LOTE.PESO, and
        // the map's own total would not follow it if the quarters were weighed by something else.
        r.display.ckbExibirCamara = false;
        r.display.CkB_ExibirLegenda = true;
        return r;
    }

    std::unique_ptr<test::HostDatabase> db;
    std::unique_ptr<TGlobal_Library> library;
};

// Three runs on one map: the first gives the totals to compare with, the second has a writer
// commit in the middle of its reading, and the third reads after that commit. The second must
// equal the first in both sets, and the third must be heavier in both.
TEST_P(Snapshot, AWriterCommittingBetweenTheMapAndItsLegendChangesNeither) {
    TShippingMapRun map(*library, report::FormatSettings{});
    map.prepare(request());
    const double mapWeight = total(map.cds_Relatorio(), "PESO");
    const double legendWeight = total(map.cdsLegenda(), "PESO_CLASSIFICACAO");
    const double legendQuarters = total(map.cdsLegenda(), "QUANTIDADE_CLASSIFICACAO");
    const int quarters = map.cds_Relatorio().recordCount();
    ASSERT_GT(quarters, 0);

    // Another session adds a tonne to every shipped lot after the map was
    // read and before the legend is.
    int writes = 0;
    // Called by prepare between its two reads. It holds a reference to the local counter and adds
    // the weight again each time it is called, so it is taken off before the third run.
    map.betweenReads = [this, &writes] {
        db->admin().executeScript(
            QStringLiteral("UPDATE VELNA_VEN.ITEM_PEDIDO_LOTE SET PESO = PESO + 1000"));
        ++writes;
    };
    map.prepare(request());
    // Shows that the write did happen during the run. Without it, unchanged totals would prove
    // nothing.
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(map.cds_Relatorio().recordCount(), quarters);
    // The weights are sums of doubles and get a small tolerance; the quarters below are whole
    // numbers, which a double adds exactly, so they are compared as equal.
    EXPECT_NEAR(total(map.cds_Relatorio(), "PESO"), mapWeight, 1e-6);
    EXPECT_NEAR(total(map.cdsLegenda(), "PESO_CLASSIFICACAO"), legendWeight, 1e-6);
    EXPECT_EQ(total(map.cdsLegenda(), "QUANTIDADE_CLASSIFICACAO"), legendQuarters);

    // The next run sees what was written, in both.
    map.betweenReads = nullptr;
    map.prepare(request());
    EXPECT_EQ(map.cds_Relatorio().recordCount(), quarters);
    // Every lot gained 1000, so one quarter alone lifts the total by 1000 and ten by 10000. The
    // bound of 999 holds for the smallest case and leaves room for rounding.
    EXPECT_GT(total(map.cdsLegenda(), "PESO_CLASSIFICACAO"), legendWeight + 999);
    EXPECT_GT(total(map.cds_Relatorio(), "PESO"), mapWeight + 999);
}

INSTANTIATE_TEST_SUITE_P(Backends, Snapshot,
                         ::testing::Values(TestBackend::Sqlite, TestBackend::Postgres),
                         velna::test::backendName);

// A plant in write-ahead-log mode: maps read while another connection writes
// every few milliseconds, and neither waits for the other. The writer does
// not wait at all (a busy timeout of 0): a lock held by a map would fail it,
// as it does when the plant is in the rollback journal's mode.
TEST(BusyPlant, MapsAndAWriterNeverWaitForEachOther) {
    test::HostDatabase db(TestBackend::Sqlite);
    hostdb::PlantOptions options;
    options.seed = 9;
    options.days = 2;
    options.headPerDay = 16;
    hostdb::generateDemoPlant(db.admin(), options);
    {
        // Byte 18 of a SQLite file's header tells the journal mode for writing: 2 for the
        // write-ahead log, 1 for the rollback journal. It is read from the file itself, before the
        // writer starts, since the rest of the test means nothing in the other mode.
        QFile file(db.nativeServerName());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray header = file.read(20);
        EXPECT_EQ(header[18], 2) << "the plant is not in write-ahead-log mode";
    }
    qputenv("VELNA_ROLE_PASSWORD", db.rolePassword().toUtf8());
    std::atomic<bool> stop{false};
    std::atomic<int> commits{0};
    // A plain string shared by two threads: the writer fills it, and this thread reads it after
    // join, which puts the two in order. The flag and the counter are used while both threads run,
    // so they are atomic.
    QString writerFailure;
    std::thread writer([&] {
        // An exception that leaves a thread's function ends the whole program, so a database error
        // is caught here and kept as text for the checks at the end.
        try {
            data::Connection c;
            c.setServerName(db.nativeServerName());
            c.params().setValue(QStringLiteral("BusyTimeout"), QStringLiteral("0"));
            c.open();
            while (!stop) {
                // each update a transaction of its own, as the plant's programs write
                c.executeScript(QStringLiteral("UPDATE ITEM_PEDIDO_LOTE SET PESO = PESO + 0.001"));
                ++commits;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        } catch (const data::DataError& e) {
            writerFailure = e.message();
        }
    });
    QString mapFailure;
    int maps = 0;
    // A failing map must not leave this function directly: destroying a thread that has not been
    // joined ends the program. The error is kept, the writer stopped, and the checks come last.
    try {
        TGlobal_Library library(u',');
        host::DBSyncXE(library, db.parameterText(QStringLiteral("1")));
        TShippingMapRun map(library, report::FormatSettings{});
        TShippingMapRequest r;
        r.linha = {1, 1};
        r.filters.filtrarDataAbate = false;
        r.filters.filtrarDataCarregamento = false;
        // The counter lives outside the loop so that the failure message can name the map: if the
        // fourth fails, it says 3, the number of maps completed.
        for (; maps < 12; ++maps) {
            map.prepare(r);
        }
    } catch (const std::exception& e) {
        mapFailure = QString::fromUtf8(e.what());
    }
    // Set before join, as the writer leaves its loop on this flag and join would otherwise wait
    // forever.
    stop = true;
    writer.join();
    qunsetenv("VELNA_ROLE_PASSWORD");
    EXPECT_TRUE(mapFailure.isEmpty()) << "map " << maps << ": " << mapFailure.toStdString();
    EXPECT_TRUE(writerFailure.isEmpty()) << writerFailure.toStdString();
    // A writer that had committed nothing would make the maps' success meaningless.
    EXPECT_GT(commits.load(), 0);
}

// The week scripts/demo prints, page by page: no header is left at the foot of
// a page without a quarter under it, no total opens a page without the last
// quarter it adds up, and every text keeps to its box.
TEST(DemoWeek, NoWidowOrOrphanAndNoTextPastItsBox) {
    test::HostDatabase db(TestBackend::Sqlite);
    hostdb::PlantOptions options;
    options.seed = 14;
    options.firstDay = QDate(2024, 3, 4);
    // The plant covers 12 days from 4 March, while the map asks for the animals slaughtered in the
    // first five, up to the 8th.
    options.days = 12;
    options.headPerDay = 120;
    hostdb::generateDemoPlant(db.admin(), options);
    qputenv("VELNA_ROLE_PASSWORD", db.rolePassword().toUtf8());
    TGlobal_Library library(u',');
    host::DBSyncXE(library, db.parameterText(QStringLiteral("1")));
    {
        TShippingMapRun map(library, report::FormatSettings{});
        TShippingMapRequest r;
        r.linha = {1, 1};
        r.filters.dataAbateInicial = QDate(2024, 3, 4);
        r.filters.dataAbateFinal = QDate(2024, 3, 8);
        r.filters.dataCarregamentoInicial = QDateTime(QDate(2024, 3, 4), QTime(0, 0));
        // The end is the last second of the 14th; with midnight, what was loaded during that day
        // would come after it.
        r.filters.dataCarregamentoFinal = QDateTime(QDate(2024, 3, 14), QTime(23, 59, 59));
        map.prepare(r);
        report::Paginator& pages = map.pages();
        // Pages are asked for one after another until page answers null, which ends the loop. Both
        // checks return empty results for a good page, and the text they return otherwise becomes
        // the failure's message.
        for (int i = 0; const report::Page* page = pages.page(i); ++i) {
            const QString fault = report::test::widowOrOrphan(*page, map.layout().ppRelatorio());
            EXPECT_TRUE(fault.isEmpty()) << fault.toStdString();
            const QStringList past = report::test::textsPastTheirBox(*page);
            EXPECT_TRUE(past.isEmpty()) << past.join(u'\n').toStdString();
            // Lets go of the pages already checked but keeps the current one, so that the whole
            // print is not held in memory. The released pages still count in pagesDone below.
            pages.releasePagesBefore(i);
        }
        EXPECT_GT(pages.pagesDone(), 100);
    }
    qunsetenv("VELNA_ROLE_PASSWORD");
}

INSTANTIATE_TEST_SUITE_P(Backends, Run,
                         ::testing::Values(TestBackend::Sqlite, TestBackend::Postgres),
                         velna::test::backendName);

}  // namespace
}  // namespace velna::shipping_map
