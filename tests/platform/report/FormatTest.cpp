/*
 * Checks how numbers and typed values become printed text, through tables of input, mask and
 * expected string. Most expectations use default-constructed settings, so they also fix the
 * defaults: comma for decimals, dot for thousands, day before month. Masks are written with '.'
 * and ',' in fixed roles, and the settings choose the characters that print.
 */
#include "platform/report/Format.h"

#include <gtest/gtest.h>

namespace velna::report {
namespace {

FormatSettings brazil() {
    return FormatSettings{};
}

// Replaces just the two number separators; the date and time settings keep their defaults.
FormatSettings english() {
    FormatSettings s;
    s.decimalSeparator = u'.';
    s.thousandSeparator = u',';
    return s;
}

struct NumberCase {
    double value;
    const char* mask;
    const char* expected;
};

TEST(Format, NumberMasks) {
    // Sections split by ';' serve positive, negative and zero values. A negative section supplies
    // its own sign, so -3 with "0.0;(0.0)" gives "(3,0)"; without one a minus is put in front, as
    // for -7.25. An empty mask prints the plain number, and 0.1 + 0.2 gives "0,3" because the
    // binary noise lies past the 15th digit.
    const NumberCase cases[] = {
        {1234.5678, "#,0.000;-#,0.000", "1.234,568"},
        {-1234.5, "#,0.000;-#,0.000", "-1.234,500"},
        {0, "#,0.000;-#,0.000", "0,000"},
        {999999.9996, "#,0.000", "1.000.000,000"},
        {1234567, "#,0", "1.234.567"},
        {2.675, "0.00", "2,68"},  // 15 significant digits, then half away from zero
        {100000000000000.5, "#,0", "100.000.000.000.001"},  // a tie in the 16th digit goes up
        {1.0005, "0.000", "1,001"},
        {-0.0004, "0.000", "0,000"},  // rounds to zero: no sign
        {7, "0000", "0007"},
        {12345, "0000", "12345"},
        {0.5, "#.##", ",5"},
        {3.1, "0.0##", "3,1"},
        {12.5, "'R$ '#,0.00", "R$ 12,50"},
        {12.5, "#,0.00 kg", "12,50 kg"},
        {-3, "0.0;(0.0)", "(3,0)"},
        {0, "0.0;-0.0;'zero'", "zero"},
        {-7.25, "0.00", "-7,25"},
        {1234.5, "", "1234,5"},
        {-42, "", "-42"},
        {0.1 + 0.2, "", "0,3"},
    };
    for (const NumberCase& c : cases) {
        EXPECT_EQ(formatNumber(c.value, QString::fromUtf8(c.mask), brazil()),
                  QString::fromUtf8(c.expected))
            << c.value << " with " << c.mask;
    }
    EXPECT_EQ(formatNumber(1234.5, u"#,0.00", english()), QStringLiteral("1,234.50"));
}

TEST(Format, ValuesByType) {
    const QDateTime midnight(QDate(2024, 3, 5), QTime(0, 0));
    const QDateTime afternoon(QDate(2024, 3, 5), QTime(14, 7, 9));
    struct Case {
        QVariant value;
        QString format;
        bool blankWhenZero;
        QString expected;
    };
    // The type of the value decides how the format is used: text ignores a numeric mask, while a
    // null double and a byte array print nothing. With no format, a time of midnight is dropped.
    // In date masks "mm" is the month, but after "hh" it is minutes, so one mask yields both 03
    // and 07.
    const Case cases[] = {
        {QVariant(qlonglong(42)), {}, false, QStringLiteral("42")},
        {QVariant(qlonglong(1234)), QStringLiteral("#,0"), false, QStringLiteral("1.234")},
        {QVariant(qlonglong(0)), {}, true, {}},
        {QVariant(0.0), QStringLiteral("#,0.000"), true, {}},
        {QVariant(0.0), QStringLiteral("#,0.000"), false, QStringLiteral("0,000")},
        {QVariant(QMetaType::fromType<double>()), QStringLiteral("#,0.000"), false, {}},
        {QVariant(QStringLiteral("Câmara 3")), QStringLiteral("#,0"), false,
         QStringLiteral("Câmara 3")},
        {QVariant(QByteArray("\x01\x02")), {}, false, {}},
        {QVariant(midnight), {}, false, QStringLiteral("05/03/2024")},
        {QVariant(afternoon), {}, false, QStringLiteral("05/03/2024 14:07:09")},
        {QVariant(afternoon), QStringLiteral("dd/mm/yyyy hh:mm"), false,
         QStringLiteral("05/03/2024 14:07")},
        {QVariant(afternoon), QStringLiteral("d/m/yy h:n:s"), false,
         QStringLiteral("5/3/24 14:7:9")},
        {QVariant(afternoon), QStringLiteral("hh:nn 'em' ddddd"), false,
         QStringLiteral("14:07 em 05/03/2024")},
        {QVariant(afternoon), QStringLiteral("yyyy-mm-dd t"), false,
         QStringLiteral("2024-03-05 14:07")},
        {QVariant(QDate(2024, 12, 31)), {}, false, QStringLiteral("31/12/2024")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatValue(c.value, c.format, brazil(), c.blankWhenZero), c.expected)
            << c.value.toString().toStdString() << " with " << c.format.toStdString();
    }
}

// '/' and ':' in a mask stand for the configured separators, so 09:30 prints as "09h30".
TEST(Format, SeparatorsComeFromTheSettings) {
    FormatSettings s;
    s.dateSeparator = u'.';
    s.timeSeparator = u'h';
    const QDateTime t(QDate(2024, 3, 5), QTime(9, 30));
    EXPECT_EQ(formatDateTime(t, u"dd/mm/yyyy hh:mm", s), QStringLiteral("05.03.2024 09h30"));

    const FormatSettings us =
        FormatSettings::fromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(us.decimalSeparator, u'.');
    EXPECT_EQ(us.thousandSeparator, u',');
    // The locale supplies the number separators, but the short date keeps day-first order even for
    // the United States.
    EXPECT_EQ(us.shortDateFormat, QStringLiteral("dd/mm/yyyy"));
    const FormatSettings br =
        FormatSettings::fromLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    EXPECT_EQ(formatNumber(1234.5, u"#,0.000", br), QStringLiteral("1.234,500"));
}

}  // namespace
}  // namespace velna::report
