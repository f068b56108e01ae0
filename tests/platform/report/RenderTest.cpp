/*
 * Checks how laid-out pages turn into pixels and into PDF, from three sides: the font that
 * measuring and drawing rely on, a hand-built page rasterised at two resolutions, and a paginated
 * report written to disk. The image test needs no report, since its page is assembled item by
 * item. The PDF test runs the whole path from data set through bands and Paginator to writePdf,
 * then reads the file back with external tools, so page count, text and fonts are judged by
 * programs independent of the writer.
 */
#include "ReportFixtures.h"
#include "support/Programs.h"

#include "platform/report/Render.h"
#include "platform/report/TextMetrics.h"

#include <QFontInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velna::report {
namespace {

using namespace velna::report::test;

Page samplePage() {
    Page page;
    page.number = 1;
    page.size = QSizeF(210, 297);
    // No pen and a black fill, so the inside is solid and a sample at its centre must read exactly
    // 0.
    page.items.emplace_back(RectItem{QRectF(10, 10, 20, 10), std::nullopt, QColor(Qt::black), {}});
    FontSpec big;
    // 20 pt is about 7 mm, which fits the 10 mm box and leaves strokes thick enough to show dark
    // pixels even at 96 dpi.
    big.pointSize = 20;
    page.items.emplace_back(
        TextItem{QRectF(10, 40, 100, 10), QStringLiteral("Expedição"), big, HAlign::Left, {}});
    return page;
}

bool hasDarkPixel(const QImage& image, const QRect& area) {
    // QRect's bottom() and right() are the last row and column inside it, hence <=. The area must
    // lie within the image, as pixel() has no useful answer outside it.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qGray(image.pixel(x, y)) < 100) {
                return true;
            }
        }
    }
    return false;
}

TEST(Render, ArialIsDrawnWithAMetricCompatibleFace) {
    // QFontInfo tells which face was really matched, while the QFont itself would only repeat the
    // family asked for.
    const QString family = QFontInfo(toQFont(FontSpec{})).family();
    EXPECT_TRUE(family == QStringLiteral("Arial") || family == QStringLiteral("Liberation Sans"))
        << family.toStdString();
    // Arial's widths (the Helvetica metrics, in thousandths of an em): M 833, a e n o p 556,
    // m 833, t 278; "Mapeamento" at 10 pt is 5.836 em = 58.36 pt.
    TextMetrics metrics;
    EXPECT_NEAR(metrics.width(QStringLiteral("Mapeamento"), FontSpec{}), ptToMm(58.36), 0.02);
}

TEST(Render, PageImageAtAnyZoom) {
    const Page page = samplePage();
    for (const double dpi : {96.0, 192.0}) {
        const QImage image = pageImage(page, dpi);
        const double k = dpi / 25.4;
        // A fraction of a pixel rounds up so that no paper is lost: at 96 dpi, 210 mm is 793.7
        // pixels and the image is 794 wide.
        EXPECT_EQ(image.width(), qCeil(210 * k));
        EXPECT_EQ(image.height(), qCeil(297 * k));
        EXPECT_EQ(qGray(image.pixel(qRound(20 * k), qRound(15 * k))), 0);  // inside the rectangle
        EXPECT_EQ(qGray(image.pixel(qRound(5 * k), qRound(5 * k))), 255);  // paper
        EXPECT_TRUE(hasDarkPixel(
            image, QRect(qRound(10 * k), qRound(40 * k), qRound(40 * k), qRound(10 * k))));
        EXPECT_FALSE(hasDarkPixel(image, QRect(qRound(10 * k), qRound(52 * k), qRound(100 * k),
                                               qRound(10 * k))));  // clipped to its box
    }
}

using velna::test::runProgram;

TEST(Render, PdfHoldsEveryPageWithEmbeddedFonts) {
    std::vector<std::vector<QVariant>> rows;
    // At 10 mm a row and 25 rows a page, 60 rows fill pages 1 and 2 and leave rows 51 to 60 for
    // page 3.
    for (int i = 1; i <= 60; ++i) {
        rows.push_back({QStringLiteral("Linha %1 Expedição").arg(i), 1000.5 * i});
    }
    const data::DataSet data = makeData({textField("ROWTEXT"), numberField("VAL")}, rows);
    Report report;
    report.documentName = QStringLiteral("Relatório de teste");
    addPageFrame(report);
    report.pipeline().setDataSet(&data);
    Band& detail = report.addDetail(10);
    auto& text = detail.add<DataText>(QStringLiteral("row"));
    text.field = QStringLiteral("ROWTEXT");
    text.setGeometry(0, 0, 60, 5);
    auto& value = detail.add<DataText>(QStringLiteral("val"));
    value.field = QStringLiteral("VAL");
    value.displayFormat = QStringLiteral("#,0.000;-#,0.000");
    value.alignment = HAlign::Right;
    value.setGeometry(100, 0, 40, 5);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    Paginator pages(report);
    writePdf(pages, path);
    EXPECT_TRUE(pages.finished());

    const QString info = runProgram(QStringLiteral("pdfinfo"), {path});
    // The word boundary keeps a count such as 30 from passing as 3.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\b"))))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Relatório de teste"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("(A4)"))) << info.toStdString();

    const QString text3 =
        runProgram(QStringLiteral("pdftotext"),
                   {QStringLiteral("-f"), QStringLiteral("3"), QStringLiteral("-l"),
                    QStringLiteral("3"), QStringLiteral("-layout"), path, QStringLiteral("-")});
    EXPECT_TRUE(text3.contains(QStringLiteral("Página 3"))) << text3.toStdString();
    EXPECT_TRUE(text3.contains(QStringLiteral("Linha 60 Expedição"))) << text3.toStdString();
    // Row 60 holds 1000.5 * 60 = 60030, printed with a point for thousands, a comma for decimals
    // and three places.
    EXPECT_TRUE(text3.contains(QStringLiteral("60.030,000"))) << text3.toStdString();
    // Row 50 closes page 2, so finding it here would mean the page break had moved.
    EXPECT_FALSE(text3.contains(QStringLiteral("Linha 50 "))) << text3.toStdString();

    const QString fonts = runProgram(QStringLiteral("pdffonts"), {path});
    EXPECT_TRUE(fonts.contains(QStringLiteral("LiberationSans"))) << fonts.toStdString();
    // pdffonts prints two heading lines before the fonts, which mid(2) drops.
    for (const QString& line : fonts.split(u'\n').mid(2)) {
        if (!line.trimmed().isEmpty()) {
            EXPECT_TRUE(line.contains(QRegularExpression(QStringLiteral("\\byes\\b"))))
                << "not embedded: " << line.toStdString();
        }
    }

    // Pagination starts afresh on the same report because the first paginator has already run to
    // its end.
    Paginator again(report);
    EXPECT_THROW(writePdf(again, dir.filePath(QStringLiteral("missing/dir/report.pdf"))),
                 ReportError);
}

}  // namespace
}  // namespace velna::report
