#include "frame/NumEdit.h"
#include "frame/U_Preview7.h"
#include "hostdb/demo/DemoPlant.h"
#include "platform/report/Model.h"
#include "platform/report/PageThumbnails.h"
#include "platform/report/PageViewer.h"
#include "platform/ui/Application.h"
#include "reports/shipping_map/ShippingMapRun.h"
#include "session/ConnectionText.h"
#include "session/U_Global_Library.h"
#include "support/AccessibleNames.h"
#include "support/DemoPlants.h"
#include "support/MessageBoxWatcher.h"
#include "support/PrintQueues.h"
#include "support/Programs.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrintDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace velna::frame {
namespace {

using report::PageViewer;
using velna::test::TestBackend;

// One small demo plant per backend, shared by the tests: they only read it.
test::HostDatabase& plant(TestBackend backend) {
    hostdb::PlantOptions options;
    options.seed = 11;
    options.days = 3;
    options.headPerDay = 24;
    return test::sharedDemoPlant(backend, options);
}

// The shipping map of every quarter of line 1, prepared as the report window
// prepares it before the preview.
struct ShippingMap {
    explicit ShippingMap(TestBackend backend) {
        test::HostDatabase& db = plant(backend);
        qputenv("VELNA_ROLE_PASSWORD", db.rolePassword().toUtf8());
        library = std::make_unique<TGlobal_Library>(u',');
        host::DBSyncXE(*library, db.parameterText(QStringLiteral("1")));
        run = std::make_unique<shipping_map::TShippingMapRun>(*library, report::FormatSettings{});
        shipping_map::TShippingMapRequest r;
        r.linha = {1, 1};
        r.filters.filtrarDataAbate = false;
        r.filters.filtrarDataCarregamento = false;
        run->prepare(r);
    }
    ~ShippingMap() {
        run.reset();
        library.reset();
        qunsetenv("VELNA_ROLE_PASSWORD");
    }
    report::Report& report() { return run->layout().ppRelatorio(); }

    std::unique_ptr<TGlobal_Library> library;
    std::unique_ptr<shipping_map::TShippingMapRun> run;
};

// Shows the preview of `report` and runs `scenario` once its page 1 is on
// screen; the scenario may close the window, which is closed after it anyway.
// Answers whether Execute returned.
bool preview(report::Report& report, const std::function<void(TCF_Preview7&)>& scenario,
             const std::function<void(TCF_Preview7&)>& setup = {}) {
    TCF_Preview7 window;
    if (setup) {
        setup(window);
    }
    bool ran = false;
    auto* poll = new QTimer(&window);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, &window, [&] {
        if (!ran && window.isVisible() && window.ppViewer1->absolutePageNo() == 1) {
            ran = true;
            poll->stop();
            scenario(window);
            if (window.isVisible()) {
                window.close();
            }
        }
    });
    poll->start();
    // A scenario that never starts must not hang the suite.
    QTimer::singleShot(60000, &window, [&] { window.close(); });
    window.Execute(report);
    return ran && !window.isVisible();
}

void key(TCF_Preview7& w, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(w.NumEdit1, k, mods);
}

void waitComplete(TCF_Preview7& w) {
    EXPECT_TRUE(QTest::qWaitFor([&w] { return w.ppViewer1->complete(); }, 60000));
}

// Waits for `widget` to have the focus (the offscreen platform passes it on
// through the event loop).
void expectFocus(QWidget* widget) {
    EXPECT_TRUE(QTest::qWaitFor([widget] { return QApplication::focusWidget() == widget; }))
        << "focus on "
        << (QApplication::focusWidget() != nullptr
                ? QApplication::focusWidget()->objectName().toStdString()
                : std::string("nothing"));
}

QScrollBar* vertical(TCF_Preview7& w) {
    return w.ppViewer1->scrollBox()->verticalScrollBar();
}

