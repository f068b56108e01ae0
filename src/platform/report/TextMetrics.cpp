#include "TextMetrics.h"

#include <cmath>
#include <mutex>

namespace velna::report {

namespace {

// Fonts are measured at an em of 2048 pixels, the design grid of Arial and its
// metric twins, so advances are the design widths and not rounded to the pixels
// of any device.
constexpr int kMeasureEm = 2048;

void ensureSubstitutions() {
    static std::once_flag once;
    std::call_once(once, [] {
        // fontconfig maps Arial to Liberation Sans on Debian; the substitution
        // covers a system whose fontconfig does not.
        QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    });
}

// Characters whose width depends on their neighbours (marks, surrogate halves).
bool standsAlone(QChar c) {
    return c.unicode() < 0x300 || (!c.isMark() && !c.isSurrogate());
}

}  // namespace

QFont toQFont(const FontSpec& fontSpec) {
    ensureSubstitutions();
    QFont font(fontSpec.family);
    font.setPointSizeF(fontSpec.pointSize);
    font.setBold(fontSpec.bold);
    font.setItalic(fontSpec.italic);
    font.setUnderline(fontSpec.underline);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    return font;
}

// One font's metrics with the advances of the characters met so far, in
// millimetres.
struct TextMetrics::Face {
    explicit Face(const FontSpec& s)
        : fontSpec(s), metrics(measuredFont(s)), mmPerUnit(ptToMm(s.pointSize) / kMeasureEm) {
        latin.fill(-1);
    }

    static QFont measuredFont(const FontSpec& s) {
        QFont f = toQFont(s);
        f.setPixelSize(kMeasureEm);
        return f;
    }

    double advance(QChar c) {
        const char16_t u = c.unicode();
        if (u < latin.size()) {
            double& a = latin[u];
            if (a < 0) {
                a = metrics.horizontalAdvance(c) * mmPerUnit;
            }
            return a;
        }
        auto it = others.find(u);
        if (it == others.end()) {
            it = others.insert(u, metrics.horizontalAdvance(c) * mmPerUnit);
        }
        return it.value();
    }

    double width(QStringView text) {
        double w = 0;
        for (const QChar c : text) {
            if (!standsAlone(c)) {
                return metrics.horizontalAdvance(text.toString()) * mmPerUnit;
            }
            w += advance(c);
        }
        return w;
    }

    FontSpec fontSpec;
    QFontMetricsF metrics;
    double mmPerUnit;
    std::array<double, 256> latin;
    QHash<char16_t, double> others;
};

TextMetrics::TextMetrics() = default;
TextMetrics::~TextMetrics() = default;

TextMetrics::Face& TextMetrics::face(const FontSpec& font) {
    if (last_ < faces_.size() && faces_[last_]->fontSpec == font) {
        return *faces_[last_];
    }
    for (std::size_t i = 0; i < faces_.size(); ++i) {
        if (faces_[i]->fontSpec == font) {
            last_ = i;
            return *faces_[i];
        }
    }
    faces_.push_back(std::make_unique<Face>(font));
    last_ = faces_.size() - 1;
    return *faces_.back();
}

double TextMetrics::width(const QString& text, const FontSpec& font) {
    return face(font).width(text);
}

double TextMetrics::lineSpacing(const FontSpec& font) {
    Face& f = face(font);
    return f.metrics.lineSpacing() * f.mmPerUnit;
}

double TextMetrics::ascent(const FontSpec& font) {
    Face& f = face(font);
    return f.metrics.ascent() * f.mmPerUnit;
}

QStringList TextMetrics::wrap(const QString& text, double width, const FontSpec& font) {
    Face& f = face(font);
    const double limit = width + 1e-9;
    QStringList lines;
    QString normalized = text;
    normalized.remove(u'\r');
    for (const QString& paragraph : normalized.split(u'\n')) {
        if (f.width(paragraph) <= limit) {
            lines.append(paragraph);
            continue;
        }
        qsizetype start = 0;
        while (start < paragraph.size()) {
            // The longest run that fits; at least one character, so that a
            // column narrower than a letter still makes progress.
            qsizetype end = start;
            double w = 0;
            while (end < paragraph.size()) {
                const QChar c = paragraph[end];
                const double next =
                    standsAlone(c) ? w + f.advance(c)
                                   : f.width(QStringView(paragraph).mid(start, end + 1 - start));
                if (next > limit && end > start) {
                    break;
                }
                w = next;
                ++end;
            }
            // Never leave a mark or a low surrogate at the head of a line.
            while (end < paragraph.size() && !standsAlone(paragraph[end]) && end > start + 1) {
                --end;
            }
            lines.append(paragraph.mid(start, end - start));
            start = end;
        }
    }
    return lines;
}

}  // namespace velna::report
