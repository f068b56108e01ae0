#include "ReportFixtures.h"
#include "support/Programs.h"

#include "platform/report/Errors.h"
#include "platform/report/PdfWriter.h"
#include "platform/report/Render.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QRawFont>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <hb-subset.h>
#include <hb.h>

#include <limits>
#include <map>

namespace velna::report {
namespace {

using namespace velna::report::test;
using velna::test::pdfComplaints;
using velna::test::runProgram;

// What a poppler program says on its error output about a file: empty for a
// well-formed one (a broken cross-reference table or object is reported there).
QString complaints(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardError()) +
           (process.exitCode() != 0 ? QStringLiteral("exit %1").arg(process.exitCode())
                                    : QString());
}

class PdfWriterTest : public ::testing::Test {
  protected:
    QString write(const std::vector<Page>& pages, const QString& name = QStringLiteral("w.pdf")) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        PdfWriter writer(file, {QStringLiteral("Título"), QStringLiteral("teste")});
        for (const Page& page : pages) {
            writer.addPage(page);
        }
        writer.finish();
        file.close();
        EXPECT_EQ(complaints(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}), QString());
        EXPECT_EQ(pdfComplaints(path), QString());
        return path;
    }

    // Page `number` of a PDF as poppler draws it.
    QImage render(const QString& path, int number, int dpi) {
        const QString prefix = dir.filePath(QStringLiteral("page"));
        runProgram(QStringLiteral("pdftoppm"),
                   {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
                    QStringLiteral("-f"), QString::number(number), QStringLiteral("-l"),
                    QString::number(number), QStringLiteral("-singlefile"), path, prefix});
        QImage image(prefix + QStringLiteral(".png"));
        EXPECT_FALSE(image.isNull());
        return image.convertToFormat(QImage::Format_RGB32);
    }

    QTemporaryDir dir;
};

Page a4() {
    Page page;
    page.number = 1;
    page.size = QSizeF(210, 297);
    return page;
}

TextItem text(QRectF rect, QString s, HAlign align = HAlign::Left, FontSpec font = {}) {
    return TextItem{rect, std::move(s), std::move(font), align, {}};
}

// The box around the dark pixels of `area`, empty when there are none.
QRect inkIn(const QImage& image, const QRect& area) {
    QRect ink;
    const QRect a = area.intersected(image.rect());
    for (int y = a.top(); y <= a.bottom(); ++y) {
        for (int x = a.left(); x <= a.right(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                ink |= QRect(x, y, 1, 1);
            }
        }
    }
    return ink;
}

QRect pixels(const QRectF& mm, int dpi) {
    const double k = dpi / 25.4;
    return QRectF(mm.x() * k, mm.y() * k, mm.width() * k, mm.height() * k).toAlignedRect();
}

TEST_F(PdfWriterTest, TextsReadBackInEveryScriptTheFontsHave) {
    Page page = a4();
    FontSpec bold;
    bold.bold = true;
    bold.pointSize = 12;
    FontSpec italic;
    italic.italic = true;
    italic.color = QColor(0, 0, 160);
    FontSpec mono;
    mono.family = QStringLiteral("Liberation Mono");
    mono.pointSize = 7;
    const QStringList lines{
        QStringLiteral("Expedição de quartos: Açougue São João, órgão, pão, avó"),
        QStringLiteral("ÀÉÍÓÚ àéíóú ÂÊÔ âêô ÃÕ ãõ Çç Üü ªº"),
        QStringLiteral("Łódź – 5 € ≥ 3 “aspas” • Øre"),
        QStringLiteral("Ωμέγα Москва"),
        QStringLiteral("fim fluxo efficacy"),
    };
    double y = 20;
    for (const QString& line : lines) {
        page.items.emplace_back(text(QRectF(10, y, 190, 6), line));
        page.items.emplace_back(text(QRectF(10, y + 6, 190, 6), line, HAlign::Right, bold));
        page.items.emplace_back(text(QRectF(10, y + 12, 190, 6), line, HAlign::Center, italic));
        page.items.emplace_back(text(QRectF(10, y + 18, 190, 6), line, HAlign::Left, mono));
        y += 26;
    }
    const QString path = write({page});

    const QString extracted = runProgram(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    for (const QString& line : lines) {
        EXPECT_EQ(extracted.count(line), 4) << line.toStdString() << "\n"
                                            << extracted.toStdString();
    }

    const QString fonts = runProgram(QStringLiteral("pdffonts"), {path});
    const QStringList rows = fonts.split(u'\n', Qt::SkipEmptyParts).mid(2);
    EXPECT_EQ(rows.size(), 4) << fonts.toStdString();  // regular, bold, italic, mono
    for (const QString& row : rows) {
        // Embedded, a subset, with a map back to the text.
        EXPECT_TRUE(row.contains(QRegularExpression(QStringLiteral("^[A-Z]{6}\\+Liberation"))))
            << row.toStdString();
        EXPECT_TRUE(
            row.contains(QRegularExpression(QStringLiteral("CID TrueType .*yes\\s+yes\\s+yes"))))
            << row.toStdString();
    }
    const QString info = runProgram(QStringLiteral("pdfinfo"), {path});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Título\\n"))))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Creator:\\s+teste\\n"))))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("(A4)"))) << info.toStdString();
}

