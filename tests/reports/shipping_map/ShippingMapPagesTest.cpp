/*
 * Prints the shipping map from hand-made quarters and checks the finished pages: texts, positions,
 * row heights, fonts and, through external tools, the PDF. The fixture owns the rows, the two data
 * sets and the layout, and SetUp ties them together with the default columns. A test may then
 * replace the data or arrange other columns, and has to do so before it prints, because pages keep
 * the state they were printed with. Items are looked up by the name of the layout component that
 * made them. Expected totals are sums over quarters(), so changing a weight there changes figures
 * in several tests.
 */
#include "ShippingData.h"
#include "support/Programs.h"

#include "platform/report/Paginator.h"
#include "platform/report/Render.h"
#include "platform/report/ReportFixtures.h"
#include "reports/shipping_map/ShippingMapColumns.h"
#include "reports/shipping_map/ShippingMapLayout.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velna::shipping_map {
namespace {

using namespace velna::report;
using report::test::itemsOf;
using report::test::textsOf;

// Two quarter groups over two shipping days:
// - "Dianteiro" on 05/03: order PV-1001 (invoice 5001) with product 2020 from
//   chamber 3 (sides A and B), 2030 from chamber 3 and 2020 again from
//   chamber 4; order PV-1002 (invoice 5002) with a single quarter. On 06/03
//   one quarter whose "Conforme Para" text needs several lines.
// - "Traseiro" on 06/03: 80 quarters of one product, longer than a page,
//   weighing 100,000 + k × 0,125 kg.
// Weights: "Dianteiro" 551,725 kg, "Traseiro" 8.395,000 kg.
std::vector<test::Quarter> quarters() {
    std::vector<test::Quarter> out;
    // One record is changed and pushed again and again, so each quarter keeps whatever the one
    // before it set. A field altered for a single row has to be put back by hand, as banda, camara
    // and the product are below.
    test::Quarter q;
    q.grupo = QStringLiteral("Dianteiro");
    q.codigoProduto = QStringLiteral("2020");
    q.descricaoProduto = QStringLiteral("Dianteiro Resfriado");
    q.sequenciaAbate = 1;
    q.peso = 95.25;
    out.push_back(q);
    q.banda = QStringLiteral("B");
    q.peso = 94.75;
    out.push_back(q);
    q.banda = QStringLiteral("A");
    q.codigoProduto = QStringLiteral("2030");
    q.descricaoProduto = QStringLiteral("Dianteiro com Músculo");
    q.sequenciaAbate = 2;
    q.peso = 88.1;
    out.push_back(q);
    // Product 2020 returns after 2030, now from chamber 4, so the map must show it as a group of
    // its own with 90,000 kg and not add it to the earlier 190,000 kg.
    q.camara = 4.0;
    q.codigoProduto = QStringLiteral("2020");
    q.descricaoProduto = QStringLiteral("Dianteiro Resfriado");
    q.sequenciaAbate = 3;
    q.peso = 90.0;
    out.push_back(q);
    // Here 2020 directly follows 2020, so it is the change of chamber and order that has to close
    // the previous product group.
    q.camara = 3.0;
    q.numeroPedido = QStringLiteral("PV-1002");
    q.sequencialPedido = 1002;
    q.notaSaida = QStringLiteral("5002");
    q.sequenciaAbate = 4;
    q.peso = 91.125;
    out.push_back(q);
    // The day changes while the quarter group stays: the day total closes at 459,225 kg on page 1,
    // but the group total runs on to 459,225 + 92,500 = 551,725 kg on page 2.
    q.dataSaida = QDateTime(QDate(2024, 3, 6), QTime(0, 0));
    q.numeroPedido = QStringLiteral("PV-1003");
    q.sequencialPedido = 1003;
    q.notaSaida = QStringLiteral("5003");
    q.sequenciaAbate = 5;
    q.peso = 92.5;
    // The row-growth test finds this text by the row's index, 5, so a quarter inserted before it
    // would break that test.
    q.status = QStringLiteral(
        "UE, China, Hong Kong, Arábia Saudita, Chile, Rússia, Egito, Irã, Israel, Cingapura, "
        "Filipinas, Japão");
    out.push_back(q);

    test::Quarter t;
    t.dataSaida = QDateTime(QDate(2024, 3, 6), QTime(0, 0));
    t.numeroPedido = QStringLiteral("PV-2001");
    t.sequencialPedido = 2001;
    t.notaSaida = QStringLiteral("6001, 6002");
    t.cliente = QStringLiteral("42 - Supermercados Serra Azul S.A.");
    t.camara = 5.0;
    t.lote = 20;
    t.status = QStringLiteral("UE");
    // Two sides share an animal number, as k / 2 gives 10, 10, 11, 11 and so on up to 49. The
    // weights add up to 80 × 100 + 0,125 × (0 + 1 + ... + 79) = 8000 + 395 = 8.395,000 kg; steps
    // of an eighth are exact in binary, so no rounding creeps into the sum.
    for (int k = 0; k < 80; ++k) {
        t.sequenciaAbate = 10 + k / 2;
        t.banda = k % 2 == 0 ? QStringLiteral("A") : QStringLiteral("B");
        t.peso = 100.0 + 0.125 * k;
        t.horario = QTime(9, 0).addSecs(30 * k).toString(QStringLiteral("hh:mm:ss"));
        out.push_back(t);
    }
    return out;
}

// Holds one report ready to print. The test framework builds a new object for each test, so tests
// may overwrite the members freely without affecting one another.
class ShippingMapPages : public ::testing::Test {
  protected:
    void SetUp() override {
        layout.ppBDEPipeline1().setDataSet(&shipping);
        // The legend is reached through this function, which answers the member's address, so a
        // test that assigns a new legend does not have to bind it again.
        layout.reopenLegend = [this] { return &legend; };
        layout.ImprimiDataEmissao = true;
        arrange(TDisplayOptions{});
    }

