#include "PdfWriter.h"

#include "Errors.h"
#include "TextBox.h"
#include "TextMetrics.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QIODevice>
#include <QImage>
#include <QPageSize>
#include <QRawFont>
#include <QTimeZone>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velna::report {

namespace {

// --- Bytes -----------------------------------------------------------------

// Bytes being put together: the content streams are written an operator at a
// time, and QByteArray's append checks more than this needs.
class Bytes {
  public:
    Bytes& append(const char* s, size_t n) {
        s_.append(s, n);
        return *this;
    }
    Bytes& append(const char* s) {
        s_.append(s);
        return *this;
    }
    Bytes& append(char c) {
        s_.push_back(c);
        return *this;
    }
    Bytes& append(const QByteArray& b) {
        s_.append(b.constData(), static_cast<size_t>(b.size()));
        return *this;
    }
    Bytes& append(const Bytes& b) {
        s_.append(b.s_);
        return *this;
    }
    const char* constData() const { return s_.data(); }
    qsizetype size() const { return static_cast<qsizetype>(s_.size()); }
    bool isEmpty() const { return s_.empty(); }
    void clear() { s_.clear(); }
    void reserve(qsizetype n) { s_.reserve(static_cast<size_t>(n)); }

  private:
    std::string s_;
};

// Numbers as a PDF takes them: fixed point, at most `decimals` digits after
// the point, no trailing zeros.
template <class Out>
void appendNumber(Out& out, double v, int decimals = 2) {
    static constexpr std::array<double, 7> kScale{1, 10, 100, 1000, 1e4, 1e5, 1e6};
    const double scale = kScale[static_cast<size_t>(decimals)];
    long long n = std::llround(v * scale);
    if (n < 0) {
        out.append('-');
        n = -n;
    }
    const auto whole = static_cast<long long>(n / static_cast<long long>(scale));
    long long fraction = n % static_cast<long long>(scale);
    char buffer[24];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, whole).ptr;
    if (fraction != 0) {
        int digits = decimals;
        while (fraction % 10 == 0) {
            fraction /= 10;
            --digits;
        }
        *end++ = '.';
        char* first = end;
        end += digits;
        for (char* p = end; p != first;) {
            *--p = static_cast<char>('0' + fraction % 10);
            fraction /= 10;
        }
    }
    out.append(buffer, end - buffer);
}

template <class Out>
void appendInt(Out& out, long long v) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    out.append(buffer, end - buffer);
}

template <class Out>
void appendHex4(Out& out, unsigned v) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const char h[4] = {kDigits[(v >> 12) & 15], kDigits[(v >> 8) & 15], kDigits[(v >> 4) & 15],
                       kDigits[v & 15]};
    out.append(h, 4);
}

// A text string of the document's information, in UTF-16 with its mark.
QByteArray textString(const QString& s) {
    QByteArray out("<FEFF");
    for (const QChar c : s) {
        appendHex4(out, c.unicode());
    }
    out.append('>');
    return out;
}

// A name as a PDF takes it: only letters, digits and a few marks.
QByteArray pdfName(const QString& s) {
    QByteArray out;
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
            u == '-' || u == '_' || u == '+') {
            out.append(static_cast<char>(u));
        }
    }
    return out.isEmpty() ? QByteArray("Font") : out;
}

