/*
 * Turns numbers, dates and variants into printable text under a mask and a set of separators.
 * formatValue picks the path by the variant's type. A number's mask is cut into sections, the
 * section for its sign is parsed into a NumberPattern, and applyPattern lays the rounded digits
 * out in it. A date's pattern is read letter by letter, and letters that stand for a whole format
 * call the same reader again on a pattern from the settings. Nothing is kept between calls; the
 * settings are passed down throughout.
 */
#include "Format.h"

#include <QDate>
#include <QTime>

#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace velna::report {

// Takes just the first UTF-16 unit of each separator. A separator the locale leaves empty, and the
// other settings, keep their defaults.
FormatSettings FormatSettings::fromLocale(const QLocale& locale) {
    FormatSettings settings;
    const QString decimal = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    if (!decimal.isEmpty()) {
        settings.decimalSeparator = decimal.front();
    }
    if (!group.isEmpty()) {
        settings.thousandSeparator = group.front();
    }
    return settings;
}

namespace {

// Splits a mask into sections at ";" outside quotes.
QList<QStringView> sections(QStringView mask) {
    // The result has at least one section, even for an empty mask, so callers may read the first
    // unchecked. The sections are views into the mask, with their quotes still in place for
    // parsePattern.
    QList<QStringView> out;
    qsizetype start = 0;
    QChar quote;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask[i];
        if (!quote.isNull()) {
            if (c == quote) {
                quote = QChar();
            }
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u';') {
            out.append(mask.mid(start, i - start));
            start = i + 1;
        }
    }
    out.append(mask.mid(start));
    return out;
}

struct NumberPattern {
    QString prefix;
    QString suffix;
    int minIntegerDigits = 0;
    int minDecimals = 0;
    int maxDecimals = 0;
    bool grouping = false;
    bool hasPlaceholder = false;
};

// Reads "#,##0.0#" as grouping, at least one integer digit, at least one decimal and at most two.
// Literal text before the first placeholder becomes the prefix and text after the last one the
// suffix.
NumberPattern parsePattern(QStringView section) {
    NumberPattern p;
    bool afterPoint = false;
    bool zeroSeen = false;
    QString pending;  // literal text since the last placeholder
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == u'\'' || c == u'"') {
            const qsizetype end = section.indexOf(c, i + 1);
            // A quote that is never closed takes in the rest of the section. Otherwise `i` lands
            // on the closing quote and the loop steps past it.
            const qsizetype stop = end < 0 ? section.size() : end;
            pending += section.mid(i + 1, stop - i - 1);
            i = stop;
            continue;
        }
        const bool placeholder = c == u'0' || c == u'#' || c == u'.' || c == u',';
        if (!placeholder) {
            pending += c;
            continue;
        }
        if (!p.hasPlaceholder) {
            p.prefix = pending;
            p.hasPlaceholder = true;
        }
        // Literal text between placeholders has no place of its own in the number.
        pending.clear();
        if (c == u'.') {
            afterPoint = true;
        } else if (c == u',') {
            if (!afterPoint) {
                p.grouping = true;
            }
        } else if (afterPoint) {
            ++p.maxDecimals;
            if (c == u'0') {
                // A zero also makes the decimals to its left required: "0.#0" demands two.
                p.minDecimals = p.maxDecimals;
            }
        } else if (c == u'0' || zeroSeen) {
            zeroSeen = true;
            ++p.minIntegerDigits;
        }
    }
    if (p.hasPlaceholder) {
        p.suffix = pending;
    } else {
        // Without a placeholder the whole text is the prefix; formatNumber prints it alone when
        // this is the first section.
        p.prefix = pending;
    }
    return p;
}

// Decimal digits of |value| rounded half away from zero to `decimals` places,
// taken from its 15 significant digits: the integer digits (no leading zeros,
// at least one), then exactly `decimals` digits of the fraction. Built on the
// stack: a long map formats a number in most of its cells.
struct Digits {
    QVarLengthArray<char, 64> digits;
    qsizetype intCount = 0;

    // Both views point into `digits`, so the Digits object has to outlive them; callers keep it in
    // a local variable.
    QLatin1StringView integer() const { return {digits.data(), intCount}; }
    QLatin1StringView fraction() const {
        return {digits.data() + intCount, digits.size() - intCount};
    }
};

