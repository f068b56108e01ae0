/*
 * Turns pages of texts, rectangles, lines and pictures into PDF objects on a device. A page is
 * checked as a whole, then its items are written as operators into a memory buffer, which goes out
 * compressed as one stream followed by the page object. Pictures go to the file while the page is
 * being drawn, whereas fonts, the resource dictionary, the page tree and the catalog wait for
 * finish(), when what the pages used is known. The draw methods share a record of the current
 * graphics state and a flag for an open text object, and both must agree with the operators
 * already in the buffer. Pages are added first, in reading order, and finish() comes last.
 */
#include "PdfWriter.h"

#include "Errors.h"
#include "PdfFonts.h"
#include "PdfImages.h"
#include "PdfObjects.h"
#include "PdfText.h"
#include "TextBox.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QPageSize>
#include <QRandomGenerator>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace velna::report {

using namespace pdf;

namespace {

// Leaves a rectangle as the current path without painting it; the caller appends the operator that
// uses it, such as "f", "S", "B" or "W n".
void appendRect(Bytes& c, const QRectF& r) {
    appendNumber(c, r.x());
    c.append(' ');
    appendNumber(c, r.y());
    c.append(' ');
    appendNumber(c, r.width());
    c.append(' ');
    appendNumber(c, r.height());
    c.append(" re ");
}

// Graphics state as the content stream has it, so that each operator is
// written only when it changes something.
struct State {
    // The initial values are those a PDF page starts with: black, opaque, line width 1, fill mode.
    // Were one to differ, a first item wanting the real default would get a needless operator, or
    // one wanting the wrong default would get none.
    QRgb fill = qRgb(0, 0, 0);
    QRgb stroke = qRgb(0, 0, 0);
    double lineWidth = 1;
    // No font index is -1, so the first text of a page writes its Tf operator; PDF has no default
    // font to fall back on.
    int font = -1;
    double size = 0;
    int fillAlpha = 255;
    int strokeAlpha = 255;
    int renderMode = 0;  // of the texts: fill, or fill and stroke
};

// font's rule thickness wider), as Qt's own PDF engine makes them up.
constexpr double kSyntheticSlant = 0.3;

// A colour's three components, then the operator that sets it.
void appendColor(Bytes& c, QRgb rgb, const char* op) {
    // PDF takes components from 0 to 1, so a red of 51 is written as 0.2.
    appendNumber(c, qRed(rgb) / 255.0, 3);
    c.append(' ');
    appendNumber(c, qGreen(rgb) / 255.0, 3);
    c.append(' ');
    appendNumber(c, qBlue(rgb) / 255.0, 3);
    c.append(op);
}

}  // namespace

// The writer: the pages' content streams, the resources they share and the
// document's catalog, page tree and information; the objects and streams,
// texts, fonts and pictures are in their own parts (Pdf*.h).
class PdfWriter::Impl {
  public:
    Impl(QIODevice& device, Info info, int resolution)
        : info_(std::move(info)),
          resolution_(resolution),
          k_(resolution / kMmPerInch),
          file_(device, kFirstFree),
          setter_(file_, resolution) {}

    void addPage(const Page& page);
    void finish();
    int pageCount() const { return static_cast<int>(pages_.size()); }

  private:
    // Fixed object numbers, so that pages can refer to the page tree and the resources before
    // these are written. The strings "2 0 R" and "3 0 R" in addPage() and finish() spell kPages
    // and kResources out and must change with them; numbers handed out while writing start at
    // kFirstFree.
    static constexpr int kCatalog = 1;
    static constexpr int kPages = 2;
    static constexpr int kResources = 3;
    static constexpr int kInfo = 4;
    static constexpr int kFirstFree = 5;