// fonts-urw-base35 has OpenType fonts with outlines in the Compact Font
// Format (P052) and fonts only in Type 1 form (Nimbus Sans resolves to its
// .t1 file), which a PDF writer cannot take apart.
bool installed(const QString& family) {
    if (QFontInfo(QFont(family)).family().startsWith(family)) {
        return true;
    }
    EXPECT_NE(qEnvironmentVariable("CI"), QLatin1String("true"))
        << family.toStdString() << " is missing (scripts/setup installs fonts-urw-base35)";
    return false;
}

// A CFF font goes into the file as a subset too; its text shows and reads back.
// Characters no font of the machine has (Thai, Tamil and Ethiopic here)
// are left out and the rest of the text is written; asked for the name of
// the font Qt lays them out in (its box engine, in a monospaced font), the
// writer ended the process (found by fuzz_pdf_writer).
TEST_F(PdfWriterTest, CharactersNoFontHasAreLeftOutAndTheRestIsWritten) {
    const QString missing = QString(QChar(0x0E01)) + QChar(0x0B9A) + QChar(0x1200);
    if (QFontDatabase::writingSystems().contains(QFontDatabase::Thai)) {
        GTEST_SKIP() << "a font for Thai is installed";
    }
    Page page = a4();
    FontSpec mono;
    mono.family = QStringLiteral("DejaVu Sans Mono");
    page.items.emplace_back(text(QRectF(10, 20, 190, 6), QStringLiteral("Cliente ") + missing));
    page.items.emplace_back(
        text(QRectF(10, 30, 190, 6), missing + QStringLiteral(" Destino"), HAlign::Right, mono));
    page.items.emplace_back(text(QRectF(10, 40, 190, 6), missing, HAlign::Center));
    const QString path = write({page});
    const QString extracted = runProgram(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    EXPECT_TRUE(extracted.contains(QStringLiteral("Cliente"))) << extracted.toStdString();
    EXPECT_TRUE(extracted.contains(QStringLiteral("Destino"))) << extracted.toStdString();
}

TEST_F(PdfWriterTest, FontsWithCompactOutlinesAreEmbeddedToo) {
    FontSpec cff;
    cff.family = QStringLiteral("P052");
    cff.pointSize = 14;
    if (!installed(cff.family)) {
        GTEST_SKIP() << "P052 is not installed";
    }
    Page page = a4();
    const QRectF box(20, 20, 170, 10);
    const QString line = QStringLiteral("Açougue São João – 1.032,718 kg");
    page.items.emplace_back(text(box, line, HAlign::Left, cff));
    page.items.emplace_back(text(QRectF(20, 40, 170, 8), QStringLiteral("Liberation ao lado")));
    const QString path = write({page});

    const QString extracted = runProgram(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    EXPECT_TRUE(extracted.contains(line)) << extracted.toStdString();
    const QString fonts = runProgram(QStringLiteral("pdffonts"), {path});
    EXPECT_TRUE(fonts.contains(QRegularExpression(QStringLiteral(
        "[A-Z]{6}\\+P052\\S*\\s+CID Type 0C \\(OT\\)\\s+Identity-H\\s+yes\\s+yes\\s+yes"))))
        << fonts.toStdString();
    EXPECT_TRUE(fonts.contains(QStringLiteral("CID TrueType"))) << fonts.toStdString();
    EXPECT_TRUE(runProgram(QStringLiteral("pdfinfo"), {path})
                    .contains(QRegularExpression(QStringLiteral("PDF version:\\s+1.6"))));
    // The text has ink where it stands, about as wide as the line.
    const QRect ink = inkIn(render(path, 1, 100), pixels(box, 100));
    EXPECT_GT(ink.width(), pixels(box, 100).width() / 3) << ink.width();
}

// A font without outlines that a PDF can carry is refused by name: its text
// would otherwise be missing from the file without a word.
TEST_F(PdfWriterTest, AFontItCannotEmbedIsRefusedByName) {
    FontSpec type1;
    type1.family = QStringLiteral("Nimbus Sans");
    if (!installed(type1.family)) {
        GTEST_SKIP() << "Nimbus Sans is not installed";
    }
    Page page = a4();
    page.items.emplace_back(
        text(QRectF(20, 20, 170, 10), QStringLiteral("1.032,718 kg"), HAlign::Left, type1));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    PdfWriter writer(buffer, {});
    try {
        writer.addPage(page);
        writer.finish();
        FAIL() << "written without its text";
    } catch (const ReportError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("\"Nimbus Sans\"")))
            << e.what();
    }
}

