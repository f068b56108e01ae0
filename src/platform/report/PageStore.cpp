/*
 * Packs produced pages into compressed byte strings and rebuilds them on request. Adding a page
 * writes one record per item: a tag, the index of its source name, then its fields in a fixed
 * order that page() reads back, so both sides must change together. Fonts, pens, colours, names
 * and pictures live in tables shared by all pages, and records hold their positions. Those tables
 * therefore grow at the end and are emptied only together with the pages.
 */
#include "PageStore.h"

#include "Errors.h"

#include <cstring>
#include <type_traits>

namespace velna::report {

namespace {

enum Tag : quint8 { kText = 0, kRect = 1, kLine = 2, kImage = 3 };
enum RectFlags : quint8 { kHasPen = 1, kHasFill = 2 };
// Beside a text's alignment, in the same byte.
constexpr quint8 kFixedWidth = 0x80;

class Writer {
  public:
    explicit Writer(QByteArray& out) : out_(out) {}

    // Copies the value's bytes in the machine's own order, so the argument's type decides how many
    // are written: a tag takes one, a quint32 four. Reading must ask for a type of the same size.
    template <class T>
    void put(T value) {
        static_assert(std::is_trivially_copyable_v<T>);
        out_.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    // Four floats take 16 bytes. Near 297 mm neighbouring floats lie about 0.00003 mm apart, so a
    // coordinate comes back very close but not necessarily equal.
    void put(const QRectF& r) {
        put(static_cast<float>(r.x()));
        put(static_cast<float>(r.y()));
        put(static_cast<float>(r.width()));
        put(static_cast<float>(r.height()));
    }
    void put(const QPointF& p) {
        put(static_cast<float>(p.x()));
        put(static_cast<float>(p.y()));
    }
    // The length counts UTF-16 units, not bytes, and no terminator is written: "Ab" takes 4 + 4
    // bytes.
    void put(const QString& text) {
        put(static_cast<quint32>(text.size()));
        out_.append(reinterpret_cast<const char*>(text.utf16()),
                    text.size() * static_cast<qsizetype>(sizeof(char16_t)));
    }

  private:
    QByteArray& out_;
};

// Keeps a reference to the bytes, which must outlive the reader.
class Reader {
  public:
    explicit Reader(const QByteArray& in) : in_(in) {}

    bool atEnd() const { return at_ >= in_.size(); }

    template <class T>
    T get() {
        static_assert(std::is_trivially_copyable_v<T>);
        T value;
        need(sizeof value);
        // Fields follow one another without padding, as a name index right after a one-byte tag,
        // so they may be unaligned and are copied out rather than read through a cast pointer.
        std::memcpy(&value, in_.constData() + at_, sizeof value);
        at_ += static_cast<qsizetype>(sizeof value);
        return value;
    }
    QRectF rect() {
        // Read into locals first, because the order in which constructor arguments are evaluated
        // is not fixed and the values must come out in the order written.
        const float x = get<float>();
        const float y = get<float>();
        const float w = get<float>();
        const float h = get<float>();
        return QRectF(x, y, w, h);
    }
    QPointF point() {
        const float x = get<float>();
        const float y = get<float>();
        return QPointF(x, y);
    }
    QString text() {
        const auto length = static_cast<qsizetype>(get<quint32>());
        const auto bytes = length * static_cast<qsizetype>(sizeof(char16_t));
        // Checked before the string is allocated, so a length beyond the remaining bytes throws
        // without reserving room for it.
        need(static_cast<std::size_t>(bytes));
        QString s(length, Qt::Uninitialized);
        std::memcpy(s.data(), in_.constData() + at_, static_cast<std::size_t>(bytes));
        at_ += bytes;
        return s;
    }

  private:
    void need(std::size_t n) const {
        if (at_ + static_cast<qsizetype>(n) > in_.size()) {
            throw ReportError(QStringLiteral("A stored page is damaged"));
        }
    }

