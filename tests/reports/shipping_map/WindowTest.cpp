#include "WindowSession.h"
#include "frame/U_Preview7.h"
#include "hostdb/demo/DemoPlant.h"
#include "lookup/C_PesquisaGlobal7.h"
#include "lookup/C_PesquisaGlobal7Report.h"
#include "platform/data/Query.h"
#include "platform/report/Page.h"
#include "platform/report/PageViewer.h"
#include "platform/ui/CurrencyEdit.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/Guard.h"
#include "reports/shipping_map/U_RMapeamentoExpedicaoQuatosV6.h"
#include "session/ConnectionText.h"
#include "session/U_Global_Library.h"
#include "support/AccessibleNames.h"
#include "support/DemoPlants.h"
#include "support/MessageBoxWatcher.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace velna::shipping_map {
namespace {

using test::TestBackend;
using Window = TF_RMapeamentoExpedicaoQuatosV6;

QVariant scalar(data::Connection& c, const QString& sql) {
    data::Query q(c);
    q.setSql(sql);
    data::DataSet set = q.open();
    return set.isEmpty() ? QVariant() : set.field(0).value();
}

// Runs `act` on the next modal dialog of type D until it closes: a dialog may
// let a close go while its show handling still runs its first search, so the
// action is repeated on every tick it is still open. A dialog that never comes
// (or another one in its place) fails the test and is closed after a while, so
// a test never hangs on a modal loop. Call finish() on the answer after the
// step that opens the dialog, so the next step's dialog is left to its own.
class DialogWatch {
  public:
    DialogWatch() : done_(std::make_shared<bool>(false)) {}
    void finish() const {
        QElapsedTimer clock;
        clock.start();
        while (!*done_ && clock.elapsed() < 20000) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        EXPECT_TRUE(*done_) << "the dialog watch did not end";
    }
    std::shared_ptr<bool> done_;
};

template <class D>
[[nodiscard]] DialogWatch whenOpen(std::function<void(D&)> act) {
    DialogWatch watch;
    auto done = watch.done_;
    auto* timer = new QTimer;
    timer->setInterval(20);
    auto ticks = std::make_shared<int>(0);
    auto acted = std::make_shared<bool>(false);
    QObject::connect(timer, &QTimer::timeout, [timer, act, ticks, acted, done] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* d = dynamic_cast<D*>(modal);
        if (d && d->isVisible()) {
            *acted = true;
            act(*d);
            return;
        }
        if (*acted) {
            timer->stop();
            timer->deleteLater();
            *done = true;
        } else if (++*ticks > 750) {
            timer->stop();
            timer->deleteLater();
            *done = true;
            ADD_FAILURE() << "the expected dialog did not open; modal: "
                          << (modal ? modal->metaObject()->className() : "none");
            if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                dialog->reject();
            }
        }
    });
    timer->start();
    return watch;
}

class WindowTest : public ::testing::TestWithParam<TestBackend>, protected WindowSession {
  protected:
    void SetUp() override {
        if (GetParam() == TestBackend::Postgres) {
            VELNA_REQUIRE_PG();
        }
        open(plant(GetParam()));
    }
    void open(test::HostDatabase& plant) {
        db = &plant;
        openWindow(plant, parameterTextOf(plant, GetParam()), false);
    }
    void TearDown() override { closeWindow(); }

    // Types `text` into a number edit and moves on, as a user leaving it.
    void typeAndLeave(QWidget* edit, const QString& text) {
        // A message box of the case before took the window's activation.
        QApplication::setActiveWindow(window.get());
        edit->setFocus();
        QApplication::processEvents();
        if (auto* line = qobject_cast<QLineEdit*>(edit)) {
            line->selectAll();
            QTest::keyClick(line, Qt::Key_Delete);
        }
        QTest::keyClicks(edit, text);
        window->EdtSIF == edit ? window->edtPedido->setFocus() : window->EdtSIF->setFocus();
        QApplication::processEvents();
    }

    // Clicks a tool bar button as the user does: through the print form's guard.
    void click(QToolButton* button) {
        button->click();
        QApplication::processEvents();
    }