// The file looks as the painter's drawing of the page on a PDF of the same
// resolution: every text in the same place, aligned and cut the same way.
TEST_F(PdfWriterTest, TextsSitWhereThePainterPutsThem) {
    Page page = a4();
    FontSpec small;
    small.pointSize = 7;
    FontSpec big;
    big.pointSize = 16;
    big.bold = true;
    FontSpec italic;
    italic.italic = true;
    italic.pointSize = 9;
    FontSpec mono;
    mono.family = QStringLiteral("Liberation Mono");
    struct Case {
        QRectF box;
        QString text;
        HAlign align;
        FontSpec font;
        bool fixedWidth = false;
    };
    const std::vector<Case> cases{
        {QRectF(10, 10, 80, 6), QStringLiteral("Quartos à esquerda"), HAlign::Left, {}},
        {QRectF(10, 20, 80, 6), QStringLiteral("Quartos à direita"), HAlign::Right, {}},
        {QRectF(10, 30, 80, 6), QStringLiteral("Ao centro"), HAlign::Center, {}},
        {QRectF(10, 40, 30, 4), QStringLiteral("1.234.567,890"), HAlign::Right, small},
        {QRectF(10, 50, 120, 9), QStringLiteral("Mapeamento Expedição"), HAlign::Left, big},
        // Far wider than its box: cut at the box (and its slack).
        {QRectF(10, 70, 25, 6),
         QStringLiteral("Destino muito comprido para a coluna"),
         HAlign::Left,
         {}},
        {QRectF(100, 70, 25, 6),
         QStringLiteral("Destino muito comprido para a coluna"),
         HAlign::Right,
         {}},
        {QRectF(10, 80, 20, 9), QStringLiteral("WWWWWWWWWWWW"), HAlign::Center, big},
        // A data text of a fixed width: cut exactly at its box.
        {QRectF(10, 135, 25, 6),
         QStringLiteral("Destino muito comprido para a coluna"),
         HAlign::Left,
         {},
         true},
        {QRectF(100, 135, 25, 6),
         QStringLiteral("Destino muito comprido para a coluna"),
         HAlign::Right,
         {},
         true},
        {QRectF(10, 145, 20, 9), QStringLiteral("WWWWWWWWWWWW"), HAlign::Center, big, true},
        // Plain texts are set without a layout (debug builds check each
        // against the layout): ink past the last advance, doubled blanks,
        // Latin-1 signs, a trailing blank and pairs a font may join.
        {QRectF(10, 95, 80, 6), QStringLiteral("Total Família 10105 f"), HAlign::Right, italic},
        {QRectF(10, 105, 80, 6), QStringLiteral("«ÿ» ±°¿ a  b"), HAlign::Right, mono},
        {QRectF(10, 115, 80, 6), QStringLiteral("jj 7/8 "), HAlign::Center, small},
        {QRectF(10, 125, 80, 6), QStringLiteral("fiscal ff ffl AVATAR"), HAlign::Left, {}},
    };
    for (const Case& c : cases) {
        TextItem item = text(c.box, c.text, c.align, c.font);
        item.fixedWidth = c.fixedWidth;
        page.items.emplace_back(std::move(item));
    }
    const QString path = write({page});
    // The painter's drawing on Qt's own PDF writer at the same resolution.
    const QString painterPath = dir.filePath(QStringLiteral("painter.pdf"));
    {
        QPdfWriter qt(painterPath);
        qt.setResolution(1200);
        qt.setPageSize(QPageSize(QPageSize::A4));
        qt.setPageMargins(QMarginsF());
        QPainter painter(&qt);
        paintPage(painter, page, 1200 / 25.4);
    }
    for (const int dpi : {100, 300}) {
        const QImage pdf = render(path, 1, dpi);
        const QImage painted = render(painterPath, 1, dpi);
        for (const Case& c : cases) {
            // The box and the room a text may take beyond it on either side.
            const QRect area = pixels(c.box.adjusted(-8, -2, 8, 2), dpi);
            const QRect want = inkIn(painted, area);
            const QRect got = inkIn(pdf, area);
            ASSERT_FALSE(want.isEmpty()) << c.text.toStdString();
            const int tolerance = 1;
            EXPECT_NEAR(got.left(), want.left(), tolerance) << c.text.toStdString() << " " << dpi;
            EXPECT_NEAR(got.right(), want.right(), tolerance) << c.text.toStdString() << " " << dpi;
            EXPECT_NEAR(got.top(), want.top(), tolerance) << c.text.toStdString() << " " << dpi;
            EXPECT_NEAR(got.bottom(), want.bottom(), tolerance)
                << c.text.toStdString() << " " << dpi;
        }
        // The cut texts end at their boxes: nothing beyond the box and its
        // slack (3 % of the width and 0.2 mm).
        EXPECT_LE(inkIn(pdf, pixels(QRectF(10, 70, 60, 6), dpi)).right(),
                  pixels(QRectF(10, 70, 25 * 1.03 + 0.2, 6), dpi).right());
        EXPECT_GE(inkIn(pdf, pixels(QRectF(60, 70, 65, 6), dpi)).left(),
                  pixels(QRectF(100 - 25 * 0.03 - 0.2, 70, 25, 6), dpi).left() - 1);
        // Fixed-width texts end at their boxes, on either side, in both drawings.
        for (const QImage* image : {&pdf, &painted}) {
            EXPECT_LE(inkIn(*image, pixels(QRectF(10, 135, 60, 6), dpi)).right(),
                      pixels(QRectF(10, 135, 25, 6), dpi).right());
            EXPECT_GE(inkIn(*image, pixels(QRectF(60, 135, 65, 6), dpi)).left(),
                      pixels(QRectF(100, 135, 25, 6), dpi).left() - 1);
            const QRect centred = inkIn(*image, pixels(QRectF(0, 145, 60, 9), dpi));
            EXPECT_GE(centred.left(), pixels(QRectF(10, 145, 20, 9), dpi).left() - 1);
            EXPECT_LE(centred.right(), pixels(QRectF(10, 145, 20, 9), dpi).right());
        }
    }
}

