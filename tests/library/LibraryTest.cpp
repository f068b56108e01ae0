#include "library/EntryCalls.h"
#include "library/Library.h"
#include "lookup/C_PesquisaGlobal7Report.h"
#include "mappings/UMapeamentoDadosParaJSON.h"
#include "platform/data/Errors.h"
#include "platform/data/Query.h"
#include "platform/ui/Application.h"
#include "platform/ui/DateEdit.h"
#include "reports/shipping_map/U_RMapeamentoExpedicaoQuatosV6.h"
#include "session/AnsiText.h"
#include "session/U_Global_Library.h"
#include "support/HostDatabases.h"
#include "support/MessageBoxWatcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLocale>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace velna::host {
namespace {

using test::TestBackend;

TEST(AnsiTextTest, Windows1252BytesBecomeTheirCharacters) {
    struct Case {
        QByteArray bytes;
        QString text;
    };
    const Case cases[] = {
        {"SERVER NAME=x", QStringLiteral("SERVER NAME=x")},
        {"Expedi\xE7\xE3o", QStringLiteral("Expedição")},
        {"\x80 \x8A \x9F \x96", QStringLiteral("€ Š Ÿ –")},
        // unassigned in the code page: the control character of that number
        {"\x81\x8D\x8F\x90\x9D", QString::fromUtf16(u"\u0081\u008D\u008F\u0090\u009D")},
        {"\xA0\xFF", QString::fromUtf16(u"\u00A0\u00FF")},
        {"", QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fromAnsi(c.bytes), c.text) << c.bytes.toHex().toStdString();
        EXPECT_EQ(toWindows1252(c.text), c.bytes) << c.bytes.toHex().toStdString();
    }
    // What the code page lacks goes as "?".
    EXPECT_EQ(toWindows1252(QStringLiteral("Ω≠€")), QByteArray("??\x80"));
    qputenv("VELNA_ANSI_CODEPAGE", "no-such-code-page");
    EXPECT_THROW(fromAnsi("x"), data::DataError);
    qunsetenv("VELNA_ANSI_CODEPAGE");
}

TEST(ClockTest, MoreThanThreeHoursEitherWayIsTooFar) {
    const QDateTime local(QDate(2024, 3, 5), QTime(10, 0));
    struct Case {
        qint64 serverAheadMs;
        bool tooFar;
    };
    const qint64 threeHours = 3LL * 3600 * 1000;
    const Case cases[] = {{0, false},           {threeHours, false},     {threeHours + 1, true},
                          {-threeHours, false}, {-threeHours - 1, true}, {threeHours + 5000, true},
                          {-86400000, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(clocksTooFarApart(local.addMSecs(c.serverAheadMs), local), c.tooFar)
            << c.serverAheadMs;
    }
}

// The library started in this process, which has its own QApplication (the
// host's, as far as the library can tell).
class Library : public ::testing::Test {
  protected:
    void SetUp() override { libraryStart(); }
    void TearDown() override { libraryUnload(); }
};

// The library's formats are the plant's: Brazilian Portuguese whatever the
// host process's locale, another only when the deployment setting says so,
// and a setting that names no locale fails the start before anything is made.
TEST(LibraryFormats, ComeFromThePlantsSettingNotTheProcessLocale) {
    const QLocale before = QLocale();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    qputenv("VELNA_SETTINGS_FILE", "/nonexistent/velna-r14.ini");
    struct Case {
        const char* setting;  // VELNA_LOCALE; null: unset
        QChar decimal;
        QChar thousands;
    };
    for (const Case& c : {Case{nullptr, u',', u'.'}, Case{"en_US", u'.', u','},
                          Case{"pt_BR.UTF-8", u',', u'.'}, Case{"de-DE", u',', u'.'}}) {
        SCOPED_TRACE(c.setting ? c.setting : "unset");
        if (c.setting) {
            qputenv("VELNA_LOCALE", c.setting);
        } else {
            qunsetenv("VELNA_LOCALE");
        }
        libraryStart();
        ASSERT_TRUE(libraryStarted());
        EXPECT_EQ(ui::formatSettings().decimalSeparator, c.decimal);
        EXPECT_EQ(ui::formatSettings().thousandSeparator, c.thousands);
        EXPECT_EQ(ui::formatSettings().shortDateFormat, QStringLiteral("dd/mm/yyyy"));
        EXPECT_EQ(Global_Library->decimalSeparator(), c.decimal);
        libraryUnload();
    }
    qputenv("VELNA_LOCALE", "klingon");
    EXPECT_THROW(libraryStart(), data::DataError);
    EXPECT_FALSE(libraryStarted());
    EXPECT_EQ(Global_Library, nullptr);
    qunsetenv("VELNA_LOCALE");
    qunsetenv("VELNA_SETTINGS_FILE");
    QLocale::setDefault(before);
}

TEST_F(Library, StartBuildsTheGlobalsAndUnloadFreesThem) {
    ASSERT_TRUE(libraryStarted());
    EXPECT_EQ(ui::ApplicationObject::ensure(), qApp);  // the host's, not one of ours
    ASSERT_NE(Global_Library, nullptr);
    EXPECT_FALSE(Global_Library->DBXConnection.connected());
    ASSERT_NE(F_PesquisaGlobal7, nullptr);
    ASSERT_NE(F_PesquisaGlobal7Report, nullptr);
    EXPECT_EQ(F_PesquisaGlobal7->parent(), applicationWindow());
    EXPECT_EQ(&F_PesquisaGlobal7Report->query.connection(), &Global_Library->DBXConnection);
    EXPECT_NE(MapeamentoEscalaAbate, nullptr);
    EXPECT_EQ(ui::formatSettings().shortDateFormat, QStringLiteral("dd/mm/yyyy"));

    // A window owned by the application object outlives LibExit and goes at unload.
    QPointer<QWidget> modeless = new QWidget(applicationWindow(), Qt::Window);
    modeless->show();
    const QPointer<QWidget> dialog = F_PesquisaGlobal7Report;
    entry::libExit();
    EXPECT_EQ(Global_Library, nullptr);
    EXPECT_EQ(F_PesquisaGlobal7, nullptr);
    EXPECT_EQ(F_PesquisaGlobal7Report, nullptr);
    EXPECT_TRUE(dialog.isNull());
    EXPECT_FALSE(modeless.isNull());
    // Calls after LibExit fail with a text, never on a null reference.
    EXPECT_THROW(entry::setEmpresa(1), data::DataError);
    EXPECT_THROW(entry::dbSyncXE("SERVER NAME=x"), data::DataError);

    libraryUnload();
    EXPECT_TRUE(modeless.isNull());
    EXPECT_EQ(MapeamentoEscalaAbate, nullptr);
    EXPECT_EQ(QCoreApplication::instance(), qApp);  // the host's application stays
    libraryStart();  // for TearDown, and a second load works like the first
    EXPECT_NE(Global_Library, nullptr);
}

class LibraryOnBackend : public ::testing::TestWithParam<TestBackend> {
  protected:
    void SetUp() override {
        if (GetParam() == TestBackend::Postgres) {
            VELNA_REQUIRE_PG();
        }
        db = std::make_unique<test::HostDatabase>(GetParam());
        qputenv("VELNA_ROLE_PASSWORD", db->rolePassword().toUtf8());
        libraryStart();
        entry::dbSyncXE(db->parameterText(QStringLiteral("1")).toLatin1().constData());
    }
    void TearDown() override {
        libraryUnload();
        db.reset();
        qunsetenv("VELNA_ROLE_PASSWORD");
    }

    // Puts the PostgreSQL server's wall clock `aheadSeconds` ahead of ours by
    // giving its database a time zone that much east of our own; new sessions
    // see it, so the library reconnects.
    void serverClockAhead(int aheadSeconds) {
        const int offset = QDateTime::currentDateTime().offsetFromUtc() + aheadSeconds;
        ASSERT_EQ(offset % 60, 0) << "PostgreSQL zones move in whole minutes";
        const int minutes = offset / 60;
        const QString hhmm = QStringLiteral("%1:%2")
                                 .arg(qAbs(minutes) / 60, 2, 10, QLatin1Char('0'))
                                 .arg(qAbs(minutes) % 60, 2, 10, QLatin1Char('0'));
        // POSIX zone names count west as positive.
        const QString east = minutes >= 0 ? QStringLiteral("+") : QStringLiteral("-");
        const QString west = minutes >= 0 ? QStringLiteral("-") : QStringLiteral("+");
        const QString zone = u'<' + east + hhmm + u'>' + west + hhmm;
        db->admin().executeScript(
            QStringLiteral("DO $$ BEGIN EXECUTE format('ALTER DATABASE %I SET timezone = %L', "
                           "current_database(), '%1'); END $$")
                .arg(zone));
        Global_Library->DBXConnection.open();
    }

    // While it lives, closes the window of that name whenever it is the modal
    // window, noting that it was shown; message boxes are left to their watcher.
    struct ModalCloser {
        QTimer timer;
        bool shown = false;
        explicit ModalCloser(QString name = QStringLiteral("stand_in")) {
            timer.setInterval(5);
            QObject::connect(&timer, &QTimer::timeout, [this, name] {
                QWidget* modal = QApplication::activeModalWidget();
                if (modal && modal->objectName() == name) {
                    shown = true;
                    modal->close();
                }
            });
            timer.start();
        }
    };

    QWidget* standIn() {
        auto* w = new QWidget(applicationWindow(), Qt::Window);
        w->setObjectName(QStringLiteral("stand_in"));
        return w;
    }

    std::unique_ptr<test::HostDatabase> db;
};

TEST_P(LibraryOnBackend, ModelessFormsStayModalFormsGo) {
    test::MessageBoxWatcher boxes;
    QPointer<QWidget> first = standIn();
    ExecutaForm(first, false);
    QPointer<QWidget> second = standIn();
    ExecutaForm(second, false);
    EXPECT_TRUE(first && first->isVisible());
    EXPECT_TRUE(second && second->isVisible());

    ModalCloser closer;
    QPointer<QWidget> modal = standIn();
    ExecutaForm(modal, true);
    EXPECT_TRUE(closer.shown);
    EXPECT_TRUE(modal.isNull());
    EXPECT_TRUE(boxes.texts().isEmpty());
    EXPECT_TRUE(first && second);
}

TEST_P(LibraryOnBackend, ServerDateThatCannotBeReadFailsAndKeepsTheForm) {
    Global_Library->DBXConnection.close();
    QPointer<QWidget> form = standIn();
    EXPECT_THROW(ExecutaForm(form, true), data::DataError);
    ASSERT_FALSE(form.isNull());
    EXPECT_FALSE(form->isVisible());
}

TEST_P(LibraryOnBackend, ModelessCallWithoutAConnectionFailsAtOnce) {
    Global_Library->DBXConnection.close();
    test::MessageBoxWatcher boxes;
    EXPECT_THROW(entry::exFRMapeamentoExpedicaoQuatosV6(false), data::DataError);
    QApplication::processEvents();
    // No box for the host to wait on, and no window half filled.
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'\n').toStdString();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(w->isVisible() &&
                     w->objectName() == QLatin1String("F_RMapeamentoExpedicaoQuatosV6"));
    }
    // With the connection back the same call opens the window.
    Global_Library->DBXConnection.open();
    entry::exFRMapeamentoExpedicaoQuatosV6(false);
    ASSERT_FALSE(F_RMapeamentoExpedicaoQuatosV6.isNull());
    EXPECT_TRUE(F_RMapeamentoExpedicaoQuatosV6->isVisible());
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'\n').toStdString();
}

