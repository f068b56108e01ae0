#include "platform/ui/DateEdit.h"
#include "support/MessageBoxWatcher.h"
#include "support/ZoneScope.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace velna::ui {
namespace {

// São Paulo's clocks went from 00:00 straight to 01:00 on 4 November 2018. A
// clerk who types that day gets that day, not an emptied field; a time of the
// skipped hour is the time the clock showed instead (found by fuzz_date_edit).
TEST(DateEditTest, TheDayDaylightSavingBeganAtMidnightIsTakenAsTyped) {
    test::ZoneScope zone("America/Sao_Paulo");
    struct Case {
        DateEdit::Kind kind;
        const char* keys;
        QDate date;
        const char* shown;
    };
    const Case cases[] = {
        {DateEdit::Kind::Date, "04112018", QDate(2018, 11, 4), "04/11/2018"},
        {DateEdit::Kind::Date, "4/11/18", QDate(2018, 11, 4), "04/11/2018"},
        {DateEdit::Kind::DateTime, "04112018003000", QDate(2018, 11, 4), "04/11/2018 01:30:00"},
        {DateEdit::Kind::DateTime, "03112018235959", QDate(2018, 11, 3), "03/11/2018 23:59:59"},
    };
    for (const Case& c : cases) {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* other = new QLineEdit(&window);
        auto* edit = new DateEdit(c.kind, &window);
        layout->addWidget(other);
        layout->addWidget(edit);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // In by the keyboard, from the field before: the whole text selected,
        // typed over.
        other->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        QTest::keyClick(other, Qt::Key_Tab);
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), edit->lineEdit());
        test::MessageBoxWatcher boxes;
        QTest::keyClicks(edit->lineEdit(), QString::fromLatin1(c.keys));
        QTest::keyClick(edit->lineEdit(), Qt::Key_Tab);
        QApplication::processEvents();
        EXPECT_TRUE(boxes.texts().isEmpty())
            << c.keys << ": " << boxes.texts().join(u' ').toStdString();
        EXPECT_TRUE(other->hasFocus()) << c.keys;
        EXPECT_TRUE(edit->dateTime().isValid()) << c.keys;
        EXPECT_EQ(edit->date(), c.date) << c.keys;
        EXPECT_EQ(edit->lineEdit()->text(), QString::fromLatin1(c.shown)) << c.keys;
    }
}

}  // namespace
}  // namespace velna::ui
