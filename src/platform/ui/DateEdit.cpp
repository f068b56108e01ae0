#include "platform/ui/DateEdit.h"

#include "platform/data/TextValues.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Messages.h"

#include <QCalendarWidget>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace velna::ui {

namespace {

constexpr int kButtonWidth = 17;

// The parts of the mask: where each starts in the text and how long it is.
struct Part {
    int start;
    int length;
};
constexpr Part kDay{0, 2};
constexpr Part kMonth{3, 2};
constexpr Part kYear{6, 4};
constexpr Part kHour{11, 2};
constexpr Part kMinute{14, 2};
constexpr Part kSecond{17, 2};

QString maskOf(DateEdit::Kind kind) {
    // '0': a digit that may be left blank, so a part can be closed early; the
    // blanks show as underscores.
    return kind == DateEdit::Kind::Date ? QStringLiteral("00/00/0000;_")
                                        : QStringLiteral("00/00/0000 00:00:00;_");
}

QString patternOf(DateEdit::Kind kind) {
    return kind == DateEdit::Kind::Date ? QStringLiteral("dd/mm/aaaa")
                                        : QStringLiteral("dd/mm/aaaa hh:mm:ss");
}

// The digits typed into one part, or none when the text is too short for it.
std::optional<QString> digitsOf(const QString& text, Part part) {
    if (text.size() < part.start + part.length) {
        return std::nullopt;
    }
    QString digits;
    for (const QChar c : QStringView(text).mid(part.start, part.length)) {
        if (c >= u'0' && c <= u'9') {
            digits += c;
        }
    }
    return digits;
}

// The local date-time of a day and a time of the clock, as the stored values
// are built: a time a change to daylight saving skipped (a whole date where
// the change came at midnight) is no invalid value.
QDateTime localDateTime(QDate date, QTime time) {
    return data::localDateTime(date.year(), date.month(), date.day(), time.hour(), time.minute(),
                               time.second(), time.msec())
        .value_or(QDateTime());
}

}  // namespace

DateEdit::DateEdit(Kind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
    text_ = new QLineEdit(this);
    text_->setObjectName(QStringLiteral("text"));
    text_->setInputMask(maskOf(kind));
    text_->setTextMargins(0, 0, kButtonWidth, 0);
    text_->installEventFilter(this);
    setFocusProxy(text_);
    setFocusPolicy(text_->focusPolicy());

    button_ = new QToolButton(text_);
    button_->setObjectName(QStringLiteral("dropDown"));
    button_->setArrowType(Qt::DownArrow);
    button_->setFocusPolicy(Qt::NoFocus);
    button_->setCursor(Qt::ArrowCursor);
    button_->setToolTip(QStringLiteral("Calendário (F4)"));
    button_->setAccessibleName(QStringLiteral("Calendário"));
    connect(button_, &QToolButton::clicked, this, &DateEdit::showCalendar);

    popup_ = new QFrame(this, Qt::Popup);
    popup_->setObjectName(QStringLiteral("calendarPopup"));
    popup_->setFrameStyle(QFrame::Box | QFrame::Plain);
    auto* layout = new QVBoxLayout(popup_);
    layout->setContentsMargins(1, 1, 1, 1);
    calendar_ = new QCalendarWidget(popup_);
    calendar_->setObjectName(QStringLiteral("calendar"));
    calendar_->setGridVisible(true);
    // Month and day names in Portuguese whatever the process's locale; the
    // calendar's own locale only, nothing of the host's changes.
    calendar_->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    calendar_->setFirstDayOfWeek(Qt::Sunday);
    layout->addWidget(calendar_);
    connect(calendar_, &QCalendarWidget::clicked, this, [this](QDate day) {
        popup_->hide();
        const QTime time = calendarKeepsTime_ && value_.isValid() ? value_.time() : QTime(0, 0);
        setDateTime(localDateTime(day, kind_ == Kind::Date ? QTime(0, 0) : time));
        text_->setFocus(Qt::PopupFocusReason);
    });
    connect(calendar_, &QCalendarWidget::activated, calendar_, &QCalendarWidget::clicked);

    setDateTime(localDateTime(QDate::currentDate(), QTime(0, 0)));
    placeChildren();
}

void DateEdit::setDate(QDate date) {
    setDateTime(localDateTime(date, kind_ == Kind::Date ? QTime(0, 0) : value_.time()));
}

void DateEdit::setDateTime(const QDateTime& value) {
    QDateTime wanted = value;
    if (kind_ == Kind::Date && wanted.isValid()) {
        wanted = localDateTime(wanted.date(), QTime(0, 0));
    } else if (wanted.isValid()) {
        // The edit shows whole seconds; it holds what it shows.
        wanted = wanted.addMSecs(-wanted.time().msec());
    }
    const bool changed = wanted != value_;
    value_ = wanted;
    text_->setText(format(value_, kind_));
    if (changed) {
        emit dateTimeChanged(value_);
    }
}

