// The host's connection parameter text, as the host hands it over: bytes in
// its 8-bit code page, NAME=VALUE lines. A text parsed and written again
// parses to the same values, and the code page's round trip loses no byte.
#include "FuzzCheck.h"

#include "session/AnsiText.h"
#include "session/ConnectionText.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <cstdlib>

using namespace velna::host;

namespace {

// The text a host would send for these values, in the order DBSyncXE reads them.
QString written(const HostConnection& c) {
    return QStringLiteral("SERVER NAME=") + c.serverName + QStringLiteral("\r\nUSER NAME=") +
           c.userName + QStringLiteral("\r\nPASSWORD=") + c.password +
           QStringLiteral("\r\nDEFAULT COMPANY=") + c.defaultCompany + QStringLiteral("\r\n");
}

bool operator==(const HostConnection& a, const HostConnection& b) {
    return a.serverName == b.serverName && a.userName == b.userName && a.password == b.password &&
           a.defaultCompany == b.defaultCompany;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The host's own code page, whatever the fuzzer's shell says.
    unsetenv("VELNA_ANSI_CODEPAGE");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(data, static_cast<qsizetype>(size));

    const QString text = fromAnsi(bytes);
    FUZZ_CHECK(text.size() == bytes.size());
    FUZZ_CHECK(toWindows1252(text) == bytes.toByteArray());

    const HostConnection parsed = ConnectionText(text).connection();
    for (const QString* value :
         {&parsed.serverName, &parsed.userName, &parsed.password, &parsed.defaultCompany}) {
        // A value is one line: a line break in it would be a key of its own.
        FUZZ_CHECK(!value->contains(u'\n') && !value->contains(u'\r'));
    }

    // Written again in the code page and read as the host's text once more.
    const QByteArray again = toWindows1252(written(parsed));
    const HostConnection reparsed = ConnectionText(fromAnsi(again)).connection();
    FUZZ_CHECK(reparsed == parsed);
    return 0;
}
