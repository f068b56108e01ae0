/*
 * Keeps an amount as a number and rewrites the line edit's text from it whenever the value, a
 * setting or the focus changes. Typing alters only the text: the number follows when the focus
 * leaves, so value() read in mid-typing still gives the earlier amount. Parsing and both ways of
 * printing share one set of separators, held per edit.
 */
#include "platform/ui/CurrencyEdit.h"

#include "platform/report/Format.h"
#include "platform/ui/Application.h"
#include "platform/ui/Beep.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include <cmath>

namespace velna::ui {

CurrencyEdit::CurrencyEdit(QWidget* parent) : QLineEdit(parent), format_(formatSettings()) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setFormatSettings(format_);
}

void CurrencyEdit::setFormatSettings(const report::FormatSettings& settings) {
    format_ = settings;
    const QString sep = QRegularExpression::escape(QString(format_.decimalSeparator));
    // With "," and two places this accepts "-12,34", and also "", "-" and "12,", which a user
    // passes through while typing. The separator is escaped because a bare "." would match any
    // character.
    const QString pattern =
        decimalPlaces_ > 0 ? QStringLiteral("-?\\d*(%1\\d{0,%2})?").arg(sep).arg(decimalPlaces_)
                           : QStringLiteral("-?\\d*");
    setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), this));
    refresh();
}

void CurrencyEdit::setValue(double value) {
    value_ = std::isfinite(value) ? value : 0;
    refresh();
}

void CurrencyEdit::setValueText(const QString& text) {
    setValue(parse(text));
}

void CurrencyEdit::setDecimalPlaces(int places) {
    decimalPlaces_ = std::max(0, places);
    // The validator's pattern contains the number of places, so it has to be rebuilt.
    setFormatSettings(format_);
}

void CurrencyEdit::setDisplayFormat(const QString& mask) {
    displayFormat_ = mask;
    refresh();
}

void CurrencyEdit::setZeroEmpty(bool on) {
    zeroEmpty_ = on;
    refresh();
}

QString CurrencyEdit::displayText() const {
    if (value_ == 0 && zeroEmpty_) {
        return {};
    }
    return report::formatNumber(value_, displayFormat_, format_);
}

QString CurrencyEdit::editText() const {
    if (value_ == 0) {
        return zeroEmpty_ ? QString() : QStringLiteral("0");
    }
    // The plain number with no more decimals than may be typed, trailing zeros dropped.
    QString text = QString::number(value_, 'f', decimalPlaces_);
    // Zeros are dropped only behind a point: with no decimal places "100" would otherwise shrink
    // to "1". With two places, 12.50 becomes "12.5" and 12.00 becomes "12".
    if (text.contains(u'.')) {
        while (text.endsWith(u'0')) {
            text.chop(1);
        }
        if (text.endsWith(u'.')) {
            text.chop(1);
        }
    }
    text.replace(u'.', format_.decimalSeparator);
    return text;
}

double CurrencyEdit::parse(const QString& text) const {
    QString plain = text.trimmed();
    // Thousands separators go first. With "." for thousands and "," for decimals, "1.234,5"
    // becomes "1234,5" and then "1234.5"; the other order would strip the new decimal point too
    // and give 12345.
    plain.remove(format_.thousandSeparator);
    plain.replace(format_.decimalSeparator, u'.');
    bool ok = false;
    const double v = QLocale::c().toDouble(plain, &ok);
    return ok && std::isfinite(v) ? v : 0;
}

void CurrencyEdit::refresh() {
    QLineEdit::setText(hasFocus() ? editText() : displayText());
}

void CurrencyEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::setText(editText());
    QLineEdit::focusInEvent(event);
    selectAll();
}

void CurrencyEdit::focusOutEvent(QFocusEvent* event) {
    // The typed text must be read before the display text replaces it below, since a display
    // format may round.
    value_ = parse(text());
    QLineEdit::focusOutEvent(event);
    QLineEdit::setText(displayText());
    // A focus that only leaves with its window (a dialog, another program) or
    // to a pop-up comes back to the same field: that is no exit.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) {
        emit exited();
    }
}

void CurrencyEdit::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    if (typed == QStringLiteral(".") || typed == QStringLiteral(",")) {
        // Either key types the system's separator.
        const QString sep(format_.decimalSeparator);
        // A second separator is refused unless the selection holds the first one, which insert()
        // then replaces.
        if (decimalPlaces_ == 0 || (text().contains(sep) && !selectedText().contains(sep))) {
            beep();
            return;
        }
        insert(sep);
        return;
    }
    QLineEdit::keyPressEvent(event);
}

}  // namespace velna::ui
