/*
 * Builds the filter window of the shipping map report, checks what is typed into it and starts the
 * run that prints or previews the report. Controls are made once in build; showing the window
 * fills in dates, lists and labels and creates the run object. Leaving a field looks up its
 * description, and F3 or a search button fills the field and then calls the same exit handler.
 * When a tool bar button is pressed, the controls are copied into a request, the run prepares its
 * statements off the window's thread, and the preview follows in the window's own thread.
 */
#include "reports/shipping_map/U_RMapeamentoExpedicaoQuatosV6.h"

#include "frame/U_Preview7.h"
#include "lookup/C_PesquisaGlobal7.h"
#include "lookup/C_PesquisaGlobal7Report.h"
#include "platform/data/Errors.h"
#include "platform/ui/Application.h"
#include "platform/ui/CurrencyEdit.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Messages.h"
#include "reports/shipping_map/FilterLookups.h"
#include "reports/shipping_map/RunProgressDialog.h"
#include "reports/shipping_map/ShippingMapStatements.h"
#include "session/U_FuncoesBanco.h"
#include "session/U_Global_Library.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QToolButton>

#include <algorithm>
#include <stdexcept>

using namespace velna;
using shipping_map::TShippingMapRequest;

namespace {

// Geometry of the window's rows: labels end at x 118, controls start at 122.
constexpr int kLabelLeft = 4;
constexpr int kLabelWidth = 114;
constexpr int kControlLeft = 122;
constexpr int kFirstRowTop = 48;
constexpr int kRowStep = 25;
constexpr int kRowHeight = 21;
constexpr int kSearchButton = 21;

int rowTop(int row) {
    // Rows count from 1: row 1 starts at 48, row 4 at 48 + 3 * 25 = 123 and row 9 at 248. The step
    // leaves 4 pixels between rows 21 high.
    return kFirstRowTop + (row - 1) * kRowStep;
}

QLabel* rowLabel(QWidget* parent, const QString& caption, int row) {
    auto* label = new QLabel(caption, parent);
    label->setGeometry(kLabelLeft, rowTop(row), kLabelWidth, kRowHeight);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// A control named by its row's caption: the label is its buddy, and a screen
// reader says the caption (with what tells it apart from its neighbours in the
// row) where it would say only "edit".
void nameBy(QLabel* caption, QWidget* control, const QString& name = {}) {
    // A label has one buddy, and the first control named by it wins. In a row with an edit and a
    // search button, name the edit first.
    if (caption->buddy() == nullptr) {
        caption->setBuddy(control);
    }
    const QString text = name.isEmpty() ? caption->text() : name;
    // A date edit takes its caption through its own setter, so it must be recognised before the
    // general accessible name is used.
    if (auto* date = qobject_cast<ui::DateEdit*>(control)) {
        date->setAccessibleCaption(text);
    } else {
        control->setAccessibleName(text);
    }
}

template <class W>
W* control(QWidget* parent, const char* name, int left, int row, int width) {
    // The parent owns the new widget and deletes it, so the window's pointers to its controls are
    // not to be deleted by hand.
    auto* w = new W(parent);
    // Read as UTF-8 because names such as btnFamília carry an accent.
    w->setObjectName(QString::fromUtf8(name));
    w->setGeometry(left, rowTop(row), width, kRowHeight);
    return w;
}

// A description label: navy, bold, 8 point.
QLabel* descriptionLabel(QWidget* parent, const char* name, const QString& caption, int left,
                         int row, int width) {
    auto* label = control<QLabel>(parent, name, left, row, width);
    label->setText(caption);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSize(8);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 128));
    label->setPalette(palette);
    return label;
}

// A flat 21 x 21 search button that takes no focus.
QToolButton* searchButton(QWidget* parent, const char* name, int left, int row) {
    auto* button = control<QToolButton>(parent, name, left, row, kSearchButton);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setText(QStringLiteral("..."));
    button->setToolTip(QStringLiteral("Pesquisar (F3)"));
    return button;
}

// A masked date edit (dd/mm/aaaa), with the time when `kind` says so.
ui::DateEdit* dateEdit(QWidget* parent, const char* name, ui::DateEdit::Kind kind, int left,
                       int row) {
    // Made by hand and not through control(), which can pass a parent but no kind to the
    // constructor.
    auto* edit = new ui::DateEdit(kind, parent);
    edit->setObjectName(QString::fromUtf8(name));
    edit->setGeometry(left, rowTop(row), 130, kRowHeight);
    return edit;
}

ui::CurrencyEdit* numberEdit(QWidget* parent, const char* name, int row, int width) {
    auto* edit = control<ui::CurrencyEdit>(parent, name, kControlLeft, row, width);
    edit->setDisplayFormat(QStringLiteral("0"));
    edit->setDecimalPlaces(2);
    edit->setZeroEmpty(true);
    return edit;
}

