#pragma once

#include "FormatSettings.h"

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QVariant>

namespace velna::report {

// Number masks: up to three sections "positive;negative;zero". In a section
// "0" is a digit that always prints, "#" one that prints only when needed,
// the first "." places the decimal separator and any "," before it turns on
// thousands grouping; text before the first and after the last placeholder is
// kept, quoted text ('..' or "..") verbatim. Without a negative section a
// negative value gets a leading "-". Rounding is half away from zero on the
// value's 15 significant digits, so 2.675 rounds to 2.68 as a reader expects.
// An empty mask prints the plain number (up to 15 significant digits).
QString formatNumber(double value, QStringView mask, const FormatSettings& settings);

// Date-time patterns: d dd m mm yy yyyy h hh n nn s ss z zzz, "m"/"mm" right
// after an hour token meaning minutes, "/" and ":" as the settings' separators,
// "c" for the short date plus the long time (the time left out at midnight),
// "ddddd" for the short date, "t" and "tt" for the short and long time, quoted
// text verbatim. An empty pattern means "c".
QString formatDateTime(const QDateTime& value, QStringView pattern, const FormatSettings& settings);

// The one routine every printed value goes through: null prints nothing;
// numbers by formatNumber (blank when zero if asked); date-times by
// formatDateTime; text as it is; binary data prints nothing.
QString formatValue(const QVariant& value, QStringView format, const FormatSettings& settings,
                    bool blankWhenZero = false);

}  // namespace velna::report
