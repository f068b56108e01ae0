#pragma once

#include "ShippingMapLayout.h"
#include "ShippingMapStatements.h"

#include "platform/data/DataSet.h"
#include "platform/report/FormatSettings.h"
#include "platform/report/Render.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>

class TGlobal_Library;

namespace velna::report {
class Paginator;
}

namespace velna::shipping_map {

// The production line chosen in the line list (the rows of Q_LinhaProducao):
// its key, which the statements take, and its company, whose slaughter
// parameters say whether the pages print the emission date. A window fills it
// from the current row of its line list; the two always come together.
struct TLinhaProducao {
    double ID_LINHA_PRODUCAO = 0;
    double CODIGO_EMPRESA = 0;
};

// The current row of a line list opened with openLinhaProducao.
TLinhaProducao linhaProducaoOf(data::DataSet& cds_LinhaProducao);

// Everything a run reads from the parameter window, as values: the filters
// as the statements take them, and what only the run and the header need.
struct TShippingMapRequest {
    TLinhaProducao linha;
    // The dates, destination, SIF and sort. The run sets the line, the quarter
    // group (from the family), the order, the loading list and the chamber box
    // itself, from the fields below.
    ShippingFilters filters;
    // The number edits as the header prints them: the value each reads as
    // (0 means no filter) and the text as typed, never the value printed back.
    // The family gives the quarter group.
    TNumberEditState edtFamilia;
    QString lblFamilia = QStringLiteral("<Todas>");
    QString lblHabilitacao = QStringLiteral("<Todas>");
    TNumberEditState edRomaneio;
    QString lblRomaneio_ini = QStringLiteral("<Nenhum>");
    TNumberEditState edtPedido;
    QString lblDescricaoPedido = QStringLiteral("<Todos>");
    TDisplayOptions display;
};

// A run that ends with a message to the user and nothing else: the date check
// and the empty result. The window shows it in a message box of that kind.
class RunStopped : public std::runtime_error {
  public:
    enum class Kind { Plain, Information };
    RunStopped(Kind kind, const QString& message);
    Kind kind() const { return kind_; }
    QString message() const { return message_; }

  private:
    Kind kind_;
    QString message_;
};

inline const QString kMsgDataAbate =
    QStringLiteral("Data de Abate Final maior do que a Data Abate Inicial !");
inline const QString kMsgSemDados =
    QStringLiteral("Não foi encontrado dados para a impressão do relatório!");
// A statement past the deployment's statement timeout; %1 is its seconds.
inline const QString kMsgTempoEsgotado = QStringLiteral(
    "O banco de dados não respondeu em %1 segundos e a consulta foi interrompida. "
    "Tente de novo ou restrinja os filtros.");

// The shipping map's run without a window: the statements, the layout and the
// data sets of one report window (or one command-line run), kept between runs
// as the window keeps them.
class TShippingMapRun {
  public:
    TShippingMapRun(TGlobal_Library& library, report::FormatSettings format);
    ~TShippingMapRun();
    TShippingMapRun(const TShippingMapRun&) = delete;
    TShippingMapRun& operator=(const TShippingMapRun&) = delete;

    // Everything up to the output: the quarter group, the date check, the
    // statements restored, filtered and bound, the columns arranged, the header
    // captions written, the shipping data and (when wanted) the legend read in
    // one snapshot of the database, the emission-date switch read. Throws
    // RunStopped for the date check and for an empty result, a DataError with
    // kMsgTempoEsgotado when a statement outlives the statement timeout, and
    // data::CancelledError when the connection's cancel handle stops it.
    void prepare(const TShippingMapRequest& request);

    // Runs between the reads of the map and of its legend, inside their
    // snapshot: where a test lets another session commit.
    std::function<void()> betweenReads;

    // The prepared map, page by page; valid until the next prepare.
    report::Paginator& pages();
    // Output of the prepared map. To a file, with the data of cds_Relatorio as
    // CSV beside it when `csvPath` is given: both are written whole and replace
    // their targets together at the end, or neither does.
    // Both stop with data::CancelledError between two pages once the
    // connection's cancel handle is asked to.
    void writePdf(const QString& path, const QString& csvPath = QString());
    // To the user's default printer, as one job named after the report
    // ("Report") of the same PDF, handed to the CUPS scheduler once written
    // whole: a cancel or a failure before that sends nothing, one while the
    // document is sent cancels the job in the spooler before any sheet.
    // Throws report::PrinterError for a printer fault (before any page when
    // the printer cannot take the job). Returns the printer's name.
    QString print();
    // Told of the print job's id once the spooler has accepted it.
    std::function<void(int)> jobAccepted;
    // Pages produced by the output in progress; any thread may read it.
    int pagesProduced() const { return pagesProduced_.load(std::memory_order_relaxed); }

    const data::DataSet& cds_Relatorio() const { return cds_Relatorio_; }
    const data::DataSet& cdsLegenda() const { return cdsLegenda_; }
    int referencia_rastreabilidade() const { return referencia_rastreabilidade_; }
    bool ImprimiDataEmissao() const { return layout_.ImprimiDataEmissao; }
    TShippingMapLayout& layout() { return layout_; }
    ShippingMapStatements& statements() { return statements_; }

  private:
    static report::PdfOptions pdfOptions();
    void prepareData(const TShippingMapRequest& request);
    // The prepared pages for an output, counted as they are produced;
    // `release` lets each go once the next is asked for.
    report::PageSource countedPages(bool release);

    TGlobal_Library& library_;
    report::FormatSettings format_;
    ShippingMapStatements statements_;
    TShippingMapLayout layout_;
    data::DataSet cds_Relatorio_;
    data::DataSet cdsLegenda_;
    bool legendRead_ = false;
    double legendLine_ = 0;
    int referencia_rastreabilidade_ = 0;
    std::unique_ptr<report::Paginator> pages_;
    std::atomic<int> pagesProduced_{0};
};

// Whether the company prints the emission date (its slaughter parameter
// DATA_EMISSAO_RELATORIO is 1); no parameters row reads as no.
bool readImprimiDataEmissao(TGlobal_Library& library, double codigoEmpresa);

}  // namespace velna::shipping_map
