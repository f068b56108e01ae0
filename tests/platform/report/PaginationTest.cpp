/*
 * Runs whole reports through the paginator and checks which texts land on which page, and where. A
 * test builds a data set, binds it to the report's pipeline, adds bands and components, then
 * collects the pages and looks items up by component name. Most page counts follow from one sum:
 * the frame leaves 254.3 mm of body, which holds 25 bands of 10 mm. Data sets are bound by
 * address, so they are declared ahead of the report and outlive it. Event handlers run during
 * pagination and may change captions, visibility and data before a band prints.
 */
#include "ReportFixtures.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace velna::report {
namespace {

using namespace velna::report::test;

// Rows count from 1, so N and the digits of ROWTEXT agree and a text such as "r26" identifies its
// row. A count of 0 gives a set that has its fields but no rows.
data::DataSet numberedRows(int count) {
    std::vector<std::vector<QVariant>> rows;
    for (int i = 1; i <= count; ++i) {
        rows.push_back({QVariant(qlonglong(i)), QVariant(QStringLiteral("r%1").arg(i))});
    }
    return makeData({intField("N"), textField("ROWTEXT")}, rows);
}

// The component is named "row", which the tests use to find the printed items. Names are unique
// within a report, so call this once per report. The text is 5 mm high; the height of the band,
// not of the text, decides how many rows fit.
DataText& addRowText(Band& detail, const QString& field = QStringLiteral("ROWTEXT")) {
    auto& text = detail.add<DataText>(QStringLiteral("row"));
    text.field = field;
    text.setGeometry(0, 0, 30, 5);
    return text;
}

TEST(Pagination, BandsFillPagesBetweenHeaderAndFooter) {
    const data::DataSet data = numberedRows(60);
    Report report;
    addPageFrame(report);
    report.pipeline().setDataSet(&data);
    addRowText(report.addDetail(10));

    const std::vector<Page> pages = allPages(report);
    ASSERT_EQ(pages.size(), 3u);
    // 25 bands take 250 of the 254.3 mm and a 26th would need 260, so 60 rows split as 25 + 25 +
    // 10.
    const int expectedRows[] = {25, 25, 10};
    for (int p = 0; p < 3; ++p) {
        const auto rows = itemsOf<TextItem>(pages[p], u"row");
        ASSERT_EQ(static_cast<int>(rows.size()), expectedRows[p]);
        EXPECT_DOUBLE_EQ(rows.front()->rect.top(), kBodyTop);
        // Never cut: the last band ends above the page footer.
        EXPECT_LE(rows.back()->rect.top() + 10, kFooterTop);
        EXPECT_EQ(textsOf(pages[p], u"headerLabel"), QStringList{QStringLiteral("Cabeçalho")});
        const auto number = itemsOf<TextItem>(pages[p], u"pageNumber");
        ASSERT_EQ(number.size(), 1u);
        EXPECT_EQ(number[0]->text, QStringLiteral("Página %1").arg(p + 1));
        EXPECT_DOUBLE_EQ(number[0]->rect.top(), kFooterTop + 1);
        // Item rectangles are in page coordinates: the 6.35 mm left margin is added to the
        // component's own 150.
        EXPECT_DOUBLE_EQ(number[0]->rect.left(), 6.35 + 150);
        EXPECT_EQ(pages[p].number, p + 1);
    }
    // Together with the row counts, these two ends show that no row is lost or repeated at a page
    // break.
    EXPECT_EQ(textsOf(pages[1], u"row").front(), QStringLiteral("r26"));
    EXPECT_EQ(textsOf(pages[2], u"row").back(), QStringLiteral("r60"));
}

// A fitted figure too wide for its box prints smaller on the same baseline,
// down to its floor, then as overflow marks; an unfitted text prints as it is.
TEST(Pagination, FittedFiguresShrinkThenShowOverflowMarks) {
    const data::DataSet data = makeData({numberField("V")}, {{QVariant(1234567.891)}});
    TextMetrics metrics;
    FontSpec font;
    font.pointSize = 8;
    const QString figure = QStringLiteral("1.234.567,891");
    // Box widths below are fractions of the measured width, so the cases do not depend on the
    // metrics of the font in use.
    const double natural = metrics.width(figure, font);
    // Set by the first case, which prints at full size, and compared with the later ones; that
    // case has to stay first.
    std::optional<double> firstBaseline;
    struct Case {
        const char* label;
        double width;
        bool fit;
        QString text;
        double smallest;  // point size bounds of what prints
        double largest;
    };
    // The size needed is about 8 pt times the width fraction: 0.9 gives 7.2 and 0.76 gives 6.08,
    // both still allowed. 0.5 would need 4 pt, which is below the floor, so marks print at the
    // original 8 pt. An empty expected text stands for those marks, since their number depends on
    // the font.
    for (const Case& c : {
             Case{"room to spare", natural + 1, true, figure, 8, 8},
             Case{"a little narrow", natural * 0.9, true, figure, 7, 7.25},
             Case{"down to the floor", natural * 0.76, true, figure, 6, 6.25},
             Case{"past the floor", natural * 0.5, true, QString(), 8, 8},
             Case{"not fitted", natural * 0.5, false, figure, 8, 8},
         }) {
        SCOPED_TRACE(c.label);
        Report report;
        report.pipeline().setDataSet(&data);
        auto& value = report.addDetail(10).add<DataText>(QStringLiteral("value"));
        value.field = QStringLiteral("V");
        value.displayFormat = QStringLiteral("#,0.000");
        value.font = font;
        value.alignment = HAlign::Right;
        value.setGeometry(10, 2, c.width, 4);
        value.shrinkToFit = c.fit;
        RunOptions options;
        // Set explicitly because the expected figure is spelled with these separators.
        options.format.decimalSeparator = u',';
        options.format.thousandSeparator = u'.';
        const std::vector<Page> pages = allPages(report, options);
        const auto items = itemsOf<TextItem>(pages.front(), u"value");
        ASSERT_EQ(items.size(), 1u);
        const TextItem& t = *items.front();
        if (c.text.isEmpty()) {
            // As many marks as the box holds, never a tail of the figure.
            EXPECT_TRUE(t.text.count(u'#') == t.text.size() && !t.text.isEmpty())
                << t.text.toStdString();
            EXPECT_LE(metrics.width(t.text, t.font), c.width);
            // One more mark would overflow, which proves that the box is filled and not merely
            // marked.
            EXPECT_GT(metrics.width(t.text + u'#', t.font), c.width);
        } else {
            EXPECT_EQ(t.text, c.text);
        }
        EXPECT_GE(t.font.pointSize, c.smallest);
        EXPECT_LE(t.font.pointSize, c.largest);
        if (c.fit) {
            EXPECT_LE(metrics.width(t.text, t.font), c.width + 1e-6);
        }
        // On the baseline the text has at its own size.
        const double baseline = t.rect.top() + metrics.ascent(t.font);
        if (!firstBaseline) {
            firstBaseline = baseline;
        }
        EXPECT_NEAR(baseline, *firstBaseline, 1e-9);
    }
}

// Building the paginator runs nothing, and asking for page 0 produces just that page. Asking past
// the end produces the remaining pages and then returns null, so 200 rows end as 200 / 25 = 8
// pages. The report's own event fires once for the whole run, not once per request.
TEST(Pagination, PagesAreProducedOnDemand) {
    const data::DataSet data = numberedRows(200);
    Report report;
    addPageFrame(report);
    report.pipeline().setDataSet(&data);
    addRowText(report.addDetail(10));
    int runs = 0;
    report.beforePrint = [&runs](Report&) { ++runs; };

    Paginator pages(report);
    EXPECT_EQ(runs, 0);
    const Page* first = pages.page(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(pages.pagesDone(), 1);
    EXPECT_FALSE(pages.finished());
    EXPECT_EQ(textsOf(*first, u"row").back(), QStringLiteral("r25"));

    EXPECT_EQ(pages.page(99), nullptr);
    EXPECT_TRUE(pages.finished());
    EXPECT_EQ(pages.pagesDone(), 8);
    EXPECT_EQ(runs, 1);

    // Indexes count from 0 and page numbers from 1. This drops indexes 0 to 4, so page(2) now
    // throws, unlike an index past the end, which gives null; index 7 is still held and carries
    // number 8.
    pages.releasePagesBefore(5);
    EXPECT_THROW(pages.page(2), ReportError);
    ASSERT_NE(pages.page(7), nullptr);
    EXPECT_EQ(pages.page(7)->number, 8);
}

// Without rows the detail band does not print, but the page frame and the summary still do. The
// count shows "0" rather than a blank.
TEST(Pagination, EmptyDataStillPrintsOnePage) {
    const data::DataSet data = numberedRows(0);
    Report report;
    addPageFrame(report);
    report.pipeline().setDataSet(&data);
    addRowText(report.addDetail(10));
    auto& total = report.addSummary(10).add<CalcTotal>(QStringLiteral("count"));
    total.function = CalcTotal::Function::Count;
    total.setGeometry(0, 0, 20, 5);

    const std::vector<Page> pages = allPages(report);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pageTexts(pages[0]), (QStringList{QStringLiteral("Cabeçalho"), QStringLiteral("0"),
                                                QStringLiteral("Página 1")}));
}

// One group on GRP: header with the group's value, footer with its count and
// sum; the summary with the report's count and sum.
void buildTotalsReport(Report& report, const data::DataSet& data) {
    addPageFrame(report);
    report.pipeline().setDataSet(&data);
    Group& group = report.addGroup(QStringLiteral("grp"), QStringLiteral("GRP"));
    group.header().height = 10;
    auto& name = group.header().add<DataText>(QStringLiteral("grpName"));
    name.field = QStringLiteral("GRP");
    name.setGeometry(0, 0, 40, 5);
    auto& value = report.addDetail(10).add<DataText>(QStringLiteral("val"));
    value.field = QStringLiteral("VAL");
    value.displayFormat = QStringLiteral("#,0.000");
    value.setGeometry(50, 0, 30, 5);

    // The prefix keeps component names unique between the group footer and the summary. A null
    // reset group lets a total run over the whole report, while a group makes it restart at each
    // break of that group.
    const auto addTotals = [](Band& band, const QString& prefix, Group* reset) {
        band.height = 10;
        auto& count = band.add<CalcTotal>(prefix + QStringLiteral("Count"));
        count.function = CalcTotal::Function::Count;
        count.field = QStringLiteral("VAL");
        count.resetGroup = reset;
        count.setGeometry(0, 0, 20, 5);
        // The function is left at its default, which the expected values require to be a sum.
        auto& sum = band.add<CalcTotal>(prefix + QStringLiteral("Sum"));
        sum.field = QStringLiteral("VAL");
        sum.resetGroup = reset;
        sum.displayFormat = QStringLiteral("#,0.000;-#,0.000");
        sum.setGeometry(50, 0, 30, 5);
    };
    addTotals(group.footer(), QStringLiteral("grp"), &group);
    addTotals(report.addSummary(10), QStringLiteral("all"), nullptr);
}

TEST(Pagination, GroupTotalsRestartAtEachBreak) {
    const data::DataSet data =
        makeData({textField("GRP"), numberField("VAL")}, {{QStringLiteral("A"), 1.25},
                                                          {QStringLiteral("A"), 2.25},
                                                          {QStringLiteral("B"), 1234.5},
                                                          {QStringLiteral("C"), -2.0},
                                                          {QStringLiteral("C"), 0.5}});
    struct Case {
        const char* what;
        bool footerForSingleRecord;
        bool headerShown;
        QStringList body;
    };
    // The totals work out as A 1.25 + 2.25 = 3.5, B 1234.5 and C -2 + 0.5 = -1.5, with 1236.5 over
    // 5 records. Turning off the single-record footer removes B's count and sum, yet B still
    // enters the report total. Hiding the header removes the names alone: groups still break and
    // their totals still restart.
    const Case cases[] = {
        {"all bands",
         true,
         true,
         {"A", "1,250", "2,250", "2", "3,500", "B", "1.234,500", "1", "1.234,500", "C", "-2,000",
          "0,500", "2", "-1,500", "5", "1.236,500"}},
        {"single-record footer off",
         false,
         true,
         {"A", "1,250", "2,250", "2", "3,500", "B", "1.234,500", "C", "-2,000", "0,500", "2",
          "-1,500", "5", "1.236,500"}},
        {"header not printed",
         true,
         false,
         {"1,250", "2,250", "2", "3,500", "1.234,500", "1", "1.234,500", "-2,000", "0,500", "2",
          "-1,500", "5", "1.236,500"}},
    };
    for (const Case& c : cases) {
        Report report;
        buildTotalsReport(report, data);
        Group& group = *report.group(u"grp");
        group.footerForSingleRecord = c.footerForSingleRecord;
        group.header().visible = c.headerShown;
        const std::vector<Page> pages = allPages(report);
        ASSERT_EQ(pages.size(), 1u) << c.what;
        // pageTexts gives the page header first and the page number last, so the body of each case
        // is wrapped in those two.
        const QStringList expected = QStringList{QStringLiteral("Cabeçalho")} + c.body +
                                     QStringList{QStringLiteral("Página 1")};
        EXPECT_EQ(pageTexts(pages[0]), expected) << c.what;
    }
}

TEST(Pagination, NewPageGroupBreaksBeforeTheOutermostNewHeader) {
    // The inner value changes at r2 while the outer one stays, and at r4 both change. The first is
    // a break inside an outer group, the second a break that closes both levels.
    const data::DataSet data =
        makeData({textField("O"), textField("I"), textField("ROWTEXT")},
                 {{QStringLiteral("o1"), QStringLiteral("i1"), QStringLiteral("r1")},
                  {QStringLiteral("o1"), QStringLiteral("i2"), QStringLiteral("r2")},
                  {QStringLiteral("o1"), QStringLiteral("i2"), QStringLiteral("r3")},
                  {QStringLiteral("o2"), QStringLiteral("i3"), QStringLiteral("r4")}});
    Report report;
    addPageFrame(report);
    report.pipeline().setDataSet(&data);
    const auto addLevel = [&report](const QString& name, const QString& field) -> Group& {
        Group& g = report.addGroup(name, field);
        g.header().height = 10;
        auto& text = g.header().add<DataText>(name + QStringLiteral("Name"));
        text.field = field;
        text.setGeometry(0, 0, 30, 5);
        g.footer().height = 10;
        auto& count = g.footer().add<CalcTotal>(name + QStringLiteral("Count"));
        count.function = CalcTotal::Function::Count;
        count.resetGroup = &g;
        count.setGeometry(0, 0, 30, 5);
        return g;
    };
    addLevel(QStringLiteral("outer"), QStringLiteral("O"));
    // The inner group alone asks for a new page. When o2 starts, the break still comes before the
    // outer header, so "o2" is not left at the foot of page 2, parted from "i3".
    addLevel(QStringLiteral("inner"), QStringLiteral("I")).newPage = true;
    addRowText(report.addDetail(10));

    const std::vector<Page> pages = allPages(report);
    ASSERT_EQ(pages.size(), 3u);
    // Drops the first and last texts, which are the page header and the page number.
    const auto body = [&pages](int p) {
        return pageTexts(pages[p]).mid(1, pageTexts(pages[p]).size() - 2);
    };
    // The first group opens page 1 (no blank page); the outer header is
    // reprinted where its group continues; inner footers close before outer ones.
    EXPECT_EQ(body(0), (QStringList{"o1", "i1", "r1", "1"}));
    // "2" is the inner count for i2 and "3" the outer count for o1. The outer count includes r1
    // from page 1, so reprinting the header does not restart it.
    EXPECT_EQ(body(1), (QStringList{"o1", "i2", "r2", "r3", "2", "3"}));
    EXPECT_EQ(body(2), (QStringList{"o2", "i3", "r4", "1", "1"}));
}

// Pages (1-based) on which each group header printed.
std::map<QString, std::vector<int>> headerPages(const std::vector<Page>& pages) {
    std::map<QString, std::vector<int>> out;
    for (const Page& page : pages) {
        // A reprinted header is recorded again, so {3, 4} means that the group began on page 3 and
        // continued on page 4 under a second header.
        for (const QString& name : textsOf(page, u"grpName")) {
            out[name].push_back(page.number);
        }
    }
    return out;
}

TEST(Pagination, KeptTogetherGroupMovesToANewPageOrBreaksWithItsHeader) {
    std::vector<std::vector<QVariant>> rows;
    const std::pair<const char*, int> groups[] = {{"A", 20}, {"B", 10}, {"C", 40}};
    for (const auto& [name, count] : groups) {
        for (int i = 0; i < count; ++i) {
            rows.push_back({QString::fromLatin1(name), QStringLiteral("%1%2").arg(name).arg(i)});
        }
    }
    const data::DataSet data = makeData({textField("G"), textField("ROWTEXT")}, rows);
    struct Case {
        bool keep;
        std::map<QString, std::vector<int>> headers;
        std::vector<int> rowsPerPage;
    };
    // Each page holds 25 bands, headers included. Without keeping together, page 1 takes A's 21
    // bands, B's header and 3 rows, giving 23 rows. Page 2 takes B's reprinted header and 7 rows,
    // then C's header and 16 rows, again 23. Page 3 takes C's header and the last 24 rows.
    const Case cases[] = {
        // B (11 bands) does not fit in the 4 left under A; C (41) is longer
        // than a page: it starts on a page of its own and breaks with its header.
        {true, {{"A", {1}}, {"B", {2}}, {"C", {3, 4}}}, {20, 10, 24, 16}},
        {false, {{"A", {1}}, {"B", {1, 2}}, {"C", {2, 3}}}, {23, 23, 24}},
    };
    for (const Case& c : cases) {
        Report report;
        addPageFrame(report);
        report.pipeline().setDataSet(&data);
        Group& group = report.addGroup(QStringLiteral("grp"), QStringLiteral("G"));
        group.keepTogether = c.keep;
        group.header().height = 10;
        auto& name = group.header().add<DataText>(QStringLiteral("grpName"));
        name.field = QStringLiteral("G");
        name.setGeometry(0, 0, 30, 5);
        addRowText(report.addDetail(10));

        const std::vector<Page> pages = allPages(report);
        EXPECT_EQ(headerPages(pages), c.headers) << "keep " << c.keep;
        std::vector<int> perPage;
        for (const Page& p : pages) {
            perPage.push_back(static_cast<int>(textsOf(p, u"row").size()));
        }
        // Counting rows as well as headers catches a row that is dropped or printed twice when a
        // group moves.
        EXPECT_EQ(perPage, c.rowsPerPage) << "keep " << c.keep;
    }
}

TEST(Pagination, FooterAloneOnAPageGetsItsHeaderWhenAsked) {
    std::vector<std::vector<QVariant>> rows;
    for (int i = 0; i < 24; ++i) {
        rows.push_back({QStringLiteral("A"), QStringLiteral("r%1").arg(i)});
    }
    const data::DataSet data = makeData({textField("G"), textField("ROWTEXT")}, rows);
    struct Case {
        bool reprint;
        bool orphan;
        QStringList secondPage;
    };
    // Either flag alone is enough to bring the header onto the second page: reprintHeader because
    // the group continues there, headerForOrphanedFooter because the footer would stand without
    // it. With both off, the footer prints alone.
    const Case cases[] = {
        {false, true, {"Cabeçalho", "A", "Fim", "Página 2"}},
        {false, false, {"Cabeçalho", "Fim", "Página 2"}},
        {true, false, {"Cabeçalho", "A", "Fim", "Página 2"}},
    };
    for (const Case& c : cases) {
        Report report;
        addPageFrame(report);
        report.pipeline().setDataSet(&data);
        Group& group = report.addGroup(QStringLiteral("grp"), QStringLiteral("G"));
        group.reprintHeader = c.reprint;
        group.headerForOrphanedFooter = c.orphan;
        group.header().height = 10;
        auto& name = group.header().add<DataText>(QStringLiteral("grpName"));
        name.field = QStringLiteral("G");
        name.setGeometry(0, 0, 30, 5);
        group.footer().height = 10;
        group.footer().add<Label>(QStringLiteral("grpEnd")).caption = QStringLiteral("Fim");
        addRowText(report.addDetail(10));

        // Header and 24 rows fill 250 of the 254.3 mm; the footer moves on.
        const std::vector<Page> pages = allPages(report);
        ASSERT_EQ(pages.size(), 2u);
        EXPECT_EQ(pageTexts(pages[1]), c.secondPage) << c.reprint << c.orphan;
        // Four texts mean that the group header printed too, and its 10 mm push the footer down;
        // with three texts the footer starts at the top of the body.
        EXPECT_DOUBLE_EQ(itemsOf<TextItem>(pages[1], u"grpEnd")[0]->rect.top(),
                         kBodyTop + (c.secondPage.size() == 4 ? 10 : 0));
    }
}

// Headers of 4 mm, rows of 10, footers of 6 with the group's count; 254.3 mm
// of body per page. Without control, a header can end a page and a footer can
// open one; with it, the header moves on, and the last row moves with the footer.
TEST(Pagination, HeadersAndFootersKeptWithTheirDetailRows) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, int>> groups;
        bool control;
        std::vector<QStringList> bodies;  // each page's texts between header and footer
    };
    // Builds the texts of rows from up to, but not including, to. The pattern must match the one
    // used for the data below, for example "A0" to "A23" for 0 and 24.
    const auto rows = [](const char* group, int from, int to) {
        QStringList out;
        for (int i = from; i < to; ++i) {
            out.append(QStringLiteral("%1%2").arg(QLatin1String(group)).arg(i));
        }
        return out;
    };
    // In the first layout A takes 4 + 240 + 6 = 250 mm and B's header makes 254, leaving 0.3 mm
    // for a row of 10. In the lone-footer layout 4 + 250 = 254 leaves no room for the 6 mm footer.
    // The count stays 25 when A24 moves to page 2, so moving a row must not add it to the total
    // again.
    const Case cases[] = {
        // A's header, 24 rows and footer take 250 mm: B's header fits under them, its row not.
        {"orphan header",
         {{"A", 24}, {"B", 2}},
         false,
         {QStringList{"A"} + rows("A", 0, 24) + QStringList{"24", "B"},
          QStringList{"B", "B0", "B1", "2"}}},
        {"orphan header moves on",
         {{"A", 24}, {"B", 2}},
         true,
         {QStringList{"A"} + rows("A", 0, 24) + QStringList{"24"},
          QStringList{"B", "B0", "B1", "2"}}},
        // The header and 25 rows take 254 mm: the footer does not fit under them.
        {"lone footer",
         {{"A", 25}},
         false,
         {QStringList{"A"} + rows("A", 0, 25), QStringList{"A", "25"}}},
        {"last row moves with the footer",
         {{"A", 25}},
         true,
         {QStringList{"A"} + rows("A", 0, 24), QStringList{"A", "A24", "25"}}},
        // Nothing to move: the control changes no page that has no widow or orphan.
        {"fits",
         {{"A", 3}, {"B", 3}},
         true,
         {QStringList{"A", "A0", "A1", "A2", "3", "B", "B0", "B1", "B2", "3"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<QVariant>> data;
        for (const auto& [name, count] : c.groups) {
            for (int i = 0; i < count; ++i) {
                data.push_back(
                    {QString::fromLatin1(name), QStringLiteral("%1%2").arg(name).arg(i)});
            }
        }
        const data::DataSet set = makeData({textField("G"), textField("ROWTEXT")}, data);
        Report report;
        addPageFrame(report);
        report.pipeline().setDataSet(&set);
        Group& group = report.addGroup(QStringLiteral("grp"), QStringLiteral("G"));
        group.header().height = 4;
        // The control is set on the header and footer bands separately; each test case turns both
        // on or both off.
        group.header().keepWithDetail = c.control;
        auto& name = group.header().add<DataText>(QStringLiteral("grpName"));
        name.field = QStringLiteral("G");
        name.setGeometry(0, 0, 30, 4);
        group.footer().height = 6;
        group.footer().keepWithDetail = c.control;
        auto& count = group.footer().add<CalcTotal>(QStringLiteral("grpCount"));
        count.function = CalcTotal::Function::Count;
        count.resetGroup = &group;
        count.setGeometry(0, 0, 30, 5);
        addRowText(report.addDetail(10));

        const std::vector<Page> pages = allPages(report);
        // A fatal check, because the loop below indexes the expected bodies by page.
        ASSERT_EQ(pages.size(), c.bodies.size());
        for (std::size_t p = 0; p < pages.size(); ++p) {
            const QStringList texts = pageTexts(pages[p]);
            EXPECT_EQ(texts.mid(1, texts.size() - 2), c.bodies[p]) << "page " << p + 1;
            if (c.control) {
                // The helper returns a description of the fault, or an empty string when the page
                // has none.
                const QString fault = widowOrOrphan(pages[p], report);
                EXPECT_TRUE(fault.isEmpty()) << fault.toStdString();
            }
        }
        // Confirms that the helper detects a fault where one is expected, so its silence above
        // means something. With two groups the stranded header is on the first page; with one
        // group the lone footer is on the second.
        if (!c.control && pages.size() > 1) {
            EXPECT_FALSE(widowOrOrphan(pages[c.groups.size() > 1 ? 0 : 1], report).isEmpty());
        }
    }
}

// Main report: `rows` details of 10 mm, then a summary with "Total Geral" and a
// legend sub-report (title 10, two details of 10, summary 10: 40 mm) whose data
// is opened by the summary's event.
struct LegendReport {
    // The data sets come before the report so that they are built first and destroyed last, as the
    // report is given their addresses. The summary's handler captures this, so the object must
    // stay where it was built and not be copied or moved.
    data::DataSet main;
    data::DataSet legend;
    Report report;
    SubReport* sub = nullptr;
    int summaryEvents = 0;
    bool showLegend = true;

    explicit LegendReport(int rows)
        : main(numberedRows(rows)),
          legend(makeData({textField("DESC"), intField("QTY"), numberField("KG")},
                          {{QStringLiteral("x"), qlonglong(2), 0.0},
                           {QStringLiteral("y"), qlonglong(3), 0.0}})) {
        addPageFrame(report);
        report.pipeline().setDataSet(&main);
        addRowText(report.addDetail(10));
        Band& summary = report.addSummary(30, QStringLiteral("summary"));
        auto& total = summary.add<Label>(QStringLiteral("sumLabel"));
        total.caption = QStringLiteral("Total Geral");
        total.setGeometry(0, 1, 40, 5);
        // Below the sub-report: moves down by the legend's height.
        auto& after = summary.add<Label>(QStringLiteral("afterLegend"));
        after.caption = QStringLiteral("Fim");
        after.setGeometry(0, 22, 40, 5);
        // The box spans 10 to 20 mm of the summary, and the label at 22 sits 2 mm below it. When
        // the 40 mm legend prints, that label moves to 10 + 40 + 2 = 52.
        sub = &summary.add<SubReport>(QStringLiteral("legend"));
        sub->setGeometry(5, 10, 150, 10);
        // Runs before the summary is laid out, so the data and the visibility set here apply to
        // the legend of the same run. showLegend is read at that moment, which lets a test change
        // it after construction.
        summary.beforePrint = [this](Band&) {
            ++summaryEvents;
            sub->report().pipeline().setDataSet(&legend);
            sub->visible = showLegend;
        };

        Body& child = sub->report();
        auto& title = child.addTitle(10).add<Label>(QStringLiteral("legTitle"));
        title.caption = QStringLiteral("Legenda");
        title.setGeometry(2, 1, 30, 5);
        Band& detail = child.addDetail(10);
        const auto text = [&detail](const char* name, const char* field, double left) {
            auto& t = detail.add<DataText>(QString::fromLatin1(name));
            t.field = QString::fromLatin1(field);
            t.setGeometry(left, 0, 20, 5);
            return &t;
        };
        text("legDesc", "DESC", 0);
        text("legQty", "QTY", 30);
        // Both KG values are 0, so this column adds no text to the expected lists.
        text("legKg", "KG", 60)->blankWhenZero = true;
        Band& totals = child.addSummary(10);
        const auto sum = [&totals](const char* name, const char* field, double left) {
            auto& t = totals.add<CalcTotal>(QString::fromLatin1(name));
            t.field = QString::fromLatin1(field);
            t.setGeometry(left, 0, 20, 5);
            return &t;
        };
        sum("legQtySum", "QTY", 30);
        sum("legKgSum", "KG", 60)->blankWhenZero = true;
        // Same zero sum as legKgSum but without blanking, so it prints "0,000" while the other
        // stays empty.
        sum("legKgTotal", "KG", 90)->displayFormat = QStringLiteral("#,0.000");
    }
};

TEST(Pagination, LegendSubReportPrintsUnderTheTotalsOrOnTheNextPage) {
    {
        LegendReport fits(5);
        const std::vector<Page> pages = allPages(fits.report);
        ASSERT_EQ(pages.size(), 1u);
        // Skips the page header and the five rows. The "5" after the legend rows is the sum 2 + 3
        // of QTY.
        EXPECT_EQ(pageTexts(pages[0]).mid(6), (QStringList{"Total Geral", "Legenda", "x", "2", "y",
                                                           "3", "5", "0,000", "Fim", "Página 1"}));
        const TextItem* title = itemsOf<TextItem>(pages[0], u"legTitle")[0];
        // Offsets add up through the nesting: page margin, then the sub-report's left, then the
        // label's left. Vertically it is 50 mm of rows, 10 to the sub-report and 1 inside its
        // title band.
        EXPECT_DOUBLE_EQ(title->rect.left(), 6.35 + 5 + 2);
        EXPECT_DOUBLE_EQ(title->rect.top(), kBodyTop + 50 + 10 + 1);
        EXPECT_DOUBLE_EQ(itemsOf<TextItem>(pages[0], u"afterLegend")[0]->rect.top(),
                         kBodyTop + 50 + 10 + 40 + 2);
        EXPECT_EQ(fits.summaryEvents, 1);
    }
    {
        // 220 mm of rows leave room for the totals but not for the 40 mm legend.
        LegendReport moves(22);
        const std::vector<Page> pages = allPages(moves.report);
        ASSERT_EQ(pages.size(), 2u);
        EXPECT_EQ(textsOf(pages[0], u"sumLabel"), QStringList{"Total Geral"});
        EXPECT_TRUE(textsOf(pages[0], u"legTitle").isEmpty());
        EXPECT_EQ(pageTexts(pages[1]), (QStringList{"Cabeçalho", "Legenda", "x", "2", "y", "3", "5",
                                                    "0,000", "Fim", "Página 2"}));
        // On the new page the legend starts at the top of the body: the 10 mm offset it had inside
        // the summary is not repeated, and just the label's own 1 mm remains.
        EXPECT_DOUBLE_EQ(itemsOf<TextItem>(pages[1], u"legTitle")[0]->rect.top(), kBodyTop + 1);
    }
    {
        LegendReport hidden(5);
        hidden.showLegend = false;
        const std::vector<Page> pages = allPages(hidden.report);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(textsOf(pages[0], u"sumLabel"), QStringList{"Total Geral"});
        EXPECT_TRUE(textsOf(pages[0], u"legTitle").isEmpty());
        // A hidden sub-report neither grows nor gives up its space, so the label stays at its
        // designed 22 mm.
        EXPECT_DOUBLE_EQ(itemsOf<TextItem>(pages[0], u"afterLegend")[0]->rect.top(),
                         kBodyTop + 50 + 22);
        EXPECT_EQ(hidden.summaryEvents, 1);
    }
}

TEST(Pagination, EventsChangeWhatPrints) {
    const data::DataSet data = numberedRows(110);
    Report report;
    addPageFrame(report);
    report.pipeline().setDataSet(&data);
    // The band already exists, created by addPageFrame; the test adds components to it and
    // attaches a handler.
    Band& header = *report.pageHeader();
    auto& region = header.add<Region>(QStringLiteral("rgnFilter"));
    region.setGeometry(60, 0, 60, 10);
    auto& filter = region.add<Label>(QStringLiteral("filterLabel"));
    filter.setGeometry(62, 2, 50, 5);
    auto& issued = header.add<Label>(QStringLiteral("issued"));
    issued.setGeometry(130, 2, 50, 5);
    Band& detail = report.addDetail(10);
    addRowText(detail);

    int reportEvents = 0;
    int headerEvents = 0;
    report.beforePrint = [&](Report& r) {
        ++reportEvents;
        // The event runs before the first page header prints, so the new caption already shows on
        // page 1.
        r.find<Label>(u"issued").caption = QStringLiteral("Emitido");
    };
    header.beforePrint = [&](Band& band) {
        ++headerEvents;
        auto& rgn = band.body().root().find<Region>(u"rgnFilter");
        // Odd calls show the region and even calls hide it. The caption is updated on each call
        // even when hidden, so page 3 prints "filtro 3" and not "filtro 2".
        rgn.visible = headerEvents % 2 == 1;
        filter.caption = QStringLiteral("filtro %1").arg(headerEvents);
    };
    detail.beforePrint = [&report](Band& band) {
        // During the event the pipeline stands on the row about to print. Odd rows are hidden and
        // take no space, so a page still holds 25 printed rows.
        band.visible = report.pipeline().value(u"N").toLongLong() % 2 == 0;
    };

    const std::vector<Page> pages = allPages(report);
    ASSERT_EQ(pages.size(), 3u);  // 55 even rows: 25, 25, 5
    EXPECT_EQ(reportEvents, 1);
    EXPECT_EQ(headerEvents, 3);
    EXPECT_EQ(textsOf(pages[0], u"filterLabel"), QStringList{"filtro 1"});
    EXPECT_TRUE(textsOf(pages[1], u"filterLabel").isEmpty());
    EXPECT_EQ(textsOf(pages[2], u"filterLabel"), QStringList{"filtro 3"});
    for (const Page& p : pages) {
        EXPECT_EQ(textsOf(p, u"issued"), QStringList{"Emitido"});
    }
    EXPECT_EQ(textsOf(pages[0], u"row").mid(0, 3), (QStringList{"r2", "r4", "r6"}));
    EXPECT_EQ(textsOf(pages[2], u"row").size(), 5);
    // After the run the pipeline no longer stands on a row.
    EXPECT_EQ(report.pipeline().currentRow(), -1);
}

TEST(Pagination, FailuresPropagateAndStick) {
    const data::DataSet data = numberedRows(3);
    Report report;
    report.pipeline().setDataSet(&data);
    // Adding the component with an unknown field raises nothing; the error appears when the row is
    // printed.
    addRowText(report.addDetail(10), QStringLiteral("NO_SUCH_FIELD"));
    Paginator pages(report);
    // A try block is used here because the message is checked as well: it has to name the field.
    try {
        pages.page(0);
        FAIL() << "expected ReportError";
    } catch (const ReportError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("NO_SUCH_FIELD")));
    }
    // The failure is remembered, so a later request throws again instead of returning a partial
    // page.
    EXPECT_THROW(pages.page(0), ReportError);

    Report failing;
    failing.pipeline().setDataSet(&data);
    addRowText(failing.addDetail(10));
    // An exception of another type thrown by a handler reaches the caller with its type intact,
    // not turned into a ReportError, and it too is raised again by the next call.
    failing.beforePrint = [](Report&) { throw std::runtime_error("logo"); };
    Paginator again(failing);
    EXPECT_THROW(again.produceNext(), std::runtime_error);
    EXPECT_THROW(again.page(0), std::runtime_error);
}

}  // namespace
}  // namespace velna::report
