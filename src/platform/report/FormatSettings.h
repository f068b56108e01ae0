#pragma once

#include <QChar>
#include <QLocale>
#include <QString>

namespace velna::report {

// Separators and date-time patterns that every formatted value follows. The
// application sets it once from the system locale and hands it down, so tests
// can pin it. Patterns use the report's own tokens (see Format.h): "mm" after
// an hour means minutes, "nn" always does.
struct FormatSettings {
    QChar decimalSeparator = u',';
    QChar thousandSeparator = u'.';
    QChar dateSeparator = u'/';
    QChar timeSeparator = u':';
    QString shortDateFormat = QStringLiteral("dd/mm/yyyy");
    QString shortTimeFormat = QStringLiteral("hh:nn");
    QString longTimeFormat = QStringLiteral("hh:nn:ss");

    // The locale's decimal and group separators; dates keep "dd/mm/yyyy".
    static FormatSettings fromLocale(const QLocale& locale);

    bool operator==(const FormatSettings&) const = default;
};

}  // namespace velna::report