void paintEnabled(QWidget* edit, bool enabled) {
    // The state changes first because palette() answers for the widget's current state: the button
    // colour read below is then the one of a disabled edit.
    edit->setEnabled(enabled);
    QPalette palette = edit->palette();
    // This sets the background for every colour group, so enabling the edit again has to put white
    // back explicitly.
    palette.setColor(QPalette::Base,
                     enabled ? QColor(Qt::white) : edit->palette().color(QPalette::Button));
    edit->setPalette(palette);
}

QCheckBox* displayBox(QWidget* parent, const char* name, const QString& caption, int top) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromUtf8(name));
    // The top is given in pixels, not as a row, since these boxes stand closer together than the
    // rows above them.
    box->setGeometry(kControlLeft, top, 250, 17);
    box->setChecked(true);
    return box;
}

}  // namespace

TF_RMapeamentoExpedicaoQuatosV6::TF_RMapeamentoExpedicaoQuatosV6(TGlobal_Library& library,
                                                                 QWidget* owner)
    : TCF_Print_Form7(owner), library_(library) {
    // Creates the controls without touching the database; dates, lists and the run object wait for
    // FormShow.
    build();
    // Both tool bar buttons run the one handler, which tells them apart by the sender.
    setEventoImprimeFilho([this](QObject* sender) { B_VisualizaClick(sender); });
}

TF_RMapeamentoExpedicaoQuatosV6::~TF_RMapeamentoExpedicaoQuatosV6() = default;