    // Applies a choice of columns to the map and to the legend. The two adjusting calls take no
    // arguments, so the display has to be stored before them. May be called repeatedly on the same
    // layout.
    void arrange(const TDisplayOptions& display) {
        layout.display = display;
        layout.AjustaColunasRelatorio();
        layout.AjustaColunasLegenda();
    }

    // Fixes the separators and the print time, so the expected texts depend neither on the
    // machine's locale nor on its clock: 8395 kg reads "8.395,000" and the issue date "06/03/2024
    // 17:45".
    static RunOptions pinnedRun() {
        RunOptions options;
        options.format.decimalSeparator = u',';
        options.format.thousandSeparator = u'.';
        options.printTime = QDateTime(QDate(2024, 3, 6), QTime(17, 45));
        return options;
    }

    // Each call runs the report anew with the layout as it is now. Callers keep the returned pages
    // for as long as they use item pointers taken from them.
    std::vector<Page> print() { return report::test::allPages(layout.ppRelatorio(), pinnedRun()); }

    // Top edge of the first item a component made on the page; a smaller value is higher up. A
    // missing item is reported and gives -1, because a fatal assertion cannot be used in a
    // function that returns a value.
    static double topOf(const Page& page, QStringView source) {
        const auto texts = itemsOf<TextItem>(page, source);
        EXPECT_FALSE(texts.empty()) << source.toString().toStdString();
        return texts.empty() ? -1 : texts.front()->rect.top();
    }

