// Numbers formatted by the plant's masks. Input: the value's eight bytes, a
// byte of choices, then the mask. Any mask formats any value without a fault;
// a mask of the plain kind the reports use ("#,##0.00", with a prefix or a
// suffix) prints a text that reads back as the value at the mask's precision.
#include "FuzzCheck.h"

#include "platform/report/Format.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <cstring>

using namespace velna::report;

namespace {

// The number in a text the mask made: the prefix and suffix taken off, the
// group separators dropped, the decimal separator read as such.
bool readBack(QString text, const QString& prefix, const QString& suffix,
              const FormatSettings& settings, double& value) {
    bool negative = false;
    if (text.startsWith(u'-')) {
        negative = true;
        text.remove(0, 1);
    }
    if (!text.startsWith(prefix) || !text.endsWith(suffix)) {
        return false;
    }
    text = text.mid(prefix.size(), text.size() - prefix.size() - suffix.size());
    text.remove(settings.thousandSeparator);
    text.replace(settings.decimalSeparator, u'.');
    if (text.isEmpty() || text == QStringLiteral(".")) {
        value = 0;
        return !negative;
    }
    for (const QChar c : text) {
        if (!(c.isDigit() && c.unicode() < 0x80) && c != u'.') {
            return false;
        }
    }
    bool ok = false;
    value = text.toDouble(&ok);
    if (negative) {
        value = -value;
    }
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 9) {
        return 0;
    }
    double value = 0;
    std::memcpy(&value, data, sizeof value);
    const uint8_t choice = data[8];
    const QString mask = QString::fromUtf8(reinterpret_cast<const char*>(data + 9),
                                           static_cast<qsizetype>(size - 9));

    FormatSettings settings;
    if (choice & 0x80) {
        settings.decimalSeparator = u'.';
        settings.thousandSeparator = u',';
    }
    formatNumber(value, mask, settings);
    formatValue(QVariant(value), mask, settings, choice & 0x40);

    // A plain mask built from the choices: grouping, integer zeros and
    // decimals (some always shown, some only when needed), a literal prefix
    // and suffix.
    const bool grouping = choice & 0x01;
    const int intZeros = (choice >> 1) & 0x03;
    const int decimals = mask.size() % 16;
    const int fixedDecimals = decimals == 0 ? 0 : (choice >> 3) % (decimals + 1);
    QString plain = grouping ? QStringLiteral("#,##") : QStringLiteral("#");
    plain += QString(intZeros, u'0');
    if (decimals > 0) {
        plain += u'.' + QString(fixedDecimals, u'0') + QString(decimals - fixedDecimals, u'#');
    }
    const bool framed = choice & 0x20;
    const QString prefix = framed ? QStringLiteral("R$ ") : QString();
    const QString suffix = framed ? QStringLiteral(" kg") : QString();
    const QString fullMask = (framed ? QStringLiteral("'R$ '") : QString()) + plain +
                             (framed ? QStringLiteral("\" kg\"") : QString());

    if (!std::isfinite(value) || std::fabs(value) > 1e300) {
        return 0;
    }
    const QString text = formatNumber(value, fullMask, settings);
    double back = 0;
    FUZZ_CHECK(readBack(text, prefix, suffix, settings, back));
    // Half a unit of the last decimal the mask shows, and what the value's
    // rounding to 15 significant digits may move it first.
    const double step = std::pow(10.0, -decimals);
    const double tolerance = (step / 2 + std::fabs(value) * 1e-14) * (1 + 1e-9);
    FUZZ_CHECK(std::fabs(back - value) <= tolerance);
    // No minus sign on a number that prints as zero.
    FUZZ_CHECK(!(text.startsWith(u'-') && back == 0));
    return 0;
}
