// The PDF writer on any texts (any UTF-16, lone surrogates too), in the fonts
// the machine has, at any coordinates, rules, boxes and small pictures. A page
// it cannot write is refused with ReportError before any of it is written;
// whatever it writes is a file qpdf --check takes without a warning, and a
// word of Latin letters and digits set in any of the fonts copies back out of
// it (pdftotext, through the fonts' ToUnicode maps) as written. The checkers
// run on the first inputs and then on one in every VELNA_FUZZ_PDF_CHECK (64
// unless set): a run of them costs as much as a few hundred pages.
#include "FuzzCheck.h"

#include "platform/report/Errors.h"
#include "platform/report/PdfWriter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

using namespace velna::report;

namespace {

// Reads the input front to back; past its end every read gives zero.
class Reader {
  public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint16_t word() { return static_cast<uint16_t>(byte() | byte() << 8); }
    // Mostly millimetres in tenths, from -3276.8 to 3276.7; with the high bit
    // of the tag any double, NaN and the infinities among them.
    double number() {
        const uint8_t tag = byte();
        if (tag & 0x80) {
            uint64_t bits = 0;
            for (int i = 0; i < 8; ++i) {
                bits |= uint64_t(byte()) << (8 * i);
            }
            double d = 0;
            std::memcpy(&d, &bits, sizeof d);
            return d;
        }
        return static_cast<int16_t>(word()) / 10.0;
    }
    QString text() {
        const int length = byte() % 48;
        QString s;
        for (int i = 0; i < length && pos_ < size_; ++i) {
            s += QChar(word());
        }
        return s;
    }
    QColor color() { return QColor(byte(), byte(), byte()); }
    bool atEnd() const { return pos_ >= size_; }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// The words of the input's texts that must copy back: Latin letters and
// digits only, so that no layout question (blanks, marks, direction) decides
// what a reader extracts.
std::vector<std::pair<FontSpec, QString>> words;

bool plainWord(const QString& text) {
    if (text.isEmpty() || text.size() > 40) {
        return false;
    }
    for (const QChar c : text) {
        if (c.unicode() >= 0x250 || !c.isLetterOrNumber()) {
            return false;
        }
    }
    return true;
}

const char* const kFamilies[] = {
    "Arial", "Liberation Serif", "DejaVu Sans",    "DejaVu Sans Mono", "Noto Sans CJK JP",
    "P052",  "Courier New",      "Times New Roman"};

PageItem item(Reader& in) {
    switch (in.byte() % 4) {
        case 0: {
            TextItem t;
            t.rect = QRectF(in.number(), in.number(), in.number(), in.number());
            const uint8_t style = in.byte();
            t.font.family = QString::fromLatin1(kFamilies[style % std::size(kFamilies)]);
            t.font.bold = style & 0x08;
            t.font.italic = style & 0x10;
            t.font.underline = style & 0x20;
            t.align = static_cast<HAlign>((style >> 6) % 3);
            t.font.pointSize = in.byte() & 0x80 ? in.number() : 4 + in.byte() % 40;
            t.font.color = in.color();
            t.text = in.text();
            if (plainWord(t.text) && words.size() < 8) {
                FontSpec font = t.font;
                font.pointSize = 10;
                font.underline = false;
                words.emplace_back(font, t.text);
            }
            return t;
        }
        case 1: {
            RectItem r;
            r.rect = QRectF(in.number(), in.number(), in.number(), in.number());
            const uint8_t what = in.byte();
            if (what & 1) {
                r.pen = PenSpec{in.color(), in.number()};
            }
            if (what & 2) {
                r.fill = in.color();
            }
            return r;
        }
        case 2:
            return LineItem{QPointF(in.number(), in.number()),
                            QPointF(in.number(), in.number()),
                            PenSpec{in.color(), in.number()},
                            {}};
        default: {
            const int width = 1 + in.byte() % 8;
            const int height = 1 + in.byte() % 8;
            QImage image(width, height,
                         in.byte() & 1 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    image.setPixel(x, y, qRgba(in.byte(), in.byte(), in.byte(), in.byte()));
                }
            }
            const QRectF rect(in.number(), in.number(), in.number(), in.number());
            const QRectF clip(in.number(), in.number(), in.number(), in.number());
            return ImageItem{rect, clip, image, {}};
        }
    }
}

QTemporaryDir* scratch = nullptr;
int checkEvery = 64;
long inputs = 0;

QString save(const QByteArray& pdf, const QString& name) {
    const QString path = scratch->filePath(name);
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(pdf) == pdf.size());
    file.close();
    return path;
}