    test::HostDatabase* db = nullptr;
};

TEST_P(WindowTest, ShowFillsTheDefaults) {
    Window& w = *window;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("R14 - Mapeamento Expedição Quartos"));
    // Every control is findable by its name.
    for (const char* name : {"DBLookupComboBoxLinha",
                             "edtFamilia",
                             "btnFamília",
                             "lblFamilia",
                             "cxDateEditDataAbate",
                             "cxDateEditDataAbateFinal",
                             "cbFiltrarDataAbate",
                             "cxDtCarregamentoInicial",
                             "cxDtCarregamentoFinal",
                             "cbFiltrarDataCarregamento",
                             "edtHabilitacao",
                             "btnHabiitacao",
                             "lblHabilitacao",
                             "edRomaneio",
                             "SpeedButton1",
                             "lblRomaneio_ini",
                             "edtPedido",
                             "spbBuscaPedidos",
                             "lblDescricaoPedido",
                             "EdtSIF",
                             "lblSifFiltrado",
                             "RdGOrdenacao",
                             "ckbExibirCamara",
                             "ckbComformePara",
                             "ckbHorarioExpedicao",
                             "ckbPesoExpedicao",
                             "CkB_ExibirLegenda",
                             "B_Visualiza",
                             "B_Imprime",
                             "B_Sair"}) {
        EXPECT_NE(w.findChild<QWidget*>(QString::fromUtf8(name)), nullptr) << name;
    }
    // The first line of the list: the current company's lines come first.
    ASSERT_GT(w.cds_LinhaProducao.recordCount(), 0);
    EXPECT_EQ(w.DBLookupComboBoxLinha->currentIndex(), 0);
    EXPECT_EQ(w.DBLookupComboBoxLinha->currentText(),
              w.cds_LinhaProducao.valueAt(0, w.cds_LinhaProducao.fieldIndex(u"DESCRICAO")));
    const TShippingMapRequest request = w.requestFromControls();
    EXPECT_EQ(request.linha.ID_LINHA_PRODUCAO,
              w.cds_LinhaProducao.valueAt(0, w.cds_LinhaProducao.fieldIndex(u"ID_LINHA_PRODUCAO"))
                  .toDouble());
    EXPECT_EQ(request.linha.CODIGO_EMPRESA, 1);

    EXPECT_EQ(w.edtFamilia->value(), 0);
    EXPECT_EQ(w.edtFamilia->text(), QString());  // zero shows as an empty box
    EXPECT_EQ(w.lblFamilia->text(), QStringLiteral("<Todas>"));
    EXPECT_EQ(w.cxDateEditDataAbate->date(), QDate::currentDate());
    EXPECT_EQ(w.cxDateEditDataAbateFinal->date(), QDate::currentDate());
    const QDateTime server =
        scalar(db->admin(), QStringLiteral("SELECT CURRENT_TIMESTAMP")).toDateTime();
    EXPECT_LE(std::abs(w.cxDtCarregamentoInicial->dateTime().secsTo(QDateTime::currentDateTime())),
              120);
    EXPECT_LE(w.cxDtCarregamentoInicial->dateTime().secsTo(w.cxDtCarregamentoFinal->dateTime()), 1);
    (void)server;
    // The dates show whole, the seconds included, and the boxes beside them
    // stay clear of them.
    for (ui::DateEdit* edit : {w.cxDateEditDataAbate, w.cxDateEditDataAbateFinal,
                               w.cxDtCarregamentoInicial, w.cxDtCarregamentoFinal}) {
        const QLineEdit* line = edit->lineEdit();
        ASSERT_NE(line, nullptr);
        // The drop-down button stands inside the box, beside the text.
        EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()),
                  line->contentsRect().width() - line->textMargins().left() -
                      line->textMargins().right() - 4)
            << edit->objectName().toStdString() << ": " << line->text().toStdString();
    }
    EXPECT_GT(w.cxDtCarregamentoFinal->geometry().left(),
              w.cxDtCarregamentoInicial->geometry().right());
    EXPECT_GT(w.cbFiltrarDataCarregamento->geometry().left(),
              w.cxDtCarregamentoFinal->geometry().right());
    EXPECT_LT(w.cbFiltrarDataCarregamento->geometry().right(), w.width());
    EXPECT_EQ(w.lblRomaneio_ini->text(), QStringLiteral("<Nenhum>"));
    EXPECT_EQ(w.edRomaneio->value(), 0);
    EXPECT_EQ(w.lblDescricaoPedido->text(), QStringLiteral("<Todos>"));
    EXPECT_EQ(w.EdtSIF->text(), QStringLiteral("0"));
    EXPECT_EQ(w.lblSifFiltrado->text(), QStringLiteral("<Todos>"));
    EXPECT_TRUE(w.RdGOrdenacaoItem0->isChecked());
    for (QCheckBox* box :
         {w.cbFiltrarDataAbate, w.cbFiltrarDataCarregamento, w.ckbExibirCamara, w.ckbComformePara,
          w.ckbHorarioExpedicao, w.ckbPesoExpedicao, w.CkB_ExibirLegenda}) {
        EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
    }
    // The design texts of both statements, saved at show.
    EXPECT_TRUE(w.SQL_QRelatorio.contains(QStringLiteral("/*FILTRODATAABATE*/")));
    EXPECT_TRUE(w.SQL_QLegenda.contains(QStringLiteral("/*FILTRODATACARREGAMENTO*/")));
}