// Flate compression at zlib's fastest level: the map's content streams are
// repetitive enough that the higher levels save little and cost much.
class Deflater {
  public:
    Deflater() {
        if (deflateInit(&stream_, Z_BEST_SPEED) != Z_OK) {
            throw ReportError(QStringLiteral("Não foi possível comprimir o PDF."));
        }
    }
    ~Deflater() { deflateEnd(&stream_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    template <class In>
    const QByteArray& compress(const In& in) {
        deflateReset(&stream_);
        out_.resize(static_cast<qsizetype>(deflateBound(&stream_, static_cast<uLong>(in.size()))));
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
        stream_.avail_in = static_cast<uInt>(in.size());
        stream_.next_out = reinterpret_cast<Bytef*>(out_.data());
        stream_.avail_out = static_cast<uInt>(out_.size());
        if (deflate(&stream_, Z_FINISH) != Z_STREAM_END) {
            throw ReportError(QStringLiteral("Não foi possível comprimir o PDF."));
        }
        out_.resize(static_cast<qsizetype>(stream_.total_out));
        return out_;
    }

  private:
    z_stream stream_{};
    QByteArray out_;
};

// --- TrueType tables ---------------------------------------------------------

quint16 u16(const QByteArray& t, qsizetype at) {
    if (at < 0 || at + 2 > t.size()) {
        return 0;
    }
    const auto* p = reinterpret_cast<const uchar*>(t.constData()) + at;
    return static_cast<quint16>((p[0] << 8) | p[1]);
}
qint16 s16(const QByteArray& t, qsizetype at) {
    return static_cast<qint16>(u16(t, at));
}
quint32 u32(const QByteArray& t, qsizetype at) {
    return (static_cast<quint32>(u16(t, at)) << 16) | u16(t, at + 2);
}
void put16(QByteArray& t, qsizetype at, quint16 v) {
    t[at] = static_cast<char>(v >> 8);
    t[at + 1] = static_cast<char>(v & 0xff);
}
void put32(QByteArray& t, qsizetype at, quint32 v) {
    put16(t, at, static_cast<quint16>(v >> 16));
    put16(t, at + 2, static_cast<quint16>(v & 0xffff));
}
void append32(QByteArray& t, quint32 v) {
    const char b[4] = {static_cast<char>(v >> 24), static_cast<char>((v >> 16) & 0xff),
                       static_cast<char>((v >> 8) & 0xff), static_cast<char>(v & 0xff)};
    t.append(b, 4);
}
void append16(QByteArray& t, quint16 v) {
    const char b[2] = {static_cast<char>(v >> 8), static_cast<char>(v & 0xff)};
    t.append(b, 2);
}
quint32 tableChecksum(const QByteArray& t) {
    quint32 sum = 0;
    for (qsizetype i = 0; i < t.size(); i += 4) {
        quint32 word = 0;
        for (qsizetype j = 0; j < 4; ++j) {
            word = (word << 8) | (i + j < t.size() ? static_cast<uchar>(t[i + j]) : 0u);
        }
        sum += word;
    }
    return sum;
}

// A font as the document uses it: its glyphs' advances, the glyphs used so
// far and the text each stands for.
struct Font {
    QRawFont raw;
    int object = 0;  // the Type0 font's object number
    QByteArray resource;
    int unitsPerEm = 1000;
    std::vector<quint16> advances;  // design units, by glyph index
    std::vector<bool> used;
    std::map<quint32, char32_t> toUnicode;
    bool compact = false;  // outlines in the Compact Font Format, not TrueType

    double advance(quint32 glyph) const {
        if (advances.empty()) {
            return 0;
        }
        return advances[std::min<size_t>(glyph, advances.size() - 1)];
    }
    // The advance as the font's widths array gives it, in whole thousandths of
    // the em: what a reader moves the pen by, so the shifts are reckoned with
    // it. A shift is written only where the layout's glyph is half a
    // thousandth of the em or more off the pen, well below a device pixel.
    double width(quint32 glyph) const { return std::round(advance(glyph) * 1000.0 / unitsPerEm); }
    void use(quint32 glyph) {
        if (glyph < used.size()) {
            used[glyph] = true;
        }
    }
    // A glyph that several characters share reads as the lowest of them.
    void map(quint32 glyph, char32_t c) {
        auto [it, added] = toUnicode.emplace(glyph, c);
        if (!added && c < it->second) {
            it->second = c;
        }
    }
};

// The glyphs a subset must hold besides those drawn: the parts of composite
// glyphs.
void addComponents(const QByteArray& glyf, const std::vector<quint32>& loca, quint32 glyph,
                   std::vector<bool>& keep, int depth = 0) {
    if (depth > 8 || glyph + 1 >= loca.size()) {
        return;
    }
    const qsizetype start = loca[glyph];
    if (loca[glyph + 1] <= loca[glyph] || s16(glyf, start) >= 0) {
        return;
    }
    qsizetype at = start + 10;
    for (;;) {
        const quint16 flags = u16(glyf, at);
        const quint16 part = u16(glyf, at + 2);
        if (part < keep.size() && !keep[part]) {
            keep[part] = true;
            addComponents(glyf, loca, part, keep, depth + 1);
        }
        at += 4 + ((flags & 0x0001) ? 4 : 2);
        if (flags & 0x0008) {
            at += 2;
        } else if (flags & 0x0040) {
            at += 4;
        } else if (flags & 0x0080) {
            at += 8;
        }
        if (!(flags & 0x0020) || at >= glyf.size()) {
            break;
        }
    }
}

// A glyph's outline without its hinting instructions: the texts are laid out
// unhinted, and the file's readers draw them so.
QByteArray withoutInstructions(const QByteArray& glyph) {
    const qint16 contours = s16(glyph, 0);
    if (contours >= 0) {
        const qsizetype lengthAt = 10 + 2 * static_cast<qsizetype>(contours);
        const quint16 length = u16(glyph, lengthAt);
        if (length == 0 || lengthAt + 2 + length > glyph.size()) {
            return glyph;
        }
        QByteArray out = glyph.left(lengthAt + 2);
        put16(out, lengthAt, 0);
        out.append(glyph.mid(lengthAt + 2 + length));
        return out;
    }
    qsizetype at = 10;
    for (;;) {
        const quint16 flags = u16(glyph, at);
        const qsizetype next = at + 4 + ((flags & 0x0001) ? 4 : 2) +
                               ((flags & 0x0008)   ? 2
                                : (flags & 0x0040) ? 4
                                : (flags & 0x0080) ? 8
                                                   : 0);
        if (next > glyph.size()) {
            return glyph;
        }
        if (!(flags & 0x0020)) {
            if (!(flags & 0x0100)) {
                return glyph;
            }
            QByteArray out = glyph.left(next);
            put16(out, at, static_cast<quint16>(flags & ~0x0100));
            return out;
        }
        at = next;
    }
}

// A font file of these tables (sorted by tag, "head" among them): the table
// directory with checksums, then the tables on 4-byte boundaries.
QByteArray fontFile(quint32 version, const std::vector<std::pair<QByteArray, QByteArray>>& tables) {
    const auto count = static_cast<quint16>(tables.size());
    quint16 power = 1;
    quint16 log2 = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log2;
    }
    QByteArray out;
    append32(out, version);
    append16(out, count);
    append16(out, static_cast<quint16>(power * 16));
    append16(out, log2);
    append16(out, static_cast<quint16>(count * 16 - power * 16));
    quint32 offset = 12 + 16u * count;
    qsizetype headAt = 0;
    for (const auto& [tag, data] : tables) {
        out.append(tag);
        append32(out, tableChecksum(data));
        append32(out, offset);
        append32(out, static_cast<quint32>(data.size()));
        if (tag == "head") {
            headAt = offset;
        }
        offset += (static_cast<quint32>(data.size()) + 3) & ~3u;
    }
    for (const auto& [tag, data] : tables) {
        out.append(data);
        while (out.size() % 4 != 0) {
            out.append('\0');
        }
    }
    put32(out, headAt + 8, 0xB1B0AFBAu - tableChecksum(out));
    return out;
}

// The font program of a subset: every glyph keeps its index (so the content
// streams' glyph indexes are the CIDs), the glyphs not used are empty.
QByteArray subsetProgram(const Font& font) {
    const QRawFont& raw = font.raw;
    QByteArray head = raw.fontTable("head");
    const QByteArray glyf = raw.fontTable("glyf");
    const QByteArray locaIn = raw.fontTable("loca");
    const QByteArray maxp = raw.fontTable("maxp");
    const quint16 numGlyphs = u16(maxp, 4);
    const bool longIn = s16(head, 50) == 1;
    std::vector<quint32> loca(static_cast<size_t>(numGlyphs) + 1);
    for (size_t g = 0; g < loca.size(); ++g) {
        const auto i = static_cast<qsizetype>(g);
        loca[g] = longIn ? u32(locaIn, i * 4) : 2u * u16(locaIn, i * 2);
        loca[g] = std::min<quint32>(loca[g], static_cast<quint32>(glyf.size()));
    }
    std::vector<bool> keep(numGlyphs, false);
    if (!keep.empty()) {
        keep[0] = true;  // .notdef
    }
    for (size_t g = 0; g < keep.size() && g < font.used.size(); ++g) {
        if (font.used[g]) {
            keep[g] = true;
        }
    }
    for (quint32 g = 0; g < numGlyphs; ++g) {
        if (keep[g] && (g >= font.used.size() || font.used[g])) {
            addComponents(glyf, loca, g, keep);
        }
    }
    QByteArray glyfOut;
    QByteArray locaOut;
    for (quint32 g = 0; g < numGlyphs; ++g) {
        append32(locaOut, static_cast<quint32>(glyfOut.size()));
        if (keep[g] && loca[g + 1] > loca[g]) {
            glyfOut.append(withoutInstructions(glyf.mid(loca[g], loca[g + 1] - loca[g])));
            while (glyfOut.size() % 4 != 0) {
                glyfOut.append('\0');
            }
        }
    }
    append32(locaOut, static_cast<quint32>(glyfOut.size()));
    put32(head, 8, 0);   // checkSumAdjustment, set below
    put16(head, 50, 1);  // long offsets

    std::vector<std::pair<QByteArray, QByteArray>> tables;
    for (const char* tag : {"glyf", "head", "hhea", "hmtx", "loca", "maxp"}) {
        QByteArray data;
        if (std::strcmp(tag, "glyf") == 0) {
            data = glyfOut;
        } else if (std::strcmp(tag, "loca") == 0) {
            data = locaOut;
        } else if (std::strcmp(tag, "head") == 0) {
            data = head;
        } else {
            data = raw.fontTable(tag);
        }
        if (!data.isEmpty()) {
            tables.emplace_back(QByteArray(tag), std::move(data));
        }
    }
    return fontFile(0x00010000, tables);
}

// The whole program of a font whose outlines are in the Compact Font Format
// (an OpenType file without "glyf"): its glyph indexes are the CIDs as they
// are for TrueType subsets.
QByteArray openTypeProgram(const QRawFont& raw) {
    std::vector<std::pair<QByteArray, QByteArray>> tables;
    for (const char* tag :
         {"CFF ", "OS/2", "cmap", "head", "hhea", "hmtx", "maxp", "name", "post"}) {
        QByteArray data = raw.fontTable(tag);
        if (std::strcmp(tag, "head") == 0 && data.size() >= 12) {
            put32(data, 8, 0);  // checkSumAdjustment, set by fontFile
        }
        if (!data.isEmpty()) {
            tables.emplace_back(QByteArray(tag), std::move(data));
        }
    }
    return fontFile(0x4F54544F, tables);  // "OTTO"
}

// The PostScript name from the font's naming table, else its family and style.
QString postScriptName(const QRawFont& raw) {
    const QByteArray name = raw.fontTable("name");
    const quint16 count = u16(name, 2);
    const quint16 strings = u16(name, 4);
    for (quint16 i = 0; i < count; ++i) {
        const qsizetype rec = 6 + 12 * static_cast<qsizetype>(i);
        const quint16 platform = u16(name, rec);
        const quint16 id = u16(name, rec + 6);
        const quint16 length = u16(name, rec + 8);
        const qsizetype at = strings + u16(name, rec + 10);
        if (id != 6 || at + length > name.size()) {
            continue;
        }
        if (platform == 3 || platform == 0) {
            QString s;
            for (qsizetype j = 0; j + 1 < length; j += 2) {
                s.append(QChar(u16(name, at + j)));
            }
            return s;
        }
        if (platform == 1) {
            return QString::fromLatin1(name.constData() + at, length);
        }
    }
    return raw.familyName() + raw.styleName();
}

// --- Texts -------------------------------------------------------------------

// One glyph run of a set text, its glyphs written as the text-showing operator
// (with the shifts that put each glyph where the device's layout puts it).
struct SetRun {
    int font = 0;
    double size = 0;  // pixels of the device
    QPointF origin;   // of the first glyph's baseline, from the box's top-left
    Bytes show;
    double underlineAt = 0;  // below the baseline, and the line's thickness
    double underlineWidth = 0;
    double underlineLength = 0;
    bool underline = false;
};

struct SetText {
    std::vector<SetRun> runs;
    double advance = 0;  // for the alignment
    double width = 0;    // natural width and line height, for the clip
    double height = 0;
};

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
    QRgb fill = qRgb(0, 0, 0);
    QRgb stroke = qRgb(0, 0, 0);
    double lineWidth = 1;
    int font = -1;
    double size = 0;
    int fillAlpha = 255;
    int strokeAlpha = 255;
};

