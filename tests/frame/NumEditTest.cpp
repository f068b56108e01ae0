/*
 * Tests the numeric edit from three sides: the rules for single keys, the static reading and
 * writing of numbers, and focus and painting in a shown window. SeparatorScope swaps the
 * process-wide format settings while it lives, and Window supplies an active window whose edit
 * already has the focus. Key sequences are strings of one-character tokens that press() sends one
 * by one, in the table of cases as well as in the random test. The random test checks no
 * particular text, but that the text stays well formed and that Value() agrees with it.
 */
#include "frame/NumEdit.h"
#include "platform/ui/Application.h"
#include "platform/ui/Beep.h"
#include "support/KeyTokens.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

namespace velna::frame {
namespace {

// Pins the process's separators for one test and puts them back afterwards.
class SeparatorScope {
  public:
    // The old settings are copied in the initializer, before the body replaces them. The thousands
    // separator is the opposite of the decimal one, since a text with the same character for both
    // could not be read back.
    explicit SeparatorScope(QChar decimal) : saved_(ui::formatSettings()) {
        report::FormatSettings settings;
        settings.decimalSeparator = decimal;
        settings.thousandSeparator = decimal == u',' ? u'.' : u',';
        ui::setFormatSettings(settings);
    }
    ~SeparatorScope() { ui::setFormatSettings(saved_); }

  private:
    report::FormatSettings saved_;
};

// A shown, active window with the numeric edit and a second field to move the
// focus to.
struct Window {
    // Owns the layout and both fields, so the two pointers below are valid as long as this member.
    QWidget window;
    TNumEdit* edit;
    QLineEdit* other;