// A screen reader says each control's caption: the edits, boxes and search
// buttons of the window are named by their row's label, told apart where a
// row holds several.
TEST_P(WindowTest, EveryControlIsNamedByItsCaption) {
    Window& w = *window;
    const QStringList unnamed = test::unnamedControls(w);
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(u'\n').toStdString();
    const std::pair<QWidget*, const char*> names[] = {
        {w.DBLookupComboBoxLinha, "Linha Produção"},
        {w.edtFamilia, "Família"},
        {w.btnFamília, "Pesquisar Família"},
        {w.cxDateEditDataAbate->lineEdit(), "Data do Abate Inicial"},
        {w.cxDateEditDataAbateFinal->lineEdit(), "Data do Abate Final"},
        {w.cbFiltrarDataAbate, "Filtrar Data do Abate"},
        {w.cxDtCarregamentoInicial->lineEdit(), "Carregamento Inicial"},
        {w.cxDtCarregamentoFinal->lineEdit(), "Carregamento Final"},
        {w.cxDtCarregamentoFinal->dropDownButton(), "Calendário: Carregamento Final"},
        {w.cbFiltrarDataCarregamento, "Filtrar Carregamento"},
        {w.edtHabilitacao, "Habilitação"},
        {w.edRomaneio, "Romaneio"},
        {w.SpeedButton1, "Pesquisar Romaneio"},
        {w.edtPedido, "Pedido"},
        {w.EdtSIF, "SIF Origem"},
        {w.ckbPesoExpedicao, "Exibir Peso da Expedição"},
        {w.RdGOrdenacaoItem1, "Horário Expedição"},
    };
    for (const auto& [widget, name] : names) {
        EXPECT_EQ(test::accessibleName(*widget), QString::fromUtf8(name))
            << widget->objectName().toStdString();
    }
    // The label of a single control is its buddy, as a designer ties them.
    for (QLabel* label : w.findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("Família")) {
            EXPECT_EQ(label->buddy(), w.edtFamilia);
        }
    }
}

TEST_P(WindowTest, EmptyLineListLeavesNoLineAndTakesKeyZero) {
    window.reset();
    TearDown();
    open(test::sharedEmptyHostDatabase(GetParam()));
    EXPECT_EQ(window->DBLookupComboBoxLinha->currentIndex(), -1);
    const TShippingMapRequest request = window->requestFromControls();
    EXPECT_EQ(request.linha.ID_LINHA_PRODUCAO, 0);
    EXPECT_EQ(request.linha.CODIGO_EMPRESA, 0);
    EXPECT_EQ(window->lblFamilia->text(), QStringLiteral("<Todas>"));
}