    // Each picture is written once, however many pages show it.
    QByteArray imageFor(const QImage& image) {
        // The cache key is shared by copies of a QImage but not by equal pictures loaded
        // separately, which are therefore written twice.
        const auto it = images_.constFind(image.cacheKey());
        if (it != images_.constEnd()) {
            return it.value();
        }
        const int object = writeImage(file_, deflater_, image);
        // Numbered by the pictures already listed, so the first is /Im0. The name is recorded
        // after writeImage() returns; if that throws, no later page refers to a missing object.
        const QByteArray name = "/Im" + QByteArray::number(xobjects_.size());
        xobjects_.emplace_back(name, object);
        images_.insert(image.cacheKey(), name);
        return name;
    }
    QByteArray alphaState(int alpha, bool stroke);

    void drawText(const TextItem& item);
    void drawRect(const RectItem& item);
    void drawLine(const LineItem& item);
    void drawImage(const ImageItem& item);
    // Path, clip and q/Q operators may not stand inside a text object, so whatever writes one
    // calls this first. Consecutive texts that fit their boxes share one BT … ET pair.
    void endText() {
        if (inText_) {
            c_.append("ET\n");
            inText_ = false;
        }
    }
    void setFill(const QColor& color);
    void setStroke(const QColor& color, double width);

    Info info_;
    int resolution_;
    double k_;  // device units per millimetre
    // Declared before setter_, which is constructed with a reference to it; members are
    // initialised in this order.
    ObjectFile file_;
    Deflater deflater_;
    TextSetter setter_;
    std::vector<int> pages_;

    // Size of the last page, kept with its size in points so that a run of equal pages looks the
    // paper up once. A default QSizeF is negative, so the first accepted page never matches it.
    QSizeF paperMm_;
    QSize paperPt_;
    // The content stream of the page being written, and its state.
    Bytes c_;
    State state_;
    // Kept out of State because q and Q do not save or restore text objects: drawText() puts the
    // saved State back after a clip, and this flag must not go back with it.
    bool inText_ = false;

    QHash<qint64, QByteArray> images_;
    std::vector<std::pair<QByteArray, int>> xobjects_;
    // Keyed by alpha and by whether it is for strokes, since fill and stroke opacity are separate
    // PDF parameters.
    std::map<std::pair<int, bool>, QByteArray> alphaStates_;
    bool needsVersion16_ = false;
};

// Only names the state and remembers it; finish() writes the dictionary entry. A fill alpha of 128
// gives /AF128, the same alpha for strokes /AS128.
QByteArray PdfWriter::Impl::alphaState(int alpha, bool stroke) {
    auto it = alphaStates_.find({alpha, stroke});
    if (it == alphaStates_.end()) {
        it = alphaStates_
                 .emplace(std::pair{alpha, stroke},
                          (stroke ? "/AS" : "/AF") + QByteArray::number(alpha))
                 .first;
    }
    return it->second;
}

void PdfWriter::Impl::setFill(const QColor& color) {
    // rgb() leaves the alpha out (it reads as opaque), so colour and opacity are compared and
    // written separately.
    const QRgb rgb = color.rgb();
    if (rgb != state_.fill) {
        appendColor(c_, rgb, " rg\n");
        state_.fill = rgb;
    }
    if (color.alpha() != state_.fillAlpha) {
        c_.append(alphaState(color.alpha(), false)).append(" gs\n");
        state_.fillAlpha = color.alpha();
    }
}

// `width` is in device units: pens are multiplied by k_ before the call, while a made-up bold's
// stroke comes from the text setter and is passed as it is.
void PdfWriter::Impl::setStroke(const QColor& color, double width) {
    const QRgb rgb = color.rgb();
    if (rgb != state_.stroke) {
        appendColor(c_, rgb, " RG\n");
        state_.stroke = rgb;
    }
    if (color.alpha() != state_.strokeAlpha) {
        c_.append(alphaState(color.alpha(), true)).append(" gs\n");
        state_.strokeAlpha = color.alpha();
    }
    if (width != state_.lineWidth) {
        appendNumber(c_, width);
        c_.append(" w\n");
        state_.lineWidth = width;
    }
}

