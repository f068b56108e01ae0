#pragma once

#include "Units.h"

#include <QColor>
#include <QString>

namespace velna::report {

enum class HAlign { Left, Center, Right };

struct FontSpec {
    QString family = QStringLiteral("Arial");
    double pointSize = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QColor color = Qt::black;

    bool operator==(const FontSpec&) const = default;
};

// A line or border; the width in millimetres. The default is a 0.75 pt black line,
// which is one pixel on a 96 dpi screen.
struct PenSpec {
    QColor color = Qt::black;
    double width = ptToMm(0.75);

    bool operator==(const PenSpec&) const = default;
};

}  // namespace velna::report