// For 1234.567 and two decimals the digits are 1234567 and zeros, intCount is 4 and keep is 6. The
// digit at index 6 is 7, so 123456 becomes 123457, read as 1234 and 57. Starting from 15 digits
// hides the binary error: 1.005 gives 1.01, although the stored double lies slightly below it.
Digits roundedDigits(double value, int decimals) {
    // Qt's digits, whose ties round away from zero (the standard library's go
    // to the even digit).
    const QString text = QString::number(std::fabs(value), 'e', 14);  // d.dddddddddddddde+XX
    char e[32];
    const qsizetype length = std::min<qsizetype>(text.size(), sizeof e);
    for (qsizetype i = 0; i < length; ++i) {
        e[i] = static_cast<char>(text[i].unicode());
    }
    const char* const end = e + length;
    const char* const ePos = std::find(static_cast<const char*>(e), end, 'e');
    Digits d;
    if (ePos == end) {  // not a finite number: formatNumber keeps those away
        d.digits.append('0');
        d.intCount = 1;
        return d;
    }
    int exponent = 0;
    // The plus sign is stepped over because from_chars doesn't accept one; it does read a minus.
    std::from_chars(ePos + 1 + (ePos[1] == '+' ? 1 : 0), end, exponent);
    int intCount = exponent + 1;
    // Below 1 the zeros after the point are put in front. 0.05 has exponent -2, so two zeros
    // precede the 5 and one of them is the integer digit. With one decimal the 5 then rounds this
    // up to 0.1.
    if (intCount <= 0) {
        d.digits.resize(1 - intCount, '0');
        intCount = 1;
    }
    d.digits.append(e[0]);
    d.digits.append(e + 2, ePos - e - 2);
    const qsizetype keep = intCount + decimals;
    // The digit that decides the rounding must exist. Large values or many decimals run past the
    // 15 digits and are filled with zeros, which never round up.
    if (d.digits.size() < keep + 1) {
        d.digits.resize(keep + 1, '0');
    }
    const bool roundUp = d.digits[keep] >= '5';
    d.digits.resize(keep);
    if (roundUp) {
        qsizetype i = keep - 1;
        // Carries through nines. 999.96 to one decimal keeps 9999, which turns into 0000, and the
        // inserted 1 makes it 1000 and 0 with one more integer digit.
        while (i >= 0 && d.digits[i] == '9') {
            d.digits[i] = '0';
            --i;
        }
        if (i >= 0) {
            ++d.digits[i];
        } else {
            d.digits.insert(d.digits.begin(), '1');
            ++intCount;
        }
    }
    qsizetype zeros = 0;
    while (zeros < intCount - 1 && d.digits[zeros] == '0') {
        ++zeros;
    }
    d.digits.erase(d.digits.begin(), d.digits.begin() + zeros);
    d.intCount = intCount - zeros;
    return d;
}

QString plainNumber(double value, const FormatSettings& settings) {
    if (!std::isfinite(value)) {
        return QString::number(value);
    }
    QString text;
    // Whole values below 1e15 go through an integer, which avoids exponent notation and prints
    // negative zero as "0". The others get up to 15 significant digits and may show an exponent.
    if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        text = QString::number(static_cast<qint64>(value));
    } else {
        text = QString::number(value, 'g', 15);
        text.replace(u'.', settings.decimalSeparator);
    }
    return text;
}

// Expects a magnitude and writes no sign of its own; the caller or the section's literal text
// supplies it.
QString applyPattern(double magnitude, const NumberPattern& p, const FormatSettings& settings) {
    const Digits d = roundedDigits(magnitude, p.maxDecimals);
    QLatin1StringView integer = d.integer();
    QLatin1StringView fraction = d.fraction();
    // Drops trailing zeros down to the required decimals: 1.50 under "0.0#" prints as 1.5, with
    // the settings' decimal separator.
    while (fraction.size() > p.minDecimals && fraction.back() == '0') {
        fraction.chop(1);
    }
    // Without a required integer digit a lone zero is left out, so 0.5 under "#.##" starts with
    // the separator, and 0 prints no digits at all.
    if (integer == QLatin1StringView("0") && p.minIntegerDigits == 0) {
        integer = {};
    }
    const qsizetype padding = std::max<qsizetype>(0, p.minIntegerDigits - integer.size());
    const qsizetype digits = padding + integer.size();
    QString out;
    out.reserve(p.prefix.size() + 2 * digits + fraction.size() + 1 + p.suffix.size());
    out += p.prefix;
    for (qsizetype i = 0; i < digits; ++i) {
        // A separator goes wherever a multiple of three digits remains. Padding zeros count as
        // digits, so 5 under "0,000" prints as 0,005 when the separator is a comma.
        if (p.grouping && i > 0 && (digits - i) % 3 == 0) {
            out += settings.thousandSeparator;
        }
        out += i < padding ? QLatin1Char('0') : QLatin1Char(integer[i - padding]);
    }
    if (!fraction.isEmpty()) {
        out += settings.decimalSeparator;
        out += fraction;
    }
    out += p.suffix;
    return out;
}