    Window() {
        auto* layout = new QVBoxLayout(&window);
        edit = new TNumEdit(&window);
        edit->setObjectName(QStringLiteral("NumEdit1"));
        other = new QLineEdit(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        window.resize(320, 80);
        window.show();
        window.activateWindow();
        // EXPECT_TRUE because the ASSERT macros contain a return statement and do not compile in a
        // constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        // Tests that need the edit without the focus have to move it to `other` first.
        edit->setFocus(Qt::TabFocusReason);
    }
};

void press(QWidget* widget, QChar token) {
    test::pressToken(widget, token);
}

// One key sequence with its starting state and expected outcome. In "last decimal gives way" the
// text is "12,34" with the caret at 3: the 5 goes in before the 3, the 4 drops out because two
// decimals are the limit, and "12,53" remains with the caret at 4 and no beep.
struct KeyCase {
    const char* name;
    int decimals;
    const char* start;
    int selFrom;  // the selection from selFrom to caret; none when equal
    int caret;
    // Tokens, one character for each key: control characters stand for backspace, Enter and the
    // Ctrl combinations, capitals for keys that type nothing, such as D for Delete, L and R for
    // the arrows. S extends the selection to the left: from the end of "12,34", SS selects "34"
    // and the 9 replaces it, giving "12,9".
    const char* keys;
    const char* text;
    int caretAfter;
    // How many of the keys were refused; each refused key beeps once.
    int beeps;
};

// Written with the comma as the system's separator; run again with the full
// stop, every comma of the texts turned into one.
const KeyCase kKeyCases[] = {
    {"digits go in", 2, "", 0, 0, "123", "123", 3, 0},
    {"full stop gives the separator", 2, "12", 2, 2, ".", "12,", 3, 0},
    {"comma gives the separator", 2, "12", 2, 2, ",", "12,", 3, 0},
    {"second separator moves the caret behind the first", 2, "12,3", 1, 1, ",", "12,3", 3, 0},
    {"last decimal gives way", 2, "12,34", 3, 3, "5", "12,53", 4, 0},
    {"decimals full at the end beep", 2, "12,34", 5, 5, "5", "12,34", 5, 1},
    {"backspace at the end of full decimals", 2, "12,34", 5, 5, "\b", "12,3", 4, 0},
    {"backspace among full decimals drops the last first", 2, "12,34", 4, 4, "\b", "12,", 3, 0},
    {"digit before the separator with full decimals", 2, "12,34", 1, 1, "9", "192,34", 2, 0},
    {"minus makes negative keeping the caret by the digits", 2, "15", 1, 1, "-", "-15", 2, 0},
    {"minus twice gives the number back", 2, "15", 1, 1, "--", "15", 1, 0},
    {"minus in the decimals", 1, "1,5", 3, 3, "-", "-1,5", 4, 0},
    {"minus on zero changes nothing", 2, "0", 1, 1, "-", "0", 1, 0},
    {"minus over the whole text replaces it", 2, "15", 0, 2, "-", "-", 1, 0},
    {"minus at the front of a negative number", 2, "-15", 0, 0, "-", "15", 0, 0},
    {"nothing goes before the minus sign", 2, "-15", 0, 0, "7,\b\x03", "-15", 0, 4},
    {"after the minus sign digits go in", 2, "-15", 1, 1, "7", "-715", 2, 0},
    {"digit after a lone minus", 2, "-", 1, 1, "5", "-5", 2, 0},
    {"nothing goes before a lone minus sign", 2, "", 0, 0, "-L6-", "-", 0, 1},
    {"nothing goes before a minus sign over zero", 2, "-0", 0, 0, "6,", "-0", 0, 2},
    {"no separator with no decimals", 0, "12", 2, 2, ",.", "12", 2, 2},
    {"letters, plus, space and Enter beep", 2, "12", 2, 2, "a+ \r", "12", 2, 4},
    {"Ctrl+A and Ctrl+Z are no editing keys here", 2, "12", 2, 2, "\x01\x1a", "12", 2, 2},
    {"separator keeps Decimals digits after it", 2, "12345", 1, 1, ",", "1,23", 2, 0},
    {"separator where the rest fits", 2, "123", 1, 1, ",", "1,23", 2, 0},
    {"separator at the front", 2, "12345", 0, 0, ",", ",12", 1, 0},
    {"separator over the whole text", 2, "12,34", 0, 5, ",", ",", 1, 0},
    {"separator over part of a text without one", 2, "12345", 2, 4, ",", "12,34", 3, 0},
    {"separator over a selected minus sign replaces it", 2, "-8040", 0, 1, ",", ",80", 1, 0},
    {"digit over a partial selection in full decimals", 2, "12,34", 3, 4, "9", "12,94", 4, 0},
    {"cut and paste the whole text", 2, "12,34", 0, 5, "\x18\x16", "12,34", 5, 0},
    {"copy leaves the text", 2, "12,34", 0, 5, "\x03", "12,34", 5, 0},
    {"Delete and arrows pass unfiltered", 2, "12,34", 2, 2, "DLR", "1234", 2, 0},
    {"selection by keyboard then a digit", 2, "12,34", 5, 5, "SS9", "12,9", 4, 0},
};

// Replaces every comma, which is unambiguous because the texts of the table hold no thousands
// separators. With the comma as separator the text comes back unchanged.
QString withSeparator(const char* text, QChar separator) {
    QString out = QString::fromUtf8(text);
    out.replace(u',', separator);
    return out;
}

TEST(NumEditKeysTest, EveryRuleWithCommaAndFullStop) {
    Window w;
    for (const QChar separator : {QChar(u','), QChar(u'.')}) {
        SeparatorScope scope(separator);
        for (const KeyCase& c : kKeyCases) {
            SCOPED_TRACE(std::string(c.name) + " with " + QString(separator).toStdString());
            // Decimals come before the text, because changing them rewrites the text: set
            // afterwards, 2 decimals could turn a start of "12" into "12,00".
            w.edit->setDecimals(c.decimals);
            w.edit->setText(withSeparator(c.start, separator));
            if (c.selFrom == c.caret) {
                w.edit->setCursorPosition(c.caret);
            } else {
                // The cursor ends up behind the selection, at c.caret. In "12345" from 2 to 4 this
                // selects "34"; the separator typed then goes in at 2 and the selected digits
                // stay, so 12,345 is cut to the expected "12,34".
                w.edit->setSelection(c.selFrom, c.caret - c.selFrom);
            }
            const int beeps = ui::beepCount();
            // The keys are not run through withSeparator(): typed full stops and commas both give
            // the separator in force. Latin-1 keeps each control character a single token.
            for (const QChar key : QString::fromLatin1(c.keys)) {
                press(w.edit, key);
            }
            EXPECT_EQ(w.edit->text(), withSeparator(c.text, separator));
            EXPECT_EQ(w.edit->cursorPosition(), c.caretAfter);
            EXPECT_EQ(ui::beepCount() - beeps, c.beeps);
        }
    }
}

TEST(NumEditKeysTest, PastedTextGoesThroughTheKeyRules) {
    SeparatorScope scope(u',');
    Window w;
    w.edit->setText(QString());
    // After "12,3" the second full stop puts the caret behind the comma, so the 4 gives "12,43"
    // and the 5 pushes the 3 out. The refused characters beep one by one and do not stop the rest
    // of the paste.
    QGuiApplication::clipboard()->setText(QStringLiteral("1a2.3.4567"));
    const int beeps = ui::beepCount();
    press(w.edit, QChar(0x16));
    // 1, a refused, 2, the separator, 3, a second separator back behind the
    // first, 4 there, 5 taking the last decimal's place, 6 and 7 refused.
    EXPECT_EQ(w.edit->text(), QStringLiteral("12,45"));
    EXPECT_EQ(ui::beepCount() - beeps, 3);
}

TEST(NumEditKeysTest, TypingStopsWhenTheBoxIsFull) {
    SeparatorScope scope(u',');
    Window w;
    w.edit->setFixedWidth(60);
    // Without decimals no decimal rule can refuse a digit, so the width of the box is what ends
    // the typing.
    w.edit->setDecimals(0);
    w.edit->setText(QString());
    for (int i = 0; i < 40; ++i) {
        press(w.edit, u'8');
    }
    const int shown = w.edit->text().size();
    // How many digits fit depends on the font, hence loose bounds instead of a fixed count.
    EXPECT_GT(shown, 2);
    EXPECT_LT(shown, 40);
    EXPECT_LE(w.edit->fontMetrics().horizontalAdvance(w.edit->text()), w.edit->width());
}

// The expected values are long double literals and are compared exactly; a plain 12.34 would be
// rounded to double first and differ where long double is wider.
struct ReadCase {
    const char* text;
    long double value;
};

TEST(NumEditValueTest, ReadsDigitsAndTheFirstSeparatorOnly) {
    SeparatorScope scope(u',');
    const ReadCase cases[] = {
        {"", 0.0L},          {"-", 0.0L},          {"12,34", 12.34L},
        {"-12,34", -12.34L}, {"1.234,5", 1234.5L},  // thousands separators are skipped
        {"1,2,3", 1.23L},                           // later separators too
        {"a1b2", 12.0L},     {"12-3", 123.0L},      // a minus sign counts at the front only
        {",5", 0.5L},        {"-,", 0.0L},         {"0000000000000000000000000001", 1.0L},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TNumEdit::parseNumber(QString::fromUtf8(c.text), u','), c.value);
    }
    // The same characters with their roles exchanged: now the comma is skipped and the full stop
    // starts the decimals.
    EXPECT_EQ(TNumEdit::parseNumber(u"1,234.5", u'.'), 1234.5L);
    // Too many digits for the type reads as the largest number, never throws.
    EXPECT_EQ(TNumEdit::parseNumber(QString(6000, u'9'), u','), LDBL_MAX);
    // 6000 digits lie beyond the range of the extended and the quadruple format, both of which end
    // near 10 to the power 4932. Overflow keeps the sign, and a fraction too small for the type
    // reads as zero.
    EXPECT_EQ(TNumEdit::parseNumber(QStringLiteral("-") + QString(6000, u'9'), u','), -LDBL_MAX);
    EXPECT_EQ(TNumEdit::parseNumber(QStringLiteral("0,") + QString(6000, u'0') + u'1', u','), 0.0L);
}

// A value, how it is to be written and the exact text expected, rounding included.
struct FormatCase {
    long double value;
    int decimals;
    bool thousands;
    const char* text;
};

// Rounding comes before the sign and the grouping: -0.001 with two decimals is "0,00" without a
// minus sign, and 999.999 carries over to "1000,00". Beyond 20 significant digits the rest is
// rounded and filled with zeros, so the last digits 7392 of the second power of two become 7400. A
// NaN is written as zero.
TEST(NumEditValueTest, FormatsFixedWithTwentySignificantDigits) {
    // The settings are handed to formatNumber() directly, so no SeparatorScope is needed here.
    report::FormatSettings comma;
    const FormatCase cases[] = {
        {1234567.0L, 2, true, "1.234.567,00"},
        {1234567.0L, 2, false, "1234567,00"},
        {-1234.5L, 1, true, "-1.234,5"},
        {123.0L, 3, true, "123,000"},
        {-0.001L, 2, false, "0,00"},
        {12.0L, 0, true, "12"},
        {999.999L, 2, false, "1000,00"},
        {1234.5L, 0, false, "1235"},  // half away from zero
        {2.675L, 2, false, "2,68"},   // held as 2.67499..., read as written
        {0.05L, 1, false, "0,1"},
        // 2^70 and 2^73: exact in the type, 22 digits, cut to 20
        {1180591620717411303424.0L, 0, false, "1180591620717411303400"},
        {9444732965739290427392.0L, 0, true, "9.444.732.965.739.290.427.400"},
        {std::nanl(""), 2, false, "0,00"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TNumEdit::formatNumber(c.value, c.decimals, c.thousands, comma),
                  QString::fromUtf8(c.text));
    }
}

TEST(NumEditValueTest, WritingRewritesTheTextAndDecimalsReformat) {
    SeparatorScope scope(u',');
    TNumEdit edit;
    EXPECT_EQ(edit.Decimals(), 2);
    EXPECT_EQ(edit.Alignment(), Qt::AlignRight);
    EXPECT_TRUE(edit.ShowSeparator());
    EXPECT_EQ(edit.Value(), 0.0L);
    edit.setValue(1234.5L);
    // The edit's own text has no thousands separators even though ShowSeparator is on;
    // separatedText() has them.
    EXPECT_EQ(edit.text(), QStringLiteral("1234,50"));
    EXPECT_EQ(edit.Value(), 1234.5L);
    // Rounds the text itself: 1234,50 becomes 1235, half away from zero. The lost half does not
    // come back with three decimals, which give 1235,000.
    edit.setDecimals(0);
    EXPECT_EQ(edit.text(), QStringLiteral("1235"));
    edit.setDecimals(3);
    EXPECT_EQ(edit.text(), QStringLiteral("1235,000"));
    edit.setValue(-7.25L);
    EXPECT_EQ(edit.separatedText(), QStringLiteral("-7,250"));
}

TEST(NumEditFocusTest, EnteringShowsThePlainTextAllSelected) {
    SeparatorScope scope(u',');
    Window w;
    w.other->setFocus(Qt::TabFocusReason);
    int entered = 0;
    // The text is already rewritten in its plain form when the handler runs, so a handler may read
    // it.
    w.edit->setOnEnter([&](QObject* sender) {
        EXPECT_EQ(sender, w.edit);
        EXPECT_EQ(w.edit->text(), QStringLiteral("1234567,00"));
        ++entered;
    });
    // The full stops are skipped in reading, so this is 1234567; entering the edit writes it again
    // without them and with its two decimals.
    w.edit->setText(QStringLiteral("1.234.567"));
    EXPECT_EQ(w.edit->separatedText(), QStringLiteral("1.234.567,00"));
    w.edit->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(w.edit->text(), QStringLiteral("1234567,00"));
    EXPECT_EQ(w.edit->selectedText(), w.edit->text());
    // A click into the field from elsewhere selects all; a click in the field
    // that has the focus places the caret.
    w.other->setFocus(Qt::TabFocusReason);
    QTest::mouseClick(w.edit, Qt::LeftButton, {}, QPoint(10, w.edit->height() / 2));
    EXPECT_EQ(w.edit->selectedText(), w.edit->text());
    QTest::mouseClick(w.edit, Qt::LeftButton, {}, QPoint(10, w.edit->height() / 2));
    EXPECT_FALSE(w.edit->hasSelectedText());
    // Two entries: the second setFocus() on the edit and the first click. The second click finds
    // the focus already there and is no entry.
    EXPECT_EQ(entered, 2);
}

TEST(NumEditFocusTest, LeavingOutOfRangeKeepsTheFocus) {
    SeparatorScope scope(u',');
    Window w;
    int exits = 0;
    int outOfRange = 0;
    w.edit->setOnExit([&](QObject*) { ++exits; });
    w.edit->setMinValue(1);
    w.edit->setMaxValue(10);
    w.edit->setValue(11);

    // 11 is above the maximum of 10, so the edit takes the focus back, selects its text, beeps and
    // does not call the exit handler. No events are processed in between: the focus has to be back
    // when setFocus() returns.
    int beeps = ui::beepCount();
    w.other->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(w.edit->hasFocus());
    EXPECT_EQ(w.edit->selectedText(), w.edit->text());
    EXPECT_EQ(ui::beepCount() - beeps, 1);
    EXPECT_EQ(exits, 0);

    w.edit->setOnOutOfRange([&](QObject* sender) {
        EXPECT_EQ(sender, w.edit);
        ++outOfRange;
    });
    beeps = ui::beepCount();
    w.other->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(w.edit->hasFocus());
    EXPECT_EQ(outOfRange, 1);
    EXPECT_EQ(ui::beepCount(), beeps);  // the handler instead of the beep

    w.edit->setValue(10);  // in range, bounds included
    w.other->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(w.other->hasFocus());
    EXPECT_EQ(exits, 1);

    w.edit->setFocus(Qt::TabFocusReason);
    // A minimum and maximum that are both 0 switch the check off instead of allowing just zero, so
    // 1e9 may leave.
    w.edit->setMinValue(0);
    w.edit->setMaxValue(0);  // no range: any value leaves
    w.edit->setValue(1e9L);
    w.other->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(w.other->hasFocus());
    EXPECT_EQ(exits, 2);
}

// The rectangle holding the pixels darker than the background.
QRect inkOf(const QImage& image) {
    // Starts empty; uniting an empty rectangle with another gives the other, so the result is the
    // bounding box, and it stays empty for an image without dark pixels.
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Grey runs from 0 for black to 255 for white; lighter pixels such as the faint edges
            // of smoothed letters are left out.
            if (qGray(image.pixel(x, y)) < 128) {
                ink |= QRect(x, y, 1, 1);
            }
        }
    }
    return ink;
}