void PdfWriter::Impl::drawText(const TextItem& item) {
    if (item.text.isEmpty() || item.font.color.alpha() == 0) {
        return;
    }
    const QRectF box = textBox(item.rect, item.align, item.fixedWidth, k_);
    const SetText& s = setter_.setText(item.font, item.text);
    const double x = alignedX(box, item.align, s.advance);
    // The advance places the text, but the laid-out width and height decide whether it fits.
    const bool clip = !box.contains(QRectF(x, box.y(), s.width, s.height));
    // Copied before anything is set for this text, so that it describes what Q brings back.
    const State saved = state_;
    if (clip) {
        // The text object left open by an earlier text must close before q, or the clip path would
        // fall inside it.
        endText();
        c_.append("q ");
        appendRect(c_, box);
        c_.append("W n\n");
    }
    setFill(item.font.color);
    bool underline = false;
    for (const SetRun& r : s.runs) {
        if (!inText_) {
            c_.append("BT\n");
            inText_ = true;
        }
        // Font and size go together in one Tf, so a change of either writes both.
        if (r.font != state_.font || r.size != state_.size) {
            c_.append(setter_.fonts()[static_cast<size_t>(r.font)].resource).append(' ');
            appendNumber(c_, r.size, 3);
            c_.append(" Tf\n");
            state_.font = r.font;
            state_.size = r.size;
        }
        // Mode 2 fills and strokes the glyphs, which thickens them; the stroke takes the text's
        // own colour. The mode stays set in the stream, so a later regular run has to write 0
        // again.
        const int renderMode = r.syntheticBold ? 2 : 0;
        if (r.syntheticBold) {
            setStroke(item.font.color, r.boldStroke);
        }
        if (renderMode != state_.renderMode) {
            c_.append(renderMode == 2 ? "2 Tr\n" : "0 Tr\n");
            state_.renderMode = renderMode;
        }
        // The page's frame has y downwards, which would turn glyphs upside down; the -1 flips them
        // back. With the slant, a point 100 units above the baseline moves 30 to the right.
        if (r.syntheticItalic) {
            c_.append("1 0 ");
            appendNumber(c_, kSyntheticSlant, 4);
            c_.append(" -1 ");
        } else {
            c_.append("1 0 0 -1 ");
        }
        // Tm sets an absolute position, so a run does not depend on where the one before it ended.
        appendNumber(c_, x + r.origin.x());
        c_.append(' ');
        appendNumber(c_, box.y() + r.origin.y());
        c_.append(" Tm ");
        c_.append(r.show);
        underline = underline || r.underline;
    }
    // Underlines are filled rectangles, hence paths, and wait until the glyphs are done and the
    // text object is closed. They use the fill colour set above and, being drawn before Q, are
    // clipped with the text.
    if (underline) {
        endText();
        for (const SetRun& r : s.runs) {
            if (r.underline) {
                appendRect(c_, QRectF(x + r.origin.x(),
                                      box.y() + r.origin.y() + r.underlineAt - r.underlineWidth / 2,
                                      r.underlineLength, r.underlineWidth));
                c_.append("f\n");
            }
        }
    }
    if (clip) {
        endText();
        c_.append("Q\n");
        // Q has undone the colours, font, width and mode set since q; without this the record
        // would claim them still in force and the next item would omit operators it needs.
        state_ = saved;
    }
}

void PdfWriter::Impl::drawRect(const RectItem& item) {
    // A fully transparent pen or fill counts as absent, so a rectangle with neither leaves no
    // trace in the stream.
    const bool stroke = item.pen && item.pen->color.alpha() != 0;
    const bool fill = item.fill && item.fill->alpha() != 0;
    if (!stroke && !fill) {
        return;
    }
    endText();
    if (fill) {
        setFill(*item.fill);
    }
    if (stroke) {
        setStroke(item.pen->color, item.pen->width * k_);
    }
    appendRect(c_, scaled(item.rect, k_));
    // With both pen and fill, "B" paints the one path twice over, fill first and border on top.
    c_.append(stroke ? (fill ? "B\n" : "S\n") : "f\n");
}

