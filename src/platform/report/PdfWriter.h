#pragma once

#include "Page.h"

#include <QString>

#include <memory>

class QIODevice;

namespace velna::report {

// Writes pages of drawing primitives straight into a PDF, without a painter:
// each text as one run of glyph indexes set as QPainter sets it on a device of
// the same resolution (the same font size, alignment and clip), rules and
// boxes as plain path operators, pictures as image objects written once each,
// content streams compressed at zlib's fastest level. The fonts are embedded
// as subsets (TrueType and CFF outlines alike, each a whole font file of the
// glyphs drawn) with a character map back to the text, the characters of each
// glyph's cluster in the layout, so the text of the file can be extracted and
// searched as written. Bold and italic that Qt makes up for a face lacking
// them are made up in the file too. A font with neither kind of outline
// (Type 1) fails the file with ReportError naming it: its text would be
// missing otherwise.
//
// A long report is mostly the same few hundred texts on every page; a generic
// painter engine positions every glyph on its own and compresses at zlib's
// default level, which made writing the file the longest step of a run.
class PdfWriter {
  public:
    struct Info {
        QString title;
        QString creator;
    };

    // Writes to `device`, open for writing, at `resolution` device units per
    // inch (the resolution the texts are laid out at).
    PdfWriter(QIODevice& device, Info info, int resolution = 1200);
    ~PdfWriter();
    PdfWriter(const PdfWriter&) = delete;
    PdfWriter& operator=(const PdfWriter&) = delete;

    // Adds a page, in its own paper size. Throws ReportError when the device
    // refuses the bytes, and before writing any of the page when its paper is
    // empty or larger than a PDF page may be, or when one of its coordinates
    // is not a number or is out of range.
    void addPage(const Page& page);
    int pageCount() const;

    // Writes the fonts, the page tree and the trailer; needs at least one page.
    // Throws ReportError when the device refuses the bytes.
    void finish();

  private:
    class Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace velna::report
