#include "hostdb/demo/DemoPlant.h"
#include "platform/data/Query.h"
#include "reports/shipping_map/ShippingMapRun.h"
#include "support/HostDatabases.h"
#include "support/PlantLock.h"
#include "support/PrintQueues.h"
#include "support/Programs.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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

    // The tool's environment: the role password, no display, no connection text.
    QProcessEnvironment environment(const QString& connection = QString()) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELNA_ROLE_PASSWORD"), db->rolePassword());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("VELNA_CONNECTION"));
        env.remove(QStringLiteral("VELNA_SETTINGS_FILE"));
        if (!connection.isNull()) {
            env.insert(QStringLiteral("VELNA_CONNECTION"), connection);
        }
        return env;
    }
    static Outcome finish(QProcess& p) {
        if (!p.waitForFinished(180000)) {
            return {};
        }
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    Outcome run(QStringList args, const QString& connection = QString()) {
        return run(args, environment(connection));
    }
    Outcome run(QStringList args, const QProcessEnvironment& env) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VELNA_R14_PATH), args);
        return finish(p);
    }
    QStringList base() const {
        return {QStringLiteral("--database"), db->serverName(), QStringLiteral("--user"),
                QStringLiteral("velna_demo")};
    }

    static test::HostDatabase* db;
    QTemporaryDir dir;
};

test::HostDatabase* VelnaR14::db = nullptr;

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

QByteArray digest(const QString& path) {
    return QCryptographicHash::hash(contents(path), QCryptographicHash::Sha256);
}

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
    // Every checker takes the map, which names the tool that made it.
    EXPECT_EQ(test::pdfComplaints(pdf), QString());
    EXPECT_TRUE(test::runProgram(QStringLiteral("pdfinfo"), {pdf})
                    .contains(QRegularExpression(QStringLiteral("Creator:\\s+velna-r14 \\d"))));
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
    // Files that are no plant: a text, a plant cut short, a plant whose header is gone.
    const QString text = dir.filePath(QStringLiteral("texto.sqlite"));
    put(text, "SERVER NAME=planta\n");
    const QByteArray plant = contents(db->serverName());
    const QString cut = dir.filePath(QStringLiteral("cortado.sqlite"));
    put(cut, plant.left(plant.size() / 2));
    const QString header = dir.filePath(QStringLiteral("cabecalho.sqlite"));
    put(header, QByteArray(16, 'x') + plant.mid(16));
    const auto plantFile = [&out](const QString& file) {
        return QStringList{QStringLiteral("--database"), file, QStringLiteral("--user"),
                           QStringLiteral("velna_demo")}
               << out;
    };
    const Case cases[] = {
        {"a text file", plantFile(text), 1, QStringLiteral("não é um banco de dados SQLite")},
        {"a plant cut short", plantFile(cut), 1, QStringLiteral("está danificado")},
        {"a plant without its header", plantFile(header), 1,
         QStringLiteral("tem o cabeçalho danificado")},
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
         1, QStringLiteral("o arquivo não existe")},
        // Numbers as the window's number edits take them, and nothing else.
        {"nan", base() << QStringLiteral("--loading-list") << QStringLiteral("nan") << out, 2,
         QStringLiteral("Número inválido em --loading-list")},
        // Before anything else is looked at: no connection, no settings.
        {"nan and nothing else",
         QStringList{QStringLiteral("--loading-list"), QStringLiteral("nan")} << out, 2,
         QStringLiteral("Número inválido em --loading-list")},
        {"inf", base() << QStringLiteral("--family") << QStringLiteral("inf") << out, 2,
         QStringLiteral("Número inválido em --family")},
        {"three decimals", base() << QStringLiteral("--order") << QStringLiteral("1.234") << out, 2,
         QStringLiteral("Número inválido em --order")},
        {"exponent", base() << QStringLiteral("--destination") << QStringLiteral("1e3") << out, 2,
         QStringLiteral("Número inválido em --destination")},
        {"line with decimals", base() << QStringLiteral("--line") << QStringLiteral("1.5") << out,
         2, QStringLiteral("Código inválido em --line")},
        {"company of letters",
         base() << QStringLiteral("--company") << QStringLiteral("abc") << out, 2,
         QStringLiteral("Código inválido em --company")},
        {"negative company", base() << QStringLiteral("--company") << QStringLiteral("-1") << out,
         2, QStringLiteral("Código inválido em --company")},
        {"company with decimals",
         base() << QStringLiteral("--company") << QStringLiteral("1.5") << out, 2,
         QStringLiteral("Código inválido em --company")},
        // A line break would add a connection key of its own.
        {"company with a line break",
         base() << QStringLiteral("--company") << QStringLiteral("1\nUSER NAME=SUPERVISOR") << out,
         2, QStringLiteral("--company não pode conter quebra de linha")},
        {"user with a line break",
         QStringList{QStringLiteral("--database"), db->serverName(), QStringLiteral("--user"),
                     QStringLiteral("velna_demo\nUSER NAME=SUPERVISOR")}
             << out,
         2, QStringLiteral("--user não pode conter quebra de linha")},
        {"database with a line break",
         QStringList{QStringLiteral("--database"),
                     db->serverName() + QStringLiteral("\r\nUSER NAME=SUPERVISOR")}
             << out,
         2, QStringLiteral("--database não pode conter quebra de linha")},
        // Usage errors in the tool's words, each a 2.
        {"unknown option", base() << QStringLiteral("--colour") << out, 2,
         QStringLiteral("opção desconhecida: colour")},
        {"missing value", base() << out << QStringLiteral("--sif"), 2,
         QStringLiteral("falta o valor de --sif")},
        {"value for a switch", base() << QStringLiteral("--printer=sim") << out, 2,
         QStringLiteral("a opção --printer não aceita valor")},
        {"stray argument", base() << QStringLiteral("mapa.pdf") << out, 2,
         QStringLiteral("argumento inesperado")},
        {"unreadable connection file",
         QStringList{QStringLiteral("--connection-file"), dir.filePath(QStringLiteral("none.txt"))}
             << out,
         2, QStringLiteral("Não foi possível ler o arquivo de conexão")},
        {"reversed slaughter dates",
         base() << QStringLiteral("--slaughter-from") << QStringLiteral("05/03/2024")
                << QStringLiteral("--slaughter-to") << QStringLiteral("04/03/2024") << out,
         2, QStringLiteral("Data de Abate Final maior do que a Data Abate Inicial !")},
        {"SIF not a number", base() << QStringLiteral("--sif") << QStringLiteral("abc") << out, 2,
         QStringLiteral("SIF de origem inválido em --sif: \"abc\" não é um número")},
        // Years the plant's dates cannot have, before anything is asked of the database.
        {"negative year",
         base() << QStringLiteral("--slaughter-from") << QStringLiteral("04/03/-2020") << out, 2,
         QStringLiteral("Ano fora do intervalo 1900 a 9999 em --slaughter-from")},
        {"negative loading year",
         QStringList{QStringLiteral("--loading-to"), QStringLiteral("04/03/-2020 10:00")} << out, 2,
         QStringLiteral("Ano fora do intervalo 1900 a 9999 em --loading-to")},
        {"year before 1900",
         base() << QStringLiteral("--slaughter-to") << QStringLiteral("31/12/1899") << out, 2,
         QStringLiteral("Ano fora do intervalo 1900 a 9999 em --slaughter-to")},
        {"year zero",
         base() << QStringLiteral("--loading-from") << QStringLiteral("01/01/0000") << out, 2,
         QStringLiteral("em --loading-from")},
        {"loading date alone before 1900",
         QStringList{QStringLiteral("--loading-from"), QStringLiteral("04/11/1009")} << out, 2,
         QStringLiteral("Ano fora do intervalo 1900 a 9999 em --loading-from")},
        // What a value holds is quoted in the one line, its line breaks shown as \n.
        {"date with a line break",
         base() << QStringLiteral("--slaughter-from") << QStringLiteral("01/01/2024\nX=1") << out,
         2, QStringLiteral("Data inválida em --slaughter-from: \"01/01/2024\\nX=1\"")},
        {"option with a line break", base() << QStringLiteral("--colour\r\nX") << out, 2,
         QStringLiteral("opção desconhecida: colour\\r\\nX")},
        // A value that ends in a line break is no number, code or time.
        {"timeout ending in a line break",
         base() << QStringLiteral("--timeout") << QStringLiteral("7\n") << out, 2,
         QStringLiteral("Tempo inválido em --timeout: \"7\\n\"")},
        {"line ending in a line break",
         base() << QStringLiteral("--line") << QStringLiteral("7\n") << out, 2,
         QStringLiteral("Código inválido em --line")},
        {"order ending in a line break",
         base() << QStringLiteral("--order") << QStringLiteral("7\n") << out, 2,
         QStringLiteral("Número inválido em --order")},
    };
    for (const Case& c : cases) {
        const Outcome o = run(c.args);
        EXPECT_EQ(o.status, c.status) << c.label << ": " << o.err.toStdString();
        EXPECT_TRUE(o.err.contains(c.message)) << c.label << ": " << o.err.toStdString();
        EXPECT_EQ(o.err.trimmed().count(u'\n'), 0) << c.label << ": " << o.err.toStdString();
        EXPECT_FALSE(QFile::exists(pdf)) << c.label;
    }
}

