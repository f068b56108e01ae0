#pragma once

#include <QByteArrayView>
#include <QString>

namespace velna::host {

// Text the host hands over in the system's 8-bit code page, Windows-1252
// unless the environment variable VELNA_ANSI_CODEPAGE names another code page
// that Qt knows (an unknown name is an error, never a silent guess).
QString fromAnsi(QByteArrayView text);

// Windows-1252 alone: Latin-1 but for 0x80 to 0x9F, where it has the euro
// sign, typographic quotes and a few letters; its five unassigned bytes become
// the control characters of the same number, as Windows converts them.
QString fromWindows1252(QByteArrayView text);

// The other way, for a host that sends text: a character the code page lacks
// becomes "?", as Windows writes it.
QByteArray toWindows1252(const QString& text);

}  // namespace velna::host