    // Has to stay above the data set built from it: members are initialised in the order of their
    // declaration. It is kept as a member so that a test can edit the rows and build the set
    // again.
    std::vector<test::Quarter> shippingQuarters = quarters();
    data::DataSet shipping = test::shippingData(shippingQuarters);
    // After the name and status come pairs of pieces and kilograms; pairs left out at the end
    // print as empty cells. The figures agree with the quarters: 30 + 50 = 80 pieces and 3100 +
    // 5295 = 8395 kg of "Traseiro", 6 pieces and 551,725 kg of "Dianteiro".
    data::DataSet legend = test::legendData({
        {QStringLiteral("BR - Brasil"), QStringLiteral("C"), 30, 3100.0},
        {QStringLiteral("UE - União Europeia"), QStringLiteral("C"), 50, 5295.0, 6, 551.725},
    });
    // Declared last so that it is destroyed first, before the data sets whose addresses it was
    // given.
    TShippingMapLayout layout;
};

TEST_F(ShippingMapPages, GroupsTotalsAndPagesOfTheMap) {
    const std::vector<Page> pages = print();
    // Fatal, because the code below reads pages[3] and uses the page index on arrays of four
    // entries.
    ASSERT_EQ(pages.size(), 4u);

    // A new shipping day starts a new page, with its quarter group's header
    // again; the "Traseiro" day continues on page 4 under repeated headers.
    const QStringList groups[] = {{QStringLiteral("Dianteiro")},
                                  {QStringLiteral("Dianteiro")},
                                  {QStringLiteral("Traseiro")},
                                  {QStringLiteral("Traseiro")}};
    const QStringList days[] = {{QStringLiteral("05/03/2024")},
                                {QStringLiteral("06/03/2024")},
                                {QStringLiteral("06/03/2024")},
                                {QStringLiteral("06/03/2024")}};
    for (std::size_t p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE(p + 1);
        // Comparing whole lists proves that the page carries the header exactly once, not merely
        // that it is there.
        EXPECT_EQ(textsOf(pages[p], u"ppDBText5"), groups[p]);
        EXPECT_EQ(textsOf(pages[p], u"ppDBText8"), days[p]);
        EXPECT_EQ(textsOf(pages[p], u"ppLabel1"),
                  QStringList{QStringLiteral("Mapeamento Expedição Quartos")});
        EXPECT_EQ(textsOf(pages[p], u"ppDBText21"),
                  QStringList{QStringLiteral("Serviço de Inspeção Federal - 1234 - Boa Vista")});
        EXPECT_EQ(textsOf(pages[p], u"ppSystemVariable3"),
                  QStringList{QStringLiteral("Página %1").arg(p + 1)});
        EXPECT_EQ(textsOf(pages[p], u"ppDBText4"), QStringList{QStringLiteral("EXPEDICAO01")});
        EXPECT_EQ(textsOf(pages[p], u"ppSystemVariable1"),
                  QStringList{QStringLiteral("06/03/2024 17:45")});
        // The order level never prints its header.
        EXPECT_TRUE(itemsOf<RectItem>(pages[p], u"ppShape15").empty());
    }
    const Page& continued = pages[3];
    // The repeated headers must keep their nesting from the top down: group, day, order. The lines
    // after this do the same for column headings, product and first row.
    EXPECT_LT(topOf(continued, u"ppDBText5"), topOf(continued, u"ppDBText8"));
    EXPECT_LT(topOf(continued, u"ppDBText8"), topOf(continued, u"ppDBText12"));
    EXPECT_LT(topOf(continued, u"pplblcamaLote"), topOf(continued, u"ppDBText17"));
    EXPECT_LT(topOf(continued, u"ppDBText17"), topOf(continued, u"ppdbtcamaLote"));
    // The break between pages 3 and 4 may fall anywhere, but the rows on both sides of it must
    // still add up to the 80 quarters.
    EXPECT_EQ(
        textsOf(pages[2], u"ppdbtcamaLote").size() + textsOf(continued, u"ppdbtcamaLote").size(),
        80u);

    // Page 1: the same product forms a second group when it comes from
    // another chamber; a product of a single quarter still gets its footer.
    const Page& first = pages[0];
    // Four headers for five quarters: sides A and B share the first, and the last 2020 belongs to
    // order PV-1002.
    EXPECT_EQ(textsOf(first, u"ppDBText17"),
              (QStringList{QStringLiteral("2020"), QStringLiteral("2030"), QStringLiteral("2020"),
                           QStringLiteral("2020")}));
    EXPECT_EQ(textsOf(first, u"ppLabel23").size(), 4);
    EXPECT_EQ(textsOf(first, u"ppDBCalc9"),
              (QStringList{QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("1"),
                           QStringLiteral("1")}));
    // The first figure is 95,25 + 94,75 = 190,000; the other groups hold one quarter each, so
    // their totals repeat its weight.
    EXPECT_EQ(textsOf(first, u"ppcalccamaProdutoPeso"),
              (QStringList{QStringLiteral("190,000"), QStringLiteral("88,100"),
                           QStringLiteral("90,000"), QStringLiteral("91,125")}));
    EXPECT_EQ(textsOf(first, u"ppDBCalc2"),
              (QStringList{QStringLiteral("4"), QStringLiteral("1")}));
    // Order PV-1001 adds its three product groups, 190,000 + 88,100 + 90,000 = 368,100, and the
    // total starts again from zero for PV-1002.
    EXPECT_EQ(textsOf(first, u"ppcalccamaNfPeso"),
              (QStringList{QStringLiteral("368,100"), QStringLiteral("91,125")}));
    EXPECT_EQ(textsOf(first, u"ppDBText12"),
              (QStringList{QStringLiteral("PV-1001"), QStringLiteral("PV-1002")}));
    // One thin rule after each order.
    EXPECT_EQ(itemsOf<LineItem>(first, u"ppLine20").size(), 2u);
    EXPECT_EQ(textsOf(first, u"ppDBCalc6"), QStringList{QStringLiteral("5")});
    EXPECT_EQ(textsOf(first, u"ppcalccamaDataPeso"), QStringList{QStringLiteral("459,225")});
    EXPECT_TRUE(textsOf(first, u"ppDBCalc1").isEmpty());  // the group goes on

    // Counted over both days, 5 + 1 quarters: neither the new page nor the new day resets the
    // group's totals.
    EXPECT_EQ(textsOf(pages[1], u"ppDBCalc1"), QStringList{QStringLiteral("6")});
    EXPECT_EQ(textsOf(pages[1], u"ppcalccamaFamiliaPeso"), QStringList{QStringLiteral("551,725")});
    EXPECT_EQ(textsOf(continued, u"ppDBCalc1"), QStringList{QStringLiteral("80")});
    EXPECT_EQ(textsOf(continued, u"ppcalccamaFamiliaPeso"),
              QStringList{QStringLiteral("8.395,000")});

    // The grand total is the sum of every detail weight.
    EXPECT_EQ(textsOf(continued, u"ppDBCalc3"), QStringList{QStringLiteral("86")});
    EXPECT_EQ(textsOf(continued, u"ppcalccamaTotalPeso"), QStringList{QStringLiteral("8.946,725")});
    EXPECT_EQ(textsOf(continued, u"pplblcamaTotalPeso"), QStringList{QStringLiteral("kg")});

    // The legend under it: zero cells stay empty, except the total columns.
    EXPECT_LT(topOf(continued, u"ppcalccamaTotalPeso"), topOf(continued, u"ppLabel43"));
    EXPECT_EQ(textsOf(continued, u"ppDBText18"),
              (QStringList{QStringLiteral("BR - Brasil"), QStringLiteral("UE - União Europeia")}));
    EXPECT_EQ(textsOf(continued, u"ppcdbtcamalegPecaTra"),
              (QStringList{QStringLiteral("30"), QStringLiteral("50")}));
    // One text for two rows, because the zero of "BR - Brasil" prints nothing and so adds nothing
    // to the list.
    EXPECT_EQ(textsOf(continued, u"ppdbtcamalegPecaDian"), QStringList{QStringLiteral("6")});
    EXPECT_TRUE(textsOf(continued, u"ppdbtcamalegPecaAgulha").isEmpty());
    // Summed across the row: for "UE - União Europeia", 5.295,000 + 551,725 = 5.846,725.
    EXPECT_EQ(textsOf(continued, u"ppdbtcamalegPesoTotal"),
              (QStringList{QStringLiteral("3.100,000"), QStringLiteral("5.846,725")}));
    EXPECT_EQ(textsOf(continued, u"ppcalccamalegPecaTra"), QStringList{QStringLiteral("80")});
    // A column with no pieces in any row leaves its figure in the totals row empty as well.
    EXPECT_TRUE(textsOf(continued, u"ppcalccamalegPecaAgulha").isEmpty());
    EXPECT_EQ(textsOf(continued, u"ppcalccamalegPecaTotal"), QStringList{QStringLiteral("86")});
    EXPECT_EQ(textsOf(continued, u"ppcalccamalegTotal"), QStringList{QStringLiteral("8.946,725")});
}

TEST_F(ShippingMapPages, LongConformityTextGrowsTheWholeRow) {
    const std::vector<Page> pages = print();
    ASSERT_GE(pages.size(), 2u);
    const Page& page = pages[1];  // one quarter, with the long text
    // Each wrapped line is an item of its own under the same component name, in reading order, so
    // joining them must rebuild the text.
    const auto lines = itemsOf<TextItem>(page, u"ppdbtcamaComformePara");
    ASSERT_GE(lines.size(), 3u);
    QString joined;
    for (const TextItem* line : lines) {
        joined += line->text;
    }
    EXPECT_EQ(joined, quarters()[5].status);  // wrapped at any character, nothing lost

    // Every cell of the row stretches to the grown band, so the grid stays closed.
    double height = 0;
    // The first cell's height becomes the measure for the other nine. Exactly one box is expected
    // for each name, since this page holds a single row.
    for (const char16_t* cell :
         {u"pprecdbtcamaCamara", u"pprecdbtcamaLote", u"pprecdbtcamaSequencial",
          u"pprecdbtcamaBanda", u"pprecdbtcamaSisbov", u"pprecdbtcamaPeso", u"pprecdbtcamaSif",
          u"pprecdbtcamaExpedicao", u"pprecdbtcamaHabilitacao", u"pprecdbtcamaComformePara"}) {
        const auto rects = itemsOf<RectItem>(page, cell);
        ASSERT_EQ(rects.size(), 1u) << QStringView(cell).toString().toStdString();
        if (height == 0) {
            height = rects.front()->rect.height();
        }
        EXPECT_DOUBLE_EQ(rects.front()->rect.height(), height);
    }
    // The band must enclose the text from its first line to its last; the tiny allowance only
    // absorbs floating-point rounding.
    EXPECT_GE(height, lines.back()->rect.bottom() - lines.front()->rect.top() - 1e-9);
    // A one-line row is 3,44 mm high, so this asks for roughly three lines, more than 9,32 mm, and
    // fails if the row did not grow at all.
    EXPECT_GT(height, 3 * 3.44 - 1);
}

TEST_F(ShippingMapPages, HiddenColumnsPrintNothing) {
    TDisplayOptions none;
    none.ckbExibirCamara = false;
    none.ckbComformePara = false;
    none.ckbHorarioExpedicao = false;
    none.ckbPesoExpedicao = false;
    arrange(none);
    const std::vector<Page> pages = print();
    ASSERT_FALSE(pages.empty());
    for (const Page& page : pages) {
        SCOPED_TRACE(page.number);
        // A hidden column takes its heading, its boxes and its values with it. Hiding the weight
        // also removes the kilogram totals at every level and the legend's weight figures listed
        // here.
        for (const char16_t* source : {u"ppreclblcamaCamara",
                                       u"pplblcamaCamara",
                                       u"pprecdbtcamaCamara",
                                       u"ppdbtcamaCamara",
                                       u"ppreclblcamaPeso",
                                       u"pplblcamaPeso",
                                       u"pprecdbtcamaPeso",
                                       u"ppdbtcamaPeso",
                                       u"ppreclblcamaHorarioExpedicao",
                                       u"pplblcamaHorario",
                                       u"pplblcamaExpedicao",
                                       u"pprecdbtcamaExpedicao",
                                       u"ppdbtcamaExpedicao",
                                       u"ppreclblcamaComformePara",
                                       u"pplblcamaComformePara",
                                       u"pprecdbtcamaComformePara",
                                       u"ppdbtcamaComformePara",
                                       u"ppcalccamaProdutoPeso",
                                       u"pplblcamaProdutoPeso",
                                       u"ppcalccamaNfPeso",
                                       u"pplblcamaNfPeso",
                                       u"ppcalccamaDataPeso",
                                       u"pplblcamaDataPeso",
                                       u"ppcalccamaFamiliaPeso",
                                       u"pplblcamaFamiliaPeso",
                                       u"ppcalccamaTotalPeso",
                                       u"pplblcamaTotalPeso",
                                       u"ppreclblcamalegTraseiro",
                                       u"pplblcamalegTraseiro",
                                       u"ppdbtcamalegPesoTraseiro",
                                       u"ppcalccamalegTotal"}) {
            bool printed = false;
            for (const PageItem& item : page.items) {
                // The names belong to boxes as well as texts, while itemsOf looks for one type at
                // a time, so every item is visited whatever its type.
                std::visit([&](const auto& it) { printed = printed || it.source == source; }, item);
            }
            EXPECT_FALSE(printed) << QStringView(source).toString().toStdString();
        }
        // Every row keeps the height of one line.
        for (const RectItem* cell : itemsOf<RectItem>(page, u"pprecdbtcamaLote")) {
            // The one long text in the data is in a hidden column, so it must not stretch its row
            // from out of sight.
            EXPECT_NEAR(cell->rect.height(), 3.44, 1e-9);
        }
    }
    // The lot column opens the table, a hair left of the margin.
    const auto lots = itemsOf<RectItem>(pages.front(), u"ppreclblcamaLote");
    ASSERT_FALSE(lots.empty());
    // 6,35 - 0,264 = 6,086 mm: the lot column has moved to the left edge and no gap is left where
    // the chamber column was.
    EXPECT_NEAR(lots.front()->rect.left(), 6.35 - 0.264, 0.0005);
    // Piece counts stay.
    EXPECT_EQ(textsOf(pages.back(), u"ppDBCalc3"), QStringList{QStringLiteral("86")});
    EXPECT_EQ(textsOf(pages.back(), u"ppcalccamalegPecaTotal"), QStringList{QStringLiteral("86")});
}

// Whatever the columns shown, every text keeps to its box and no header or
// total is left alone at a page's edge.
TEST_F(ShippingMapPages, TextsKeepToTheirBoxesInEveryArrangement) {
    // Builds the default display with one box switched off, chosen by pointer to member; a null
    // pointer leaves the defaults untouched.
    const auto without = [](bool TDisplayOptions::*box) {
        TDisplayOptions d;
        if (box != nullptr) {
            d.*box = false;
        }
        return d;
    };
    TDisplayOptions none;
    none.ckbExibirCamara = none.ckbComformePara = none.ckbHorarioExpedicao = none.ckbPesoExpedicao =
        false;
    for (const TDisplayOptions& display :
         {without(nullptr), without(&TDisplayOptions::ckbExibirCamara),
          without(&TDisplayOptions::ckbPesoExpedicao), without(&TDisplayOptions::ckbComformePara),
          none}) {
        // The same layout is arranged again for each choice, so columns hidden in one pass also
        // have to come back correctly in the next.
        arrange(display);
        for (const Page& page : print()) {
            const QStringList past = report::test::textsPastTheirBox(page);
            EXPECT_TRUE(past.isEmpty()) << past.join(u'\n').toStdString();
            const QStringList touching = report::test::textsTouchingTheirCell(page);
            EXPECT_TRUE(touching.isEmpty()) << touching.join(u'\n').toStdString();
            // The legend's status stands at the top of its cell, as the layout
            // sets it, not on the line of the row's figures.
            QStringList offLine = report::test::rowsOffTheirBaseline(page);
            // Drops only the findings that name this component; anything else off its line still
            // fails the test.
            offLine.removeIf([](const QString& f) { return f.contains(u"ppDBText29"); });
            EXPECT_TRUE(offLine.isEmpty()) << offLine.join(u'\n').toStdString();
            const QString alone = report::test::widowOrOrphan(page, layout.ppRelatorio());
            EXPECT_TRUE(alone.isEmpty()) << alone.toStdString();
        }
    }
}

// A plant whose week passes a million kilograms: every figure of the legend
// and of the totals prints whole, smaller where its cell needs it, or as
// overflow marks when even the smallest size is too wide; never cut, so never
// read as another number.
TEST_F(ShippingMapPages, FiguresPastAMillionKilogramsAreNeverCut) {
    // The member is replaced in place, so the address the layout asks for stays valid. The last
    // row's weight alone is enough to push the grand total past what its cell can hold.
    legend = test::legendData({
        {QStringLiteral("BR - Brasil"), QStringLiteral("C"), 13000, 1393421.962, 11000, 1194143.459,
         3000, 355089.351},
        {QStringLiteral("UE - União Europeia"), QStringLiteral("C"), 900, 93000.5, 1, 88.1},
        // Figures no cell can hold at any readable size.
        {QStringLiteral("XX - Teste"), QStringLiteral("N"), 0, 0, 0, 0, 0, 987654321098.25},
    });
    // A thousand times the usual weights: the map's grand total becomes 8.946,725 × 1000 =
    // 8.946.725,000 kg.
    for (test::Quarter& q : shippingQuarters) {
        q.peso = q.peso.toDouble() * 1000;
    }
    // The data set has to be built again from the edited quarters, and the pipeline is then given
    // it anew.
    shipping = test::shippingData(shippingQuarters);
    layout.ppBDEPipeline1().setDataSet(&shipping);
    for (const bool weight : {true, false}) {
        TDisplayOptions display;
        display.ckbPesoExpedicao = weight;
        arrange(display);
        const std::vector<Page> pages = print();
        for (const Page& page : pages) {
            const QStringList past = report::test::textsPastTheirBox(page);
            EXPECT_TRUE(past.isEmpty()) << past.join(u'\n').toStdString();
            const QStringList touching = report::test::textsTouchingTheirCell(page);
            EXPECT_TRUE(touching.isEmpty()) << touching.join(u'\n').toStdString();
        }
        const Page& last = pages.back();
        // The single item of a component on the last page, or null when there is none or more than
        // one, so a doubled total fails just like a missing one.
        const auto only = [&](QStringView source) -> const TextItem* {
            const auto items = itemsOf<TextItem>(last, source);
            return items.size() == 1 ? items.front() : nullptr;
        };
        // With the weights hidden there is no weight total to look for, so these checks run only
        // when they are shown.
        if (weight) {
            // Whole, a little smaller than the 8 points of the cells beside them.
            for (const auto& [source, text] :
                 {std::pair{QStringView(u"ppcalccamalegTraseiro"), QStringView(u"1.486.422,462")},
                  std::pair{QStringView(u"ppcalccamalegPecaTra"), QStringView(u"13900")}}) {
                const TextItem* t = only(source);
                ASSERT_NE(t, nullptr) << source.toString().toStdString();
                // The expected sums are 1393421,962 + 93000,5 = 1.486.422,462 kg and 13000 + 900 =
                // 13900 pieces.
                EXPECT_EQ(t->text, text.toString());
                EXPECT_LE(t->font.pointSize, 8);
                EXPECT_GE(t->font.pointSize, 6);
            }
            // The weight must really have been shrunk, whereas the piece count may stay at 8. The
            // pointer cannot be null here, as the fatal check in the loop has already covered this
            // component.
            EXPECT_LT(only(u"ppcalccamalegTraseiro")->font.pointSize, 8);
            // The grand total of the legend cannot print whole: marks, not a cut figure.
            const TextItem* total = only(u"ppcalccamalegTotal");
            ASSERT_NE(total, nullptr);
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^#+$")).match(total->text).hasMatch())
                << total->text.toStdString();
            // Marks go back to the regular size, since they carry no digits that would need the
            // smaller one.
            EXPECT_EQ(total->font.pointSize, 8);
            // The map's own totals pass a million too and print whole.
            EXPECT_EQ(textsOf(last, u"ppcalccamaTotalPeso"),
                      QStringList{QStringLiteral("8.946.725,000")});
        }
        // A figure is all there or all marks: never a tail of one.
        static const QRegularExpression figure(
            QStringLiteral(R"(^(?:#+|\d+|\d{1,3}(?:\.\d{3})*,\d{3})$)"));
        // Follows the layout's own list of columns, so a legend column added there is checked
        // without touching this test. Hidden columns yield no texts and pass. The pattern takes
        // "13900", "1.486.422,462" or "###", but not a text broken off as "1.486.42".
        for (const columns::LegendGroup& g : columns::kLegend) {
            for (const columns::LegendColumn* c : {&g.pieces, &g.weights}) {
                for (const QStringView source : {c->total.name, c->detailText.name}) {
                    for (const QString& text : textsOf(last, source)) {
                        EXPECT_TRUE(figure.match(text).hasMatch())
                            << source.toString().toStdString() << " " << text.toStdString();
                    }
                }
            }
        }
    }
}

// The widest texts the columns allow: names, invoice lists and descriptions of
// their full length in the widest letters. Every data text, memo and total is
// cut at its own box, in every arrangement of the columns: no glyph is drawn
// outside its component's box, none past the table's right border.
TEST_F(ShippingMapPages, TheLongestTextsTheColumnsAllowAreCutAtTheirBoxes) {
    const auto widest = [](qsizetype length) { return QString(length, u'W'); };
    QString invoices;  // an invoice list of 4000 characters: "81205, 81206, ..."
    // The first number takes 5 characters and each further one 7 with its separator, so the loop
    // ends at 5 + 571 × 7 = 4002. The cut to 4000 then leaves the last number, 81776, as "817".
    for (int n = 81205; invoices.size() < 4000; ++n) {
        invoices += (invoices.isEmpty() ? QString() : QStringLiteral(", ")) + QString::number(n);
    }
    invoices.truncate(4000);
    // Every text field is filled at once, so each component of a row is overfull at the same time
    // and none can borrow room from a short neighbour.
    for (test::Quarter& q : shippingQuarters) {
        q.grupo = widest(60);
        q.numeroPedido = widest(15);
        q.notaSaida = invoices;
        q.cliente = widest(103);
        q.codigoProduto = widest(10);
        q.descricaoProduto = widest(250);
        q.banda = QStringLiteral("W");
        q.numeroDia = widest(20);
        q.habilitacao = widest(5);
        q.codigoSif = widest(40);
        q.status = widest(100);
        q.horario = widest(8);
        q.usuario = widest(30);
        q.linhaProducao = widest(73);
        q.rastreabilidade = widest(23);
    }
    shipping = test::shippingData(shippingQuarters);
    layout.ppBDEPipeline1().setDataSet(&shipping);
    legend = test::legendData({
        {widest(70), QStringLiteral("WW"), 30, 3100.0},
        {QStringLiteral("UE - União Europeia"), QStringLiteral("C"), 50, 5295.0, 6, 551.725},
    });
    TDisplayOptions none;
    none.ckbExibirCamara = none.ckbComformePara = none.ckbHorarioExpedicao = none.ckbPesoExpedicao =
        false;
    for (const TDisplayOptions& display : {TDisplayOptions{}, none}) {
        arrange(display);
        const std::vector<Page> pages = print();
        ASSERT_FALSE(pages.empty());
        for (const Page& page : pages) {
            // Looks at the drawn glyphs and not just at the text's rectangle, which could stay
            // inside the box while its letters stick out.
            const QStringList outside = report::test::glyphsOutsideTheirBox(page);
            EXPECT_TRUE(outside.isEmpty()) << outside.join(u'\n').toStdString();
        }
        // The right margin, beyond the table's border at 197.30 mm, stays
        // blank on the screen's drawing and in the PDF.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("mapa.pdf"));
        // The PDF is written from a run of its own, with the same pinned options as the pages
        // checked above.
        Paginator run(layout.ppRelatorio(), pinnedRun());
        writePdf(run, path);
        // Turns page 1 into an image at 150 dots per inch. With -singlefile the tool adds no page
        // number to the name, so the result is p.png.
        velna::test::runProgram(
            QStringLiteral("pdftoppm"),
            {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("150"),
             QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
             QStringLiteral("-singlefile"), path, dir.filePath("p")});
        const QImage pdf(dir.filePath(QStringLiteral("p.png")));
        // A null image means the tool wrote nothing readable; without this check the loops below
        // would find no pixels and pass.
        ASSERT_FALSE(pdf.isNull());
        for (const QImage& image : {pageImage(pages.front(), 150), pdf}) {
            // First pixel column to the right of the border: (6,35 + 197,30 + 0,3) mm × 150 / 25,4
            // = 1204,4, rounded up to 1205. The 0,3 mm leaves room for the thickness of the border
            // line. Both images use 150 dots per inch, so one column serves both.
            const int from = qCeil((6.35 + 197.30 + 0.3) * 150 / 25.4);
            int ink = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = from; x < image.width(); ++x) {
                    // Counts pixels darker than 160 on a scale where white is 255, so faint
                    // smoothing at an edge is not taken for ink.
                    ink += qGray(image.pixel(x, y)) < 160;
                }
            }
            EXPECT_EQ(ink, 0) << "dark pixels in the right margin";
        }
    }
}