// The words, each on a line of its own in a box wide enough for it, copy back
// out of the file as written; empty when they do, else what came out.
QString wordsComplaint() {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        PdfWriter writer(buffer, {});
        Page page;
        page.number = 1;
        page.size = QSizeF(1000, 400);
        double y = 10;
        for (const auto& [font, word] : words) {
            page.items.push_back(TextItem{QRectF(10, y, 980, 20), word, font, HAlign::Left, {}});
            y += 40;
        }
        writer.addPage(page);
        writer.finish();
    }
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"),
                    {QStringLiteral("-raw"), save(buffer.data(), QStringLiteral("words.pdf")),
                     QStringLiteral("-")});
    FUZZ_CHECK(pdftotext.waitForFinished(120000));
    const QStringList lines =
        QString::fromUtf8(pdftotext.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QStringList out;
    for (const QString& line : lines) {
        if (line.trimmed() != QStringLiteral("\f") && !line.trimmed().isEmpty()) {
            out << line.trimmed().remove(u'\f');
        }
    }
    QStringList expected;
    for (const auto& [font, word] : words) {
        expected << word;
    }
    return out == expected ? QString()
                           : out.join(u'|') + QStringLiteral(" for ") + expected.join(u'|');
}

// qpdf's verdict on a file: empty when it takes it without a word.
QString qpdfComplaint(const QByteArray& pdf) {
    const QString path = save(pdf, QStringLiteral("check.pdf"));
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
    FUZZ_CHECK(qpdf.waitForFinished(120000));
    const QString out =
        QString::fromUtf8(qpdf.readAllStandardOutput() + qpdf.readAllStandardError());
    if (qpdf.exitStatus() != QProcess::NormalExit || qpdf.exitCode() != 0 ||
        out.contains(QStringLiteral("WARNING"))) {
        return out.isEmpty() ? QStringLiteral("qpdf failed") : out;
    }
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: at the exit Qt's statics go first.
    new QGuiApplication(*argc, *argv);
    scratch = new QTemporaryDir;
    FUZZ_CHECK(scratch->isValid());
    if (const int every = qEnvironmentVariableIntValue("VELNA_FUZZ_PDF_CHECK"); every > 0) {
        checkEvery = every;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 2048) {
        return 0;
    }
    Reader in(data, size);
    words.clear();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        PdfWriter writer(buffer, {in.text(), in.text()});
        // A plain first page, so that a refused one still leaves a file.
        Page first;
        first.number = 1;
        first.size = QSizeF(210, 297);
        writer.addPage(first);
        for (int n = 2; n < 4 && !in.atEnd(); ++n) {
            Page page;
            page.number = n;
            page.size = QSizeF(in.number(), in.number());
            for (int i = in.byte() % 12; i > 0; --i) {
                page.items.push_back(item(in));
            }
            const int before = writer.pageCount();
            try {
                writer.addPage(page);
                FUZZ_CHECK(writer.pageCount() == before + 1);
            } catch (const ReportError&) {
                FUZZ_CHECK(writer.pageCount() == before);
            }
        }
        writer.finish();
    }
    buffer.close();
    ++inputs;
    if (inputs <= 16 || inputs % checkEvery == 0) {
        const QString complaint = qpdfComplaint(buffer.data());
        if (!complaint.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(complaint));
        }
        FUZZ_CHECK(complaint.isEmpty());
        if (!words.empty()) {
            const QString lost = wordsComplaint();
            if (!lost.isEmpty()) {
                std::fprintf(stderr, "copied back: %s\n", qPrintable(lost));
            }
            FUZZ_CHECK(lost.isEmpty());
        }
    }
    return 0;
}
