#pragma once

// velna-r14's options and the forms of their values: what the command line
// may say, read and refused before the settings or the database are asked
// anything.

#include "common/CommandLine.h"
#include "platform/report/FormatSettings.h"

#include <QCommandLineParser>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <span>

namespace velna::r14 {

// A failure with the one line the user sees, and the exit status (2 for a
// usage error).
struct Failure {
    QString message;
    int status = 1;
};

[[noreturn]] void fail(const QString& message, int status = 1);

// The options, their values and defaults: one table for the parser and --help.
std::span<const tools::OptionSpec> options();

// A date as dd/mm/aaaa, of a year from 1900 to 9999.
QDate parseDate(const QString& text, const char* option);

// Where a date without a time falls in its day: a range's start takes the
// day's first second, its end the last, so the whole day is in the range.
enum class DayEdge { Start, End };

// A date and time as dd/mm/aaaa hh:mm:ss, hh:mm, or a date alone (its day's
// edge), of a year from 1900 to 9999.
QDateTime parseDateTime(const QString& text, const char* option, DayEdge edge);

// A number as the window's number edits take it; empty is 0.
double parseNumber(const QString& text, const char* option);

// A code chosen from a list (a production line, a company): a whole number.
QString parseCode(const QString& text, const char* option);

// The order of the quarters: 0 by slaughter, 1 by shipping time.
int parseSort(const QCommandLineParser& args);

// The map's formats: --locale, else the plant's setting, never the shell's LANG.
report::FormatSettings plantFormat(const QCommandLineParser& args);

// Seconds for --timeout: a whole number, 0 for no limit.
int parseTimeout(const QString& text);

// Every value's form, before the settings or the database are asked anything:
// a mistyped argument is a usage error whatever else is missing.
void checkArgumentForms(const QCommandLineParser& args);

}  // namespace velna::r14