TEST_P(WindowTest, LeavingANumberEditLooksItUp) {
    data::Connection& c = db->admin();
    const QString family =
        scalar(c, QStringLiteral("SELECT MIN(CODIGO_FAMILIA) FROM VELNA_PCP.FAMILIA")).toString();
    const QString familyName =
        scalar(c,
               QStringLiteral("SELECT DESCRICAO FROM VELNA_PCP.FAMILIA WHERE CODIGO_FAMILIA = ") +
                   family)
            .toString();
    const QString destination =
        scalar(c, QStringLiteral("SELECT MIN(ID_DESTINO_ABATE) FROM VELNA_PEC.DESTINO_ABATE"))
            .toString();
    const QString destinationName =
        scalar(c, QStringLiteral(
                      "SELECT DESCRICAO FROM VELNA_PEC.DESTINO_ABATE WHERE ID_DESTINO_ABATE = ") +
                      destination)
            .toString();
    const QString order =
        scalar(c, QStringLiteral("SELECT MIN(SEQUENCIAL_PEDIDO) FROM VELNA_VEN.PEDIDO")).toString();
    const QString loadingList =
        scalar(c, QStringLiteral("SELECT MIN(SEQUENCIAL_ROMANEIO) FROM VELNA_VEN.ROMANEIO"))
            .toString();

    Window& w = *window;
    struct Case {
        const char* name;
        QWidget* edit;
        QString typed;
        QLabel* label;
        QString expectedLabel;
        double expectedValue;
        QStringList boxes;
    };
    const Case cases[] = {
        {"family found", w.edtFamilia, family, w.lblFamilia, familyName, family.toDouble(), {}},
        {"family unknown",
         w.edtFamilia,
         QStringLiteral("987654"),
         w.lblFamilia,
         QStringLiteral("<Todas>"),
         0,
         {QStringLiteral("Família de Rendimento não encontrada no Sistema!")}},
        {"family zero",
         w.edtFamilia,
         QStringLiteral("0"),
         w.lblFamilia,
         QStringLiteral("<Todas>"),
         0,
         {}},
        {"destination found",
         w.edtHabilitacao,
         destination,
         w.lblHabilitacao,
         destinationName,
         destination.toDouble(),
         {}},
        {"destination unknown",
         w.edtHabilitacao,
         QStringLiteral("987654"),
         w.lblHabilitacao,
         QStringLiteral("<Todas>"),
         0,
         {QStringLiteral("Habilitação não encontrada!")}},
        {"destination empty",
         w.edtHabilitacao,
         QString(),
         w.lblHabilitacao,
         QStringLiteral("<Todas>"),
         0,
         {}},
        {"order found", w.edtPedido, order, w.lblDescricaoPedido, order, order.toDouble(), {}},
        {"order unknown",
         w.edtPedido,
         QStringLiteral("987654"),
         w.lblDescricaoPedido,
         QStringLiteral("<Todos>"),
         0,
         {QStringLiteral("Pedido não encontrado!")}},
        {"loading list empty",
         w.edRomaneio,
         QString(),
         w.lblRomaneio_ini,
         QStringLiteral("<Nenhum>"),
         0,
         {}},
        {"loading list unknown",
         w.edRomaneio,
         QStringLiteral("987654"),
         w.lblRomaneio_ini,
         QString(),
         987654,
         {}},
        {"SIF zero",
         w.EdtSIF,
         QStringLiteral("0"),
         w.lblSifFiltrado,
         QStringLiteral("<Todos>"),
         0,
         {}},
        {"SIF two zeros", w.EdtSIF, QStringLiteral("00"), w.lblSifFiltrado, QString(), 0, {}},
        {"SIF number", w.EdtSIF, QStringLiteral("1234"), w.lblSifFiltrado, QString(), 0, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        test::MessageBoxWatcher boxes;
        typeAndLeave(k.edit, k.typed);
        EXPECT_EQ(k.label->text(), k.expectedLabel);
        if (auto* number = qobject_cast<ui::CurrencyEdit*>(k.edit)) {
            EXPECT_EQ(number->value(), k.expectedValue);
        }
        EXPECT_EQ(boxes.texts(), k.boxes);
    }
    // A loading list that exists shows its date.
    typeAndLeave(w.edRomaneio, loadingList);
    EXPECT_TRUE(QDate::fromString(w.lblRomaneio_ini->text().left(10), QStringLiteral("dd/MM/yyyy"))
                    .isValid())
        << w.lblRomaneio_ini->text().toStdString();
}

TEST_P(WindowTest, DateBoxesGreyTheirEditsAndKeepTheDates) {
    Window& w = *window;
    const QDate start(2024, 3, 4);
    w.cxDateEditDataAbate->setDate(start);
    const QColor white(Qt::white);
    for (QCheckBox* box : {w.cbFiltrarDataAbate, w.cbFiltrarDataCarregamento}) {
        SCOPED_TRACE(box->objectName().toStdString());
        const bool slaughter = box == w.cbFiltrarDataAbate;
        QWidget* first =
            slaughter ? static_cast<QWidget*>(w.cxDateEditDataAbate) : w.cxDtCarregamentoInicial;
        QWidget* second =
            slaughter ? static_cast<QWidget*>(w.cxDateEditDataAbateFinal) : w.cxDtCarregamentoFinal;
        const QDateTime before = w.cxDtCarregamentoFinal->dateTime();
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
        EXPECT_FALSE(box->isChecked());
        EXPECT_FALSE(first->isEnabled());
        EXPECT_FALSE(second->isEnabled());
        EXPECT_NE(first->palette().color(QPalette::Base), white);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
        EXPECT_TRUE(first->isEnabled());
        EXPECT_TRUE(second->isEnabled());
        EXPECT_EQ(first->palette().color(QPalette::Base), white);
        EXPECT_EQ(w.cxDateEditDataAbate->date(), start);
        EXPECT_EQ(w.cxDtCarregamentoFinal->dateTime(), before);
    }
}

// The text of a grid's first visible column in `row`.
QString keyAt(QTableView* grid, int row) {
    for (int column = 0; column < grid->model()->columnCount(); ++column) {
        if (!grid->isColumnHidden(column)) {
            return grid->model()->index(row, column).data().toString();
        }
    }
    return {};
}

// Makes the row whose first column reads `key` current in a dialog's grid.
void pickRow(QTableView* grid, const QString& key) {
    QAbstractItemModel* model = grid->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int column = 0; column < model->columnCount(); ++column) {
            if (grid->isColumnHidden(column)) {
                continue;
            }
            if (model->index(row, column).data().toString() == key) {
                grid->setCurrentIndex(model->index(row, column));
                return;
            }
            break;  // only the first visible column is the key
        }
    }
    QStringList first;
    for (int column = 0; column < model->columnCount(); ++column) {
        first << model->index(0, column).data().toString();
    }
    ADD_FAILURE() << "no row " << key.toStdString() << " in " << model->rowCount()
                  << " rows; the first: " << first.join(u'|').toStdString();
}