// A colour's three components, then the operator that sets it.
void appendColor(Bytes& c, QRgb rgb, const char* op) {
    appendNumber(c, qRed(rgb) / 255.0, 3);
    c.append(' ');
    appendNumber(c, qGreen(rgb) / 255.0, 3);
    c.append(' ');
    appendNumber(c, qBlue(rgb) / 255.0, 3);
    c.append(op);
}

}  // namespace

class PdfWriter::Impl {
  public:
    Impl(QIODevice& device, Info info, int resolution)
        : device_(device),
          info_(std::move(info)),
          resolution_(resolution),
          k_(resolution / kMmPerInch),
          layoutDevice_(1, 1, QImage::Format_Mono) {
        // The texts are laid out for a device of the writer's resolution, as a
        // painter on a PDF or a printer of that resolution lays them out.
        const int dotsPerMeter = qRound(resolution / 0.0254);
        layoutDevice_.setDotsPerMeterX(dotsPerMeter);
        layoutDevice_.setDotsPerMeterY(dotsPerMeter);
        offsets_.resize(kFirstFree);
        out_.reserve(kFlushAt + 4096);
        out_.append("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    }

    void addPage(const Page& page);
    void finish();
    int pageCount() const { return static_cast<int>(pages_.size()); }

  private:
    static constexpr int kCatalog = 1;
    static constexpr int kPages = 2;
    static constexpr int kResources = 3;
    static constexpr int kInfo = 4;
    static constexpr int kFirstFree = 5;
    static constexpr qsizetype kFlushAt = 1 << 18;
    static constexpr qsizetype kMaxTexts = 20000;

    int newObject() {
        offsets_.push_back(0);
        return static_cast<int>(offsets_.size() - 1);
    }
    void beginObject(int n) {
        offsets_[static_cast<size_t>(n)] = written_ + out_.size();
        appendInt(out_, n);
        out_.append(" 0 obj\n");
    }
    void endObject() {
        out_.append("\nendobj\n");
        if (out_.size() >= kFlushAt) {
            flush();
        }
    }
    void writeStream(int n, const QByteArray& dictionary, const QByteArray& data) {
        beginObject(n);
        out_.append("<<");
        out_.append(dictionary);
        out_.append("/Length ");
        appendInt(out_, data.size());
        out_.append(">>stream\n");
        out_.append(data);
        out_.append("\nendstream");
        endObject();
    }
    void flush() {
        if (out_.isEmpty()) {
            return;
        }
        if (device_.write(out_.constData(), out_.size()) != out_.size()) {
            throw ReportError(
                QStringLiteral("Não foi possível gravar o PDF: %1").arg(device_.errorString()));
        }
        written_ += out_.size();
        out_.clear();
    }

    const SetText& setText(const FontSpec& face, const QString& text);
    SetText layOut(const QFont& font, const QString& text, QRawFont* rawOut = nullptr);
    SetRun setRun(int font, const QRawFont& raw, const QList<quint32>& glyphs,
                  const QList<QPointF>& positions, const QString& text, const QList<quint32>* cmap);
    // A font of the pages, and what setting its plain texts without a
    // layout needs: the font the layout picks for them, its baseline and line
    // height, and its glyphs' advances at the device's size.
    struct Face {
        FontSpec style;
        QFont font;
        bool quick = false;
        QRawFont raw;
        int pdfFont = -1;
        double baseline = 0;
        double height = 0;
        std::vector<double> advances;  // by glyph index, < 0 not yet known
        // How far a last glyph's ink goes past its advance (the layout's
        // natural width counts it), by character.
        QHash<char16_t, double> overhangs;
        std::unique_ptr<QFontMetricsF> metrics;
    };
    Face& faceFor(const FontSpec& style);
    bool setQuickly(Face& face, const QString& text, SetText& out);
    bool sameAsLaidOut(Face& face, const QString& text, const SetText& s);
    int fontFor(const QRawFont& raw);
    QByteArray imageFor(const QImage& image);
    QByteArray alphaState(int alpha, bool stroke);

    void drawText(const TextItem& item);
    void drawRect(const RectItem& item);
    void drawLine(const LineItem& item);
    void drawImage(const ImageItem& item);
    void endText() {
        if (inText_) {
            c_.append("ET\n");
            inText_ = false;
        }
    }
    void setFill(const QColor& color);
    void setStroke(const QColor& color, double width);
    void writeFont(Font& font, int index);

    QIODevice& device_;
    Info info_;
    int resolution_;
    double k_;  // device units per millimetre
    QImage layoutDevice_;
    Bytes out_;
    qint64 written_ = 0;
    std::vector<qint64> offsets_;
    std::vector<int> pages_;
    Deflater deflater_;

    QSizeF paperMm_;
    QSize paperPt_;
    // The content stream of the page being written, and its state.
    Bytes c_;
    State state_;
    bool inText_ = false;

    std::vector<Face> faces_;
    QHash<std::pair<int, QString>, SetText> texts_;
    std::vector<Font> fonts_;
    QHash<QString, int> fontIndex_;
    QHash<qint64, QByteArray> images_;
    std::vector<std::pair<QByteArray, int>> xobjects_;
    std::map<std::pair<int, bool>, QByteArray> alphaStates_;
    bool needsVersion16_ = false;
};

int PdfWriter::Impl::fontFor(const QRawFont& raw) {
    const QString key = raw.familyName() + u'\n' + raw.styleName() + u'\n' +
                        QString::number(raw.weight()) + u'\n' +
                        QString::number(static_cast<int>(raw.style()));
    const auto it = fontIndex_.constFind(key);
    if (it != fontIndex_.constEnd()) {
        return it.value();
    }
    Font font;
    font.raw = raw;
    // Without outlines that a PDF can carry the text would be invisible: the
    // file is refused rather than written without it.
    const QByteArray head = raw.fontTable("head");
    const bool trueType = !raw.fontTable("glyf").isEmpty() && !raw.fontTable("loca").isEmpty();
    font.compact = !trueType && !raw.fontTable("CFF ").isEmpty();
    if ((!trueType && !font.compact) || head.size() < 54) {
        throw ReportError(
            QStringLiteral("A fonte \"%1\" não pode ser incluída no PDF: ela não tem contornos "
                           "TrueType nem CFF.")
                .arg(raw.familyName()));
    }
    font.object = newObject();
    const int index = static_cast<int>(fonts_.size());
    font.resource = "/F" + QByteArray::number(index);
    const QByteArray hhea = raw.fontTable("hhea");
    const QByteArray hmtx = raw.fontTable("hmtx");
    const quint16 numGlyphs = u16(raw.fontTable("maxp"), 4);
    font.unitsPerEm = std::max<int>(16, u16(head, 18));
    const quint16 metrics = std::max<quint16>(1, u16(hhea, 34));
    font.advances.resize(std::max<size_t>(numGlyphs, 1));
    for (size_t g = 0; g < font.advances.size(); ++g) {
        font.advances[g] = u16(hmtx, 4 * static_cast<qsizetype>(std::min<size_t>(g, metrics - 1)));
    }
    font.used.assign(numGlyphs, false);
    fonts_.push_back(std::move(font));
    fontIndex_.insert(key, index);
    return index;
}

// A single line as the painter's drawText takes it, on a device of the
// writer's resolution.
SetText PdfWriter::Impl::layOut(const QFont& qfont, const QString& text, QRawFont* rawOut) {
    const LineLayout line = layOutLine(text, qfont, &layoutDevice_, Qt::LeftToRight);
    SetText s;
    s.advance = line.advance;
    s.width = line.width;
    s.height = line.height;

    const QList<QGlyphRun>& runs = line.runs;
    for (const QGlyphRun& run : runs) {
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        if (glyphs.isEmpty()) {
            continue;
        }
        const QRawFont raw = run.rawFont();
        SetRun r = setRun(fontFor(raw), raw, glyphs, positions, line.text, nullptr);
        if (run.underline()) {
            r.underline = true;
            r.underlineAt = raw.underlinePosition();
            r.underlineWidth = raw.lineThickness();
        }
        if (rawOut != nullptr && runs.size() == 1) {
            *rawOut = raw;
        }
        s.runs.push_back(std::move(r));
    }
    return s;
}

// One glyph run of a text, its glyphs at `positions` (from the line's
// top-left); `cmap`, when given, is the font's glyph for each character.
SetRun PdfWriter::Impl::setRun(int fi, const QRawFont& raw, const QList<quint32>& glyphs,
                               const QList<QPointF>& positions, const QString& text,
                               const QList<quint32>* cmap) {
    Font& font = fonts_[static_cast<size_t>(fi)];
    SetRun r;
    r.font = fi;
    r.size = raw.pixelSize();
    r.origin = positions.front();
    // Each glyph where the layout put it: the font's own advance carries
    // the pen on, and a shift makes up the device's rounding.
    double pen = r.origin.x();
    Bytes array;
    Bytes hex;
    bool shifted = false;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        const quint32 g = glyphs[i];
        font.use(g);
        if (i > 0) {
            const double shift = std::round((pen - positions[i].x()) * 1000.0 / r.size);
            if (shift != 0) {
                if (!hex.isEmpty()) {
                    array.append('<').append(hex).append('>');
                    hex.clear();
                }
                appendNumber(array, shift, 0);
                pen -= shift * r.size / 1000.0;
                shifted = true;
            }
        }
        appendHex4(hex, g);
        pen += font.width(g) * r.size / 1000.0;
    }
    if (!hex.isEmpty()) {
        array.append('<').append(hex).append('>');
    }
    if (shifted) {
        r.show.append('[').append(array).append("]TJ\n");
    } else {
        r.show.append(array).append("Tj\n");
    }
    // The text each glyph stands for, from the font's character map.
    const QList<quint32> mapped = cmap ? *cmap : raw.glyphIndexesForString(text);
    if (mapped.size() == text.size()) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (!text[i].isSurrogate() && mapped[i] != 0) {
                font.map(mapped[i], text[i].unicode());
            }
        }
    } else {
        for (qsizetype i = 0; i < text.size(); ++i) {
            char32_t c = text[i].unicode();
            qsizetype n = 1;
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                c = QChar::surrogateToUcs4(text[i], text[i + 1]);
                n = 2;
            }
            const QList<quint32> one = raw.glyphIndexesForString(text.mid(i, n));
            if (one.size() == 1 && one.front() != 0) {
                font.map(one.front(), c);
            }
            i += n - 1;
        }
    }
    r.underlineLength = pen - r.origin.x();
    return r;
}

