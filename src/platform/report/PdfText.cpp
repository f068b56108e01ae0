#include "PdfText.h"

#include "TextBox.h"
#include "TextMetrics.h"

#include <QGlyphRun>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velna::report::pdf {

TextSetter::TextSetter(ObjectFile& file, int resolution)
    : file_(file), layoutDevice_(1, 1, QImage::Format_Mono) {
    const int dotsPerMeter = qRound(resolution / 0.0254);
    layoutDevice_.setDotsPerMeterX(dotsPerMeter);
    layoutDevice_.setDotsPerMeterY(dotsPerMeter);
    texts_.reserve(kMaxTexts);
}

int TextSetter::fontFor(const QRawFont& raw) {
    const QString key = raw.familyName() + u'\n' + raw.styleName() + u'\n' +
                        QString::number(raw.weight()) + u'\n' +
                        QString::number(static_cast<int>(raw.style()));
    const auto it = fontIndex_.constFind(key);
    if (it != fontIndex_.constEnd()) {
        return it.value();
    }
    Font font = makeFont(raw);
    font.object = file_.newObject();
    const int index = static_cast<int>(fonts_.size());
    font.resource = "/F" + QByteArray::number(index);
    fonts_.push_back(std::move(font));
    fontIndex_.insert(key, index);
    return index;
}

// A single line as the painter's drawText takes it, on a device of the
// writer's resolution.
SetText TextSetter::layOut(const QFont& qfont, const QString& text, QRawFont* rawOut) {
    const LineLayout line = layOutLine(text, qfont, &layoutDevice_, Qt::LeftToRight);
    SetText s;
    s.advance = line.advance;
    s.width = line.width;
    s.height = line.height;

    const QList<QGlyphRun>& runs = line.runs;
    for (const QGlyphRun& run : runs) {
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        const QRawFont raw = run.rawFont();
        // Characters no font of the machine has (Tamil in a monospaced font
        // where none has it) may come in a run of Qt's box engine: no font
        // file to embed, no tables, no name (asked for its family name, Qt
        // ended the process). Those are left out, the rest of the text where
        // the layout put it. A Type 1 font has no tables either, but a style
        // name, and is refused by name further on.
        if (glyphs.isEmpty() || !raw.isValid() ||
            (raw.styleName().isEmpty() && raw.fontTable("head").isEmpty())) {
            continue;
        }
        SetRun r = setRun(fontFor(raw), raw, glyphs, positions, line.text, nullptr);
        std::tie(r.syntheticBold, r.syntheticItalic) =
            synthesis(qfont, fonts_[static_cast<size_t>(r.font)]);
        r.boldStroke = raw.lineThickness() / 2;
        if (run.underline()) {
            r.underline = true;
            r.underlineAt = raw.underlinePosition();
            r.underlineWidth = raw.lineThickness();
        }
        if (rawOut != nullptr && runs.size() == 1) {
            *rawOut = raw;
        }
        s.runs.push_back(std::move(r));
    }
    return s;
}

// One glyph run of a text, its glyphs at `positions` (from the line's
// top-left); `cmap`, when given, is the font's glyph for each character.
SetRun TextSetter::setRun(int fi, const QRawFont& raw, const QList<quint32>& glyphs,
                          const QList<QPointF>& positions, const QString& text,
                          const QList<quint32>* cmap) {
    Font& font = fonts_[static_cast<size_t>(fi)];
    SetRun r;
    r.font = fi;
    r.size = raw.pixelSize();
    r.origin = positions.front();
    // Each glyph where the layout put it: the font's own advance carries
    // the pen on, and a shift makes up the device's rounding.
    double pen = r.origin.x();
    Bytes array;
    Bytes hex;
    bool shifted = false;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        const quint32 g = glyphs[i];
        font.use(g);
        if (i > 0) {
            const double shift = std::round((pen - positions[i].x()) * 1000.0 / r.size);
            if (shift != 0) {
                if (!hex.isEmpty()) {
                    array.append('<').append(hex).append('>');
                    hex.clear();
                }
                appendNumber(array, shift, 0);
                pen -= shift * r.size / 1000.0;
                shifted = true;
            }
        }
        appendHex4(hex, font.code(g));
        pen += font.width(g) * r.size / 1000.0;
    }
    if (!hex.isEmpty()) {
        array.append('<').append(hex).append('>');
    }
    if (shifted) {
        r.show.append('[').append(array).append("]TJ\n");
    } else {
        r.show.append(array).append("Tj\n");
    }
    // The text each glyph stands for, from the font's character map.
    const QList<quint32> mapped = cmap ? *cmap : raw.glyphIndexesForString(text);
    if (mapped.size() == text.size()) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (!text[i].isSurrogate() && mapped[i] != 0) {
                font.map(mapped[i], text[i].unicode());
            }
        }
    } else {
        for (qsizetype i = 0; i < text.size(); ++i) {
            char32_t c = text[i].unicode();
            qsizetype n = 1;
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                c = QChar::surrogateToUcs4(text[i], text[i + 1]);
                n = 2;
            }
            const QList<quint32> one = raw.glyphIndexesForString(text.mid(i, n));
            if (one.size() == 1 && one.front() != 0) {
                font.map(one.front(), c);
            }
            i += n - 1;
        }
    }
    if (cmap == nullptr) {
        mapClusters(font, text, glyphs);
    }
    r.underlineLength = pen - r.origin.x();
    return r;
}

