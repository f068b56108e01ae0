#include "frame/NumEdit.h"

#include "platform/ui/Application.h"
#include "platform/ui/Beep.h"
#include "platform/ui/Guard.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <string>

namespace velna::frame {

namespace {

// The edit works to 20 significant digits, the most the extended type holds.
constexpr int kPrecision = 20;

// The gap QLineEdit keeps between its contents rectangle and its text on
// either side; the painted text keeps it too, so it does not move when the
// focus comes or goes.
constexpr int kHorizontalMargin = 2;

constexpr QChar kBackspace(8);
constexpr QChar kCopy(3);
constexpr QChar kPaste(22);
constexpr QChar kCut(24);

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Rounds a string of decimal digits half up at index `cut`, the digits from
// there on turning to zeros; returns true when the carry runs off the front.
bool roundDigits(std::string& digits, std::size_t cut) {
    if (cut >= digits.size()) {
        return false;
    }
    const bool up = digits[cut] >= '5';
    std::fill(digits.begin() + static_cast<std::ptrdiff_t>(cut), digits.end(), '0');
    if (!up) {
        return false;
    }
    for (std::size_t i = cut; i-- > 0;) {
        if (digits[i] == '9') {
            digits[i] = '0';
        } else {
            ++digits[i];
            return false;
        }
    }
    return true;
}

// The character a key gives to an edit, as the system's keyboard translation
// makes it: printable text, Backspace 8, Enter 13, Escape 27, Ctrl with a
// letter its control character (Ctrl+C 3, Ctrl+V 22, Ctrl+X 24, ...). Keys that
// give none (arrows, Home, End, Delete, function keys, Alt combinations) return
// a null QChar and reach the edit unfiltered.
QChar characterOf(const QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods & (Qt::AltModifier | Qt::MetaModifier)) {
        return {};
    }
    const int key = event->key();
    if (mods & Qt::ControlModifier) {
        if (key >= Qt::Key_A && key <= Qt::Key_Z) {
            return QChar(static_cast<char16_t>(key - Qt::Key_A + 1));
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            return QChar(10);
        }
        if (key == Qt::Key_Backspace) {
            return QChar(127);
        }
        return {};
    }
    switch (key) {
        case Qt::Key_Backspace:
            return kBackspace;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return QChar(13);
        case Qt::Key_Escape:
            return QChar(27);
        default:
            break;
    }
    const QString text = event->text();
    if (text.size() == 1 && text.front().isPrint()) {
        return text.front();
    }
    return {};
}

}  // namespace

TNumEdit::TNumEdit(QWidget* owner) : QLineEdit(owner) {
    QLineEdit::setAlignment(FAlignment | Qt::AlignVCenter);
    // The system's edit takes no dropped text; a drop would bypass the key rules.
    setAcceptDrops(false);
}