// Lets formatNumber drop the minus from a value that rounds away: -0.004 under "0.00" prints
// without a sign.
bool isZeroWhenRounded(double magnitude, const NumberPattern& p) {
    const Digits d = roundedDigits(magnitude, p.maxDecimals);
    const QLatin1StringView fraction = d.fraction();
    return d.integer() == QLatin1StringView("0") &&
           std::all_of(fraction.begin(), fraction.end(), [](char c) { return c == '0'; });
}

}  // namespace

QString formatNumber(double value, QStringView mask, const FormatSettings& settings) {
    if (mask.trimmed().isEmpty() || !std::isfinite(value)) {
        return plainNumber(value, settings);
    }
    const QList<QStringView> parts = sections(mask);
    // Chosen by the exact value, before rounding: 0.001 uses the first section even if it prints
    // as zero. A section of plain text prints just that text, as applyPattern drops the lone zero.
    if (value == 0 && parts.size() >= 3 && !parts[2].isEmpty()) {
        return applyPattern(0, parsePattern(parts[2]), settings);
    }
    // The magnitude is passed and no minus is added, since the section shows the sign its own way:
    // -5 under "0;(0)" prints as (5). An empty section falls through to the first one, where a
    // minus is added.
    if (value < 0 && parts.size() >= 2 && !parts[1].isEmpty()) {
        return applyPattern(-value, parsePattern(parts[1]), settings);
    }
    const NumberPattern p = parsePattern(parts[0]);
    if (!p.hasPlaceholder) {
        return p.prefix;
    }
    const bool negative = value < 0 && !isZeroWhenRounded(-value, p);
    const QString text = applyPattern(std::fabs(value), p, settings);
    return negative ? u'-' + text : text;
}