PdfWriter::Impl::Face& PdfWriter::Impl::faceFor(const FontSpec& style) {
    for (Face& f : faces_) {
        if (f.style == style) {
            return f;
        }
    }
    Face f;
    f.style = style;
    f.font = QFont(toQFont(style), &layoutDevice_);
    if (!style.underline) {
        QRawFont raw;
        const SetText probe = layOut(f.font, QStringLiteral("0"), &raw);
        if (probe.runs.size() == 1 && raw.isValid()) {
            f.quick = true;
            f.raw = raw;
            f.pdfFont = probe.runs.front().font;
            f.baseline = probe.runs.front().origin.y();
            f.height = probe.height;
            f.advances.assign(fonts_[static_cast<size_t>(f.pdfFont)].used.size(), -1.0);
            f.metrics = std::make_unique<QFontMetricsF>(f.font, &layoutDevice_);
        }
    }
    faces_.push_back(std::move(f));
    return faces_.back();
}

// Most texts of a report are plain: digits, codes, names in Latin letters.
// The layout sets them glyph after glyph from the font's character map with
// the font's own advances, so they are set so here without one (a layout is
// most of the cost of a text). Anything else goes through the layout.
bool PdfWriter::Impl::setQuickly(Face& f, const QString& text, SetText& out) {
    if (!f.quick || text.isEmpty() || text.size() > 512 || text.back() == u' ') {
        return false;
    }
    char16_t previous = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u > 0x7e && u < 0xa0) || u > 0xff) {
            return false;
        }
        // Pairs a font may join into one glyph.
        if (previous == u'f' && (u == u'f' || u == u'i' || u == u'l' || u == u't')) {
            return false;
        }
        previous = u;
    }
    const QList<quint32> glyphs = f.raw.glyphIndexesForString(text);
    if (glyphs.size() != text.size()) {
        return false;
    }
    QList<QPointF> positions;
    positions.reserve(glyphs.size());
    double x = 0;
    for (const quint32 g : glyphs) {
        if (g == 0 || g >= f.advances.size()) {
            return false;
        }
        double& advance = f.advances[g];
        if (advance < 0) {
            QPointF a;
            f.raw.advancesForGlyphIndexes(&g, &a, 1);
            advance = a.x();
        }
        positions.append(QPointF(x, f.baseline));
        x += advance;
    }
    const char16_t last = text.back().unicode();
    auto overhang = f.overhangs.constFind(last);
    if (overhang == f.overhangs.constEnd()) {
        overhang = f.overhangs.insert(last, std::max(0.0, -f.metrics->rightBearing(text.back())));
    }
    out.advance = x;
    out.width = x + overhang.value();
    out.height = f.height;
    out.runs.push_back(setRun(f.pdfFont, f.raw, glyphs, positions, text, &glyphs));
    return true;
}

