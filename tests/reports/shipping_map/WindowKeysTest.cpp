// The parameter window driven from the keyboard as a clerk drives it: dates
// typed as people type them, F3 in the number edits, Tab through the controls,
// and where the window and its lookups open.

#include "WindowSession.h"
#include "hostdb/demo/DemoPlant.h"
#include "lookup/C_PesquisaGlobal7.h"
#include "lookup/C_PesquisaGlobal7Report.h"
#include "platform/ui/CurrencyEdit.h"
#include "platform/ui/DateEdit.h"
#include "reports/shipping_map/U_RMapeamentoExpedicaoQuatosV6.h"
#include "session/ConnectionText.h"
#include "session/U_Global_Library.h"
#include "support/DemoPlants.h"
#include "support/MessageBoxWatcher.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace velna::shipping_map {
namespace {

using test::TestBackend;
using Window = TF_RMapeamentoExpedicaoQuatosV6;

// Counts every showing of a dialog and answers each one with `act`, repeated
// on every tick while that showing lasts (a report search runs its first
// search as it shows, so its rows come a moment later). Nothing else is closed:
// a second showing is counted and answered like the first.
class DialogCounter : public QObject {
  public:
    DialogCounter(QDialog* dialog, std::function<void(QDialog&)> act)
        : dialog_(dialog), act_(std::move(act)) {
        dialog_->installEventFilter(this);
        timer_.setInterval(20);
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (!dialog_ || !dialog_->isVisible()) {
                timer_.stop();
                return;
            }
            if (++ticks_ > 500) {
                ADD_FAILURE() << "the dialog stayed open";
                dialog_->reject();
                return;
            }
            act_(*dialog_);
        });
    }
    ~DialogCounter() override {
        if (dialog_) {
            dialog_->removeEventFilter(this);
        }
    }
    int shows() const { return shows_; }
    QRect geometryShown() const { return geometry_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == dialog_ && event->type() == QEvent::Show) {
            ++shows_;
            ticks_ = 0;
            timer_.start();
            // Where it opens, once its show handling has placed it.
            QTimer::singleShot(0, this, [this] { geometry_ = dialog_->frameGeometry(); });
        }
        return false;
    }

  private:
    QPointer<QDialog> dialog_;
    std::function<void(QDialog&)> act_;
    QTimer timer_;
    int shows_ = 0;
    int ticks_ = 0;
    QRect geometry_;
};

// Makes the last row of a dialog's grid current and accepts it, once the grid
// has rows.
void acceptLastRow(QTableView* grid, const std::function<void()>& ok) {
    QAbstractItemModel* model = grid->model();
    if (model == nullptr || model->rowCount() == 0) {
        return;
    }
    for (int column = 0; column < model->columnCount(); ++column) {
        if (!grid->isColumnHidden(column)) {
            grid->setCurrentIndex(model->index(model->rowCount() - 1, column));
            break;
        }
    }
    ok();
}

class WindowKeysTest : public ::testing::TestWithParam<TestBackend> {
  protected:
    void SetUp() override {
        if (GetParam() == TestBackend::Postgres) {
            VELNA_REQUIRE_PG();
        }
        db = &plant(GetParam());
        qputenv("VELNA_ROLE_PASSWORD", db->rolePassword().toUtf8());
        library = std::make_unique<TGlobal_Library>(u',');
        host::DBSyncXE(*library, parameterTextOf(*db, GetParam()));
        // As the library makes them: the dialogs and the window owned by a
        // hidden window that stands for the application.
        owner = std::make_unique<QWidget>();
        F_PesquisaGlobal7 = new TF_PesquisaGlobal7(*library, owner.get());
        F_PesquisaGlobal7Report = new TF_PesquisaGlobal7Report(*library, owner.get());
        window = new Window(*library, owner.get());
        window->show();
        QApplication::setActiveWindow(window);
        QApplication::processEvents();
    }
    void TearDown() override {
        delete window.data();
        delete F_PesquisaGlobal7Report;
        F_PesquisaGlobal7Report = nullptr;
        delete F_PesquisaGlobal7;
        F_PesquisaGlobal7 = nullptr;
        owner.reset();
        library.reset();
        qunsetenv("VELNA_ROLE_PASSWORD");
    }

    // The control a focused widget belongs to (a date edit's text box is the
    // date edit).
    static QWidget* controlOf(QWidget* focused) {
        for (QWidget* w = focused; w != nullptr; w = w->parentWidget()) {
            if (qobject_cast<ui::DateEdit*>(w)) {
                return w;
            }
        }
        return focused;
    }

    void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, key, mods);
        QApplication::processEvents();
    }

    test::HostDatabase* db = nullptr;
    std::unique_ptr<TGlobal_Library> library;
    std::unique_ptr<QWidget> owner;
    QPointer<Window> window;
};

