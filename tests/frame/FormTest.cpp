/*
 * Builds the two base windows, or small descendants of them, and drives them with synthesized
 * keys, clicks and focus changes. The design tests read captions and geometry from windows that
 * are not shown; the behaviour tests call showActive() first, because focus and key handling need
 * an active window. EnterForm serves the Enter key tests. ReportForm logs in `calls` the order in
 * which a field's exit handling and the report handler run, and the guard tests compare that log
 * with the texts MessageBoxWatcher collected and with running().
 */
#include "frame/C_Global_Form7.h"
#include "frame/C_Print_Form7.h"
#include "frame/NumEdit.h"
#include "platform/data/Errors.h"
#include "platform/ui/Beep.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Messages.h"
#include "support/MessageBoxWatcher.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <stdexcept>

namespace velna::frame {
namespace {

// ASSERT_TRUE returns from this helper alone: when the window does not become active in time the
// failure is recorded, but the calling test goes on.
void showActive(QWidget& window) {
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

// Searches the whole tree below the window by object name. The result is null when the name is
// absent and also when the widget found is not a T, so callers that use it further assert it
// first.
template <typename T = QWidget>
T* child(QWidget& window, const char* name) {
    return window.findChild<T*>(QLatin1String(name));
}

TEST(GlobalFormTest, DesignAsTheFrameGivesIt) {
    TCF_Global_Form7 form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("<Inserir um Título>"));
    EXPECT_EQ(form.size(), QSize(615, 335));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());  // not resizable
    EXPECT_EQ(form.font().pointSize(), 8);
    struct Part {
        const char* name;
        QRect geometry;
    };
    // geometry() is relative to the parent widget, so giving a part another parent changes these
    // numbers even if it stays in place on the screen.
    const Part parts[] = {
        {"Panel_ToolBar", {0, 0, 615, 37}},   {"Panel_TopToolBar", {0, 0, 615, 5}},
        {"ToolBar1", {0, 5, 615, 30}},        {"Template_Separator1", {0, 2, 4, 26}},
        {"Panel_Separator_1", {4, 2, 1, 26}}, {"Bevel_Panel", {0, 34, 615, 3}},
    };
    for (const Part& p : parts) {
        SCOPED_TRACE(p.name);
        QWidget* w = child(form, p.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), p.geometry);
    }
    EXPECT_EQ(form.Panel_ToolBar->palette().color(QPalette::Window), QColor(Qt::white));
}

TEST(PrintFormTest, DesignAsTheFrameGivesIt) {
    TCF_Print_Form7 form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Relatorio"));
    EXPECT_EQ(form.size(), QSize(481, 199));
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    struct Button {
        const char* name;
        int left;
        const char* caption;
        const char* hint;
    };
    // The buttons are 65 wide and stand edge to edge: 5 + 65 = 70 for B_Imprime, 70 + 65 = 135 for
    // Template_Separator2, and its 8 pixels lead to 143 for B_Sair.
    const Button buttons[] = {
        {"B_Visualiza", 5, "&Visualiza", "Exibir o relatório em vídeo"},
        {"B_Imprime", 70, "&Imprime", "Imprimir o relatório"},
        {"B_Sair", 143, "&Sair", "Fechar a janela"},
    };
    for (const Button& b : buttons) {
        SCOPED_TRACE(b.name);
        auto* button = child<QToolButton>(form, b.name);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->parentWidget(), form.ToolBar1);
        EXPECT_EQ(button->geometry(), QRect(b.left, 2, 65, 26));
        EXPECT_EQ(button->text(), QString::fromUtf8(b.caption));
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(b.hint));
        EXPECT_TRUE(button->autoRaise());
        EXPECT_TRUE(button->font().bold());
        EXPECT_EQ(button->palette().color(QPalette::ButtonText), QColor(0, 0, 128));
        // A button without a focus policy leaves the focus in the field when clicked, so the
        // field's exit handling has to be brought about by the form, as the guard tests below
        // expect.
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    }
    EXPECT_EQ(child(form, "Template_Separator2")->geometry(), QRect(135, 2, 8, 26));
}

// A form with two edits and a grid below its tool bar.
struct EnterForm : TCF_Global_Form7 {
    // Qt's tab order follows the order in which the children are created, so these declarations
    // fix the way Enter goes: first, number, last, grid.
    QLineEdit* first = new QLineEdit(this);
    TNumEdit* number = new TNumEdit(this);
    QLineEdit* last = new QLineEdit(this);
    QTableView* grid = new QTableView(this);
    QStandardItemModel model{2, 3};
    EnterForm() {
        first->setGeometry(8, 48, 120, 21);
        number->setGeometry(8, 76, 120, 21);
        last->setGeometry(8, 104, 120, 21);
        grid->setGeometry(8, 132, 300, 150);
        grid->setModel(&model);
    }
};