TEST_F(PdfWriterTest, EmptyPagesPicturesAndRulesAreDrawn) {
    Page empty = a4();
    Page drawn;
    drawn.number = 2;
    drawn.size = QSizeF(297, 210);  // landscape
    QImage red(20, 10, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    QImage halfBlue(8, 8, QImage::Format_ARGB32);
    halfBlue.fill(QColor(0, 0, 255, 128));
    // A picture with an alpha channel that covers every pixel.
    QImage opaqueGreen(8, 8, QImage::Format_ARGB32);
    opaqueGreen.fill(QColor(0, 160, 0));
    // The picture is cut to its component's box: the right half is outside.
    drawn.items.emplace_back(ImageItem{QRectF(20, 20, 40, 20), QRectF(20, 20, 20, 20), red, {}});
    drawn.items.emplace_back(
        ImageItem{QRectF(100, 20, 20, 20), QRectF(0, 0, 297, 210), halfBlue, {}});
    drawn.items.emplace_back(
        ImageItem{QRectF(140, 20, 20, 20), QRectF(0, 0, 297, 210), opaqueGreen, {}});
    drawn.items.emplace_back(
        RectItem{QRectF(20, 60, 40, 20), PenSpec{QColor(0, 128, 0), 1.0}, QColor(255, 255, 0), {}});
    drawn.items.emplace_back(
        LineItem{QPointF(100, 60), QPointF(200, 60), PenSpec{Qt::black, 0.5}, {}});
    Page again = drawn;  // the same pictures on a second page
    again.number = 3;
    const QString path = write({empty, drawn, again, empty});

    const QString info =
        runProgram(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                               QStringLiteral("-l"), QStringLiteral("4"), path});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+4\\n"))))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page\\s+1 size:\\s+595 x 842"))))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page\\s+2 size:\\s+842 x 595"))))
        << info.toStdString();
    EXPECT_TRUE(inkIn(render(path, 4, 50), QRect(0, 0, 1000, 1000)).isEmpty());

    // Each picture is in the file once, however many pages show it.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Red, blue and blue's coverage, green without one.
    EXPECT_EQ(bytes.count("/Subtype/Image"), 4);
    EXPECT_EQ(bytes.count("/SMask"), 1);

    const int dpi = 100;
    const QImage image = render(path, 3, dpi);
    const auto at = [&](double x, double y) {
        return image.pixelColor(qRound(x * dpi / 25.4), qRound(y * dpi / 25.4));
    };
    EXPECT_EQ(at(30, 30), QColor(255, 0, 0));
    EXPECT_EQ(at(50, 30), QColor(255, 255, 255));  // cut
    const QColor blended = at(110, 30);
    EXPECT_NEAR(blended.red(), 127, 3);
    EXPECT_NEAR(blended.blue(), 255, 3);
    EXPECT_EQ(at(150, 30), QColor(0, 160, 0));
    EXPECT_EQ(at(40, 70), QColor(255, 255, 0));
    EXPECT_EQ(at(20, 70), QColor(0, 128, 0));  // the border, on the rectangle's edge
    EXPECT_EQ(at(150, 60), QColor(0, 0, 0));
    EXPECT_EQ(at(150, 62), QColor(255, 255, 255));
}

// The font programs a PDF embeds, by font name: qpdf's decoded streams.
std::map<QString, QByteArray> embeddedFonts(const QString& path) {
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"),
               {QStringLiteral("--json=2"), QStringLiteral("--json-key=qpdf"),
                QStringLiteral("--json-stream-data=inline"),
                QStringLiteral("--decode-level=generalized"), path, QStringLiteral("-")});
    qpdf.waitForFinished(60000);
    const QJsonObject objects =
        QJsonDocument::fromJson(qpdf.readAllStandardOutput())["qpdf"][1].toObject();
    std::map<QString, QByteArray> programs;
    for (const QString& key : objects.keys()) {
        const QJsonObject descriptor = objects[key]["value"].toObject();
        if (descriptor["/Type"].toString() != QLatin1String("/FontDescriptor")) {
            continue;
        }
        for (const char* file : {"/FontFile2", "/FontFile3"}) {
            const QString reference = descriptor[QLatin1String(file)].toString();
            if (!reference.isEmpty()) {
                const QJsonObject stream =
                    objects[QStringLiteral("obj:") + reference]["stream"].toObject();
                programs[descriptor["/FontName"].toString()] =
                    QByteArray::fromBase64(stream["data"].toString().toLatin1());
            }
        }
    }
    return programs;
}