void TF_RMapeamentoExpedicaoQuatosV6::build() {
    setObjectName(QStringLiteral("F_RMapeamentoExpedicaoQuatosV6"));
    setWindowTitle(QStringLiteral("R14 - Mapeamento Expedição Quartos"));
    setFixedSize(543, 406);

    // One label pointer serves the rows in turn, so the nameBy calls of a row must come before the
    // next rowLabel call.
    QLabel* caption = rowLabel(this, QStringLiteral("Linha Produção"), 1);
    DBLookupComboBoxLinha = control<QComboBox>(this, "DBLookupComboBoxLinha", kControlLeft, 1, 353);
    nameBy(caption, DBLookupComboBoxLinha);
    DBLookupComboBoxLinha->setToolTip(QStringLiteral("Selecione a Linha de Produção"));

    caption = rowLabel(this, QStringLiteral("Família"), 2);
    edtFamilia = numberEdit(this, "edtFamilia", 2, 70);
    btnFamília = searchButton(this, "btnFamília", kControlLeft + 72, 2);
    nameBy(caption, edtFamilia);
    nameBy(caption, btnFamília, QStringLiteral("Pesquisar Família"));
    lblFamilia =
        descriptionLabel(this, "lblFamilia", shipping_map::kTodas, kControlLeft + 97, 2, 280);

    caption = rowLabel(this, QStringLiteral("Data do Abate"), 3);
    cxDateEditDataAbate =
        dateEdit(this, "cxDateEditDataAbate", ui::DateEdit::Kind::Date, kControlLeft, 3);
    cxDateEditDataAbate->setToolTip(QStringLiteral("Informe a Data do Abate"));
    cxDateEditDataAbateFinal =
        dateEdit(this, "cxDateEditDataAbateFinal", ui::DateEdit::Kind::Date, kControlLeft + 134, 3);
    cxDateEditDataAbateFinal->setToolTip(QStringLiteral("Informe a Data do Abate Final"));
    cbFiltrarDataAbate = control<QCheckBox>(this, "cbFiltrarDataAbate", kControlLeft + 270, 3, 17);
    // Set before the click handler is connected; FormShow later brings the look of the date edits
    // in line with this box.
    cbFiltrarDataAbate->setChecked(true);
    nameBy(caption, cxDateEditDataAbate, QStringLiteral("Data do Abate Inicial"));
    nameBy(caption, cxDateEditDataAbateFinal, QStringLiteral("Data do Abate Final"));
    nameBy(caption, cbFiltrarDataAbate, QStringLiteral("Filtrar Data do Abate"));

    caption = rowLabel(this, QStringLiteral("Carregamento"), 4);
    cxDtCarregamentoInicial =
        dateEdit(this, "cxDtCarregamentoInicial", ui::DateEdit::Kind::DateTime, kControlLeft, 4);
    cxDtCarregamentoInicial->setToolTip(QStringLiteral("Informe a Data Inicial do Carregamento"));
    cxDtCarregamentoFinal = dateEdit(this, "cxDtCarregamentoFinal", ui::DateEdit::Kind::DateTime,
                                     kControlLeft + 134, 4);
    cxDtCarregamentoFinal->setToolTip(QStringLiteral("Informe a Data Final do Carregamento"));
    cbFiltrarDataCarregamento =
        control<QCheckBox>(this, "cbFiltrarDataCarregamento", kControlLeft + 270, 4, 17);
    cbFiltrarDataCarregamento->setChecked(true);
    nameBy(caption, cxDtCarregamentoInicial, QStringLiteral("Carregamento Inicial"));
    nameBy(caption, cxDtCarregamentoFinal, QStringLiteral("Carregamento Final"));
    nameBy(caption, cbFiltrarDataCarregamento, QStringLiteral("Filtrar Carregamento"));

    // A date with its time does not fit 130 pixels in every font: the loading
    // edits grow to show the seconds, and their box moves along.
    const int loadingWidth = std::max(130, cxDtCarregamentoInicial->sizeHint().width());
    // At the minimum of 130 the final edit lands at 256 and the box at 392, the places they were
    // created in. With a hint of 150 they move to 122 + 150 + 4 = 276 and 122 + 300 + 10 = 432.
    cxDtCarregamentoInicial->resize(loadingWidth, kRowHeight);
    cxDtCarregamentoFinal->setGeometry(kControlLeft + loadingWidth + 4, rowTop(4), loadingWidth,
                                       kRowHeight);
    cbFiltrarDataCarregamento->move(kControlLeft + 2 * loadingWidth + 10, rowTop(4));
    // The final edits' calendar picks a day, not a time: a day picked there
    // starts at midnight.
    cxDateEditDataAbateFinal->setCalendarKeepsTime(false);
    cxDtCarregamentoFinal->setCalendarKeepsTime(false);

    caption = rowLabel(this, QStringLiteral("Habilitação"), 5);
    edtHabilitacao = numberEdit(this, "edtHabilitacao", 5, 105);
    btnHabiitacao = searchButton(this, "btnHabiitacao", kControlLeft + 107, 5);
    nameBy(caption, edtHabilitacao);
    nameBy(caption, btnHabiitacao, QStringLiteral("Pesquisar Habilitação"));
    lblHabilitacao =
        descriptionLabel(this, "lblHabilitacao", shipping_map::kTodas, kControlLeft + 132, 5, 244);

    caption = rowLabel(this, QStringLiteral("Romaneio"), 6);
    edRomaneio = numberEdit(this, "edRomaneio", 6, 105);
    SpeedButton1 = searchButton(this, "SpeedButton1", kControlLeft + 107, 6);
    nameBy(caption, edRomaneio);
    nameBy(caption, SpeedButton1, QStringLiteral("Pesquisar Romaneio"));
    lblRomaneio_ini = descriptionLabel(this, "lblRomaneio_ini", shipping_map::kNenhum,
                                       kControlLeft + 132, 6, 202);

    caption = rowLabel(this, QStringLiteral("Pedido"), 7);
    edtPedido = numberEdit(this, "edtPedido", 7, 105);
    spbBuscaPedidos = searchButton(this, "spbBuscaPedidos", kControlLeft + 107, 7);
    nameBy(caption, edtPedido);
    nameBy(caption, spbBuscaPedidos, QStringLiteral("Pesquisar Pedido"));
    lblDescricaoPedido = descriptionLabel(this, "lblDescricaoPedido", shipping_map::kTodos,
                                          kControlLeft + 132, 7, 202);

    caption = rowLabel(this, QStringLiteral("SIF Origem"), 8);
    EdtSIF = control<QLineEdit>(this, "EdtSIF", kControlLeft, 8, 105);
    nameBy(caption, EdtSIF);
    // A plain line edit, so the code stays text as typed; "0" is the value that stands for no SIF
    // filter.
    EdtSIF->setText(QStringLiteral("0"));
    lblSifFiltrado =
        descriptionLabel(this, "lblSifFiltrado", shipping_map::kTodos, kControlLeft + 132, 8, 244);

    RdGOrdenacao = new QGroupBox(QStringLiteral("Ordenar"), this);
    RdGOrdenacao->setObjectName(QStringLiteral("RdGOrdenacao"));
    RdGOrdenacao->setGeometry(99, rowTop(9), 376, 40);
    // Both radio buttons have the group box as parent, which is what makes checking one uncheck
    // the other. Their positions count from the box, not from the window.
    RdGOrdenacaoItem0 = new QRadioButton(QStringLiteral("Sequência Abate"), RdGOrdenacao);
    RdGOrdenacaoItem0->setObjectName(QStringLiteral("RdGOrdenacaoItem0"));
    RdGOrdenacaoItem0->setGeometry(10, 17, 170, 18);
    RdGOrdenacaoItem1 = new QRadioButton(QStringLiteral("Horário Expedição"), RdGOrdenacao);
    RdGOrdenacaoItem1->setObjectName(QStringLiteral("RdGOrdenacaoItem1"));
    RdGOrdenacaoItem1->setGeometry(196, 17, 170, 18);
    RdGOrdenacaoItem0->setChecked(true);

    // The group box starts at 248 and is 40 high, so the boxes begin 6 pixels below it, at 294.
    // The last one starts at 370 and ends at 387, inside the window's height of 406.
    const int boxesTop = rowTop(9) + 46;
    ckbExibirCamara =
        displayBox(this, "ckbExibirCamara", QStringLiteral("Exibir Câmara"), boxesTop);
    ckbComformePara =
        displayBox(this, "ckbComformePara", QStringLiteral("Exibir Comforme Para"), boxesTop + 19);
    ckbHorarioExpedicao = displayBox(this, "ckbHorarioExpedicao",
                                     QStringLiteral("Exibir Horário da Expedição"), boxesTop + 38);
    ckbPesoExpedicao = displayBox(this, "ckbPesoExpedicao",
                                  QStringLiteral("Exibir Peso da Expedição"), boxesTop + 57);
    CkB_ExibirLegenda = displayBox(this, "CkB_ExibirLegenda",
                                   QStringLiteral("Exibir Quadro Legenda"), boxesTop + 76);

    // Tab order as the window's design sets it.
    const QList<QWidget*> order = {DBLookupComboBoxLinha,
                                   edtFamilia,
                                   cxDateEditDataAbate,
                                   cxDateEditDataAbateFinal,
                                   cbFiltrarDataAbate,
                                   cxDtCarregamentoInicial,
                                   cxDtCarregamentoFinal,
                                   cbFiltrarDataCarregamento,
                                   edtHabilitacao,
                                   edRomaneio,
                                   edtPedido,
                                   EdtSIF,
                                   RdGOrdenacaoItem0,
                                   RdGOrdenacaoItem1,
                                   CkB_ExibirLegenda,
                                   ckbExibirCamara,
                                   ckbComformePara,
                                   ckbHorarioExpedicao,
                                   ckbPesoExpedicao};
    // Links neighbours in pairs, so the list above is the single place to change the order.
    // CkB_ExibirLegenda comes first among the display boxes although it is drawn last, and the
    // search buttons are left out because they take no focus.
    for (qsizetype i = 1; i < order.size(); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }

    // Event bindings.
    connect(cbFiltrarDataAbate, &QCheckBox::clicked, this, [this] {
        // The clicked signal comes from a click and not from setChecked, so code that sets this
        // box must call HabilitaDataAbate itself.
        handle(&TF_RMapeamentoExpedicaoQuatosV6::cbFiltrarDataAbateClick, cbFiltrarDataAbate);
    });
    connect(cbFiltrarDataCarregamento, &QCheckBox::clicked, this, [this] {
        handle(&TF_RMapeamentoExpedicaoQuatosV6::cbFiltrarDataCarregamentoClick,
               cbFiltrarDataCarregamento);
    });
    connect(edtFamilia, &ui::CurrencyEdit::exited, this,
            [this] { handle(&TF_RMapeamentoExpedicaoQuatosV6::edtFamiliaExit, edtFamilia); });
    connect(edtHabilitacao, &ui::CurrencyEdit::exited, this, [this] {
        handle(&TF_RMapeamentoExpedicaoQuatosV6::edtHabilitacaoExit, edtHabilitacao);
    });
    connect(edRomaneio, &ui::CurrencyEdit::exited, this,
            [this] { handle(&TF_RMapeamentoExpedicaoQuatosV6::edRomaneioExit, edRomaneio); });
    connect(edtPedido, &ui::CurrencyEdit::exited, this,
            [this] { handle(&TF_RMapeamentoExpedicaoQuatosV6::edtPedidoExit, edtPedido); });
    connect(btnFamília, &QToolButton::clicked, this,
            [this] { handle(&TF_RMapeamentoExpedicaoQuatosV6::btnFamíliaClick, btnFamília); });
    connect(btnHabiitacao, &QToolButton::clicked, this, [this] {
        handle(&TF_RMapeamentoExpedicaoQuatosV6::btnHabiitacaoClick, btnHabiitacao);
    });
    connect(SpeedButton1, &QToolButton::clicked, this,
            [this] { handle(&TF_RMapeamentoExpedicaoQuatosV6::SpeedButton1Click, SpeedButton1); });
    connect(spbBuscaPedidos, &QToolButton::clicked, this, [this] {
        handle(&TF_RMapeamentoExpedicaoQuatosV6::spbBuscaPedidosClick, spbBuscaPedidos);
    });
    // The SIF edit's exit, and F3 in the four number edits, come through the
    // form's key preview: the base form watches the application's events, so
    // this window's event filter sees each of them once. A filter on the edits
    // as well would run every handler a second time.
}

