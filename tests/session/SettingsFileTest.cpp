// Where the deployment settings come from: the file VELNA_SETTINGS_FILE names,
// else the user's own, else the plant's; and the example file the package
// installs, read by the same code.
#include "session/U_Global_Library.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace velna::host {
namespace {

// Sets or removes an environment variable for one scope, and puts back what was there.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const std::optional<QString>& value) : name_(name) {
        if (qEnvironmentVariableIsSet(name)) {
            old_ = qgetenv(name);
        }
        if (value) {
            qputenv(name, QFile::encodeName(*value));
        } else {
            qunsetenv(name);
        }
    }
    ~ScopedVariable() {
        if (old_) {
            qputenv(name_, *old_);
        } else {
            qunsetenv(name_);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    const char* name_;
    std::optional<QByteArray> old_;
};

void write(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(text);
}

TEST(SettingsFile, OneFileIsChosenTheNamedOneFirstThenTheUsersThenThePlants) {
    QTemporaryDir dir;
    const QString named = dir.filePath(QStringLiteral("named.ini"));
    const QString user = dir.filePath(QStringLiteral("user.ini"));
    const QString plant = dir.filePath(QStringLiteral("plant.ini"));
    const QString folder = dir.filePath(QStringLiteral("folder.ini"));
    QDir().mkpath(folder);
    write(user, "[General]\n");
    write(plant, "[General]\n");
    const QString absent = dir.filePath(QStringLiteral("absent.ini"));
    const struct {
        QString named, user, plant, chosen;
    } cases[] = {
        {named, user, plant, named},  // named wins, even when it does not exist
        {QString(), user, plant, user},      {QString(), absent, plant, plant},
        {QString(), absent, absent, absent},  // none: the user's, where one would go
        {QString(), folder, plant, folder},   // there but unreadable: still the user's
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SettingsFileAmong(c.named, c.user, c.plant), c.chosen)
            << c.named.toStdString() << " | " << c.user.toStdString() << " | "
            << c.plant.toStdString();
    }
}

TEST(SettingsFile, TheUsersFileIsReadWholeInPlaceOfThePlants) {
    QTemporaryDir dir;
    const ScopedVariable named("VELNA_SETTINGS_FILE", std::nullopt);
    const ScopedVariable config("XDG_CONFIG_HOME", dir.path());
    const ScopedVariable locale("VELNA_LOCALE", std::nullopt);
    const ScopedVariable timeout("VELNA_STATEMENT_TIMEOUT", std::nullopt);
    const QString user = dir.filePath(QStringLiteral("velna/velna-r14.ini"));

    if (!QFileInfo::exists(SystemSettingsFile())) {
        // Nothing anywhere: the message names both files the user may set.
        const QString missing = RolePasswordMissing();
        EXPECT_TRUE(missing.contains(user)) << missing.toStdString();
        EXPECT_TRUE(
            missing.contains(QStringLiteral("nem o da planta, \"%1\"").arg(SystemSettingsFile())))
            << missing.toStdString();
    }

    write(user, "[General]\nLocale=en_US\n");
    EXPECT_EQ(RolePasswordSettingsFile(), user);
    EXPECT_EQ(PlantLocaleName(), QStringLiteral("en_US"));
    // A key the user's file lacks takes its default, not the plant's value.
    EXPECT_EQ(StatementTimeout(), 0);
    {
        const ScopedVariable fromEnvironment("VELNA_LOCALE", QStringLiteral("de_DE"));
        EXPECT_EQ(PlantLocaleName(), QStringLiteral("de_DE"));
    }
}

// The example file sets nothing; each key, uncommented as its comment says,
// reads as written, quotes and all.
TEST(SettingsFile, TheExampleFileSetsNothingUntilAKeyIsUncommented) {
    QFile example(QStringLiteral(VELNA_EXAMPLE_SETTINGS));
    ASSERT_TRUE(example.open(QIODevice::ReadOnly));
    const QByteArray text = example.readAll();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("velna-r14.ini"));
    const ScopedVariable named("VELNA_SETTINGS_FILE", path);
    const char* variables[] = {"VELNA_ROLE_PASSWORD",      "VELNA_LOCALE",
                               "VELNA_STATEMENT_TIMEOUT",  "VELNA_SQLITE_BUSY_TIMEOUT",
                               "VELNA_ORACLE_ODBC_DRIVER", "VELNA_ORACLE_ODBC_ATTRIBUTES"};
    std::vector<std::unique_ptr<ScopedVariable>> unset;
    for (const char* v : variables) {
        unset.push_back(std::make_unique<ScopedVariable>(v, std::nullopt));
    }

    write(path, text);
    EXPECT_TRUE(RolePassword().isEmpty());
    EXPECT_EQ(PlantLocaleName(), QStringLiteral("pt_BR"));
    EXPECT_EQ(StatementTimeout(), 0);
    EXPECT_TRUE(SqliteBusyTimeout().isEmpty());
    EXPECT_TRUE(OracleOdbc().driver.isEmpty());
    EXPECT_TRUE(OracleOdbc().attributes.isEmpty());

    QString uncommented = QString::fromUtf8(text);
    uncommented.replace(
        QRegularExpression(QStringLiteral("^;([A-Za-z]+=)"), QRegularExpression::MultilineOption),
        QStringLiteral("\\1"));
    uncommented.replace(QStringLiteral("RolePassword=\n"),
                        QStringLiteral("RolePassword=\"uma senha; com, sinais\"\n"));
    write(path, uncommented.toUtf8());
    EXPECT_EQ(RolePassword(), QStringLiteral("uma senha; com, sinais"));
    EXPECT_EQ(PlantLocaleName(), QStringLiteral("pt_BR"));
    EXPECT_EQ(StatementTimeout(), 0);
    EXPECT_EQ(SqliteBusyTimeout(), QStringLiteral("5000"));
    EXPECT_EQ(OracleOdbc().driver, QStringLiteral("Oracle 21 ODBC driver"));
    EXPECT_EQ(OracleOdbc().attributes, QStringLiteral("FetchBufferSize=256000;"));
}

}  // namespace
}  // namespace velna::host
