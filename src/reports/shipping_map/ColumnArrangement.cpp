#include "ShippingMapColumns.h"
#include "ShippingMapLayout.h"

namespace velna::shipping_map {

using namespace velna::report;

namespace {

// Adjacent rectangles overlap by this much so that they share one border
// line; the table also ends this much inside the frame.
constexpr double kOverlap = inchToMm(0.0104);
// Captions and data sit this far inside their rectangle and are narrower by
// twice as much (rounded as the layout has always had it).
constexpr double kInset = inchToMm(0.0313);
constexpr double kNarrowing = inchToMm(0.0626);

constexpr double kLegendPiecesCell = inchToMm(0.5);
constexpr double kLegendWeightCell = inchToMm(0.6563);
constexpr double kLegendPiecesCaption = inchToMm(0.4168);
constexpr double kLegendWeightCaption = inchToMm(0.6042);
// A legend value or caption is centred on its cell, this far inside it, so
// that it keeps clear of the cell's borders; a figure wider than that prints
// smaller (the layout fits it). The design's text widths and lefts ran values
// and captions into the borders.
constexpr double kLegendValueInset = 0.6;

void place(Component& c, double left, double width, bool shown) {
    c.left = left;
    c.width = width;
    c.visible = shown;
}

}  // namespace

void TShippingMapLayout::AjustaColunasRelatorio() {
    using columns::kDetail;
    const double W = component<Shape>(u"ppShapeFiltro").width;

    double pool = 0;
    int count = static_cast<int>(kDetail.size());
    for (const std::size_t k : columns::kOptional) {
        if (!(display.*kDetail[k].box)) {
            pool += kDetail[k].baseFraction;
            --count;
        }
    }
    const double share = pool / count;

    std::array<bool, kDetail.size()> shown{};
    std::array<double, kDetail.size()> left{};
    std::array<double, kDetail.size()> width{};
    for (std::size_t k = 0; k < kDetail.size(); ++k) {
        shown[k] = kDetail[k].box == nullptr || display.*kDetail[k].box;
        const double fraction = shown[k] ? kDetail[k].baseFraction + share : 0;
        left[k] = k == 0 ? 0 : left[k - 1] + width[k - 1] - kOverlap;
        width[k] = W * fraction;
    }
    // The last column shown takes what the fractions leave, up to the frame.
    const std::size_t last =
        shown[columns::kComformePara] ? columns::kComformePara : columns::kHabilitacao;
    width[last] = W - left[last] - kOverlap;

    for (std::size_t k = 0; k < kDetail.size(); ++k) {
        const columns::DetailColumn& c = kDetail[k];
        const double labelLeft = left[k] + kInset;
        const double labelWidth = width[k] - kNarrowing;
        place(component<Shape>(c.captionRect), left[k], width[k], shown[k]);
        place(component<Label>(c.captionLabel), labelLeft, labelWidth, shown[k]);
        if (!c.secondCaptionLabel.isEmpty()) {
            place(component<Label>(c.secondCaptionLabel), labelLeft, labelWidth, shown[k]);
        }
        place(component<Shape>(c.detailRect), left[k], width[k], shown[k]);
        place(component<Component>(c.data), labelLeft, labelWidth, shown[k]);
    }
    component<Memo>(kDetail[columns::kComformePara].data).stretch = shown[columns::kComformePara];

    const bool weight = shown[columns::kPeso];
    const Label& weightCaption = component<Label>(kDetail[columns::kPeso].captionLabel);
    const double unitLeft = component<Shape>(kDetail[columns::kSif].captionRect).left;
    for (const columns::WeightTotal& t : columns::kGroupWeights) {
        place(component<CalcTotal>(t.total), weightCaption.left, weightCaption.width, weight);
        auto& unit = component<Label>(t.unit);
        unit.left = unitLeft;
        unit.visible = weight;
    }
    // The grand total keeps its place under the right end of the table.
    component<CalcTotal>(u"ppcalccamaTotalPeso").visible = weight;
    component<Label>(u"pplblcamaTotalPeso").visible = weight;
}

void TShippingMapLayout::AjustaColunasLegenda() {
    const bool weight = display.ckbPesoExpedicao;
    for (const columns::LegendGroup& g : columns::kLegend) {
        const columns::LegendColumn& pieces = g.pieces;
        const columns::LegendColumn& weights = g.weights;
        const double piecesCell = weight ? kLegendPiecesCell : component<Shape>(g.frame.name).width;
        const double weightCell = weight ? kLegendWeightCell : 0;
        const double piecesCaption =
            weight ? kLegendPiecesCaption : component<Label>(g.title.name).width;
        const double weightCaption = weight ? kLegendWeightCaption : 0;

        component<Shape>(pieces.captionRect.name).width = piecesCell;
        component<Label>(pieces.captionLabel.name).width = piecesCaption;
        component<Shape>(pieces.detailRect.name).width = piecesCell;
        component<DataText>(pieces.detailText.name).width = piecesCaption;
        component<Shape>(pieces.totalRect.name).width = piecesCell;
        component<CalcTotal>(pieces.total.name).width = piecesCaption;

        // Collapsed weight cells would still draw their borders as a line and
        // print their values; they print nothing instead.
        const auto collapse = [&](QStringView name, double width) {
            auto& c = component<Component>(name);
            c.width = width;
            c.visible = weight;
        };
        collapse(weights.captionRect.name, weightCell);
        collapse(weights.captionLabel.name, weightCaption);
        collapse(weights.detailRect.name, weightCell);
        collapse(weights.detailText.name, weightCaption);
        collapse(weights.totalRect.name, weightCell);
        collapse(weights.total.name, weightCaption);
    }

    // The last group ends on the legend's right edge, as the map's frame does
    // (the design's cells ran up to 0.6 mm past it).
    const double W = ppSubReportLegenda().width;
    const columns::LegendGroup& last = columns::kLegend.back();
    auto& frame = component<Shape>(last.frame.name);
    frame.width = W - frame.left;
    const columns::LegendColumn& edge = weight ? last.weights : last.pieces;
    for (const QStringView name :
         {edge.captionRect.name, edge.detailRect.name, edge.totalRect.name}) {
        auto& cell = component<Shape>(name);
        cell.width = W - cell.left;
    }

    const auto centre = [&](QStringView cellName, QStringView valueName) {
        const auto& cell = component<Shape>(cellName);
        auto& value = component<Component>(valueName);
        value.left = cell.left + kLegendValueInset;
        value.width = cell.width - 2 * kLegendValueInset;
    };
    for (const columns::LegendGroup& g : columns::kLegend) {
        // Each group's title on the middle of its frame.
        centre(g.frame.name, g.title.name);
        for (const columns::LegendColumn* c : {&g.pieces, &g.weights}) {
            if (c->weight && !weight) {
                continue;
            }
            // The captions too: "Peças" at its design left stood off centre,
            // towards the right border, in three of the four groups.
            centre(c->captionRect.name, c->captionLabel.name);
            centre(c->detailRect.name, c->detailText.name);
            centre(c->totalRect.name, c->total.name);
        }
    }
}

}  // namespace velna::shipping_map