// A loading time that daylight saving skipped is a time of that day, not a
// typing mistake: Brazil's clocks went from 00:00 to 01:00 on 04/11/2018.
TEST_F(VelnaR14, ALoadingTimeDaylightSavingSkippedIsTaken) {
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("TZ"), QStringLiteral("America/Sao_Paulo"));
    for (const char* time : {"04/11/2018", "04/11/2018 00:30", "04/11/2018 00:00:00"}) {
        // Past the values' forms the run stops at the connection, which is not given.
        const Outcome o = run({QStringLiteral("--loading-from"), QLatin1String(time),
                               QStringLiteral("--output"), dir.filePath(QStringLiteral("x.pdf"))},
                              env);
        EXPECT_EQ(o.status, 2) << time << ": " << o.err.toStdString();
        EXPECT_TRUE(o.err.contains(QStringLiteral("Sem conexão")))
            << time << ": " << o.err.toStdString();
    }
}

// A connection text whose password lands where no key reads it: the tool's
// line names the failure and holds no word of the password.
TEST_F(VelnaR14, AFailedConnectShowsNoPassword) {
    const QString text =
        QStringLiteral("SERVER NAME=sqlite:%1\tPASSWORD=S3cr3t-Login\nUSER NAME=velna\n")
            .arg(dir.filePath(QStringLiteral("ausente.db")));
    const Outcome o =
        run({QStringLiteral("--output"), dir.filePath(QStringLiteral("x.pdf"))}, text);
    EXPECT_EQ(o.status, 1) << o.err.toStdString();
    EXPECT_TRUE(o.err.contains(QStringLiteral("o arquivo não existe"))) << o.err.toStdString();
    for (const char* piece : {"S3cr3t", "Login"}) {
        EXPECT_FALSE(o.err.contains(QLatin1String(piece), Qt::CaseInsensitive))
            << o.err.toStdString();
    }
}

