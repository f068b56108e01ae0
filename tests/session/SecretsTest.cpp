// Hostile connection texts against every way a connect can fail, on every
// backend: no message may hold a password or any word of it.

#include "hostdb/routines/HostDatabase.h"
#include "platform/data/Errors.h"
#include "session/ConnectionText.h"
#include "session/U_Global_Library.h"
#include "support/HostDatabases.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <functional>

namespace velna::host {
namespace {

using test::pgServer;
using test::TestBackend;

// The secret and each of its words of four or more letters or digits: what
// must appear in no message, whatever the letter case.
QStringList piecesOf(const QString& secret) {
    QStringList pieces{secret};
    for (const QString& word :
         secret.split(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), Qt::SkipEmptyParts)) {
        if (word.size() >= 4) {
            pieces << word;
        }
    }
    return pieces;
}

void expectNoSecret(const QString& message, const QStringList& secrets) {
    for (const QString& secret : secrets) {
        for (const QString& piece : piecesOf(secret)) {
            EXPECT_FALSE(message.contains(piece, Qt::CaseInsensitive))
                << "\"" << piece.toStdString() << "\" in: " << message.toStdString();
        }
    }
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A SQLite file whose profile asks for routines no program provides.
void writeProfileAskingForRoutines(const QString& path) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    sqlite3_exec(db,
                 "CREATE TABLE _driver_profile(kind TEXT, value TEXT);"
                 "INSERT INTO _driver_profile VALUES ('routines', 'nenhuma-rotina');",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

struct Case {
    const char* name;
    bool needsServer;  // a running PostgreSQL server
    // The parameter text, built in the scratch folder `dir`.
    std::function<QString(const QString& dir)> text;
    QStringList secrets;
    const char* says;  // the failure the message names
    QString rolePassword = QStringLiteral("papel-de-teste");
    std::function<void()> setUp = {};
};

QString pgHost() {
    return QUrl(pgServer()->uri).host();
}
QString pgPort() {
    return QString::number(QUrl(pgServer()->uri).port(5432));
}

TEST(Secrets, NoConnectFailureShowsAPasswordOrAWordOfIt) {
    hostdb::registerSqliteRoutines();
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    // A real plant on each database system, for the failures after the open.
    const test::HostDatabase sqlitePlant(TestBackend::Sqlite);
    std::unique_ptr<test::HostDatabase> pgPlant;
    if (pgServer()) {
        pgPlant = std::make_unique<test::HostDatabase>(TestBackend::Postgres);
    }
    const QString sqlitePlantFile = sqlitePlant.nativeServerName();

    const Case cases[] = {
        // --- SQLite: every way the file can fail to open ---
        {"sqlite, absent file, the password glued on with a tab",
         false,
         [](const QString& d) {
             return QStringLiteral("SERVER NAME=sqlite:%1/absent.db\tPASSWORD=S3cr3t-Login").arg(d);
         },
         {QStringLiteral("S3cr3t-Login")},
         "o arquivo não existe"},
        {"sqlite, absent file named as the password",
         false,
         [](const QString& d) {
             return QStringLiteral("SERVER NAME=%1/Kennwort-Geheim.db\r\nPASSWORD=Kennwort-Geheim")
                 .arg(d);
         },
         {QStringLiteral("Kennwort-Geheim")},
         "o arquivo não existe"},
        {"sqlite, a folder where the file should be",
         false,
         [](const QString& d) {
             QDir(d).mkpath(QStringLiteral("Ordner-Passwort.db"));
             return QStringLiteral(
                        "SERVER NAME=%1/Ordner-Passwort.db\r\nUSER NAME=u\r\n"
                        "PASSWORD=Ordner-Passwort")
                 .arg(d);
         },
         {QStringLiteral("Ordner-Passwort")},
         "não pôde"},
        {"sqlite, not a database, the path carries PWD=",
         false,
         [](const QString& d) {
             writeFile(d + QStringLiteral("/x;PWD=Texto-Senha.db"), QByteArray(4096, 'x'));
             return QStringLiteral("SERVER NAME=%1/x;PWD=Texto-Senha.db").arg(d);
         },
         {QStringLiteral("Texto-Senha")},
         "não é um banco de dados SQLite"},
        {"sqlite, a plant cut short",
         false,
         [&sqlitePlantFile](const QString& d) {
             const QString cut = d + QStringLiteral("/Corte-Segredo.sqlite");
             QFile::copy(sqlitePlantFile, cut);
             QFile f(cut);
             f.resize(8192);
             return QStringLiteral("SERVER NAME=%1\r\nPASSWORD=Corte-Segredo").arg(cut);
         },
         {QStringLiteral("Corte-Segredo")},
         "danificado"},
        {"sqlite, routines this program lacks",
         false,
         [](const QString& d) {
             const QString file = d + QStringLiteral("/Zebra-Quartz9.sqlite");
             writeProfileAskingForRoutines(file);
             return QStringLiteral("SERVER NAME=%1\r\nPASSWORD=Zebra-Quartz9").arg(file);
         },
         {QStringLiteral("Zebra-Quartz9")},
         "rotinas SQL"},
        {"sqlite, wrong role password",
         false,
         [&sqlitePlantFile](const QString&) {
             return QStringLiteral("SERVER NAME=%1\r\nPASSWORD=Login-Geheim").arg(sqlitePlantFile);
         },
         {QStringLiteral("Login-Geheim"), QStringLiteral("Fagote-Kiwi 991")},
         "senha inválida",
         QStringLiteral("Fagote-Kiwi 991")},
        // --- PostgreSQL: the URI as libpq reads it, and the server's refusals ---
        {"postgres, URI password with a blank, nobody listening",
         false,
         [](const QString&) {
             return QStringLiteral("SERVER NAME=postgresql://u:S3cr3t Login@127.0.0.1:1/db");
         },
         {QStringLiteral("S3cr3t Login")},
         "conexão recusada"},
        {"postgres, a bad percent escape",
         false,
         [](const QString&) {
             return QStringLiteral("SERVER NAME=postgresql://u:pw%zzGeheimnis@127.0.0.1:1/db");
         },
         {QStringLiteral("pw%zzGeheimnis")},
         "não é um URI PostgreSQL válido"},
        {"postgres, an unknown URI option",
         false,
         [](const QString&) {
             return QStringLiteral(
                 "SERVER NAME=postgresql://u@127.0.0.1:1/db?passwd=Passwort-Lang");
         },
         {QStringLiteral("Passwort-Lang")},
         "não é um URI PostgreSQL válido"},
        {"postgres, a host nobody knows",
         false,
         [](const QString&) {
             return QStringLiteral(
                 "SERVER NAME=postgresql://velna:Geheim-Host@no-such-host.invalid/db"
                 "?connect_timeout=3");
         },
         {QStringLiteral("Geheim-Host")},
         "Não foi possível conectar"},
        {"postgres, wrong password",
         true,
         [](const QString&) {
             return QStringLiteral("SERVER NAME=%1\r\nUSER NAME=%2\r\nPASSWORD=Falsch-Kennwort 77")
                 .arg(pgServer()->uri, pgServer()->user);
         },
         {QStringLiteral("Falsch-Kennwort 77")},
         "senha"},
        {"postgres, a database named as the password",
         true,
         [](const QString&) {
             QUrl url(pgServer()->uri);
             url.setPath(QStringLiteral("/Datenbank_Geheim"));
             return QStringLiteral("SERVER NAME=%1\r\nUSER NAME=%2\r\nPASSWORD=%3 Datenbank_Geheim")
                 .arg(url.toString(), pgServer()->user, pgServer()->password);
         },
         {QStringLiteral("Datenbank_Geheim")},
         "Não foi possível conectar"},
        {"postgres, wrong role password",
         true,
         [&pgPlant](const QString&) { return pgPlant->parameterText(QStringLiteral("1")); },
         {QStringLiteral("Rolle-Falsch 4711")},
         "senha inválida",
         QStringLiteral("Rolle-Falsch 4711")},
        // --- ODBC: the connection string never comes back ---
        {"odbc, no such driver, a password with a blank",
         false,
         [](const QString&) {
             return QStringLiteral("SERVER NAME=odbc:DRIVER={No Such Driver};PWD=correct horse");
         },
         {QStringLiteral("correct horse")},
         "ODBC"},
        {"odbc, nobody listening",
         false,
         [](const QString&) {
             return QStringLiteral(
                 "SERVER NAME=odbc:DRIVER={PostgreSQL Unicode};"
                 "Servername=127.0.0.1;Port=1;PWD=battery staple");
         },
         {QStringLiteral("battery staple")},
         "SQLSTATE"},
        {"odbc, wrong password",
         true,
         [](const QString&) {
             return QStringLiteral(
                        "SERVER NAME=odbc:DRIVER={PostgreSQL Unicode};Servername=%1;"
                        "Port=%2;Database=postgres\r\nUSER NAME=%3\r\n"
                        "PASSWORD=wr;ng Pa55}word")
                 .arg(pgHost(), pgPort(), pgServer()->user);
         },
         {QStringLiteral("wr;ng Pa55}word")},
         "senha"},
        // --- Oracle service names and texts that are no server name ---
        {"oracle, a service name with the password in it",
         false,
         [](const QString&) { return QStringLiteral("SERVER NAME=PLANTA PWD=Orakel-Geheim"); },
         {QStringLiteral("Orakel-Geheim")},
         "Oracle"},
        {"oracle, the driver the deployment names is missing",
         false,
         [](const QString&) {
             return QStringLiteral("SERVER NAME=Dienst-Geheim\r\nPASSWORD=Dienst-Geheim");
         },
         {QStringLiteral("Dienst-Geheim")},
         "Oracle 99 ODBC",
         QStringLiteral("papel-de-teste"),
         [] { qputenv("VELNA_ORACLE_ODBC_DRIVER", "Oracle 99 ODBC"); }},
        {"another database system",
         false,
         [](const QString&) {
             return QStringLiteral("SERVER NAME=mysql://root:Mysql-Geheim@h/db");
         },
         {QStringLiteral("Mysql-Geheim")},
         "não é um arquivo SQLite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsServer && !pgServer()) {
            continue;
        }
        const QString dir = scratch.filePath(QString::number(&c - cases));
        QDir().mkpath(dir);
        qputenv("VELNA_ROLE_PASSWORD", c.rolePassword.toUtf8());
        if (c.setUp) {
            c.setUp();
        }
        TGlobal_Library library(u',');
        qunsetenv("VELNA_ORACLE_ODBC_DRIVER");
        const QString text = c.text(dir);
        QString message;
        try {
            DBSyncXE(library, text);
            ADD_FAILURE() << "the connect did not fail";
        } catch (const data::DataError& e) {
            message = e.message();
            EXPECT_EQ(QString::fromUtf8(e.what()), message);
        }
        expectNoSecret(message, c.secrets);
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.says))) << message.toStdString();
    }
    qunsetenv("VELNA_ROLE_PASSWORD");
}

}  // namespace
}  // namespace velna::host
