// The library's settings file (INI) as a deployment writes it, and what the
// library reads from it: the role password, the way to an Oracle service
// name, the statement timeout, the plant's locale and SQLite's busy timeout;
// and a company code typed as text. Every value is read or refused with
// DataError: a timeout is a whole number of seconds, the plant's formats have
// two different separators, a company code is a finite number.
#include "FuzzCheck.h"

#include "platform/data/Errors.h"
#include "session/U_Global_Library.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstdlib>

using namespace velna;

namespace {

QTemporaryDir* scratch = nullptr;
QString path;
qint64 inputs = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Never destroyed: at the exit Qt's statics go first.
    new QCoreApplication(*argc, *argv);
    scratch = new QTemporaryDir;
    FUZZ_CHECK(scratch->isValid());
    std::atexit([] { delete scratch; });
    path = scratch->filePath(QStringLiteral("velna-r14.ini"));
    qputenv("VELNA_SETTINGS_FILE", path.toUtf8());
    // The file alone speaks: no variable of the fuzzer's shell overrides it.
    for (const char* name :
         {"VELNA_ROLE_PASSWORD", "VELNA_ORACLE_ODBC_DRIVER", "VELNA_ORACLE_ODBC_ATTRIBUTES",
          "VELNA_STATEMENT_TIMEOUT", "VELNA_LOCALE", "VELNA_SQLITE_BUSY_TIMEOUT"}) {
        unsetenv(name);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The same file each time, each with a modification time of its own:
    // QSettings keeps what it read of a path until its size or time changes.
    // (A new file each time would grow QSettings' cache, and every input would
    // cost a leak check.)
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) ==
                   static_cast<qint64>(size));
        FUZZ_CHECK(file.setFileTime(QDateTime::fromSecsSinceEpoch(1'000'000'000 + ++inputs),
                                    QFileDevice::FileModificationTime));
    }
    const QString password = host::RolePassword();
    host::OracleOdbc();
    host::SqliteBusyTimeout();
    const int timeout = host::StatementTimeout();
    FUZZ_CHECK(timeout >= 0 && timeout <= 999999);
    try {
        const report::FormatSettings format = host::PlantFormat();
        FUZZ_CHECK(!format.decimalSeparator.isNull() && !format.thousandSeparator.isNull());
        FUZZ_CHECK(format.decimalSeparator != format.thousandSeparator);
        FUZZ_CHECK(host::PlantFormat(host::PlantLocaleName()) == format);
    } catch (const data::DataError&) {
        // An unknown locale name is refused, in Portuguese.
    }
    for (const QChar separator : {QChar(u','), QChar(u'.')}) {
        FUZZ_CHECK(std::isfinite(host::CompanyCodeFromText(password, separator)));
    }
    return 0;
}
