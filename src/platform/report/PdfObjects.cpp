/*
 * Builds the file's bytes in memory, hands them to the device in blocks and remembers where each
 * object began, so that the closing table can point to it. A number is reserved first, its offset
 * is recorded when the object begins, and the table comes last, once the offsets are known.
 * Failures to compress or write throw ReportError.
 */
#include "PdfObjects.h"

#include "Errors.h"

#include <QIODevice>

#include <libdeflate.h>

#include <algorithm>

namespace velna::report::pdf {

// A text string of the document's information, in UTF-16 with its mark.
QByteArray textString(const QString& s) {
    // Each UTF-16 unit becomes four hex digits, so "é" gives <FEFF00E9> and a surrogate pair takes
    // eight.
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
    // A name with no permitted character would be empty, hence the stand-by.
    return out.isEmpty() ? QByteArray("Font") : out;
}

Deflater::Deflater() : compressor_(libdeflate_alloc_compressor(1)) {
    if (!compressor_) {
        throw ReportError(QStringLiteral("Não foi possível comprimir o PDF."));
    }
}

Deflater::~Deflater() {
    libdeflate_free_compressor(compressor_);
}

// The result lives in the deflater's own buffer and holds only until the next call; use or copy it
// before compressing again.
const QByteArray& Deflater::compress(const char* data, qsizetype size) {
    const auto in = static_cast<size_t>(std::max<qsizetype>(size, 0));
    // Room for the worst case, so a return of 0 means failure; the buffer is then cut to what was
    // written.
    out_.resize(static_cast<qsizetype>(libdeflate_zlib_compress_bound(compressor_, in)));
    const size_t written = libdeflate_zlib_compress(compressor_, data, in, out_.data(),
                                                    static_cast<size_t>(out_.size()));
    if (written == 0) {
        throw ReportError(QStringLiteral("Não foi possível comprimir o PDF."));
    }
    out_.resize(static_cast<qsizetype>(written));
    return out_;
}

ObjectFile::ObjectFile(QIODevice& device, int firstFree) : device_(device) {
    // Slot 0 is the table's free entry, and newObject numbers on from firstFree: with 5, the first
    // it returns is 5.
    offsets_.resize(static_cast<size_t>(firstFree));
    out_.reserve(kFlushAt + 4096);
    out_.append("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
}

int ObjectFile::newObject() {
    offsets_.push_back(0);
    return static_cast<int>(offsets_.size() - 1);
}

void ObjectFile::beginObject(int n) {
    // Counts flushed and pending bytes alike: 262144 written and 100 waiting put the object at
    // 262244.
    offsets_[static_cast<size_t>(n)] = written_ + out_.size();
    appendInt(out_, n);
    out_.append(" 0 obj\n");
}

void ObjectFile::endObject() {
    out_.append("\nendobj\n");
    if (out_.size() >= kFlushAt) {
        flush();
    }
}

// `dictionary` comes without its angle brackets; the length is added here and leaves out the line
// break before endstream.
void ObjectFile::writeStream(int n, const QByteArray& dictionary, const QByteArray& data) {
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

void ObjectFile::flush() {
    if (out_.isEmpty()) {
        return;
    }
    if (device_.write(out_.constData(), out_.size()) != out_.size()) {
        throw ReportError(
            QStringLiteral("Não foi possível gravar o PDF: %1").arg(device_.errorString()));
    }
    // Moves the count as the buffer empties, so size() stays the same across a flush.
    written_ += out_.size();
    out_.clear();
}

void ObjectFile::finish(int root, int info, const QByteArray& id) {
    // Taken before the table is appended, since startxref must give the table's first byte.
    const qint64 xref = size();
    // The cross-reference table has ten digits an offset.
    if (xref > 9999999999) {
        throw ReportError(QStringLiteral("O PDF passaria de 10 GB e não foi gravado."));
    }
    out_.append("xref\n0 ");
    appendInt(out_, static_cast<long long>(offsets_.size()));
    out_.append("\n0000000000 65535 f \n");
    for (size_t i = 1; i < offsets_.size(); ++i) {
        // Readers seek by entry number, so each entry is exactly 20 bytes: ten padded digits and
        // ten more.
        out_.append(QByteArray::number(offsets_[i]).rightJustified(10, '0'));
        out_.append(" 00000 n \n");
        if (out_.size() >= kFlushAt) {
            flush();
        }
    }
    out_.append("trailer\n<</Size ");
    appendInt(out_, static_cast<long long>(offsets_.size()));
    out_.append("/Root ");
    appendInt(out_, root);
    out_.append(" 0 R/Info ");
    appendInt(out_, info);
    out_.append(" 0 R/ID[<" + id + "><" + id + ">]>>\nstartxref\n");
    appendInt(out_, xref);
    out_.append("\n%%EOF\n");
    flush();
}

}  // namespace velna::report::pdf