TEST(NumEditPaintTest, WithoutFocusPaintsTheSeparatedTextWhereTheEditWould) {
    SeparatorScope scope(u',');
    Window w;
    w.other->setFocus(Qt::TabFocusReason);
    w.edit->setValue(1234567);
    // A plain line edit with the same font, size and text serves as the measure, so no pixel
    // positions are fixed here that would change with font or style.
    QLineEdit reference;
    reference.setFont(w.edit->font());
    reference.resize(w.edit->size());
    for (const Qt::Alignment alignment : {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter}) {
        SCOPED_TRACE(int(alignment));
        w.edit->setAlignment(alignment);
        // setAlignment() replaces the whole value, so the vertical centring has to be given again
        // with each horizontal one.
        reference.setAlignment(alignment | Qt::AlignVCenter);
        reference.setText(QStringLiteral("1.234.567,00"));
        const QRect painted = inkOf(w.edit->grab().toImage());
        const QRect expected = inkOf(reference.grab().toImage());
        // Two empty rectangles would pass the comparisons below, so an edit that painted nothing
        // has to fail here.
        ASSERT_FALSE(painted.isEmpty());
        EXPECT_LE(std::abs(painted.left() - expected.left()), 1);
        EXPECT_LE(std::abs(painted.width() - expected.width()), 1);
        EXPECT_LE(std::abs(painted.top() - expected.top()), 1);
    }
    w.edit->setShowSeparator(false);
    reference.setText(QStringLiteral("1234567,00"));
    // The width is enough to tell the texts apart: with the two thousands separators the number
    // would be wider.
    EXPECT_LE(std::abs(inkOf(w.edit->grab().toImage()).width() -
                       inkOf(reference.grab().toImage()).width()),
              1);
    // Disabled, the number is grey.
    w.edit->setEnabled(false);
    const QImage disabled = w.edit->grab().toImage();
    // Starts at white and goes down to the darkest pixel found. Text painted in black would bring
    // it close to 0, so a result above 60 shows that the number is greyed.
    int darkest = 255;
    for (int y = 0; y < disabled.height(); ++y) {
        for (int x = 2; x < disabled.width() - 2; ++x) {
            darkest = std::min(darkest, qGray(disabled.pixel(x, y)));
        }
    }
    EXPECT_GT(darkest, 60);
}