TextSetter::Face& TextSetter::faceFor(const FontSpec& style) {
    for (Face& f : faces_) {
        if (f.style == style) {
            return f;
        }
    }
    Face f;
    f.style = style;
    f.font = QFont(toQFont(style), &layoutDevice_);
    if (!style.underline) {
        QRawFont raw;
        const SetText probe = layOut(f.font, QStringLiteral("0"), &raw);
        if (probe.runs.size() == 1 && raw.isValid()) {
            f.quick = true;
            f.raw = raw;
            f.pdfFont = probe.runs.front().font;
            f.baseline = probe.runs.front().origin.y();
            f.height = probe.height;
            f.advances.assign(fonts_[static_cast<size_t>(f.pdfFont)].used.size(), -1.0);
            f.metrics = std::make_unique<QFontMetricsF>(f.font, &layoutDevice_);
            f.syntheticBold = probe.runs.front().syntheticBold;
            f.syntheticItalic = probe.runs.front().syntheticItalic;
            f.boldStroke = probe.runs.front().boldStroke;
        }
    }
    faces_.push_back(std::move(f));
    return faces_.back();
}

// Most texts of a report are plain: digits, codes, names in Latin letters.
// The layout sets them glyph after glyph from the font's character map with
// the font's own advances, so they are set so here without one (a layout is
// most of the cost of a text). Anything else goes through the layout.
bool TextSetter::setQuickly(Face& f, const QString& text, SetText& out) {
    if (!f.quick || text.isEmpty() || text.size() > 512 || text.back() == u' ') {
        return false;
    }
    char16_t previous = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u > 0x7e && u < 0xa0) || u > 0xff) {
            return false;
        }
        // Pairs a font may join into one glyph.
        if (previous == u'f' && (u == u'f' || u == u'i' || u == u'l' || u == u't')) {
            return false;
        }
        previous = u;
    }
    const QList<quint32> glyphs = f.raw.glyphIndexesForString(text);
    if (glyphs.size() != text.size()) {
        return false;
    }
    QList<QPointF> positions;
    positions.reserve(glyphs.size());
    double x = 0;
    for (const quint32 g : glyphs) {
        if (g == 0 || g >= f.advances.size()) {
            return false;
        }
        double& advance = f.advances[g];
        if (advance < 0) {
            QPointF a;
            f.raw.advancesForGlyphIndexes(&g, &a, 1);
            advance = a.x();
        }
        positions.append(QPointF(x, f.baseline));
        x += advance;
    }
    const char16_t last = text.back().unicode();
    auto overhang = f.overhangs.constFind(last);
    if (overhang == f.overhangs.constEnd()) {
        overhang = f.overhangs.insert(last, std::max(0.0, -f.metrics->rightBearing(text.back())));
    }
    out.advance = x;
    out.width = x + overhang.value();
    out.height = f.height;
    out.runs.push_back(setRun(f.pdfFont, f.raw, glyphs, positions, text, &glyphs));
    out.runs.back().syntheticBold = f.syntheticBold;
    out.runs.back().syntheticItalic = f.syntheticItalic;
    out.runs.back().boldStroke = f.boldStroke;
    return true;
}

// Debug builds hold every quickly set text to the layout's setting.
bool TextSetter::sameAsLaidOut(Face& face, const QString& text, const SetText& s) {
    const SetText l = layOut(face.font, text);
    return l.runs.size() == 1 && l.advance == s.advance && l.width == s.width &&
           l.height == s.height && l.runs[0].font == s.runs[0].font &&
           l.runs[0].size == s.runs[0].size && l.runs[0].origin == s.runs[0].origin &&
           l.runs[0].show.size() == s.runs[0].show.size() &&
           std::memcmp(l.runs[0].show.constData(), s.runs[0].show.constData(),
                       static_cast<size_t>(s.runs[0].show.size())) == 0;
}

const SetText& TextSetter::setText(const FontSpec& style, const QString& text) {
    Face& face = faceFor(style);
    const int fi = static_cast<int>(&face - faces_.data());
    const std::pair<int, QString> key{fi, text};
    auto it = texts_.constFind(key);
    if (it == texts_.constEnd()) {
        // Unbounded growth would hold every distinct text of a long run; the
        // glyphs used stay recorded in the fonts.
        if (texts_.size() >= kMaxTexts) {
            texts_.clear();
            texts_.reserve(kMaxTexts);
        }
        SetText s;
        if (!setQuickly(face, text, s)) {
            s = layOut(face.font, text);
        } else {
            Q_ASSERT_X(sameAsLaidOut(face, text, s), "PdfWriter",
                       qPrintable(QStringLiteral("\"%1\" set otherwise than laid out").arg(text)));
        }
        it = texts_.insert(key, std::move(s));
    }
    return it.value();
}

}  // namespace velna::report::pdf