void PdfWriter::Impl::drawLine(const LineItem& item) {
    if (item.pen.color.alpha() == 0) {
        return;
    }
    endText();
    setStroke(item.pen.color, item.pen.width * k_);
    appendNumber(c_, item.from.x() * k_);
    c_.append(' ');
    appendNumber(c_, item.from.y() * k_);
    c_.append(" m ");
    appendNumber(c_, item.to.x() * k_);
    c_.append(' ');
    appendNumber(c_, item.to.y() * k_);
    c_.append(" l S\n");
}

void PdfWriter::Impl::drawImage(const ImageItem& item) {
    if (item.image.isNull()) {
        return;
    }
    endText();
    // May write the picture's object to the file at once; that is possible because the page's own
    // stream is still in c_ and no object is open.
    const QByteArray name = imageFor(item.image);
    const QRectF r = scaled(item.rect, k_);
    // Only the clip and the matrix change between q and Q, neither of which State tracks, so there
    // is nothing to save or restore in it.
    c_.append("q ");
    appendRect(c_, scaled(item.clip, k_));
    c_.append("W n ");
    // PDF draws a picture in a unit square with its top edge at y = 1. The matrix sends that edge
    // to r.y() and the bottom edge, y = 0, to r.y() + r.height(), which puts it upright in the
    // downward frame.
    appendNumber(c_, r.width());
    c_.append(" 0 0 ");
    appendNumber(c_, -r.height());
    c_.append(' ');
    appendNumber(c_, r.x());
    c_.append(' ');
    appendNumber(c_, r.y() + r.height());
    c_.append(" cm ").append(name).append(" Do Q\n");
}

namespace {

// A PDF page is at most 200 inches a side; nothing drawn is farther than a
// kilometre from the paper.
constexpr double kLargestPaperMm = 200 * kMmPerInch;
constexpr double kFarthestMm = 1e6;

// The limit is inclusive and applies to both signs; NaN and infinities fail at isfinite().
bool finite(double v, double limit = kFarthestMm) {
    return std::isfinite(v) && std::abs(v) <= limit;
}
bool finite(const QPointF& p) {
    return finite(p.x()) && finite(p.y());
}
bool finite(const QRectF& r) {
    return finite(r.x()) && finite(r.y()) && finite(r.width()) && finite(r.height());
}

// Whether every number of `item` can be written: a coordinate that is not a
// number would stop a reader at the page, one out of range would be garbage.
bool finiteItem(const PageItem& item) {
    if (const auto* text = std::get_if<TextItem>(&item)) {
        return finite(text->rect) && finite(text->font.pointSize, kLargestPaperMm);
    }
    if (const auto* rect = std::get_if<RectItem>(&item)) {
        // A rectangle without a pen has no width to check.
        return finite(rect->rect) && (!rect->pen || finite(rect->pen->width, kLargestPaperMm));
    }
    if (const auto* line = std::get_if<LineItem>(&item)) {
        return finite(line->from) && finite(line->to) && finite(line->pen.width, kLargestPaperMm);
    }
    // std::get throws std::bad_variant_access for another kind of item, so a kind added to
    // PageItem needs its own check here, and a branch in addPage(), whose loop would pass over it
    // silently.
    const auto& image = std::get<ImageItem>(item);
    return finite(image.rect) && finite(image.clip);
}

}  // namespace

