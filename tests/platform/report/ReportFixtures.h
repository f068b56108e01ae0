#pragma once

#include "platform/data/DataSet.h"
#include "platform/report/Model.h"
#include "platform/report/Page.h"
#include "platform/report/Paginator.h"
#include "platform/report/Render.h"
#include "platform/report/TextMetrics.h"

#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QtMath>

#include <algorithm>
#include <cmath>

#include <vector>

namespace velna::report::test {

inline data::DataSet makeData(std::vector<data::FieldDef> fields,
                              const std::vector<std::vector<QVariant>>& rows) {
    data::DataSet set(std::move(fields));
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            set.appendValue(static_cast<int>(c), row[c]);
        }
    }
    set.finishLoading();
    return set;
}

inline data::FieldDef textField(const char* name) {
    return {QString::fromLatin1(name), data::FieldType::String, 40, 0, 0};
}
inline data::FieldDef numberField(const char* name) {
    return {QString::fromLatin1(name), data::FieldType::Double, 0, 12, 3};
}
inline data::FieldDef intField(const char* name) {
    return {QString::fromLatin1(name), data::FieldType::Int64, 0, 18, 0};
}

template <class T>
std::vector<const T*> itemsOf(const Page& page, QStringView source) {
    std::vector<const T*> out;
    for (const PageItem& item : page.items) {
        if (const auto* typed = std::get_if<T>(&item); typed && typed->source == source) {
            out.push_back(typed);
        }
    }
    return out;
}

inline QStringList textsOf(const Page& page, QStringView source) {
    QStringList out;
    for (const TextItem* t : itemsOf<TextItem>(page, source)) {
        out.append(t->text);
    }
    return out;
}

// Every text of the page, top to bottom (left to right on a line).
inline QStringList pageTexts(const Page& page) {
    std::vector<const TextItem*> texts;
    for (const PageItem& item : page.items) {
        if (const auto* t = std::get_if<TextItem>(&item)) {
            texts.push_back(t);
        }
    }
    std::stable_sort(texts.begin(), texts.end(), [](const TextItem* a, const TextItem* b) {
        return a->rect.top() < b->rect.top() - 1e-9 ||
               (std::abs(a->rect.top() - b->rect.top()) < 1e-9 && a->rect.left() < b->rect.left());
    });
    QStringList out;
    for (const TextItem* t : texts) {
        out.append(t->text);
    }
    return out;
}

// All pages of a run.
inline std::vector<Page> allPages(Report& report, RunOptions options = {}) {
    Paginator pages(report, std::move(options));
    std::vector<Page> out;
    for (int i = 0; const Page* p = pages.page(i); ++i) {
        out.push_back(*p);
    }
    return out;
}

// Texts that do not stay in their box: wider than the box they print in (the
// device would cut them), or running into another text on the same line (an
// auto-sized text grows over its neighbour). Empty when every text keeps to
// its place. Needs a QGuiApplication, to measure.
inline QStringList textsPastTheirBox(const Page& page) {
    static TextMetrics metrics;
    constexpr double kTolerance = 0.01;
    struct Extent {
        const TextItem* item;
        double left;
        double right;
    };
    std::vector<Extent> extents;
    QStringList faults;
    for (const PageItem& item : page.items) {
        const auto* t = std::get_if<TextItem>(&item);
        if (t == nullptr) {
            continue;
        }
        const double w = metrics.width(t->text, t->font);
        if (w > t->rect.width() + kTolerance) {
            faults.append(QStringLiteral("page %1: %2 \"%3\" is %4 mm wide in a box of %5 mm")
                              .arg(page.number)
                              .arg(t->source, t->text)
                              .arg(w, 0, 'f', 2)
                              .arg(t->rect.width(), 0, 'f', 2));
        }
        double left = t->rect.left();
        if (t->align == HAlign::Right) {
            left = t->rect.right() - w;
        } else if (t->align == HAlign::Center) {
            left = t->rect.center().x() - w / 2;
        }
        extents.push_back({t, left, left + w});
    }
    for (std::size_t i = 0; i < extents.size(); ++i) {
        for (std::size_t j = i + 1; j < extents.size(); ++j) {
            const Extent& a = extents[i];
            const Extent& b = extents[j];
            const bool sameLine = a.item->rect.top() < b.item->rect.bottom() - kTolerance &&
                                  b.item->rect.top() < a.item->rect.bottom() - kTolerance;
            if (sameLine && a.left < b.right - kTolerance && b.left < a.right - kTolerance) {
                faults.append(QStringLiteral("page %1: %2 \"%3\" runs into %4 \"%5\"")
                                  .arg(page.number)
                                  .arg(a.item->source, a.item->text, b.item->source, b.item->text));
            }
        }
    }
    return faults;
}