void TF_RMapeamentoExpedicaoQuatosV6::handle(
    void (TF_RMapeamentoExpedicaoQuatosV6::*handler)(QObject*), QObject* sender) {
    // An exception, such as the one numberOf throws, must not travel through Qt's event loop, so
    // the connections reach their handlers through this guard and do not call them directly.
    ui::guarded(this, [&] { (this->*handler)(sender); });
}

void TF_RMapeamentoExpedicaoQuatosV6::showEvent(QShowEvent* event) {
    TCF_Print_Form7::showEvent(event);
    // A spontaneous show comes from the window system, for instance when a minimised window is
    // restored. Running FormShow then would put the dates back to today and lose what the user had
    // chosen.
    if (!event->spontaneous()) {
        handle(&TF_RMapeamentoExpedicaoQuatosV6::FormShow, this);
    }
}

bool TF_RMapeamentoExpedicaoQuatosV6::eventFilter(QObject* watched, QEvent* event) {
    // The event is looked at here and still goes on to the base form below; the edit itself loses
    // its focus as usual.
    if (watched == EdtSIF && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Only a focus that moves on within the window leaves the field.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            // Switching to another application or opening a popup such as the edit's context menu
            // does not count as leaving the field.
            handle(&TF_RMapeamentoExpedicaoQuatosV6::NumEditSIFExit, EdtSIF);
        }
    } else if (event->type() == QEvent::KeyPress) {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        // A copy the handler receives by reference: setting it to 0 is how a handler says the key
        // is used up.
        int key = keyEvent->key();
        const Qt::KeyboardModifiers shift = keyEvent->modifiers();
        using Handler =
            void (TF_RMapeamentoExpedicaoQuatosV6::*)(QObject*, int&, Qt::KeyboardModifiers);
        // Stays null for widgets other than the four number edits, whose keys go straight to the
        // base form.
        Handler handler = nullptr;
        if (watched == edtFamilia) {
            handler = &TF_RMapeamentoExpedicaoQuatosV6::edtFamiliaKeyDown;
        } else if (watched == edtHabilitacao) {
            handler = &TF_RMapeamentoExpedicaoQuatosV6::edtHabilitacaoKeyDown;
        } else if (watched == edRomaneio) {
            handler = &TF_RMapeamentoExpedicaoQuatosV6::edRomaneioKeyDown;
        } else if (watched == edtPedido) {
            handler = &TF_RMapeamentoExpedicaoQuatosV6::edtPedidoKeyDown;
        }
        if (handler) {
            ui::guarded(this, [&] { (this->*handler)(watched, key, shift); });
            // A used-up key stops here and reaches neither the base form nor the edit. The four
            // key handlers of this window leave Key as it is, so their F3 travels on.
            if (key == 0) {
                return true;
            }
        }
    }
    return TCF_Print_Form7::eventFilter(watched, event);
}