// Every kind of font and picture the machine has on odd pages: each checker
// takes the file, every font is a whole font file of the glyphs drawn, and
// every text reads back as written (ligatures and joined letters included).
TEST_F(PdfWriterTest, EveryFontKindAndPictureMakesAFileEveryCheckerTakes) {
    struct Line {
        QString family;
        QString text;
        bool bold = false;
        bool italic = false;
    };
    std::vector<Line> lines{
        {QStringLiteral("Liberation Sans"), QStringLiteral("Açougue São João – Ø #### 1.068,913")},
        {QStringLiteral("Liberation Sans"), QStringLiteral("Negrito e itálico"), true, true},
        {QStringLiteral("Liberation Mono"), QStringLiteral("105000000042 BR3 12:07")},
        {QStringLiteral("P052"), QStringLiteral("Órgão de inspeção – 2.032,718 kg")},
        // A TrueType font with ligatures, and joined Arabic letters.
        {QStringLiteral("DejaVu Serif"), QStringLiteral("office fluffy affluent")},
        {QStringLiteral("DejaVu Sans"), QStringLiteral("مرحبا بالعالم")},
        // A family with one face: its bold and italic are made up.
        {QStringLiteral("DejaVu Math TeX Gyre"), QStringLiteral("Traseiro falso"), true, false},
        {QStringLiteral("DejaVu Math TeX Gyre"), QStringLiteral("Dianteiro falso"), false, true},
        {QStringLiteral("Noto Sans CJK JP"), QStringLiteral("日本語の一行")},
        {QStringLiteral("Liberation Serif"), QStringLiteral("Linha comprida ").repeated(40)},
        {QStringLiteral("Liberation Sans"), QString()},
    };
    // Fonts a machine may lack (CI installs all but the CJK one).
    std::erase_if(lines, [](const Line& l) {
        return l.family.startsWith(QLatin1String("Noto"))
                   ? !QFontInfo(QFont(l.family)).family().startsWith(l.family)
                   : !installed(l.family);
    });
    Page page = a4();
    double y = 10;
    for (const Line& l : lines) {
        FontSpec font;
        font.family = l.family;
        font.bold = l.bold;
        font.italic = l.italic;
        font.pointSize = 11;
        page.items.emplace_back(text(QRectF(10, y, 190, 7), l.text, HAlign::Left, font));
        y += 9;
    }
    QImage opaque(6, 6, QImage::Format_ARGB32);
    opaque.fill(QColor(200, 10, 10));
    QImage see(6, 6, QImage::Format_ARGB32);
    see.fill(QColor(10, 10, 200, 60));
    QImage plain(6, 6, QImage::Format_RGB32);
    plain.fill(QColor(10, 200, 10));
    for (const QImage& image : {opaque, see, plain}) {
        page.items.emplace_back(
            ImageItem{QRectF(10 + y, 200, 20, 20), QRectF(0, 0, 210, 297), image, {}});
        y += 25;
    }
    Page landscape;
    landscape.number = 2;
    landscape.size = QSizeF(297, 210);
    landscape.items.emplace_back(text(QRectF(10, 10, 100, 8), QStringLiteral("Paisagem")));
    Page tiny;
    tiny.number = 3;
    tiny.size = QSizeF(10, 10);
    const QString path = write({page, landscape, tiny});  // and the checkers, see write()

    const QString extracted = runProgram(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    for (const Line& l : lines) {
        if (!l.text.isEmpty()) {
            // The long line is cut at its box.
            EXPECT_TRUE(extracted.contains(l.text.left(60))) << l.text.toStdString() << "\n"
                                                             << extracted.toStdString();
        }
    }
    const std::map<QString, QByteArray> fonts = embeddedFonts(path);
    EXPECT_GE(fonts.size(), 4u);
    for (const auto& [name, program] : fonts) {
        const QRawFont font(program, 12);
        ASSERT_TRUE(font.isValid()) << name.toStdString();
        // A CFF font keyed by CIDs goes as a bare CFF program (version 1).
        if (!program.startsWith("OTTO") && !program.startsWith(QByteArray("\0\1\0\0", 4))) {
            EXPECT_EQ(program.front(), 1) << name.toStdString();
            continue;
        }
        for (const char* table : {"OS/2", "cmap", "head", "hhea", "hmtx", "maxp", "name", "post"}) {
            EXPECT_FALSE(font.fontTable(table).isEmpty()) << name.toStdString() << " " << table;
        }
        EXPECT_TRUE(!font.fontTable("glyf").isEmpty() || !font.fontTable("CFF ").isEmpty());
        // Only the glyphs drawn have outlines: no capital Z is drawn.
        const QList<quint32> z = QRawFont::fromFont(QFont(QStringLiteral("Liberation Sans")))
                                     .glyphIndexesForString(QStringLiteral("Z"));
        if (name.contains(QLatin1String("LiberationSans"))) {
            EXPECT_TRUE(font.pathForGlyph(z.front()).isEmpty()) << name.toStdString();
            EXPECT_LT(program.size(), 40000) << name.toStdString();
        }
        if (name.contains(QLatin1String("P052"))) {
            EXPECT_LT(program.size(), 40000) << name.toStdString();
        }
    }
}

// A font file of `tables` (sorted by tag), without checksums: what HarfBuzz
// and Qt read.
QByteArray fontFile(quint32 version, const std::map<QByteArray, QByteArray>& tables) {
    QByteArray out;
    const auto put16 = [&out](quint32 v) {
        out.append(static_cast<char>((v >> 8) & 0xff)).append(static_cast<char>(v & 0xff));
    };
    const auto put32 = [&put16](quint32 v) {
        put16(v >> 16);
        put16(v & 0xffff);
    };
    put32(version);
    put16(static_cast<quint32>(tables.size()));
    put16(0);
    put16(0);
    put16(0);
    quint32 offset = 12 + 16 * static_cast<quint32>(tables.size());
    for (const auto& [tag, data] : tables) {
        out.append(tag);
        put32(0);
        put32(offset);
        put32(static_cast<quint32>(data.size()));
        offset += (static_cast<quint32>(data.size()) + 3) & ~3u;
    }
    for (const auto& [tag, data] : tables) {
        out.append(data).append(QByteArray((4 - data.size() % 4) % 4, '\0'));
    }
    return out;
}

// A naming table that calls a font `family`.
QByteArray nameTable(const QString& family) {
    const std::vector<std::pair<int, QString>> names{{1, family},
                                                     {2, QStringLiteral("Regular")},
                                                     {4, family},
                                                     {6, QString(family).remove(u' ')}};
    QByteArray records;
    QByteArray strings;
    const auto put16 = [](QByteArray& b, int v) {
        b.append(static_cast<char>((v >> 8) & 0xff)).append(static_cast<char>(v & 0xff));
    };
    for (const auto& [id, text] : names) {
        for (const int v : {3, 1, 0x409, id, static_cast<int>(text.size() * 2),
                            static_cast<int>(strings.size())}) {
            put16(records, v);
        }
        for (const QChar c : text) {
            put16(strings, c.unicode());
        }
    }
    QByteArray table;
    put16(table, 0);
    put16(table, static_cast<int>(names.size()));
    put16(table, 6 + static_cast<int>(records.size()));
    return table + records + strings;
}

// A CFF font keyed by CIDs whose glyph indexes are not its CIDs (a few glyphs
// of Noto Sans CJK, renumbered by HarfBuzz's subsetter as the CIDs stay) is
// drawn with its own glyphs by poppler and Ghostscript alike (see write()) and
// reads back: the content streams name its glyphs by CID, and its program goes
// as bare CFF, whose CIDs every reader looks up in its charset.
TEST_F(PdfWriterTest, AFontKeyedByCidsIsDrawnByItsCids) {
    const QRawFont cjk = QRawFont::fromFont(QFont(QStringLiteral("Noto Sans CJK JP")));
    if (!cjk.familyName().startsWith(QLatin1String("Noto Sans CJK"))) {
        GTEST_SKIP() << "Noto Sans CJK is not installed";
    }
    const QString line = QStringLiteral("出荷の地図");
    std::map<QByteArray, QByteArray> tables;
    for (const char* tag : {"CFF ", "OS/2", "cmap", "head", "hhea", "hmtx", "maxp", "post"}) {
        tables[tag] = cjk.fontTable(tag);
    }
    tables["name"] = nameTable(QStringLiteral("Velna CID Teste"));
    const QByteArray whole = fontFile(0x4F54544F, tables);
    hb_blob_t* blob = hb_blob_create(whole.constData(), static_cast<unsigned>(whole.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    for (const uint c : line.toUcs4()) {
        hb_set_add(hb_subset_input_unicode_set(input), c);
    }
    // Keep the naming table as it is.
    hb_set_clear(hb_subset_input_set(input, HB_SUBSET_SETS_NAME_ID));
    hb_set_invert(hb_subset_input_set(input, HB_SUBSET_SETS_NAME_ID));
    hb_face_t* subset = hb_subset_or_fail(face, input);
    ASSERT_NE(subset, nullptr);
    hb_blob_t* out = hb_face_reference_blob(subset);
    unsigned length = 0;
    const char* data = hb_blob_get_data(out, &length);
    const QByteArray program(data, static_cast<qsizetype>(length));
    hb_blob_destroy(out);
    hb_face_destroy(subset);
    hb_subset_input_destroy(input);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    const int id = QFontDatabase::addApplicationFontFromData(program);
    ASSERT_GE(id, 0);
    FontSpec font;
    font.family = QStringLiteral("Velna CID Teste");
    font.pointSize = 24;
    const QRawFont raw = QRawFont::fromFont(toQFont(font));
    ASSERT_EQ(raw.familyName(), font.family);
    // Renumbered: a dozen glyphs, whose CIDs are in the thousands.
    const QByteArray maxp = raw.fontTable("maxp");
    ASSERT_LT((static_cast<uchar>(maxp[4]) << 8) | static_cast<uchar>(maxp[5]), 20);

    Page page = a4();
    const QRectF box(20, 20, 170, 14);
    page.items.emplace_back(text(box, line, HAlign::Left, font));
    const QString path = write({page});
    QFontDatabase::removeApplicationFont(id);

    EXPECT_TRUE(
        runProgram(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}).contains(line));
    const QString painterPath = dir.filePath(QStringLiteral("painter.pdf"));
    const int fontId = QFontDatabase::addApplicationFontFromData(program);
    {
        QPdfWriter qt(painterPath);
        qt.setResolution(1200);
        qt.setPageSize(QPageSize(QPageSize::A4));
        qt.setPageMargins(QMarginsF());
        QPainter painter(&qt);
        paintPage(painter, page, 1200 / 25.4);
    }
    QFontDatabase::removeApplicationFont(fontId);
    const int dpi = 100;
    const QImage pdf = render(path, 1, dpi);
    const QImage painted = render(painterPath, 1, dpi);
    const QRect area = pixels(box.adjusted(-2, -2, 2, 2), dpi);
    int differing = 0;
    int inked = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const bool a = qGray(pdf.pixel(x, y)) < 128;
            const bool b = qGray(painted.pixel(x, y)) < 128;
            differing += a != b ? 1 : 0;
            inked += b ? 1 : 0;
        }
    }
    EXPECT_GT(inked, 100);
    EXPECT_LT(differing, inked / 5) << differing << " of " << inked;
}