// A date typed with or without its separators is the date typed; a date that
// does not exist is refused with a message and the focus stays, the old value
// kept. Both kinds of edit, with the keys a clerk presses.
TEST_P(WindowKeysTest, TypedDatesAreTheDatesTypedOrRefused) {
    Window& w = *window;
    struct Case {
        ui::DateEdit* edit;
        const char* typed;
        QDateTime expected;  // invalid: refused
    };
    const QDateTime before(QDate(2026, 12, 15), QTime(10, 20, 30));
    const QDateTime refused;
    const auto day = [](int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(0, 0)); };
    const auto at = [](int y, int m, int d, int h, int n, int s) {
        return QDateTime(QDate(y, m, d), QTime(h, n, s));
    };
    ui::DateEdit* date = w.cxDateEditDataAbate;
    ui::DateEdit* dateTime = w.cxDtCarregamentoInicial;
    const Case cases[] = {
        {date, "25/02/2024", day(2024, 2, 25)},
        {date, "25022024", day(2024, 2, 25)},
        {date, "5/2/2024", day(2024, 2, 5)},
        {date, "05/2/24", day(2024, 2, 5)},
        {date, "29/02/2024", day(2024, 2, 29)},
        {date, "31/12/1999", day(1999, 12, 31)},
        {date, "31/02/2024", refused},
        {date, "29/02/2023", refused},
        {date, "12/13/2024", refused},
        {date, "00/01/2024", refused},
        {date, "5/2/202", refused},
        {date, "5/2", refused},
        {date, "", refused},  // the old date deleted, nothing typed
        {dateTime, "25/02/2024 08:30:15", at(2024, 2, 25, 8, 30, 15)},
        {dateTime, "25022024083015", at(2024, 2, 25, 8, 30, 15)},
        {dateTime, "5/2/2024 8:3:1", at(2024, 2, 5, 8, 3, 1)},
        {dateTime, "25/02/2024", at(2024, 2, 25, 0, 0, 0)},
        {dateTime, "25/02/2024 23:59", at(2024, 2, 25, 23, 59, 0)},
        {dateTime, "31/02/2024 10:00:00", refused},
        {dateTime, "25/02/2024 24:00:00", refused},
        {dateTime, "25/02/2024 10:60:00", refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 typed into %2")
                         .arg(QString::fromLatin1(c.typed), c.edit->objectName())
                         .toStdString());
        QApplication::setActiveWindow(&w);
        c.edit->setDateTime(before);
        // In by the keyboard: the whole text selected, typed over.
        c.edit->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), c.edit->lineEdit());
        test::MessageBoxWatcher boxes;
        if (QString::fromLatin1(c.typed).isEmpty()) {
            press(Qt::Key_Delete);
        }
        QTest::keyClicks(c.edit->lineEdit(), QString::fromLatin1(c.typed));
        press(Qt::Key_Tab);
        if (c.expected.isValid()) {
            EXPECT_EQ(c.edit->dateTime(), c.expected);
            EXPECT_EQ(boxes.texts(), QStringList());
            EXPECT_NE(w.focusWidget(), c.edit->lineEdit());
            EXPECT_EQ(c.edit->lineEdit()->text(), ui::DateEdit::format(c.expected, c.edit->kind()));
        } else {
            // Refused: one message in Portuguese, the focus back in the edit,
            // the old value kept (never some other date).
            ASSERT_EQ(boxes.texts().size(), 1);
            const QString message = boxes.texts().front();
            EXPECT_TRUE(message.contains(QStringLiteral("dd/mm/aaaa"))) << message.toStdString();
            EXPECT_TRUE(message.startsWith(QStringLiteral("Informe")) ||
                        message.contains(QStringLiteral("não é uma data")))
                << message.toStdString();
            EXPECT_EQ(w.focusWidget(), c.edit->lineEdit());
            EXPECT_EQ(c.edit->dateTime(),
                      c.edit->kind() == ui::DateEdit::Kind::Date ? day(2026, 12, 15) : before);
            // Put right, the edit takes the date and lets the focus go.
            QApplication::setActiveWindow(&w);
            c.edit->setFocus(Qt::TabFocusReason);
            QApplication::processEvents();
            QTest::keyClicks(c.edit->lineEdit(), QStringLiteral("01032024"));
            press(Qt::Key_Tab);
            EXPECT_EQ(c.edit->date(), QDate(2024, 3, 1));
            EXPECT_NE(w.focusWidget(), c.edit->lineEdit());
        }
    }
}

