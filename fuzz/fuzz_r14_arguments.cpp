// velna-r14's command line: the arguments (split at zero bytes) through the
// program's own option table and parser, then the forms of their values. An
// argument list is taken or refused with one Portuguese line, a refused
// value as a usage error (status 2); a value taken reads as what was typed:
// a date as the same dd/mm/aaaa, every year from 1900 to 9999, numbers
// finite, a timeout of 0 to 999999 seconds.
#include "FuzzCheck.h"

#include "Arguments.h"
#include "common/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <cstdlib>

using namespace velna;

namespace {

bool oneLine(const QString& message) {
    if (message.isEmpty()) {
        return false;
    }
    for (const QChar c : message) {
        const char16_t u = c.unicode();
        if (u == u'\n' || u == u'\r' || u == 0x0b || u == 0x0c || u == 0x85 || u == 0x2028 ||
            u == 0x2029) {
            return false;
        }
    }
    return true;
}

bool yearOfThePlant(const QDate& d) {
    return d.isValid() && d.year() >= 1900 && d.year() <= 9999;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // A zone whose daylight saving began at midnight.
    setenv("TZ", "America/Sao_Paulo", 1);
    // Never destroyed: at the exit Qt's statics go first.
    new QCoreApplication(*argc, *argv);
    // The plant's settings are not the fuzzer's shell's: none at all.
    unsetenv("VELNA_LOCALE");
    setenv("VELNA_SETTINGS_FILE", "/nonexistent/velna-r14.ini", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) {
        return 0;
    }
    // As QCoreApplication::arguments() gives them: the program's name, then
    // each argument decoded from the locale's encoding (UTF-8).
    QStringList arguments{QStringLiteral("velna-r14")};
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const QByteArray& argument : bytes.split('\0')) {
        arguments << QString::fromLocal8Bit(argument);
    }

    QCommandLineParser args;
    tools::addOptions(args, r14::options());
    if (!args.parse(arguments)) {
        const QString message = tools::usageError(args.errorText());
        FUZZ_CHECK(oneLine(message));
        return 0;
    }
    try {
        r14::checkArgumentForms(args);
    } catch (const r14::Failure& refused) {
        FUZZ_CHECK(refused.status == 2);
        FUZZ_CHECK(oneLine(refused.message));
        return 0;
    }

    for (const char* option : {"slaughter-from", "slaughter-to"}) {
        if (args.isSet(QLatin1String(option))) {
            const QString text = args.value(QLatin1String(option));
            const QDate d = r14::parseDate(text, option);
            FUZZ_CHECK(yearOfThePlant(d));
            FUZZ_CHECK(d.toString(QStringLiteral("dd/MM/yyyy")) == text);
        }
    }
    for (const char* option : {"loading-from", "loading-to"}) {
        if (args.isSet(QLatin1String(option))) {
            const QString text = args.value(QLatin1String(option));
            for (const auto edge : {r14::DayEdge::Start, r14::DayEdge::End}) {
                const QDateTime dt = r14::parseDateTime(text, option, edge);
                FUZZ_CHECK(dt.isValid() && yearOfThePlant(dt.date()));
                FUZZ_CHECK(dt.date().toString(QStringLiteral("dd/MM/yyyy")) ==
                           text.section(u' ', 0, 0));
            }
        }
    }
    for (const char* option :
         {"family", "destination", "loading-list", "order", "line", "timeout"}) {
        // A value taken is the digits typed, nothing after them.
        const QString text = args.value(QLatin1String(option));
        FUZZ_CHECK(!text.contains(u'\n') && !text.contains(u'\r'));
    }
    for (const char* option : {"family", "destination", "loading-list", "order"}) {
        const double value = r14::parseNumber(args.value(QLatin1String(option)), option);
        FUZZ_CHECK(std::isfinite(value) && std::fabs(value) < 1e15);
    }
    const int sort = r14::parseSort(args);
    FUZZ_CHECK(sort == 0 || sort == 1);
    if (args.isSet(QStringLiteral("timeout"))) {
        const int seconds = r14::parseTimeout(args.value(QStringLiteral("timeout")));
        FUZZ_CHECK(seconds >= 0 && seconds <= 999999);
    }
    return 0;
}
