#pragma once

#include "platform/data/Types.h"
#include "platform/report/FormatSettings.h"
#include "platform/report/Model.h"

#include <QDate>
#include <QString>

#include <functional>
#include <vector>

class TGlobal_Library;

namespace velna::data {
class DataSet;
}

namespace velna::shipping_map {

// The five display boxes of the parameter window, as the user left them.
struct TDisplayOptions {
    bool ckbExibirCamara = true;      // chamber column
    bool ckbComformePara = true;      // "Conforme Para" column
    bool ckbHorarioExpedicao = true;  // shipping-time column
    bool ckbPesoExpedicao = true;     // weight column, every weight total, legend weights
    bool CkB_ExibirLegenda = true;    // legend box
};

// A number edit of the parameter window: the value it reads as (0 means no
// filter) and the text it shows.
struct TNumberEditState {
    double value = 0;
    QString text;
};

// What the page header copies from the parameter window on every page: the
// number edits and the description labels beside them.
struct THeaderFilters {
    TNumberEditState edtFamilia;
    QString lblFamilia = QStringLiteral("<Todas>");
    QString lblHabilitacao = QStringLiteral("<Todas>");
    TNumberEditState edRomaneio;
    QString lblRomaneio_ini = QStringLiteral("<Nenhum>");
    TNumberEditState edtPedido;
    QString lblDescricaoPedido = QStringLiteral("<Todos>");
};

// The date filters as the run writes them into the header: the slaughter
// dates as dates, the loading date-times as their edits show them.
struct TDateFilters {
    bool cbFiltrarDataAbate = true;
    QDate cxDateEditDataAbate;
    QDate cxDateEditDataAbateFinal;
    bool cbFiltrarDataCarregamento = true;
    QString cxDtCarregamentoInicial;
    QString cxDtCarregamentoFinal;
};

// The fields of the shipping data set as the map's pipeline declares them, in
// the order of the shipping statement.
const std::vector<data::FieldDef>& ppBDEPipeline1Fields();

// The shipping map `ppRelatorio` with its legend `ppSubReportLegenda`, the
// column arrangement and the band events. One instance per report window (or
// per command-line run): the layout keeps between runs what the window's
// layout keeps (geometry, captions, the logo loaded once).
//
// A run sets `display`, calls AjustaColunasRelatorio (and AjustaColunasLegenda
// when the legend is wanted), writeDateCaptions, sets `filters`,
// `ImprimiDataEmissao`, the shipping data set on ppBDEPipeline1 and
// `reopenLegend`, then paginates ppRelatorio (report::Paginator) to a PDF, a
// printer or a viewer. The events are bound to the report and run by the
// engine.
class TShippingMapLayout {
  public:
    // `library` supplies the company logo; without one the logo box stays empty.
    explicit TShippingMapLayout(TGlobal_Library* library = nullptr);
    ~TShippingMapLayout();
    TShippingMapLayout(const TShippingMapLayout&) = delete;
    TShippingMapLayout& operator=(const TShippingMapLayout&) = delete;

    report::Report& ppRelatorio() { return ppRelatorio_; }
    const report::Report& ppRelatorio() const { return ppRelatorio_; }
    report::SubReport& ppSubReportLegenda() const { return *ppSubReportLegenda_; }
    report::Pipeline& ppBDEPipeline1() { return ppRelatorio_.pipeline(); }
    report::Pipeline& ppBDEPipeline2() const { return ppSubReportLegenda_->report().pipeline(); }

    // A component of the map or of its legend by name; throws
    // report::ReportError when there is none of that kind.
    template <class T>
    T& component(QStringView name) const {
        return ppRelatorio_.find<T>(name);
    }

    // Window state read by the arrangement and by the events while pages are
    // produced.
    TDisplayOptions display;
    THeaderFilters filters;
    bool ImprimiDataEmissao = false;
    // Reopens the legend data set for the chosen production line and returns
    // it (it stays the caller's); called by the summary band when the legend
    // is wanted. Without it the legend does not print.
    std::function<const data::DataSet*()> reopenLegend;

    // Lays the ten detail columns across the page from `display`.
    void AjustaColunasRelatorio();
    // Sets the legend's column widths from the weight box of `display`, ends
    // its last column on the legend's right edge and centres the values on
    // their cells.
    void AjustaColunasLegenda();

    // The date labels and rows of the header, before a run: the slaughter
    // dates in the short date format of `format`, or empty; the loading range
    // only when its filter is on (otherwise the label keeps its text); each
    // row shown exactly when its filter is on.
    void writeDateCaptions(const TDateFilters& dates, const report::FormatSettings& format);

    // Band events.
    void ppRelatorioBeforePrint(report::Report& Sender);
    void ppHeaderBand1BeforePrint(report::Band& Sender);
    void ppSummaryBand1BeforePrint(report::Band& Sender);

  private:
    void buildPageHeader();
    void buildGroups();
    void buildDetail();
    void buildFooters();
    void buildSummary();
    void buildPageFooter();
    void buildLegend();

    TGlobal_Library* library_;
    report::Report ppRelatorio_;
    report::SubReport* ppSubReportLegenda_ = nullptr;
};

}  // namespace velna::shipping_map
