/*
 * Checks the geometry of the shipping map after its columns and its legend are fitted to the
 * display options. The column tests call AjustaColunasRelatorio and compare caption, detail and
 * data parts with pinned millimetre figures, then check the totals that depend on the weight
 * column. The legend test does the same with AjustaColunasLegenda and derives its expected widths
 * from the group frames and the page width. Components are fetched by name, so the name tables
 * must match the layout's own spelling. Options have to be set before the adjusting call, and
 * several tests adjust the same layout twice to show that the result depends on the options alone.
 */
#include "platform/report/Model.h"
#include "reports/shipping_map/ShippingMapLayout.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <ostream>

namespace velna::shipping_map {
namespace {

using namespace velna::report;

// Half of the last digit given, so a figure rounded to 0.001 mm still matches the unrounded value.
constexpr double kTolerance = 0.0005;   // figures are given to 0.001 mm
constexpr double kInset = 0.79502;      // 0.0313 in
// Twice the inset, which leaves a label the same margin on both sides of its rectangle.
constexpr double kNarrowing = 1.59004;  // 0.0626 in
// 0.0104 in is 0.264 mm, and 197.3 - 0.264 = 197.036.
constexpr double kRightEdge = 197.036;  // 0.0104 in inside the 197.3 mm frame

// The four parts that make up one column and have to move together. The label and the data sit
// inside the two rectangles.
struct ColumnNames {
    const char* captionRect;
    const char* captionLabel;
    const char* detailRect;
    const char* data;
};

// Left to right; the shipping time's data follows its lower caption.
constexpr std::array<ColumnNames, 10> kColumns = {{
    {"ppreclblcamaCamara", "pplblcamaCamara", "pprecdbtcamaCamara", "ppdbtcamaCamara"},
    {"ppreclblcamaLote", "pplblcamaLote", "pprecdbtcamaLote", "ppdbtcamaLote"},
    {"ppreclblcamaSequencial", "pplblcamaSequencial", "pprecdbtcamaSequencial",
     "ppdbtcamaSequencial"},
    {"ppreclblcamaBanda", "pplblcamaBanda", "pprecdbtcamaBanda", "ppdbtcamaBanda"},
    {"ppreclblcamaSisbov", "pplblcamaSisbov", "pprecdbtcamaSisbov", "ppdbtcamaSisbov"},
    {"ppreclblcamaPeso", "pplblcamaPeso", "pprecdbtcamaPeso", "ppdbtcamaPeso"},
    {"ppreclblcamaSif", "pplblcamaSif", "pprecdbtcamaSif", "ppdbtccamaSif"},
    {"ppreclblcamaHorarioExpedicao", "pplblcamaExpedicao", "pprecdbtcamaExpedicao",
     "ppdbtcamaExpedicao"},
    {"ppreclblcamaHabilitacao", "pplblcamaHabilitacao", "pprecdbtcamaHabilitacao",
     "ppdbtcamaHabilitacao"},
    {"ppreclblcamaComformePara", "pplblcamaComformePara", "pprecdbtcamaComformePara",
     "ppdbtcamaComformePara"},
}};

// Millimetres from the left of the layout. The left can be slightly negative when the first column
// is hidden.
struct Box {
    double left;
    double width;
};

// One choice of options with the result it must give. Both arrays are indexed like kColumns, so a
// new column needs an entry in all three at the same position.
struct Case {
    const char* name;
    TDisplayOptions display;
    // Caption rectangle of each column; none for a hidden column, or for one
    // whose figure the case does not pin.
    std::array<std::optional<Box>, 10> rects;
    // Kept apart from the rectangles because an empty rectangle does not say whether the column is
    // hidden or just not pinned.
    std::array<bool, 10> shown;
};

// Four bools in a row are easy to swap: the order is chamber, "conforme", shipping time, weight.
// Other options keep their defaults.
TDisplayOptions boxes(bool camara, bool conforme, bool horario, bool peso) {
    TDisplayOptions d;
    d.ckbExibirCamara = camara;
    d.ckbComformePara = conforme;
    d.ckbHorarioExpedicao = horario;
    d.ckbPesoExpedicao = peso;
    return d;
}

const Case kCases[] = {
    {"every optional column shown",
     boxes(true, true, true, true),
     {Box{0.000, 13.329}, Box{13.064, 8.361}, Box{21.162, 18.424}, Box{39.322, 11.239},
      Box{50.297, 33.187}, Box{83.220, 18.994}, Box{101.950, 8.101}, Box{109.786, 21.690},
      Box{131.212, 18.815}, Box{149.763, 47.273}},
     {true, true, true, true, true, true, true, true, true, true}},
    {"every optional column hidden",
     boxes(false, false, false, false),
     {std::nullopt, Box{-0.264, 24.775}, Box{24.247, 34.838}, Box{58.821, 27.653},
      Box{86.209, 49.601}, std::nullopt, Box{135.282, 24.514}, std::nullopt, Box{159.267, 37.768},
      std::nullopt},
     {false, true, true, true, true, false, true, false, true, false}},
    {"only the chamber hidden",
     boxes(false, true, true, true),
     {std::nullopt, Box{-0.264, 9.842}, Box{9.314, 19.905}, Box{28.955, 12.720},
      Box{41.411, 34.668}, Box{75.815, 20.475}, Box{96.026, 9.581}, Box{105.344, 23.171},
      Box{128.250, 20.296}, Box{148.282, 48.754}},
     {false, true, true, true, true, true, true, true, true, true}},
    {"only the weight hidden",
     boxes(true, true, true, false),
     {Box{0.000, 15.439}, Box{15.175, 10.472}, Box{25.383, 20.535}, Box{45.653, 13.349},
      Box{58.739, 35.298}, std::nullopt, Box{93.508, 10.211}, Box{103.455, 23.801},
      Box{126.991, 20.926}, Box{147.653, 49.383}},
     {true, true, true, true, true, false, true, true, true, true}},
};

// GoogleTest finds this overload by argument lookup and uses it in failure messages; without it a
// Case would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// The parameterised tests are registered under the prefix Figures, so the plain tests below can
// use the same suite name without this fixture.
class Arrangement : public ::testing::TestWithParam<Case> {};

TEST_P(Arrangement, ColumnsFillTheWidthAndEverythingFollowsThem) {
    const Case& c = GetParam();
    TShippingMapLayout layout;
    // A previous run with the opposite choices must leave no trace.
    layout.display = boxes(!c.display.ckbExibirCamara, !c.display.ckbComformePara,
                           !c.display.ckbHorarioExpedicao, !c.display.ckbPesoExpedicao);
    // Runs with every optional column switched the other way, so columns hidden here have to
    // regain their width in the second call, and shown ones have to lose it.
    layout.AjustaColunasRelatorio();
    layout.display = c.display;
    layout.AjustaColunasRelatorio();

    // Ends up at the caption rectangle of the rightmost shown column, which differs by case: the
    // tenth column normally, the ninth when "conforme" is hidden.
    const Component* lastShown = nullptr;
    for (std::size_t k = 0; k < kColumns.size(); ++k) {
        SCOPED_TRACE(kColumns[k].captionRect);
        const auto& rect = layout.component<Shape>(QString::fromLatin1(kColumns[k].captionRect));
        const auto& label = layout.component<Label>(QString::fromLatin1(kColumns[k].captionLabel));
        const auto& cell = layout.component<Shape>(QString::fromLatin1(kColumns[k].detailRect));
        // Fetched as the base type because the data parts need not be of one kind; the last
        // column's is a Memo, as the lookup further down shows.
        const auto& data = layout.component<Component>(QString::fromLatin1(kColumns[k].data));
        if (c.rects[k]) {
            EXPECT_NEAR(rect.left, c.rects[k]->left, kTolerance);
            EXPECT_NEAR(rect.width, c.rects[k]->width, kTolerance);
        }
        if (c.shown[k]) {
            // Only shown columns are held to the inset: a hidden rectangle has width 0, and taking
            // 1.59 from it would ask for a negative label width.
            EXPECT_NEAR(label.left, rect.left + kInset, kTolerance);
            EXPECT_NEAR(label.width, rect.width - kNarrowing, kTolerance);
            lastShown = &rect;
        } else {
            EXPECT_DOUBLE_EQ(rect.width, 0);
        }
        // Exact comparison on purpose: detail parts must have the very same position and width as
        // the caption parts, or the vertical lines would break between header and rows. This holds
        // for hidden columns too.
        EXPECT_EQ(cell.left, rect.left);
        EXPECT_EQ(cell.width, rect.width);
        EXPECT_EQ(data.left, label.left);
        EXPECT_EQ(data.width, label.width);
        // A hidden column prints nothing at all.
        for (const Component* part :
             {static_cast<const Component*>(&rect), static_cast<const Component*>(&label),
              static_cast<const Component*>(&cell), &data}) {
            EXPECT_EQ(part->visible, c.shown[k]) << part->name().toStdString();
        }
    }
    // Stops here when no column was shown, since the next line reads through the pointer.
    ASSERT_NE(lastShown, nullptr);
    // Proves that the widths add up to the full line for each choice, also where single figures
    // are not pinned.
    EXPECT_NEAR(lastShown->right(), kRightEdge, kTolerance);

    // The two captions of the shipping time stand one above the other.
    const auto& upper = layout.component<Label>(u"pplblcamaHorario");
    // This lower caption is the one in kColumns, already checked against its rectangle. The upper
    // one is in no table, so it is compared with the lower.
    const auto& lower = layout.component<Label>(u"pplblcamaExpedicao");
    EXPECT_EQ(upper.left, lower.left);
    EXPECT_EQ(upper.width, lower.width);
    EXPECT_EQ(upper.visible, c.display.ckbHorarioExpedicao);

    const auto& memo = layout.component<Memo>(u"ppdbtcamaComformePara");
    // The text of this column may grow in height only while the column is shown.
    EXPECT_EQ(memo.stretch, c.display.ckbComformePara);

    // Each weight total stands under the weight caption and its "kg" just
    // right of the weight column; all of them go with the weight column.
    const bool weight = c.display.ckbPesoExpedicao;
    const auto& weightCaption = layout.component<Label>(u"pplblcamaPeso");
    // The left of the column just after the weight. It is valid in both states, because that
    // column is never hidden.
    const double sifLeft = layout.component<Shape>(u"ppreclblcamaSif").left;
    for (const char16_t* total : {u"ppcalccamaProdutoPeso", u"ppcalccamaNfPeso",
                                  u"ppcalccamaDataPeso", u"ppcalccamaFamiliaPeso"}) {
        const auto& t = layout.component<CalcTotal>(QStringView(total));
        EXPECT_EQ(t.visible, weight);
        // The place of a hidden total is not pinned, only that it is invisible.
        if (weight) {
            EXPECT_EQ(t.left, weightCaption.left);
            EXPECT_EQ(t.width, weightCaption.width);
        }
    }
    for (const char16_t* unit : {u"pplblcamaProdutoPeso", u"pplblcamaNfPeso", u"pplblcamaDataPeso",
                                 u"pplblcamaFamiliaPeso"}) {
        const auto& u = layout.component<Label>(QStringView(unit));
        EXPECT_EQ(u.visible, weight);
        // Unlike the totals, the units are moved even when hidden, so their place is checked in
        // both states.
        EXPECT_EQ(u.left, sifLeft);
        EXPECT_DOUBLE_EQ(u.width, 3.70);
    }
    const auto& grand = layout.component<CalcTotal>(u"ppcalccamaTotalPeso");
    EXPECT_EQ(grand.visible, weight);
    // The grand total does not follow the weight column: its place is fixed and only its
    // visibility changes.
    EXPECT_DOUBLE_EQ(grand.left, 154.78);
    EXPECT_DOUBLE_EQ(grand.width, 28.58);
    EXPECT_EQ(layout.component<Label>(u"pplblcamaTotalPeso").visible, weight);

    // Piece counts keep their place whatever is shown.
    for (const char16_t* count : {u"ppDBCalc9", u"ppDBCalc2", u"ppDBCalc6", u"ppDBCalc1"}) {
        const auto& n = layout.component<CalcTotal>(QStringView(count));
        EXPECT_TRUE(n.visible);
        EXPECT_DOUBLE_EQ(n.left, 24.61);
        EXPECT_DOUBLE_EQ(n.width, 16.14);
    }
}

// Test names may hold only letters, digits and underscores, so "only the weight hidden" becomes
// only_the_weight_hidden. Names of new cases must stay unique after this.
INSTANTIATE_TEST_SUITE_P(Figures, Arrangement, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 if (ch == ' ') {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

// Uses the default options. The label figures follow from the all-shown case: 0 + 0.795 for the
// left and 13.329 - 1.590 = 11.739 for the width.
TEST(Arrangement, ChamberLabelFigureAndSecondCallChangesNothing) {
    TShippingMapLayout layout;
    layout.AjustaColunasRelatorio();
    const auto& chamber = layout.component<Label>(u"pplblcamaCamara");
    EXPECT_NEAR(chamber.left, 0.795, kTolerance);
    EXPECT_NEAR(chamber.width, 11.739, kTolerance);

    // Positions after the first call, compared without tolerance after the second. Repeated
    // adjusting must not let the columns drift even by a rounding error.
    std::vector<std::pair<double, double>> first;
    for (const ColumnNames& c : kColumns) {
        const auto& r = layout.component<Shape>(QString::fromLatin1(c.captionRect));
        first.emplace_back(r.left, r.width);
    }
    layout.AjustaColunasRelatorio();
    for (std::size_t k = 0; k < kColumns.size(); ++k) {
        const auto& r = layout.component<Shape>(QString::fromLatin1(kColumns[k].captionRect));
        EXPECT_EQ(r.left, first[k].first);
        EXPECT_EQ(r.width, first[k].second);
    }
}

// The parts of one legend group: a frame with a title, and under it a column of pieces and a
// column of weight.
struct LegendGroupNames {
    const char* frame;
    const char* title;
    // Pieces then weight: caption rectangle, caption label, detail rectangle,
    // detail text, total rectangle, total.
    std::array<const char*, 6> pieces;
    // Cells stand at the even indexes 0, 2 and 4, and the text belonging to a cell stands right
    // after it at 1, 3 and 5. The legend test relies on this pairing.
    std::array<const char*, 6> weight;
};

// The names follow no single pattern, so they are written out in full and cannot be built from the
// group's name. The last entry must remain the rightmost group, since the test treats it as the
// one that reaches the edge.
constexpr std::array<LegendGroupNames, 4> kLegendGroups = {{
    {"pprctLegTraseiro",
     "pplblLegendaTraseiro",
     {"ppreclblcamalegPecaTra", "pplblcamalegPecaTra", "pprecdbtcamalegPecaTra",
      "ppcdbtcamalegPecaTra", "ppreccalccamalegPecaTra", "ppcalccamalegPecaTra"},
     {"ppreclblcamalegTraseiro", "pplblcamalegTraseiro", "pprecdbtcamalegPesoTraseiro",
      "ppdbtcamalegPesoTraseiro", "ppreccalccamalegTraseiro", "ppcalccamalegTraseiro"}},
    {"pprctLegDianteiro",
     "pplblLegendaDianteiro",
     {"ppreclblcamalegPecaDia", "pplblcamalegPecaDia", "pprecdbtcamalegPecaDian",
      "ppdbtcamalegPecaDian", "ppreccalccamalegPecaDia", "ppcalccamalegPecaDia"},
     {"ppreclblcamalegdianteiro", "pplblcamalegDianteiro", "pprecdbtcamalegPesoDianteiro",
      "ppdbtcamalegPesoDianteiro", "ppreccalccamalegDianteiro", "ppdbtcamalegDianteiro"}},
    {"pprctLegPA",
     "pplblLegendaPA",
     {"ppreclblcamalegPecaAgulha", "pplblcamalegPecaAgulha", "pprecdbtcamalegPecaAgulha",
      "ppdbtcamalegPecaAgulha", "ppreccalccamalegPecaAgulha", "ppcalccamalegPecaAgulha"},
     {"ppreclblcamalegAgulha", "pplblcamalegAgulha", "pprecdbtcamalegPesoAgulha",
      "ppdbtcamalegPesoAgulha", "ppreccalccamalegAgulha", "ppcaclcamalegAgulha"}},
    {"pprctLegTotalGeral",
     "pplblLegendaTotalGeral",
     {"ppreclblcamalegPecasTotal", "pplblcamalegPesoTotal", "pprecdbtcamalegPecaTotal",
      "ppdbtcamalegPecaTotal", "ppreccalccamalegPecaTotal", "ppcalccamalegPecaTotal"},
     {"ppreclblcamalegGeral", "pplblcamalegTotal", "pprecdbtcamalegPesoGeral",
      "ppdbtcamalegPesoTotal", "ppreccalccamalegTotal", "ppcalccamalegTotal"}},
}};

// The legend's cells keep their lefts; their widths follow the weight box,
// the last group ending on the legend's right edge; every caption and value
// is centred on its cell, 0.6 mm inside it, clear of its borders.
TEST(Arrangement, LegendWidthsFollowTheWeightBoxAndValuesSitInTheirCells) {
    for (const bool weight : {false, true}) {
        SCOPED_TRACE(weight ? "weight shown" : "weight hidden");
        TShippingMapLayout layout;
        // Read before the first adjustment, so these are the lefts of the design, which both calls
        // must leave alone.
        std::map<QString, double> designLefts;
        for (const LegendGroupNames& g : kLegendGroups) {
            for (const auto* names : {&g.pieces, &g.weight}) {
                for (const std::size_t k : {0u, 2u, 4u}) {
                    const QString n = QString::fromLatin1((*names)[k]);
                    designLefts[n] = layout.component<Component>(n).left;
                }
            }
        }
        // The opposite choice first, so that widths set by one state have to be undone by the
        // other.
        layout.display.ckbPesoExpedicao = !weight;
        layout.AjustaColunasLegenda();
        layout.display.ckbPesoExpedicao = weight;
        layout.AjustaColunasLegenda();

        const double W = 197.3;
        for (const LegendGroupNames& g : kLegendGroups) {
            SCOPED_TRACE(g.frame);
            // Compares addresses, which works only because g is a reference into the table and not
            // a copy.
            const bool last = &g == &kLegendGroups.back();
            const auto& c = [&](const char* n) -> const Component& {
                return layout.component<Component>(QString::fromLatin1(n));
            };
            // The last group's last shown column ends on the legend's edge.
            const auto cellWidth = [&](const char* n, bool weightColumn, double width) {
                // In the last group the rightmost shown column takes all that is left up to 197.3:
                // the weight column when weight is shown, otherwise the pieces column. Other cells
                // keep the ordinary width passed in.
                return last && weightColumn == weight ? W - c(n).left : width;
            };
            // Without the weight column the pieces take the whole frame of the group, 29.10 mm for
            // the hindquarter.
            const double piecesCell = weight ? 12.70 : c(g.frame).width;
            const double weightCell = weight ? 16.67002 : 0;
            for (const std::size_t cell : {0u, 2u, 4u}) {
                EXPECT_NEAR(c(g.pieces[cell]).width, cellWidth(g.pieces[cell], false, piecesCell),
                            1e-9)
                    << g.pieces[cell];
                EXPECT_NEAR(c(g.weight[cell]).width, cellWidth(g.weight[cell], true, weightCell),
                            1e-9)
                    << g.weight[cell];
                // Covers the pieces of every group, so widening them to the frame may not push a
                // cell past the legend's edge.
                EXPECT_LE(c(g.pieces[cell]).right(), W + 1e-9) << g.pieces[cell];
            }
            for (const auto* names : {&g.pieces, &g.weight}) {
                // Hidden weight cells have width 0 and no room for the two margins of 0.6 mm.
                if (names == &g.weight && !weight) {
                    continue;
                }
                for (const std::size_t value : {1u, 3u, 5u}) {
                    // The cell just before the text in the list. A cell 12.70 mm wide gives a text
                    // 11.50 mm wide, starting 0.6 mm from the cell's left.
                    const Component& cell = c((*names)[value - 1]);
                    EXPECT_NEAR(c((*names)[value]).left, cell.left + 0.6, 1e-9) << (*names)[value];
                    EXPECT_NEAR(c((*names)[value]).width, cell.width - 1.2, 1e-9)
                        << (*names)[value];
                }
            }
            // All six parts, cells as well as texts, since a visible rectangle of width 0 could
            // still draw a line.
            for (const char* n : g.weight) {
                EXPECT_EQ(c(n).visible, weight) << n;
            }
            for (const auto& [name, left] : designLefts) {
                EXPECT_EQ(layout.component<Component>(name).left, left) << name.toStdString();
            }
        }
        // The frame must end where its cells end, or the border of the last group would stand
        // apart from them.
        EXPECT_NEAR(layout.component<Shape>(u"pprctLegTotalGeral").right(), W, 1e-9);
        // The design figures of the hindquarter group.
        EXPECT_NEAR(layout.component<Shape>(u"ppreclblcamalegPecaTra").width,
                    weight ? 12.70 : 29.10, kTolerance);
        EXPECT_NEAR(layout.component<Shape>(u"ppreclblcamalegTraseiro").width, weight ? 16.67 : 0.0,
                    kTolerance);
    }
}

}  // namespace
}  // namespace velna::shipping_map