namespace {

QString twoDigits(int n) {
    return QString::number(n).rightJustified(2, u'0');
}

// Declared ahead because appendShortDate and appendDateTime call each other.
void appendDateTime(QString& out, const QDateTime& value, QStringView pattern,
                    const FormatSettings& settings, int depth);

void appendShortDate(QString& out, const QDateTime& v, const FormatSettings& s, int depth) {
    appendDateTime(out, v, s.shortDateFormat, s, depth + 1);
}

void appendDateTime(QString& out, const QDateTime& value, QStringView pattern,
                    const FormatSettings& settings, int depth) {
    if (depth > 3) {
        return;  // a settings pattern that names itself
    }
    const QDate date = value.date();
    const QTime time = value.time();
    // The last letter token handled. Separators and quoted text leave it alone, so in "hh:mm" the
    // "m" still follows an "h".
    QChar lastLetter;
    qsizetype i = 0;
    // Length of the run of one letter at `i`, ignoring case; `letter` has to be lower case
    // already.
    const auto run = [&](QChar letter) {
        qsizetype n = 0;
        while (i + n < pattern.size() && pattern[i + n].toLower() == letter) {
            ++n;
        }
        return n;
    };
    while (i < pattern.size()) {
        const QChar c = pattern[i];
        const QChar lower = c.toLower();
        if (c == u'\'' || c == u'"') {
            const qsizetype end = pattern.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? pattern.size() : end;
            out += pattern.mid(i + 1, stop - i - 1);
            // For a quote never closed this passes the end of the pattern, which ends the loop.
            i = stop + 1;
            continue;
        }
        if (c == u'/') {
            out += settings.dateSeparator;
            ++i;
            continue;
        }
        if (c == u':') {
            out += settings.timeSeparator;
            ++i;
            continue;
        }
        if (!lower.isLetter()) {
            out += c;
            ++i;
            continue;
        }
        const qsizetype n = run(lower);
        QChar token = lower;
        // An "m" right after an hour means minutes. In "dd/mm hh:mm" the first run follows "d" and
        // gives the month, the second follows "h" and gives the minutes.
        if (token == u'm' && lastLetter == u'h') {
            token = u'n';
        }
        switch (token.unicode()) {
            case u'd':
                // Five or more letters stand for the settings' whole short date, read one level
                // deeper.
                if (n >= 5) {
                    appendShortDate(out, value, settings, depth);
                } else {
                    out += n == 1 ? QString::number(date.day()) : twoDigits(date.day());
                }
                break;
            case u'm':
                out += n == 1 ? QString::number(date.month()) : twoDigits(date.month());
                break;
            case u'y':
                // Up to two letters give the year within its century, 2007 as 07; more give at
                // least four digits.
                out += n <= 2 ? twoDigits(date.year() % 100)
                              : QString::number(date.year()).rightJustified(4, u'0');
                break;
            case u'h':
                out += n == 1 ? QString::number(time.hour()) : twoDigits(time.hour());
                break;
            case u'n':
                out += n == 1 ? QString::number(time.minute()) : twoDigits(time.minute());
                break;
            case u's':
                out += n == 1 ? QString::number(time.second()) : twoDigits(time.second());
                break;
            case u'z':
                out += n >= 3 ? QString::number(time.msec()).rightJustified(3, u'0')
                              : QString::number(time.msec());
                break;
            case u'c':
                appendShortDate(out, value, settings, depth);
                // The time is left out at exactly midnight, so a date stored without a time prints
                // as a date alone.
                if (time != QTime(0, 0)) {
                    out += u' ';
                    appendDateTime(out, value, settings.longTimeFormat, settings, depth + 1);
                }
                break;
            case u't':
                // One letter takes the short time format, two or more the long one.
                appendDateTime(out, value,
                               n >= 2 ? settings.longTimeFormat : settings.shortTimeFormat,
                               settings, depth + 1);
                break;
            default:
                // A letter without a meaning is copied as written, its case kept.
                out += pattern.mid(i, n);
                break;
        }
        // Stores the token after the change from "m" to "n", so a second "m" run following the
        // minutes is a month again.
        lastLetter = token;
        i += n;
    }
}

}  // namespace

QString formatDateTime(const QDateTime& value, QStringView pattern,
                       const FormatSettings& settings) {
    if (!value.isValid()) {
        return {};
    }
    QString out;
    // A blank pattern works like "c": short date, then the long time unless it is midnight.
    appendDateTime(out, value, pattern.trimmed().isEmpty() ? QStringView(u"c") : pattern, settings,
                   0);
    return out;
}

QString formatValue(const QVariant& value, QStringView format, const FormatSettings& settings,
                    bool blankWhenZero) {
    // Comes before the switch, because a null variant of a number type would otherwise read as 0
    // and print.
    if (value.isNull()) {
        return {};
    }
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::SChar:
        case QMetaType::UChar: {
            const qlonglong n = value.toLongLong();
            if (blankWhenZero && n == 0) {
                return {};
            }
            // Without a mask an integer stays an integer and keeps all its digits. With one it
            // passes through a double, of which roundedDigits uses 15 significant digits.
            if (format.trimmed().isEmpty()) {
                return QString::number(n);
            }
            return formatNumber(static_cast<double>(n), format, settings);
        }
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = value.toDouble();
            // Compares the value itself, not its printed form: 0.001 under "0.00" still prints.
            if (blankWhenZero && d == 0) {
                return {};
            }
            return formatNumber(d, format, settings);
        }
        case QMetaType::QDateTime:
            return formatDateTime(value.toDateTime(), format, settings);
        case QMetaType::QDate:
            // A date gets midnight as its time, so the pattern "c" prints no time for it. An empty
            // format means the short date.
            return formatDateTime(QDateTime(value.toDate(), QTime(0, 0)),
                                  format.isEmpty() ? QStringView(settings.shortDateFormat) : format,
                                  settings);
        // Binary data has no text form here and prints as nothing.
        case QMetaType::QByteArray:
            return {};
        default:
            // Strings, booleans and other types print as Qt converts them; the format and
            // blankWhenZero don't apply.
            return value.toString();
    }
}

}  // namespace velna::report
