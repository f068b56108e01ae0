/*
 * Reads the deployment settings and prepares the database session of the data module. A setting
 * comes from its environment variable first and then from one chosen settings file. The
 * constructor puts the driver and timeout settings on DBXConnection and registers
 * DBXConnectionAfterConnect, which runs once the connection is made and executes three steps in
 * order: the role, the session parameters and the default company. A step that fails leaves as an
 * exception and the later ones do not run. The role password is read at each connect, whereas the
 * driver and timeout settings are read once, at construction.
 */
#include "U_Global_Library.h"

#include "platform/data/Errors.h"
#include "platform/data/Query.h"
#include "platform/data/Statements.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

TGlobal_Library* Global_Library = nullptr;

namespace velna::host {

QString SystemSettingsFile() {
    return QStringLiteral(VELNA_SYSTEM_SETTINGS_FILE);
}

// The explicit name wins even when no such file exists. When neither of the other two exists the
// per-user path is returned, and RolePasswordMissing then names that path in its message.
QString SettingsFileAmong(const QString& named, const QString& perUser, const QString& system) {
    if (!named.isEmpty()) {
        return named;
    }
    // A file that exists is chosen whole, readable or not: a user's own file
    // stands for the plant's rather than adding to it, and one that cannot be
    // read is reported as such rather than passed over.
    if (QFileInfo::exists(perUser) || !QFileInfo::exists(system)) {
        return perUser;
    }
    return system;
}

QString RolePasswordSettingsFile() {
    return SettingsFileAmong(
        qEnvironmentVariable("VELNA_SETTINGS_FILE"),
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
            .filePath(QStringLiteral("velna/velna-r14.ini")),
        SystemSettingsFile());
}

namespace {

// A deployment setting: the environment variable, else the key of the library's settings file.
QString deploymentSetting(const char* environmentVariable, const QString& key) {
    const QByteArray fromEnvironment = qgetenv(environmentVariable);
    // A variable set to nothing counts as unset, so an empty value cannot override the file's key;
    // a key absent from the file too gives an empty string.
    if (!fromEnvironment.isEmpty()) {
        return QString::fromUtf8(fromEnvironment);
    }
    QSettings settings(RolePasswordSettingsFile(), QSettings::IniFormat);
    return settings.value(key).toString();
}

}  // namespace

QString RolePassword() {
    return deploymentSetting("VELNA_ROLE_PASSWORD", QStringLiteral("RolePassword"));
}

velna::data::OracleOdbcSettings OracleOdbc() {
    return {
        deploymentSetting("VELNA_ORACLE_ODBC_DRIVER", QStringLiteral("OracleOdbcDriver")),
        deploymentSetting("VELNA_ORACLE_ODBC_ATTRIBUTES", QStringLiteral("OracleOdbcAttributes"))};
}

int StatementTimeout() {
    const QString text =
        deploymentSetting("VELNA_STATEMENT_TIMEOUT", QStringLiteral("StatementTimeout")).trimmed();
    static const QRegularExpression seconds(QStringLiteral(R"(^\d{1,6}$)"));
    // Anything but one to six digits gives 0: "30" yields 30, while "1.5", "-5" and a seven-digit
    // number yield 0. The limit also keeps toInt within range.
    return seconds.match(text).hasMatch() ? text.toInt() : 0;
}

QString PlantLocaleName() {
    const QString name = deploymentSetting("VELNA_LOCALE", QStringLiteral("Locale")).trimmed();
    return name.isEmpty() ? QStringLiteral("pt_BR") : name;
}

velna::report::FormatSettings PlantFormat(const QString& localeName) {
    const QString name = localeName.trimmed().isEmpty() ? PlantLocaleName() : localeName.trimmed();
    // "pt_BR", "pt-BR", "pt_BR.UTF-8": the language code decides whether Qt knows it,
    // since an unknown name would quietly give the "C" locale.
    static const QRegularExpression shape(
        QStringLiteral(R"(^([A-Za-z]{2,3})(?:[_-][A-Za-z0-9]{2,4})*(?:[.@].*)?$)"));
    const QRegularExpressionMatch m = shape.match(name);
    // "C" is tested apart because the pattern wants at least two letters for the language.
    const bool known =
        name == QLatin1String("C") ||
        (m.hasMatch() && QLocale::codeToLanguage(m.captured(1)) != QLocale::AnyLanguage);
    if (!known) {
        throw velna::data::DataError(
            QStringLiteral("Formato regional desconhecido: \"%1\" (use, por exemplo, pt_BR ou "
                           "en_US)")
                .arg(name));
    }
    // Drops the encoding and the modifier, then joins with an underscore: "pt-BR.UTF-8" becomes
    // "pt-BR" and then "pt_BR".
    QString qtName = name.section(u'.', 0, 0).section(u'@', 0, 0);
    qtName.replace(u'-', u'_');
    velna::report::FormatSettings format =
        velna::report::FormatSettings::fromLocale(QLocale(qtName));
    // Set after the locale is read, so dates stay day first even for en_US, whose other formats
    // are kept.
    format.shortDateFormat = QStringLiteral("dd/mm/yyyy");
    return format;
}

QString SqliteBusyTimeout() {
    return deploymentSetting("VELNA_SQLITE_BUSY_TIMEOUT", QStringLiteral("SqliteBusyTimeout"));
}

QString RolePasswordMissing() {
    const QString file = RolePasswordSettingsFile();
    const QFileInfo info(file);
    QString where;
    // The test on the variable mirrors SettingsFileAmong: a file named there is the only
    // candidate, so the plant's file is left out of the message.
    if (!info.exists() && qEnvironmentVariableIsEmpty("VELNA_SETTINGS_FILE")) {
        // Neither the user's file nor the plant's: name the plant's too.
        where = QStringLiteral("o arquivo não existe, nem o da planta, \"%1\"")
                    .arg(SystemSettingsFile());
    } else if (!info.exists()) {
        where = QStringLiteral("o arquivo não existe");
    } else if (!info.isFile() || !info.isReadable()) {
        where = QStringLiteral("o arquivo não pôde ser lido");
    } else {
        where = QStringLiteral("o arquivo não tem a chave");
    }
    // Both values go into one arg call, so a "%2" inside the path is not taken for the second
    // marker.
    return QStringLiteral(
               "A senha do papel VELNA_USER (RolePassword) não está configurada: defina "
               "a variável VELNA_ROLE_PASSWORD ou a chave RolePassword do arquivo "
               "\"%1\" (%2)")
        .arg(file, where);
}

double CompanyCodeFromText(const QString& text, QChar decimalSeparator) {
    // Digits with an optional sign and decimal part, as the system writes a number.
    const QString pattern = QStringLiteral(R"(^\s*([+-]?)(\d*)(?:%1(\d*))?\s*$)")
                                .arg(QRegularExpression::escape(QString(decimalSeparator)));
    const QRegularExpressionMatch m = QRegularExpression(pattern).match(text);
    if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(3).isEmpty())) {
        return 0;
    }
    const QString normalized =
        m.captured(1) + (m.captured(2).isEmpty() ? QStringLiteral("0") : m.captured(2)) + u'.' +
        (m.captured(3).isEmpty() ? QStringLiteral("0") : m.captured(3));
    bool ok = false;
    const double value = normalized.toDouble(&ok);
    return ok ? value : 0;
}

}  // namespace velna::host