QString TNumEdit::formatNumber(long double value, int decimals, bool thousands,
                               const report::FormatSettings& settings) {
    if (!std::isfinite(value)) {
        value = 0;
    }
    decimals = std::clamp(decimals, 0, 255);
    // The value to 20 significant digits, then rounded half away from zero to
    // the decimals (1234.5 with none is 1235; 2.675, held as 2.67499..., is
    // 2.6750... to 20 digits and so 2.68 with two, as a reader expects).
    // to_chars, unlike printf, ignores the process locale Qt sets from the
    // environment.
    char scientific[64];
    const auto written = std::to_chars(scientific, scientific + sizeof scientific, value,
                                       std::chars_format::scientific, kPrecision - 1);
    const std::string text(scientific, written.ec == std::errc{} ? written.ptr : scientific);
    const std::size_t e = text.find('e');
    if (e == std::string::npos) {
        return formatNumber(0, decimals, thousands, settings);
    }
    bool negative = text.front() == '-';
    std::string mantissa;
    for (std::size_t i = 0; i < e; ++i) {
        if (text[i] >= '0' && text[i] <= '9') {
            mantissa += text[i];
        }
    }
    const int exponent = std::stoi(text.substr(e + 1));
    std::string digits;
    std::size_t integerLength = 1;
    if (exponent >= 0) {
        integerLength = static_cast<std::size_t>(exponent) + 1;
        digits = mantissa;
        if (digits.size() < integerLength) {
            digits.append(integerLength - digits.size(), '0');
        }
    } else {
        digits = std::string(static_cast<std::size_t>(-exponent), '0') + mantissa;
    }
    const std::size_t wanted = integerLength + static_cast<std::size_t>(decimals);
    if (digits.size() > wanted) {
        if (roundDigits(digits, wanted)) {
            digits.insert(digits.begin(), '1');
            ++integerLength;
        }
        digits.resize(integerLength + static_cast<std::size_t>(decimals));
    } else {
        digits.append(wanted - digits.size(), '0');
    }
    if (digits.find_first_not_of('0') == std::string::npos) {
        negative = false;  // -0.001 with two decimals is 0,00, not -0,00
    }

    QString out;
    out.reserve(static_cast<qsizetype>(digits.size() + digits.size() / 3 + 2));
    if (negative) {
        out += u'-';
    }
    for (std::size_t i = 0; i < integerLength; ++i) {
        if (thousands && i > 0 && (integerLength - i) % 3 == 0) {
            out += settings.thousandSeparator;
        }
        out += QLatin1Char(digits[i]);
    }
    if (decimals > 0) {
        out += settings.decimalSeparator;
        out += QLatin1StringView(digits.data() + integerLength, digits.size() - integerLength);
    }
    return out;
}

long double TNumEdit::parseNumber(QStringView text, QChar decimalSeparator) {
    std::string number = "0";
    bool separator = false;
    for (QChar c : text) {
        if (isDigit(c)) {
            number += static_cast<char>(c.unicode());
        } else if (c == decimalSeparator && !separator) {
            number += '.';
            separator = true;
        }
    }
    long double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        // Too many digits before the separator for the type, or a fraction too
        // small for it: the nearest value it holds.
        const std::size_t point = number.find('.');
        const std::string integer = number.substr(0, point);
        value = integer.find_first_not_of('0') == std::string::npos ? 0.0L : LDBL_MAX;
    }
    if (number != "0" && text.startsWith(u'-')) {
        value = -value;
    }
    return value;
}

QChar TNumEdit::decimalSeparator() const {
    return ui::formatSettings().decimalSeparator;
}

QString TNumEdit::plainText() const {
    return formatNumber(Value(), FDecimals, false, ui::formatSettings());
}

QString TNumEdit::separatedText() const {
    return formatNumber(Value(), FDecimals, true, ui::formatSettings());
}

long double TNumEdit::Value() const {
    return parseNumber(text(), decimalSeparator());
}

void TNumEdit::setValue(long double value) {
    setText(formatNumber(value, FDecimals, false, ui::formatSettings()));
    if (hasFocus()) {
        selectAll();
    }
    update();
}

void TNumEdit::setDecimals(int decimals) {
    const long double value = Value();
    FDecimals = std::clamp(decimals, 0, 255);
    setValue(value);
}

void TNumEdit::setAlignment(Qt::Alignment alignment) {
    if (alignment & Qt::AlignHCenter) {
        FAlignment = Qt::AlignHCenter;
    } else if (alignment & Qt::AlignRight) {
        FAlignment = Qt::AlignRight;
    } else {
        FAlignment = Qt::AlignLeft;
    }
    QLineEdit::setAlignment(FAlignment | Qt::AlignVCenter);
    update();
}

void TNumEdit::setShowSeparator(bool show) {
    FShowSeparator = show;
    update();
}

qsizetype TNumEdit::selStart() const {
    return hasSelectedText() ? selectionStart() : cursorPosition();
}

bool TNumEdit::allSelected() const {
    // As the system's edit counts it: an empty text is all selected.
    return selectedText().size() == text().size();
}

