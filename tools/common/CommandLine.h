#pragma once

// What every command-line tool of the system says the same way: its options'
// help, laid out in two columns, and the argument parser's complaints in
// Portuguese.

#include <QCommandLineParser>
#include <QString>

#include <span>

namespace velna::tools {

struct OptionSpec {
    const char* name;
    const char* value;         // null for a switch
    const char* defaultValue;  // null when there is none to show
    const char* help;
    const char* group;  // starts a new group of options under this title; null to go on
};

// The options on the parser, -h beside --help, each with its default.
void addOptions(QCommandLineParser& parser, std::span<const OptionSpec> options);

// The options' lines: "  --name VALUE" in the first column, the description
// (with its default) wrapped at 80 columns in the second, from `column` on.
QString optionsHelp(std::span<const OptionSpec> options, int column);

// The parser's English complaint (QCommandLineParser::errorText) in the tools' words.
QString usageError(const QString& qtText);

// A message as the tools print it: one line, whatever the values it quotes
// hold; line breaks, tabs and other control characters are shown as \n, \r,
// \t or \xHH (\uHHHH beyond Latin-1).
QString oneLine(const QString& message);

}  // namespace velna::tools