QString DateEdit::format(const QDateTime& value, Kind kind) {
    if (!value.isValid()) {
        return {};
    }
    return value.toString(kind == Kind::Date ? QStringLiteral("dd/MM/yyyy")
                                             : QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

std::optional<QDateTime> DateEdit::parse(const QString& text, Kind kind) {
    const auto day = digitsOf(text, kDay);
    const auto month = digitsOf(text, kMonth);
    const auto year = digitsOf(text, kYear);
    if (!day || !month || !year || day->isEmpty() || month->isEmpty()) {
        return std::nullopt;
    }
    int fullYear = 0;
    if (year->size() == 4) {
        fullYear = year->toInt();
    } else if (year->size() == 2) {
        fullYear = 2000 + year->toInt();  // a two-digit year is of this century
    } else {
        return std::nullopt;
    }
    const QDate date(fullYear, month->toInt(), day->toInt());
    if (!date.isValid() || fullYear < 1) {
        return std::nullopt;
    }
    if (kind == Kind::Date) {
        return localDateTime(date, QTime(0, 0));
    }
    int clock[3] = {0, 0, 0};
    const Part parts[3] = {kHour, kMinute, kSecond};
    for (int i = 0; i < 3; ++i) {
        const auto digits = digitsOf(text, parts[i]);
        // A part left blank, or a text that ends with the date, is zero.
        clock[i] = digits && !digits->isEmpty() ? digits->toInt() : 0;
    }
    const QTime time(clock[0], clock[1], clock[2]);
    if (!time.isValid()) {
        return std::nullopt;
    }
    return localDateTime(date, time);
}

bool DateEdit::acceptTyped() {
    const QString shown = text_->displayText();
    if (const auto typed = parse(shown, kind_)) {
        setDateTime(*typed);
        return true;
    }
    QString typed = text_->text();
    typed.remove(u'_');
    const bool blank = !typed.contains(QRegularExpression(QStringLiteral("[0-9]")));
    const QString kindText = kind_ == Kind::Date ? QStringLiteral("uma data válida")
                                                 : QStringLiteral("uma data e hora válidas");
    const QString message =
        blank ? QStringLiteral("Informe a data no formato %1.").arg(patternOf(kind_))
              : QStringLiteral("'%1' não é %2. Informe no formato %3.")
                    .arg(typed.trimmed(), kindText, patternOf(kind_));
    guarded(window(), [&] {
        showMessage(message, MessageKind::Error, window());
        abortSilently();
    });
    return false;
}

bool DateEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched != text_) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::FocusIn: {
            // The line edit puts the caret on the mask's first blank; a clerk
            // coming in by the keyboard types the whole date over the old one.
            static_cast<QObject*>(text_)->event(event);
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason &&
                reason != Qt::ActiveWindowFocusReason) {
                text_->selectAll();
            }
            return true;
        }
        case QEvent::FocusOut: {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reclaiming_ || reason == Qt::ActiveWindowFocusReason ||
                reason == Qt::PopupFocusReason || !isVisible() || !isEnabled()) {
                return false;
            }
            static_cast<QObject*>(text_)->event(event);
            if (!acceptTyped()) {
                // Refused: the focus stays here, the text as typed, all selected.
                reclaiming_ = true;
                text_->setFocus(Qt::OtherFocusReason);
                reclaiming_ = false;
                text_->selectAll();
            }
            return true;
        }
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_F4 && key->modifiers() == Qt::NoModifier) ||
                (key->key() == Qt::Key_Down && key->modifiers() == Qt::AltModifier)) {
                showCalendar();
                return true;
            }
            break;
        }
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void DateEdit::setAccessibleCaption(const QString& caption) {
    setAccessibleName(caption);
    text_->setAccessibleName(caption);
    button_->setAccessibleName(QStringLiteral("Calendário: %1").arg(caption));
}

void DateEdit::showCalendar() {
    if (!isEnabled()) {
        return;
    }
    // A day already typed is where the calendar opens.
    const auto typed = parse(text_->displayText(), kind_);
    calendar_->setSelectedDate(typed ? typed->date() : value_.date());
    popup_->adjustSize();
    popup_->move(mapToGlobal(QPoint(0, height())));
    popup_->show();
    calendar_->setFocus(Qt::PopupFocusReason);
}

QSize DateEdit::sizeHint() const {
    const QString widest =
        kind_ == Kind::Date ? QStringLiteral("00/00/0000") : QStringLiteral("00/00/0000 00:00:00");
    QStyleOptionFrame option;
    option.initFrom(text_);
    option.lineWidth = text_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, text_);
    // The line edit's own two-pixel gap each side, and a pixel for the caret.
    const int contents = text_->fontMetrics().horizontalAdvance(widest) + 4 + 1 + kButtonWidth;
    const QSize inner(contents, text_->sizeHint().height());
    const QSize outer =
        text_->style()->sizeFromContents(QStyle::CT_LineEdit, &option, inner, text_);
    return {std::max(outer.width(), inner.width() + 2 * option.lineWidth), inner.height()};
}

void DateEdit::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeChildren();
}

void DateEdit::placeChildren() {
    text_->setGeometry(rect());
    const int frame = 2;
    button_->setGeometry(text_->width() - kButtonWidth - frame, frame, kButtonWidth,
                         std::max(0, text_->height() - 2 * frame));
}

}  // namespace velna::ui
