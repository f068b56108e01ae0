#include "PdfWriter.h"

#include "Errors.h"
#include "TextBox.h"
#include "TextMetrics.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QIODevice>
#include <QImage>
#include <QPageSize>
#include <QRandomGenerator>
#include <QRawFont>
#include <QTimeZone>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CID_H
#include <hb-subset.h>
#include <hb.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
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

// The largest magnitude a number of the file may have: far beyond any page
// (a PDF page is at most 200 inches, 240,000 device units at 1200 dpi), well
// inside what a reader takes and what the fixed point below can hold.
constexpr double kLargestNumber = 1e9;

// Numbers as a PDF takes them: fixed point, at most `decimals` digits after
// the point, no trailing zeros. The page's values are checked before anything
// is written (see finiteItem); a value that still is not a number or is out
// of range is written as 0 rather than as garbage.
template <class Out>
void appendNumber(Out& out, double v, int decimals = 2) {
    static constexpr std::array<double, 7> kScale{1, 10, 100, 1000, 1e4, 1e5, 1e6};
    const double scale = kScale[static_cast<size_t>(decimals)];
    if (!std::isfinite(v) || std::abs(v) > kLargestNumber) {
        v = 0;
    }
    const long long rounded = std::llround(v * scale);
    if (rounded < 0) {
        out.append('-');
    }
    // The magnitude is at most 1e15 here: negating it is safe.
    const auto n = static_cast<unsigned long long>(rounded < 0 ? -rounded : rounded);
    const auto unit = static_cast<unsigned long long>(scale);
    const unsigned long long whole = n / unit;
    unsigned long long fraction = n % unit;
    char buffer[32];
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
    out.append(buffer, static_cast<size_t>(end - buffer));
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
// repetitive enough that the higher levels save little and cost much. The
// input goes in in pieces that zlib's counters hold, whatever its size.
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
        static constexpr qsizetype kPiece = qsizetype(1) << 30;
        deflateReset(&stream_);
        out_.resize(0);
        const char* next = in.constData();
        qsizetype left = in.size();
        int status = Z_OK;
        while (status != Z_STREAM_END) {
            const qsizetype piece = std::min(left, kPiece);
            stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(next));
            stream_.avail_in = static_cast<uInt>(piece);
            const int flush = piece == left ? Z_FINISH : Z_NO_FLUSH;
            do {
                const qsizetype room =
                    static_cast<qsizetype>(deflateBound(&stream_, static_cast<uLong>(piece))) + 64;
                const qsizetype at = out_.size();
                out_.resize(at + room);
                stream_.next_out = reinterpret_cast<Bytef*>(out_.data() + at);
                stream_.avail_out = static_cast<uInt>(room);
                status = deflate(&stream_, flush);
                out_.resize(at + room - static_cast<qsizetype>(stream_.avail_out));
                if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
                    throw ReportError(QStringLiteral("Não foi possível comprimir o PDF."));
                }
            } while (stream_.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
            next += piece;
            left -= piece;
        }
        return out_;
    }

  private:
    z_stream stream_{};
    QByteArray out_;
};

// --- Fonts -------------------------------------------------------------------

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
void append16(QByteArray& t, quint16 v) {
    const char b[2] = {static_cast<char>(v >> 8), static_cast<char>(v & 0xff)};
    t.append(b, 2);
}
void append32(QByteArray& t, quint32 v) {
    append16(t, static_cast<quint16>(v >> 16));
    append16(t, static_cast<quint16>(v & 0xffff));
}

template <class T, void (*destroy)(T*)>
struct HbDeleter {
    void operator()(T* p) const { destroy(p); }
};
using HbBlob = std::unique_ptr<hb_blob_t, HbDeleter<hb_blob_t, hb_blob_destroy>>;
using HbFace = std::unique_ptr<hb_face_t, HbDeleter<hb_face_t, hb_face_destroy>>;
using HbFont = std::unique_ptr<hb_font_t, HbDeleter<hb_font_t, hb_font_destroy>>;
using HbBuffer = std::unique_ptr<hb_buffer_t, HbDeleter<hb_buffer_t, hb_buffer_destroy>>;
using HbInput =
    std::unique_ptr<hb_subset_input_t, HbDeleter<hb_subset_input_t, hb_subset_input_destroy>>;

