#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>
#include <string_view>

namespace velna::data {

// The text forms in which values cross the wire or sit in a SQLite file:
// dates as "YYYY-MM-DD 00:00:00", date-times as "YYYY-MM-DD HH:MM:SS" with
// ".zzz" only when there are milliseconds, so that the texts sort as the
// instants do.

QByteArray formatDateText(const QDate& date);
QByteArray formatDateTimeText(const QDateTime& dateTime);
// Shortest text that reads back as the same double.
QByteArray formatDoubleText(double value);

// "YYYY-MM-DD", optionally followed by " " or "T" and "HH:MM[:SS[.fraction]]";
// digits of the fraction beyond milliseconds are dropped. Local time.
std::optional<QDateTime> parseDateTimeText(std::string_view text);
// The local date-time of these parts; nullopt when they name none. Every
// driver builds its date-times here, whatever form the database hands them in.
// A time that a change to daylight saving skipped is the instant the clock
// showed as much later as the change skipped (a date of a day whose change
// came at midnight: its first hour), never an invalid value.
std::optional<QDateTime> localDateTime(int year, int month, int day, int hour, int minute,
                                       int second, int msec);
std::optional<double> parseDoubleText(std::string_view text);
std::optional<qint64> parseIntegerText(std::string_view text);

}  // namespace velna::data