using velna::data::Connection;
using velna::data::Query;

TGlobal_Library::TGlobal_Library(QChar decimalSeparator) : decimalSeparator_(decimalSeparator) {
    // Registered here so that the first open already runs the session set-up. The lambda holds
    // this, so the object must stay at its address while the connection can still open.
    DBXConnection.setAfterConnect([this](Connection& c) { DBXConnectionAfterConnect(c); });
    DBXConnection.setOracleOdbc(velna::host::OracleOdbc());
    DBXConnection.setStatementTimeout(velna::host::StatementTimeout());
    if (const QString busy = velna::host::SqliteBusyTimeout(); !busy.isEmpty()) {
        DBXConnection.params().setValue(QStringLiteral("BusyTimeout"), busy);
    }
}

TGlobal_Library::~TGlobal_Library() {
    DBXConnection.close();
}

void TGlobal_Library::DBXConnectionAfterConnect(Connection& Sender) {
    using velna::data::loadStatement;
    const velna::data::Backend backend = Sender.backend();
    // One temporary statement for the three steps, freed however they end.
    Query statement(Sender);

    // A missing setting is not a wrong password: say where it is read from.
    const QString password = velna::host::RolePassword();
    if (password.isEmpty()) {
        throw velna::data::DataError(velna::host::RolePasswordMissing());
    }
    statement.setSql(
        loadStatement(velna::host::kStatementOwner, backend, QStringLiteral("set_role")));
    statement.paramByName(u"password").setAsString(password);
    try {
        statement.execSql();
    } catch (const velna::data::DatabaseError&) {
        // A database without the host's objects answers "no such function".
        Query probe(Sender);
        probe.setSql(
            loadStatement(velna::host::kStatementOwner, backend, QStringLiteral("host_objects")));
        if (probe.open().field(0).asInteger() == 0) {
            throw velna::data::DataError(
                QStringLiteral("O banco de dados não tem os objetos do sistema VELNA (a rotina "
                               "VELNA.SET_ROLE não existe): não é um banco de dados da planta"));
        }
        // The host's objects are there, so the cause lies elsewhere and the original database
        // error goes on unchanged.
        throw;
    }

    statement.setSql(
        loadStatement(velna::host::kStatementOwner, backend, QStringLiteral("set_nls_parameters")));
    statement.execSql();

    statement.setSql(
        loadStatement(velna::host::kStatementOwner, backend, QStringLiteral("set_empresa")));
    // An empty or unreadable "DEFAULT COMPANY" becomes 0 and is still sent. The text is read with
    // the separator given to the constructor, so "12,5" counts as 12.5 only when that is a comma.
    statement.paramByName(u"empresa")
        .setAsFloat(velna::host::CompanyCodeFromText(Sender.params().value(u"DEFAULT COMPANY"),
                                                     decimalSeparator_));
    statement.execSql();
}