TEST_P(LibraryOnBackend, TheMapWindowOpensOnTheLibrarysConnection) {
    test::MessageBoxWatcher boxes;
    const QString name = QStringLiteral("F_RMapeamentoExpedicaoQuatosV6");
    entry::exFRMapeamentoExpedicaoQuatosV6(false);
    QPointer<QWidget> first = F_RMapeamentoExpedicaoQuatosV6;
    entry::exFRMapeamentoExpedicaoQuatosV6(false);
    QPointer<QWidget> second = F_RMapeamentoExpedicaoQuatosV6;
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);  // the reference is to the newest window
    auto* map = dynamic_cast<TF_RMapeamentoExpedicaoQuatosV6*>(second.data());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->objectName(), name);
    EXPECT_TRUE(first->isVisible() && second->isVisible());
    // Showing it read the server's date on the data module's connection and
    // made its run there.
    EXPECT_LT(qAbs(map->cxDtCarregamentoInicial->dateTime().secsTo(QDateTime::currentDateTime())),
              60);
    EXPECT_NE(map->run(), nullptr);

    ModalCloser closer(name);
    entry::exFRMapeamentoExpedicaoQuatosV6(true);
    EXPECT_TRUE(closer.shown);
    EXPECT_TRUE(F_RMapeamentoExpedicaoQuatosV6.isNull());  // the modal window is freed
    EXPECT_TRUE(first && second && second->isVisible());
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'\n').toStdString();
}