// Any sequence of keys, allowed or not, leaves a well-formed number: an
// optional leading minus sign, digits, at most one separator with no more than
// Decimals digits after it, and nothing else; read as a plain number it is the
// edit's value.
TEST(NumEditPropertyTest, RandomKeysKeepAWellFormedNumber) {
    Window w;
    // Wide enough that the limit of a full box hardly cuts in and the sign and decimal rules do
    // the work.
    w.edit->setFixedWidth(600);
    // Repeated entries make a token more likely: the minus sign stands 3 times among 36, about one
    // key in twelve, and separators, backspace and S are doubled.
    const QString pool = QStringLiteral("0123456789,.-,.--a x+\b\b\r\x01\x03\x16\x18\x1aLRHEDSS");
    // A fixed seed, so a failure comes again with the same standard library; how the distributions
    // map the numbers is left to each library.
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(pool.size()) - 1);
    std::uniform_int_distribution<int> length(1, 24);
    std::uniform_int_distribution<int> decimals(0, 4);
    constexpr int kSequences = 20000;
    for (int n = 0; n < kSequences; ++n) {
        const QChar separator = n % 2 == 0 ? QChar(u',') : QChar(u'.');
        SeparatorScope scope(separator);
        w.edit->setDecimals(decimals(random));
        w.edit->setText(QString());
        QString keys;
        for (int k = length(random); k > 0; --k) {
            keys += pool[pick(random)];
        }
        // The clipboard is not cleared between sequences, so a paste may bring in what an earlier
        // one copied, even with the other separator. A failing sequence that pastes may therefore
        // behave differently when replayed alone.
        for (const QChar key : keys) {
            press(w.edit, key);
        }
        const QString text = w.edit->text();
        const long double value = w.edit->Value();
        const qsizetype at = text.indexOf(separator);
        qsizetype decimalDigits = 0;
        // Without a separator `at` is -1 and the loop does not run; otherwise the digits of the
        // whole part would be counted. For "12,34" `at` is 2 and the count 2.
        for (qsizetype i = at + 1; at >= 0 && i < text.size(); ++i) {
            decimalDigits += text[i].isDigit() ? 1 : 0;
        }
        // Admits unfinished input: an empty text, a lone minus sign, a lone separator or both. The
        // separator is escaped because a bare full stop would match any character.
        const QRegularExpression wellFormed(
            QStringLiteral("^-?[0-9]*(%1[0-9]*)?$").arg(QRegularExpression::escape(separator)));
        QString plain = text;
        plain.replace(separator, u'.');
        if (plain.startsWith(u'-')) {
            plain.remove(0, 1);
        }
        bool ok = false;
        const double magnitude = plain.isEmpty() || plain == QStringLiteral(".")
                                     ? 0.0
                                     : QLocale::c().toDouble(plain, &ok);
        // The sign is checked apart from the magnitude: a negative value needs the leading minus
        // sign, but "-" and "-0" are allowed to read as zero.
        const bool readsBack = (plain.isEmpty() || plain == QStringLiteral(".") || ok) &&
                               static_cast<double>(std::fabs(value)) == magnitude &&
                               (value >= 0 || text.startsWith(u'-'));
        if (!std::isfinite(value) || decimalDigits > w.edit->Decimals() ||
            !wellFormed.match(text).hasMatch() || !readsBack) {
            ADD_FAILURE() << "keys " << keys.toStdString() << " gave \"" << text.toStdString()
                          << "\" with " << w.edit->Decimals() << " decimals";
            // Ends at the first failing sequence, so the report shows one set of keys instead of
            // thousands.
            return;
        }
    }
}