// A value the plant's column cannot hold fails the run naming the column and
// the quarter, rather than printing some other figure.
TEST_F(VelnaR14, AStoredValueThatIsNoNumberFailsTheRun) {
    struct Case {
        const char* label;
        const char* update;
        const char* column;
        const char* says;
    };
    const Case cases[] = {
        {"weight as text",
         "UPDATE LOTE_ENTRADA SET PESO = '=1+1'; UPDATE ITEM_PEDIDO_LOTE SET PESO = '=1+1'", "PESO",
         "o texto \"=1+1\""},
        {"weight as a blob",
         "UPDATE LOTE_ENTRADA SET PESO = X'00'; UPDATE ITEM_PEDIDO_LOTE SET PESO = X'00'", "PESO",
         "dados binários"},
        {"infinite weight",
         "UPDATE LOTE_ENTRADA SET PESO = 9e999; UPDATE ITEM_PEDIDO_LOTE SET PESO = 9e999", "PESO",
         "infinito"},
        {"huge weights",
         "UPDATE LOTE_ENTRADA SET PESO = 1e308; UPDATE ITEM_PEDIDO_LOTE SET PESO = 1e308", "PESO",
         "não cabe"},
        {"infinite slaughter sequence", "UPDATE REGISTRO_ABATE SET SEQUENCIA_ABATE = 9e999",
         "SEQUENCIA_ABATE", "infinito"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString plant = dir.filePath(QStringLiteral("planta-%1.sqlite").arg(&c - cases));
        ASSERT_TRUE(QFile::copy(db->serverName(), plant));
        sqlite3* handle = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(plant).constData(), &handle), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(handle, c.update, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(handle);
        const QString pdf = dir.filePath(QStringLiteral("valor.pdf"));
        const Outcome o =
            run({QStringLiteral("--database"), plant, QStringLiteral("--user"),
                 QStringLiteral("velna_demo"), QStringLiteral("--no-slaughter-filter"),
                 QStringLiteral("--no-loading-filter"), QStringLiteral("--output"), pdf});
        EXPECT_EQ(o.status, 1) << o.err.toStdString();
        EXPECT_TRUE(o.err.contains(QLatin1String(c.column))) << o.err.toStdString();
        EXPECT_TRUE(o.err.contains(QString::fromUtf8(c.says))) << o.err.toStdString();
        EXPECT_TRUE(o.err.contains(QStringLiteral("ID_LOTE_ENTRADA = "))) << o.err.toStdString();
        EXPECT_EQ(o.err.trimmed().count(u'\n'), 0) << o.err.toStdString();
        EXPECT_FALSE(QFile::exists(pdf));
    }
}

TEST_F(VelnaR14, HelpAndVersionSpeakForTheToolAlone) {
    const Outcome help = run({QStringLiteral("--help")});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Uso: velna-r14 [opções]\n")))
        << help.out.toStdString();
    for (const char* expected :
         {"VELNA_ROLE_PASSWORD", "VELNA_SETTINGS_FILE", "VELNA_CONNECTION", "Códigos de saída",
          "  3  nenhum dado", "mapeamento-expedicao-quartos.pdf)", "--version"}) {
        EXPECT_TRUE(help.out.contains(QString::fromUtf8(expected))) << expected;
    }
    for (const char* qtOnly : {"--help-all", "-platform", "Options:", "Usage:"}) {
        EXPECT_FALSE(help.out.contains(QLatin1String(qtOnly))) << qtOnly;
    }
    EXPECT_FALSE(help.out.contains(QStringLiteral(VELNA_R14_PATH)));

    const Outcome version = run({QStringLiteral("--version")});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.startsWith(QStringLiteral("velna-r14 "))) << version.out.toStdString();
}

// What a reader sees in a PDF, the emission time (the minute it printed) left out.
QString pageTexts(const QString& pdf) {
    QString text = test::runProgram(QStringLiteral("pdftotext"),
                                    {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    static const QRegularExpression printed(QStringLiteral(R"(\d\d/\d\d/\d{4} \d\d:\d\d\b)"));
    return text.replace(printed, QStringLiteral("<emissão>"));
}

// The shell's locale changes nothing: a cron job under LANG=C prints the
// plant's figures as a clerk under pt_BR does. Only --locale or the setting
// Locale beside RolePassword choose another format.
TEST_F(VelnaR14, TheMapsFiguresFollowThePlantNotTheShell) {
    const auto map = [this](const QString& lang, const QStringList& extra,
                            const QString& settingsLocale = QString()) {
        QProcessEnvironment env = environment();
        for (const QString& name : env.keys()) {
            if (name.startsWith(QLatin1String("LC_")) || name == QLatin1String("LANGUAGE")) {
                env.remove(name);
            }
        }
        env.remove(QStringLiteral("VELNA_LOCALE"));
        env.insert(QStringLiteral("LANG"), lang);
        if (!settingsLocale.isEmpty()) {
            const QString settings = dir.filePath(QStringLiteral("velna-r14.ini"));
            put(settings, "Locale=" + settingsLocale.toUtf8() + "\n");
            env.insert(QStringLiteral("VELNA_SETTINGS_FILE"), settings);
        }
        const QString pdf =
            dir.filePath(QStringLiteral("mapa-%1.pdf")
                             .arg(QString(lang + extra.join(u'_') + settingsLocale).remove(u'.')));
        const Outcome o = run(base() << QStringLiteral("--no-slaughter-filter")
                                     << QStringLiteral("--no-loading-filter") << extra
                                     << QStringLiteral("--output") << pdf,
                              env);
        EXPECT_EQ(o.status, 0) << lang.toStdString() << ": " << o.err.toStdString();
        return pageTexts(pdf);
    };
    const QString plant = map(QStringLiteral("pt_BR.UTF-8"), {});
    // A weight over a thousand kilograms, as plant staff read it.
    static const QRegularExpression brazilian(QStringLiteral(R"(\b\d{1,3}(?:\.\d{3})+,\d{3}\b)"));
    static const QRegularExpression american(QStringLiteral(R"(\b\d{1,3}(?:,\d{3})+\.\d{3}\b)"));
    EXPECT_TRUE(plant.contains(brazilian)) << plant.toStdString();
    EXPECT_FALSE(plant.contains(american)) << plant.toStdString();
    for (const char* lang : {"C", "C.UTF-8", "en_US.UTF-8", "POSIX"}) {
        EXPECT_EQ(map(QString::fromLatin1(lang), {}), plant) << lang;
    }

    const QString english =
        map(QStringLiteral("pt_BR.UTF-8"), {QStringLiteral("--locale"), QStringLiteral("en_US")});
    EXPECT_TRUE(english.contains(american)) << english.toStdString();
    EXPECT_FALSE(english.contains(brazilian));
    // Dates keep the plant's dd/mm/yyyy whatever the separators.
    EXPECT_TRUE(english.contains(QRegularExpression(QStringLiteral(R"(\b\d\d/\d\d/2024\b)"))));
    EXPECT_EQ(map(QStringLiteral("C.UTF-8"), {}, QStringLiteral("en_US")), english);
    EXPECT_EQ(map(QStringLiteral("en_US.UTF-8"),
                  {QStringLiteral("--locale"), QStringLiteral("pt_BR")}, QStringLiteral("en_US")),
              plant);

    struct Refused {
        QStringList args;
        QString setting;
        int status;
    };
    for (const Refused& c : {Refused{{QStringLiteral("--locale"), QStringLiteral("xx_XX")}, {}, 2},
                             Refused{{QStringLiteral("--locale"), QString()}, {}, 2},
                             Refused{{}, QStringLiteral("português"), 1}}) {
        QProcessEnvironment env = environment();
        if (!c.setting.isEmpty()) {
            const QString settings = dir.filePath(QStringLiteral("errado.ini"));
            put(settings, "Locale=" + c.setting.toUtf8() + "\n");
            env.insert(QStringLiteral("VELNA_SETTINGS_FILE"), settings);
        }
        const Outcome o = run(base() << c.args << QStringLiteral("--output")
                                     << dir.filePath(QStringLiteral("nunca.pdf")),
                              env);
        EXPECT_EQ(o.status, c.status) << o.err.toStdString();
        EXPECT_EQ(o.err.count(u'\n'), 1) << o.err.toStdString();
        EXPECT_TRUE(o.err.contains(QStringLiteral("Formato regional desconhecido")) ||
                    o.err.contains(QStringLiteral("--locale")))
            << o.err.toStdString();
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("nunca.pdf"))));
    }
}

