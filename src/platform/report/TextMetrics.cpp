#include "TextMetrics.h"

#include <QFontDatabase>

#include <mutex>

namespace velna::report {

namespace {

constexpr double kMeasureDpi = 1200.0;
constexpr double kMmPerMeasureUnit = 25.4 / kMeasureDpi;

void ensureSubstitutions() {
    static std::once_flag once;
    std::call_once(once, [] {
        // fontconfig maps Arial to Liberation Sans on Debian; the substitution
        // covers a system whose fontconfig does not.
        QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    });
}

}  // namespace

QFont toQFont(const FontSpec& spec) {
    ensureSubstitutions();
    QFont font(spec.family);
    font.setPointSizeF(spec.pointSize);
    font.setBold(spec.bold);
    font.setItalic(spec.italic);
    font.setUnderline(spec.underline);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

TextMetrics::TextMetrics() : device_(1, 1, QImage::Format_ARGB32) {
    const int dotsPerMeter = qRound(kMeasureDpi / 0.0254);
    device_.setDotsPerMeterX(dotsPerMeter);
    device_.setDotsPerMeterY(dotsPerMeter);
}

const QFontMetricsF& TextMetrics::metrics(const FontSpec& font) {
    if (last_ < cache_.size() && cache_[last_].first == font) {
        return cache_[last_].second;
    }
    for (std::size_t i = 0; i < cache_.size(); ++i) {
        if (cache_[i].first == font) {
            last_ = i;
            return cache_[i].second;
        }
    }
    cache_.emplace_back(font, QFontMetricsF(toQFont(font), &device_));
    last_ = cache_.size() - 1;
    return cache_.back().second;
}

double TextMetrics::width(const QString& text, const FontSpec& font) {
    return metrics(font).horizontalAdvance(text) * kMmPerMeasureUnit;
}

double TextMetrics::lineSpacing(const FontSpec& font) {
    return metrics(font).lineSpacing() * kMmPerMeasureUnit;
}

QStringList TextMetrics::wrap(const QString& text, double width, const FontSpec& font) {
    const QFontMetricsF& fm = metrics(font);
    const double limit = width / kMmPerMeasureUnit + 1e-6;
    QStringList lines;
    QString normalized = text;
    normalized.remove(u'\r');
    for (const QString& paragraph : normalized.split(u'\n')) {
        qsizetype pos = 0;
        if (paragraph.isEmpty()) {
            lines.append(QString());
            continue;
        }
        while (pos < paragraph.size()) {
            const qsizetype rest = paragraph.size() - pos;
            if (fm.horizontalAdvance(paragraph.mid(pos)) <= limit) {
                lines.append(paragraph.mid(pos));
                break;
            }
            // The longest prefix that fits; at least one character, so that
            // a column narrower than a letter still makes progress.
            qsizetype lo = 1;
            qsizetype hi = rest - 1;
            while (lo < hi) {
                const qsizetype mid = (lo + hi + 1) / 2;
                if (fm.horizontalAdvance(paragraph.mid(pos, mid)) <= limit) {
                    lo = mid;
                } else {
                    hi = mid - 1;
                }
            }
            lines.append(paragraph.mid(pos, lo));
            pos += lo;
        }
    }
    return lines;
}

}  // namespace velna::report