// Made-up bold and italic look as the painter draws them on Qt's own PDF
// writer: the same ink, slanted or thickened.
TEST_F(PdfWriterTest, MadeUpBoldAndItalicLookAsThePainterDrawsThem) {
    const QString family = QStringLiteral("DejaVu Math TeX Gyre");
    if (!installed(family)) {
        GTEST_SKIP() << family.toStdString() << " is not installed";
    }
    struct Case {
        bool bold;
        bool italic;
    };
    const std::vector<Case> cases{{false, false}, {true, false}, {false, true}, {true, true}};
    Page page = a4();
    double y = 10;
    for (const Case& c : cases) {
        FontSpec font;
        font.family = family;
        font.pointSize = 20;
        font.bold = c.bold;
        font.italic = c.italic;
        page.items.emplace_back(
            text(QRectF(10, y, 150, 12), QStringLiteral("lllll HHH"), HAlign::Left, font));
        y += 20;
    }
    const QString path = write({page});
    const QString painterPath = dir.filePath(QStringLiteral("painter.pdf"));
    {
        QPdfWriter qt(painterPath);
        qt.setResolution(1200);
        qt.setPageSize(QPageSize(QPageSize::A4));
        qt.setPageMargins(QMarginsF());
        QPainter painter(&qt);
        paintPage(painter, page, 1200 / 25.4);
    }
    const int dpi = 200;
    const QImage pdf = render(path, 1, dpi);
    const QImage painted = render(painterPath, 1, dpi);
    const auto darkPixels = [](const QImage& image, const QRect& area) {
        int n = 0;
        for (int py = area.top(); py <= area.bottom(); ++py) {
            for (int px = area.left(); px <= area.right(); ++px) {
                n += qGray(image.pixel(px, py)) < 128 ? 1 : 0;
            }
        }
        return n;
    };
    std::vector<int> ink;
    std::vector<QRect> boxes;
    for (size_t i = 0; i < cases.size(); ++i) {
        const QRect area = pixels(QRectF(5, 10 + 20.0 * i - 2, 170, 16), dpi);
        const QRect want = inkIn(painted, area);
        const QRect got = inkIn(pdf, area);
        EXPECT_NEAR(got.left(), want.left(), 2) << i;
        EXPECT_NEAR(got.right(), want.right(), 2) << i;
        EXPECT_NEAR(got.top(), want.top(), 2) << i;
        EXPECT_NEAR(got.bottom(), want.bottom(), 2) << i;
        const int n = darkPixels(pdf, area);
        EXPECT_NEAR(n, darkPixels(painted, area), darkPixels(painted, area) * 0.12) << i;
        ink.push_back(n);
        boxes.push_back(got);
    }
    // Bold is darker, italic leans to the right.
    EXPECT_GT(ink[1], ink[0] * 1.15);
    EXPECT_GT(boxes[2].right() - boxes[2].left(), boxes[0].right() - boxes[0].left() + 3);
}

