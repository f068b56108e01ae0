#pragma once

// The objects and streams of a PDF: numbers and strings as the file takes
// them, compression, and the file's object table. The PDF writer's own parts.

#include <QByteArray>
#include <QString>

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

class QIODevice;
struct libdeflate_compressor;

namespace velna::report::pdf {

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
QByteArray textString(const QString& s);

// A name as a PDF takes it: only letters, digits and a few marks.
QByteArray pdfName(const QString& s);

// Flate compression (a zlib stream, as PDF's FlateDecode reads it) at
// libdeflate's fastest level: the map's content streams are repetitive enough
// that the higher levels save little and cost much. A stream is compressed
// whole, as libdeflate does, at less than half of zlib's time for the same
// level and a file no larger.
class Deflater {
  public:
    Deflater();
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    template <class In>
    const QByteArray& compress(const In& in) {
        return compress(in.constData(), in.size());
    }
    const QByteArray& compress(const char* data, qsizetype size);

  private:
    libdeflate_compressor* compressor_ = nullptr;
    QByteArray out_;
};

// The file being written: its bytes, flushed to the device in large blocks,
// and the offset of each numbered object for the cross-reference table.
class ObjectFile {
  public:
    // Objects 1 to firstFree - 1 are the caller's fixed ones.
    ObjectFile(QIODevice& device, int firstFree);

    Bytes& out() { return out_; }
    int newObject();
    void beginObject(int n);
    void endObject();
    void writeStream(int n, const QByteArray& dictionary, const QByteArray& data);
    // The cross-reference table and the trailer naming the catalog `root`,
    // the information `info` and the identifier `id` (hexadecimal).
    void finish(int root, int info, const QByteArray& id);
    qint64 size() const { return written_ + out_.size(); }

  private:
    static constexpr qsizetype kFlushAt = 1 << 18;
    void flush();

    QIODevice& device_;
    Bytes out_;
    qint64 written_ = 0;
    std::vector<qint64> offsets_;
};

}  // namespace velna::report::pdf