TEST_P(WindowTest, LookupsPutTheChosenKeyInAndValidateIt) {
    data::Connection& c = db->admin();
    const QString family = scalar(c, QStringLiteral("SELECT MAX(CODIGO_FAMILIA) FROM "
                                                    "VELNA_PCP.FAMILIA WHERE ATIVO = 1 AND "
                                                    "REFERENCIA_RASTREABILIDADE IN (1, 2, 3)"))
                               .toString();
    const QString familyName =
        scalar(c,
               QStringLiteral("SELECT DESCRICAO FROM VELNA_PCP.FAMILIA WHERE CODIGO_FAMILIA = ") +
                   family)
            .toString();
    Window& w = *window;

    // The family: the family list's statement, the picked row's key in the
    // edit and its description beside it.
    QString statement;
    const DialogWatch watch = whenOpen<TF_PesquisaGlobal7Report>([&](TF_PesquisaGlobal7Report& d) {
        statement = d.query.sqlText();
        pickRow(d.cxGrid1DBTableView1, family);
        d.B_OKClick();
    });
    QTest::mouseClick(w.btnFamília, Qt::LeftButton);
    watch.finish();
    EXPECT_TRUE(statement.contains(QStringLiteral("VELNA_PCP.FAMILIA")));
    EXPECT_EQ(w.edtFamilia->value(), family.toDouble());
    EXPECT_EQ(w.lblFamilia->text(), familyName);

    // F3 in the destination edit opens its search even with a valid code in
    // it; a cancelled search changes nothing.
    const QString destinationLabel = w.lblHabilitacao->text();
    statement.clear();
    const DialogWatch watch2 = whenOpen<TF_PesquisaGlobal7Report>([&](TF_PesquisaGlobal7Report& d) {
        statement = d.query.sqlText();
        d.B_CancelaClick();
    });
    w.edtHabilitacao->setFocus();
    QTest::keyClick(w.edtHabilitacao, Qt::Key_F3);
    watch2.finish();
    EXPECT_TRUE(statement.contains(QStringLiteral("VELNA_PEC.DESTINO_ABATE")));
    EXPECT_EQ(w.edtHabilitacao->value(), 0);
    EXPECT_EQ(w.lblHabilitacao->text(), destinationLabel);

    // The loading list from the search dialog: its date in the label.
    QString loadingList;
    const DialogWatch watch3 = whenOpen<TF_PesquisaGlobal7>([&](TF_PesquisaGlobal7& d) {
        statement = d.query.sqlText();
        loadingList = keyAt(d.DBGrid1, 0);
        d.B_OKClick();
    });
    w.edRomaneio->setFocus();
    QTest::keyClick(w.edRomaneio, Qt::Key_F3);
    watch3.finish();
    EXPECT_TRUE(statement.contains(QStringLiteral("VELNA_VEN.ROMANEIO"), Qt::CaseInsensitive));
    ASSERT_FALSE(loadingList.isEmpty());
    EXPECT_EQ(w.edRomaneio->value(), loadingList.toDouble());
    EXPECT_TRUE(QDate::fromString(w.lblRomaneio_ini->text().left(10), QStringLiteral("dd/MM/yyyy"))
                    .isValid())
        << w.lblRomaneio_ini->text().toStdString();

    // The orders of that loading list: the list bound, never written in.
    QVariant bound;
    QString order;
    const DialogWatch watch4 = whenOpen<TF_PesquisaGlobal7Report>([&](TF_PesquisaGlobal7Report& d) {
        statement = d.query.sqlText();
        bound = d.query.paramByName(u"SEQUENCIAL_ROMANEIO").value();
        order = keyAt(d.cxGrid1DBTableView1, 0);
        d.B_OKClick();
    });
    QTest::mouseClick(w.spbBuscaPedidos, Qt::LeftButton);
    watch4.finish();
    EXPECT_FALSE(statement.contains(loadingList));
    EXPECT_EQ(bound.toDouble(), loadingList.toDouble());
    ASSERT_FALSE(order.isEmpty());
    EXPECT_EQ(w.edtPedido->value(), order.toDouble());
    EXPECT_EQ(w.lblDescricaoPedido->text(), order);
    const double pedidoRomaneio =
        scalar(c, QStringLiteral("SELECT SEQUENCIAL_ROMANEIO FROM VELNA_VEN.PEDIDO WHERE "
                                 "SEQUENCIAL_PEDIDO = ") +
                      order)
            .toDouble();
    EXPECT_EQ(pedidoRomaneio, loadingList.toDouble());
}