// Where a text's ink runs from and to, as the renderers align it.
inline std::pair<double, double> textExtent(const TextItem& t, TextMetrics& metrics) {
    const double w = metrics.width(t.text, t.font);
    double left = t.rect.left();
    if (t.align == HAlign::Right) {
        left = t.rect.right() - w;
    } else if (t.align == HAlign::Center) {
        left = t.rect.center().x() - w / 2;
    }
    return {left, left + w};
}

// The texts of a page that print something (not blank).
inline std::vector<const TextItem*> printedTexts(const Page& page) {
    std::vector<const TextItem*> texts;
    for (const PageItem& item : page.items) {
        const auto* t = std::get_if<TextItem>(&item);
        if (t != nullptr && !t->text.trimmed().isEmpty()) {
            texts.push_back(t);
        }
    }
    return texts;
}

// Glyphs drawn outside their component's box: each text of the page drawn
// alone, as the renderer draws it (its clip included), at `dpi` dots per inch,
// and any ink found beyond its box by more than `tolerance` mm (a pixel's
// antialiasing) reported with how far it reaches. Empty when every glyph keeps
// to its box. At the default 288 dpi every size the layouts use, quarter
// points included, is a whole number of pixels (four a point), so what is
// seen is the layout and not a device's rounding of its font sizes. Needs a
// QGuiApplication.
inline QStringList glyphsOutsideTheirBox(const Page& page, double dpi = 288,
                                         double tolerance = 0.1) {
    static TextMetrics metrics;
    const double k = dpi / 25.4;
    QStringList faults;
    for (const TextItem* t : printedTexts(page)) {
        // As far as the text could reach, cut or not, with room around it.
        const auto [left, right] = textExtent(*t, metrics);
        const QRectF area(QPointF(std::min(left, t->rect.left()) - 3, t->rect.top() - 3),
                          QPointF(std::max(right, t->rect.right()) + 3, t->rect.bottom() + 3));
        QImage image(qCeil(area.width() * k), qCeil(area.height() * k),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(qRound(k * 1000));
        image.setDotsPerMeterY(qRound(k * 1000));
        image.fill(Qt::transparent);
        Page alone;
        alone.number = page.number;
        alone.size = page.size;
        alone.items.emplace_back(*t);
        {
            QPainter painter(&image);
            painter.translate(-area.left() * k, -area.top() * k);
            paintPage(painter, alone, k);
        }
        const QRectF allowed((t->rect.left() - area.left() - tolerance) * k,
                             (t->rect.top() - area.top() - tolerance) * k,
                             (t->rect.width() + 2 * tolerance) * k,
                             (t->rect.height() + 2 * tolerance) * k);
        QRect outside;
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if (qAlpha(line[x]) > 64 && !allowed.contains(x + 0.5, y + 0.5)) {
                    outside |= QRect(x, y, 1, 1);
                }
            }
        }
        if (!outside.isEmpty()) {
            faults.append(QStringLiteral("page %1: %2 \"%3\" draws from %4 to %5 mm, its box "
                                         "from %6 to %7 mm")
                              .arg(page.number)
                              .arg(t->source, t->text.left(40))
                              .arg(area.left() + outside.left() / k, 0, 'f', 2)
                              .arg(area.left() + (outside.right() + 1) / k, 0, 'f', 2)
                              .arg(t->rect.left(), 0, 'f', 2)
                              .arg(t->rect.right(), 0, 'f', 2));
        }
    }
    return faults;
}

// Texts that come nearer than `gap` to a side border of the bordered cell
// they print in (the narrowest bordered rectangle around the middle of the
// text): a figure that touches its cell's borders reads as cut. A centred text
// in a cell narrower than `narrowCell` must also stand on the cell's centre,
// within `offCentre`. Empty when every text keeps its place. Needs a
// QGuiApplication, to measure.
inline QStringList textsTouchingTheirCell(const Page& page, double gap = 0.6,
                                          double narrowCell = 40, double offCentre = 0.3) {
    static TextMetrics metrics;
    QStringList faults;
    for (const TextItem* t : printedTexts(page)) {
        const auto [left, right] = textExtent(*t, metrics);
        const QPointF middle((left + right) / 2, t->rect.center().y());
        const RectItem* cell = nullptr;
        for (const PageItem& other : page.items) {
            const auto* r = std::get_if<RectItem>(&other);
            if (r != nullptr && r->pen && r->rect.width() > 0 && r->rect.contains(middle) &&
                (cell == nullptr || r->rect.width() < cell->rect.width())) {
                cell = r;
            }
        }
        if (cell == nullptr) {
            continue;
        }
        const double room = std::min(left - cell->rect.left(), cell->rect.right() - right);
        if (room < gap - 1e-6) {
            faults.append(QStringLiteral("page %1: %2 \"%3\" is %4 mm from a border of %5")
                              .arg(page.number)
                              .arg(t->source, t->text)
                              .arg(room, 0, 'f', 2)
                              .arg(cell->source));
        }
        const double off = middle.x() - cell->rect.center().x();
        if (t->align == HAlign::Center && cell->rect.width() < narrowCell &&
            std::abs(off) > offCentre) {
            faults.append(QStringLiteral("page %1: %2 \"%3\" stands %4 mm off the centre of %5")
                              .arg(page.number)
                              .arg(t->source, t->text)
                              .arg(off, 0, 'f', 2)
                              .arg(cell->source));
        }
    }
    return faults;
}