class Preview : public ::testing::TestWithParam<TestBackend> {
  protected:
    void SetUp() override {
        if (GetParam() == TestBackend::Postgres) {
            VELNA_REQUIRE_PG();
        }
        map = std::make_unique<ShippingMap>(GetParam());
    }
    void TearDown() override { map.reset(); }

    std::unique_ptr<ShippingMap> map;
};

TEST_P(Preview, OpensOnPageOneAtPageWidthBeforeTheLastPageExists) {
    // What the engine had produced when page 1 came on screen.
    int producedAtFirstPage = -1;
    bool completeAtFirstPage = true;
    const auto watchFirstPage = [&](TCF_Preview7& w) {
        QObject::connect(w.ppViewer1, &PageViewer::pageChanged, &w, [&, viewer = w.ppViewer1] {
            if (producedAtFirstPage < 0 && viewer->absolutePageNo() == 1) {
                producedAtFirstPage = viewer->pagesProduced();
                completeAtFirstPage = viewer->complete();
            }
        });
    };
    const bool closed = preview(
        map->report(),
        [&](TCF_Preview7& w) {
            EXPECT_TRUE(w.executed());
            EXPECT_EQ(QApplication::focusWidget(), w.NumEdit1);
            EXPECT_EQ(w.ppViewer1->zoomSetting(), PageViewer::ZoomSetting::PageWidth);
            EXPECT_EQ(w.AdrockComboBox1->currentText(), QStringLiteral("Largura da Página"));
            EXPECT_EQ(w.NumEdit1->Value(), 1);
            EXPECT_EQ(w.L_Status->text(), w.ppViewer1->status());
            waitComplete(w);
            const int pages = w.ppViewer1->pageCount();
            EXPECT_GE(pages, 4);
            EXPECT_EQ(w.L_Status->text(), QStringLiteral("Página 1 de %1").arg(pages));
            EXPECT_LT(producedAtFirstPage, pages);
            EXPECT_FALSE(completeAtFirstPage);
        },
        watchFirstPage);
    EXPECT_TRUE(closed);
    EXPECT_EQ(producedAtFirstPage, 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, Preview,
                         ::testing::Values(TestBackend::Sqlite, TestBackend::Postgres),
                         test::backendName);

// The window's keys, zoom and menu on the SQLite plant (the preview reads only
// the data set in memory, the same on both backends).
class PreviewWindow : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { map = new ShippingMap(TestBackend::Sqlite); }
    static void TearDownTestSuite() {
        delete map;
        map = nullptr;
    }
    static inline ShippingMap* map = nullptr;
};

