// Where a connection goes: the server name ("sqlite:PATH", a .db file, a
// postgresql:// URI, "odbc:" and a connection string, an Oracle service
// name) and the ODBC connection strings built from and read back out of it.
// Input: the server name, then NUL-separated a value, a driver name and a
// password.
#include "FuzzCheck.h"

#include "platform/data/Connection.h"
#include "platform/data/Errors.h"
#include "platform/data/drivers/odbc/OdbcDriver.h"

#include <QString>
#include <QStringList>

#include <cstdint>

using namespace velna::data;

namespace {

QString field(const QList<QByteArray>& fields, int i) {
    return i < fields.size() ? QString::fromUtf8(fields[i]) : QString();
}

// A message may quote a secret only where it would quote it anyway, for a
// text that holds nothing of it.
bool keepsSecret(const QString& message, const QString& secret, const QString& withoutIt) {
    return secret.size() < 4 || !message.contains(secret) || withoutIt.contains(secret);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QList<QByteArray> fields =
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)).split('\0');
    const QString serverName = field(fields, 0);
    const QString value = field(fields, 1);
    const QString driver = field(fields, 2);
    const QString password = field(fields, 3);

    try {
        const ServerTarget target = parseServerName(serverName);
        FUZZ_CHECK(!target.database.isEmpty());
        if (target.backend == Backend::Postgres) {
            FUZZ_CHECK(!target.odbc && target.database == serverName.trimmed());
        }
        // Nothing of another line reaches a driver as an Oracle service name.
        if (target.odbc && !serverName.trimmed().startsWith(u"odbc:", Qt::CaseInsensitive)) {
            FUZZ_CHECK(!target.database.contains(u'\n') && !target.database.contains(u'\r'));
        }
    } catch (const DataError& e) {
        // The refusal never quotes the name: it may be a password typed in
        // the wrong field.
        const QString name = serverName.trimmed();
        FUZZ_CHECK(name.size() <= 7 || !e.message().contains(name));
    }

    // A value set into a connection string reads back as itself and adds no
    // attribute of its own.
    const QString text = QStringLiteral("DRIVER={x};UID=") + OdbcDriver::attributeValue(value) +
                         QStringLiteral(";PWD=p;");
    const QHash<QString, QString> attributes = OdbcDriver::attributesOf(text);
    FUZZ_CHECK(attributes.value(QStringLiteral("UID")) == value);
    FUZZ_CHECK(attributes.value(QStringLiteral("PWD")) == QStringLiteral("p"));
    FUZZ_CHECK(attributes.size() == 3);
    OdbcDriver::attributesOf(serverName);

    // The connection string of an Oracle service name: its driver and service
    // read back as given; a refusal keeps the password out of its words.
    const OracleOdbcSettings settings{driver, {}};
    for (const QStringList& installed : {QStringList{driver.trimmed()}, QStringList{}}) {
        try {
            const QString s = oracleConnectionString(value, settings, installed, {password});
            const QHash<QString, QString> a = OdbcDriver::attributesOf(s);
            FUZZ_CHECK(a.value(QStringLiteral("DRIVER")) == driver.trimmed());
            FUZZ_CHECK(a.value(QStringLiteral("DBQ")) == value);
        } catch (const DataError& e) {
            QString without;
            try {
                oracleConnectionString({}, settings, installed, {password});
            } catch (const DataError& blank) {
                without = blank.message();
            }
            if (!driver.contains(password)) {
                FUZZ_CHECK(keepsSecret(e.message(), password, without));
            }
        }
    }
    return 0;
}