// A number that cannot be written, or a page without paper, is refused before
// any of the page is written: the file stays whole without it.
TEST_F(PdfWriterTest, NumbersItCannotWriteAndPagesWithoutPaperAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* label;
        Page page;
    };
    const auto with = [](PageItem item) {
        Page p = a4();
        p.items.emplace_back(text(QRectF(10, 10, 50, 6), QStringLiteral("antes")));
        p.items.push_back(std::move(item));
        return p;
    };
    const auto paper = [](QSizeF size) {
        Page p = a4();
        p.size = size;
        return p;
    };
    FontSpec nanSize;
    nanSize.pointSize = nan;
    const std::vector<Case> cases{
        {"text at NaN", with(text(QRectF(nan, 10, 50, 6), QStringLiteral("x")))},
        {"text of NaN points",
         with(text(QRectF(10, 20, 50, 6), QStringLiteral("x"), HAlign::Left, nanSize))},
        {"infinite line", with(LineItem{QPointF(0, 0), QPointF(inf, 10), PenSpec{}, {}})},
        {"line of NaN width",
         with(LineItem{QPointF(0, 0), QPointF(10, 10), PenSpec{Qt::black, nan}, {}})},
        {"rectangle far away",
         with(RectItem{QRectF(1e300, 0, 10, 10), PenSpec{}, std::nullopt, {}})},
        {"picture cut at NaN",
         with(ImageItem{
             QRectF(0, 0, 10, 10), QRectF(0, 0, nan, 10), QImage(2, 2, QImage::Format_RGB32), {}})},
        {"0 x 0 page", paper(QSizeF(0, 0))},
        {"negative page", paper(QSizeF(-210, 297))},
        {"NaN page", paper(QSizeF(nan, 297))},
        {"page of infinite height", paper(QSizeF(210, inf))},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QStringLiteral("refused.pdf"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        PdfWriter writer(file, {});
        writer.addPage(a4());
        EXPECT_THROW(writer.addPage(c.page), ReportError) << c.label;
        writer.finish();
        file.close();
        EXPECT_EQ(pdfComplaints(path), QString()) << c.label;
        EXPECT_TRUE(runProgram(QStringLiteral("pdfinfo"), {path})
                        .contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))))
            << c.label;
    }
}