QChar TNumEdit::KeyPress(QChar Key) {
    FKey = Key;
    if (FKey.isNull()) {
        return FKey;
    }
    const QChar separator = decimalSeparator();

    // Validation.
    if (FKey == u',' || FKey == u'.') {
        FKey = separator;
    }
    const bool allowed = isDigit(FKey) || FKey == u',' || FKey == u'-' || FKey == u'.' ||
                         FKey == kBackspace || FKey == kCopy || FKey == kPaste || FKey == kCut;
    if (!allowed) {
        ui::beep();
        return {};
    }
    // Nothing goes in front of a minus sign, also one that stands alone or
    // before a zero (the value then reads 0, not negative).
    if (text().startsWith(u'-') && selStart() == 0 && !hasSelectedText() && FKey != u'-') {
        ui::beep();
        return {};
    }
    if (FKey == separator && FDecimals == 0) {
        ui::beep();
        return {};
    }

    // The minus key toggles the sign, keeping the caret where it was among the
    // digits; over a full selection it replaces the text like any character.
    if (FKey == u'-' && !allSelected()) {
        const qsizetype caret = selStart();
        const qsizetype before = text().size();
        const long double value = Value();
        if (value > 0) {
            setText(u'-' + text());
        } else if (value < 0) {
            setText(text().mid(1));
        }
        setCursorPosition(static_cast<int>(std::max<qsizetype>(0, caret + text().size() - before)));
        return {};
    }

    if (FKey == separator) {
        const qsizetype at = text().indexOf(separator);
        if (at >= 0 && !allSelected()) {
            // A second separator only moves the caret to the first one.
            setCursorPosition(static_cast<int>(at + 1));
            return {};
        }
        if (!allSelected() && selStart() + FDecimals < text().size()) {
            // What follows the new separator may hold Decimals digits at most.
            const qsizetype caret = selStart();
            QString kept = text();
            if (caret == 0 && hasSelectedText() && kept.startsWith(u'-')) {
                // The selection held the minus sign, which the separator
                // replaces: it never ends up behind the separator.
                kept.remove(0, 1);
            }
            setText(kept.left(caret + FDecimals));
            setCursorPosition(static_cast<int>(caret));
        }
    }

    // The decimals are full: the last one gives way to a character typed among
    // them; at the end of the text only Backspace goes on.
    const qsizetype at = text().indexOf(separator);
    if (at >= 0 && selStart() > at && text().size() - at - 1 >= FDecimals && !hasSelectedText()) {
        if (selStart() < text().size()) {
            const qsizetype caret = selStart();
            setText(text().chopped(1));
            setCursorPosition(static_cast<int>(caret));
        } else if (FKey != kBackspace) {
            ui::beep();
            return {};
        }
    }
    return FKey;
}

void TNumEdit::handToEdit(QChar key) {
    if (key.isNull()) {
        return;
    }
    if (key == kBackspace) {
        backspace();
    } else if (key == kCopy) {
        copy();
    } else if (key == kCut) {
        cut();
    } else if (key == kPaste) {
        pasteTyped();
    } else {
        insertFitting(key);
    }
}

int TNumEdit::roomForText() const {
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()
                               ->subElementRect(QStyle::SE_LineEditContents, &option, this)
                               .marginsRemoved(textMargins());
    return contents.width() - 2 * kHorizontalMargin - 1;
}

int TNumEdit::widthFor(const QString& text) const {
    return width() - roomForText() + fontMetrics().horizontalAdvance(text);
}

void TNumEdit::insertFitting(QChar key) {
    // Typing stops when the text fills the box: the edit does not scroll.
    QString after = text();
    const qsizetype from = selStart();
    after.replace(from, selectedText().size(), key);
    if (fontMetrics().horizontalAdvance(after) > roomForText()) {
        return;
    }
    insert(QString(key));
}

void TNumEdit::pasteTyped() {
    // Pasted text goes through the key rules one character at a time, as if
    // typed, so the clipboard cannot put a malformed number into the field.
    const QString pasted = QGuiApplication::clipboard()->text();
    const qsizetype limit = std::min<qsizetype>(pasted.size(), maxLength());
    for (qsizetype i = 0; i < limit; ++i) {
        const QChar c = pasted[i];
        if (c.isPrint()) {
            handToEdit(KeyPress(c));
        }
    }
}

void TNumEdit::runEvent(const TNotifyEvent& handler) {
    if (handler) {
        ui::guarded(window(), [&] { handler(this); });
    }
}

