#pragma once

#include "platform/report/FormatSettings.h"

#include <QLineEdit>

#include <functional>

namespace velna::frame {

// TNumEdit: a single-line edit for a decimal number with a fixed number of
// decimals. While it has the focus it shows the plain number ("1234,50") and
// filters every key so that only a well-formed number can be typed: digits, one
// decimal separator ("," and "." both give the system's), the minus key
// toggling the sign, no more than Decimals decimals, nothing in front of a minus
// sign. Refused keys beep through velna::ui::beep(). Without the focus it paints
// the number itself, with thousands separators when ShowSeparator is on, aligned
// as Alignment says. Leaving it checks MinValue <= Value <= MaxValue (no range
// when both are 0): out of range it calls OnOutOfRange (or beeps), selects the
// text and keeps the focus.
//
// The text is the only store of the value: Value() parses it, setValue()
// rewrites it. Separators come from velna::ui::formatSettings().
//
// Events: one handler each, called with the edit as sender through the ui
// layer's guard (a failure is shown and ends that handler only):
//   setOnEnter      the field takes the focus (its text is then the plain text,
//                   and all of it is selected afterwards);
//   setOnExit       the field gives the focus up with its value in range;
//   setOnOutOfRange the field is left with its value out of range;
//   setOnKeyDown    every key, before the key rules; setting the key to 0
//                   consumes it. A window that acts on Enter does it here: the
//                   field itself refuses Enter with a beep.
// The edit's own signals (textChanged, ...) stay as in any QLineEdit.
class TNumEdit : public QLineEdit {
    Q_OBJECT

  public:
    using TNotifyEvent = std::function<void(QObject* Sender)>;
    using TKeyEvent = std::function<void(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift)>;

    explicit TNumEdit(QWidget* owner = nullptr);

    // The number in the text: its digits and its first decimal separator, every
    // other character skipped, negative when the text begins with "-". Never
    // throws: an empty text or a lone "-" is 0, a number too large for the type
    // reads as the largest one.
    long double Value() const;
    // Rewrites the text as the plain text of the value (selected when the
    // field has the focus).
    void setValue(long double value);

    int Decimals() const { return FDecimals; }
    // 0 to 255; rewrites the text from the current value.
    void setDecimals(int decimals);

    // Qt::AlignLeft, Qt::AlignRight (the default) or Qt::AlignHCenter.
    Qt::Alignment Alignment() const { return FAlignment; }
    void setAlignment(Qt::Alignment alignment);

    bool ShowSeparator() const { return FShowSeparator; }
    void setShowSeparator(bool show);

    long double MinValue() const { return FMinValue; }
    void setMinValue(long double value) { FMinValue = value; }
    long double MaxValue() const { return FMaxValue; }
    void setMaxValue(long double value) { FMaxValue = value; }

    void setOnEnter(TNotifyEvent handler) { FOnEnter = std::move(handler); }
    void setOnExit(TNotifyEvent handler) { FOnExit = std::move(handler); }
    void setOnOutOfRange(TNotifyEvent handler) { FOnOutOfRange = std::move(handler); }
    void setOnKeyDown(TKeyEvent handler) { FOnKeyDown = std::move(handler); }

    // The value as typed (fixed point, Decimals decimals, no thousands
    // separators) and as shown without the focus (with them).
    QString plainText() const;
    QString separatedText() const;

    // The width the edit needs to show `text` whole in its font, frame and
    // margins included: typing stops only when a text wider than that would
    // follow.
    int widthFor(const QString& text) const;

    // The one formatting and the one parse of the edit, 20 significant digits.
    static QString formatNumber(long double value, int decimals, bool thousands,
                                const report::FormatSettings& settings);
    static long double parseNumber(QStringView text, QChar decimalSeparator);

    // The key rules for one typed character: may change the text and the caret
    // and returns the character to hand to the edit, or a null QChar when the
    // character is dropped. Backspace is 8; copy, paste and cut are 3, 22, 24.
    QChar KeyPress(QChar Key);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QChar decimalSeparator() const;
    qsizetype selStart() const;
    bool allSelected() const;
    bool inRange() const;
    // The width the text may take before typing stops.
    int roomForText() const;
    void handToEdit(QChar key);
    void insertFitting(QChar key);
    void pasteTyped();
    void runEvent(const TNotifyEvent& handler);

    Qt::Alignment FAlignment = Qt::AlignRight;
    int FDecimals = 2;
    long double FMaxValue = 0;
    long double FMinValue = 0;
    bool FShowSeparator = true;
    TNotifyEvent FOnOutOfRange;
    TNotifyEvent FOnEnter;
    TNotifyEvent FOnExit;
    TKeyEvent FOnKeyDown;
    // The character the key rules are working on.
    QChar FKey;
    // True from the enter handling to the exit handling: a focus that only
    // leaves with its window (another application, a pop-up) or comes back after
    // the range check took it back is no new visit to the field.
    bool entered_ = false;
    bool reclaiming_ = false;
    bool selectAfterPress_ = false;
};

}  // namespace velna::frame