// F4 opens the calendar; a day picked there with the keys keeps the time in
// the initial loading edit and starts at midnight in the final one.
TEST_P(WindowKeysTest, TheCalendarPicksADay) {
    Window& w = *window;
    const QDateTime before(QDate(2024, 3, 5), QTime(14, 25, 36));
    const struct {
        ui::DateEdit* edit;
        QDateTime expected;
    } cases[] = {
        {w.cxDtCarregamentoInicial, QDateTime(QDate(2024, 3, 6), QTime(14, 25, 36))},
        {w.cxDtCarregamentoFinal, QDateTime(QDate(2024, 3, 6), QTime(0, 0))},
        {w.cxDateEditDataAbateFinal, QDateTime(QDate(2024, 3, 6), QTime(0, 0))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit->objectName().toStdString());
        c.edit->setDateTime(before);
        c.edit->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        press(Qt::Key_F4);
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.edit->calendarWidget()->isVisible(); }));
        EXPECT_EQ(c.edit->calendarWidget()->selectedDate(), before.date());
        QTest::keyClick(c.edit->calendarWidget()->focusWidget() != nullptr
                            ? c.edit->calendarWidget()->focusWidget()
                            : c.edit->calendarWidget(),
                        Qt::Key_Right);
        QTest::keyClick(c.edit->calendarWidget()->focusWidget() != nullptr
                            ? c.edit->calendarWidget()->focusWidget()
                            : c.edit->calendarWidget(),
                        Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_FALSE(c.edit->calendarWidget()->isVisible());
        EXPECT_EQ(c.edit->dateTime(), c.expected);
        EXPECT_EQ(c.edit->lineEdit()->text(), ui::DateEdit::format(c.expected, c.edit->kind()));
    }
}

// A refused date also stops a click on the preview button: the run never sees
// a date the clerk did not type.
TEST_P(WindowKeysTest, ARefusedDateStopsTheRun) {
    Window& w = *window;
    w.cxDateEditDataAbate->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    QTest::keyClicks(w.cxDateEditDataAbate->lineEdit(), QStringLiteral("31022024"));
    test::MessageBoxWatcher boxes;
    QTest::mouseClick(w.B_Visualiza, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts().front().contains(QStringLiteral("31/02/2024")));
    EXPECT_EQ(w.focusWidget(), w.cxDateEditDataAbate->lineEdit());
    EXPECT_FALSE(w.running());
}

// F3 in each number edit opens its lookup once, and gives what its search
// button gives.
TEST_P(WindowKeysTest, F3OpensTheLookupOnceAndActsAsTheButton) {
    Window& w = *window;
    const auto report = [](QDialog& d) {
        auto& dialog = static_cast<TF_PesquisaGlobal7Report&>(d);
        acceptLastRow(dialog.cxGrid1DBTableView1, [&] { dialog.B_OKClick(); });
    };
    const auto single = [](QDialog& d) {
        auto& dialog = static_cast<TF_PesquisaGlobal7&>(d);
        acceptLastRow(dialog.DBGrid1, [&] { dialog.B_OKClick(); });
    };
    struct Case {
        ui::CurrencyEdit* edit;
        QToolButton* button;
        QLabel* label;
        QDialog* dialog;
        std::function<void(QDialog&)> act;
    };
    const Case cases[] = {
        {w.edtFamilia, w.btnFamília, w.lblFamilia, F_PesquisaGlobal7Report, report},
        {w.edtHabilitacao, w.btnHabiitacao, w.lblHabilitacao, F_PesquisaGlobal7Report, report},
        {w.edRomaneio, w.SpeedButton1, w.lblRomaneio_ini, F_PesquisaGlobal7, single},
        {w.edtPedido, w.spbBuscaPedidos, w.lblDescricaoPedido, F_PesquisaGlobal7Report, report},
    };
    test::MessageBoxWatcher boxes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit->objectName().toStdString());
        QString byKey;
        QString labelByKey;
        {
            DialogCounter counter(c.dialog, c.act);
            QApplication::setActiveWindow(&w);
            c.edit->setFocus(Qt::TabFocusReason);
            QApplication::processEvents();
            press(Qt::Key_F3);
            QTest::qWait(100);
            EXPECT_EQ(counter.shows(), 1);
            byKey = c.edit->text();
            labelByKey = c.label->text();
        }
        {
            DialogCounter counter(c.dialog, c.act);
            QTest::mouseClick(c.button, Qt::LeftButton);
            QTest::qWait(100);
            EXPECT_EQ(counter.shows(), 1);
            EXPECT_EQ(c.edit->text(), byKey);
            EXPECT_EQ(c.label->text(), labelByKey);
        }
        EXPECT_FALSE(labelByKey.isEmpty());
    }
    EXPECT_EQ(boxes.texts(), QStringList()) << boxes.texts().join(u'\n').toStdString();
}