TEST(GlobalFormTest, EnterMovesOnLikeTabAndInsertsNothing) {
    EnterForm form;
    showActive(form);
    form.first->setFocus(Qt::TabFocusReason);
    form.first->setText(QStringLiteral("abc"));
    // Beeps are compared with a count taken beforehand, so earlier ones do not matter.
    const int beeps = ui::beepCount();
    QTest::keyClick(form.first, Qt::Key_Return);
    EXPECT_TRUE(form.number->hasFocus());
    EXPECT_EQ(form.first->text(), QStringLiteral("abc"));
    // The numeric edit never sees the Enter the form consumed: no beep.
    QTest::keyClick(form.number, Qt::Key_Enter);
    EXPECT_TRUE(form.last->hasFocus());
    EXPECT_EQ(ui::beepCount(), beeps);
    // Other keys reach the control unchanged.
    QTest::keyClicks(form.last, QStringLiteral("xy"));
    EXPECT_EQ(form.last->text(), QStringLiteral("xy"));
}

TEST(GlobalFormTest, EnterInAGridSelectsTheNextColumnAndWraps) {
    EnterForm form;
    showActive(form);
    form.grid->setFocus(Qt::TabFocusReason);
    // From column 1 of three, the first Return goes to column 2 and the second back to column 0 of
    // the same row; the row does not change.
    form.grid->setCurrentIndex(form.model.index(1, 1));
    int activated = 0;
    QObject::connect(form.grid, &QTableView::activated, [&] { ++activated; });
    QTest::keyClick(form.grid, Qt::Key_Return);
    EXPECT_EQ(form.grid->currentIndex(), form.model.index(1, 2));
    QTest::keyClick(form.grid, Qt::Key_Return);
    EXPECT_EQ(form.grid->currentIndex(), form.model.index(1, 0));  // wrapped
    EXPECT_TRUE(form.grid->hasFocus());
    EXPECT_EQ(activated, 2);  // the grid received the key too
    form.grid->setColumnHidden(1, true);
    QTest::keyClick(form.grid, Qt::Key_Return);
    EXPECT_EQ(form.grid->currentIndex(), form.model.index(1, 2));  // hidden column skipped
}

// Runs a handler, guarded as every handler is, when a watched field loses the
// focus: the exit handling of a field.
struct ExitWatch : QObject {
    std::function<void()> onExit;
    // Returns false so that the field still handles the event itself. The reason of the FocusOut
    // is not looked at: losing the focus because the window was deactivated counts as an exit too.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusOut) {
            // An exception must not travel through Qt's event delivery, so it has to end inside
            // guarded().
            ui::guarded(nullptr, onExit);
        }
        return false;
    }
};

// A report window as descendants write it: one handler for preview and print,
// told apart by the sender, and a field whose exit handling validates.
struct ReportForm : TCF_Print_Form7 {
    QLineEdit* field = new QLineEdit(this);
    TNumEdit* number = new TNumEdit(this);
    QStringList calls;
    QList<QObject*> senders;
    std::function<void()> during;  // what the handler does besides recording
    bool refuseExit = false;
    // Goes before the field it watches, which the base class deletes with its children; Qt drops a
    // destroyed filter object by itself.
    ExitWatch exitWatch;

    ReportForm() {
        field->setGeometry(8, 48, 120, 21);
        number->setGeometry(8, 76, 120, 21);
        // The exit is logged before it can be refused, so a refused one still appears in `calls`.
        exitWatch.onExit = [this] {
            calls << QStringLiteral("exit");
            if (refuseExit) {
                ui::showMessage(QStringLiteral("Valor inválido."), ui::MessageKind::Warning, this);
                ui::abortSilently();
            }
        };
        field->installEventFilter(&exitWatch);
        // Brings B_Imprime to the same method that B_Visualiza reaches through the override; the
        // sender is then what tells them apart.
        setEventoImprimeFilho([this](QObject* sender) { B_VisualizaClick(sender); });
    }

    // Logs the call before `during` runs, so a run that throws is counted as well.
    void B_VisualizaClick(QObject* Sender) override {
        calls << QStringLiteral("B_VisualizaClick");
        senders << Sender;
        EXPECT_TRUE(running());
        if (during) {
            during();
        }
    }
};

