#pragma once

#include "frame/C_Print_Form7.h"
#include "platform/data/DataSet.h"
#include "reports/shipping_map/ShippingMapRun.h"

#include <QString>

#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;
class TGlobal_Library;

namespace velna::ui {
class CurrencyEdit;
class DateEdit;
}  // namespace velna::ui

// The window of the shipping map "R14 - Mapeamento Expedição Quartos": the
// user chooses the production line and the filters, the order of the quarters
// within a lot and the optional columns, and previews or prints the map. The
// window only turns its controls into a run request (requestFromControls) and
// shows what the run answers; the run itself is TShippingMapRun.
//
// Every handler keeps its name and runs through the ui layer's guard when a
// control starts it: a validation that fails shows its message and ends with a
// silent abort, any other failure is shown and the window stays as it was.
class TF_RMapeamentoExpedicaoQuatosV6 : public velna::frame::TCF_Print_Form7 {
  public:
    // The statements run on `library`'s connection, which must be open when
    // the window is shown.
    explicit TF_RMapeamentoExpedicaoQuatosV6(TGlobal_Library& library, QWidget* owner = nullptr);
    ~TF_RMapeamentoExpedicaoQuatosV6() override;

    // Handlers.
    void FormShow(QObject* Sender);
    void cbFiltrarDataAbateClick(QObject* Sender);
    void cbFiltrarDataCarregamentoClick(QObject* Sender);
    void edtFamiliaExit(QObject* Sender);
    void edtFamiliaKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void btnFamíliaClick(QObject* Sender);
    void edtHabilitacaoExit(QObject* Sender);
    void edtHabilitacaoKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void btnHabiitacaoClick(QObject* Sender);
    void edRomaneioExit(QObject* Sender);
    void edRomaneioKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void SpeedButton1Click(QObject* Sender);
    void edtPedidoExit(QObject* Sender);
    void edtPedidoKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void spbBuscaPedidosClick(QObject* Sender);
    void NumEditSIFExit(QObject* Sender);
    // The run, for both tool bar buttons: B_Visualiza previews, B_Imprime
    // prints, any other sender prepares everything and outputs nothing.
    void B_VisualizaClick(QObject* Sender) override;

    // What a run asks for, read from the controls as they stand.
    velna::shipping_map::TShippingMapRequest requestFromControls();

    // The run of this window: its statements, layout and data sets, kept
    // between runs. Made when the window is first shown.
    velna::shipping_map::TShippingMapRun* run() { return run_.get(); }

    // Controls, named as the window's design names them.
    QComboBox* DBLookupComboBoxLinha;
    velna::ui::CurrencyEdit* edtFamilia;
    QToolButton* btnFamília;
    QLabel* lblFamilia;
    // The slaughter dates, and the loading dates with their time.
    velna::ui::DateEdit* cxDateEditDataAbate;
    velna::ui::DateEdit* cxDateEditDataAbateFinal;
    QCheckBox* cbFiltrarDataAbate;
    velna::ui::DateEdit* cxDtCarregamentoInicial;
    velna::ui::DateEdit* cxDtCarregamentoFinal;
    QCheckBox* cbFiltrarDataCarregamento;
    velna::ui::CurrencyEdit* edtHabilitacao;
    QToolButton* btnHabiitacao;
    QLabel* lblHabilitacao;
    velna::ui::CurrencyEdit* edRomaneio;
    QToolButton* SpeedButton1;
    QLabel* lblRomaneio_ini;
    velna::ui::CurrencyEdit* edtPedido;
    QToolButton* spbBuscaPedidos;
    QLabel* lblDescricaoPedido;
    QLineEdit* EdtSIF;
    QLabel* lblSifFiltrado;
    QGroupBox* RdGOrdenacao;
    QRadioButton* RdGOrdenacaoItem0;
    QRadioButton* RdGOrdenacaoItem1;
    QCheckBox* ckbExibirCamara;
    QCheckBox* ckbComformePara;
    QCheckBox* ckbHorarioExpedicao;
    QCheckBox* ckbPesoExpedicao;
    QCheckBox* CkB_ExibirLegenda;

    // Fields of the window.
    int referencia_rastreabilidade = 0;
    bool ImprimiDataEmissao = false;
    QString SQL_QRelatorio;
    QString SQL_QLegenda;

    // The line list and the family list, opened at show.
    velna::data::DataSet cds_LinhaProducao;
    velna::data::DataSet cds_Familia;

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void build();
    // Shows the prepared map in a preview window owned by this one, released
    // when it closes, also when it fails.
    void preview();
    void HabilitaDataAbate(bool enabled);
    void HabilitaDataCarregamento(bool enabled);
    // Runs a handler of a control through the guard.
    void handle(void (TF_RMapeamentoExpedicaoQuatosV6::*handler)(QObject*), QObject* sender);
    // The first text a report search answers, as the number of an edit; an
    // empty text is a conversion error, as typing nothing into a number is.
    static double numberOf(const QString& text, QChar decimalSeparator);

    TGlobal_Library& library_;
    std::unique_ptr<velna::shipping_map::TShippingMapRun> run_;
};
