#pragma once

#include "platform/data/Connection.h"
#include "platform/report/FormatSettings.h"

#include <QChar>
#include <QString>

// The library's single data module: the one database connection every window
// and routine uses, and the set-up each new database session gets.
class TGlobal_Library {
  public:
    // `decimalSeparator` is the system's, used to read the "DEFAULT COMPANY" code.
    explicit TGlobal_Library(QChar decimalSeparator);
    ~TGlobal_Library();
    TGlobal_Library(const TGlobal_Library&) = delete;
    TGlobal_Library& operator=(const TGlobal_Library&) = delete;

    // Database, user and password are empty until the host supplies them; the
    // connection carries no built-in credentials.
    velna::data::Connection DBXConnection;

    // Runs after every successful open of `Sender`, through one temporary
    // statement: enable the role VELNA_USER with the deployment setting
    // RolePassword, set the session's national-language parameters, and make
    // the "DEFAULT COMPANY" company current. A failing step ends the set-up there
    // and fails the open.
    void DBXConnectionAfterConnect(velna::data::Connection& Sender);

    QChar decimalSeparator() const { return decimalSeparator_; }

  private:
    QChar decimalSeparator_;
};

// The process-wide instance, created at library start and freed by LibExit.
extern TGlobal_Library* Global_Library;

namespace velna::host {

// Where this system's statements live among the embedded resources.
inline const QString kStatementOwner = QStringLiteral("host");

// The deployment setting RolePassword: the environment variable
// VELNA_ROLE_PASSWORD, else the key RolePassword of the library's settings file
// (INI); empty when neither has it. Never logged.
QString RolePassword();
// The settings file, one file whether it exists or not: the one
// VELNA_SETTINGS_FILE names; else velna/velna-r14.ini in the user's
// configuration folder ($XDG_CONFIG_HOME, ~/.config) when it exists; else the
// plant's, SystemSettingsFile(), when it exists; else the user's again.
QString RolePasswordSettingsFile();
// That choice among the named file (empty: none), the user's and the system's.
QString SettingsFileAmong(const QString& named, const QString& perUser, const QString& system);
// The plant's settings file, fixed when the system is built: velna/velna-r14.ini
// in the system's configuration folder (/etc for an installed package).
QString SystemSettingsFile();
// What the user is told when neither place has the setting, and why the file did not.
QString RolePasswordMissing();

// The deployment settings of the way to an Oracle service name, beside
// RolePassword and read the same way: the driver's name as unixODBC knows it
// (VELNA_ORACLE_ODBC_DRIVER, else the key OracleOdbcDriver; empty: the
// installed driver whose name says Oracle) and extra connection-string
// attributes (VELNA_ORACLE_ODBC_ATTRIBUTES, else OracleOdbcAttributes).
velna::data::OracleOdbcSettings OracleOdbc();

// The deployment setting StatementTimeout, beside RolePassword and read the
// same way (VELNA_STATEMENT_TIMEOUT, else the key StatementTimeout): the
// seconds a statement may run before it is stopped; 0, the default, for no
// limit. A value that is not a whole number of seconds reads as 0.
int StatementTimeout();

// The plant's formats (decimal and thousands separators; dates stay
// "dd/mm/yyyy"), never the shell's: Brazilian Portuguese unless the deployment
// setting Locale (VELNA_LOCALE, else the key Locale of the settings file above)
// names another locale, such as "en_US". The name given, when not empty, wins
// over the setting. An unknown name throws DataError with a Portuguese text.
velna::report::FormatSettings PlantFormat(const QString& localeName = QString());
// The locale name PlantFormat() takes without an explicit name.
QString PlantLocaleName();

// How long, in milliseconds, a statement on a SQLite plant waits for a writer's
// lock before it fails: VELNA_SQLITE_BUSY_TIMEOUT, else the key
// SqliteBusyTimeout of the settings file; empty: the driver's 5000.
QString SqliteBusyTimeout();

// A company code as typed text read with the given decimal separator; 0 when
// the text is empty or not a number.
double CompanyCodeFromText(const QString& text, QChar decimalSeparator);

}  // namespace velna::host