void PdfWriter::Impl::addPage(const Page& page) {
    Bytes& out = file_.out();
    // Refused before a byte of the page is written.
    const QSizeF paper = page.size;
    // Written as a negated conjunction so that NaN is refused too: its comparisons are all false,
    // and the opposite tests joined by || would let it through.
    if (!(paper.width() > 0 && paper.width() <= kLargestPaperMm && paper.height() > 0 &&
          paper.height() <= kLargestPaperMm)) {
        throw ReportError(
            QStringLiteral("A página %1 tem um tamanho de papel inválido; o PDF não foi gravado.")
                .arg(page.number));
    }
    // A loop of its own, ahead of the drawing, because drawing can already write pictures to the
    // file.
    for (const PageItem& item : page.items) {
        if (!finiteItem(item)) {
            throw ReportError(
                QStringLiteral("A página %1 tem uma posição ou medida inválida; o PDF não foi "
                               "gravado.")
                    .arg(page.number));
        }
    }
    if (page.size != paperMm_) {
        // The paper in whole points, as Qt's page sizes give it (A4 is
        // 595 × 842) and as the files had it from the painter.
        paperMm_ = page.size;
        // Paper is looked up upright and turned back afterwards: 297 × 210 mm is sought as 210 ×
        // 297, found as 595 × 842 points and stored as 842 × 595.
        const bool landscape = page.size.width() > page.size.height();
        const QSize points = QPageSize(landscape ? page.size.transposed() : page.size,
                                       QPageSize::Millimeter, {}, QPageSize::FuzzyMatch)
                                 .sizePoints();
        paperPt_ = landscape ? points.transposed() : points;
    }
    const double widthPt = paperPt_.width();
    const double heightPt = paperPt_.height();
    c_.clear();
    // Graphics state does not carry over from one page's content stream to the next, so the record
    // starts afresh as well.
    state_ = State{};
    inText_ = false;
    // Device units, from the paper's top-left corner, y downwards: the pages'
    // own frame, so the items go in as they are.
    appendNumber(c_, 72.0 / resolution_, 6);
    c_.append(" 0 0 ");
    appendNumber(c_, -72.0 / resolution_, 6);
    c_.append(" 0 ");
    appendNumber(c_, heightPt, 4);
    c_.append(" cm\n");
    for (const PageItem& item : page.items) {
        if (const auto* text = std::get_if<TextItem>(&item)) {
            drawText(*text);
        } else if (const auto* rect = std::get_if<RectItem>(&item)) {
            drawRect(*rect);
        } else if (const auto* line = std::get_if<LineItem>(&item)) {
            drawLine(*line);
        } else if (const auto* image = std::get_if<ImageItem>(&item)) {
            drawImage(*image);
        }
    }
    endText();
    // The stream is written in full before the page object is begun, as one indirect object cannot
    // contain another.
    const int contents = file_.newObject();
    file_.writeStream(contents, "/Filter/FlateDecode", deflater_.compress(c_));
    const int object = file_.newObject();
    file_.beginObject(object);
    out.append("<</Type/Page/Parent 2 0 R/MediaBox[0 0 ");
    appendNumber(out, widthPt, 4);
    out.append(' ');
    appendNumber(out, heightPt, 4);
    out.append("]/Resources 3 0 R/Contents ");
    appendInt(out, contents);
    out.append(" 0 R>>");
    file_.endObject();
    // Recorded once the object is complete; the order here is the page order in /Kids.
    pages_.push_back(object);
}

