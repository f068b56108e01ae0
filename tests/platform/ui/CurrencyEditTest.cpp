/*
 * Types into a currency edit and compares three things that can differ: the text while it has the
 * focus, the number behind it and the text once the focus has left. The display format rounds to
 * whole numbers while the value keeps its decimals. Focus changes are followed by a run of the
 * event loop, so the edit has reacted before it is read.
 */
#include "platform/ui/Beep.h"
#include "platform/ui/CurrencyEdit.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace velna::ui {
namespace {

report::FormatSettings brazilian() {
    report::FormatSettings s;
    s.decimalSeparator = u',';
    s.thousandSeparator = u'.';
    return s;
}

// A focused edit and a second widget to take the focus away.
struct Window {
    // Both edits are children of top, which deletes them, so the raw pointers need no clean-up.
    QWidget top;
    CurrencyEdit* edit = new CurrencyEdit(&top);
    QLineEdit* other = new QLineEdit(&top);
    Window() {
        edit->setFormatSettings(brazilian());
        top.show();
        edit->setFocus();
        QApplication::processEvents();
    }
    void leave() {
        other->setFocus();
        QApplication::processEvents();
    }
};

TEST(CurrencyEditTest, TypedTextBecomesTheValueAndShowsInTheDisplayFormat) {
    struct Case {
        const char* keys;
        const char* typed;  // the text while focused
        double value;
        const char* shown;  // the text after leaving
        int beeps;
    };
    // Zero is shown as an empty field, typed or not. A value of 12,5 is shown as 13 and 12,34 as
    // 12, yet value() still returns the decimals.
    const Case cases[] = {
        {"", "", 0, "", 0},
        {"0", "0", 0, "", 0},
        {"1234", "1234", 1234, "1234", 0},
        {"12,34", "12,34", 12.34, "12", 0},
        {"12.5", "12,5", 12.5, "13", 0},  // the full stop types the comma
        {"1,234", "1,23", 1.23, "1", 0},  // a third decimal does not fit
        {"1,2,3", "1,23", 1.23, "1", 1},  // a second separator beeps
        {"-7", "-7", -7, "-7", 0},
        {"7a-b", "7", 7, "7", 0},  // letters and a later minus are refused
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        Window w;
        // The counter runs on across cases, so only the difference counts.
        const int beeps = beepCount();
        QTest::keyClicks(w.edit, QString::fromUtf8(c.keys));
        EXPECT_EQ(w.edit->text(), QString::fromUtf8(c.typed));
        w.leave();
        EXPECT_DOUBLE_EQ(w.edit->value(), c.value);
        EXPECT_EQ(w.edit->text(), QString::fromUtf8(c.shown));
        EXPECT_EQ(beepCount() - beeps, c.beeps);
    }
}

TEST(CurrencyEditTest, EnteringShowsThePlainValueSelectedAndLeavingSignalsAfterTheValue) {
    Window w;
    // The window starts with the edit focused; leaving first lets the value appear in the display
    // format.
    w.leave();
    w.edit->setValue(12.5);
    EXPECT_EQ(w.edit->text(), QStringLiteral("13"));
    double seen = -1;
    // The value is read inside the signal, so 40 proves it was stored before exited was sent. The
    // starting -1 would show that no signal came.
    QObject::connect(w.edit, &CurrencyEdit::exited, [&] { seen = w.edit->value(); });
    w.edit->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(w.edit->text(), QStringLiteral("12,5"));
    EXPECT_EQ(w.edit->selectedText(), QStringLiteral("12,5"));
    QTest::keyClicks(w.edit, QStringLiteral("40"));
    w.leave();
    EXPECT_DOUBLE_EQ(seen, 40);
}

TEST(CurrencyEditTest, ValueTextThatIsNotANumberIsZero) {
    Window w;
    w.leave();
    for (const char* text : {"abc", "", "nan", "inf", "1e400"}) {
        // Starting from 5 makes sure the zero comes from the text. "nan" and "inf" count as no
        // number here, and "1e400" is beyond the range of a double.
        w.edit->setValue(5);
        w.edit->setValueText(QString::fromUtf8(text));
        EXPECT_EQ(w.edit->value(), 0) << text;
        EXPECT_EQ(w.edit->text(), QString()) << text;
    }
    w.edit->setValueText(QStringLiteral("3,25"));
    EXPECT_DOUBLE_EQ(w.edit->value(), 3.25);
}

}  // namespace
}  // namespace velna::ui
