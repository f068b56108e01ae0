/*
 * Prints the shipping map from small made-up data sets and reads back what landed on the pages.
 * The BandEvents tests set filters, options or the legend callback on one layout, print it again
 * for each case and compare the texts of named components, so a value left over from the previous
 * print shows up as a failure. The CompanyLogo tests add a host database and look at the size and
 * pixels of the printed image. There a new layout is made whenever a changed logo has to be seen,
 * since a layout fetches it only once.
 */
#include "ShippingData.h"

#include "platform/data/Query.h"
#include "platform/report/ReportFixtures.h"
#include "reports/shipping_map/ShippingMapLayout.h"
#include "session/ConnectionText.h"
#include "session/U_Global_Library.h"
#include "support/HostDatabases.h"

#include <QBuffer>
#include <QImage>
#include <QSet>

#include <gtest/gtest.h>

namespace velna::shipping_map {
namespace {

using namespace velna::report;
using report::test::itemsOf;
using report::test::textsOf;

// Fixed separators and a fixed print time make the printed texts independent of the machine and
// the clock.
RunOptions pinnedRun() {
    RunOptions options;
    options.format.decimalSeparator = u',';
    options.format.thousandSeparator = u'.';
    options.printTime = QDateTime(QDate(2024, 3, 5), QTime(14, 30, 12));
    return options;
}

// Each call is a complete new run of the same layout, so whatever the layout remembers carries
// over from one print to the next.
std::vector<Page> print(TShippingMapLayout& layout) {
    return report::test::allPages(layout.ppRelatorio(), pinnedRun());
}

// Two shipping dates, so two pages: whatever the header shows, it shows on both.
std::vector<test::Quarter> twoDays() {
    test::Quarter first;
    test::Quarter second;
    second.dataSaida = QDateTime(QDate(2024, 3, 6), QTime(0, 0));
    second.sequenciaAbate = 2;
    return {first, second};
}

class BandEvents : public ::testing::Test {
  protected:
    void SetUp() override {
        // The pipeline is given the address of the fixture's data set, which therefore has to stay
        // in place for every print of the test.
        layout.ppBDEPipeline1().setDataSet(&shipping);
        layout.AjustaColunasRelatorio();
    }

    // The one text a component printed on each page (empty when it printed none).
    std::vector<QString> perPage(const std::vector<Page>& pages, QStringView source) {
        std::vector<QString> out;
        for (const Page& p : pages) {
            const QStringList texts = textsOf(p, source);
            // A failed check does not end the loop, so the result still has one entry per page and
            // can be compared by position.
            EXPECT_LE(texts.size(), 1) << source.toString().toStdString();
            out.push_back(texts.value(0));
        }
        return out;
    }