// The texts of a page by the component that printed them.
std::map<QString, QString> textsBySource(const report::Page& page) {
    std::map<QString, QString> texts;
    for (const report::PageItem& item : page.items) {
        if (const auto* text = std::get_if<report::TextItem>(&item)) {
            texts[text->source] = text->text;
        }
    }
    return texts;
}

// Whole-history filters: both date boxes off.
void everything(Window& w) {
    w.cbFiltrarDataAbate->setChecked(false);
    w.cbFiltrarDataCarregamento->setChecked(false);
}

// Runs the map as a click of `button` does and answers page 1 of the preview
// (empty when no preview opened), closing the preview once page 1 is there.
std::map<QString, QString> previewPageOne(QToolButton* button) {
    std::map<QString, QString> texts;
    const DialogWatch watch = whenOpen<frame::TCF_Preview7>([&](frame::TCF_Preview7& p) {
        if (const report::Page* page = p.ppViewer1->currentPage()) {
            texts = textsBySource(*page);
            p.reject();
        }
    });
    QTest::mouseClick(button, Qt::LeftButton);
    watch.finish();
    return texts;
}

TEST_P(WindowTest, PreviewShowsTheMapWithTheHeaderAsTyped) {
    Window& w = *window;
    everything(w);
    test::MessageBoxWatcher boxes;
    std::map<QString, QString> page = previewPageOne(w.B_Visualiza);
    EXPECT_EQ(boxes.texts(), QStringList());
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(frame::CF_Preview7, nullptr);  // released when it closed
    EXPECT_EQ(page[QStringLiteral("ppLbPedidoRel")], QStringLiteral("<Todos>"));
    EXPECT_EQ(page[QStringLiteral("ppLbFamilia")], QStringLiteral("<Todas>"));
    // Company 1, the first line's, prints the emission date.
    EXPECT_TRUE(w.ImprimiDataEmissao);
    EXPECT_TRUE(page.count(QStringLiteral("ppLabel3")));

    // An order of the map, typed: the header prints it as typed.
    ASSERT_NE(w.run(), nullptr);
    data::DataSet rows = w.run()->cds_Relatorio();
    rows.first();
    const QString order = rows.fieldByName(u"SEQUENCIAL_PEDIDO").asString();
    typeAndLeave(w.edtPedido, order);
    page = previewPageOne(w.B_Visualiza);
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(page[QStringLiteral("ppLbPedidoRel")], order);
    EXPECT_EQ(boxes.texts(), QStringList());
}