void TF_RMapeamentoExpedicaoQuatosV6::FormShow(QObject*) {
    const QDate today = QDate::currentDate();
    // Runs on each show that the program itself asks for, so values typed earlier into the date
    // edits are replaced.
    cxDateEditDataAbate->setDate(today);
    cxDateEditDataAbateFinal->setDate(today);
    HabilitaDataAbate(cbFiltrarDataAbate->isChecked());

    // The loading edits start from the server's clock, while the slaughter dates above come from
    // this machine's.
    cxDtCarregamentoInicial->setDateTime(host::GetDataServidor(library_));
    cxDtCarregamentoFinal->setDateTime(host::GetDataServidor(library_));
    HabilitaDataCarregamento(cbFiltrarDataCarregamento->isChecked());

    // Kept as a member because requestFromControls goes back to the chosen record. The combo box
    // must hold one item per record, in the same order, since its index is the link between the
    // two.
    cds_LinhaProducao = shipping_map::openLinhaProducao(library_);
    {
        // Clearing and refilling would otherwise announce index changes to listeners while the
        // list is half built.
        const QSignalBlocker blocker(DBLookupComboBoxLinha);
        DBLookupComboBoxLinha->clear();
        const int description = cds_LinhaProducao.fieldIndex(u"DESCRICAO");
        for (int row = 0; row < cds_LinhaProducao.recordCount(); ++row) {
            DBLookupComboBoxLinha->addItem(cds_LinhaProducao.valueAt(row, description).toString());
        }
        // The first line; none when the list is empty.
        DBLookupComboBoxLinha->setCurrentIndex(cds_LinhaProducao.isEmpty() ? -1 : 0);
    }

    cds_Familia = shipping_map::openFamilia(library_);
    // An empty family list leaves the edit as it was; otherwise the first family becomes the
    // starting value.
    if (!cds_Familia.isEmpty()) {
        cds_Familia.first();
        edtFamilia->setValueText(cds_Familia.fieldByName(u"Código").asString());
    }

    // The dates are set anew on each show but these two edits are not, so their labels are looked
    // up again for whatever they hold.
    edRomaneioExit(this);
    edtPedidoExit(this);

    // Made at the first show and kept for later ones. Creating it loads the design texts and needs
    // an open connection, which is why it is not done in the constructor.
    if (!run_) {
        run_ = std::make_unique<shipping_map::TShippingMapRun>(library_, ui::formatSettings());
    }
    SQL_QRelatorio = run_->statements().SQL_QRelatorio;
    SQL_QLegenda = run_->statements().SQL_QLegenda;
}

void TF_RMapeamentoExpedicaoQuatosV6::HabilitaDataAbate(bool enabled) {
    // Both ends of the range change together; the dates stay in the edits while these are
    // disabled.
    paintEnabled(cxDateEditDataAbate, enabled);
    paintEnabled(cxDateEditDataAbateFinal, enabled);
}