// A HarfBuzz face reading the font's tables as Qt has them (for shaping).
HbFace shapingFace(const QRawFont& raw) {
    const auto table = [](hb_face_t*, hb_tag_t tag, void* font) -> hb_blob_t* {
        const char name[4] = {static_cast<char>(tag >> 24), static_cast<char>((tag >> 16) & 0xff),
                              static_cast<char>((tag >> 8) & 0xff), static_cast<char>(tag & 0xff)};
        auto* data = new QByteArray(static_cast<QRawFont*>(font)->fontTable(name));
        return hb_blob_create(data->constData(), static_cast<unsigned>(data->size()),
                              HB_MEMORY_MODE_READONLY, data,
                              [](void* d) { delete static_cast<QByteArray*>(d); });
    };
    return HbFace(hb_face_create_for_tables(table, new QRawFont(raw),
                                            [](void* f) { delete static_cast<QRawFont*>(f); }));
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
    std::map<quint32, QString> toUnicode;  // by glyph index
    bool compact = false;                  // outlines in the Compact Font Format, not TrueType
    // The CID of each glyph where the font is keyed by CIDs (a CFF font's
    // charset): what the content streams and the widths name a glyph by.
    // Empty where the glyph index is the CID.
    std::vector<quint16> cids;
    std::shared_ptr<hb_font_t> shaper;  // made when a layout's glyph needs it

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
    quint32 code(quint32 glyph) const { return cids.empty() ? glyph : cids[glyph]; }
    // A glyph the font does not have would draw its first glyph or nothing:
    // the file is refused rather than written with a wrong text.
    void use(quint32 glyph) {
        if (glyph >= used.size()) {
            throw ReportError(
                QStringLiteral("A fonte \"%1\" não tem o glifo %2 que o texto usa; o PDF não foi "
                               "gravado.")
                    .arg(raw.familyName())
                    .arg(glyph));
        }
        used[glyph] = true;
    }
    // A glyph that several characters share reads as the lowest of them.
    void map(quint32 glyph, char32_t c) {
        const QString s = QString::fromUcs4(&c, 1);
        auto [it, added] = toUnicode.emplace(glyph, s);
        if (!added &&
            (s.size() < it->second.size() || (s.size() == it->second.size() && s < it->second))) {
            it->second = s;
        }
    }
    // A glyph the layout made of several characters, or of a character in a
    // form of its own (a ligature, a letter joined to its neighbours), reads
    // as those characters.
    void mapCluster(quint32 glyph, const QString& text) { toUnicode.emplace(glyph, text); }
};