// A loading range given as dates alone covers both days whole: from the first
// day's 00:00:00 to the last day's 23:59:59.
TEST_F(VelnaR14, ALoadingDateWithoutATimeTakesTheWholeDay) {
    data::Query last(db->admin());
    last.setSql(
        QStringLiteral("SELECT MAX(DATA_MOVIMENTACAO) AS ULTIMA FROM VELNA_VEN.ITEM_PEDIDO_LOTE"));
    const QDateTime latest = last.open().field(0).asDateTime();
    ASSERT_TRUE(latest.isValid());
    const auto rows = [this](const QString& from, const QString& to, int* status = nullptr) {
        const QString csv = dir.filePath(QStringLiteral("carga.csv"));
        QFile::remove(csv);
        const Outcome o = run(
            base() << QStringLiteral("--no-slaughter-filter") << QStringLiteral("--loading-from")
                   << from << QStringLiteral("--loading-to") << to << QStringLiteral("--output")
                   << dir.filePath(QStringLiteral("carga.pdf")) << QStringLiteral("--csv") << csv);
        if (status != nullptr) {
            *status = o.status;
        } else {
            EXPECT_EQ(o.status, 0)
                << from.toStdString() << " a " << to.toStdString() << ": " << o.err.toStdString();
        }
        return contents(csv);
    };
    // The plant's last shipping day on which the map's line loaded quarters.
    QString day;
    QByteArray wholeDay;
    for (QDate d = latest.date(); d > latest.date().addDays(-6) && day.isEmpty();
         d = d.addDays(-1)) {
        const QString text = d.toString(QStringLiteral("dd/MM/yyyy"));
        int status = -1;
        const QByteArray found =
            rows(text + QStringLiteral(" 00:00:00"), text + QStringLiteral(" 23:59:59"), &status);
        if (status == 0) {
            day = text;
            wholeDay = found;
        } else {
            ASSERT_EQ(status, 3) << text.toStdString();
        }
    }
    ASSERT_FALSE(day.isEmpty());
    EXPECT_GT(wholeDay.count('\n'), 1);
    // The day as a date alone: the same quarters, the last of the day included.
    EXPECT_EQ(rows(day, day), wholeDay);
    EXPECT_EQ(rows(day + QStringLiteral(" 00:00"), day), wholeDay);
    // What the end used to mean, the day's first second, leaves the day out.
    int status = -1;
    EXPECT_NE(rows(day, day + QStringLiteral(" 00:00:00"), &status), wholeDay);

    const Outcome help = run({QStringLiteral("--help")});
    EXPECT_TRUE(help.out.contains(QStringLiteral("23:59:59"))) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains(QStringLiteral("00:00:00"))) << help.out.toStdString();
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

// The map on a queue of the private print scheduler, the run's default
// printer: one job named "Report" whose document is the map's PDF, page for
// page, on A4 portrait.
TEST_F(VelnaR14, PrintsTheWholeMapAsOneJobOfItsPages) {
    VELNA_REQUIRE_CUPS();
    const test::TestQueue queue;
    const QStringList all = base() << QStringLiteral("--no-slaughter-filter")
                                   << QStringLiteral("--no-loading-filter");
    const QString pdf = dir.filePath(QStringLiteral("mapa.pdf"));
    const Outcome file = run(QStringList(all) << QStringLiteral("--output") << pdf);
    ASSERT_EQ(file.status, 0) << file.err.toStdString();

    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("PRINTER"), queue.name());
    const Outcome o = run(QStringList(all) << QStringLiteral("--printer"), env);
    ASSERT_EQ(o.status, 0) << o.err.toStdString();
    EXPECT_TRUE(
        o.out.startsWith(QStringLiteral("Mapa enviado à impressora \"%1\" (").arg(queue.name())))
        << o.out.toStdString();
    const std::vector<test::TestQueue::Job> printed = queue.printed();
    ASSERT_EQ(printed.size(), 1u);
    const test::TestQueue::Job& job = printed.front();
    EXPECT_EQ(job.title, QStringLiteral("Report"));
    EXPECT_EQ(job.copies, 1);
    EXPECT_TRUE(job.options.contains(QStringLiteral("media=iso_a4_210x297mm")))
        << job.options.toStdString();
    const auto pages = [](const QString& path) {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                .match(test::runProgram(QStringLiteral("pdfinfo"), {path}));
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    };
    EXPECT_GT(pages(pdf), 1);
    EXPECT_EQ(pages(job.pdf), pages(pdf));
    EXPECT_TRUE(test::everyPageA4Portrait(job.pdf));
    EXPECT_EQ(pageTexts(job.pdf), pageTexts(pdf));
    EXPECT_EQ(test::pdfComplaints(job.pdf), QString());
}

