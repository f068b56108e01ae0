/*
 * Builds one-band reports from components, lays them out with allPages and checks the items that
 * land on the page. Components are placed in millimetres relative to their band, and the items
 * carry page coordinates, so the expected values add the page margin. Items are found by the name
 * of the component that made them. Text widths and line heights are measured with TextMetrics
 * rather than written down, so the checks don't hang on one font's figures.
 */
#include "ReportFixtures.h"

#include "platform/report/TextMetrics.h"

#include <gtest/gtest.h>

namespace velna::report {
namespace {

using namespace velna::report::test;

// Left and top margin alike: the first band starts this far from both edges of the page.
constexpr double kMargin = 6.35;

TEST(Components, TextsLandWhereTheirBoxesSay) {
    const data::DataSet data =
        makeData({numberField("VAL"), textField("NAME")}, {{0.0, QStringLiteral("Câmara fria")}});
    Report report;
    // The set is passed by address, so it has to live until allPages has run.
    report.pipeline().setDataSet(&data);
    Band& band = report.addDetail(20);
    const auto label = [&band](const char* name, const char* caption, HAlign align, bool autoSize,
                               double left, double width) {
        auto& l = band.add<Label>(QString::fromLatin1(name));
        l.caption = QString::fromUtf8(caption);
        l.alignment = align;
        l.autoSize = autoSize;
        l.font.pointSize = 8;
        l.setGeometry(left, 1, width, 4);
    };
    // With autoSize the box shrinks to its text and the alignment tells which point stays put:
    // here the right edge at 100 + 50, for centre the middle at 30, for left the left edge at 20.
    label("right", "Peso (kg)", HAlign::Right, true, 100, 50);
    label("centre", "Peso (kg)", HAlign::Center, true, 0, 60);
    label("left", "Peso (kg)", HAlign::Left, true, 20, 60);
    // Without autoSize the box stays 5 by 4, although the text is wider.
    label("fixed", "um texto longo demais", HAlign::Left, false, 10, 5);
    auto& zero = band.add<DataText>(QStringLiteral("zero"));
    zero.field = QStringLiteral("VAL");
    // VAL is 0, so this component yields no item at all, not an empty text. The next one prints
    // the same value as 0,000, with a decimal comma.
    zero.blankWhenZero = true;
    auto& shown = band.add<DataText>(QStringLiteral("shown"));
    shown.field = QStringLiteral("VAL");
    shown.displayFormat = QStringLiteral("#,0.000");
    auto& sized = band.add<DataText>(QStringLiteral("sized"));
    sized.field = QStringLiteral("NAME");
    sized.autoSize = true;
    sized.alignment = HAlign::Right;
    sized.setGeometry(150, 10, 1, 3.7);  // right edge at 151
    auto& when = band.add<SystemVariable>(QStringLiteral("when"));
    // mm means the month in the date and the minutes after hh, which gives 05/03/2024 14:07.
    when.displayFormat = QStringLiteral("dd/mm/yyyy hh:mm");
    auto& page = band.add<SystemVariable>(QStringLiteral("page"));
    page.variable = SystemVariable::Variable::PageNumber;
    page.pageText = QStringLiteral("Page %1");

    RunOptions options;
    // A fixed print time makes the text of the system variable predictable.
    options.printTime = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 30));
    const std::vector<Page> pages = allPages(report, options);
    ASSERT_EQ(pages.size(), 1u);
    const Page& p = pages[0];

    TextMetrics metrics;
    FontSpec eight;
    eight.pointSize = 8;
    const double w = metrics.width(QStringLiteral("Peso (kg)"), eight);
    // Bounds the measured width, so that a measure of 0 on both sides can't pass as a match.
    ASSERT_GT(w, 5);
    ASSERT_LT(w, 20);
    const QRectF right = itemsOf<TextItem>(p, u"right")[0]->rect;
    EXPECT_NEAR(right.right(), kMargin + 150, 1e-9);
    EXPECT_NEAR(right.width(), w, 1e-9);
    EXPECT_NEAR(itemsOf<TextItem>(p, u"centre")[0]->rect.center().x(), kMargin + 30, 1e-9);
    EXPECT_NEAR(itemsOf<TextItem>(p, u"left")[0]->rect.left(), kMargin + 20, 1e-9);
    EXPECT_NEAR(itemsOf<TextItem>(p, u"left")[0]->rect.width(), w, 1e-9);
    EXPECT_EQ(itemsOf<TextItem>(p, u"fixed")[0]->rect, QRectF(kMargin + 10, kMargin + 1, 5, 4));
    EXPECT_TRUE(itemsOf<TextItem>(p, u"zero").empty());
    EXPECT_EQ(textsOf(p, u"shown"), QStringList{"0,000"});
    EXPECT_NEAR(itemsOf<TextItem>(p, u"sized")[0]->rect.right(), kMargin + 151, 1e-9);
    EXPECT_EQ(textsOf(p, u"when"), QStringList{"05/03/2024 14:07"});
    EXPECT_EQ(textsOf(p, u"page"), QStringList{"Page 1"});
}