TEST_F(PreviewWindow, TheDesignAsListed) {
    preview(map->report(), [](TCF_Preview7& w) {
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Visualização"));
        EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
        // Restored, it stands in the middle of the screen.
        const QPoint middle = w.screen()->availableGeometry().center();
        EXPECT_LE(std::abs(w.normalGeometry().center().x() - middle.x()), 2)
            << w.normalGeometry().x() << "," << w.normalGeometry().y();
        EXPECT_LE(std::abs(w.normalGeometry().center().y() - middle.y()), 2)
            << w.normalGeometry().x() << "," << w.normalGeometry().y();
        const struct {
            QToolButton* button;
            const char* name;
            QString hint;
            QString caption;
        } buttons[] = {
            {w.B_Sair, "B_Sair", QStringLiteral("Fechar a janela"), QStringLiteral("&Sair")},
            {w.B_Imprime, "B_Imprime", QStringLiteral("Imprimir o relatório"),
             QStringLiteral("&Imprime")},
            {w.SpeedButton3, "SpeedButton3", QStringLiteral("Primeira página"), {}},
            {w.SpeedButton4, "SpeedButton4", QStringLiteral("Página anterior"), {}},
            {w.SpeedButton5, "SpeedButton5", QStringLiteral("Próxima página"), {}},
            {w.SpeedButton6, "SpeedButton6", QStringLiteral("Última página"), {}},
        };
        for (const auto& b : buttons) {
            EXPECT_EQ(w.findChild<QToolButton*>(QString::fromLatin1(b.name)), b.button);
            EXPECT_EQ(b.button->toolTip(), b.hint);
            EXPECT_EQ(b.button->text(), b.caption);
            EXPECT_EQ(b.button->focusPolicy(), Qt::NoFocus);
        }
        EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("Label2"))->text(),
                  QStringLiteral("Paginação"));
        EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("Label3"))->text(), QStringLiteral("Zoom"));
        // A screen reader names every control: the buttons by their caption or
        // hint, the page field and the zoom list by their box's caption.
        const QStringList unnamed = test::unnamedControls(w);
        EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(u'\n').toStdString();
        for (const auto& [widget, name] : {std::pair<QWidget*, const char*>{w.B_Sair, "Sair"},
                                           {w.SpeedButton5, "Próxima página"},
                                           {w.NumEdit1, "Paginação"},
                                           {w.AdrockComboBox1, "Zoom"}}) {
            EXPECT_EQ(test::accessibleName(*widget), QString::fromUtf8(name))
                << widget->objectName().toStdString();
        }
        EXPECT_EQ(w.NumEdit1->toolTip(), QStringLiteral("Ir para a página ..."));
        EXPECT_EQ(w.NumEdit1->Decimals(), 0);
        EXPECT_EQ(w.NumEdit1->Alignment(), Qt::AlignHCenter);
        // At its design place, as wide as the widest page number needs.
        EXPECT_EQ(w.NumEdit1->geometry().topLeft(), QPoint(61, 19));
        EXPECT_EQ(w.NumEdit1->height(), 24);
        EXPECT_GE(w.NumEdit1->width(), 34);
        EXPECT_EQ(w.ppViewer1->spaceAround(), 30);
        QStringList zooms;
        for (int i = 0; i < w.AdrockComboBox1->count(); ++i) {
            zooms << w.AdrockComboBox1->itemText(i);
        }
        EXPECT_EQ(zooms, (QStringList{
                             QStringLiteral("Largura da Página"), QStringLiteral("Página Inteira"),
                             QStringLiteral("Tamanho Normal"), QStringLiteral("10%"),
                             QStringLiteral("25%"), QStringLiteral("50%"), QStringLiteral("75%"),
                             QStringLiteral("100%"), QStringLiteral("150%")}));
        QStringList menu;
        for (QAction* a : w.PopupMenu1->actions()) {
            menu << (a->isSeparator() ? QStringLiteral("-")
                                      : a->text() + u'\t' + a->shortcut().toString());
        }
        EXPECT_EQ(menu, (QStringList{QStringLiteral("Imprime\tCtrl+P"), QStringLiteral("-"),
                                     QStringLiteral("Ir para página ...\tCtrl+G"),
                                     QStringLiteral("Zoom\tCtrl+Z"), QStringLiteral("-"),
                                     QStringLiteral("Sair\tEsc")}));
    });
}