using velna::test::runProgram;

// Reads the PDF back with separate programs, so it checks that the text can be extracted with its
// accents and not only that it was drawn.
TEST_F(ShippingMapPages, PdfReadsAsTheUserSeesIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("mapa.pdf"));
    Paginator pages(layout.ppRelatorio(), pinnedRun());
    writePdf(pages, path);

    // The word boundary after the 4 keeps a count such as 40 from matching.
    const QString info = runProgram(QStringLiteral("pdfinfo"), {path});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+4\\b"))))
        << info.toStdString();

    // One page is extracted at a time, first and last page being the same number, so a heading
    // missing from one page cannot be hidden by another. The final "-" sends the text to standard
    // output.
    for (int p = 1; p <= 4; ++p) {
        const QString text =
            runProgram(QStringLiteral("pdftotext"),
                       {QStringLiteral("-f"), QString::number(p), QStringLiteral("-l"),
                        QString::number(p), QStringLiteral("-layout"), path, QStringLiteral("-")});
        for (const QString& expected :
             {QStringLiteral("Mapeamento Expedição Quartos"), QStringLiteral("R14"),
              QStringLiteral("Linha Produção:"), QStringLiteral("(1) Abate Bovinos"),
              QStringLiteral("Data Expedição:"), QStringLiteral("Câmara"),
              QStringLiteral("Sequêncial"), QStringLiteral("Peso (kg)"),
              QStringLiteral("Conforme Para"), QStringLiteral("VARNOSTE Software"),
              QStringLiteral("EXPEDICAO01"), QStringLiteral("Emissão:"),
              QStringLiteral("06/03/2024 17:45"), QStringLiteral("Página %1").arg(p)}) {
            EXPECT_TRUE(text.contains(expected))
                << "page " << p << " lacks " << expected.toStdString() << "\n"
                << text.toStdString();
        }
    }
    // Without a first page given, extraction starts at page 1, and the last page stops it there.
    const QString first = runProgram(QStringLiteral("pdftotext"),
                                     {QStringLiteral("-l"), QStringLiteral("1"),
                                      QStringLiteral("-layout"), path, QStringLiteral("-")});
    for (const QString& expected :
         {QStringLiteral("Dianteiro"), QStringLiteral("05/03/2024"),
          QStringLiteral("1234-04/03/2024-ØØ-Ø-Ø"), QStringLiteral("PV-1001"),
          QStringLiteral("Açougue Central Ltda"), QStringLiteral("Dianteiro Resfriado"),
          QStringLiteral("Total Produto"), QStringLiteral("190,000"), QStringLiteral("Total NF"),
          QStringLiteral("368,100"), QStringLiteral("Total Data"), QStringLiteral("459,225")}) {
        EXPECT_TRUE(first.contains(expected)) << "page 1 lacks " << expected.toStdString() << "\n"
                                              << first.toStdString();
    }
    // Starts at page 4 and runs to the end, which is the same page, as the page count above
    // expects.
    const QString last = runProgram(QStringLiteral("pdftotext"),
                                    {QStringLiteral("-f"), QStringLiteral("4"),
                                     QStringLiteral("-layout"), path, QStringLiteral("-")});
    // The group total, the grand total and the legend must all land on this page, after the last
    // rows of "Traseiro".
    for (const QString& expected :
         {QStringLiteral("Traseiro"), QStringLiteral("Total Família"), QStringLiteral("8.395,000"),
          QStringLiteral("Total Geral"), QStringLiteral("8.946,725"), QStringLiteral("Legenda"),
          QStringLiteral("Pesos (kg)"), QStringLiteral("UE - União Europeia"),
          QStringLiteral("5.846,725")}) {
        EXPECT_TRUE(last.contains(expected)) << "page 4 lacks " << expected.toStdString() << "\n"
                                             << last.toStdString();
    }
}

}  // namespace
}  // namespace velna::shipping_map