TEST(Components, ShapesLinesAndImages) {
    const data::DataSet data = makeData({textField("A")}, {{QStringLiteral("a")}});
    Report report;
    report.pipeline().setDataSet(&data);
    Band& band = report.addDetail(50);
    auto& full = band.add<Shape>(QStringLiteral("full"));
    // parentWidth overrides the left 30 and width 10 set below: the strip starts at the margin and
    // is 197.3 wide, which is 210 - 2 * 6.35. Top and height stay as set.
    full.parentWidth = true;
    full.setGeometry(30, 2, 10, 5);
    full.brush = QColor(238, 238, 238);
    full.border = false;
    auto& frame = band.add<Shape>(QStringLiteral("frame"));
    frame.setGeometry(1, 2, 3, 4);
    // Without a brush the item has no fill. Its border was left on, so it has a pen, the reverse
    // of the shape above.
    frame.brush.reset();
    // A line is drawn along one edge of its box, chosen by position. The pen width is converted
    // from points: 0.63 * 25.4 / 72 is about 0.222 mm.
    const auto line = [&band](const char* name, Line::Position pos) {
        auto& l = band.add<Line>(QString::fromLatin1(name));
        l.position = pos;
        l.setGeometry(20, 2, 10, 5);
        l.pen.width = ptToMm(0.63);
    };
    line("top", Line::Position::Top);
    line("bottom", Line::Position::Bottom);
    line("leftEdge", Line::Position::Left);
    line("rightEdge", Line::Position::Right);

    // Twice as wide as high: fitted into 40 by 40 with its aspect kept it becomes 40 by 20, and
    // centring leaves 10 above and below.
    QImage wide(200, 100, QImage::Format_RGB32);
    wide.fill(Qt::red);
    auto& logo = band.add<Image>(QStringLiteral("logo"));
    logo.setGeometry(0, 10, 40, 40);
    logo.picture = wide;
    logo.stretch = true;
    logo.keepAspect = true;
    logo.center = true;
    auto& filled = band.add<Image>(QStringLiteral("filled"));
    filled.setGeometry(50, 10, 40, 40);
    filled.picture = wide;
    // Without keepAspect the picture fills the whole box, distorted.
    filled.stretch = true;
    QImage natural(96, 48, QImage::Format_RGB32);
    natural.setDotsPerMeterX(4000);  // 4 pixels a millimetre
    natural.setDotsPerMeterY(4000);
    auto& own = band.add<Image>(QStringLiteral("own"));
    own.setGeometry(100, 10, 40, 40);
    // Neither stretched nor fitted, it keeps its natural size: 96 / 4 = 24 by 48 / 4 = 12 mm.
    own.picture = natural;

    const std::vector<Page> pages = allPages(report);
    const Page& p = pages.at(0);
    const RectItem* strip = itemsOf<RectItem>(p, u"full").at(0);
    EXPECT_EQ(strip->rect, QRectF(kMargin, kMargin + 2, 197.3, 5));
    EXPECT_FALSE(strip->pen.has_value());
    EXPECT_EQ(strip->fill, QColor(238, 238, 238));
    const RectItem* border = itemsOf<RectItem>(p, u"frame").at(0);
    EXPECT_TRUE(border->pen.has_value());
    EXPECT_FALSE(border->fill.has_value());

    const double l = kMargin + 20;
    const double t = kMargin + 2;
    struct Expected {
        const char* name;
        QPointF from;
        QPointF to;
    };
    const Expected lines[] = {{"top", {l, t}, {l + 10, t}},
                              {"bottom", {l, t + 5}, {l + 10, t + 5}},
                              {"leftEdge", {l, t}, {l, t + 5}},
                              {"rightEdge", {l + 10, t}, {l + 10, t + 5}}};
    for (const Expected& e : lines) {
        const LineItem* item = itemsOf<LineItem>(p, QString::fromLatin1(e.name)).at(0);
        EXPECT_EQ(item->from, e.from) << e.name;
        EXPECT_EQ(item->to, e.to) << e.name;
        EXPECT_NEAR(item->pen.width, 0.63 * 25.4 / 72, 1e-12);
    }

    const ImageItem* kept = itemsOf<ImageItem>(p, u"logo").at(0);
    EXPECT_EQ(kept->rect, QRectF(kMargin, kMargin + 10 + 10, 40, 20));  // 2:1, centred
    // The clip is the whole box, not the smaller area the picture takes up.
    EXPECT_EQ(kept->clip, QRectF(kMargin, kMargin + 10, 40, 40));
    EXPECT_EQ(itemsOf<ImageItem>(p, u"filled").at(0)->rect,
              QRectF(kMargin + 50, kMargin + 10, 40, 40));
    const QRectF ownRect = itemsOf<ImageItem>(p, u"own").at(0)->rect;
    EXPECT_NEAR(ownRect.width(), 24, 1e-9);
    EXPECT_NEAR(ownRect.height(), 12, 1e-9);
}