TEST_F(PreviewWindow, TypedPageAndTheKeysOfThePageField) {
    const bool closed = preview(map->report(), [](TCF_Preview7& w) {
        waitComplete(w);
        const int last = w.ppViewer1->pageCount();

        // 3 + Enter: page 3.
        QTest::keyClicks(w.NumEdit1, QStringLiteral("3"));
        key(w, Qt::Key_Return);
        EXPECT_EQ(w.ppViewer1->absolutePageNo(), 3);
        EXPECT_EQ(w.NumEdit1->Value(), 3);

        // Page Down at the bottom of page 2: page 3 at its top; Page Up: page 2
        // at its bottom.
        w.ppViewer1->gotoPage(2);
        ASSERT_GT(vertical(w)->maximum(), 0);
        key(w, Qt::Key_End);
        EXPECT_EQ(w.ppViewer1->absolutePageNo(), 2);  // End alone only scrolls
        EXPECT_EQ(vertical(w)->value(), vertical(w)->maximum());
        key(w, Qt::Key_PageDown);
        EXPECT_EQ(w.ppViewer1->absolutePageNo(), 3);
        EXPECT_EQ(vertical(w)->value(), 0);
        EXPECT_EQ(w.NumEdit1->Value(), 3);
        key(w, Qt::Key_PageUp);
        EXPECT_EQ(w.ppViewer1->absolutePageNo(), 2);
        EXPECT_EQ(vertical(w)->value(), vertical(w)->maximum());
        // Within a page they move ten steps.
        key(w, Qt::Key_PageUp);
        EXPECT_EQ(vertical(w)->value(),
                  std::max(0, vertical(w)->maximum() - 10 * vertical(w)->singleStep()));
        EXPECT_EQ(w.ppViewer1->absolutePageNo(), 2);

        key(w, Qt::Key_Home);
        EXPECT_EQ(vertical(w)->value(), 0);
        key(w, Qt::Key_Down);
        EXPECT_EQ(vertical(w)->value(), vertical(w)->singleStep());
        key(w, Qt::Key_Up);
        EXPECT_EQ(vertical(w)->value(), 0);

        key(w, Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(w.ppViewer1->absolutePageNo(), last);
        EXPECT_EQ(w.L_Status->text(), QStringLiteral("Página %1 de %1").arg(last));
        key(w, Qt::Key_Home, Qt::ControlModifier);
        EXPECT_EQ(w.ppViewer1->absolutePageNo(), 1);
        // Shift with Ctrl is not Ctrl alone: only the scroll position moves.
        key(w, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(w.ppViewer1->absolutePageNo(), 1);
        EXPECT_EQ(vertical(w)->value(), vertical(w)->maximum());

        // A page past the end shows the last one, and the field says so.
        QTest::keyClick(w.NumEdit1, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(w.NumEdit1, QStringLiteral("999"));
        key(w, Qt::Key_Return);
        EXPECT_EQ(w.ppViewer1->absolutePageNo(), last);
        EXPECT_EQ(w.NumEdit1->Value(), last);

        // The buttons.
        w.SpeedButton3->click();
        EXPECT_EQ(w.ppViewer1->absolutePageNo(), 1);
        w.SpeedButton5->click();
        EXPECT_EQ(w.ppViewer1->absolutePageNo(), 2);
        w.SpeedButton4->click();
        EXPECT_EQ(w.ppViewer1->absolutePageNo(), 1);
        w.SpeedButton6->click();
        EXPECT_EQ(w.ppViewer1->absolutePageNo(), last);

        // Esc closes.
        key(w, Qt::Key_Escape);
        EXPECT_FALSE(w.isVisible());
    });
    EXPECT_TRUE(closed);
}

TEST_F(PreviewWindow, ZoomChoicesAndTheMenuShortcuts) {
    preview(map->report(), [](TCF_Preview7& w) {
        const auto choose = [&w](const QString& text) {
            const int index = w.AdrockComboBox1->findText(text);
            ASSERT_GE(index, 0);
            w.AdrockComboBox1->setFocus();
            w.AdrockComboBox1->setCurrentIndex(index);
            emit w.AdrockComboBox1->activated(index);
        };
        choose(QStringLiteral("150%"));
        EXPECT_EQ(w.ppViewer1->zoomSetting(), PageViewer::ZoomSetting::Percentage);
        EXPECT_EQ(w.ppViewer1->zoomPercentage(), 150);
        expectFocus(w.NumEdit1);
        choose(QStringLiteral("Página Inteira"));
        EXPECT_EQ(w.ppViewer1->zoomSetting(), PageViewer::ZoomSetting::WholePage);
        choose(QStringLiteral("Tamanho Normal"));
        EXPECT_EQ(w.ppViewer1->zoomPercentage(), 100);

        // Ctrl+Z to the zoom list (not the field's undo), Ctrl+G back.
        key(w, Qt::Key_Z, Qt::ControlModifier);
        expectFocus(w.AdrockComboBox1);
        QTest::keyClick(w.AdrockComboBox1, Qt::Key_G, Qt::ControlModifier);
        expectFocus(w.NumEdit1);
    });
}

// The row of the thumbnails pane marked as the page shown, or -1.
int markedThumbnail(TCF_Preview7& w) {
    const QModelIndexList marked = w.lstMiniaturas->selectionModel()->selectedIndexes();
    return marked.size() == 1 ? marked.front().row() : -1;
}

bool onScreen(report::PageThumbnails* pane, int row) {
    return pane->visualRect(pane->model()->index(row, 0)).intersects(pane->viewport()->rect());
}

// The thumbnails beside the page: there as the window opens, growing with the
// run, marking and following the page shown whatever shows it, going to a page
// on a click or Enter, reachable with Tab, as wide as the splitter makes them,
// and read by a screen reader as "Miniaturas" with a "Página N" a page.
TEST_F(PreviewWindow, ThumbnailsBesideThePageFollowItAndGoToAPage) {
    const bool closed = preview(map->report(), [](TCF_Preview7& w) {
        report::PageThumbnails* pane = w.lstMiniaturas;
        ASSERT_TRUE(pane->isVisible());
        EXPECT_LT(pane->mapTo(&w, QPoint(pane->width(), 0)).x(),
                  w.ppViewer1->mapTo(&w, QPoint(0, 0)).x());
        EXPECT_GE(pane->width(), 100);
        EXPECT_LE(pane->model()->rowCount(), w.ppViewer1->pagesProduced());
        EXPECT_EQ(markedThumbnail(w), 0);
        waitComplete(w);
        const int last = w.ppViewer1->pageCount();
        ASSERT_GE(last, 4);
        EXPECT_EQ(pane->model()->rowCount(), last);

        // Only what is on screen is drawn.
        EXPECT_TRUE(QTest::qWaitFor([pane] { return pane->cachedThumbnails() > 0; }));
        QTest::qWait(200);
        int shown = 0;
        for (int row = 0; row < last; ++row) {
            shown += onScreen(pane, row);
        }
        EXPECT_LE(pane->cachedThumbnails(), shown);
        EXPECT_LT(shown, last);

        // The page field's keys and the buttons move the mark, and it stays in sight.
        key(w, Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(markedThumbnail(w), last - 1);
        EXPECT_TRUE(onScreen(pane, last - 1));
        QTest::keyClick(w.NumEdit1, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(w.NumEdit1, QStringLiteral("2"));
        key(w, Qt::Key_Return);
        EXPECT_EQ(markedThumbnail(w), 1);
        key(w, Qt::Key_End);
        key(w, Qt::Key_PageDown);  // at the bottom of page 2: page 3
        EXPECT_EQ(w.ppViewer1->absolutePageNo(), 3);
        EXPECT_EQ(markedThumbnail(w), 2);
        EXPECT_TRUE(onScreen(pane, 2));

        // A click on a thumbnail shows its page.
        pane->scrollToTop();
        QApplication::processEvents();
        QTest::mouseClick(pane->viewport(), Qt::LeftButton, {},
                          pane->visualRect(pane->model()->index(0, 0)).center());
        EXPECT_EQ(w.ppViewer1->absolutePageNo(), 1);
        EXPECT_EQ(w.NumEdit1->Value(), 1);
        EXPECT_EQ(markedThumbnail(w), 0);

        // Tab reaches the pane after the zoom list; the arrows walk it without
        // leaving the page, Enter goes there.
        w.NumEdit1->setFocus(Qt::TabFocusReason);
        expectFocus(w.NumEdit1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        expectFocus(w.AdrockComboBox1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        expectFocus(pane);
        QTest::keyClick(pane, Qt::Key_Down);
        QTest::keyClick(pane, Qt::Key_Down);
        EXPECT_EQ(w.ppViewer1->absolutePageNo(), 1);
        EXPECT_EQ(markedThumbnail(w), 0);
        QTest::keyClick(pane, Qt::Key_Return);
        EXPECT_EQ(w.ppViewer1->absolutePageNo(), 3);
        EXPECT_EQ(w.NumEdit1->Value(), 3);
        EXPECT_EQ(markedThumbnail(w), 2);
        QTest::keyClick(pane, Qt::Key_End);
        QTest::keyClick(pane, Qt::Key_Enter);
        EXPECT_EQ(w.ppViewer1->absolutePageNo(), last);

        // To a screen reader: a list "Miniaturas", one item a page.
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(pane);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->role(), QAccessible::List);
        EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Miniaturas"));
        ASSERT_EQ(list->childCount(), last);
        for (const int row : {0, 1, last - 1}) {
            QAccessibleInterface* item = list->child(row);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->text(QAccessible::Name), QStringLiteral("Página %1").arg(row + 1));
        }
        EXPECT_TRUE(list->child(last - 1)->state().selected);

        // The splitter's handle, dragged, widens the pane and its thumbnails.
        const int before = pane->width();
        const int pictureBefore = pane->thumbnailSize().width();
        QSplitterHandle* handle = w.splMiniaturas->handle(1);
        const QPoint grip = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, grip);
        QTest::mouseMove(handle, grip + QPoint(80, 0));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(80, 0));
        EXPECT_GE(pane->width(), before + 60);
        EXPECT_GE(pane->thumbnailSize().width(), pictureBefore + 60);
        key(w, Qt::Key_Escape);
    });
    EXPECT_TRUE(closed);
}

// Whether `text` shows whole in a line edit's text area.
bool fitsTheEdit(const QLineEdit* edit, const QString& text) {
    return edit->fontMetrics().horizontalAdvance(text) <= edit->contentsRect().width() - 4;
}

// Every page number of a big plant's map can be typed into the page field and
// read there, focused or not; every zoom choice reads whole, in the list and
// once chosen.
TEST_F(PreviewWindow, EveryPageNumberAndEveryZoomChoiceReadsWhole) {
    preview(map->report(), [](TCF_Preview7& w) {
        const QString separated =
            TNumEdit::formatNumber(99999, 0, true, ui::formatSettings());  // "99.999"
        for (const char* typed : {"3977", "12345", "99999"}) {
            SCOPED_TRACE(typed);
            w.NumEdit1->setFocus(Qt::TabFocusReason);
            // The old number rubbed out from its end.
            QTest::keyClick(w.NumEdit1, Qt::Key_End);
            while (!w.NumEdit1->text().isEmpty()) {
                QTest::keyClick(w.NumEdit1, Qt::Key_Backspace);
            }
            QTest::keyClicks(w.NumEdit1, QString::fromLatin1(typed));
            EXPECT_EQ(w.NumEdit1->text(), QString::fromLatin1(typed));
            EXPECT_TRUE(fitsTheEdit(w.NumEdit1, w.NumEdit1->text()));
        }
        // Without the focus it shows the thousands separator: that fits too.
        EXPECT_TRUE(fitsTheEdit(w.NumEdit1, separated)) << separated.toStdString();
        // The boxes to its right do not overlap it.
        EXPECT_GT(w.SpeedButton5->geometry().left(), w.NumEdit1->geometry().right());
        EXPECT_LE(w.SpeedButton6->geometry().right(), w.Panel2->contentsRect().right());
        EXPECT_GT(w.Panel3->geometry().left(), w.Panel2->geometry().right());

        // The zoom list, walked with the arrow keys as a clerk does.
        QComboBox* zoom = w.AdrockComboBox1;
        QStyleOptionComboBox option;
        option.initFrom(zoom);
        option.editable = false;
        const QRect field = zoom->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                          QStyle::SC_ComboBoxEditField, zoom);
        zoom->setFocus(Qt::TabFocusReason);
        QTest::keyClick(zoom, Qt::Key_Home);
        for (int i = 0; i < zoom->count(); ++i) {
            SCOPED_TRACE(zoom->itemText(i).toStdString());
            EXPECT_EQ(zoom->currentIndex(), i);
            EXPECT_LE(zoom->fontMetrics().horizontalAdvance(zoom->currentText()),
                      field.width() - 4);
            QTest::keyClick(zoom, Qt::Key_Down);
        }
        EXPECT_LE(w.Panel3->geometry().right(), w.Panel4->width());
        EXPECT_LE(zoom->geometry().right(), w.Panel3->contentsRect().right());
        // In the open list as well.
        zoom->showPopup();
        QAbstractItemView* list = zoom->view();
        for (int i = 0; i < zoom->count(); ++i) {
            SCOPED_TRACE(zoom->itemText(i).toStdString());
            const QRect item = list->visualRect(zoom->model()->index(i, 0));
            EXPECT_LE(list->fontMetrics().horizontalAdvance(zoom->itemText(i)), item.width() - 4);
        }
        zoom->hidePopup();
    });
}

// Drives the print dialog: prints to a PDF file at `path`.
void printToFileInDialog(const QString& path) {
    auto* poll = new QTimer(qApp);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, path] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return;
        }
        poll->stop();
        poll->deleteLater();
        auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
        auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
        if (printers == nullptr || file == nullptr) {
            ADD_FAILURE() << "no printer list or file name in the print dialog";
            dialog->reject();
            return;
        }
        printers->setCurrentIndex(printers->count() - 1);  // "Print to File (PDF)"
        file->setText(path);
        dialog->accept();
    });
    poll->start();
}