TEST_P(LibraryOnBackend, AWindowLeftOpenAfterLibExitCanNoLongerReachTheSession) {
    test::MessageBoxWatcher boxes;
    entry::exFRMapeamentoExpedicaoQuatosV6(false);
    QPointer<QWidget> window = F_RMapeamentoExpedicaoQuatosV6;
    ASSERT_TRUE(window && window->isVisible());
    entry::libExit();
    ASSERT_TRUE(window && window->isVisible());  // it stays until the unload

    // The clerk previews from it: the run fails with the reason, no preview.
    auto* button = window->findChild<QAbstractButton*>(QStringLiteral("B_Visualiza"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(boxes.texts(), QStringList{kReleasedSession});
    EXPECT_TRUE(window && window->isVisible());
    // Leaving a number edit looks its value up on the session: the same answer.
    boxes.clear();
    auto* edit = window->findChild<QWidget*>(QStringLiteral("edtFamilia"));
    ASSERT_NE(edit, nullptr);
    QApplication::setActiveWindow(window);  // the box above took it
    edit->setFocus();
    QApplication::processEvents();
    QTest::keyClicks(edit, QStringLiteral("1"));
    QTest::keyClick(edit, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(boxes.texts(), QStringList{kReleasedSession});

    libraryUnload();
    EXPECT_TRUE(window.isNull());
    libraryStart();  // for TearDown
}

INSTANTIATE_TEST_SUITE_P(Backends, LibraryOnBackend,
                         ::testing::Values(TestBackend::Sqlite, TestBackend::Postgres),
                         test::backendName);

// Only a server can have a clock of its own.
class ServerClock : public LibraryOnBackend {};

TEST_P(ServerClock, ModalOpeningNeedsTheClocksWithinThreeHours) {
    struct Case {
        int aheadSeconds;
        bool shown;
    };
    // Behind by exactly 3 hours is no case: the server's clock reads whole
    // seconds, so it is then behind by 3 hours and a fraction.
    const Case cases[] = {{3 * 3600, true},
                          {3 * 3600 + 60, false},
                          {-(3 * 3600 + 60), false},
                          {-(3 * 3600 - 60), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aheadSeconds);
        serverClockAhead(c.aheadSeconds);
        test::MessageBoxWatcher boxes;
        ModalCloser closer;
        QPointer<QWidget> form = standIn();
        ExecutaForm(form, true);
        EXPECT_TRUE(form.isNull());
        EXPECT_EQ(closer.shown, c.shown);
        EXPECT_EQ(boxes.texts(), c.shown ? QStringList() : QStringList{kClockWarning});
        if (!c.shown) {
            EXPECT_EQ(boxes.seen().front().icon, QMessageBox::Warning);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ServerClock, ::testing::Values(TestBackend::Postgres),
                         test::backendName);

}  // namespace
}  // namespace velna::host
