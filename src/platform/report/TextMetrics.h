#pragma once

#include "Style.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QStringList>

#include <utility>
#include <vector>

namespace velna::report {

// The Qt font for a spec. "Arial" resolves to a metric-compatible face
// (Liberation Sans) where Arial itself is not installed; hinting is off so
// that widths scale with the resolution and pages look the same everywhere.
QFont toQFont(const FontSpec& spec);

// Text measurement in millimetres, independent of any screen or printer: fonts
// are measured at a fixed 1200 dpi. Needs a QGuiApplication.
class TextMetrics {
  public:
    TextMetrics();

    double width(const QString& text, const FontSpec& font);
    double lineSpacing(const FontSpec& font);
    // Lines of `text` no wider than `width`, broken at any character (a line
    // holds at least one character) and at every line break.
    QStringList wrap(const QString& text, double width, const FontSpec& font);

  private:
    const QFontMetricsF& metrics(const FontSpec& font);

    QImage device_;
    std::vector<std::pair<FontSpec, QFontMetricsF>> cache_;
    std::size_t last_ = 0;
};

}  // namespace velna::report