// Tab stops once at each control, in the window's order, and comes round.
TEST_P(WindowKeysTest, TabStopsOnceAtEachControlInOrder) {
    Window& w = *window;
    const QList<QWidget*> expected = {w.DBLookupComboBoxLinha,
                                      w.edtFamilia,
                                      w.cxDateEditDataAbate,
                                      w.cxDateEditDataAbateFinal,
                                      w.cbFiltrarDataAbate,
                                      w.cxDtCarregamentoInicial,
                                      w.cxDtCarregamentoFinal,
                                      w.cbFiltrarDataCarregamento,
                                      w.edtHabilitacao,
                                      w.edRomaneio,
                                      w.edtPedido,
                                      w.EdtSIF,
                                      w.RdGOrdenacaoItem0,
                                      w.CkB_ExibirLegenda,
                                      w.ckbExibirCamara,
                                      w.ckbComformePara,
                                      w.ckbHorarioExpedicao,
                                      w.ckbPesoExpedicao,
                                      w.DBLookupComboBoxLinha};
    test::MessageBoxWatcher boxes;
    w.DBLookupComboBoxLinha->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    QStringList visited{controlOf(QApplication::focusWidget())->objectName()};
    for (qsizetype i = 1; i < expected.size(); ++i) {
        press(Qt::Key_Tab);
        visited << controlOf(QApplication::focusWidget())->objectName();
    }
    QStringList names;
    for (QWidget* control : expected) {
        names << control->objectName();
    }
    EXPECT_EQ(visited, names);
    // Shift+Tab walks back the same way.
    QStringList back{controlOf(QApplication::focusWidget())->objectName()};
    for (qsizetype i = 1; i < expected.size(); ++i) {
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        back.prepend(controlOf(QApplication::focusWidget())->objectName());
    }
    EXPECT_EQ(back, names);
    EXPECT_EQ(boxes.texts(), QStringList());
}

// The window and the lookups open in the middle of the screen, whatever their
// hidden owner's place.
TEST_P(WindowKeysTest, WindowAndLookupsOpenCentredOnTheScreen) {
    Window& w = *window;
    const QRect screen = w.screen()->availableGeometry();
    const auto expectCentred = [&screen](const QRect& frame, const char* what) {
        EXPECT_LE(std::abs(frame.center().x() - screen.center().x()), 2)
            << what << " at " << frame.x() << "," << frame.y();
        EXPECT_LE(std::abs(frame.center().y() - screen.center().y()), 2)
            << what << " at " << frame.x() << "," << frame.y();
    };
    expectCentred(w.frameGeometry(), "the window");
    for (QDialog* dialog : {static_cast<QDialog*>(F_PesquisaGlobal7Report),
                            static_cast<QDialog*>(F_PesquisaGlobal7)}) {
        DialogCounter counter(dialog, [](QDialog& d) { d.reject(); });
        QToolButton* button =
            dialog == F_PesquisaGlobal7 ? w.SpeedButton1 : static_cast<QToolButton*>(w.btnFamília);
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::qWait(50);
        ASSERT_EQ(counter.shows(), 1);
        expectCentred(counter.geometryShown(), dialog->metaObject()->className());
    }
}

// Only a server refuses a SIF with letters (SQLite compares any text).
class ServerWindowKeysTest : public WindowKeysTest {};

// A SIF with letters reaches the database, which refuses it: the message says
// so in Portuguese before the database's own text.
TEST_P(ServerWindowKeysTest, ADatabaseRefusalIsToldInPortuguese) {
    Window& w = *window;
    QTest::mouseClick(w.cbFiltrarDataAbate, Qt::LeftButton, {},
                      QPoint(5, w.cbFiltrarDataAbate->height() / 2));
    QTest::mouseClick(w.cbFiltrarDataCarregamento, Qt::LeftButton, {},
                      QPoint(5, w.cbFiltrarDataCarregamento->height() / 2));
    w.EdtSIF->setFocus(Qt::TabFocusReason);
    w.EdtSIF->selectAll();
    QTest::keyClicks(w.EdtSIF, QStringLiteral("ABC"));
    test::MessageBoxWatcher boxes;
    QTest::mouseClick(w.B_Visualiza, Qt::LeftButton);
    ASSERT_EQ(boxes.texts().size(), 1);
    const QString message = boxes.texts().front();
    EXPECT_TRUE(
        message.startsWith(QStringLiteral("O banco de dados não aceitou um valor "
                                          "informado: um texto foi usado onde se espera "
                                          "um número.")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("Mensagem do banco de dados: ")))
        << message.toStdString();
    EXPECT_TRUE(w.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Backends, WindowKeysTest,
                         ::testing::Values(TestBackend::Sqlite, TestBackend::Postgres),
                         test::backendName);
INSTANTIATE_TEST_SUITE_P(Backends, ServerWindowKeysTest, ::testing::Values(TestBackend::Postgres),
                         test::backendName);

}  // namespace
}  // namespace velna::shipping_map
