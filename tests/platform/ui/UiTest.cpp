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

TEST(ApplicationObjectTest, TakesTheProcessApplicationWhenThereIsOne) {
    EXPECT_EQ(ApplicationObject::ensure(), qApp);
    EXPECT_FALSE(ApplicationObject::ownsApplication());
    ApplicationObject::release();  // not ours: left alone
    EXPECT_EQ(QCoreApplication::instance(), qApp);
}

struct GuardCase {
    const char* name;
    std::function<void()> handler;
    bool ranToEnd;
    QStringList boxes;
    QMessageBox::Icon icon;
};

TEST(GuardTest, SilentAbortIsQuietAndOtherFailuresShowOneErrorBox) {
    const GuardCase cases[] = {
        {"success", [] {}, true, {}, QMessageBox::NoIcon},
        {"silent abort", [] { abortSilently(); }, false, {}, QMessageBox::NoIcon},
        {"database error",
         [] { throw data::DatabaseError("relation \"x\" does not exist", "42P01"); },
         false,
         {"relation \"x\" does not exist"},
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
        test::MessageBoxWatcher boxes;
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
    const report::FormatSettings saved = formatSettings();
    setFormatSettings(pinned);
    EXPECT_EQ(formatSettings(), pinned);
    EXPECT_EQ(formatSettings().shortDateFormat, QStringLiteral("dd/mm/yyyy"));
    setFormatSettings(saved);
}

}  // namespace
}  // namespace velna::ui
