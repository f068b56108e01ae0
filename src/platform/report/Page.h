#pragma once

#include "Style.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace velna::report {

// Drawing primitives of a produced page, in millimetres from the paper's
// top-left corner. `source` names the component that produced the primitive.

// One line of text, top-aligned in `rect` with the given horizontal alignment
// and clipped to it. A text sized to itself (a label) is given the room a
// device's rounding of the fonts may take beyond the box; a text of a fixed
// width (`fixedWidth`: data texts, memos, totals) is cut exactly at its box.
struct TextItem {
    QRectF rect;
    QString text;
    FontSpec font;
    HAlign align = HAlign::Left;
    QString source;
    bool fixedWidth = false;
};

// A rectangle with an optional border and an optional fill.
struct RectItem {
    QRectF rect;
    std::optional<PenSpec> pen;
    std::optional<QColor> fill;
    QString source;
};

struct LineItem {
    QPointF from;
    QPointF to;
    PenSpec pen;
    QString source;
};

// A picture drawn into `rect` and clipped to `clip` (the component's box).
struct ImageItem {
    QRectF rect;
    QRectF clip;
    QImage image;
    QString source;
};

using PageItem = std::variant<TextItem, RectItem, LineItem, ImageItem>;

struct Page {
    int number = 0;  // 1-based
    QSizeF size;     // paper size in millimetres, as oriented
    std::vector<PageItem> items;
};

}  // namespace velna::report