// Each printer fault: one line naming the printer, status 1, no job printed,
// and the data file asked for with the map not written.
TEST_F(VelnaR14, APrinterFaultIsOneLineAndStatusOne) {
    VELNA_REQUIRE_CUPS();
    const test::TestQueue stopped;
    stopped.stop();
    const test::TestQueue rejecting;
    rejecting.reject();
    const test::TestQueue failing(test::TestQueue::Device::Failing);
    const QString nowhere = dir.filePath(QStringLiteral("nenhum.sock"));
    struct Case {
        const char* what;
        QString printer;  // empty: none
        QString server;   // empty: the private scheduler
        QString says;
    } cases[] = {
        {"no default printer", QString(), QString(),
         QStringLiteral("Nenhuma impressora padrão instalada.")},
        {"scheduler not running", stopped.name(), nowhere,
         QStringLiteral("O serviço de impressão (CUPS) não está respondendo: não foi possível "
                        "imprimir em \"%1\".")
             .arg(stopped.name())},
        {"stopped queue", stopped.name(), QString(),
         QStringLiteral("A impressora \"%1\" está parada (desativada): nada foi enviado a ela.")
             .arg(stopped.name())},
        {"queue rejecting jobs", rejecting.name(), QString(),
         QStringLiteral("A impressora \"%1\" não está aceitando trabalhos: nada foi enviado a ela.")
             .arg(rejecting.name())},
        {"job aborted by the spooler", failing.name(), QString(),
         QStringLiteral("O serviço de impressão abortou o trabalho enviado à impressora \"%1\".")
             .arg(failing.name())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QProcessEnvironment env = environment();
        env.remove(QStringLiteral("PRINTER"));
        if (!c.printer.isEmpty()) {
            env.insert(QStringLiteral("PRINTER"), c.printer);
        }
        if (!c.server.isEmpty()) {
            env.insert(QStringLiteral("CUPS_SERVER"), c.server);
        }
        const QString csv = dir.filePath(QStringLiteral("dados.csv"));
        const Outcome o =
            run(base() << QStringLiteral("--no-slaughter-filter")
                       << QStringLiteral("--no-loading-filter") << QStringLiteral("--printer")
                       << QStringLiteral("--csv") << csv,
                env);
        EXPECT_EQ(o.status, 1) << o.err.toStdString();
        EXPECT_EQ(o.err, QStringLiteral("velna-r14: ") + c.says + u'\n') << o.err.toStdString();
        EXPECT_TRUE(o.out.isEmpty()) << o.out.toStdString();
        EXPECT_FALSE(QFile::exists(csv));
    }
    for (const test::TestQueue* queue : {&stopped, &rejecting, &failing}) {
        EXPECT_TRUE(queue->printed().empty()) << queue->name().toStdString();
    }
}

// Ctrl+C or SIGTERM while the pages are made: the run ends by the signal and
// the scheduler never hears of a job.
TEST_F(VelnaR14, ASignalWhileThePagesAreMadeSendsNoJob) {
    VELNA_REQUIRE_CUPS();
    test::HostDatabase plant(TestBackend::Sqlite);
    hostdb::PlantOptions options;
    options.seed = 17;
    options.days = 4;
    options.headPerDay = 60;
    hostdb::generateDemoPlant(plant.admin(), options);
    const test::TestQueue queue;
    // The pages go into an unnamed file in the run's temporary folder, open
    // while they are made.
    const QString temporary = dir.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(temporary));
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("VELNA_ROLE_PASSWORD"), plant.rolePassword());
    env.insert(QStringLiteral("PRINTER"), queue.name());
    env.insert(QStringLiteral("TMPDIR"), temporary);
    // Qt's runtime folder would otherwise default to one in it.
    const QString runtime = dir.filePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VELNA_R14_PATH),
                {QStringLiteral("--database"), plant.serverName(), QStringLiteral("--user"),
                 QStringLiteral("velna_demo"), QStringLiteral("--no-slaughter-filter"),
                 QStringLiteral("--no-loading-filter"), QStringLiteral("--printer")});
        ASSERT_TRUE(p.waitForStarted());
        const QString fds = QStringLiteral("/proc/%1/fd").arg(p.processId());
        bool spooling = false;
        while (!spooling && !p.waitForFinished(1)) {
            const QDir open(fds);
            for (const QString& fd :
                 open.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
                char target[4096];
                const ssize_t n = ::readlink(QFile::encodeName(open.filePath(fd)).constData(),
                                             target, sizeof target - 1);
                if (n > 0 && QFile::decodeName(QByteArray(target, n)).startsWith(temporary)) {
                    spooling = true;
                }
            }
        }
        ASSERT_TRUE(spooling) << "the run ended before its pages were begun: "
                              << QString::fromUtf8(p.readAllStandardError()).toStdString();
        ::kill(static_cast<pid_t>(p.processId()), signal);
        const Outcome o = finish(p);
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit) << o.err.toStdString();
        EXPECT_EQ(p.exitCode(), signal);
        EXPECT_TRUE(queue.jobs().empty());
        EXPECT_EQ(entries(temporary).join(u' ').toStdString(), "");
    }
}

// The outputs of an earlier run, which a failed run must leave byte for byte.
struct EarlierOutputs {
    explicit EarlierOutputs(const QString& folder)
        : folder(folder),
          pdf(QDir(folder).filePath(QStringLiteral("mapa.pdf"))),
          csv(QDir(folder).filePath(QStringLiteral("mapa.csv"))) {
        put(pdf, "%PDF-1.4 mapa de ontem");
        put(csv, "NUMERO_PEDIDO\r\n1\r\n");
    }
    QStringList args() const {
        return {QStringLiteral("--no-slaughter-filter"),
                QStringLiteral("--no-loading-filter"),
                QStringLiteral("--output"),
                pdf,
                QStringLiteral("--csv"),
                csv};
    }
    void expectUntouched(const char* label) const {
        EXPECT_EQ(contents(pdf), "%PDF-1.4 mapa de ontem") << label;
        EXPECT_EQ(contents(csv), "NUMERO_PEDIDO\r\n1\r\n") << label;
        EXPECT_EQ(entries(folder),
                  (QStringList{QStringLiteral("mapa.csv"), QStringLiteral("mapa.pdf")}))
            << label << ": no temporary file may stay";
    }
    QString folder, pdf, csv;
};

