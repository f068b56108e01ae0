#pragma once

#include "Style.h"

#include <QGlyphRun>
#include <QList>
#include <QRectF>
#include <QString>

class QFont;
class QPaintDevice;

namespace velna::report {

// Where the renderers (the painter's and the PDF writer's) put a text: the
// geometry they share, so that a page looks the same on every device.

inline QRectF scaled(const QRectF& r, double k) {
    return QRectF(r.x() * k, r.y() * k, r.width() * k, r.height() * k);
}

// Texts are measured on the fonts' design widths; a device rounds each glyph's
// advance to its own pixels and may draw a text a little wider. That much room
// beyond the box, on the side the text grows to, keeps an exactly fitted text
// whole; a text really too long for its box is still cut there.
inline QRectF withSlack(QRectF r, HAlign align, double k) {
    const double slack = 0.03 * r.width() + 0.2 * k;
    switch (align) {
        case HAlign::Left:
            r.setRight(r.right() + slack);
            break;
        case HAlign::Right:
            r.setLeft(r.left() - slack);
            break;
        case HAlign::Center:
            r.adjust(-slack / 2, 0, slack / 2, 0);
            break;
    }
    return r;
}

// The box a text item is set in, in device units (`k` per millimetre), and
// clipped to when it does not fit: a fixed-width text's own box, any other
// with the slack above.
inline QRectF textBox(const QRectF& rect, HAlign align, bool fixedWidth, double k) {
    return fixedWidth ? scaled(rect, k) : withSlack(scaled(rect, k), align, k);
}

// A text's left edge in `box` for a line `advance` wide.
inline double alignedX(const QRectF& box, HAlign align, double advance) {
    switch (align) {
        case HAlign::Right:
            return box.x() + box.width() - advance;
        case HAlign::Center:
            return box.x() + (box.width() - advance) / 2;
        case HAlign::Left:
            break;
    }
    return box.x();
}

// A single line as the painter's drawText takes it: line breaks and tabs read
// as blanks, trailing blanks kept, no width limit.
struct LineLayout {
    QString text;  // as laid out
    QList<QGlyphRun> runs;
    double advance = 0;  // for the alignment
    double width = 0;    // natural width and line height, for the clip
    double height = 0;
};

// `text` in `font` laid out for `device` (its resolution sets the glyphs' sizes).
LineLayout layOutLine(QString text, const QFont& font, QPaintDevice* device,
                      Qt::LayoutDirection direction);

}  // namespace velna::report