void TF_RMapeamentoExpedicaoQuatosV6::HabilitaDataCarregamento(bool enabled) {
    paintEnabled(cxDtCarregamentoInicial, enabled);
    paintEnabled(cxDtCarregamentoFinal, enabled);
}

void TF_RMapeamentoExpedicaoQuatosV6::cbFiltrarDataAbateClick(QObject*) {
    HabilitaDataAbate(cbFiltrarDataAbate->isChecked());
}

void TF_RMapeamentoExpedicaoQuatosV6::cbFiltrarDataCarregamentoClick(QObject*) {
    HabilitaDataCarregamento(cbFiltrarDataCarregamento->isChecked());
}

void TF_RMapeamentoExpedicaoQuatosV6::edtFamiliaExit(QObject*) {
    // An empty answer means the code is unknown; a found one brings the text to show beside the
    // edit.
    if (auto label = shipping_map::familyLabel(library_, edtFamilia->value())) {
        lblFamilia->setText(*label);
        return;
    }
    ui::showMessage(shipping_map::kMsgFamiliaNaoEncontrada, ui::MessageKind::Warning, this);
    edtFamilia->setValueText(QStringLiteral("0"));
    lblFamilia->setText(shipping_map::kTodas);
    // Unlike the exits of the other fields, this one also ends whatever called it, so nothing
    // placed after a call to it runs for an unknown family.
    ui::abortSilently();
}

void TF_RMapeamentoExpedicaoQuatosV6::edtHabilitacaoExit(QObject*) {
    if (auto label = shipping_map::destinationLabel(library_, edtHabilitacao->value())) {
        lblHabilitacao->setText(*label);
        return;
    }
    // An unknown code goes back to 0, which stands for all destinations, and the label is reset
    // with it so the two agree.
    ui::showMessage(shipping_map::kMsgHabilitacaoNaoEncontrada, ui::MessageKind::Error, this);
    lblHabilitacao->setText(shipping_map::kTodas);
    edtHabilitacao->setValue(0);
}

void TF_RMapeamentoExpedicaoQuatosV6::edtPedidoExit(QObject*) {
    if (auto label = shipping_map::orderLabel(library_, edtPedido->value())) {
        lblDescricaoPedido->setText(*label);
        return;
    }
    // Same pattern as the destination: message first, then label and value return to the state
    // without a filter.
    ui::showMessage(shipping_map::kMsgPedidoNaoEncontrado, ui::MessageKind::Error, this);
    lblDescricaoPedido->setText(shipping_map::kTodos);
    edtPedido->setValue(0);
}

void TF_RMapeamentoExpedicaoQuatosV6::edRomaneioExit(QObject*) {
    // Only an empty box means none; any other text is looked up as it stands.
    if (edRomaneio->text().isEmpty()) {
        edRomaneio->setValue(0);
    }
    // The text is read again after setValue, so an emptied box is looked up with what the edit
    // shows for 0. This lookup has no failure branch: its answer goes into the label whatever it
    // is.
    lblRomaneio_ini->setText(shipping_map::loadingListLabel(library_, edRomaneio->text()));
}

void TF_RMapeamentoExpedicaoQuatosV6::NumEditSIFExit(QObject*) {
    // Compares the text exactly and looks nothing up: "0" shows the word for all, while "12", "00"
    // or an empty box clears the label.
    lblSifFiltrado->setText(EdtSIF->text() == QStringLiteral("0") ? shipping_map::kTodos
                                                                  : QString());
}

void TF_RMapeamentoExpedicaoQuatosV6::edtFamiliaKeyDown(QObject*, int& Key, Qt::KeyboardModifiers) {
    if (Key == Qt::Key_F3) {
        // Clicking the button from code follows the same path as the mouse, including the guard in
        // handle.
        btnFamília->click();
    }
}

void TF_RMapeamentoExpedicaoQuatosV6::edtHabilitacaoKeyDown(QObject*, int& Key,
                                                            Qt::KeyboardModifiers) {
    if (Key == Qt::Key_F3) {
        // Calls the handler directly instead of clicking the button; the guard in eventFilter
        // already surrounds it.
        btnHabiitacaoClick(btnHabiitacao);
    }
}

void TF_RMapeamentoExpedicaoQuatosV6::edRomaneioKeyDown(QObject*, int& Key, Qt::KeyboardModifiers) {
    if (Key == Qt::Key_F3) {
        SpeedButton1->click();
    }
}

void TF_RMapeamentoExpedicaoQuatosV6::edtPedidoKeyDown(QObject*, int& Key, Qt::KeyboardModifiers) {
    if (Key == Qt::Key_F3) {
        spbBuscaPedidos->click();
    }
}