TEST_F(PreviewWindow, CtrlPPrintsThroughThePrintDialog) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mapa.pdf"));
    int pages = 0;
    preview(map->report(), [&](TCF_Preview7& w) {
        printToFileInDialog(path);
        key(w, Qt::Key_P, Qt::ControlModifier);
        pages = w.ppViewer1->pageCount();
        EXPECT_TRUE(w.ppViewer1->complete());  // what was missing was produced on the way
    });
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(test::runProgram(QStringLiteral("pdfinfo"), {path})
                    .contains(QStringLiteral("Pages:           %1").arg(pages)));
    const QString text = test::runProgram(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Mapeamento Expedição Quartos")))
        << text.left(400).toStdString();
}

// Drives the print dialog as a clerk does: picks the printer, lets `choose`
// set the pages and copies, notes the file print to file proposes, and
// clicks Print.
void printInDialog(const QString& printer, const std::function<void(QPrintDialog&)>& choose,
                   QString* proposedFile) {
    auto* poll = new QTimer(qApp);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible()) {
            return;
        }
        poll->stop();
        poll->deleteLater();
        auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        if (printers == nullptr || buttons == nullptr || printers->findText(printer) < 0) {
            ADD_FAILURE() << "no printer " << printer.toStdString() << " in the print dialog";
            dialog->reject();
            return;
        }
        *proposedFile = dialog->findChild<QLineEdit*>(QStringLiteral("filename"))->text();
        printers->setCurrentIndex(printers->findText(printer));
        choose(*dialog);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    poll->start();
}

