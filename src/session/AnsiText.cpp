/*
 * Converts between the host's 8-bit text and QString. fromAnsi reads the code page name from the
 * environment on each call, hands the Windows-1252 case to fromWindows1252 and gives other names
 * to Qt's decoder. Both Windows-1252 directions share one table, read by index when decoding and
 * searched by value when encoding.
 */
#include "AnsiText.h"

#include "platform/data/Errors.h"

#include <QStringDecoder>

#include <array>

namespace velna::host {

namespace {

// What the bytes 0x80 to 0x9F stand for.
constexpr std::array<char16_t, 32> high = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

QString fromWindows1252(QByteArrayView text) {
    QString result(text.size(), Qt::Uninitialized);
    QChar* out = result.data();
    for (const char byte : text) {
        // char may be signed, so 0xE9 could arrive as a negative number and miss the range test;
        // the cast makes it 233 before it is compared or used as an index.
        const auto b = static_cast<unsigned char>(byte);
        *out++ = (b >= 0x80 && b <= 0x9F) ? QChar(high[b - 0x80]) : QChar(b);
    }
    return result;
}

QByteArray toWindows1252(const QString& text) {
    QByteArray result;
    result.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        char byte = '?';
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            byte = static_cast<char>(u);
        } else {
            for (size_t i = 0; i < high.size(); ++i) {
                if (high[i] == u) {
                    byte = static_cast<char>(0x80 + i);
                    break;
                }
            }
        }
        // One byte leaves for each UTF-16 unit, so a character stored as a surrogate pair becomes
        // two question marks.
        result.append(byte);
    }
    return result;
}

QString fromAnsi(QByteArrayView text) {
    const QByteArray codePage = qgetenv("VELNA_ANSI_CODEPAGE");
    if (codePage.isEmpty() || codePage.compare("windows-1252", Qt::CaseInsensitive) == 0 ||
        codePage == "1252" || codePage.compare("cp1252", Qt::CaseInsensitive) == 0) {
        return fromWindows1252(text);
    }
    QStringDecoder decoder(codePage.constData());
    if (!decoder.isValid()) {
        throw data::DataError(
            QStringLiteral("Página de código desconhecida em VELNA_ANSI_CODEPAGE: %1")
                .arg(QString::fromLatin1(codePage)));
    }
    return decoder.decode(text);
}

}  // namespace velna::host
