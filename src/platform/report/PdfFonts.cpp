#include "PdfFonts.h"

#include "Errors.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CID_H
#include <hb-subset.h>
#include <hb.h>

#include <algorithm>
#include <cmath>

namespace velna::report::pdf {

namespace {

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

// The CIDs of a font with CFF outlines keyed by CIDs, by glyph index (empty
// for one keyed by glyph names, whose glyph indexes serve as CIDs).
std::vector<quint16> cidsOf(const QByteArray& cff, size_t glyphs, bool& keyed) {
    std::vector<quint16> cids;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        return cids;
    }
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(cff.constData()),
                           static_cast<FT_Long>(cff.size()), 0, &face) == 0) {
        FT_Bool byCids = 0;
        keyed = FT_Get_CID_Is_Internally_CID_Keyed(face, &byCids) == 0 && byCids;
        if (keyed) {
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

// The table `tag` of a font file.
QByteArray tableOf(const QByteArray& file, const char* tag) {
    const quint16 count = u16(file, 4);
    for (quint16 i = 0; i < count; ++i) {
        const qsizetype record = 12 + 16 * static_cast<qsizetype>(i);
        if (file.mid(record, 4) == tag) {
            return file.mid(u32(file, record + 8), u32(file, record + 12));
        }
    }
    return {};
}

}  // namespace

Font makeFont(const QRawFont& raw) {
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
    font.mappedTo.assign(numGlyphs, 0);
    const QByteArray os2 = raw.fontTable("OS/2");
    const quint16 macStyle = u16(head, 44);
    font.boldFace = (macStyle & 1) != 0 || (os2.size() >= 6 && u16(os2, 4) >= 700);
    font.italicFace = (macStyle & 2) != 0;
    font.fixedPitch = u32(raw.fontTable("post"), 12) != 0;
    if (font.compact) {
        font.cids = cidsOf(raw.fontTable("CFF "), numGlyphs, font.cidKeyed);
    }
    return font;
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

// Whether Qt draws `font` with a style made up, because the face asked for
// lacks it: bold where a bold weight is asked of a face lighter than bold
// (not for a fixed-pitch face, whose cells would grow), italic where an
// italic is asked of an upright face.
std::pair<bool, bool> synthesis(const QFont& asked, const Font& font) {
    const bool bold = asked.weight() >= QFont::Bold && !font.boldFace && !font.fixedPitch &&
                      !qEnvironmentVariableIsSet("QT_NO_SYNTHESIZED_BOLD");
    const bool italic = asked.style() != QFont::StyleNormal && !font.italicFace &&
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

bool writeFont(ObjectFile& file, Deflater& deflater, const Font& font, int index) {
    const QRawFont& raw = font.raw;
    Bytes& out = file.out();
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
    QByteArray program = subsetProgram(font);
    QByteArray dictionary = "/Filter/FlateDecode/Length1 " + QByteArray::number(program.size());
    if (compact && font.cidKeyed) {
        // A CFF program keyed by CIDs goes bare: a reader looks the CIDs up
        // in its charset then, which not every reader does for one in
        // OpenType form (poppler takes them for glyph indexes there).
        program = tableOf(program, "CFF ");
        dictionary = "/Filter/FlateDecode/Subtype/CIDFontType0C";
    } else if (compact) {
        dictionary = "/Filter/FlateDecode/Subtype/OpenType";
    }
    if (program.isEmpty()) {
        throw ReportError(QStringLiteral("A fonte \"%1\" não pôde ser reduzida aos glifos do PDF.")
                              .arg(raw.familyName()));
    }
    const int programObject = file.newObject();
    file.writeStream(programObject, dictionary, deflater.compress(program));

    const QByteArray head = raw.fontTable("head");
    const QByteArray hhea = raw.fontTable("hhea");
    const QByteArray post = raw.fontTable("post");
    const QByteArray os2 = raw.fontTable("OS/2");
    const double scale = 1000.0 / font.unitsPerEm;
    const int descriptor = file.newObject();
    file.beginObject(descriptor);
    out.append("<</Type/FontDescriptor/FontName/" + name + "/Flags ");
    const bool italic = (u16(head, 44) & 2) != 0;
    appendInt(out, 4 + (italic ? 64 : 0));  // symbolic: the glyphs go by index
    out.append("/FontBBox[");
    for (int i = 0; i < 4; ++i) {
        appendInt(out, std::lround(s16(head, 36 + 2 * i) * scale));
        out.append(i < 3 ? " " : "]");
    }
    out.append("/ItalicAngle ");
    appendNumber(out, static_cast<qint32>(u32(post, 4)) / 65536.0);
    out.append("/Ascent ");
    appendInt(out, std::lround(s16(hhea, 4) * scale));
    out.append("/Descent ");
    appendInt(out, std::lround(s16(hhea, 6) * scale));
    out.append("/CapHeight ");
    const qint16 capHeight = u16(os2, 0) >= 2 ? s16(os2, 88) : s16(hhea, 4);
    appendInt(out, std::lround(capHeight * scale));
    out.append(compact ? "/StemV 80/FontFile3 " : "/StemV 80/FontFile2 ");
    appendInt(out, programObject);
    out.append(" 0 R>>");
    file.endObject();

    const int cidFont = file.newObject();
    file.beginObject(cidFont);
    out.append((compact ? "<</Type/Font/Subtype/CIDFontType0/BaseFont/"
                        : "<</Type/Font/Subtype/CIDFontType2/BaseFont/") +
               name +
               "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>"
               "/FontDescriptor ");
    appendInt(out, descriptor);
    out.append(compact ? " 0 R/W[" : " 0 R/CIDToGIDMap/Identity/W[");
    for (size_t i = 0; i < codes.size();) {
        size_t j = i;
        appendInt(out, codes[i].first);
        out.append('[');
        while (j < codes.size() && codes[j].first == codes[i].first + (j - i)) {
            if (j > i) {
                out.append(' ');
            }
            appendNumber(out, font.width(codes[j].second), 0);
            ++j;
        }
        out.append(']');
        i = j;
    }
    out.append("]>>");
    file.endObject();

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
    const int toUnicode = file.newObject();
    file.writeStream(toUnicode, "/Filter/FlateDecode", deflater.compress(cmap));

    file.beginObject(font.object);
    out.append("<</Type/Font/Subtype/Type0/BaseFont/" + name + "/Encoding/Identity-H");
    out.append("/DescendantFonts[");
    appendInt(out, cidFont);
    out.append(" 0 R]/ToUnicode ");
    appendInt(out, toUnicode);
    out.append(" 0 R>>");
    file.endObject();
    return compact && !font.cidKeyed;
}

}  // namespace velna::report::pdf