void PdfWriter::Impl::finish() {
    if (pages_.empty()) {
        throw ReportError(QStringLiteral("Não há páginas para gravar no PDF."));
    }
    Bytes& out = file_.out();
    std::vector<Font>& fonts = setter_.fonts();
    // Fonts come first because their results decide the version in the catalog. writeFont() stands
    // on the left of || so that it runs for each font; on the right it would be skipped after the
    // first one returning true.
    for (size_t i = 0; i < fonts.size(); ++i) {
        needsVersion16_ =
            writeFont(file_, deflater_, fonts[i], static_cast<int>(i)) || needsVersion16_;
    }

    file_.beginObject(kResources);
    // One dictionary serves all pages, which is why font, picture and opacity names are unique
    // across the document rather than per page.
    out.append("<</ProcSet[/PDF/Text/ImageB/ImageC]");
    if (!fonts.empty()) {
        out.append("/Font<<");
        for (const Font& f : fonts) {
            out.append(f.resource).append(' ');
            appendInt(out, f.object);
            out.append(" 0 R");
        }
        out.append(">>");
    }
    if (!xobjects_.empty()) {
        out.append("/XObject<<");
        for (const auto& [name, object] : xobjects_) {
            out.append(name).append(' ');
            appendInt(out, object);
            out.append(" 0 R");
        }
        out.append(">>");
    }
    if (!alphaStates_.empty()) {
        out.append("/ExtGState<<");
        for (const auto& [key, name] : alphaStates_) {
            // CA is the opacity of strokes and ca that of fills, so the entry must follow the same
            // flag as the name made in alphaState().
            out.append(name).append(key.second ? "<</CA " : "<</ca ");
            appendNumber(out, key.first / 255.0, 3);
            out.append(">>");
        }
        out.append(">>");
    }
    out.append(">>");
    file_.endObject();

    file_.beginObject(kPages);
    out.append("<</Type/Pages/Count ");
    appendInt(out, static_cast<long long>(pages_.size()));
    out.append("/Kids[");
    for (size_t i = 0; i < pages_.size(); ++i) {
        if (i > 0) {
            // A line break before every sixteenth entry keeps the lines short; PDF reads it as a
            // space.
            out.append(i % 16 == 0 ? '\n' : ' ');
        }
        appendInt(out, pages_[i]);
        out.append(" 0 R");
    }
    out.append("]>>");
    file_.endObject();

    file_.beginObject(kCatalog);
    // A font program in OpenType form is PDF 1.6; the header said 1.4 before
    // the fonts were known.
    out.append(needsVersion16_ ? "<</Type/Catalog/Version/1.6/Pages 2 0 R>>"
                               : "<</Type/Catalog/Pages 2 0 R>>");
    file_.endObject();

    const QDateTime now = QDateTime::currentDateTime();
    // In minutes, with the sign written apart from the digits: an offset of -180 gives -03'00' and
    // 330 gives +05'30'.
    const int offset = now.offsetFromUtc() / 60;
    QByteArray date = "(D:" + now.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
    date += offset == 0 ? QByteArray("Z")
                        : QString::asprintf("%c%02d'%02d'", offset < 0 ? '-' : '+',
                                            std::abs(offset) / 60, std::abs(offset) % 60)
                              .toLatin1();
    date += ')';
    // The program that made the document: the one the caller names, else the
    // application the writer runs in; none rather than an empty one.
    QString creator = info_.creator;
    if (creator.isEmpty()) {
        // With neither name nor version set the join is a single space, which trimmed() reduces to
        // empty, and /Creator is then left out.
        creator =
            QStringList{QCoreApplication::applicationName(), QCoreApplication::applicationVersion()}
                .join(u' ')
                .trimmed();
    }
    file_.beginObject(kInfo);
    out.append("<</Title " + textString(info_.title));
    if (!creator.isEmpty()) {
        out.append("/Creator " + textString(creator));
    }
    out.append("/CreationDate " + date + ">>");
    file_.endObject();

    // The file's identifier, made of what sets this file apart: its title,
    // creator, moment of creation and size, and a random part for two files
    // alike in all of these.
    QCryptographicHash id(QCryptographicHash::Md5);
    id.addData(info_.title.toUtf8());
    id.addData(creator.toUtf8());
    id.addData(date);
    // Taken after the other objects are written, so the size covers them; the trailer that carries
    // the identifier is still to come.
    id.addData(QByteArray::number(file_.size()) + ' ' + QByteArray::number(pageCount()));
    const quint64 salt = QRandomGenerator::global()->generate64();
    id.addData(QByteArrayView(reinterpret_cast<const char*>(&salt), sizeof salt));
    file_.finish(kCatalog, kInfo, id.result().toHex().toUpper());
}

PdfWriter::PdfWriter(QIODevice& device, Info info, int resolution)
    : d_(std::make_unique<Impl>(device, std::move(info), resolution)) {}

// Defined here, where Impl is complete: unique_ptr cannot delete the type the header merely
// declares.
PdfWriter::~PdfWriter() = default;

void PdfWriter::addPage(const Page& page) {
    d_->addPage(page);
}

int PdfWriter::pageCount() const {
    return d_->pageCount();
}

void PdfWriter::finish() {
    d_->finish();
}

}  // namespace velna::report
