#include "support/HostDatabases.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velna::tools {
namespace {

using velna::test::TestBackend;

struct Outcome {
    int status = -1;
    QString err;
};

// The stand-in host, driven by --calls as a user's clicks would drive it.
class VelnaHost : public ::testing::Test {
  protected:
    void SetUp() override { db = std::make_unique<test::HostDatabase>(TestBackend::Sqlite); }

    // `screen` false: a terminal with no display at all and no platform chosen.
    Outcome run(const QStringList& args, const QString& connection = QString(),
                bool screen = true) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELNA_ROLE_PASSWORD"), db->rolePassword());
        if (screen) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            for (const char* name :
                 {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"}) {
                env.remove(QString::fromLatin1(name));
            }
        }
        env.remove(QStringLiteral("VELNA_CONNECTION"));
        if (!connection.isNull()) {
            env.insert(QStringLiteral("VELNA_CONNECTION"), connection);
        }
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VELNA_HOST_PATH), args);
        if (!p.waitForFinished(180000)) {
            p.kill();
            p.waitForFinished();
            return {};
        }
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
    }

    std::unique_ptr<test::HostDatabase> db;
};

TEST_F(VelnaHost, MakesTheHostsCallsAndExits) {
    const Outcome ok = run({QStringLiteral("--calls"),
                            QStringLiteral("connect,company,connect,modeless,modeless,exit")},
                           db->parameterText(QStringLiteral("1")));
    EXPECT_EQ(ok.status, 0) << ok.err.toStdString();

    // A failed call says which and why in one line, and the host still ends
    // with LibExit and the unload.
    const Outcome missingDatabase = run(
        {QStringLiteral("--calls"), QStringLiteral("connect,exit")},
        db->parameterText(QStringLiteral("1"))
            .replace(QStringLiteral("SERVER NAME="), QStringLiteral("SERVER NAME=/nao/existe/")));
    EXPECT_EQ(missingDatabase.status, 1);
    EXPECT_TRUE(missingDatabase.err.contains(QStringLiteral("velna-host: connect: ")))
        << missingDatabase.err.toStdString();
}

TEST_F(VelnaHost, UsageErrorsAndInformation) {
    struct Case {
        QStringList args;
        int status;
    };
    const Case cases[] = {
        {{QStringLiteral("--version")}, 0},
        {{QStringLiteral("--help")}, 0},
        {{QStringLiteral("--calls"), QStringLiteral("connect,voar")}, 2},
        {{QStringLiteral("--company"), QStringLiteral("doze")}, 2},
        {{QStringLiteral("extra")}, 2},
        {{QStringLiteral("--calls"), QStringLiteral("connect")}, 2},  // no connection text
        {{QStringLiteral("--library"), QStringLiteral("/nao/existe.so"),
          QStringLiteral("--database"), QStringLiteral("x.sqlite")},
         1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.args).status, c.status) << c.args.join(u' ').toStdString();
    }
}

TEST_F(VelnaHost, WithoutADisplayItSaysSoAndHelpStillWorks) {
    // --help and --version need no platform, and Qt says nothing about one.
    for (const char* option : {"--help", "--version"}) {
        const Outcome o = run({QString::fromLatin1(option)}, QString(), false);
        EXPECT_EQ(o.status, 0) << option;
        EXPECT_EQ(o.err, QString()) << option;
    }
    // The window cannot open: one line that says how to run without a display,
    // where Qt alone would abort.
    const Outcome o = run({QStringLiteral("--calls"), QStringLiteral("connect,exit")},
                          db->parameterText(QStringLiteral("1")), false);
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(o.err.startsWith(QStringLiteral("velna-host: Não há tela")) &&
                o.err.contains(QStringLiteral("QT_QPA_PLATFORM=offscreen")) &&
                o.err.count(u'\n') == 1)
        << o.err.toStdString();
}

}  // namespace
}  // namespace velna::tools
