#include "frame/C_Print_Form7.h"

#include "platform/ui/Guard.h"

#include <QFrame>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>

namespace velna::frame {

namespace {

constexpr int kButtonTop = 2;
constexpr int kButtonWidth = 65;
constexpr int kButtonHeight = 26;
constexpr QSize kGlyphSize(12, 12);

// A flat tool bar button with its caption above its glyph: no frame until the
// mouse is over it, sunken while pressed, never taking the focus (so a click
// leaves the focus where it was until the guard takes it).
class SpeedButton : public QToolButton {
  public:
    SpeedButton(QWidget* parent, const char* name, const QString& caption, const QString& hint,
                const QIcon& glyph, int left)
        : QToolButton(parent) {
        setObjectName(QLatin1String(name));
        setText(caption);
        setToolTip(hint);
        setIcon(glyph);
        setIconSize(kGlyphSize);
        setAutoRaise(true);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(left, kButtonTop, kButtonWidth, kButtonHeight);
        QFont bold = font();
        bold.setBold(true);
        setFont(bold);
        QPalette palette = this->palette();
        palette.setColor(QPalette::ButtonText, QColor(0, 0, 128));  // navy
        setPalette(palette);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        if (isEnabled() && (isDown() || underMouse())) {
            painter.drawPrimitive(QStyle::PE_PanelButtonTool, option);
        }
        const QFontMetrics metrics(font());
        const int block = metrics.height() + kGlyphSize.height();
        const int shift = isDown() ? 1 : 0;
        const int top = (height() - block) / 2 + shift;
        painter.drawItemText(QRect(shift, top, width(), metrics.height()),
                             Qt::AlignHCenter | Qt::TextShowMnemonic, palette(), isEnabled(),
                             text(), QPalette::ButtonText);
        const QPixmap glyph = icon().pixmap(kGlyphSize, devicePixelRatioF(),
                                            isEnabled() ? QIcon::Normal : QIcon::Disabled);
        painter.drawPixmap((width() - kGlyphSize.width()) / 2 + shift, top + metrics.height(),
                           glyph);
    }
};

// The buttons' glyphs, drawn here so the window needs no image files; the
// disabled state is the icon's own greyed form.
QIcon drawnGlyph(const std::function<void(QPainter&)>& draw) {
    QPixmap pixmap(kGlyphSize * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    painter.end();
    return QIcon(pixmap);
}

QIcon previewGlyph() {
    return drawnGlyph([](QPainter& p) {
        p.setPen(QPen(QColor(64, 64, 64), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 0.5, 7, 9));
        p.setPen(QPen(QColor(0, 0, 128), 1.5));
        p.setBrush(QColor(200, 225, 255));
        p.drawEllipse(QPointF(7, 6.5), 2.6, 2.6);
        p.drawLine(QPointF(9, 8.5), QPointF(11.2, 11.2));
    });
}

QIcon printGlyph() {
    return drawnGlyph([](QPainter& p) {
        p.setPen(QPen(QColor(64, 64, 64), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3.5, 0.5, 5, 4));
        p.setBrush(QColor(160, 160, 160));
        p.drawRoundedRect(QRectF(0.5, 4.5, 11, 5), 1, 1);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3.5, 7.5, 5, 4));
    });
}

QIcon exitGlyph() {
    return drawnGlyph([](QPainter& p) {
        p.setPen(QPen(QColor(96, 56, 16), 1));
        p.setBrush(QColor(176, 112, 48));
        p.drawRect(QRectF(0.5, 0.5, 6, 11));
        p.setPen(QPen(QColor(0, 128, 0), 1.6));
        p.drawLine(QPointF(4.5, 6), QPointF(11, 6));
        QPainterPath head;
        head.moveTo(11.5, 6);
        head.lineTo(8.5, 3.2);
        head.lineTo(8.5, 8.8);
        head.closeSubpath();
        p.setBrush(QColor(0, 128, 0));
        p.drawPath(head);
    });
}

}  // namespace

TCF_Print_Form7::TCF_Print_Form7(QWidget* parent) : TCF_Global_Form7(parent) {
    setObjectName(QStringLiteral("CF_Print_Form7"));
    setWindowTitle(QStringLiteral("Relatorio"));
    setFixedSize(481, 199);
    // Border icons: the system menu (and its close) only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    B_Visualiza = new SpeedButton(ToolBar1, "B_Visualiza", QStringLiteral("&Visualiza"),
                                  QStringLiteral("Exibir o relatório em vídeo"), previewGlyph(), 5);
    B_Imprime = new SpeedButton(ToolBar1, "B_Imprime", QStringLiteral("&Imprime"),
                                QStringLiteral("Imprimir o relatório"), printGlyph(), 70);
    Template_Separator2 = new QWidget(ToolBar1);
    Template_Separator2->setObjectName(QStringLiteral("Template_Separator2"));
    Template_Separator2->setGeometry(135, kButtonTop, 8, kButtonHeight);
    B_Sair = new SpeedButton(ToolBar1, "B_Sair", QStringLiteral("&Sair"),
                             QStringLiteral("Fechar a janela"), exitGlyph(), 143);

    FormCreate(this);
}

void TCF_Print_Form7::FormCreate(QObject*) {
    // The stored handlers call the virtual handlers at click time, so they are
    // those of the most derived class however far construction has got.
    EventoVisualizaFilho = [this](QObject* sender) { B_VisualizaClick(sender); };
    EventoImprimeFilho = [this](QObject* sender) { B_ImprimeClick(sender); };
    connect(B_Visualiza, &QToolButton::clicked, this, [this] {
        ui::guarded(this, [this] { guardClick(B_Visualiza, EventoVisualizaFilho); });
    });
    connect(B_Imprime, &QToolButton::clicked, this,
            [this] { ui::guarded(this, [this] { guardClick(B_Imprime, EventoImprimeFilho); }); });
    connect(B_Sair, &QToolButton::clicked, this,
            [this] { ui::guarded(this, [this] { B_SairClick(B_Sair); }); });
    BotaoClicado = false;
}

void TCF_Print_Form7::guardClick(QToolButton* button, const TNotifyEvent& handler) {
    const unsigned long failedBefore = ui::failedHandlerCount();
    const QPointer<QWidget> active = focusWidget();
    if (active) {
        active->clearFocus();  // the window is left with no active control
    }
    if (BotaoClicado) {
        return;
    }
    if (active && focusWidget() == active) {
        return;  // the control kept the focus: its value is not acceptable yet
    }
    if (ui::failedHandlerCount() != failedBefore) {
        // Its exit handling said no and has shown why; the focus goes back to
        // it, where the user puts the value right.
        if (active && active->isVisible() && active->isEnabled()) {
            active->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    BotaoClicado = true;
    try {
        if (handler) {
            handler(button);
        }
    } catch (...) {
        BotaoClicado = false;
        throw;
    }
    BotaoClicado = false;
}

void TCF_Print_Form7::B_VisualizaClick(QObject*) {}

void TCF_Print_Form7::B_ImprimeClick(QObject*) {}

void TCF_Print_Form7::B_SairClick(QObject*) {
    close();
}

}  // namespace velna::frame