// Types a number into one of the dialog's spin boxes.
void typeInto(QPrintDialog& dialog, const char* name, int value) {
    auto* box = dialog.findChild<QSpinBox*>(QLatin1String(name));
    ASSERT_NE(box, nullptr) << name;
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, QString::number(value));
    QTest::keyClick(box, Qt::Key_Tab);
}

void click(QPrintDialog& dialog, const char* radio) {
    auto* button = dialog.findChild<QRadioButton*>(QLatin1String(radio));
    ASSERT_NE(button, nullptr) << radio;
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
}

// The whole map, the current page in two copies and a range, each a job of
// those pages on a print queue; print to file proposes Report.pdf in the
// user's documents folder.
TEST_F(PreviewWindow, PrintsThePagesAndCopiesChosenInThePrintDialog) {
    VELNA_REQUIRE_CUPS();
    const test::TestQueue queue;
    const struct {
        const char* what;
        std::function<void(QPrintDialog&)> choose;
        int copies;
        int from, to;  // 0: the last page
    } cases[] = {
        {"all", [](QPrintDialog&) {}, 1, 1, 0},
        {"current page",
         [](QPrintDialog& d) {
             click(d, "printCurrentPage");
             typeInto(d, "copies", 2);
         },
         2, 2, 2},
        {"from 2 to 3",
         [](QPrintDialog& d) {
             click(d, "printRange");
             typeInto(d, "from", 2);
             typeInto(d, "to", 3);
         },
         1, 2, 3},
    };
    int pages = 0;
    QStringList proposed;
    preview(map->report(), [&](TCF_Preview7& w) {
        waitComplete(w);
        pages = w.ppViewer1->pageCount();
        w.ppViewer1->gotoPage(2);
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.ppViewer1->absolutePageNo() == 2; }));
        for (const auto& c : cases) {
            QString file;
            // The window active again once the last dialog is gone.
            w.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
            printInDialog(queue.name(), c.choose, &file);
            key(w, Qt::Key_P, Qt::ControlModifier);
            proposed << file;
        }
    });
    ASSERT_GE(pages, 3);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    for (const QString& file : proposed) {
        EXPECT_EQ(file, QDir(documents).filePath(QStringLiteral("Report.pdf")));
    }
    const std::vector<test::TestQueue::Job> printed = queue.printed();
    ASSERT_EQ(printed.size(), std::size(cases));
    const QString whole = printed.front().pdf;
    const auto textOf = [](const QString& pdf, int from, int to) {
        return test::runProgram(QStringLiteral("pdftotext"),
                                {QStringLiteral("-f"), QString::number(from), QStringLiteral("-l"),
                                 QString::number(to), pdf, QStringLiteral("-")});
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const int to = cases[i].to == 0 ? pages : cases[i].to;
        const int count = to - cases[i].from + 1;
        EXPECT_EQ(printed[i].title, QStringLiteral("Report"));
        EXPECT_EQ(printed[i].copies, cases[i].copies);
        EXPECT_TRUE(test::runProgram(QStringLiteral("pdfinfo"), {printed[i].pdf})
                        .contains(QStringLiteral("Pages:           %1\n").arg(count)));
        EXPECT_EQ(textOf(printed[i].pdf, 1, count), textOf(whole, cases[i].from, to));
    }
}

