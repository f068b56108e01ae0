#pragma once

// The texts of a PDF set as the device's layout sets them: glyph runs of the
// document's fonts, each written once as its text-showing operator. The PDF
// writer's own part.

#include "PdfFonts.h"
#include "PdfObjects.h"
#include "Style.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPointF>
#include <QRawFont>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace velna::report::pdf {

// One glyph run of a set text, its glyphs written as the text-showing operator
// (with the shifts that put each glyph where the device's layout puts it).
struct SetRun {
    int font = 0;
    double size = 0;  // pixels of the device
    QPointF origin;   // of the first glyph's baseline, from the box's top-left
    Bytes show;
    double underlineAt = 0;  // below the baseline, and the line's thickness
    double underlineWidth = 0;
    double underlineLength = 0;
    bool underline = false;
    // The style Qt makes up for a face that lacks it: bold by stroking the
    // outlines too, italic by slanting them.
    bool syntheticBold = false;
    bool syntheticItalic = false;
    double boldStroke = 0;  // pixels of the device
};

struct SetText {
    std::vector<SetRun> runs;
    double advance = 0;  // for the alignment
    double width = 0;    // natural width and line height, for the clip
    double height = 0;
};

// Sets the texts for a device of `resolution` dots per inch, as a painter on
// a PDF or a printer of that resolution sets them, and keeps the fonts they
// use (each font's Type0 object numbered in `file`).
class TextSetter {
  public:
    TextSetter(ObjectFile& file, int resolution);

    // The setting of `text` in `style`, valid until the next call.
    const SetText& setText(const FontSpec& style, const QString& text);
    std::vector<Font>& fonts() { return fonts_; }

  private:
    // The texts set so far, kept for the next time they come: a page's labels
    // and a group's repeated values. Most cells of a long map (weights, times,
    // tags) come once, so a larger store mostly holds texts never asked again:
    // at 20,000 it held 5 MB of them at 7,000 rows and cost time to hash.
    static constexpr qsizetype kMaxTexts = 2000;

    SetText layOut(const QFont& font, const QString& text, QRawFont* rawOut = nullptr);
    SetRun setRun(int font, const QRawFont& raw, const QList<quint32>& glyphs,
                  const QList<QPointF>& positions, const QString& text, const QList<quint32>* cmap);
    // A font of the pages, and what setting its plain texts without a
    // layout needs: the font the layout picks for them, its baseline and line
    // height, and its glyphs' advances at the device's size.
    struct Face {
        FontSpec style;
        QFont font;
        bool quick = false;
        QRawFont raw;
        int pdfFont = -1;
        double baseline = 0;
        double height = 0;
        std::vector<double> advances;  // by glyph index, < 0 not yet known
        // How far a last glyph's ink goes past its advance (the layout's
        // natural width counts it), by character.
        QHash<char16_t, double> overhangs;
        std::unique_ptr<QFontMetricsF> metrics;
        bool syntheticBold = false;
        bool syntheticItalic = false;
        double boldStroke = 0;
    };
    Face& faceFor(const FontSpec& style);
    bool setQuickly(Face& face, const QString& text, SetText& out);
    bool sameAsLaidOut(Face& face, const QString& text, const SetText& s);
    int fontFor(const QRawFont& raw);

    ObjectFile& file_;
    QImage layoutDevice_;
    std::vector<Face> faces_;
    QHash<std::pair<int, QString>, SetText> texts_;
    std::vector<Font> fonts_;
    QHash<QString, int> fontIndex_;
};

}  // namespace velna::report::pdf