// The file names the program that made it (the application, when the caller
// names none) and carries an identifier of its own.
TEST_F(PdfWriterTest, TheFileNamesItsMakerAndCarriesAnIdentifier) {
    const QString name = QCoreApplication::applicationName();
    const QString version = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationName(QStringLiteral("programa-teste"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2"));
    QStringList ids;
    for (const QString& file : {QStringLiteral("a.pdf"), QStringLiteral("b.pdf")}) {
        const QString path = dir.filePath(file);
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        PdfWriter writer(out, {QStringLiteral("Mapa"), QString()});
        writer.addPage(a4());
        writer.finish();
        out.close();
        EXPECT_EQ(pdfComplaints(path), QString());
        EXPECT_TRUE(
            runProgram(QStringLiteral("pdfinfo"), {path})
                .contains(QRegularExpression(QStringLiteral("Creator:\\s+programa-teste 1.2\\n"))));
        const QString trailer =
            runProgram(QStringLiteral("qpdf"), {QStringLiteral("--show-object=trailer"), path});
        const QRegularExpressionMatch id =
            QRegularExpression(QStringLiteral("/ID \\[ <([0-9a-fA-F]{32})> <\\1> \\]"))
                .match(trailer);
        EXPECT_TRUE(id.hasMatch()) << trailer.toStdString();
        ids << id.captured(1);
    }
    EXPECT_NE(ids[0], ids[1]);
    // No application name set: the program's own, never an empty one.
    QCoreApplication::setApplicationName(QString());
    QCoreApplication::setApplicationVersion(QString());
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        PdfWriter writer(buffer, {});
        writer.addPage(a4());
        writer.finish();
    }
    EXPECT_TRUE(buffer.data().contains("/Creator <FEFF0"));
    QCoreApplication::setApplicationName(name);
    QCoreApplication::setApplicationVersion(version);
}

// Noise that does not compress, so that the writer hands the device large
// blocks while it writes pages.
Page noisyPage() {
    Page page = a4();
    QImage noise(400, 400, QImage::Format_RGB32);
    auto* random = QRandomGenerator::global();
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x) {
            noise.setPixel(x, y, random->generate());
        }
    }
    page.items.emplace_back(
        ImageItem{QRectF(10, 10, 100, 100), QRectF(10, 10, 100, 100), noise, {}});
    return page;
}

TEST_F(PdfWriterTest, AFailedWriteIsReported) {
    QFile full(QStringLiteral("/dev/full"));
    if (!full.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        GTEST_SKIP() << "no /dev/full";
    }
    const Page page = noisyPage();
    EXPECT_THROW(
        {
            PdfWriter writer(full, {});
            writer.addPage(page);
            writer.addPage(page);
            writer.finish();
        },
        ReportError);
}

TEST_F(PdfWriterTest, AFailureLeavesTheEarlierFileAsItWas) {
    std::vector<std::vector<QVariant>> rows;
    for (int i = 1; i <= 200; ++i) {
        rows.push_back({QStringLiteral("Linha %1").arg(i)});
    }
    const data::DataSet data = makeData({textField("ROWTEXT")}, rows);
    Report report;
    report.pipeline().setDataSet(&data);
    Band& detail = report.addDetail(10);
    detail.add<DataText>(QStringLiteral("row")).field = QStringLiteral("ROWTEXT");
    const QString path = dir.filePath(QStringLiteral("map.pdf"));
    {
        Paginator pages(report);
        writePdf(pages, path);
    }
    QFile earlier(path);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    const QByteArray bytes = earlier.readAll();
    earlier.close();

    int printed = 0;
    detail.beforePrint = [&printed](Band&) {
        if (++printed == 150) {
            throw ReportError(QStringLiteral("falha na linha 150"));
        }
    };
    Paginator failing(report);
    EXPECT_THROW(writePdf(failing, path), ReportError);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), bytes);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("map.pdf")});
}

}  // namespace
}  // namespace velna::report