TEST_F(VelnaR14, AFullDiskIsAnErrorAndKeepsTheEarlierFiles) {
    // A small tmpfs where the test may mount one; elsewhere a file-size limit
    // on the tool, which fails a write the same way with its own reason.
    const QString folder = dir.filePath(QStringLiteral("disco"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const bool mounted =
        ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=96k") == 0;
    const EarlierOutputs earlier(folder);
    QProcess p;
    p.setProcessEnvironment(environment());
    if (!mounted) {
        p.setChildProcessModifier([] {
            const rlimit limit{96 * 1024, 96 * 1024};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    }
    p.start(QStringLiteral(VELNA_R14_PATH), base() << earlier.args());
    const Outcome o = finish(p);
    EXPECT_EQ(o.status, 1) << o.err.toStdString();
    EXPECT_TRUE(o.err.contains(mounted ? QStringLiteral("disco cheio")
                                       : QStringLiteral("maior do que o limite")))
        << o.err.toStdString();
    EXPECT_EQ(o.err.trimmed().count(u'\n'), 0) << o.err.toStdString();
    EXPECT_FALSE(o.out.contains(QStringLiteral("Mapa gravado"))) << o.out.toStdString();
    earlier.expectUntouched(mounted ? "tmpfs" : "file-size limit");
    if (mounted) {
        ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
    }
}

TEST_F(VelnaR14, ATerminatedRunLeavesTheEarlierFilesAndNoTemporaryOne) {
    for (const int signal : {SIGTERM, SIGINT}) {
        const QString folder = dir.filePath(QStringLiteral("sinal-%1").arg(signal));
        ASSERT_TRUE(QDir().mkpath(folder));
        const EarlierOutputs earlier(folder);
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(QStringLiteral(VELNA_R14_PATH), base() << earlier.args());
        ASSERT_TRUE(p.waitForStarted());
        // The signal comes as soon as the outputs are being written.
        bool writing = false;
        while (!p.waitForFinished(1)) {
            if (entries(folder).size() > 2) {
                writing = true;
                ::kill(static_cast<pid_t>(p.processId()), signal);
                break;
            }
        }
        const Outcome o = finish(p);
        ASSERT_TRUE(writing) << "the run ended before its outputs were begun: " << o.status;
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit) << signal;
        EXPECT_EQ(p.exitCode(), signal);
        earlier.expectUntouched(signal == SIGTERM ? "SIGTERM" : "SIGINT");
    }
}

// A folder, a FIFO or a device as an output is refused before any work: the
// database named here does not even exist, and is never looked for.
TEST_F(VelnaR14, AnOutputThatIsNoRegularFileIsRefusedBeforeAnyWork) {
    const QString fifo = dir.filePath(QStringLiteral("fifo.pdf"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString device = dir.filePath(QStringLiteral("nulo.csv"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), device));
    const QString pdf = dir.filePath(QStringLiteral("mapa.pdf"));
    const QStringList noPlant{QStringLiteral("--database"),
                              dir.filePath(QStringLiteral("nenhuma.sqlite"))};
    struct Case {
        QStringList args;
        const char* says;
    };
    const Case cases[] = {
        {{QStringLiteral("--output"), dir.path()}, "--output"},
        {{QStringLiteral("--output"), fifo}, "FIFO"},
        {{QStringLiteral("--output"), pdf, QStringLiteral("--csv"), device}, "dispositivo"},
        {{QStringLiteral("--printer"), QStringLiteral("--csv"), dir.path()}, "--csv"},
    };
    for (const Case& c : cases) {
        const Outcome o = run(noPlant + c.args);
        EXPECT_EQ(o.status, 2) << o.err.toStdString();
        EXPECT_TRUE(o.err.contains(QLatin1String(c.says))) << o.err.toStdString();
        EXPECT_EQ(o.err.trimmed().count(u'\n'), 0) << o.err.toStdString();
    }
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_FALSE(QFile::exists(pdf));
}

// A run killed outright leaves its temporary files; the next run to the same
// outputs removes them and writes its own.
TEST_F(VelnaR14, TheNextRunRemovesWhatAKilledRunLeft) {
    const QString folder = dir.filePath(QStringLiteral("morto"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const EarlierOutputs earlier(folder);
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(QStringLiteral(VELNA_R14_PATH), base() << earlier.args());
    ASSERT_TRUE(p.waitForStarted());
    bool writing = false;
    while (!p.waitForFinished(1)) {
        if (entries(folder).size() > 2) {
            writing = true;
            ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
            break;
        }
    }
    finish(p);
    ASSERT_TRUE(writing) << "the run ended before its outputs were begun";
    const QStringList left = entries(folder);
    ASSERT_GT(left.size(), 2);
    for (const QString& name : left) {
        if (name != QLatin1String("mapa.pdf") && name != QLatin1String("mapa.csv")) {
            EXPECT_TRUE(name.endsWith(QStringLiteral(".velna-tmp"))) << name.toStdString();
        }
    }
    const Outcome o = run(base() << earlier.args());
    ASSERT_EQ(o.status, 0) << o.err.toStdString();
    EXPECT_EQ(entries(folder),
              (QStringList{QStringLiteral("mapa.csv"), QStringLiteral("mapa.pdf")}));
}

TEST_F(VelnaR14, AnOutputThatIsAnInputIsRefused) {
    const QString database = db->serverName();
    const QByteArray before = digest(database);
    const QString symbolic = dir.filePath(QStringLiteral("planta-link.pdf"));
    const QString hard = dir.filePath(QStringLiteral("planta-hard.pdf"));
    ASSERT_TRUE(QFile::link(database, symbolic));
    ASSERT_EQ(::link(QFile::encodeName(database).constData(), QFile::encodeName(hard).constData()),
              0);
    const QString connectionFile = dir.filePath(QStringLiteral("conexao.txt"));
    put(connectionFile, db->parameterText(QStringLiteral("1")).toUtf8());
    const QString settings = dir.filePath(QStringLiteral("velna.ini"));
    put(settings, "[General]\n");
    const QString pdf = dir.filePath(QStringLiteral("mapa.pdf"));
    const QStringList all{QStringLiteral("--no-slaughter-filter"),
                          QStringLiteral("--no-loading-filter")};
    struct Case {
        const char* label;
        QStringList args;
        QString message;
    };
    const Case cases[] = {
        {"output is the database", base() << all << QStringLiteral("--output") << database,
         QStringLiteral("--output")},
        {"through a symbolic link", base() << all << QStringLiteral("--output") << symbolic,
         QStringLiteral("--output")},
        {"through a hard link", base() << all << QStringLiteral("--output") << hard,
         QStringLiteral("--output")},
        {"csv is the database by another path",
         base() << all << QStringLiteral("--output") << pdf << QStringLiteral("--csv")
                << dir.filePath(QStringLiteral("../") + QFileInfo(dir.path()).fileName() +
                                QStringLiteral("/planta-hard.pdf")),
         QStringLiteral("--csv")},
        {"csv is the connection file",
         QStringList{QStringLiteral("--connection-file"), connectionFile}
             << all << QStringLiteral("--output") << pdf << QStringLiteral("--csv")
             << connectionFile,
         QStringLiteral("--csv")},
        {"csv is the settings file",
         base() << all << QStringLiteral("--output") << pdf << QStringLiteral("--csv") << settings,
         QStringLiteral("--csv")},
        {"the same file twice",
         base() << all << QStringLiteral("--output") << pdf << QStringLiteral("--csv") << pdf,
         QStringLiteral("mesmo arquivo")},
    };
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("VELNA_SETTINGS_FILE"), settings);
    for (const Case& c : cases) {
        const Outcome o = run(c.args, env);
        EXPECT_EQ(o.status, 2) << c.label << ": " << o.err.toStdString();
        EXPECT_TRUE(o.err.contains(c.message)) << c.label << ": " << o.err.toStdString();
        EXPECT_EQ(o.err.trimmed().count(u'\n'), 0) << c.label << ": " << o.err.toStdString();
        EXPECT_EQ(digest(database), before) << c.label;
        EXPECT_FALSE(QFile::exists(pdf)) << c.label;
    }
    EXPECT_EQ(contents(settings), "[General]\n");
    EXPECT_EQ(contents(connectionFile), db->parameterText(QStringLiteral("1")).toUtf8());
}

// The login of the README's PostgreSQL set-up: not a superuser, NOINHERIT, a
// member of velna_user, so that it reads the plant only once the role
// password has enabled the role.
TEST(VelnaR14Postgres, ALoginMadeAsTheReadmeSaysPrintsTheMap) {
    VELNA_REQUIRE_PG();
    test::HostDatabase pg(TestBackend::Postgres);
    const QString login = QStringLiteral("r14_login_%1").arg(QCoreApplication::applicationPid());
    hostdb::PlantOptions options;
    options.seed = 5;
    options.days = 1;
    options.headPerDay = 12;
    options.demoUser = login;
    hostdb::generateDemoPlant(pg.admin(), options);
    pg.admin().executeScript(
        QStringLiteral("CREATE ROLE %1 LOGIN NOINHERIT PASSWORD 'senha-do-login';"
                       "GRANT velna_user TO %1;")
            .arg(login));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("mapa.pdf"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELNA_ROLE_PASSWORD"), pg.rolePassword());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VELNA_CONNECTION"),
               QStringLiteral("SERVER NAME=%1\nUSER NAME=%2\nPASSWORD=senha-do-login\n"
                              "DEFAULT COMPANY=1\n")
                   .arg(pg.serverName(), login));
    env.remove(QStringLiteral("PGUSER"));
    env.remove(QStringLiteral("PGPASSWORD"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VELNA_R14_PATH),
            {QStringLiteral("--no-slaughter-filter"), QStringLiteral("--no-loading-filter"),
             QStringLiteral("--output"), pdf});
    ASSERT_TRUE(p.waitForFinished(180000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    pg.admin().executeScript(QStringLiteral("DROP ROLE %1;").arg(login));
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(QFile::exists(pdf)) << err.toStdString();
}

// The README's PostgreSQL login block, run as it stands: a login made so
// prints the map; without the block's last line (its companies) it is told,
// by name, that it has no production line.
TEST(VelnaR14Postgres, TheReadmesLoginBlockWorksAsWritten) {
    VELNA_REQUIRE_PG();
    QFile readme(QStringLiteral(VELNA_README));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    static const QRegularExpression sqlBlock(
        QStringLiteral(R"(```sql\n((?:[ \t]*[^`][^\n]*\n)*?)[ \t]*```)"));
    QString block;
    for (auto it = sqlBlock.globalMatch(text); it.hasNext();) {
        const QString candidate = it.next().captured(1);
        if (candidate.contains(QStringLiteral("CREATE ROLE ana"))) {
            block = candidate;
        }
    }
    ASSERT_FALSE(block.isEmpty()) << "no sql block with CREATE ROLE ana in the README";
    QStringList statements = block.split(u'\n', Qt::SkipEmptyParts);
    for (QString& line : statements) {
        line = line.trimmed();
    }
    ASSERT_EQ(statements.size(), 3) << block.toStdString();
    ASSERT_TRUE(statements.last().startsWith(QStringLiteral("INSERT INTO velna.usuario_empresa")));

    test::HostDatabase pg(TestBackend::Postgres);
    hostdb::PlantOptions options;
    options.seed = 6;
    options.days = 1;
    options.headPerDay = 12;
    hostdb::generateDemoPlant(pg.admin(), options);
    pg.admin().executeScript(QStringLiteral("DROP ROLE IF EXISTS ana;"));
    const auto map = [&] {
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("mapa.pdf"));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELNA_ROLE_PASSWORD"), pg.rolePassword());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Her host's connection text, as the README says it.
        env.insert(
            QStringLiteral("VELNA_CONNECTION"),
            QStringLiteral("SERVER NAME=%1\nUSER NAME=ana\nPASSWORD=...\nDEFAULT COMPANY=1\n")
                .arg(pg.serverName()));
        env.remove(QStringLiteral("PGUSER"));
        env.remove(QStringLiteral("PGPASSWORD"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VELNA_R14_PATH),
                {QStringLiteral("--no-slaughter-filter"), QStringLiteral("--no-loading-filter"),
                 QStringLiteral("--output"), pdf});
        EXPECT_TRUE(p.waitForFinished(180000));
        return Outcome{p.exitCode(), QFile::exists(pdf) ? QStringLiteral("pdf") : QString(),
                       QString::fromUtf8(p.readAllStandardError())};
    };
    // The login without its companies: told by name.
    pg.admin().executeScript(statements[0] + u'\n' + statements[1]);
    const Outcome without = map();
    EXPECT_EQ(without.status, 1) << without.err.toStdString();
    EXPECT_TRUE(without.err.contains(QStringLiteral("usuário ana"))) << without.err.toStdString();
    EXPECT_TRUE(without.err.contains(QStringLiteral("VELNA.USUARIO_EMPRESA")))
        << without.err.toStdString();
    // The whole block, as it stands (the role made again).
    pg.admin().executeScript(QStringLiteral("DROP ROLE ana;"));
    pg.admin().executeScript(block);
    const Outcome with = map();
    pg.admin().executeScript(
        QStringLiteral("DELETE FROM velna.usuario_empresa WHERE usuario = 'ana'; DROP ROLE ana;"));
    EXPECT_EQ(with.status, 0) << with.err.toStdString();
    EXPECT_EQ(with.out, QStringLiteral("pdf")) << with.err.toStdString();
}

// The progress line goes to a terminal only, and --quiet silences it there
// too; --timeout takes whole seconds.
TEST_F(VelnaR14, ProgressShowsOnATerminalOnlyAndTimeoutTakesSeconds) {
    const QString pdf = dir.filePath(QStringLiteral("mapa.pdf"));
    const QStringList all = base() << QStringLiteral("--no-slaughter-filter")
                                   << QStringLiteral("--no-loading-filter")
                                   << QStringLiteral("--output") << pdf;
    for (const char* wrong : {"abc", "-1", "1.5", "", "10s"}) {
        const Outcome o =
            run(QStringList(all) << QStringLiteral("--timeout") << QString::fromUtf8(wrong));
        EXPECT_EQ(o.status, 2) << wrong << ": " << o.err.toStdString();
        EXPECT_TRUE(o.err.contains(QStringLiteral("--timeout"))) << o.err.toStdString();
        EXPECT_EQ(o.err.trimmed().count(u'\n'), 0) << o.err.toStdString();
    }
    // Not a terminal (a pipe, as under cron or CI): nothing but the result.
    Outcome o = run(QStringList(all) << QStringLiteral("--timeout") << QStringLiteral("30"));
    ASSERT_EQ(o.status, 0) << o.err.toStdString();
    EXPECT_EQ(o.err, QString());

    // On a terminal (script(1) gives the tool one): the line, then cleared.
    const auto onTerminal = [&](const QStringList& extra) {
        QStringList command{QStringLiteral(VELNA_R14_PATH)};
        command << all << extra;
        for (QString& word : command) {
            word = u'\'' + word.replace(u'\'', QStringLiteral("'\\''")) + u'\'';
        }
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(QStringLiteral("script"),
                {QStringLiteral("-qec"), command.join(u' '), QStringLiteral("/dev/null")});
        return finish(p);
    };
    o = onTerminal({});
    ASSERT_EQ(o.status, 0) << o.out.toStdString();
    EXPECT_TRUE(o.out.contains(QStringLiteral("\rvelna-r14: consultando o banco…")))
        << o.out.toStdString();
    EXPECT_TRUE(o.out.contains(QStringLiteral("\r\x1b[K")));
    EXPECT_TRUE(o.out.contains(QStringLiteral("Mapa gravado em")));
    o = onTerminal({QStringLiteral("--quiet")});
    ASSERT_EQ(o.status, 0) << o.out.toStdString();
    EXPECT_FALSE(o.out.contains(QStringLiteral("consultando"))) << o.out.toStdString();
    EXPECT_TRUE(o.out.contains(QStringLiteral("Mapa gravado em")));
}

// A run that waits on another session's lock: Ctrl+C ends the wait and the
// tool as the signal does, earlier files kept. On PostgreSQL the shipping
// statement waits, and the cancel reaches the server (a backend waiting for a
// lock never notices its client is gone); --timeout ends the same wait with
// its message. A SQLite plant in the rollback journal's mode, held whole,
// already holds the tool's connect, which waits as long as its busy timeout
// (here an hour) unless Ctrl+C comes, then fails saying why; the statement
// timeout of a SQLite wait is the data layer's to test.
class VelnaR14Locked : public ::testing::TestWithParam<TestBackend> {};

TEST_P(VelnaR14Locked, CtrlCAndTheTimeoutStopTheStatementInTheDatabase) {
    const bool pg = GetParam() == TestBackend::Postgres;
    if (pg) {
        VELNA_REQUIRE_PG();
    }
    test::HostDatabase plant(GetParam());
    hostdb::PlantOptions options;
    options.seed = 5;
    options.days = 1;
    options.headPerDay = 12;
    options.demoUser = pg ? test::pgServer()->user : QStringLiteral("VELNA_DEMO");
    hostdb::generateDemoPlant(plant.admin(), options);
    if (!pg) {
        test::useRollbackJournal(plant);
    }
    const test::PlantLock lock(plant);
    // How many statements wait for a lock in the server.
    const auto waiting = [&] {
        data::Query q(plant.admin());
        q.setSql(
            QStringLiteral("SELECT COUNT(*) AS N FROM pg_stat_activity WHERE datname = "
                           "current_database() AND wait_event_type = 'Lock'"));
        return q.open().valueAt(0, 0).toLongLong();
    };

    QTemporaryDir dir;
    const EarlierOutputs earlier(dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELNA_ROLE_PASSWORD"), plant.rolePassword());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QString connection = plant.parameterText(QStringLiteral("1"));
    if (!pg) {
        connection += QStringLiteral("USER NAME=VELNA_DEMO\n");
    }
    env.insert(QStringLiteral("VELNA_CONNECTION"), connection);
    env.insert(QStringLiteral("VELNA_SQLITE_BUSY_TIMEOUT"), QStringLiteral("3600000"));
    env.remove(QStringLiteral("VELNA_SETTINGS_FILE"));

    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VELNA_R14_PATH), earlier.args());
    ASSERT_TRUE(p.waitForStarted());
    if (pg) {
        QElapsedTimer clock;
        clock.start();
        while (waiting() == 0 && clock.elapsed() < 60000 && p.state() == QProcess::Running) {
            QThread::msleep(50);
        }
        ASSERT_EQ(waiting(), 1) << QString::fromUtf8(p.readAllStandardError()).toStdString();
    } else {
        // A SQLite wait shows nowhere: the tool is given a moment to reach it.
        QThread::msleep(2000);
    }
    ASSERT_EQ(p.state(), QProcess::Running)
        << QString::fromUtf8(p.readAllStandardError()).toStdString();
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(20000)) << "Ctrl+C did not stop the wait in the database";
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitStatus(), QProcess::CrashExit) << err.toStdString();
    EXPECT_EQ(p.exitCode(), SIGINT);
    earlier.expectUntouched("Ctrl+C");
    if (!pg) {
        // Past its busy timeout the connect fails, in the plant's words.
        env.insert(QStringLiteral("VELNA_SQLITE_BUSY_TIMEOUT"), QStringLiteral("200"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VELNA_R14_PATH), earlier.args());
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString locked = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 1) << locked.toStdString();
        EXPECT_TRUE(
            locked.contains(QStringLiteral("outro programa mantém o banco de dados "
                                           "bloqueado (o banco de dados usa o diário")))
            << locked.toStdString();
        EXPECT_EQ(locked.trimmed().count(u'\n'), 0) << locked.toStdString();
        earlier.expectUntouched("a locked plant");
        return;
    }
    EXPECT_TRUE(err.contains(QStringLiteral("execução interrompida"))) << err.toStdString();
    EXPECT_EQ(waiting(), 0) << "the statement still waits in the server";

    // The same wait under --timeout 2: the database ends it, the tool says so.
    p.start(QStringLiteral(VELNA_R14_PATH),
            QStringList(earlier.args()) << QStringLiteral("--timeout") << QStringLiteral("2"));
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString timedOut = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 1) << timedOut.toStdString();
    EXPECT_EQ(timedOut.trimmed(),
              QStringLiteral("velna-r14: ") + shipping_map::kMsgTempoEsgotado.arg(2));
    earlier.expectUntouched("--timeout");
}

INSTANTIATE_TEST_SUITE_P(Backends, VelnaR14Locked,
                         ::testing::Values(TestBackend::Sqlite, TestBackend::Postgres),
                         test::backendName);

}  // namespace
}  // namespace velna::tools