    const QByteArray& in_;
    qsizetype at_ = 0;
};

template <class T>
const T& at(const std::vector<T>& table, quint32 index) {
    if (index >= table.size()) {
        throw ReportError(QStringLiteral("A stored page is damaged"));
    }
    return table[index];
}

}  // namespace

quint32 PageStore::fontIndex(const FontSpec& font) {
    // A run uses a handful of fonts; the last ones found come first.
    for (std::size_t i = fonts_.size(); i-- > 0;) {
        if (fonts_[i] == font) {
            return static_cast<quint32>(i);
        }
    }
    fonts_.push_back(font);
    return static_cast<quint32>(fonts_.size() - 1);
}

quint32 PageStore::penIndex(const PenSpec& pen) {
    for (std::size_t i = pens_.size(); i-- > 0;) {
        if (pens_[i] == pen) {
            return static_cast<quint32>(i);
        }
    }
    pens_.push_back(pen);
    return static_cast<quint32>(pens_.size() - 1);
}

quint32 PageStore::colorIndex(const QColor& color) {
    for (std::size_t i = colors_.size(); i-- > 0;) {
        if (colors_[i] == color) {
            return static_cast<quint32>(i);
        }
    }
    colors_.push_back(color);
    return static_cast<quint32>(colors_.size() - 1);
}

quint32 PageStore::nameIndex(const QString& name) {
    const auto it = nameIndex_.constFind(name);
    if (it != nameIndex_.constEnd()) {
        return *it;
    }
    // Taken before the push, so it is the position the name is about to get; the table and its map
    // have to grow together.
    const auto index = static_cast<quint32>(names_.size());
    names_.push_back(name);
    nameIndex_.insert(name, index);
    return index;
}

// A picture loaded twice has two cache keys and is stored twice, even when the pixels are equal.
quint32 PageStore::imageIndex(const QImage& image) {
    // The same picture on every page is one shared QImage with one cache key.
    const auto it = imageIndex_.find(image.cacheKey());
    if (it != imageIndex_.end()) {
        return it->second;
    }
    const auto index = static_cast<quint32>(images_.size());
    images_.push_back(image);
    imageIndex_.emplace(image.cacheKey(), index);
    return index;
}

void PageStore::add(const Page& page) {
    QByteArray raw;
    Writer w(raw);
    for (const PageItem& item : page.items) {
        if (const auto* text = std::get_if<TextItem>(&item)) {
            w.put(kText);
            w.put(nameIndex(text->source));
            w.put(text->rect);
            w.put(fontIndex(text->font));
            // The top bit carries the fixed width and the rest the alignment: value 2 with a fixed
            // width becomes 0x82. Alignment values must stay below 0x80.
            w.put(static_cast<quint8>(static_cast<quint8>(text->align) |
                                      (text->fixedWidth ? kFixedWidth : 0)));
            w.put(text->text);
        } else if (const auto* rect = std::get_if<RectItem>(&item)) {
            w.put(kRect);
            w.put(nameIndex(rect->source));
            w.put(rect->rect);
            // Pen and fill together give 3, neither gives 0. An index follows only for a set bit,
            // the pen's before the fill's.
            const quint8 flags = (rect->pen ? kHasPen : 0) | (rect->fill ? kHasFill : 0);
            w.put(flags);
            if (rect->pen) {
                w.put(penIndex(*rect->pen));
            }
            if (rect->fill) {
                w.put(colorIndex(*rect->fill));
            }
        } else if (const auto* line = std::get_if<LineItem>(&item)) {
            w.put(kLine);
            w.put(nameIndex(line->source));
            w.put(line->from);
            w.put(line->to);
            w.put(penIndex(line->pen));
        } else if (const auto* image = std::get_if<ImageItem>(&item)) {
            w.put(kImage);
            w.put(nameIndex(image->source));
            w.put(image->rect);
            w.put(image->clip);
            // The record takes 1 + 4 + 16 + 16 + 4 = 41 bytes whatever the picture's size; the
            // pixels stay in the table and are not counted in `packedBytes_`.
            w.put(imageIndex(image->image));
        }
    }
    // The fastest level: a page's texts and coordinates repeat from line to
    // line, so even that takes most of it away, at a fraction of the cost of
    // laying the page out.
    Packed packed{page.number, page.size, qCompress(raw, 1)};
    // qCompress leaves the room of an incompressible page behind its bytes:
    // kept, every page would hold about as much as unpacked.
    packed.data.squeeze();
    packedBytes_ += static_cast<std::size_t>(packed.data.capacity());
    pages_.push_back(std::move(packed));
}

// Unpacks afresh on each call and returns a page of its own, with items in the order they were
// added. The index is 0-based, while the error message counts from 1.
Page PageStore::page(int index) const {
    if (index < 0 || index >= count()) {
        throw ReportError(QStringLiteral("No stored page %1").arg(index + 1));
    }
    const Packed& packed = pages_[static_cast<std::size_t>(index)];
    Page page;
    page.number = packed.number;
    page.size = packed.size;
    const QByteArray raw = qUncompress(packed.data);
    Reader r(raw);
    while (!r.atEnd()) {
        const auto tag = r.get<quint8>();
        // Common to all kinds of record, so it is read before the tag is examined.
        const QString& source = at(names_, r.get<quint32>());
        switch (tag) {
            case kText: {
                TextItem t;
                t.source = source;
                t.rect = r.rect();
                t.font = at(fonts_, r.get<quint32>());
                const auto align = r.get<quint8>();
                t.align = static_cast<HAlign>(align & static_cast<quint8>(~kFixedWidth));
                t.fixedWidth = (align & kFixedWidth) != 0;
                t.text = r.text();
                page.items.emplace_back(std::move(t));
                break;
            }
            case kRect: {
                RectItem rect;
                rect.source = source;
                rect.rect = r.rect();
                const auto flags = r.get<quint8>();
                if (flags & kHasPen) {
                    rect.pen = at(pens_, r.get<quint32>());
                }
                if (flags & kHasFill) {
                    rect.fill = at(colors_, r.get<quint32>());
                }
                page.items.emplace_back(std::move(rect));
                break;
            }
            case kLine: {
                LineItem line;
                line.source = source;
                line.from = r.point();
                line.to = r.point();
                line.pen = at(pens_, r.get<quint32>());
                page.items.emplace_back(std::move(line));
                break;
            }
            case kImage: {
                ImageItem image;
                image.source = source;
                image.rect = r.rect();
                image.clip = r.rect();
                image.image = at(images_, r.get<quint32>());
                page.items.emplace_back(std::move(image));
                break;
            }
            default:
                // Records carry no length, so after an unknown tag the start of the next one
                // cannot be found.
                throw ReportError(QStringLiteral("A stored page is damaged"));
        }
    }
    return page;
}

// Pages and tables go together, since a page's indexes mean nothing without them. The two maps go
// too: a leftover entry would give a position in a table that is now empty.
void PageStore::clear() {
    pages_.clear();
    packedBytes_ = 0;
    fonts_.clear();
    pens_.clear();
    colors_.clear();
    names_.clear();
    nameIndex_.clear();
    images_.clear();
    imageIndex_.clear();
}

}  // namespace velna::report