TEST_F(PreviewWindow, AFailingGenerationIsShownAndTheNextFocusTriesAgain) {
    report::Report report;
    int attempts = 0;
    report.beforePrint = [&attempts](report::Report&) {
        ++attempts;
        throw std::runtime_error("Falha de leitura dos dados");
    };
    test::MessageBoxWatcher boxes;
    TCF_Preview7 window;
    QTimer::singleShot(0, &window, [&] {
        EXPECT_TRUE(QTest::qWaitFor([&] { return attempts == 1 && !boxes.seen().empty(); }));
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Falha de leitura dos dados")});
        EXPECT_FALSE(window.executed());
        EXPECT_EQ(window.ppViewer1->absolutePageNo(), 0);
        // Away and back (the window active again once the box is gone): generated again.
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        window.AdrockComboBox1->setFocus();
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return QApplication::focusWidget() == window.AdrockComboBox1; }));
        window.NumEdit1->setFocus();
        EXPECT_TRUE(QTest::qWaitFor([&] { return attempts == 2 && boxes.seen().size() == 2; }));
        EXPECT_FALSE(window.executed());
        window.close();
    });
    QTimer::singleShot(30000, &window, [&] { window.close(); });
    window.Execute(report);
    EXPECT_EQ(attempts, 2);
}

}  // namespace
}  // namespace velna::frame
