/*
 * Checks the shipping map's layout as it is constructed, without printing a page. One test gathers
 * the field names that groups and components read and looks each up in the data set that feeds the
 * map or its legend. The other holds bands, groups and components against tables of literal
 * values. Each test builds its own layout and reaches the legend through the subreport inside the
 * map, so neither depends on the other or on a database session.
 */
#include "ShippingData.h"

#include "platform/report/Model.h"
#include "reports/shipping_map/ShippingMapLayout.h"

#include <gtest/gtest.h>

#include <map>

namespace velna::shipping_map {
namespace {

using namespace velna::report;

// The fields a body's components and groups read, with the component (or
// group) that reads each.
std::vector<std::pair<QString, QString>> fieldsRead(const Body& body,
                                                    std::vector<Band*> extraBands = {}) {
    // Pairs are kept in the order found and duplicates stay in, because the tests count readers,
    // not distinct fields.
    std::vector<std::pair<QString, QString>> out;
    for (const auto& g : body.groups()) {
        out.emplace_back(g->breakField, g->name());
    }
    std::vector<Band*> bands = body.bands();
    // The extra bands are those the caller wants searched besides the body's own, here the page
    // header and footer. The pointers are only borrowed from the layout.
    bands.insert(bands.end(), extraBands.begin(), extraBands.end());
    for (const Band* band : bands) {
        for (const auto& c : band->components()) {
            QString field;
            // Only these three kinds of component are asked for a field. Whatever matches none of
            // them, such as a plain label, leaves field empty and is skipped below.
            if (const auto* t = dynamic_cast<const DataText*>(c.get())) {
                field = t->field;
            } else if (const auto* m = dynamic_cast<const Memo*>(c.get())) {
                field = m->field;
            } else if (const auto* calc = dynamic_cast<const CalcTotal*>(c.get())) {
                field = calc->field;
            }
            // A text or total whose field was never set is dropped here without a word; the exact
            // counts in the test below are what reveal it.
            if (!field.isEmpty()) {
                out.emplace_back(field, c->name());
            }
        }
    }
    return out;
}

// A misspelt field only shows when a page prints it; every field the map and
// its legend read must be a column of the data set that feeds them.
TEST(ShippingMapLayout, EveryFieldReadIsAColumnOfItsDataSet) {
    TShippingMapLayout layout;
    Report& map = layout.ppRelatorio();
    // Only the columns of these two sets matter here; no row is read.
    const data::DataSet shipping = test::shippingData({});
    const data::DataSet legend = test::legendData({});

    const auto mapFields = fieldsRead(map, {map.pageHeader(), map.pageFooter()});
    // The exact count keeps the loop below from passing merely because fieldsRead found too
    // little: 5 + 20 + 1 + 10 = 36. Adding or removing a component that reads a field means
    // changing this number.
    EXPECT_EQ(mapFields.size(), 36u);  // 5 groups, 20 texts, 1 memo, 10 totals
    for (const auto& [field, reader] : mapFields) {
        // A negative index means that the data set has no such column. The check is not fatal, so
        // one run lists every misspelt field with its reader.
        EXPECT_GE(shipping.fieldIndex(field), 0)
            << reader.toStdString() << " reads " << field.toStdString();
    }
    // No extra bands are passed for the legend: its fields are all expected in its body, 2 + 8 + 8
    // = 18.
    const auto legendFields = fieldsRead(layout.ppSubReportLegenda().report());
    EXPECT_EQ(legendFields.size(), 18u);  // 2 texts, 8 values, 8 totals
    for (const auto& [field, reader] : legendFields) {
        EXPECT_GE(legend.fieldIndex(field), 0)
            << reader.toStdString() << " reads " << field.toStdString();
    }
}

// The layout's bands, groups and fixed components as the map is drawn: a
// mistyped height, coordinate or option shows here. (The ten detail columns
// and the legend's value columns are placed by the arrangement, tested on
// their own.) The slaughter dates and "Rastreabilidade:" stand where their
// texts fit: see the layout.
TEST(ShippingMapLayout, BandsGroupsAndComponentsWhereTheMapHasThem) {
    TShippingMapLayout layout;
    Report& map = layout.ppRelatorio();

    const struct {
        const char* name;
        double height;
    } bands[] = {
        {"ppHeaderBand1", 50.01},     {"ppGroupHeaderBand5", 5.03},  {"ppGroupHeaderBand2", 8.73},
        {"ppGroupHeaderBand1", 7.41}, {"ppGroupHeaderBand3", 16.14}, {"ppGroupHeaderBand4", 4.76},
        {"ppDetailBand1", 3.44},      {"ppGroupFooterBand4", 4.76},  {"ppGroupFooterBand3", 4.76},
        {"ppGroupFooterBand1", 0.27}, {"ppGroupFooterBand2", 4.50},  {"ppGroupFooterBand5", 4.50},
        {"ppSummaryBand1", 10.85},    {"ppFooterBand1", 3.70},       {"ppTitleBand1", 16.67},
        {"ppDetailBand2", 4.76},      {"ppSummaryBand2", 25.40},
    };
    // Map and legend share one table of bands, so the lookup by name has to cover both reports.
    std::map<QString, const Band*> byName;
    std::vector<Band*> all = map.bands();
    all.push_back(map.pageHeader());
    all.push_back(map.pageFooter());
    for (Band* b : layout.ppSubReportLegenda().report().bands()) {
        all.push_back(b);
    }
    for (const Band* b : all) {
        // A later band of the same name would replace an earlier one, so names must be distinct
        // across both reports, as in ppDetailBand1 for the map and ppDetailBand2 for the legend.
        byName[b->name] = b;
    }
    for (const auto& b : bands) {
        SCOPED_TRACE(b.name);
        // Must come before the lookup: operator[] on a missing name would insert a null pointer,
        // and the next line would dereference it.
        ASSERT_EQ(byName.count(QString::fromLatin1(b.name)), 1u);
        EXPECT_DOUBLE_EQ(byName[QString::fromLatin1(b.name)]->height, b.height);
    }

    // The order of the entries is part of the check, since entry i is compared with the map's
    // group i. Swapping two groups fails even if their settings are right.
    const struct {
        const char* name;
        const char* breakField;
        bool keepTogether;
        bool newPage;
        bool headerPrinted;
    } groups[] = {
        {"ppGroup5", "GRUPO", true, false, true},
        {"ppGroup2", "DATA_SAIDA", false, true, true},
        {"ppGroup1", "SEQUENCIAL_PEDIDO", false, false, false},
        {"ppGroup3", "NOTA_SAIDA", false, false, true},
        {"ppGroup4", "CODIGO_PRODUTO", false, false, true},
    };
    // Fatal, because the loop indexes the map's groups by the table's length.
    ASSERT_EQ(map.groups().size(), std::size(groups));
    for (std::size_t i = 0; i < std::size(groups); ++i) {
        const auto& g = groups[i];
        const Group& group = *map.groups()[i];
        SCOPED_TRACE(g.name);
        EXPECT_EQ(group.name(), QLatin1String(g.name));
        EXPECT_EQ(group.breakField, QLatin1String(g.breakField));
        EXPECT_EQ(group.keepTogether, g.keepTogether);
        EXPECT_EQ(group.newPage, g.newPage);
        // Just one group, ppGroup1, has its header hidden; the header band still exists and its
        // height is checked above.
        EXPECT_EQ(group.header().visible, g.headerPrinted);
        // These five options are the same for every group, so they are asserted here rather than
        // given a column in the table.
        EXPECT_TRUE(group.reprintHeader);
        EXPECT_TRUE(group.headerForOrphanedFooter);
        EXPECT_TRUE(group.footerForSingleRecord);
        EXPECT_TRUE(group.header().keepWithDetail);
        EXPECT_TRUE(group.footer().keepWithDetail);
    }

    // Positions count from the component's own band, not from the page. In the summary band
    // ppSubReportLegenda starts at 5.82 and is 5.03 high, ending at 10.85, exactly the height of
    // ppSummaryBand1. In the legend title pprctLegTraseiro ends at 82.55 + 29.10 = 111.65, where
    // pprctLegDianteiro begins. When moving a component, check such neighbours and the band's
    // height as well.
    const struct {
        const char* name;
        double left;
        double top;
        double width;
        double height;
    } components[] = {
        // Page header.
        {"ppImage1", 0.00, 1.06, 48.95, 16.40},
        {"ppLabel1", 109.54, 11.64, 85.20, 5.82},
        {"ppShape31", 186.53, 34.13, 10.58, 6.35},
        {"ppLabel25", 188.12, 34.92, 7.11, 4.66},
        {"ppLabel5", 9.53, 19.58, 24.87, 3.44},
        {"ppDBText6", 35.98, 19.58, 106.36, 3.44},
        {"ppLabel6", 22.82, 24.08, 11.64, 3.44},
        {"ppLbFamilia", 35.98, 24.08, 106.36, 3.44},
        {"ppLabel51", 18.31, 28.57, 16.09, 3.39},
        {"ppLbProcedencia", 35.98, 28.57, 106.36, 3.44},
        {"ppLabel52", 18.69, 32.81, 15.88, 3.17},
        {"ppLbRomaneio", 35.98, 32.81, 106.36, 3.44},
        {"ppLabel119", 23.55, 37.04, 10.85, 3.70},
        {"ppLbPedidoRel", 36.11, 37.04, 106.36, 3.44},  // on its caption's line
        {"ppRegionDataAbate", 10.05, 40.73, 131.91, 4.51},
        {"ppLabel63", 12.69, 41.47, 21.70, 3.11},
        {"ppLabelDataInicial", 35.98, 41.47, 14.29, 3.70},
        {"ppLabel65", 50.53, 41.47, 1.57, 3.70},
        {"ppLabelDataFinal", 53.97, 41.47, 14.29, 3.70},
        {"ppRegionDataCarregamento", 10.01, 44.94, 131.91, 4.51},
        {"ppLabel60", 12.60, 45.76, 21.96, 3.37},
        {"ppLblCarregaIniFimRel", 36.02, 45.76, 24.87, 3.37},  // on its caption's line
        // Group headers.
        {"ppDBText5", 2.12, 0.53, 180.18, 4.23},
        {"ppLabel10", 2.64, 0.00, 27.35, 4.23},
        {"ppDBText8", 30.16, 0.00, 46.83, 4.23},
        {"ppLabel53", 2.64, 4.50, 27.35, 4.23},
        {"ppDBText1", 30.16, 4.50, 46.83, 4.23},
        {"ppDBText12", 14.02, 1.85, 21.43, 3.70},
        {"ppDBText15", 42.60, 1.85, 41.01, 3.70},
        {"ppDBText16", 97.11, 1.85, 99.22, 3.70},
        {"ppDBText17", 18.26, 0.53, 16.67, 3.70},
        {"ppDBText19", 36.78, 0.53, 133.62, 3.70},
        // Group footers and the summary.
        {"ppLabel23", 1.85, 1.06, 20.64, 3.70},
        {"ppDBCalc9", 24.61, 1.06, 16.14, 3.70},
        {"ppLabel17", 9.79, 0.79, 12.70, 3.70},
        {"ppDBCalc2", 24.61, 0.79, 16.14, 3.70},
        {"ppLabel27", 7.14, 0.53, 15.35, 3.70},
        {"ppDBCalc6", 24.61, 0.53, 16.14, 3.70},
        {"ppLabel50", 2.91, 0.53, 19.58, 3.70},
        {"ppDBCalc1", 24.61, 0.53, 16.14, 3.70},
        {"ppLabel14", 5.82, 0.79, 16.67, 3.70},
        {"ppDBCalc3", 24.08, 0.79, 17.20, 3.70},  // on the row's line
        {"ppcalccamaTotalPeso", 154.78, 0.79, 28.58, 3.70},
        {"pplblcamaTotalPeso", 183.88, 0.79, 3.70, 3.70},
        {"ppSubReportLegenda", 0.00, 5.82, 197.30, 5.03},
        // Page footer.
        {"ppLabel2", 0.00, 0.45, 26.37, 3.17},
        {"ppLabel4", 54.50, 0.45, 10.54, 3.17},
        {"ppDBText4", 65.88, 0.45, 46.04, 3.17},  // on the footer's line
        {"ppLabel3", 136.26, 0.45, 11.77, 3.17},
        {"ppSystemVariable1", 148.70, 0.45, 22.01, 3.17},
        {"ppSystemVariable3", 176.48, 0.45, 11.11, 3.17},
        // Legend title.
        {"ppLabel43", 2.12, 0.79, 17.78, 4.23},
        {"pprctLegTraseiro", 82.55, 5.29, 29.10, 5.29},
        {"pplblLegendaTraseiro", 84.14, 6.08, 26.47, 4.23},  // the titles share a line
        {"pprctLegDianteiro", 111.65, 5.29, 28.84, 5.29},
        {"pplblLegendaDianteiro", 112.98, 6.08, 25.66, 4.23},
        {"pprctLegPA", 140.23, 5.29, 28.84, 5.29},
        {"pplblLegendaPA", 142.61, 6.08, 25.40, 4.23},
        {"pplblLegendaTotalGeral", 170.92, 6.08, 25.66, 4.23},
        {"ppShape8", 0.00, 10.58, 65.35, 6.08},
        {"ppLabel22", 1.59, 12.17, 61.65, 3.70},
        {"ppShape6", 65.09, 10.58, 17.99, 6.08},
        {"ppLabel54", 67.20, 12.17, 13.23, 3.70},
        {"ppShape23", 0.00, 0.00, 83.08, 4.76},
        {"ppDBText18", 1.59, 0.80, 61.65, 3.17},
        {"ppDBText29", 67.20, 0.27, 13.23, 4.23},
    };
    for (const auto& c : components) {
        SCOPED_TRACE(c.name);
        // Asking for the base type lets one loop check labels, shapes, regions and the subreport
        // alike, in the map and in the legend.
        const Component& component = layout.component<Component>(QString::fromLatin1(c.name));
        // The absolute tolerance absorbs rounding in a computed position and also works for an
        // expected 0.00, while a slip of 0.01, the last digit in the table, still fails.
        EXPECT_NEAR(component.left, c.left, 1e-9);
        EXPECT_NEAR(component.top, c.top, 1e-9);
        EXPECT_NEAR(component.width, c.width, 1e-9);
        EXPECT_NEAR(component.height, c.height, 1e-9);
    }
    // The filter frame and the legend's strips follow the width of their band.
    for (const char16_t* name : {u"ppShapeFiltro", u"ppShape10", u"ppShape41"}) {
        // The width of these shapes comes from their band, so the option is checked instead of a
        // number in the table.
        EXPECT_TRUE(layout.component<Shape>(name).parentWidth)
            << QStringView(name).toString().toStdString();
    }
    // A setting of the report itself, not of a band or component, so none of the tables above
    // covers it.
    EXPECT_DOUBLE_EQ(map.footerClearance, 0.79);
}

}  // namespace
}  // namespace velna::shipping_map
