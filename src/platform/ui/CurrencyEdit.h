#pragma once

#include "platform/report/FormatSettings.h"

#include <QLineEdit>
#include <QString>

namespace velna::ui {

// A single-line edit for an amount: while it has the focus it shows the plain
// number for typing (digits, one decimal separator, a leading minus sign, at
// most `decimalPlaces()` decimals; "," and "." both type the system's
// separator); without the focus it shows the value through a display format
// ("0" prints it rounded to a whole number), and nothing at all for 0 when
// zero-empty is on. The value is kept exactly as typed, whatever the display.
class CurrencyEdit : public QLineEdit {
    Q_OBJECT

  public:
    explicit CurrencyEdit(QWidget* parent = nullptr);

    double value() const { return value_; }
    void setValue(double value);
    // Sets the value from a text as the user would type it; a text that is not
    // a number sets 0.
    void setValueText(const QString& text);

    int decimalPlaces() const { return decimalPlaces_; }
    void setDecimalPlaces(int places);
    QString displayFormat() const { return displayFormat_; }
    void setDisplayFormat(const QString& mask);
    bool zeroEmpty() const { return zeroEmpty_; }
    void setZeroEmpty(bool on);
    void setFormatSettings(const report::FormatSettings& settings);

  signals:
    // The focus moved on from the edit to another control of its window, after
    // its value has been taken from the text and the text reformatted: the
    // place for a window's exit validation.
    void exited();

  protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QString displayText() const;
    QString editText() const;
    double parse(const QString& text) const;
    void refresh();

    double value_ = 0;
    int decimalPlaces_ = 2;
    QString displayFormat_ = QStringLiteral("0");
    bool zeroEmpty_ = true;
    report::FormatSettings format_;
};

}  // namespace velna::ui
