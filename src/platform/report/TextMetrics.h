#pragma once

#include "Style.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QStringList>

#include <array>
#include <memory>
#include <vector>

namespace velna::report {

// The Qt font for a font description. "Arial" resolves to a metric-compatible face
// (Liberation Sans) where Arial itself is not installed. Hinting and kerning
// are off, so that a text is as wide as the sum of its letters' design widths
// on every device, as it is measured.
QFont toQFont(const FontSpec& fontSpec);

// Text measurement in millimetres from the fonts' design metrics, the same for
// every screen and printer. Needs a QGuiApplication.
class TextMetrics {
  public:
    TextMetrics();
    ~TextMetrics();

    double width(const QString& text, const FontSpec& font);
    double lineSpacing(const FontSpec& font);
    // From a line's top to its baseline.
    double ascent(const FontSpec& font);
    // Lines of `text` no wider than `width`, broken at any character (a line
    // holds at least one character) and at every line break.
    QStringList wrap(const QString& text, double width, const FontSpec& font);

  private:
    struct Face;
    Face& face(const FontSpec& font);

    std::vector<std::unique_ptr<Face>> faces_;
    std::size_t last_ = 0;
};

}  // namespace velna::report
