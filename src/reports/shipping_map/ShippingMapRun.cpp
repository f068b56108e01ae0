#include "ShippingMapRun.h"

#include "platform/data/CsvExport.h"
#include "platform/data/Errors.h"
#include "platform/data/OutputFile.h"
#include "platform/data/Statements.h"
#include "platform/data/ValueChecks.h"
#include "platform/report/Format.h"
#include "platform/report/Paginator.h"
#include "platform/report/Render.h"
#include "platform/report/Spooler.h"
#include "session/U_Global_Library.h"

#include <optional>

namespace velna::shipping_map {

RunStopped::RunStopped(Kind kind, const QString& message)
    : std::runtime_error(message.toStdString()), kind_(kind), message_(message) {}

bool readImprimiDataEmissao(TGlobal_Library& library, double codigoEmpresa) {
    data::Connection& c = library.DBXConnection;
    data::Query query(c);
    query.setSql(
        data::loadStatement(kStatementOwner, c.backend(), QStringLiteral("emissao_relatorio")));
    query.paramByName(u"CODIGO_EMPRESA").setAsFloat(codigoEmpresa);
    data::DataSet set = query.open();
    return !set.isEmpty() && !set.field(0).isNull() && set.field(0).asFloat() == 1;
}

TLinhaProducao linhaProducaoOf(data::DataSet& cds_LinhaProducao) {
    return {cds_LinhaProducao.fieldByName(u"ID_LINHA_PRODUCAO").asFloat(),
            cds_LinhaProducao.fieldByName(u"CODIGO_EMPRESA").asFloat()};
}

TShippingMapRun::TShippingMapRun(TGlobal_Library& library, report::FormatSettings format)
    : library_(library), format_(std::move(format)), statements_(library), layout_(&library) {
    // The legend was read with the map, in the same snapshot; a run that did
    // not read it (no legend wanted then) reads it now.
    layout_.reopenLegend = [this]() -> const data::DataSet* {
        if (!legendRead_) {
            cdsLegenda_ = statements_.openLegenda(legendLine_);
            legendRead_ = true;
        }
        return &cdsLegenda_;
    };
}

TShippingMapRun::~TShippingMapRun() = default;

void TShippingMapRun::prepare(const TShippingMapRequest& request) {
    try {
        prepareData(request);
    } catch (const data::TimeoutError& e) {
        throw data::DataError(kMsgTempoEsgotado.arg(e.seconds()));
    }
}

void TShippingMapRun::prepareData(const TShippingMapRequest& request) {
    // A run in progress on the old data set ends here.
    pages_.reset();
    pagesProduced_.store(0, std::memory_order_relaxed);
    legendRead_ = false;
    layout_.ppBDEPipeline1().setDataSet(nullptr);

    // A session the server dropped (restarted, or the session killed) failed
    // the run that found it; the next run opens a new one, with the session
    // set-up, so the window works again once the database is back.
    data::Connection& connection = library_.DBXConnection;
    if (!connection.connected() && !connection.serverName().isEmpty()) {
        connection.open();
    }

    referencia_rastreabilidade_ =
        quarterGroupOf(library_, request.edtFamilia.value, referencia_rastreabilidade_);

    // An empty final date reads as earlier than any initial date.
    const ShippingFilters& asked = request.filters;
    if (asked.filtrarDataAbate &&
        (!asked.dataAbateFinal.isValid() ||
         (asked.dataAbateInicial.isValid() && asked.dataAbateInicial > asked.dataAbateFinal))) {
        throw RunStopped(RunStopped::Kind::Plain, kMsgDataAbate);
    }

    layout_.display = request.display;
    layout_.AjustaColunasRelatorio();
    if (request.display.CkB_ExibirLegenda) {
        layout_.AjustaColunasLegenda();
    }

    ShippingFilters filters = request.filters;
    filters.idLinhaProducao = request.linha.ID_LINHA_PRODUCAO;
    filters.sequencialRomaneio = request.edRomaneio.value;
    filters.sequencialPedido = request.edtPedido.value;
    filters.referenciaRastreabilidade = referencia_rastreabilidade_;
    filters.exibirCamara = request.display.ckbExibirCamara;
    statements_.prepare(filters);
    legendLine_ = filters.idLinhaProducao;

    const QString dateTimePattern = format_.shortDateFormat + u' ' + format_.longTimeFormat;
    TDateFilters dates;
    dates.cbFiltrarDataAbate = filters.filtrarDataAbate;
    dates.cxDateEditDataAbate = filters.dataAbateInicial;
    dates.cxDateEditDataAbateFinal = filters.dataAbateFinal;
    dates.cbFiltrarDataCarregamento = filters.filtrarDataCarregamento;
    dates.cxDtCarregamentoInicial =
        report::formatDateTime(filters.dataCarregamentoInicial, dateTimePattern, format_);
    dates.cxDtCarregamentoFinal =
        report::formatDateTime(filters.dataCarregamentoFinal, dateTimePattern, format_);
    layout_.writeDateCaptions(dates, format_);

    THeaderFilters& header = layout_.filters;
    header.edtFamilia = request.edtFamilia;
    header.lblFamilia = request.lblFamilia;
    header.lblHabilitacao = request.lblHabilitacao;
    header.edRomaneio = request.edRomaneio;
    header.lblRomaneio_ini = request.lblRomaneio_ini;
    header.edtPedido = request.edtPedido;
    header.lblDescricaoPedido = request.lblDescricaoPedido;

    cdsLegenda_ = data::DataSet();
    legendRead_ = false;
    {
        // The map and its legend from one snapshot of the plant: a writer
        // committing between the two reads changes neither. Both are read
        // here, on the run's thread, never when the pages reach the summary
        // band on whatever thread produces them.
        const data::ReadSnapshot snapshot(connection);
        try {
            cds_Relatorio_ = statements_.openRelatorio();
        } catch (const data::BadValueError& e) {
            // a quarter is known by its entry lot
            throw e.namingKey(QStringLiteral("ID_LOTE_ENTRADA"));
        }
        if (cds_Relatorio_.isEmpty()) {
            throw RunStopped(RunStopped::Kind::Information, kMsgSemDados);
        }
        if (betweenReads) {
            betweenReads();
        }
        if (request.display.CkB_ExibirLegenda) {
            cdsLegenda_ = statements_.openLegenda(legendLine_);
            legendRead_ = true;
        }
    }
    layout_.ImprimiDataEmissao = readImprimiDataEmissao(library_, request.linha.CODIGO_EMPRESA);
    layout_.ppBDEPipeline1().setDataSet(&cds_Relatorio_);
}

report::PageSource TShippingMapRun::countedPages(bool release) {
    report::Paginator& run = pages();
    const std::shared_ptr<data::CancelHandle> cancel = library_.DBXConnection.cancelHandle();
    return [this, &run, release, cancel](int index) -> const report::Page* {
        if (cancel->cancelRequested()) {
            throw data::CancelledError();
        }
        const report::Page* page = run.page(index);
        if (release && index > 0) {
            run.releasePagesBefore(index);
        }
        pagesProduced_.store(run.pagesDone(), std::memory_order_relaxed);
        return page;
    };
}

report::Paginator& TShippingMapRun::pages() {
    if (!pages_) {
        if (layout_.ppBDEPipeline1().dataSet() == nullptr) {
            throw report::ReportError(QStringLiteral("The shipping map has not been prepared"));
        }
        report::RunOptions options;
        options.format = format_;
        pages_ = std::make_unique<report::Paginator>(layout_.ppRelatorio(), options);
    }
    return *pages_;
}

report::PdfOptions TShippingMapRun::pdfOptions() {
    report::PdfOptions options;
    options.title = QStringLiteral("R14 - Mapeamento Expedição Quartos");
    // A run made for the file: each page goes once written.
    options.releasePages = true;
    return options;
}

void TShippingMapRun::writePdf(const QString& path, const QString& csvPath) {
    const report::PdfOptions options = pdfOptions();
    // A map and its data belong together: a run that fails anywhere, even on
    // the last page's legend, leaves both earlier files as they were.
    std::optional<data::OutputFile> csv;
    if (!csvPath.isEmpty()) {
        csv.emplace(csvPath);
        data::writeCsv(cds_Relatorio_, csv->device());
    }
    data::OutputFile pdf(path);
    report::writePdf(countedPages(true), pdf.device(), options);
    pages_.reset();
    if (csv) {
        data::commitTogether({&pdf, &*csv});
    } else {
        pdf.commit();
    }
}

QString TShippingMapRun::print() {
    const report::Report& map = layout_.ppRelatorio();
    report::PrintJob job;
    job.name = map.documentName;
    job.paperMm = map.pageSetup.paperSize();
    const std::shared_ptr<data::CancelHandle> cancel = library_.DBXConnection.cancelHandle();
    // The printer is checked before the first page; the pages go into the
    // spool as they are written, and the spooler gets the job only once the
    // last is there, so a cancel or a failure on the way sends nothing.
    report::PrintSpool spool(job);
    report::writePdf(countedPages(true), spool.device(), pdfOptions());
    pages_.reset();
    spool.accepted = jobAccepted;
    spool.submit([&cancel] {
        if (cancel->cancelRequested()) {
            throw data::CancelledError();
        }
    });
    return spool.printer();
}

}  // namespace velna::shipping_map