// Characters no rule takes, which the line edit itself would insert as they
// are: format characters (the soft hyphen, the zero-width joiner), a character
// beyond 16 bits, a digit typed with Alt. Each beeps and leaves the text (the
// soft hyphen was found by fuzz_num_edit).
TEST(NumEditKeysTest, CharactersNoRuleTakesAreRefused) {
    Window w;
    SeparatorScope scope(u',');
    w.edit->setDecimals(2);
    w.edit->setText(QStringLiteral("12,3"));
    // One decimal of two is used and the caret is at the end, so a plain 5 would be taken here:
    // the Alt+5 case fails because of Alt and not for lack of room.
    w.edit->setCursorPosition(4);
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
    };
    const Case cases[] = {
        {"soft hyphen", 0, Qt::NoModifier, QString(QChar(0x00AD))},
        {"zero-width joiner", 0, Qt::NoModifier, QString(QChar(0x200D))},
        {"right-to-left mark", 0, Qt::NoModifier, QString(QChar(0x200F))},
        {"emoji", 0, Qt::NoModifier, QString::fromUtf8("\xF0\x9F\x98\x80")},
        {"Alt+5", Qt::Key_5, Qt::AltModifier, QStringLiteral("5")},
    };
    for (const Case& c : cases) {
        const int beeps = ui::beepCount();
        // Built by hand, because press() takes a single 16-bit character without modifiers. The
        // emoji is two such units in one event, and it must beep once, not twice.
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, c.text);
        QApplication::sendEvent(w.edit, &press);
        EXPECT_EQ(w.edit->text(), QStringLiteral("12,3")) << c.name;
        EXPECT_EQ(ui::beepCount(), beeps + 1) << c.name;
    }
}

}  // namespace
}  // namespace velna::frame