// Debug builds hold every quickly set text to the layout's setting.
bool PdfWriter::Impl::sameAsLaidOut(Face& face, const QString& text, const SetText& s) {
    const SetText l = layOut(face.font, text);
    return l.runs.size() == 1 && l.advance == s.advance && l.width == s.width &&
           l.height == s.height && l.runs[0].font == s.runs[0].font &&
           l.runs[0].size == s.runs[0].size && l.runs[0].origin == s.runs[0].origin &&
           l.runs[0].show.size() == s.runs[0].show.size() &&
           std::memcmp(l.runs[0].show.constData(), s.runs[0].show.constData(),
                       static_cast<size_t>(s.runs[0].show.size())) == 0;
}

const SetText& PdfWriter::Impl::setText(const FontSpec& style, const QString& text) {
    Face& face = faceFor(style);
    const int fi = static_cast<int>(&face - faces_.data());
    const std::pair<int, QString> key{fi, text};
    auto it = texts_.constFind(key);
    if (it == texts_.constEnd()) {
        // Unbounded growth would hold every distinct text of a long run; the
        // glyphs used stay recorded in the fonts.
        if (texts_.size() >= kMaxTexts) {
            texts_.clear();
        }
        SetText s;
        if (!setQuickly(face, text, s)) {
            s = layOut(face.font, text);
        } else {
            Q_ASSERT_X(sameAsLaidOut(face, text, s), "PdfWriter",
                       qPrintable(QStringLiteral("\"%1\" set otherwise than laid out").arg(text)));
        }
        it = texts_.insert(key, std::move(s));
    }
    return it.value();
}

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
    const QRectF box = withSlack(scaled(item.rect, k_), item.align, k_);
    const SetText& s = setText(item.font, item.text);
    const double x = alignedX(box, item.align, s.advance);
    const bool clip = !box.contains(QRectF(x, box.y(), s.width, s.height));
    const State saved = state_;
    if (clip) {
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
        if (r.font != state_.font || r.size != state_.size) {
            c_.append(fonts_[static_cast<size_t>(r.font)].resource).append(' ');
            appendNumber(c_, r.size, 3);
            c_.append(" Tf\n");
            state_.font = r.font;
            state_.size = r.size;
        }
        c_.append("1 0 0 -1 ");
        appendNumber(c_, x + r.origin.x());
        c_.append(' ');
        appendNumber(c_, box.y() + r.origin.y());
        c_.append(" Tm ");
        c_.append(r.show);
        underline = underline || r.underline;
    }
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
        state_ = saved;
    }
}

