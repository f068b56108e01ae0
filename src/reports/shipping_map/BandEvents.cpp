#include "ShippingMapLayout.h"

#include "platform/data/DataSet.h"
#include "platform/report/Format.h"
#include "session/U_FuncoesBanco.h"

#include <QDateTime>

#include <cmath>

namespace velna::shipping_map {

using namespace velna::report;

void TShippingMapLayout::writeDateCaptions(const TDateFilters& dates,
                                           const FormatSettings& format) {
    auto& first = component<Label>(u"ppLabelDataInicial");
    auto& last = component<Label>(u"ppLabelDataFinal");
    if (dates.cbFiltrarDataAbate) {
        first.caption =
            formatDateTime(dates.cxDateEditDataAbate.startOfDay(), format.shortDateFormat, format);
        last.caption = formatDateTime(dates.cxDateEditDataAbateFinal.startOfDay(),
                                      format.shortDateFormat, format);
    } else {
        first.caption.clear();
        last.caption.clear();
    }
    // Left alone when the filter is off: the row is hidden then, and the
    // window has always kept the last range there.
    if (dates.cbFiltrarDataCarregamento) {
        component<Label>(u"ppLblCarregaIniFimRel").caption =
            dates.cxDtCarregamentoInicial + QStringLiteral(" a ") + dates.cxDtCarregamentoFinal;
    }
    component<Region>(u"ppRegionDataAbate").visible = dates.cbFiltrarDataAbate;
    component<Region>(u"ppRegionDataCarregamento").visible = dates.cbFiltrarDataCarregamento;
}

namespace {

// Printers and PDF readers enlarge a picture by repeating its pixels: a
// logo of a few dozen dots per inch prints as blocks. One smaller than
// 300 dpi in its box is enlarged here once, smoothly, to that resolution.
QImage printableLogo(const QImage& logo, double boxWidthMm, double boxHeightMm) {
    constexpr double kDotsPerMm = 300 / 25.4;
    if (logo.isNull()) {
        return {};
    }
    const QSize wanted(static_cast<int>(std::ceil(boxWidthMm * kDotsPerMm)),
                       static_cast<int>(std::ceil(boxHeightMm * kDotsPerMm)));
    const QSize fitted = logo.size().scaled(wanted, Qt::KeepAspectRatio);
    if (fitted.width() <= logo.width() || fitted.height() <= logo.height()) {
        return logo.copy();
    }
    return logo.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

void TShippingMapLayout::ppRelatorioBeforePrint(Report& /*Sender*/) {
    // The tag marks the logo as fetched: once per layout, so later previews
    // and prints do not go to the database for it again, even when it failed.
    auto& image = component<Image>(u"ppImage1");
    if (!image.visible || image.tag != 0) {
        return;
    }
    image.tag = 1;
    try {
        std::optional<QImage> logo;
        if (library_ != nullptr) {
            logo = host::GetLogoEmpresa(*library_);
        }
        image.picture = logo ? printableLogo(*logo, image.width, image.height) : QImage();
    } catch (...) {
        // The map prints without a logo rather than not at all.
    }
}

void TShippingMapLayout::ppHeaderBand1BeforePrint(Band& /*Sender*/) {
    component<SystemVariable>(u"ppSystemVariable1").visible = ImprimiDataEmissao;
    component<Label>(u"ppLabel3").visible = ImprimiDataEmissao;

    component<Label>(u"ppLbProcedencia").caption = filters.lblHabilitacao;
    component<Label>(u"ppLbRomaneio").caption =
        filters.edRomaneio.value != 0 ? filters.edRomaneio.text : filters.lblRomaneio_ini;
    component<Label>(u"ppLbPedidoRel").caption =
        filters.edtPedido.value != 0 ? filters.edtPedido.text : filters.lblDescricaoPedido;
    component<Label>(u"ppLbFamilia").caption =
        filters.edtFamilia.value != 0
            ? filters.edtFamilia.text + QStringLiteral(" - ") + filters.lblFamilia
            : filters.lblFamilia;
}

void TShippingMapLayout::ppSummaryBand1BeforePrint(Band& /*Sender*/) {
    SubReport& legend = ppSubReportLegenda();
    if (!display.CkB_ExibirLegenda) {
        legend.visible = false;
        return;
    }
    Pipeline& pipe = ppBDEPipeline2();
    pipe.setDataSet(nullptr);
    const data::DataSet* set = reopenLegend ? reopenLegend() : nullptr;
    pipe.setDataSet(set);
    legend.visible = set != nullptr && set->recordCount() > 0;
}

}  // namespace velna::shipping_map