TEST_P(WindowTest, RunStopsWithItsMessages) {
    Window& w = *window;
    // The slaughter range upside down: the plain message, the focus on the
    // initial date, no statement touched.
    w.cxDateEditDataAbate->setDate(QDate(2024, 3, 6));
    w.cxDateEditDataAbateFinal->setDate(QDate(2024, 3, 5));
    w.cbFiltrarDataCarregamento->setChecked(false);
    {
        test::MessageBoxWatcher boxes;
        QTest::mouseClick(w.B_Visualiza, Qt::LeftButton);
        ASSERT_EQ(boxes.texts(),
                  QStringList{QStringLiteral("Data de Abate Final maior do que a Data Abate "
                                             "Inicial !")});
        EXPECT_EQ(boxes.seen().front().icon, QMessageBox::NoIcon);
        QApplication::processEvents();
        // The window's focus, also while the box that just closed still has the activation.
        // (The date edit passes its focus to its text.)
        ASSERT_NE(w.focusWidget(), nullptr);
        EXPECT_TRUE(w.focusWidget() == w.cxDateEditDataAbate ||
                    w.cxDateEditDataAbate->isAncestorOf(w.focusWidget()))
            << w.focusWidget()->objectName().toStdString();
        EXPECT_EQ(w.run()->statements().Q_Relatorio.sqlText(), w.SQL_QRelatorio);
    }
    // Equal dates pass the check; a day without slaughter finds nothing.
    w.cxDateEditDataAbate->setDate(QDate(1999, 1, 1));
    w.cxDateEditDataAbateFinal->setDate(QDate(1999, 1, 1));
    {
        test::MessageBoxWatcher boxes;
        QTest::mouseClick(w.B_Imprime, Qt::LeftButton);
        ASSERT_EQ(
            boxes.texts(),
            QStringList{QStringLiteral("Não foi encontrado dados para a impressão do relatório!")});
        EXPECT_EQ(boxes.seen().front().icon, QMessageBox::Information);
    }
    EXPECT_TRUE(w.isVisible());
}