void PdfWriter::Impl::drawRect(const RectItem& item) {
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

// Each picture is written once, however many pages show it.
QByteArray PdfWriter::Impl::imageFor(const QImage& image) {
    const auto it = images_.constFind(image.cacheKey());
    if (it != images_.constEnd()) {
        return it.value();
    }
    const bool alpha = image.hasAlphaChannel();
    const QImage rgb =
        image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const int w = rgb.width();
    const int h = rgb.height();
    QByteArray colours;
    QByteArray coverage;
    colours.reserve(static_cast<qsizetype>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const char*>(rgb.constScanLine(y));
        if (!alpha) {
            colours.append(line, static_cast<qsizetype>(w) * 3);
            continue;
        }
        for (int x = 0; x < w; ++x) {
            colours.append(line + 4 * x, 3);
            coverage.append(line[4 * x + 3]);
        }
    }
    QByteArray size = "/Width " + QByteArray::number(w) + "/Height " + QByteArray::number(h) +
                      "/BitsPerComponent 8/Filter/FlateDecode";
    int mask = 0;
    if (alpha) {
        mask = newObject();
        writeStream(mask, "/Type/XObject/Subtype/Image/ColorSpace/DeviceGray" + size,
                    deflater_.compress(coverage));
    }
    const int object = newObject();
    QByteArray dictionary =
        "/Type/XObject/Subtype/Image/ColorSpace/DeviceRGB/Interpolate true" + size;
    if (mask != 0) {
        dictionary += "/SMask " + QByteArray::number(mask) + " 0 R";
    }
    writeStream(object, dictionary, deflater_.compress(colours));
    const QByteArray name = "/Im" + QByteArray::number(xobjects_.size());
    xobjects_.emplace_back(name, object);
    images_.insert(image.cacheKey(), name);
    return name;
}

void PdfWriter::Impl::drawImage(const ImageItem& item) {
    if (item.image.isNull()) {
        return;
    }
    endText();
    const QByteArray name = imageFor(item.image);
    const QRectF r = scaled(item.rect, k_);
    c_.append("q ");
    appendRect(c_, scaled(item.clip, k_));
    c_.append("W n ");
    appendNumber(c_, r.width());
    c_.append(" 0 0 ");
    appendNumber(c_, -r.height());
    c_.append(' ');
    appendNumber(c_, r.x());
    c_.append(' ');
    appendNumber(c_, r.y() + r.height());
    c_.append(" cm ").append(name).append(" Do Q\n");
}

void PdfWriter::Impl::addPage(const Page& page) {
    if (page.size != paperMm_) {
        // The paper in whole points, as Qt's page sizes give it (A4 is
        // 595 × 842) and as the files had it from the painter.
        paperMm_ = page.size;
        const bool landscape = page.size.width() > page.size.height();
        const QSize points = QPageSize(landscape ? page.size.transposed() : page.size,
                                       QPageSize::Millimeter, {}, QPageSize::FuzzyMatch)
                                 .sizePoints();
        paperPt_ = landscape ? points.transposed() : points;
    }
    const double widthPt = paperPt_.width();
    const double heightPt = paperPt_.height();
    c_.clear();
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
    const int contents = newObject();
    writeStream(contents, "/Filter/FlateDecode", deflater_.compress(c_));
    const int object = newObject();
    beginObject(object);
    out_.append("<</Type/Page/Parent 2 0 R/MediaBox[0 0 ");
    appendNumber(out_, widthPt, 4);
    out_.append(' ');
    appendNumber(out_, heightPt, 4);
    out_.append("]/Resources 3 0 R/Contents ");
    appendInt(out_, contents);
    out_.append(" 0 R>>");
    endObject();
    pages_.push_back(object);
}

void PdfWriter::Impl::writeFont(Font& font, int index) {
    const QRawFont& raw = font.raw;
    std::vector<quint32> glyphs;
    for (quint32 g = 0; g < font.used.size(); ++g) {
        if (font.used[g]) {
            glyphs.push_back(g);
        }
    }
    // A subset's name carries a tag of six capitals, distinct per subset.
    uint hash = qHash(index);
    for (const quint32 g : glyphs) {
        hash = hash * 31 + g;
    }
    QByteArray tag;
    for (int i = 0; i < 6; ++i) {
        tag.append(static_cast<char>('A' + hash % 26));
        hash /= 26;
    }
    // TrueType outlines go as a subset; outlines in the Compact Font Format
    // go whole, as an OpenType program (PDF 1.6).
    const bool compact = font.compact;
    const QByteArray name =
        compact ? pdfName(postScriptName(raw)) : tag + '+' + pdfName(postScriptName(raw));

    const QByteArray program = compact ? openTypeProgram(raw) : subsetProgram(font);
    const int file = newObject();
    writeStream(file,
                compact ? QByteArray("/Filter/FlateDecode/Subtype/OpenType")
                        : "/Filter/FlateDecode/Length1 " + QByteArray::number(program.size()),
                deflater_.compress(program));
    needsVersion16_ = needsVersion16_ || compact;

    const QByteArray head = raw.fontTable("head");
    const QByteArray hhea = raw.fontTable("hhea");
    const QByteArray post = raw.fontTable("post");
    const QByteArray os2 = raw.fontTable("OS/2");
    const double scale = 1000.0 / font.unitsPerEm;
    const int descriptor = newObject();
    beginObject(descriptor);
    out_.append("<</Type/FontDescriptor/FontName/" + name + "/Flags ");
    const bool italic = raw.style() != QFont::StyleNormal;
    appendInt(out_, 4 + (italic ? 64 : 0));  // symbolic: the glyphs go by index
    out_.append("/FontBBox[");
    for (int i = 0; i < 4; ++i) {
        appendInt(out_, std::lround(s16(head, 36 + 2 * i) * scale));
        out_.append(i < 3 ? " " : "]");
    }
    out_.append("/ItalicAngle ");
    appendNumber(out_, static_cast<qint32>(u32(post, 4)) / 65536.0);
    out_.append("/Ascent ");
    appendInt(out_, std::lround(s16(hhea, 4) * scale));
    out_.append("/Descent ");
    appendInt(out_, std::lround(s16(hhea, 6) * scale));
    out_.append("/CapHeight ");
    const qint16 capHeight = u16(os2, 0) >= 2 ? s16(os2, 88) : s16(hhea, 4);
    appendInt(out_, std::lround(capHeight * scale));
    out_.append(compact ? "/StemV 80/FontFile3 " : "/StemV 80/FontFile2 ");
    appendInt(out_, file);
    out_.append(" 0 R>>");
    endObject();

    const int cidFont = newObject();
    beginObject(cidFont);
    out_.append((compact ? "<</Type/Font/Subtype/CIDFontType0/BaseFont/"
                         : "<</Type/Font/Subtype/CIDFontType2/BaseFont/") +
                name +
                "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>"
                "/FontDescriptor ");
    appendInt(out_, descriptor);
    out_.append(compact ? " 0 R/W[" : " 0 R/CIDToGIDMap/Identity/W[");
    for (size_t i = 0; i < glyphs.size();) {
        size_t j = i;
        appendInt(out_, glyphs[i]);
        out_.append('[');
        while (j < glyphs.size() && glyphs[j] == glyphs[i] + (j - i)) {
            if (j > i) {
                out_.append(' ');
            }
            appendNumber(out_, font.width(glyphs[j]), 0);
            ++j;
        }
        out_.append(']');
        i = j;
    }
    out_.append("]>>");
    endObject();

    QByteArray cmap =
        "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>def\n"
        "/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000><FFFF>\nendcodespacerange\n";
    std::vector<std::pair<quint32, char32_t>> entries;
    for (const auto& [glyph, c] : font.toUnicode) {
        if (glyph < font.used.size() && font.used[glyph]) {
            entries.emplace_back(glyph, c);
        }
    }
    for (size_t i = 0; i < entries.size(); i += 100) {
        const size_t n = std::min<size_t>(100, entries.size() - i);
        appendInt(cmap, static_cast<long long>(n));
        cmap.append(" beginbfchar\n");
        for (size_t j = i; j < i + n; ++j) {
            cmap.append('<');
            appendHex4(cmap, entries[j].first);
            cmap.append("><");
            const char32_t c = entries[j].second;
            if (QChar::requiresSurrogates(c)) {
                appendHex4(cmap, QChar::highSurrogate(c));
                appendHex4(cmap, QChar::lowSurrogate(c));
            } else {
                appendHex4(cmap, c);
            }
            cmap.append(">\n");
        }
        cmap.append("endbfchar\n");
    }
    cmap.append("endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n");
    const int toUnicode = newObject();
    writeStream(toUnicode, "/Filter/FlateDecode", deflater_.compress(cmap));

    beginObject(font.object);
    out_.append("<</Type/Font/Subtype/Type0/BaseFont/" + name + "/Encoding/Identity-H");
    out_.append("/DescendantFonts[");
    appendInt(out_, cidFont);
    out_.append(" 0 R]/ToUnicode ");
    appendInt(out_, toUnicode);
    out_.append(" 0 R>>");
    endObject();
}

void PdfWriter::Impl::finish() {
    if (pages_.empty()) {
        throw ReportError(QStringLiteral("Não há páginas para gravar no PDF."));
    }
    for (size_t i = 0; i < fonts_.size(); ++i) {
        writeFont(fonts_[i], static_cast<int>(i));
    }

    beginObject(kResources);
    out_.append("<</ProcSet[/PDF/Text/ImageB/ImageC]");
    if (!fonts_.empty()) {
        out_.append("/Font<<");
        for (const Font& f : fonts_) {
            out_.append(f.resource).append(' ');
            appendInt(out_, f.object);
            out_.append(" 0 R");
        }
        out_.append(">>");
    }
    if (!xobjects_.empty()) {
        out_.append("/XObject<<");
        for (const auto& [name, object] : xobjects_) {
            out_.append(name).append(' ');
            appendInt(out_, object);
            out_.append(" 0 R");
        }
        out_.append(">>");
    }
    if (!alphaStates_.empty()) {
        out_.append("/ExtGState<<");
        for (const auto& [key, name] : alphaStates_) {
            out_.append(name).append(key.second ? "<</CA " : "<</ca ");
            appendNumber(out_, key.first / 255.0, 3);
            out_.append(">>");
        }
        out_.append(">>");
    }
    out_.append(">>");
    endObject();

    beginObject(kPages);
    out_.append("<</Type/Pages/Count ");
    appendInt(out_, static_cast<long long>(pages_.size()));
    out_.append("/Kids[");
    for (size_t i = 0; i < pages_.size(); ++i) {
        if (i > 0) {
            out_.append(i % 16 == 0 ? '\n' : ' ');
        }
        appendInt(out_, pages_[i]);
        out_.append(" 0 R");
    }
    out_.append("]>>");
    endObject();

    beginObject(kCatalog);
    // A font program in OpenType form is PDF 1.6; the header said 1.4 before
    // the fonts were known.
    out_.append(needsVersion16_ ? "<</Type/Catalog/Version/1.6/Pages 2 0 R>>"
                                : "<</Type/Catalog/Pages 2 0 R>>");
    endObject();

    const QDateTime now = QDateTime::currentDateTime();
    const int offset = now.offsetFromUtc() / 60;
    QByteArray date = "(D:" + now.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
    date += offset == 0 ? QByteArray("Z")
                        : QString::asprintf("%c%02d'%02d'", offset < 0 ? '-' : '+',
                                            std::abs(offset) / 60, std::abs(offset) % 60)
                              .toLatin1();
    date += ')';
    beginObject(kInfo);
    out_.append("<</Title " + textString(info_.title) + "/Creator " + textString(info_.creator) +
                "/CreationDate " + date + ">>");
    endObject();

    const qint64 xref = written_ + out_.size();
    out_.append("xref\n0 ");
    appendInt(out_, static_cast<long long>(offsets_.size()));
    out_.append("\n0000000000 65535 f \n");
    for (size_t i = 1; i < offsets_.size(); ++i) {
        out_.append(QByteArray::number(offsets_[i]).rightJustified(10, '0'));
        out_.append(" 00000 n \n");
        if (out_.size() >= kFlushAt) {
            flush();
        }
    }
    out_.append("trailer\n<</Size ");
    appendInt(out_, static_cast<long long>(offsets_.size()));
    out_.append("/Root 1 0 R/Info 4 0 R>>\nstartxref\n");
    appendInt(out_, xref);
    out_.append("\n%%EOF\n");
    flush();
}

PdfWriter::PdfWriter(QIODevice& device, Info info, int resolution)
    : d_(std::make_unique<Impl>(device, std::move(info), resolution)) {}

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
