#include "hostdb/TestLogin.h"

#include "hostdb/routines/SqliteRoutines.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace velna::hostdb::test {
namespace {

struct ToolRun {
    int status;
    QString out;
    QString err;
};

ToolRun runTool(const QStringList& args, const QString& rolePassword,
                const QProcessEnvironment& extra = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("VELNA_ROLE_PASSWORD"));
    if (!rolePassword.isEmpty()) {
        env.insert(QStringLiteral("VELNA_ROLE_PASSWORD"), rolePassword);
    }
    for (const QString& key : extra.keys()) {
        env.insert(key, extra.value(key));
    }
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VELNA_HOSTDB_TOOL), args);
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

const QString kPassword = QStringLiteral("papel-da-ferramenta-51");

TEST(VelnaHostdbTool, CreatesASqlitePlantAndSaysWhatItMade) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("planta.sqlite"));
    const ToolRun r =
        runTool({QStringLiteral("--sqlite"), file, QStringLiteral("--days"), QStringLiteral("1"),
                 QStringLiteral("--head-per-day"), QStringLiteral("12")},
                kPassword);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("VELNA_PCP.QUARTEIO"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("quartos expedidos"))) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(kPassword));
    {
        // The role password as a bcrypt hash of the full cost, the plant in
        // write-ahead-log mode, and the whole plant in the file itself.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY,
                                  nullptr),
                  SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT HASH FROM PAPEL_SENHA", -1, &stmt, nullptr);
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
        const QByteArray hash(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        EXPECT_TRUE(hash.startsWith("$2a$10$")) << hash.toStdString();
        EXPECT_TRUE(rolePasswordMatches(kPassword, hash));
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        QFile plant(file);
        ASSERT_TRUE(plant.open(QIODevice::ReadOnly));
        EXPECT_EQ(plant.read(20).at(18), 2) << "not in write-ahead-log mode";
        EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral("-wal")) &&
                     QFileInfo(file + QStringLiteral("-wal")).size() > 0);
    }

    // the same target again is refused and left as it was
    const qint64 size = QFileInfo(file).size();
    const ToolRun again = runTool({QStringLiteral("--sqlite"), file}, kPassword);
    EXPECT_EQ(again.status, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("já existe"))) << again.err.toStdString();
    EXPECT_EQ(QFileInfo(file).size(), size);
}

TEST(VelnaHostdbTool, RefusesBadRequestsInOneLineWithoutLeavingAFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("nova.sqlite"));
    struct Case {
        QStringList args;
        QString password;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {{QStringLiteral("--sqlite"), file}, QString(), 2, "VELNA_ROLE_PASSWORD"},
        {{QStringLiteral("--sqlite"), file, QStringLiteral("--head-per-day"), QStringLiteral("3")},
         kPassword,
         2,
         "cabeças por dia"},
        {{QStringLiteral("--sqlite"), file, QStringLiteral("--days"), QStringLiteral("dez")},
         kPassword,
         2,
         "--days"},
        {{QStringLiteral("--sqlite"), file, QStringLiteral("--first-day"),
          QStringLiteral("2024-02-30")},
         kPassword,
         2,
         "--first-day"},
        {{QStringLiteral("--sqlite"), file, QStringLiteral("--first-day"),
          QStringLiteral("30/02/2024")},
         kPassword,
         2,
         "use dd/mm/aaaa ou aaaa-mm-dd"},
        {{QStringLiteral("--sqlite"), file, QStringLiteral("--first-day"),
          QStringLiteral("26/2/2024")},
         kPassword,
         2,
         "--first-day"},
        {{QStringLiteral("--sqlite"), file, QStringLiteral("--dias")},
         kPassword,
         2,
         "opção desconhecida: dias"},
        {{QStringLiteral("--sqlite")}, kPassword, 2, "falta o valor de --sqlite"},
        {{QStringLiteral("--sqlite"), file, QStringLiteral("sobra")},
         kPassword,
         2,
         "argumento inesperado"},
        {{}, kPassword, 2, "--sqlite ARQUIVO ou --postgres URI"},
        {{QStringLiteral("--postgres"), QStringLiteral("postgresql://u:segredo-77@127.0.0.1:1/x")},
         kPassword,
         2,
         "PGPASSWORD"},
        {{QStringLiteral("--postgres"), QStringLiteral("postgresql://127.0.0.1:1/x")},
         kPassword,
         1,
         "Não foi possível conectar"},
    };
    for (const Case& c : cases) {
        const ToolRun r = runTool(c.args, c.password);
        const std::string what = c.args.join(u' ').toStdString();
        EXPECT_EQ(r.status, c.status) << what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says)))
            << what << ": " << r.err.toStdString();
        EXPECT_EQ(r.err.trimmed().count(u'\n'), 0) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("segredo-77"))) << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(file)) << what;
    }
}

// The same conventions as velna-r14: dates as dd/mm/aaaa (ISO also taken),
// --help and --version in Portuguese, status 0 for them.
TEST(VelnaHostdbTool, TakesTheDatesOfVelnaR14AndSpeaksPortuguese) {
    QTemporaryDir dir;
    for (const QString& day : {QStringLiteral("04/03/2024"), QStringLiteral("2024-03-04")}) {
        const QString file = dir.filePath(QStringLiteral("planta-%1.sqlite").arg(day.at(0)));
        const ToolRun r = runTool({QStringLiteral("--sqlite"), file, QStringLiteral("--days"),
                                   QStringLiteral("1"), QStringLiteral("--head-per-day"),
                                   QStringLiteral("12"), QStringLiteral("--first-day"), day},
                                  kPassword);
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("a partir de 04/03/2024")))
            << r.out.toStdString();
    }
    const ToolRun help = runTool({QStringLiteral("--help")}, QString());
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Uso: velna-hostdb"))) << help.out.toStdString();
    for (const char* expected : {"--first-day dd/mm/aaaa", "aaaa-mm-dd", "VELNA_ROLE_PASSWORD",
                                 "Códigos de saída", "--version"}) {
        EXPECT_TRUE(help.out.contains(QString::fromUtf8(expected))) << expected;
    }
    EXPECT_FALSE(help.out.contains(QStringLiteral("Usage:")));
    const ToolRun version = runTool({QStringLiteral("--version")}, QString());
    EXPECT_EQ(version.status, 0);
    // Which version is install_tests' to check, against every other part's.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^velna-hostdb \d+\.\d+\.\d+\n$)"))
                    .match(version.out)
                    .hasMatch())
        << version.out.toStdString();
}

TEST(VelnaHostdbTool, RefusesAPostgresDatabaseThatHasTheHostSchema) {
    VELNA_REQUIRE_PG();
    HostDatabase db(TestBackend::Postgres);
    QProcessEnvironment libpq;
    libpq.insert(QStringLiteral("PGUSER"), velna::test::pgServer()->user);
    libpq.insert(QStringLiteral("PGPASSWORD"), velna::test::pgServer()->password);
    const ToolRun r = runTool({QStringLiteral("--postgres"), db.serverName()}, kPassword, libpq);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("esquema VELNA"))) << r.err.toStdString();
}

}  // namespace
}  // namespace velna::hostdb::test
