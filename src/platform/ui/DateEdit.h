#pragma once

#include <QDateTime>
#include <QWidget>

#include <optional>

class QCalendarWidget;
class QFrame;
class QLineEdit;
class QToolButton;

namespace velna::ui {

// A date edit, or a date-and-time edit, with masked entry in the short date
// format: "__/__/____" (and " __:__:__" for the time). Digits fill the mask
// from where the caret stands, over the separators; a typed separator closes
// the part it stands in, so "25/02/2024", "25022024" and "5/2/2024" all give
// 25 February 2024 (or the 5th), and a two-digit year means this century.
// Blank time parts are zero.
//
// The typed text becomes the value when the focus moves on within the window
// (Tab, Enter through the form's key preview, a click elsewhere). A text that
// is no date (31/02/2024, a month 13, a part left blank) is refused: an error
// box says so, the text stays as typed, all selected, and the focus comes
// back, so a guarded click that took the focus away learns that the control
// said no. The value never changes into any other date than the one typed.
//
// One tab stop: the text box takes the focus, the drop-down button none. The
// drop-down (the button, F4 or Alt+Down) shows a calendar; a day picked there
// keeps the time part, or starts at midnight when the calendar is told not to
// keep it.
class DateEdit : public QWidget {
    Q_OBJECT

  public:
    enum class Kind { Date, DateTime };

    explicit DateEdit(Kind kind, QWidget* parent = nullptr);

    Kind kind() const { return kind_; }

    QDate date() const { return value_.date(); }
    void setDate(QDate date);
    QDateTime dateTime() const { return value_; }
    void setDateTime(const QDateTime& value);

    // Whether a day picked in the calendar keeps the value's time (the default)
    // or starts at midnight.
    void setCalendarKeepsTime(bool keep) { calendarKeepsTime_ = keep; }

    QLineEdit* lineEdit() const { return text_; }
    QCalendarWidget* calendarWidget() const { return calendar_; }
    QToolButton* dropDownButton() const { return button_; }
    // Opens the calendar below the edit.
    void showCalendar();
    // Names the edit for assistive technology: its text box by `caption`, and
    // its drop-down button as that caption's calendar.
    void setAccessibleCaption(const QString& caption);

    // The value a text as typed stands for, or none when it is no date (or no
    // date and time) of the kind. Only digits count within a part; the parts
    // are separated by "/", " " and ":" as the mask shows them.
    static std::optional<QDateTime> parse(const QString& text, Kind kind);
    // The text the edit shows for a value.
    static QString format(const QDateTime& value, Kind kind);

    // Wide enough for the whole mask and the drop-down button.
    QSize sizeHint() const override;

  signals:
    void dateTimeChanged(const QDateTime& value);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // Takes the typed text as the value; false (after the error box) when it
    // is no date.
    bool acceptTyped();
    void placeChildren();

    Kind kind_;
    QDateTime value_;
    QLineEdit* text_;
    QToolButton* button_;
    QFrame* popup_;
    QCalendarWidget* calendar_;
    bool calendarKeepsTime_ = true;
    bool reclaiming_ = false;
};

}  // namespace velna::ui
