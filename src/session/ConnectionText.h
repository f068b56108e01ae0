#pragma once

#include <QList>
#include <QPair>
#include <QString>

class TGlobal_Library;

namespace velna::host {

// The four values of the host's connection parameter text.
struct HostConnection {
    QString serverName;      // "SERVER NAME"
    QString userName;        // "USER NAME"
    QString password;        // "PASSWORD"
    QString defaultCompany;  // "DEFAULT COMPANY"
};

// The host's connection parameter text: NAME=VALUE lines ending in CR LF, LF
// or CR. NAME is everything before the first "=", VALUE everything after it,
// neither trimmed; keys match without regard to case and the first line of a
// key wins; lines without "=" say nothing.
class ConnectionText {
  public:
    explicit ConnectionText(const QString& text);
    // Empty when the key is missing.
    QString value(const QString& key) const;
    // The four keys DBSyncXE reads.
    HostConnection connection() const;

  private:
    QList<QPair<QString, QString>> lines_;
};

// What DBSyncXE does with the text: sets the connection's database, user name,
// password and its "DEFAULT COMPANY" parameter from the four keys (a missing
// key sets an empty value), then opens it, which runs the session set-up.
// The values already written stay when the open fails.
void DBSyncXE(TGlobal_Library& library, const QString& parameterText);
// The same with the values apart, for a caller that has them so: nothing is
// joined into a text, and a value holding a line break is refused (DataError)
// before anything is set.
void DBSyncXE(TGlobal_Library& library, const HostConnection& values);

// What the SetEmpresa export does: makes `codigo_empresa` the session's
// current company, through a temporary statement freed in every case. It
// lasts for the session; a reconnect makes "DEFAULT COMPANY" current again.
// A code that is not a finite whole number is refused (DataError) and the
// session keeps its company; a whole number the plant has no company for is
// made current all the same (then no production line is the company's own).
void SetEmpresa(TGlobal_Library& library, double codigo_empresa);

}  // namespace velna::host