    // Declared before the layout, so it is destroyed after it and the pipeline never points at a
    // dead data set.
    data::DataSet shipping = test::shippingData(twoDays());
    TShippingMapLayout layout;
};

// The filters for one print and the four header texts they must give on every page.
struct CaptionCase {
    const char* name;
    THeaderFilters filters;
    const char* familia;
    const char* habilitacao;
    const char* romaneio;
    const char* pedido;
};

// Starts from the default filters, so a case names only what it changes and the other captions
// must keep their "none" or "all" text.
THeaderFilters filtersWith(std::function<void(THeaderFilters&)> change) {
    THeaderFilters f;
    change(f);
    return f;
}

TEST_F(BandEvents, HeaderCaptionsInEveryFilterState) {
    const CaptionCase cases[] = {
        {"no filter", THeaderFilters{}, "<Todas>", "<Todas>", "<Nenhum>", "<Todos>"},
        {"family 12, its code then its description", filtersWith([](THeaderFilters& f) {
             // The code comes from the edit field and the description from the label beside it;
             // the caption joins them as "12 - Traseiro Bovino".
             f.edtFamilia = {12, QStringLiteral("12")};
             f.lblFamilia = QStringLiteral("Traseiro Bovino");
         }),
         "12 - Traseiro Bovino", "<Todas>", "<Nenhum>", "<Todos>"},
        {"a destination, its description", filtersWith([](THeaderFilters& f) {
             f.lblHabilitacao = QStringLiteral("UE - União Europeia");
         }),
         "<Todas>", "UE - União Europeia", "<Nenhum>", "<Todos>"},
        {"a loading list and an order, the numbers as typed", filtersWith([](THeaderFilters& f) {
             f.edRomaneio = {345, QStringLiteral("345")};
             f.lblRomaneio_ini = QStringLiteral("04/03/2024");
             f.edtPedido = {1001, QStringLiteral("1001")};
             // The description is filled in to show that it is not printed: the caption is the
             // bare 1001.
             f.lblDescricaoPedido = QStringLiteral("PV-1001 - Açougue Central Ltda");
         }),
         "<Todas>", "<Todas>", "345", "1001"},
        {"a loading list that was not found", filtersWith([](THeaderFilters& f) {
             f.edRomaneio = {999, QStringLiteral("999")};
             // The emptied label stands for a number without a match. The header still prints 999,
             // as the caption depends on the number and not on the lookup.
             f.lblRomaneio_ini.clear();
         }),
         "<Todas>", "<Todas>", "999", "<Todos>"},
        {"an emptied loading list", filtersWith([](THeaderFilters& f) {
             // The field holds the text "0", yet a value of 0 counts as no filter and must print
             // "<Nenhum>".
             f.edRomaneio = {0, QStringLiteral("0")};
         }),
         "<Todas>", "<Todas>", "<Nenhum>", "<Todos>"},
    };
    for (const CaptionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one layout, so each print has to replace every caption of the case
        // before, also back to the default text.
        layout.filters = c.filters;
        const std::vector<Page> pages = print(layout);
        ASSERT_EQ(pages.size(), 2u);
        const auto both = [](const char* text) {
            return std::vector<QString>(2, QString::fromUtf8(text));
        };
        EXPECT_EQ(perPage(pages, u"ppLbFamilia"), both(c.familia));
        EXPECT_EQ(perPage(pages, u"ppLbProcedencia"), both(c.habilitacao));
        EXPECT_EQ(perPage(pages, u"ppLbRomaneio"), both(c.romaneio));
        EXPECT_EQ(perPage(pages, u"ppLbPedidoRel"), both(c.pedido));
        // This text comes from the data and not from the filters, so it must be the same in every
        // case.
        EXPECT_EQ(perPage(pages, u"ppDBText6"), both("(1) Abate Bovinos"));
    }
}

TEST_F(BandEvents, EmissionDateOnEveryPageOnlyWhenThePlantWantsIt) {
    // On, off and on again with one layout: hiding the date in one run must not keep it hidden in
    // the next.
    for (const bool wanted : {true, false, true}) {
        SCOPED_TRACE(wanted);
        layout.ImprimiDataEmissao = wanted;
        const std::vector<Page> pages = print(layout);
        ASSERT_EQ(pages.size(), 2u);
        const std::vector<QString> label(2, wanted ? QStringLiteral("Emissão:") : QString());
        // The print time is 14:30:12, but the header shows it only to the minute.
        const std::vector<QString> when(2, wanted ? QStringLiteral("05/03/2024 14:30") : QString());
        EXPECT_EQ(perPage(pages, u"ppLabel3"), label);
        EXPECT_EQ(perPage(pages, u"ppSystemVariable1"), when);
        // The page number stands apart from the date option and prints in all three runs.
        EXPECT_EQ(perPage(pages, u"ppSystemVariable3"),
                  (std::vector<QString>{QStringLiteral("Página 1"), QStringLiteral("Página 2")}));
    }
}

TEST_F(BandEvents, DateRowsFollowTheirFilters) {
    // Neither filter box is set here: both are on by default, which is why both rows print below.
    TDateFilters dates;
    dates.cxDateEditDataAbate = QDate(2024, 3, 4);
    dates.cxDateEditDataAbateFinal = QDate(2024, 3, 5);
    dates.cxDtCarregamentoInicial = QStringLiteral("05/03/2024 06:00:00");
    dates.cxDtCarregamentoFinal = QStringLiteral("05/03/2024 18:00:00");
    // The captions are written by this call and not by printing, so it has to come before each
    // print whose dates changed.
    layout.writeDateCaptions(dates, pinnedRun().format);
    std::vector<Page> pages = print(layout);
    EXPECT_EQ(perPage(pages, u"ppLabel63").front(), QStringLiteral("Data do Abate:"));
    EXPECT_EQ(perPage(pages, u"ppLabelDataInicial").front(), QStringLiteral("04/03/2024"));
    EXPECT_EQ(perPage(pages, u"ppLabel65").front(), QStringLiteral("a"));
    EXPECT_EQ(perPage(pages, u"ppLabelDataFinal").front(), QStringLiteral("05/03/2024"));
    EXPECT_EQ(perPage(pages, u"ppLabel60").front(), QStringLiteral("Carregamento:"));
    EXPECT_EQ(perPage(pages, u"ppLblCarregaIniFimRel").front(),
              QStringLiteral("05/03/2024 06:00:00 a 05/03/2024 18:00:00"));

    // The next run with both filters off: both rows go; the slaughter dates
    // are emptied, the loading range stays in its label unprinted.
    TDateFilters off;
    off.cbFiltrarDataAbate = false;
    off.cbFiltrarDataCarregamento = false;
    layout.writeDateCaptions(off, pinnedRun().format);
    pages = print(layout);
    for (const char16_t* source : {u"ppRegionDataAbate", u"ppLabel63", u"ppLabelDataInicial",
                                   u"ppLabel65", u"ppLabelDataFinal", u"ppRegionDataCarregamento",
                                   u"ppLabel60", u"ppLblCarregaIniFimRel"}) {
        EXPECT_EQ(perPage(pages, source), std::vector<QString>(2))
            << QStringView(source).toString().toStdString();
    }
    EXPECT_TRUE(layout.component<Label>(u"ppLabelDataInicial").caption.isEmpty());
    EXPECT_TRUE(layout.component<Label>(u"ppLabelDataFinal").caption.isEmpty());
    EXPECT_EQ(layout.component<Label>(u"ppLblCarregaIniFimRel").caption,
              QStringLiteral("05/03/2024 06:00:00 a 05/03/2024 18:00:00"));
}

TEST_F(BandEvents, LegendOnlyWhenWantedAndNotEmpty) {
    // Both data sets live outside the loop because the callback returns pointers to them, which
    // must hold during the whole print.
    const data::DataSet rows =
        test::legendData({{QStringLiteral("UE - União Europeia"), QStringLiteral("C"), 2, 181.0}});
    const data::DataSet none = test::legendData({});
    struct Case {
        const char* name;
        bool wanted;
        const data::DataSet* result;
        int reopened;  // per print
        bool printed;
    };
    const Case cases[] = {
        {"legend box off: the legend query is not even run", false, &rows, 0, false},
        {"an empty legend result", true, &none, 1, false},
        {"legend rows", true, &rows, 1, true},
        {"legend box off after a printed legend", false, &rows, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        layout.display.CkB_ExibirLegenda = c.wanted;
        // The callback refers to this round's counter and case, so it has to be replaced before
        // the layout prints again.
        layout.reopenLegend = [&]() {
            ++calls;
            return c.result;
        };
        const std::vector<Page> pages = print(layout);
        // Counted per print, not per page: two pages still open the legend query once, and a
        // switched-off legend never does.
        EXPECT_EQ(calls, c.reopened);
        // The grand totals and the legend come at the end of the report, so the last page is the
        // one to look at.
        const Page& last = pages.back();
        // The grand totals print either way.
        EXPECT_EQ(textsOf(last, u"ppLabel14"), QStringList{QStringLiteral("Total Geral")});
        EXPECT_EQ(textsOf(last, u"ppLabel43"),
                  c.printed ? QStringList{QStringLiteral("Legenda")} : QStringList{});
        EXPECT_EQ(textsOf(last, u"ppDBText18"),
                  c.printed ? QStringList{QStringLiteral("UE - União Europeia")} : QStringList{});
    }
}

// The company logo comes from the host database once per layout; a failure
// or a missing logo leaves the box empty and the map prints all the same.
class CompanyLogo : public ::testing::Test {
  protected:
    void SetUp() override {
        db = std::make_unique<velna::test::HostDatabase>(velna::test::TestBackend::Sqlite);
        // Set before the library is made and connected; TearDown removes it so that other tests do
        // not inherit it.
        qputenv("VELNA_ROLE_PASSWORD", db->rolePassword().toUtf8());
        library = std::make_unique<TGlobal_Library>(u',');
        // Two companies, so that the second can serve as the one without a logo. Only the first
        // gets one, in setLogo.
        db->admin().executeScript(
            QStringLiteral("INSERT INTO VELNA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES"
                           " (1, 'Frigorífico Boa Vista Ltda'), (2, 'Carnes do Vale Ltda')"));
        setLogo(QSize(40, 20));
        host::DBSyncXE(*library, db->parameterText(QStringLiteral("1")));
    }
    void TearDown() override {
        // The library holds a connection to the database, so it goes first.
        library.reset();
        db.reset();
        qunsetenv("VELNA_ROLE_PASSWORD");
    }

    // Replaces the logo of company 1 with a plain BMP of the given size. A failed ASSERT leaves
    // only this helper, not the calling test.
    void setLogo(QSize size) {
        QImage logo(size, QImage::Format_RGB32);
        logo.fill(Qt::darkGreen);
        QByteArray bmp;
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(logo.save(&buffer, "BMP"));
        data::Query update(db->admin());
        update.setSql(QStringLiteral(
            "UPDATE VELNA_FIS.EMPRESA SET LOGOTIPO = :LOGO WHERE CODIGO_EMPRESA = 1"));
        update.paramByName(u"LOGO").setAsBlob(bmp);
        update.execSql();
    }

    // The size of the logo on the first page, or an empty size without one.
    QSize printedLogo(TShippingMapLayout& layout) {
        // These tests make their own layouts, so each needs the data set before it can print.
        layout.ppBDEPipeline1().setDataSet(&shipping);
        const std::vector<Page> pages = print(layout);
        EXPECT_FALSE(pages.empty());
        const auto images = itemsOf<ImageItem>(pages.front(), u"ppImage1");
        // The size is that of the image in dots as handed to the page, not of the box in
        // millimetres, which is what shows any enlargement.
        return images.empty() ? QSize() : images.front()->image.size();
    }

    data::DataSet shipping = test::shippingData({test::Quarter{}});
    std::unique_ptr<velna::test::HostDatabase> db;
    std::unique_ptr<TGlobal_Library> library;
};

// A small logo is enlarged smoothly to 300 dpi of its 48.95 x 16.40 mm box
// (579 x 194 dots), keeping its proportions; a large one is printed as it is.
TEST_F(CompanyLogo, LoadedOncePerLayout) {
    // The smaller of the two ratios decides. 40 x 20 allows 579/40 = 14.475 and 194/20 = 9.7, so
    // it grows 9.7 times to 388 x 194.
    TShippingMapLayout first(library.get());
    EXPECT_EQ(printedLogo(first), QSize(388, 194));
    setLogo(QSize(80, 20));
    EXPECT_EQ(printedLogo(first), QSize(388, 194));  // no second fetch
    TShippingMapLayout second(library.get());
    // The new layout reads the new logo. Here the width is the limit: 579/80 = 7.2375, and 20
    // times that is 144.75, cut to 144.
    EXPECT_EQ(printedLogo(second), QSize(579, 144));
    setLogo(QSize(1200, 400));
    TShippingMapLayout third(library.get());
    // Larger than the box in dots on both sides, so no dots are added or taken away.
    EXPECT_EQ(printedLogo(third), QSize(1200, 400));
}

// The left half is black and the right half white, so the only shades between them are those the
// enlargement makes.
TEST_F(CompanyLogo, ASmallLogoIsEnlargedSmoothlyNotInBlocks) {
    QImage logo(QSize(30, 10), QImage::Format_RGB32);
    logo.fill(Qt::white);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 15; ++x) {
            logo.setPixel(x, y, qRgb(0, 0, 0));
        }
    }
    // Overwrites the green logo from SetUp. This has to happen before the layout prints for the
    // first time, since later changes would not be fetched.
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(logo.save(&buffer, "BMP"));
    data::Query update(db->admin());
    update.setSql(
        QStringLiteral("UPDATE VELNA_FIS.EMPRESA SET LOGOTIPO = :LOGO WHERE CODIGO_EMPRESA = 1"));
    update.paramByName(u"LOGO").setAsBlob(bmp);
    update.execSql();