TEST(Components, MemoWrapsAtAnyCharacterAndStretchesItsRow) {
    // There is no space among the 52 letters, so wrapping at words alone could not break it.
    const QString longText = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ");
    const data::DataSet data =
        makeData({textField("TXT")}, {{longText}, {QStringLiteral("curto")}});
    // The same report runs twice and only memo.stretch differs, so any growth of the row comes
    // from the memo.
    for (const bool stretch : {true, false}) {
        Report report;
        report.pipeline().setDataSet(&data);
        Band& band = report.addDetail(3.44);
        auto& cell = band.add<Shape>(QStringLiteral("cell"));
        cell.setGeometry(0, 0, 20, 3.44);
        // This cell follows the band as it grows; fixedCell, without the flag, keeps its 3.44.
        cell.stretchWithBand = true;
        auto& fixed = band.add<Shape>(QStringLiteral("fixedCell"));
        fixed.setGeometry(30, 0, 20, 3.44);
        auto& rule = band.add<Line>(QStringLiteral("rule"));
        rule.position = Line::Position::Left;
        // parentHeight overrides the top and height of 1 set below: the rule runs over the full
        // height of the grown band.
        rule.parentHeight = true;
        rule.setGeometry(60, 1, 1, 1);
        auto& memo = band.add<Memo>(QStringLiteral("memo"));
        memo.field = QStringLiteral("TXT");
        memo.font.pointSize = 8;
        memo.stretch = stretch;
        memo.setGeometry(0, 0, 20, 3.43);

        const std::vector<Page> pages = allPages(report);
        const Page& p = pages.at(0);
        TextMetrics metrics;
        const double lineHeight = metrics.lineSpacing(memo.font);
        const auto lines = itemsOf<TextItem>(p, u"memo");
        const auto cells = itemsOf<RectItem>(p, u"cell");
        const auto fixedCells = itemsOf<RectItem>(p, u"fixedCell");
        ASSERT_EQ(cells.size(), 2u);
        ASSERT_EQ(fixedCells.size(), 2u);
        EXPECT_DOUBLE_EQ(fixedCells[0]->rect.height(), 3.44);

        if (stretch) {
            QString joined;
            // The last item belongs to the second row, curto, so the loop stops before it and n
            // below is one less than the count.
            for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
                joined += lines[i]->text;
                EXPECT_LE(metrics.width(lines[i]->text, memo.font), 20 + 1e-6);
                EXPECT_NEAR(lines[i]->rect.top(), kMargin + i * lineHeight, 1e-9);
            }
            EXPECT_EQ(joined, longText);
            const int n = static_cast<int>(lines.size()) - 1;
            ASSERT_GE(n, 3);
            // A letter more would not have fitted on the first line.
            EXPECT_GT(metrics.width(lines[0]->text + longText.at(lines[0]->text.size()), memo.font),
                      20);
            // The memo's 3.43 gives way to n lines, and the 0.01 between its bottom and the band's
            // is kept. With n = 3 the row is 3 * lineHeight + 0.01 high.
            const double grown = 3.44 + n * lineHeight - 3.43;
            EXPECT_NEAR(cells[0]->rect.height(), grown, 1e-9);
            // The second row starts where the grown first one ends.
            EXPECT_NEAR(cells[1]->rect.top(), kMargin + grown, 1e-9);
            const LineItem* firstRule = itemsOf<LineItem>(p, u"rule").at(0);
            EXPECT_NEAR(firstRule->to.y() - firstRule->from.y(), grown, 1e-9);
        } else {
            ASSERT_EQ(lines.size(), 2u);  // one line per row, the rest cut off
            EXPECT_DOUBLE_EQ(cells[0]->rect.height(), 3.44);
            EXPECT_DOUBLE_EQ(cells[1]->rect.top(), kMargin + 3.44);
        }
        EXPECT_EQ(lines.back()->text, QStringLiteral("curto"));
    }
}

}  // namespace
}  // namespace velna::report
