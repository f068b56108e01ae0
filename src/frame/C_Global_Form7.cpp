#include "frame/C_Global_Form7.h"

#include "platform/ui/Guard.h"
#include "platform/ui/Modal.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QPainter>
#include <QShowEvent>
#include <QTableView>

namespace velna::frame {

namespace {

constexpr int kToolBarHeight = 37;
constexpr int kTopToolBarHeight = 5;
constexpr int kToolBar1Top = 5;
constexpr int kToolBar1Height = 30;
constexpr int kBevelHeight = 3;

// A bevel that draws only its bottom line: a shadow line above a highlight
// line, the lowered edge under the tool bar strip.
class BottomLineBevel : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const int bottom = height() - 1;
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawLine(0, bottom - 1, width() - 1, bottom - 1);
        painter.setPen(palette().color(QPalette::Light));
        painter.drawLine(0, bottom, width() - 1, bottom);
    }
};

QFrame* whitePanel(QWidget* parent, const char* name) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setFrameShape(QFrame::NoFrame);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, Qt::white);
    panel->setPalette(palette);
    panel->setAutoFillBackground(true);
    return panel;
}

bool isEnter(const QKeyEvent* event) {
    const int key = event->key();
    // Ctrl+Enter types a line feed, Alt+Enter nothing: neither is character 13.
    return (key == Qt::Key_Return || key == Qt::Key_Enter) &&
           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

// Enter in a grid selects the next column of the current row, from the last
// visible one back to the first.
void nextColumn(QTableView* grid) {
    const QAbstractItemModel* model = grid->model();
    const QModelIndex current = grid->currentIndex();
    if (!model || !current.isValid()) {
        return;
    }
    const int columns = model->columnCount(current.parent());
    for (int step = 1; step <= columns; ++step) {
        const int column = (current.column() + step) % columns;
        if (!grid->isColumnHidden(column)) {
            grid->setCurrentIndex(model->index(current.row(), column, current.parent()));
            return;
        }
    }
}

}  // namespace

TCF_Global_Form7::TCF_Global_Form7(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CF_Global_Form7"));
    setWindowTitle(QStringLiteral("<Inserir um Título>"));
    setFixedSize(615, 335);

    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    setFont(font);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));  // button face
    palette.setColor(QPalette::WindowText, Qt::black);
    setPalette(palette);

    Panel_ToolBar = whitePanel(this, "Panel_ToolBar");
    Panel_TopToolBar = whitePanel(Panel_ToolBar, "Panel_TopToolBar");
    Bevel_Panel = new BottomLineBevel(Panel_ToolBar);
    Bevel_Panel->setObjectName(QStringLiteral("Bevel_Panel"));
    ToolBar1 = whitePanel(Panel_ToolBar, "ToolBar1");
    Template_Separator1 = new QWidget(ToolBar1);
    Template_Separator1->setObjectName(QStringLiteral("Template_Separator1"));
    Template_Separator1->setGeometry(0, 2, 4, 26);
    Panel_Separator_1 = whitePanel(ToolBar1, "Panel_Separator_1");
    Panel_Separator_1->setGeometry(4, 2, 1, 26);
    alignToolBar();

    // Key preview: the form sees every key before the focused control does.
    qApp->installEventFilter(this);
}

TCF_Global_Form7::~TCF_Global_Form7() {
    qApp->removeEventFilter(this);
}

void TCF_Global_Form7::alignToolBar() {
    const int w = width();
    Panel_ToolBar->setGeometry(0, 0, w, kToolBarHeight);
    Panel_TopToolBar->setGeometry(0, 0, w, kTopToolBarHeight);
    ToolBar1->setGeometry(0, kToolBar1Top, w, kToolBar1Height);
    Bevel_Panel->setGeometry(0, kToolBarHeight - kBevelHeight, w, kBevelHeight);
}

void TCF_Global_Form7::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    alignToolBar();
}

void TCF_Global_Form7::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        ui::centreOnScreen(this);
    }
    QDialog::showEvent(event);
}

void TCF_Global_Form7::FormKeyPress(QObject*, QChar& Key) {
    if (Key != QChar(13)) {
        return;
    }
    if (auto* grid = qobject_cast<QTableView*>(QApplication::focusWidget())) {
        nextColumn(grid);  // the grid receives Enter as well
        return;
    }
    Key = QChar();
    focusNextChild();
}

bool TCF_Global_Form7::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    // Only the key's first delivery, to the focused control of this window (or
    // to the window when none has the focus); a key a control passes on to its
    // parents comes by again and is not previewed twice.
    QWidget* focused = QApplication::focusWidget();
    if (widget->window() != this || (focused ? widget != focused : widget != this)) {
        return false;
    }
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    if (!isEnter(keyEvent)) {
        return false;
    }
    QChar key(13);
    ui::guarded(this, [&] { FormKeyPress(widget, key); });
    return key.isNull();
}

void TCF_Global_Form7::keyPressEvent(QKeyEvent* event) {
    // A frame window closes through its own buttons only, and has no default
    // button for Enter.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace velna::frame
