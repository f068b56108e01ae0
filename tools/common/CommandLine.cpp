/*
 * Two functions read the same table of OptionSpec entries: addOptions registers each entry with
 * the parser, and optionsHelp lays the entries out as text, so one table keeps parsing and help in
 * step. The other two shape messages: usageError recognises the parser's English sentence by
 * pattern, takes the quoted name out of it and passes the Portuguese sentence through oneLine,
 * which escapes what would break or disturb a terminal line. A tool calls addOptions before it
 * parses, and usageError only after a failed parse.
 */
#include "common/CommandLine.h"

#include <QRegularExpression>
#include <QStringList>

namespace velna::tools {

void addOptions(QCommandLineParser& parser, std::span<const OptionSpec> options) {
    for (const OptionSpec& o : options) {
        QStringList names{QLatin1String(o.name)};
        // The short name goes with the name "help" alone, so a table gets -h simply by having that
        // entry.
        if (qstrcmp(o.name, "help") == 0) {
            names.prepend(QStringLiteral("h"));
        }
        QCommandLineOption option(names, QString::fromUtf8(o.help));
        if (o.value != nullptr) {
            option.setValueName(QString::fromUtf8(o.value));
        }
        if (o.defaultValue != nullptr) {
            option.setDefaultValue(QString::fromUtf8(o.defaultValue));
        }
        parser.addOption(option);
    }
}

QString optionsHelp(std::span<const OptionSpec> options, int column) {
    QString text;
    for (const OptionSpec& o : options) {
        if (o.group != nullptr) {
            text += QStringLiteral("\n%1:\n").arg(QString::fromUtf8(o.group));
        }
        QString head = QStringLiteral("  --") + QLatin1String(o.name);
        if (o.value != nullptr) {
            head += u' ' + QString::fromUtf8(o.value);
        }
        QString help = QString::fromUtf8(o.help);
        if (o.defaultValue != nullptr) {
            help += QStringLiteral(" (padrão: %1)").arg(QString::fromUtf8(o.defaultValue));
        }
        // Descriptions wrap at 80 columns, under their own column.
        QStringList lines{QString()};
        for (const QString& word : help.split(u' ')) {
            // The 1 is the space before the word. With column 30 a line holds 50 characters: 44
            // already there, a space and a 6-letter word make 51, so the word starts a new line. A
            // word longer than the width is not cut; it stands alone on its line.
            if (!lines.last().isEmpty() && lines.last().size() + 1 + word.size() > 80 - column) {
                lines.append(QString());
            }
            lines.last() += (lines.last().isEmpty() ? QString() : QStringLiteral(" ")) + word;
        }
        // A head that reaches the description column gets a line to itself. Clearing it makes
        // leftJustified yield only spaces, which is also how the second and later lines are
        // indented.
        if (head.size() >= column) {
            text += head + u'\n';
            head.clear();
        }
        for (const QString& line : lines) {
            text += head.leftJustified(column) + line + u'\n';
            head.clear();
        }
    }
    return text;
}

QString oneLine(const QString& message) {
    QString line;
    line.reserve(message.size());
    for (const QChar c : message) {
        const char16_t u = c.unicode();
        if (u == u'\n') {
            line += QStringLiteral("\\n");
        } else if (u == u'\r') {
            line += QStringLiteral("\\r");
        } else if (u == u'\t') {
            line += QStringLiteral("\\t");
        } else if (u < 0x20 || (u >= 0x7f && u < 0xa0)) {
            line += QStringLiteral("\\x%1").arg(int{u}, 2, 16, QLatin1Char('0'));
        } else if (u == 0x2028 || u == 0x2029) {
            line += QStringLiteral("\\u%1").arg(int{u}, 4, 16, QLatin1Char('0'));
        } else {
            line += c;
        }
    }
    return line;
}

QString usageError(const QString& qtText) {
    // The options must match dots to line breaks too, as a mistyped option can hold one. The lazy
    // group leaves the optional closing quote outside the capture.
    static const QRegularExpression unknown(QStringLiteral(R"(^Unknown options?:? '?(.*?)'?\.$)"),
                                            QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression missing(QStringLiteral(R"(^Missing value after '(.*)'\.$)"),
                                            QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression unexpected(
        QStringLiteral(R"(^Unexpected value after '(.*)'\.$)"),
        QRegularExpression::DotMatchesEverythingOption);
    if (const auto m = missing.match(qtText); m.hasMatch()) {
        return oneLine(QStringLiteral("falta o valor de %1").arg(m.captured(1)));
    }
    if (const auto m = unexpected.match(qtText); m.hasMatch()) {
        return oneLine(QStringLiteral("a opção %1 não aceita valor").arg(m.captured(1)));
    }
    if (const auto m = unknown.match(qtText); m.hasMatch()) {
        return oneLine(QStringLiteral("opção desconhecida: %1").arg(m.captured(1)));
    }
    // A sentence that fits none of the three patterns is still shown, in Qt's own words after a
    // Portuguese prefix.
    return oneLine(QStringLiteral("argumentos inválidos: %1").arg(qtText));
}

}  // namespace velna::tools
