/*
 * Checks how interface handlers fail, beep and format numbers inside a test process that already
 * has its own application object. The guard tests run handlers that throw different things and
 * compare the return value, the failure counter and the message boxes that appeared, then check
 * how errors become Portuguese text. Failure count, beep count and format settings are shared by
 * the whole process, so the tests compare counter differences and put the settings back.
 */
#include "platform/data/Errors.h"
#include "platform/ui/Application.h"
#include "platform/ui/Beep.h"
#include "platform/ui/Guard.h"
#include "support/MessageBoxWatcher.h"

#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace velna::ui {
namespace {

// The running test program supplies the application, so ensure() must hand back that same object
// and claim no ownership of it.
TEST(ApplicationObjectTest, TakesTheProcessApplicationWhenThereIsOne) {
    EXPECT_EQ(ApplicationObject::ensure(), qApp);
    EXPECT_FALSE(ApplicationObject::ownsApplication());
    ApplicationObject::release();  // not ours: left alone
    EXPECT_EQ(QCoreApplication::instance(), qApp);
}

// One handler and what guarded() must make of it. An empty list of boxes means that no box may
// appear, and the icon is then not compared, so NoIcon there is only a filler.
struct GuardCase {
    const char* name;
    std::function<void()> handler;
    bool ranToEnd;
    QStringList boxes;
    QMessageBox::Icon icon;
};

TEST(GuardTest, SilentAbortIsQuietAndOtherFailuresShowOneErrorBox) {
    // The silent abort differs from success in its return value and in the counter, though neither
    // shows a box. The last case throws an int, which carries no text, so a fixed sentence is
    // expected.
    const GuardCase cases[] = {
        {"success", [] {}, true, {}, QMessageBox::NoIcon},
        {"silent abort", [] { abortSilently(); }, false, {}, QMessageBox::NoIcon},
        {"database error",
         [] { throw data::DatabaseError("relation \"x\" does not exist", "42P01"); },
         false,
         {"O banco de dados recusou a operação.\n\nMensagem do banco de dados: relation \"x\" "
          "does not exist"},
         QMessageBox::Critical},
        {"system error",
         [] { throw std::runtime_error("disco cheio"); },
         false,
         {"disco cheio"},
         QMessageBox::Critical},
        {"anything else", [] { throw 42; }, false, {"Erro desconhecido."}, QMessageBox::Critical},
    };
    QLineEdit window;
    window.show();
    for (const GuardCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh watcher for each case keeps earlier boxes out of the comparison, and it must
        // exist before the handler runs.
        test::MessageBoxWatcher boxes;
        // The counter runs on through the whole process, so only the growth during this case
        // counts: 1 for each handler that did not end, the silent abort included.
        const unsigned long failed = failedHandlerCount();
        EXPECT_EQ(guarded(&window, c.handler), c.ranToEnd);
        EXPECT_EQ(failedHandlerCount() - failed, c.ranToEnd ? 0u : 1u);
        EXPECT_EQ(boxes.texts(), c.boxes);
        if (!c.boxes.isEmpty()) {
            EXPECT_EQ(boxes.seen().front().icon, c.icon);
        }
        // The window stays open and usable.
        EXPECT_TRUE(window.isVisible());
        window.setText(QStringLiteral("ainda aqui"));
        EXPECT_EQ(window.text(), QStringLiteral("ainda aqui"));
    }
}

// What the user reads first for a failure the database reports: Portuguese,
// by the failure's SQL state (or Oracle's error number), the database's text
// after it.
TEST(GuardTest, DatabaseFailuresLeadWithAPortugueseLine) {
    // State 22018 and state HY000 with number 1722 give the same line as 22P02, so the number
    // decides where the state is too general. 22003 gets the shorter line without the hint about
    // text and numbers.
    const struct {
        const char* state;
        int native;
        const char* lead;
    } cases[] = {
        {"22P02", 0,
         "O banco de dados não aceitou um valor informado: um texto foi usado onde se "
         "espera um número."},
        {"22018", 0,
         "O banco de dados não aceitou um valor informado: um texto foi usado onde se "
         "espera um número."},
        {"HY000", 1722,
         "O banco de dados não aceitou um valor informado: um texto foi usado onde "
         "se espera um número."},
        {"22003", 0, "O banco de dados não aceitou um valor informado."},
        {"08006", 0, "A conexão com o banco de dados foi perdida ou recusada."},
        {"57P01", 0, "A conexão com o banco de dados foi perdida ou recusada."},
        {"42501", 0, "O usuário não tem permissão para esta operação no banco de dados."},
        {"", 0, "O banco de dados recusou a operação."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        const data::DatabaseError error(QStringLiteral("the server's words"),
                                        QString::fromLatin1(c.state), c.native);
        EXPECT_EQ(errorMessage(error),
                  QString::fromUtf8(c.lead) +
                      QStringLiteral("\n\nMensagem do banco de dados: the server's words"));
    }
    // Without a text of its own, the Portuguese line alone.
    EXPECT_EQ(errorMessage(data::DatabaseError(QString(), QStringLiteral("08006"))),
              QStringLiteral("A conexão com o banco de dados foi perdida ou recusada."));
    // A failure of the data layer itself is told as it was raised.
    EXPECT_EQ(errorMessage(data::DataError(QStringLiteral("Outro texto."))),
              QStringLiteral("Outro texto."));
}

TEST(BeepTest, EveryBeepIsCounted) {
    const int before = beepCount();
    beep();
    beep();
    EXPECT_EQ(beepCount(), before + 2);
}

TEST(FormatSettingsTest, SetOnceAndReadEverywhere) {
    report::FormatSettings pinned;
    pinned.decimalSeparator = u'.';
    pinned.thousandSeparator = u',';
    // Kept so that tests running later in this process find the settings they expect. The checks
    // below do not stop the test on failure, so the last line still restores them.
    const report::FormatSettings saved = formatSettings();
    setFormatSettings(pinned);
    EXPECT_EQ(formatSettings(), pinned);
    // Only the separators were changed above, so the date pattern is still the default.
    EXPECT_EQ(formatSettings().shortDateFormat, QStringLiteral("dd/mm/yyyy"));
    setFormatSettings(saved);
}

}  // namespace
}  // namespace velna::ui
