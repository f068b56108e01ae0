// The date edit as a clerk works it: keys and pasted text into the masked
// edit, then Tab to move on. Input: a byte choosing the kind (date, or date
// and time), then tokens as in fuzz_num_edit (0x16 pastes up to the next
// 0x00). A text the edit takes becomes a value with the very day, month and
// year typed, shown as a text that reads back as the same value; a text it
// refuses leaves the focus and the text where they were, with one error box.
#include "FuzzCheck.h"
#include "FuzzKeys.h"

#include "platform/ui/DateEdit.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdint>
#include <cstdlib>

using namespace velna::ui;

namespace {

// Closes every message box as soon as its own event loop runs, and counts them.
class BoxCloser : public QObject {
  public:
    int shown = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QMessageBox*>(watched)) {
                ++shown;
                QMetaObject::invokeMethod(
                    box, [box] { box->done(0); }, Qt::QueuedConnection);
            }
        }
        return false;
    }
};

struct Window {
    QWidget window;
    DateEdit* date;
    DateEdit* dateTime;
    QLineEdit* other;

    Window() {
        auto* layout = new QVBoxLayout(&window);
        date = new DateEdit(DateEdit::Kind::Date, &window);
        dateTime = new DateEdit(DateEdit::Kind::DateTime, &window);
        other = new QLineEdit(&window);
        layout->addWidget(date);
        layout->addWidget(dateTime);
        layout->addWidget(other);
        window.resize(320, 120);
        window.show();
        window.activateWindow();
        FUZZ_CHECK(QTest::qWaitForWindowActive(&window));
    }
};

Window* w = nullptr;
BoxCloser* closer = nullptr;

// The number in the digits of text[from, from + length).
int digitsAt(const QString& text, int from, int length, int& count) {
    int value = 0;
    count = 0;
    for (int i = from; i < from + length && i < text.size(); ++i) {
        if (text[i] >= u'0' && text[i] <= u'9') {
            value = value * 10 + (text[i].unicode() - '0');
            ++count;
        }
    }
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A zone whose daylight saving began at midnight.
    setenv("TZ", "America/Sao_Paulo", 1);
    // Never destroyed: at the exit Qt's statics (the test devices) go first.
    auto* app = new QApplication(*argc, *argv);
    closer = new BoxCloser;
    app->installEventFilter(closer);
    w = new Window;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 128) {
        return 0;
    }
    DateEdit* edit = data[0] & 1 ? w->dateTime : w->date;
    const DateEdit::Kind kind = edit->kind();
    const QDateTime start(QDate(2024, 2, 25), QTime(10, 20, 30));
    // Both edits hold a date again: one left with a refused text would keep
    // the focus when the other one asks for it.
    w->date->setDateTime(start);
    w->dateTime->setDateTime(start);
    const QDateTime before = edit->dateTime();
    // Coming in by the keyboard: the whole old date selected. An error box
    // leaves the window inactive; the clerk is back in it.
    QApplication::setActiveWindow(&w->window);
    edit->lineEdit()->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    FUZZ_CHECK(QApplication::focusWidget() == edit->lineEdit());

    typeTokens(edit->lineEdit(), data + 1, size - 1);
    FUZZ_CHECK(w->window.focusWidget() == edit->lineEdit());
    const QString typed = edit->lineEdit()->displayText();

    const int boxes = closer->shown;
    QTest::keyClick(edit->lineEdit(), Qt::Key_Tab);
    const bool refused = closer->shown != boxes;

    if (refused) {
        FUZZ_CHECK(closer->shown == boxes + 1);
        FUZZ_CHECK(w->window.focusWidget() == edit->lineEdit());
        FUZZ_CHECK(edit->lineEdit()->displayText() == typed);
        FUZZ_CHECK(edit->dateTime() == before);
        FUZZ_CHECK(!DateEdit::parse(typed, kind));
        return 0;
    }
    FUZZ_CHECK(w->window.focusWidget() != edit->lineEdit());
    const QDateTime value = edit->dateTime();
    FUZZ_CHECK(value.isValid());
    // The very day, month and year typed; a two-digit year of this century.
    int dayDigits = 0, monthDigits = 0, yearDigits = 0;
    const int day = digitsAt(typed, 0, 2, dayDigits);
    const int month = digitsAt(typed, 3, 2, monthDigits);
    int year = digitsAt(typed, 6, 4, yearDigits);
    FUZZ_CHECK(dayDigits > 0 && monthDigits > 0 && (yearDigits == 2 || yearDigits == 4));
    if (yearDigits == 2) {
        year += 2000;
    }
    FUZZ_CHECK(value.date() == QDate(year, month, day));
    if (kind == DateEdit::Kind::DateTime) {
        int n = 0;
        const QTime time(digitsAt(typed, 11, 2, n), digitsAt(typed, 14, 2, n),
                         digitsAt(typed, 17, 2, n));
        FUZZ_CHECK(time.isValid());
        if (QDateTime(value.date(), time).isValid()) {
            FUZZ_CHECK(value.time() == time);
        } else {
            // A time the change to daylight saving skipped: the time the
            // clock showed instead, later the same day.
            FUZZ_CHECK(value.time() > time);
        }
    }
    // Shown as a text that reads back as the same value.
    const QString shown = edit->lineEdit()->displayText();
    FUZZ_CHECK(shown == DateEdit::format(value, kind));
    const auto back = DateEdit::parse(shown, kind);
    FUZZ_CHECK(back && *back == value);
    return 0;
}