// Texts of one row that stand on different baselines: two texts of one point
// size whose lines overlap by most of their height and that stand near each
// other (no more than `near` mm apart) must share their baseline.
// Empty when every row is level. Needs a QGuiApplication, to measure.
inline QStringList rowsOffTheirBaseline(const Page& page, double near = 20,
                                        double tolerance = 0.05) {
    static TextMetrics metrics;
    struct Placed {
        const TextItem* item;
        double left;
        double right;
        double baseline;
    };
    std::vector<Placed> texts;
    for (const PageItem& item : page.items) {
        if (const auto* t = std::get_if<TextItem>(&item); t && !t->text.trimmed().isEmpty()) {
            const auto [left, right] = textExtent(*t, metrics);
            texts.push_back({t, left, right, t->rect.top() + metrics.ascent(t->font)});
        }
    }
    QStringList faults;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        for (std::size_t j = i + 1; j < texts.size(); ++j) {
            const Placed& a = texts[i];
            const Placed& b = texts[j];
            if (a.item->font.pointSize != b.item->font.pointSize) {
                continue;
            }
            const double overlap = std::min(a.item->rect.bottom(), b.item->rect.bottom()) -
                                   std::max(a.item->rect.top(), b.item->rect.top());
            const double apart = std::max(a.left, b.left) - std::min(a.right, b.right);
            if (overlap < 0.6 * std::min(a.item->rect.height(), b.item->rect.height()) ||
                apart > near || std::abs(a.baseline - b.baseline) <= tolerance) {
                continue;
            }
            faults.append(QStringLiteral("page %1: %2 \"%3\" stands %4 mm off the baseline of "
                                         "%5 \"%6\"")
                              .arg(page.number)
                              .arg(a.item->source, a.item->text)
                              .arg(b.baseline - a.baseline, 0, 'f', 2)
                              .arg(b.item->source, b.item->text));
        }
    }
    return faults;
}

// What breaks widow and orphan control on a page, or empty: a group header
// as the last band of the body, or a group footer as the first band after the
// page header and the headers reprinted under it. Items name their component,
// which names its band.
inline QString widowOrOrphan(const Page& page, const Report& report) {
    std::vector<const Band*> bands;
    for (const PageItem& item : page.items) {
        const QString& source =
            std::visit([](const auto& it) -> const QString& { return it.source; }, item);
        const Component* c = report.component(source);
        const Band* band = c == nullptr ? nullptr : &c->band();
        if (band != nullptr && band->kind() != BandKind::PageHeader &&
            band->kind() != BandKind::PageFooter && (bands.empty() || bands.back() != band)) {
            bands.push_back(band);
        }
    }
    for (const Band* band : bands) {
        if (band->kind() == BandKind::GroupFooter) {
            return QStringLiteral("page %1 opens with the footer %2")
                .arg(page.number)
                .arg(band->name);
        }
        if (band->kind() != BandKind::GroupHeader) {
            break;
        }
    }
    if (!bands.empty() && bands.back()->kind() == BandKind::GroupHeader) {
        return QStringLiteral("page %1 ends with the header %2")
            .arg(page.number)
            .arg(bands.back()->name);
    }
    return {};
}

// A4 with the default 6.35 mm margins, a 20 mm page header ("Cabeçalho") and a
// 10 mm page footer with the page number: 254.3 mm of body per page, so
// exactly 25 bands of 10 mm.
inline void addPageFrame(Report& report) {
    Band& header = report.addPageHeader(20, QStringLiteral("pageHeader"));
    auto& title = header.add<Label>(QStringLiteral("headerLabel"));
    title.caption = QStringLiteral("Cabeçalho");
    title.setGeometry(0, 2, 50, 5);
    Band& footer = report.addPageFooter(10, QStringLiteral("pageFooter"));
    auto& number = footer.add<SystemVariable>(QStringLiteral("pageNumber"));
    number.variable = SystemVariable::Variable::PageNumber;
    number.setGeometry(150, 1, 40, 4);
}

inline constexpr double kBodyTop = 6.35 + 20;
inline constexpr double kFooterTop = 297 - 6.35 - 10;

}  // namespace velna::report::test
