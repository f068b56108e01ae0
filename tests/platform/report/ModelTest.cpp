/*
 * Checks the report object tree without printing: name lookup and uniqueness, visibility inherited
 * from a region, and page and unit arithmetic.
 */
#include "platform/report/Model.h"

#include <gtest/gtest.h>

namespace velna::report {
namespace {

// Names ignore case and are unique across the main report and its sub-reports, so "TXTINNER"
// clashes with the inner "txtInner" although it is added to another band. component() returns null
// for a missing name, whereas find() throws when the kind differs.
TEST(ReportModel, ComponentsAreFoundByNameAcrossSubReports) {
    Report report;
    Band& detail = report.addDetail(5);
    auto& label = detail.add<Label>(QStringLiteral("lblCaption"));
    auto& sub = report.addSummary(10).add<SubReport>(QStringLiteral("subLegend"));
    auto& inner = sub.report().addDetail(4).add<DataText>(QStringLiteral("txtInner"));

    EXPECT_EQ(report.component(u"LBLCAPTION"), &label);
    EXPECT_EQ(&report.find<DataText>(u"txtInner"), &inner);
    EXPECT_EQ(report.component(u"missing"), nullptr);
    EXPECT_THROW(report.find<Memo>(u"lblCaption"), ReportError);  // another kind
    EXPECT_THROW(detail.add<Shape>(QStringLiteral("TXTINNER")), ReportError);
    EXPECT_THROW(sub.report().addDetail(4), ReportError);  // one detail band per body

    Group& g = report.addGroup(QStringLiteral("grpOuter"), QStringLiteral("A"));
    EXPECT_EQ(report.group(u"grpouter"), &g);
    EXPECT_THROW(report.addGroup(QStringLiteral("GRPOUTER"), QStringLiteral("B")), ReportError);
}

TEST(ReportModel, RegionHidesItsChildren) {
    Report report;
    Band& band = report.addDetail(10);
    auto& region = band.add<Region>(QStringLiteral("rgn"));
    auto& inside = region.add<Label>(QStringLiteral("inside"));
    auto& outside = band.add<Label>(QStringLiteral("outside"));
    EXPECT_EQ(inside.region(), &region);
    EXPECT_EQ(region.children().size(), 1u);
    EXPECT_TRUE(inside.shown());
    // shown() takes the region's flag into account at the time of the call, so children need no
    // update.
    region.visible = false;
    EXPECT_FALSE(inside.shown());
    EXPECT_TRUE(outside.shown());
    EXPECT_FALSE(inside.visible == false);  // its own flag is untouched
}

TEST(ReportModel, PageSetupAndUnits) {
    // The default margins take 12.7 mm from each dimension of A4: 210 - 12.7 = 197.3 and 297 -
    // 12.7 = 284.3.
    PageSetup a4;
    EXPECT_NEAR(a4.printableWidth(), 197.3, 1e-9);
    EXPECT_NEAR(a4.printableHeight(), 284.3, 1e-9);
    a4.orientation = QPageLayout::Landscape;
    EXPECT_NEAR(a4.paperSize().width(), 297, 1e-9);
    // An inch is 25.4 mm and a point is 1/72 inch, so 0.75 pt is 0.75 * 25.4 / 72 = 0.26458 mm.
    EXPECT_NEAR(toMm(0.0104, ReportUnit::Inch), 0.26416, 1e-9);
    EXPECT_NEAR(fromMm(197.3, ReportUnit::Inch), 7.767716535, 1e-9);
    EXPECT_NEAR(toMm(0.75, ReportUnit::Point), 0.2645833, 1e-6);
}

}  // namespace
}  // namespace velna::report