double TF_RMapeamentoExpedicaoQuatosV6::numberOf(const QString& text, QChar decimalSeparator) {
    QString plain = text.trimmed();
    // With a decimal comma, "12,50" becomes "12.50" and gives 12.5. Thousands separators are not
    // removed: "1.234,5" becomes "1.234.5" and is refused.
    plain.replace(decimalSeparator, u'.');
    bool ok = false;
    const double value = QLocale::c().toDouble(plain, &ok);
    if (!ok || !std::isfinite(value)) {
        throw std::runtime_error(
            QStringLiteral("'%1' não é um valor numérico válido").arg(text).toStdString());
    }
    return value;
}

namespace {

// The first text a report search answers, or nothing when it was cancelled.
std::optional<QString> reportSearch(const QString& sql,
                                    QList<QPair<QString, QVariant>> parameters = {}) {
    F_PesquisaGlobal7Report->parametrosPesquisa.Sql = sql;
    // Both settings are replaced on each call, also by an empty list, because the search form is
    // shared and would otherwise keep the parameters of the search before.
    F_PesquisaGlobal7Report->parametrosPesquisa.valoresParametros = std::move(parameters);
    const std::optional<QStringList> answer = F_PesquisaGlobal7Report->Open();
    // A cancelled search and an answer without values look the same to the callers: the edit stays
    // as it was.
    if (!answer || answer->isEmpty()) {
        return std::nullopt;
    }
    return answer->first();
}

}  // namespace

void TF_RMapeamentoExpedicaoQuatosV6::btnFamíliaClick(QObject*) {
    // The button takes no focus itself, so the edit is given it here and the user carries on from
    // the field just filled.
    edtFamilia->setFocus();
    const auto backend = library_.DBXConnection.backend();
    if (auto first = reportSearch(shipping_map::statementText(backend, shipping_map::kQFamilia))) {
        edtFamilia->setValue(numberOf(*first, ui::formatSettings().decimalSeparator));
        // Setting the value from code does not make the edit lose its focus, so its exit handler
        // is called by hand to check the code and refresh the label.
        edtFamiliaExit(edtFamilia);
    }
}

void TF_RMapeamentoExpedicaoQuatosV6::btnHabiitacaoClick(QObject*) {
    edtHabilitacao->setFocus();
    const auto backend = library_.DBXConnection.backend();
    if (auto first =
            reportSearch(shipping_map::statementText(backend, shipping_map::kPesquisaDestino))) {
        // The first value of the chosen row must be the numeric code; anything else makes numberOf
        // throw before the edit is changed.
        edtHabilitacao->setValue(numberOf(*first, ui::formatSettings().decimalSeparator));
        edtHabilitacaoExit(edtHabilitacao);
    }
}

void TF_RMapeamentoExpedicaoQuatosV6::spbBuscaPedidosClick(QObject*) {
    // This search also receives the loading list's current value, so it depends on what stands in
    // edRomaneio when the button is pressed.
    edtPedido->setFocus();
    const auto backend = library_.DBXConnection.backend();
    // The loading list is bound, never written into the statement.
    if (auto first =
            reportSearch(shipping_map::statementText(backend, shipping_map::kPesquisaPedido),
                         {{QStringLiteral("SEQUENCIAL_ROMANEIO"), edRomaneio->value()}})) {
        edtPedido->setValue(numberOf(*first, ui::formatSettings().decimalSeparator));
        edtPedidoExit(edtPedido);
    }
}

void TF_RMapeamentoExpedicaoQuatosV6::SpeedButton1Click(QObject*) {
    edRomaneio->setFocus();
    const auto backend = library_.DBXConnection.backend();
    const QVariant answer = F_PesquisaGlobal7->Open(
        shipping_map::statementText(backend, shipping_map::kPesquisaRomaneio), 1, 2, 3,
        pgWordSearch, QString());
    if (!answer.isNull()) {
        // The answer is stored as text, not through numberOf, because edRomaneioExit looks the
        // list up by its text.
        edRomaneio->setValueText(answer.toString());
        edRomaneioExit(edRomaneio);
    }
}