TEST(PrintFormGuardTest, HandlerGetsTheClickedButtonAfterTheFocusLeft) {
    ReportForm form;
    showActive(form);
    form.field->setFocus(Qt::TabFocusReason);
    QTest::mouseClick(form.B_Imprime, Qt::LeftButton);
    EXPECT_EQ(form.calls, QStringList({"exit", "B_VisualizaClick"}));
    EXPECT_EQ(form.senders, QList<QObject*>({form.B_Imprime}));
    EXPECT_EQ(form.focusWidget(), nullptr);  // no active control left
    form.B_Visualiza->click();
    EXPECT_EQ(form.senders, QList<QObject*>({form.B_Imprime, form.B_Visualiza}));
    EXPECT_FALSE(form.running());
}

TEST(PrintFormGuardTest, SecondClickDuringARunIsIgnoredSilently) {
    ReportForm form;
    showActive(form);
    test::MessageBoxWatcher boxes;
    int inner = 0;
    // Should the nested clicks get through, `inner` keeps them from clicking again without end,
    // and the count below would show them.
    form.during = [&] {
        ++inner;
        if (inner == 1) {
            form.B_Imprime->click();  // as from the event loop of a running preview
            form.B_Visualiza->click();
        }
    };
    form.B_Visualiza->click();
    EXPECT_EQ(form.calls.count(QStringLiteral("B_VisualizaClick")), 1);
    EXPECT_TRUE(boxes.texts().isEmpty());
    EXPECT_FALSE(form.running());
}

TEST(PrintFormGuardTest, FailingHandlerShowsItsErrorAndTheNextClickWorks) {
    ReportForm form;
    showActive(form);
    test::MessageBoxWatcher boxes;
    form.during = [] {
        throw data::DatabaseError("ORA-00942: table or view does not exist", "42000", 942);
    };
    form.B_Visualiza->click();
    EXPECT_EQ(boxes.texts(), QStringList({"O banco de dados recusou a operação.\n\nMensagem do "
                                          "banco de dados: ORA-00942: table or view does not "
                                          "exist"}));
    // The running state has to be cleared although the handler threw, or the next clicks would be
    // ignored as repeated ones.
    EXPECT_FALSE(form.running());
    EXPECT_TRUE(form.isVisible());
    form.during = [] { ui::abortSilently(); };
    form.B_Imprime->click();
    EXPECT_EQ(boxes.texts().size(), 1);  // a silent abort shows nothing
    form.during = nullptr;
    form.B_Visualiza->click();
    // Three runs: the database error, the silent abort and the plain one.
    EXPECT_EQ(form.calls.count(QStringLiteral("B_VisualizaClick")), 3);
    EXPECT_TRUE(form.isVisible());
}

TEST(PrintFormGuardTest, RefusedExitEndsTheClick) {
    ReportForm form;
    showActive(form);
    test::MessageBoxWatcher boxes;
    form.refuseExit = true;
    form.field->setFocus(Qt::TabFocusReason);
    form.B_Visualiza->click();
    EXPECT_EQ(form.calls, QStringList({"exit"}));
    EXPECT_EQ(boxes.texts(), QStringList({"Valor inválido."}));
    EXPECT_FALSE(form.running());
    EXPECT_EQ(form.focusWidget(), form.field);  // back where the value is put right

    // A numeric edit out of range keeps the focus: the click ends there too.
    form.refuseExit = false;
    form.calls.clear();
    showActive(form);  // the message box had taken the activation
    form.number->setFocus(Qt::TabFocusReason);
    form.calls.clear();  // the field's exit
    // setValue() takes 11 although the maximum is 10, since the range is checked on leaving. The
    // click therefore ends before the handler, and after setValue(5) the same click goes through.
    form.number->setMinValue(1);
    form.number->setMaxValue(10);
    form.number->setValue(11);
    form.B_Visualiza->click();
    EXPECT_TRUE(form.calls.isEmpty());
    EXPECT_TRUE(form.number->hasFocus());
    form.number->setValue(5);
    form.B_Visualiza->click();
    EXPECT_EQ(form.calls, QStringList({"B_VisualizaClick"}));
}

TEST(PrintFormGuardTest, SairClosesTheWindow) {
    ReportForm form;
    showActive(form);
    QTest::mouseClick(form.B_Sair, Qt::LeftButton);
    // The form lives on the stack, so closing may hide it but must not delete it.
    EXPECT_FALSE(form.isVisible());
}

}  // namespace
}  // namespace velna::frame