    TShippingMapLayout layout(library.get());
    layout.ppBDEPipeline1().setDataSet(&shipping);
    const std::vector<Page> pages = print(layout);
    const auto images = itemsOf<ImageItem>(pages.front(), u"ppImage1");
    ASSERT_EQ(images.size(), 1u);
    const QImage& printed = images.front()->image;
    // 30 x 10 grows 579/30 = 19.3 times, which gives a height of 193.
    ASSERT_EQ(printed.size(), QSize(579, 193));
    // Across the edge between black and white: shades of grey, not a step.
    QSet<int> shades;
    // One row across the middle is enough, because the edge is vertical and all rows are alike.
    for (int x = 0; x < printed.width(); ++x) {
        shades.insert(qGray(printed.pixel(x, printed.height() / 2)));
    }
    // Repeating pixels in blocks would leave exactly 2 shades.
    EXPECT_GT(shades.size(), 4);
}

// Three ways to have no logo: no library at all, a company without one, and a read that fails.
// Each uses a new layout, because one that had already fetched a logo would not ask again.
// printedLogo also checks that pages came out.
TEST_F(CompanyLogo, MissingOrFailingLogoLeavesTheBoxEmpty) {
    TShippingMapLayout withoutDatabase(nullptr);
    EXPECT_EQ(printedLogo(withoutDatabase), QSize());

    host::SetEmpresa(*library, 2);  // a company without a logo
    TShippingMapLayout noLogo(library.get());
    EXPECT_EQ(printedLogo(noLogo), QSize());

    // Has to be the last step, since nothing can be read through this library afterwards.
    library->DBXConnection.close();  // every read fails now
    TShippingMapLayout failing(library.get());
    EXPECT_EQ(printedLogo(failing), QSize());
}

}  // namespace
}  // namespace velna::shipping_map
