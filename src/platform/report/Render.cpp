#include "Render.h"

#include "Errors.h"
#include "Paginator.h"
#include "PdfWriter.h"
#include "TextBox.h"
#include "TextMetrics.h"

#include "platform/data/OutputFile.h"

#include <QGlyphRun>
#include <QHash>
#include <QPainter>

#include <cmath>
#include <utility>
#include <vector>

namespace velna::report {

namespace {

// Sets texts as the painter's own drawText does (one line from the box's
// top, aligned in it, clipped to it only when it does not fit) but lays each
// text out once: a map repeats most of its texts (captions, sides, SIFs,
// destinations, lots) on every page, and laying out is most of the cost of a
// text. The glyphs and their positions are the same as drawText's; the PDF
// writer embeds the same fonts with the same character map.
class TextSetter {
  public:
    void draw(QPainter& painter, const FontSpec& face, const QRectF& box, HAlign align,
              const QString& text) {
        if (text.isEmpty()) {
            return;
        }
        const int font = fontIndex(face);
        if (font != currentFont_ || &painter != painter_) {
            painter.setFont(fonts_[static_cast<size_t>(font)].second);
            currentFont_ = font;
            painter_ = &painter;
        }
        painter.setPen(face.color);
        const Key key{font, text};
        auto it = set_.constFind(key);
        if (it == set_.constEnd()) {
            // Unbounded growth would hold every distinct text of a long run.
            if (set_.size() >= kMaxTexts) {
                set_.clear();
            }
            it = set_.insert(key, layOut(painter, text));
        }
        const SetText& s = it.value();
        const double x = alignedX(box, align, s.advance);
        const bool clip = !box.contains(QRectF(x, box.y(), s.width, s.height));
        if (clip) {
            painter.save();
            painter.setClipRect(box, Qt::IntersectClip);
        }
        for (const QGlyphRun& run : s.runs) {
            painter.drawGlyphRun(QPointF(x, box.y()), run);
        }
        if (clip) {
            painter.restore();
        }
    }

    // The painter's font may have changed under the setter.
    void forgetFont() { currentFont_ = -1; }

  private:
    using SetText = LineLayout;
    using Key = std::pair<int, QString>;
    static constexpr qsizetype kMaxTexts = 20000;

    int fontIndex(const FontSpec& face) {
        for (size_t i = 0; i < fonts_.size(); ++i) {
            if (fonts_[i].first == face) {
                return static_cast<int>(i);
            }
        }
        fonts_.emplace_back(face, toQFont(face));
        return static_cast<int>(fonts_.size() - 1);
    }

    // Laid out with the painter's font for its device.
    static SetText layOut(QPainter& painter, const QString& text) {
        return layOutLine(text, painter.font(), painter.device(), painter.layoutDirection());
    }

    std::vector<std::pair<FontSpec, QFont>> fonts_;
    QHash<Key, SetText> set_;
    int currentFont_ = -1;
    const QPainter* painter_ = nullptr;
};

void paintPageWith(QPainter& painter, const Page& page, double k, TextSetter& texts);

PageSource sourceOf(Paginator& pages) {
    return [&pages](int index) { return pages.page(index); };
}

// Files and print jobs go through our own PDF writer, which sets the texts as
// the painter does at the same resolution.
void writeAll(const PageSource& pages, QIODevice& device, const PdfOptions& options,
              const std::function<void(int)>& written) {
    PdfWriter writer(device, {options.title, options.creator}, options.resolution);
    for (int i = 0;; ++i) {
        const Page* page = pages(i);
        if (page == nullptr) {
            break;
        }
        writer.addPage(*page);
        if (written) {
            written(i);
        }
    }
    writer.finish();
}

}  // namespace

namespace {

void paintPageWith(QPainter& painter, const Page& page, double k, TextSetter& texts) {
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    texts.forgetFont();
    for (const PageItem& item : page.items) {
        if (const auto* text = std::get_if<TextItem>(&item)) {
            texts.draw(painter, text->font, textBox(text->rect, text->align, text->fixedWidth, k),
                       text->align, text->text);
        } else if (const auto* rect = std::get_if<RectItem>(&item)) {
            // One path for fill and border keeps a PDF small.
            if (rect->pen) {
                painter.setPen(QPen(rect->pen->color, rect->pen->width * k, Qt::SolidLine,
                                    Qt::SquareCap, Qt::MiterJoin));
            } else {
                painter.setPen(Qt::NoPen);
            }
            painter.setBrush(rect->fill ? QBrush(*rect->fill) : QBrush(Qt::NoBrush));
            painter.drawRect(scaled(rect->rect, k));
        } else if (const auto* line = std::get_if<LineItem>(&item)) {
            painter.setPen(QPen(line->pen.color, line->pen.width * k, Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(line->from * k, line->to * k);
        } else if (const auto* image = std::get_if<ImageItem>(&item)) {
            painter.save();
            painter.setClipRect(scaled(image->clip, k), Qt::IntersectClip);
            painter.drawImage(scaled(image->rect, k), image->image);
            painter.restore();
        }
    }
    painter.restore();
}

}  // namespace

void paintPage(QPainter& painter, const Page& page, double k) {
    TextSetter texts;
    paintPageWith(painter, page, k, texts);
}

QImage pageImage(const Page& page, double dpi, const QColor& paper) {
    const double k = dpi / 25.4;
    QImage image(static_cast<int>(std::ceil(page.size.width() * k)),
                 static_cast<int>(std::ceil(page.size.height() * k)),
                 QImage::Format_ARGB32_Premultiplied);
    const int dotsPerMeter = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(paper);
    QPainter painter(&image);
    paintPage(painter, page, k);
    painter.end();
    return image;
}

void writePdf(Paginator& pages, QIODevice& device, const PdfOptions& options) {
    PdfOptions named = options;
    if (named.title.isEmpty()) {
        named.title = pages.report().documentName;
    }
    std::function<void(int)> written;
    if (options.releasePages) {
        written = [&pages](int i) { pages.releasePagesBefore(i + 1); };
    }
    writeAll(sourceOf(pages), device, named, written);
}

void writePdf(Paginator& pages, const QString& path, const PdfOptions& options) {
    try {
        data::OutputFile file(path);
        writePdf(pages, file.device(), options);
        file.commit();
    } catch (const data::FileError& e) {
        throw ReportError(e.message());
    }
}

void writePdf(const PageSource& pages, QIODevice& device, const PdfOptions& options) {
    writeAll(pages, device, options, {});
}

int printPdf(const PageSource& pages, const PrintJob& job, const PdfOptions& options,
             const std::function<void()>& checkpoint, const std::function<void(int)>& written) {
    PrintSpool spool(job);
    writeAll(pages, spool.device(), options, written);
    return spool.submit(checkpoint);
}

}  // namespace velna::report
