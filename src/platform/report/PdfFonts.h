#pragma once

// The fonts of a PDF: what the pages use of each, its subset and the objects
// that embed it. The PDF writer's own part.

#include "Errors.h"
#include "PdfObjects.h"

#include <QByteArray>
#include <QFont>
#include <QList>
#include <QRawFont>
#include <QString>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <utility>
#include <vector>

struct hb_font_t;

namespace velna::report::pdf {

// A font as the document uses it: its glyphs' advances, the glyphs used so
// far and the text each stands for.
struct Font {
    QRawFont raw;
    int object = 0;  // the Type0 font's object number
    QByteArray resource;
    int unitsPerEm = 1000;
    std::vector<quint16> advances;  // design units, by glyph index
    std::vector<bool> used;
    std::map<quint32, QString> toUnicode;  // by glyph index
    // The one character a glyph's toUnicode entry is, where it is one; 0 otherwise.
    std::vector<char32_t> mappedTo;
    bool compact = false;  // outlines in the Compact Font Format, not TrueType
    // The CID of each glyph where the font is keyed by CIDs (a CFF font's
    // charset): what the content streams and the widths name a glyph by.
    // Empty where the glyph index is the CID.
    std::vector<quint16> cids;
    bool cidKeyed = false;
    std::shared_ptr<hb_font_t> shaper;  // made when a layout's glyph needs it
    // The face's own style, for what Qt makes up.
    bool boldFace = false;
    bool italicFace = false;
    bool fixedPitch = false;

    double advance(quint32 glyph) const {
        if (advances.empty()) {
            return 0;
        }
        return advances[std::min<size_t>(glyph, advances.size() - 1)];
    }
    // The advance as the font's widths array gives it, in whole thousandths of
    // the em: what a reader moves the pen by, so the shifts are reckoned with
    // it. A shift is written only where the layout's glyph is half a
    // thousandth of the em or more off the pen, well below a device pixel.
    double width(quint32 glyph) const { return std::round(advance(glyph) * 1000.0 / unitsPerEm); }
    // The code the content streams and the widths name `glyph` by.
    quint32 code(quint32 glyph) const { return cids.empty() ? glyph : cids[glyph]; }
    // A glyph the font does not have would draw its first glyph or nothing:
    // the file is refused rather than written with a wrong text.
    void use(quint32 glyph) {
        if (glyph >= used.size()) {
            throw ReportError(
                QStringLiteral("A fonte \"%1\" não tem o glifo %2 que o texto usa; o PDF não foi "
                               "gravado.")
                    .arg(raw.familyName())
                    .arg(glyph));
        }
        used[glyph] = true;
    }
    // A glyph that several characters share reads as the lowest of them.
    void map(quint32 glyph, char32_t c) {
        // Most calls map a glyph to the character it already reads as.
        if (c != 0 && glyph < mappedTo.size() && mappedTo[glyph] == c) {
            return;
        }
        const QString s = QString::fromUcs4(&c, 1);
        auto [it, added] = toUnicode.emplace(glyph, s);
        if (!added &&
            (s.size() < it->second.size() || (s.size() == it->second.size() && s < it->second))) {
            it->second = s;
        }
        if (it->second == s && glyph < mappedTo.size()) {
            mappedTo[glyph] = c;
        }
    }
    // A glyph the layout made of several characters, or of a character in a
    // form of its own (a ligature, a letter joined to its neighbours), reads
    // as those characters.
    void mapCluster(quint32 glyph, const QString& text) { toUnicode.emplace(glyph, text); }
};

// The font of the document for `raw`. Throws ReportError, naming it, for a
// font without outlines that a PDF can carry (Type 1): its text would be
// missing from the file otherwise.
Font makeFont(const QRawFont& raw);

// The font program of a subset, by HarfBuzz's subsetter: every glyph keeps its
// index (so the glyph indexes and CIDs of the content streams stay valid), the
// glyphs not used are empty, and the tables a font file must have are there
// (a character map of the characters drawn among them). Hinting goes: the
// texts are laid out unhinted, and the file's readers draw them so.
QByteArray subsetProgram(const Font& font);

// Writes the font's program, descriptor, CID font, character map back to the
// text and the Type0 font itself (object `font.object`). `index` makes its
// subset's name distinct. Returns whether the file must be PDF 1.6 for it (a
// program in OpenType form; one in CFF keyed by CIDs goes as bare CFF).
bool writeFont(ObjectFile& file, Deflater& deflater, const Font& font, int index);

// Whether Qt draws `font` with a style made up, because the face asked for
// lacks it: {bold, italic}.
std::pair<bool, bool> synthesis(const QFont& asked, const Font& font);

// The characters each glyph of `text`, shaped in `font`, stands for, for the
// glyphs the character map does not give back.
void mapClusters(Font& font, const QString& text, const QList<quint32>& glyphs);

}  // namespace velna::report::pdf
