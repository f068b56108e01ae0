#include "hostdb/DemoPlant.h"
#include "support/HostDatabases.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velna::tools {
namespace {

using velna::test::TestBackend;

struct Outcome {
    int status = -1;
    QString out;
    QString err;
};

class VelnaR14 : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        db = new test::HostDatabase(TestBackend::Sqlite);
        hostdb::PlantOptions options;
        options.seed = 11;
        options.days = 2;
        options.headPerDay = 16;
        hostdb::generateDemoPlant(db->admin(), options);
    }
    static void TearDownTestSuite() {
        delete db;
        db = nullptr;
    }

    Outcome run(QStringList args, const QString& connection = QString()) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELNA_ROLE_PASSWORD"), db->rolePassword());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("VELNA_CONNECTION"));
        if (!connection.isNull()) {
            env.insert(QStringLiteral("VELNA_CONNECTION"), connection);
        }
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VELNA_R14_PATH), args);
        if (!p.waitForFinished(180000)) {
            return {};
        }
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    QStringList base() const {
        return {QStringLiteral("--database"), db->serverName(), QStringLiteral("--user"),
                QStringLiteral("velna_demo")};
    }

    static test::HostDatabase* db;
    QTemporaryDir dir;
};

test::HostDatabase* VelnaR14::db = nullptr;

TEST_F(VelnaR14, WritesTheMapAndItsDataWithoutDateFilters) {
    const QString pdf = dir.filePath(QStringLiteral("mapa.pdf"));
    const QString csv = dir.filePath(QStringLiteral("mapa.csv"));
    const Outcome o = run(
        base() << QStringLiteral("--no-slaughter-filter") << QStringLiteral("--no-loading-filter")
               << QStringLiteral("--output") << pdf << QStringLiteral("--csv") << csv);
    ASSERT_EQ(o.status, 0) << o.err.toStdString();
    EXPECT_TRUE(o.out.contains(pdf));
    QFile pdfFile(pdf);
    ASSERT_TRUE(pdfFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdfFile.read(5) == "%PDF-");
    QFile csvFile(csv);
    ASSERT_TRUE(csvFile.open(QIODevice::ReadOnly));
    const QList<QByteArray> header = csvFile.readLine().trimmed().split(',');
    ASSERT_EQ(header.size(), 32);
    EXPECT_EQ(header.first(), "NUMERO_PEDIDO");
    EXPECT_EQ(header.last(), "ORDEM");
    EXPECT_FALSE(csvFile.readLine().isEmpty());
}

TEST_F(VelnaR14, EveryFailureIsOneClearLineAndAStatus) {
    struct Case {
        const char* label;
        QStringList args;
        int status;
        QString message;
    };
    const QString pdf = dir.filePath(QStringLiteral("x.pdf"));
    const QStringList out{QStringLiteral("--output"), pdf};
    const Case cases[] = {
        {"bad date",
         base() << QStringLiteral("--slaughter-from") << QStringLiteral("31/02/2024") << out, 2,
         QStringLiteral("Data inválida")},
        {"unknown line", base() << QStringLiteral("--line") << QStringLiteral("99") << out, 1,
         QStringLiteral("Linha de produção 99 não encontrada")},
        {"unknown family", base() << QStringLiteral("--family") << QStringLiteral("987654") << out,
         1, QStringLiteral("Família de Rendimento não encontrada no Sistema!")},
        {"no data",
         base() << QStringLiteral("--slaughter-from") << QStringLiteral("01/01/1999")
                << QStringLiteral("--slaughter-to") << QStringLiteral("01/01/1999") << out,
         3, QStringLiteral("Não foi encontrado dados para a impressão do relatório!")},
        {"no connection", out, 2, QStringLiteral("Sem conexão")},
        {"missing database",
         QStringList{QStringLiteral("--database"), dir.filePath(QStringLiteral("none.sqlite"))}
             << out,
         1, QStringLiteral("does not exist")},
    };
    for (const Case& c : cases) {
        const Outcome o = run(c.args);
        EXPECT_EQ(o.status, c.status) << c.label << ": " << o.err.toStdString();
        EXPECT_TRUE(o.err.contains(c.message)) << c.label << ": " << o.err.toStdString();
        EXPECT_EQ(o.err.trimmed().count(u'\n'), 0) << c.label << ": " << o.err.toStdString();
        EXPECT_FALSE(QFile::exists(pdf)) << c.label;
    }
}

TEST_F(VelnaR14, TakesTheHostParameterTextFromTheEnvironment) {
    const QString text = QStringLiteral("SERVER NAME=%1\nUSER NAME=VELNA_DEMO\nDEFAULT COMPANY=1\n")
                             .arg(db->serverName());
    const QString pdf = dir.filePath(QStringLiteral("env.pdf"));
    const Outcome o = run({QStringLiteral("--no-slaughter-filter"),
                           QStringLiteral("--no-loading-filter"), QStringLiteral("--output"), pdf},
                          text);
    EXPECT_EQ(o.status, 0) << o.err.toStdString();
    EXPECT_TRUE(QFile::exists(pdf));
}

}  // namespace
}  // namespace velna::tools
