/*
 * Shapes a text into one unbroken line and returns its glyph runs with the measures for alignment
 * and clipping.
 */
#include "TextBox.h"

#include <QTextLayout>

namespace velna::report {

LineLayout layOutLine(QString text, const QFont& font, QPaintDevice* device,
                      Qt::LayoutDirection direction) {
    // Each is replaced one for one, so CR LF becomes two blanks and the length holds.
    for (QChar& c : text) {
        if (c == u'\r' || c == u'\n' || c == u'\t') {
            c = u' ';
        }
    }
    QTextLayout layout(text, font, device);
    QTextOption option;
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Only one line is created, so text that wrapped at a smaller width would be missing from the
    // runs.
    line.setLineWidth(0x01000000);
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
    LineLayout l;
    l.advance = line.horizontalAdvance();
    l.width = line.naturalTextWidth();
    l.height = line.ascent() + line.descent();
    l.runs = layout.glyphRuns();
    l.text = std::move(text);
    return l;
}

}  // namespace velna::report