// The CIDs of a font with CFF outlines keyed by CIDs, by glyph index (empty
// for one keyed by glyph names, whose glyph indexes serve as CIDs).
std::vector<quint16> cidsOf(const QByteArray& cff, size_t glyphs) {
    std::vector<quint16> cids;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        return cids;
    }
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(cff.constData()),
                           static_cast<FT_Long>(cff.size()), 0, &face) == 0) {
        FT_Bool keyed = 0;
        if (FT_Get_CID_Is_Internally_CID_Keyed(face, &keyed) == 0 && keyed) {
            cids.resize(glyphs);
            bool identity = true;
            for (size_t g = 0; g < glyphs; ++g) {
                FT_UInt cid = 0;
                FT_Get_CID_From_Glyph_Index(face, static_cast<FT_UInt>(g), &cid);
                cids[g] = static_cast<quint16>(cid);
                identity = identity && cid == g;
            }
            if (identity) {
                cids.clear();
            }
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return cids;
}

// The font program of a subset, by HarfBuzz's subsetter: every glyph keeps its
// index (so the glyph indexes and CIDs of the content streams stay valid), the
// glyphs not used are empty, and the tables a font file must have are there
// (a character map of the characters drawn among them). Hinting goes: the
// texts are laid out unhinted, and the file's readers draw them so.
QByteArray subsetProgram(const Font& font) {
    // The font's own tables as a font file, for the subsetter to read; the
    // layout tables stay out, a PDF's reader does not shape.
    std::vector<std::pair<const char*, QByteArray>> tables;
    for (const char* tag :
         {"CFF ", "OS/2", "cmap", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "name", "post"}) {
        QByteArray data = font.raw.fontTable(tag);
        if (!data.isEmpty()) {
            tables.emplace_back(tag, std::move(data));
        }
    }
    QByteArray file;
    append32(file, font.compact ? 0x4F54544Fu : 0x00010000u);  // "OTTO" or TrueType
    append16(file, static_cast<quint16>(tables.size()));
    append16(file, 0);  // the search hints, which nothing here uses
    append16(file, 0);
    append16(file, 0);
    quint32 offset = 12 + 16 * static_cast<quint32>(tables.size());
    for (const auto& [tag, data] : tables) {
        file.append(tag, 4);
        append32(file, 0);
        append32(file, offset);
        append32(file, static_cast<quint32>(data.size()));
        offset += (static_cast<quint32>(data.size()) + 3) & ~3u;
    }
    for (const auto& [tag, data] : tables) {
        file.append(data);
        file.append(QByteArray((4 - data.size() % 4) % 4, '\0'));
    }

    const HbBlob blob(hb_blob_create(file.constData(), static_cast<unsigned>(file.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr));
    const HbFace face(hb_face_create(blob.get(), 0));
    const HbInput input(hb_subset_input_create_or_fail());
    if (input) {
        hb_set_t* glyphs = hb_subset_input_glyph_set(input.get());
        for (quint32 g = 0; g < font.used.size(); ++g) {
            if (font.used[g]) {
                hb_set_add(glyphs, g);
            }
        }
        hb_set_t* unicodes = hb_subset_input_unicode_set(input.get());
        for (const auto& [glyph, text] : font.toUnicode) {
            const QList<uint> chars = text.toUcs4();
            if (glyph < font.used.size() && font.used[glyph] && chars.size() == 1) {
                hb_set_add(unicodes, chars.front());
            }
        }
        hb_subset_input_set_flags(input.get(),
                                  HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING);
        const HbFace subset(hb_subset_or_fail(face.get(), input.get()));
        if (subset) {
            const HbBlob out(hb_face_reference_blob(subset.get()));
            unsigned length = 0;
            const char* data = hb_blob_get_data(out.get(), &length);
            if (length > 0) {
                return QByteArray(data, static_cast<qsizetype>(length));
            }
        }
    }
    throw ReportError(QStringLiteral("A fonte \"%1\" não pôde ser reduzida aos glifos do PDF.")
                          .arg(font.raw.familyName()));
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
    // The style Qt makes up for a face that lacks it: bold by stroking the
    // outlines too, italic by slanting them.
    bool syntheticBold = false;
    bool syntheticItalic = false;
    double boldStroke = 0;  // pixels of the device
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
    int renderMode = 0;  // of the texts: fill, or fill and stroke
};

// The slant of a made-up italic and the stroke of a made-up bold (half the
// font's rule thickness wider), as Qt's own PDF engine makes them up.
constexpr double kSyntheticSlant = 0.3;

// Whether Qt draws `raw` with a style made up, because the face asked for
// lacks it: bold where a bold weight is asked of a face lighter than bold
// (not for a fixed-pitch face, whose cells would grow), italic where an
// italic is asked of an upright face.
std::pair<bool, bool> synthesis(const QFont& asked, const QRawFont& raw) {
    const QByteArray head = raw.fontTable("head");
    const QByteArray os2 = raw.fontTable("OS/2");
    const quint16 macStyle = u16(head, 44);
    const int weight = os2.size() >= 6 ? u16(os2, 4) : ((macStyle & 1) != 0 ? 700 : 400);
    const bool fixedPitch = u32(raw.fontTable("post"), 12) != 0;
    const bool bold = asked.weight() >= QFont::Bold && (macStyle & 1) == 0 && weight < 700 &&
                      !fixedPitch && !qEnvironmentVariableIsSet("QT_NO_SYNTHESIZED_BOLD");
    const bool italic = asked.style() != QFont::StyleNormal && (macStyle & 2) == 0 &&
                        !qEnvironmentVariableIsSet("QT_NO_SYNTHESIZED_ITALIC");
    return {bold, italic};
}

// The characters each glyph of `text`, shaped in `font`, stands for, for the
// glyphs the character map does not give back: a ligature reads as the
// letters it joins, a letter in a contextual form as that letter. The first
// glyph of a cluster gets the cluster's text.
void mapClusters(Font& font, const QString& text, const QList<quint32>& glyphs) {
    if (std::all_of(glyphs.begin(), glyphs.end(),
                    [&font](quint32 g) { return font.toUnicode.count(g) != 0; })) {
        return;
    }
    if (!font.shaper) {
        const HbFace face = shapingFace(font.raw);
        font.shaper = std::shared_ptr<hb_font_t>(hb_font_create(face.get()), hb_font_destroy);
    }
    const HbBuffer buffer(hb_buffer_create());
    hb_buffer_add_utf16(buffer.get(), reinterpret_cast<const uint16_t*>(text.utf16()),
                        static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
    hb_buffer_guess_segment_properties(buffer.get());
    hb_shape(font.shaper.get(), buffer.get(), nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer.get(), &count);
    std::vector<unsigned> starts;
    for (unsigned i = 0; i < count; ++i) {
        starts.push_back(info[i].cluster);
    }
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    std::vector<bool> given(starts.size(), false);
    for (unsigned i = 0; i < count; ++i) {
        const auto at = std::lower_bound(starts.begin(), starts.end(), info[i].cluster);
        const auto index = static_cast<size_t>(at - starts.begin());
        if (info[i].codepoint == 0 || given[index]) {
            continue;
        }
        given[index] = true;
        const auto end = at + 1 == starts.end() ? static_cast<unsigned>(text.size()) : *(at + 1);
        font.mapCluster(info[i].codepoint, text.mid(info[i].cluster, end - info[i].cluster));
    }
}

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
        bool syntheticBold = false;
        bool syntheticItalic = false;
        double boldStroke = 0;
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
    if (font.compact) {
        font.cids = cidsOf(raw.fontTable("CFF "), numGlyphs);
    }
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
        std::tie(r.syntheticBold, r.syntheticItalic) = synthesis(qfont, raw);
        r.boldStroke = raw.lineThickness() / 2;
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
        appendHex4(hex, font.code(g));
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
    if (cmap == nullptr) {
        mapClusters(font, text, glyphs);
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
            f.syntheticBold = probe.runs.front().syntheticBold;
            f.syntheticItalic = probe.runs.front().syntheticItalic;
            f.boldStroke = probe.runs.front().boldStroke;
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
    out.runs.back().syntheticBold = f.syntheticBold;
    out.runs.back().syntheticItalic = f.syntheticItalic;
    out.runs.back().boldStroke = f.boldStroke;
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
        const int renderMode = r.syntheticBold ? 2 : 0;
        if (r.syntheticBold) {
            setStroke(item.font.color, r.boldStroke);
        }
        if (renderMode != state_.renderMode) {
            c_.append(renderMode == 2 ? "2 Tr\n" : "0 Tr\n");
            state_.renderMode = renderMode;
        }
        if (r.syntheticItalic) {
            c_.append("1 0 ");
            appendNumber(c_, kSyntheticSlant, 4);
            c_.append(" -1 ");
        } else {
            c_.append("1 0 0 -1 ");
        }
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
    bool alpha = image.hasAlphaChannel();
    const QImage rgb =
        image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const int w = rgb.width();
    const int h = rgb.height();
    QByteArray colours;
    QByteArray coverage;
    colours.reserve(static_cast<qsizetype>(w) * h * 3);
    bool opaque = true;
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const char*>(rgb.constScanLine(y));
        if (!alpha) {
            colours.append(line, static_cast<qsizetype>(w) * 3);
            continue;
        }
        for (int x = 0; x < w; ++x) {
            colours.append(line + 4 * x, 3);
            coverage.append(line[4 * x + 3]);
            opaque = opaque && static_cast<uchar>(line[4 * x + 3]) == 255;
        }
    }
    // A picture with an alpha channel that covers every pixel needs no mask.
    alpha = alpha && !opaque;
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

namespace {

// A PDF page is at most 200 inches a side; nothing drawn is farther than a
// kilometre from the paper.
constexpr double kLargestPaperMm = 200 * kMmPerInch;
constexpr double kFarthestMm = 1e6;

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
        return finite(rect->rect) && (!rect->pen || finite(rect->pen->width, kLargestPaperMm));
    }
    if (const auto* line = std::get_if<LineItem>(&item)) {
        return finite(line->from) && finite(line->to) && finite(line->pen.width, kLargestPaperMm);
    }
    const auto& image = std::get<ImageItem>(item);
    return finite(image.rect) && finite(image.clip);
}

}  // namespace

void PdfWriter::Impl::addPage(const Page& page) {
    // Refused before a byte of the page is written.
    const QSizeF paper = page.size;
    if (!(paper.width() > 0 && paper.width() <= kLargestPaperMm && paper.height() > 0 &&
          paper.height() <= kLargestPaperMm)) {
        throw ReportError(
            QStringLiteral("A página %1 tem um tamanho de papel inválido; o PDF não foi gravado.")
                .arg(page.number));
    }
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
    // The glyphs used, by the code the content streams name them with.
    std::vector<std::pair<quint32, quint32>> codes;
    for (quint32 g = 0; g < font.used.size(); ++g) {
        if (font.used[g]) {
            codes.emplace_back(font.code(g), g);
        }
    }
    std::sort(codes.begin(), codes.end());
    // A subset's name carries a tag of six capitals, distinct per subset.
    uint hash = qHash(index);
    for (const auto& code : codes) {
        hash = hash * 31 + code.second;
    }
    QByteArray tag;
    for (int i = 0; i < 6; ++i) {
        tag.append(static_cast<char>('A' + hash % 26));
        hash /= 26;
    }
    // TrueType outlines go as a TrueType program, outlines in the Compact
    // Font Format as an OpenType program (PDF 1.6).
    const bool compact = font.compact;
    const QByteArray name = tag + '+' + pdfName(postScriptName(raw));
    const QByteArray program = subsetProgram(font);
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
    const bool italic = (u16(head, 44) & 2) != 0;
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
    for (size_t i = 0; i < codes.size();) {
        size_t j = i;
        appendInt(out_, codes[i].first);
        out_.append('[');
        while (j < codes.size() && codes[j].first == codes[i].first + (j - i)) {
            if (j > i) {
                out_.append(' ');
            }
            appendNumber(out_, font.width(codes[j].second), 0);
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
    std::vector<std::pair<quint32, const QString*>> entries;
    for (const auto& [code, glyph] : codes) {
        const auto it = font.toUnicode.find(glyph);
        if (it != font.toUnicode.end() && !it->second.isEmpty()) {
            entries.emplace_back(code, &it->second);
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
            // At most 256 bytes a destination: a cluster longer than that
            // reads as its beginning.
            for (const QChar c : entries[j].second->left(128)) {
                appendHex4(cmap, c.unicode());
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
    // The program that made the document: the one the caller names, else the
    // application the writer runs in; none rather than an empty one.
    QString creator = info_.creator;
    if (creator.isEmpty()) {
        creator =
            QStringList{QCoreApplication::applicationName(), QCoreApplication::applicationVersion()}
                .join(u' ')
                .trimmed();
    }
    beginObject(kInfo);
    out_.append("<</Title " + textString(info_.title));
    if (!creator.isEmpty()) {
        out_.append("/Creator " + textString(creator));
    }
    out_.append("/CreationDate " + date + ">>");
    endObject();

    const qint64 xref = written_ + out_.size();
    // The cross-reference table has ten digits an offset.
    if (xref > 9999999999) {
        throw ReportError(QStringLiteral("O PDF passaria de 10 GB e não foi gravado."));
    }
    // The file's identifier, made of what sets this file apart: its title,
    // creator, moment of creation and size, and a random part for two files
    // alike in all of these.
    QCryptographicHash id(QCryptographicHash::Md5);
    id.addData(info_.title.toUtf8());
    id.addData(creator.toUtf8());
    id.addData(date);
    id.addData(QByteArray::number(xref) + ' ' + QByteArray::number(pageCount()));
    const quint64 salt = QRandomGenerator::global()->generate64();
    id.addData(QByteArrayView(reinterpret_cast<const char*>(&salt), sizeof salt));
    const QByteArray idHex = '<' + id.result().toHex().toUpper() + '>';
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
    out_.append("/Root 1 0 R/Info 4 0 R/ID[" + idHex + idHex + "]>>\nstartxref\n");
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