TEST_P(WindowTest, EachRunStartsFromTheDesignText) {
    Window& w = *window;
    const QString loadingList =
        scalar(db->admin(), QStringLiteral("SELECT MIN(SEQUENCIAL_ROMANEIO) FROM VELNA_VEN.PEDIDO "
                                           "WHERE SEQUENCIAL_ROMANEIO > 0"))
            .toString();
    // Every filter on; the run goes up to the output and stops (no rows is fine).
    w.cxDateEditDataAbate->setDate(QDate(2000, 1, 1));
    typeAndLeave(w.edRomaneio, loadingList);
    test::MessageBoxWatcher boxes;
    ui::guarded(&w, [&] { w.B_VisualizaClick(&w); });
    const QString filtered = w.run()->statements().Q_Relatorio.sqlText();
    EXPECT_TRUE(filtered.contains(QStringLiteral("R.DATA_ABATE BETWEEN")));
    EXPECT_TRUE(filtered.contains(QStringLiteral("IPL.DATA_MOVIMENTACAO BETWEEN")));
    EXPECT_TRUE(filtered.contains(QStringLiteral("P.SEQUENCIAL_ROMANEIO   =")));

    // Then none: the design text again, without any condition of the first run.
    everything(w);
    typeAndLeave(w.edRomaneio, QString());
    ui::guarded(&w, [&] { w.B_VisualizaClick(&w); });
    EXPECT_EQ(w.run()->statements().Q_Relatorio.sqlText(), w.SQL_QRelatorio);
    EXPECT_GT(w.run()->cds_Relatorio().recordCount(), 0);
}

TEST_P(WindowTest, ASecondClickWhileARunShowsIsIgnored) {
    Window& w = *window;
    everything(w);
    test::MessageBoxWatcher boxes;
    bool printWasRunning = false;
    const DialogWatch watch = whenOpen<frame::TCF_Preview7>([&](frame::TCF_Preview7& p) {
        // A print clicked from the preview's own event loop: ignored silently
        // (it would otherwise print or say that there is no printer).
        printWasRunning = w.running();
        w.B_Imprime->click();
        p.reject();
    });
    QTest::mouseClick(w.B_Visualiza, Qt::LeftButton);
    watch.finish();
    EXPECT_TRUE(printWasRunning);
    EXPECT_EQ(boxes.texts(), QStringList());
    EXPECT_FALSE(w.running());
}

// Only a server drops sessions.
class ServerWindowTest : public WindowTest {};

TEST_P(ServerWindowTest, ASessionLostBetweenRunsFailsOneRunOnly) {
    Window& w = *window;
    everything(w);
    ui::guarded(&w, [&] { w.B_VisualizaClick(&w); });
    const int rows = w.run()->cds_Relatorio().recordCount();
    ASSERT_GT(rows, 0);
    // The server ends the window's session, as a restart does.
    scalar(db->admin(),
           QStringLiteral("SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity "
                          "WHERE datname = current_database() AND pid <> pg_backend_pid()"));
    test::MessageBoxWatcher boxes;
    EXPECT_FALSE(ui::guarded(&w, [&] { w.B_VisualizaClick(&w); }));
    EXPECT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.seen().front().icon, QMessageBox::Critical);
    // The next run opens a new session and works.
    boxes.clear();
    EXPECT_TRUE(ui::guarded(&w, [&] { w.B_VisualizaClick(&w); }));
    EXPECT_EQ(boxes.texts(), QStringList());
    EXPECT_EQ(w.run()->cds_Relatorio().recordCount(), rows);
    EXPECT_TRUE(w.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Backends, WindowTest,
                         ::testing::Values(TestBackend::Sqlite, TestBackend::Postgres),
                         test::backendName);
INSTANTIATE_TEST_SUITE_P(Backends, ServerWindowTest, ::testing::Values(TestBackend::Postgres),
                         test::backendName);

}  // namespace
}  // namespace velna::shipping_map