void TNumEdit::keyPressEvent(QKeyEvent* event) {
    if (FOnKeyDown) {
        int key = event->key();
        ui::guarded(window(), [&] { FOnKeyDown(this, key, event->modifiers()); });
        if (key == 0) {
            event->accept();
            return;
        }
    }
    const QChar key = characterOf(event);
    if (key.isNull()) {
        if (event->matches(QKeySequence::Paste)) {
            pasteTyped();
            event->accept();
            return;
        }
        // A character the rules do not take (a format character such as the
        // soft hyphen or a zero-width joiner, one beyond 16 bits, one typed
        // with Alt): the line edit would insert it as it is.
        if (const QString text = event->text();
            !text.isEmpty() && text.front().category() != QChar::Other_Control) {
            ui::beep();
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
        return;
    }
    handToEdit(KeyPress(key));
    event->accept();
}

bool TNumEdit::inRange() const {
    if (FMinValue == 0 && FMaxValue == 0) {
        return true;
    }
    const long double value = Value();
    return FMinValue <= value && value <= FMaxValue;
}

void TNumEdit::focusInEvent(QFocusEvent* event) {
    if (entered_) {
        QLineEdit::focusInEvent(event);
        return;
    }
    entered_ = true;
    setText(plainText());
    QLineEdit::focusInEvent(event);
    runEvent(FOnEnter);
    selectAll();
    selectAfterPress_ = event->reason() == Qt::MouseFocusReason;
}

void TNumEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    const Qt::FocusReason reason = event->reason();
    if (!entered_ || reclaiming_ || reason == Qt::ActiveWindowFocusReason ||
        reason == Qt::PopupFocusReason) {
        update();
        return;
    }
    if (inRange() || !isVisible() || !isEnabled()) {
        entered_ = false;
        update();
        runEvent(FOnExit);
        return;
    }
    if (FOnOutOfRange) {
        runEvent(FOnOutOfRange);
    } else {
        ui::beep();
    }
    reclaiming_ = true;
    setFocus(Qt::OtherFocusReason);
    reclaiming_ = false;
    selectAll();
}

void TNumEdit::mousePressEvent(QMouseEvent* event) {
    QLineEdit::mousePressEvent(event);
    if (selectAfterPress_ && event->button() == Qt::LeftButton) {
        selectAll();
    }
    selectAfterPress_ = false;
}

void TNumEdit::mouseReleaseEvent(QMouseEvent* event) {
    // The middle button pastes the X11 selection without any key rule.
    if (event->button() == Qt::MiddleButton) {
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void TNumEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (QAction* action : menu->actions()) {
        if (action->objectName() == QLatin1String("edit-paste")) {
            action->disconnect();
            connect(action, &QAction::triggered, this,
                    [this] { ui::guarded(window(), [this] { pasteTyped(); }); });
        }
    }
    menu->popup(event->globalPos());
}

void TNumEdit::paintEvent(QPaintEvent* event) {
    if (hasFocus()) {
        QLineEdit::paintEvent(event);
        return;
    }
    // Without the focus the number is painted separated and aligned, inside the
    // same frame and at the same height as the edit draws its text.
    QPainter canvas(this);
    QStyleOptionFrame option;
    initStyleOption(&option);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &canvas, this);
    const QRect rect = style()
                           ->subElementRect(QStyle::SE_LineEditContents, &option, this)
                           .marginsRemoved(textMargins());
    const QString shown = FShowSeparator ? separatedText() : plainText();
    canvas.setFont(font());
    canvas.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    const QFontMetrics metrics(font());
    const int width = metrics.horizontalAdvance(shown);
    const int right = rect.x() + rect.width();
    int x = rect.x() + kHorizontalMargin;
    if (FAlignment == Qt::AlignRight) {
        x = right - width - kHorizontalMargin - 1;
    } else if (FAlignment == Qt::AlignHCenter) {
        x = (rect.x() + right - width) / 2;
    }
    const int top = rect.y() + (rect.height() - metrics.height() + 1) / 2;
    canvas.setClipRect(rect);
    canvas.drawText(x, top + metrics.ascent(), shown);
}

}  // namespace velna::frame