TShippingMapRequest TF_RMapeamentoExpedicaoQuatosV6::requestFromControls() {
    TShippingMapRequest request;
    // The combo box counts from 0 and the data set from 1: index 0 moves to record 1. With an
    // empty list the index is -1 and the request keeps its default line.
    const int line = DBLookupComboBoxLinha->currentIndex();
    if (line >= 0 && line < cds_LinhaProducao.recordCount()) {
        cds_LinhaProducao.moveTo(line + 1);
        request.linha = shipping_map::linhaProducaoOf(cds_LinhaProducao);
    }
    shipping_map::ShippingFilters& f = request.filters;
    // Line, family, loading list, order and chamber box travel in the request's own members, not
    // in these filters. The dates are copied even when their switch is off; the switch decides
    // whether they are used.
    f.filtrarDataAbate = cbFiltrarDataAbate->isChecked();
    f.dataAbateInicial = cxDateEditDataAbate->date();
    f.dataAbateFinal = cxDateEditDataAbateFinal->date();
    f.filtrarDataCarregamento = cbFiltrarDataCarregamento->isChecked();
    f.dataCarregamentoInicial = cxDtCarregamentoInicial->dateTime();
    f.dataCarregamentoFinal = cxDtCarregamentoFinal->dateTime();
    f.idDestinoAbate = edtHabilitacao->value();
    f.codigoSif = EdtSIF->text();
    // Two choices, so one test is enough: "Horário Expedição" gives 1 and "Sequência Abate" gives
    // 0.
    f.ordem = RdGOrdenacaoItem1->isChecked() ? 1 : 0;

    // Value and text are both kept, so later steps have the number as well as what the user saw in
    // the edit.
    request.edtFamilia = {edtFamilia->value(), edtFamilia->text()};
    request.lblFamilia = lblFamilia->text();
    request.lblHabilitacao = lblHabilitacao->text();
    request.edRomaneio = {edRomaneio->value(), edRomaneio->text()};
    request.lblRomaneio_ini = lblRomaneio_ini->text();
    request.edtPedido = {edtPedido->value(), edtPedido->text()};
    request.lblDescricaoPedido = lblDescricaoPedido->text();

    request.display.ckbExibirCamara = ckbExibirCamara->isChecked();
    request.display.ckbComformePara = ckbComformePara->isChecked();
    request.display.ckbHorarioExpedicao = ckbHorarioExpedicao->isChecked();
    request.display.ckbPesoExpedicao = ckbPesoExpedicao->isChecked();
    request.display.CkB_ExibirLegenda = CkB_ExibirLegenda->isChecked();
    return request;
}

void TF_RMapeamentoExpedicaoQuatosV6::B_VisualizaClick(QObject* Sender) {
    TCF_Print_Form7::B_VisualizaClick(Sender);
    if (!run_) {
        run_ = std::make_unique<shipping_map::TShippingMapRun>(library_, ui::formatSettings());
    }
    // A copy taken in the window's thread before the work starts. The work must read this copy and
    // not the controls, because Qt widgets may be used from the main thread alone.
    const shipping_map::TShippingMapRequest request = requestFromControls();
    shipping_map::TShippingMapRun& run = *run_;
    try {
        // The statements run off the window's thread, under the progress
        // dialog; printing produces its pages there too. The preview produces
        // its own, page 1 first, in the window's event loop.
        const bool toPrinter = Sender == B_Imprime;
        // The work holds references to request and run, so this call may return only when the work
        // has ended.
        shipping_map::TF_ProgressoExecucao::run(
            this, library_.DBXConnection,
            [&run, &request, toPrinter] {
                // Preparing comes before printing in the same piece of work; for a preview the
                // work ends here and the pages are made later.
                run.prepare(request);
                if (toPrinter) {
                    run.print();
                }
            },
            [&run] { return run.pagesProduced(); });
    } catch (const data::CancelledError&) {
        // Cancelar: the window as it was, without a word.
        ui::abortSilently();
    } catch (const shipping_map::RunStopped& stop) {
        // Copied on a stopped run too, because the group may have been settled before the run
        // stopped.
        referencia_rastreabilidade = run_->referencia_rastreabilidade();
        ui::showMessage(stop.message(),
                        stop.kind() == shipping_map::RunStopped::Kind::Information
                            ? ui::MessageKind::Information
                            : ui::MessageKind::Plain,
                        this);
        // The message text itself decides where the focus goes. If the wording for a missing
        // slaughter date is built differently somewhere, the user no longer lands on the date
        // edit.
        if (stop.message() == shipping_map::kMsgDataAbate) {
            cxDateEditDataAbate->setFocus();
        }
        // Has to leave the method, here and in the cancel branch above: if it returned, the code
        // below would go on to preview a run that did not finish.
        ui::abortSilently();
    }
    // Brought over before the preview opens, so this window's copies match the run whose pages are
    // about to be drawn.
    referencia_rastreabilidade = run_->referencia_rastreabilidade();
    ImprimiDataEmissao = run_->ImprimiDataEmissao();

    // Printing has already produced its pages inside the work, so the preview button alone
    // continues from here.
    if (Sender == B_Visualiza) {
        preview();
    }
}

void TF_RMapeamentoExpedicaoQuatosV6::preview() {
    // The preview belongs to this window and goes when it closes, also when
    // it fails; the global reference never outlives it.
    auto window = std::make_unique<velna::frame::TCF_Preview7>(this);
    velna::frame::CF_Preview7 = window.get();
    // Declared after the window pointer, so it is destroyed first: the global reference is cleared
    // before the window is deleted, also when Execute throws.
    struct Forget {
        ~Forget() { velna::frame::CF_Preview7 = nullptr; }
    } forget;
    // The window is deleted as soon as this method returns, so Execute has to last as long as the
    // preview is in use. Its layout belongs to run_, which must stay alive meanwhile.
    window->Execute(run_->layout().ppRelatorio());
}
