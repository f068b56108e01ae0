#include "PdfObjects.h"

#include "Errors.h"

#include <QIODevice>

#include <algorithm>

namespace velna::report::pdf {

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

Deflater::Deflater() {
    if (deflateInit(&stream_, Z_BEST_SPEED) != Z_OK) {
        throw ReportError(QStringLiteral("Não foi possível comprimir o PDF."));
    }
}

Deflater::~Deflater() {
    deflateEnd(&stream_);
}

// The input goes in in pieces that zlib's counters hold, whatever its size.
const QByteArray& Deflater::compress(const char* next, qsizetype left) {
    static constexpr qsizetype kPiece = qsizetype(1) << 30;
    deflateReset(&stream_);
    out_.resize(0);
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

ObjectFile::ObjectFile(QIODevice& device, int firstFree) : device_(device) {
    offsets_.resize(static_cast<size_t>(firstFree));
    out_.reserve(kFlushAt + 4096);
    out_.append("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
}

int ObjectFile::newObject() {
    offsets_.push_back(0);
    return static_cast<int>(offsets_.size() - 1);
}

void ObjectFile::beginObject(int n) {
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
    written_ += out_.size();
    out_.clear();
}

void ObjectFile::finish(int root, int info, const QByteArray& id) {
    const qint64 xref = size();
    // The cross-reference table has ten digits an offset.
    if (xref > 9999999999) {
        throw ReportError(QStringLiteral("O PDF passaria de 10 GB e não foi gravado."));
    }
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
