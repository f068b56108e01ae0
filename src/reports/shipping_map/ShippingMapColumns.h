/*
 * Holds the compile-time tables of component names, captions, data fields and design positions in
 * millimetres from which the map's detail columns and its legend are built. Loops over kDetail and
 * kLegend create the components, so one row here yields a caption, a data cell and, in the legend,
 * a total that share the same horizontal place. The order of the rows matters: index constants
 * point into kDetail, and the last legend group is treated as the grand total. The views refer to
 * string literals, which last as long as the program.
 */
#pragma once

// The columns of the map's detail table and of its legend, shared by the code
// that builds the layout and the code that arranges it before each run.

#include "ShippingMapLayout.h"

#include <QStringView>

#include <array>

namespace velna::shipping_map::columns {

// The display box that shows or hides a column; null for the columns that
// always print.
using Box = bool TDisplayOptions::*;

// One column seen in two bands: its caption rectangle and label in the invoice group's header, its
// rectangle and data in the detail row. An empty secondCaptionLabel means a caption on one line,
// and an empty format leaves the value without a display format.
struct DetailColumn {
    QStringView captionRect;
    QStringView captionLabel;
    QStringView caption;
    QStringView secondCaptionLabel;  // the shipping time has its caption on two lines
    QStringView secondCaption;
    QStringView detailRect;
    QStringView data;
    QStringView field;
    QStringView format;
    // Share of the table width each column gets when every column shows; they
    // add up to 0.9965, the last column taking the rest.
    double baseFraction;
    // The design place, used when the layout is first built. Neighbours overlap by about 0.26 mm
    // so that their borders fall on each other: Câmara ends at 13.49 and Lote starts at 13.23. The
    // design width is not the share above: on a printable width of 197.3 mm, Peso's share comes to
    // about 18.99 mm against the 16.93 given here.
    double designLeft;
    double designWidth;
    Box box;
};

// Thousands grouped and three decimals; the part after the semicolon serves negative numbers and
// keeps their minus sign.
inline constexpr QStringView kWeightFormat = u"#,0.000;-#,0.000";

// Rows stand in printing order, left to right. The names are irregular (ppdbtccamaSif, for one),
// so take them from here instead of composing them from a pattern.
inline constexpr std::array<DetailColumn, 10> kDetail = {{
    {u"ppreclblcamaCamara",
     u"pplblcamaCamara",
     u"Câmara",
     {},
     {},
     u"pprecdbtcamaCamara",
     u"ppdbtcamaCamara",
     u"CAMARA",
     {},
     0.0675550255,
     0.00,
     13.49,
     &TDisplayOptions::ckbExibirCamara},
    {u"ppreclblcamaLote",
     u"pplblcamaLote",
     u"Lote",
     {},
     {},
     u"pprecdbtcamaLote",
     u"ppdbtcamaLote",
     u"LOTE",
     {},
     0.0423792376,
     13.23,
     8.47,
     nullptr},
    {u"ppreclblcamaSequencial",
     u"pplblcamaSequencial",
     u"Sequêncial",
     {},
     {},
     u"pprecdbtcamaSequencial",
     u"ppdbtcamaSequencial",
     u"SEQUENCIA_ABATE",
     {},
     0.0933830139,
     21.43,
     18.26,
     nullptr},
    {u"ppreclblcamaBanda",
     u"pplblcamaBanda",
     u"Banda",
     {},
     {},
     u"pprecdbtcamaBanda",
     u"ppdbtcamaBanda",
     u"BANDA",
     {},
     0.0569633946,
     39.42,
     11.38,
     nullptr},
    {u"ppreclblcamaSisbov",
     u"pplblcamaSisbov",
     u"SISBOV",
     {},
     {},
     u"pprecdbtcamaSisbov",
     u"ppdbtcamaSisbov",
     u"NUMERO_DIA",
     {},
     0.1682073186,
     50.54,
     33.60,
     nullptr},
    {u"ppreclblcamaPeso",
     u"pplblcamaPeso",
     u"Peso (kg)",
     {},
     {},
     u"pprecdbtcamaPeso",
     u"ppdbtcamaPeso",
     u"PESO",
     kWeightFormat,
     0.096271194,
     83.87,
     16.93,
     &TDisplayOptions::ckbPesoExpedicao},
    {u"ppreclblcamaSif",
     u"pplblcamaSif",
     u"SIF",
     {},
     {},
     u"pprecdbtcamaSif",
     u"ppdbtccamaSif",
     u"CODIGO_SIF",
     {},
     0.0410568743,
     100.54,
     8.20,
     nullptr},
    // The data of the shipping time follows its lower caption, "Expedição".
    {u"ppreclblcamaHorarioExpedicao",
     u"pplblcamaExpedicao",
     u"Expedição",
     u"pplblcamaHorario",
     u"Horário da",
     u"pprecdbtcamaExpedicao",
     u"ppdbtcamaExpedicao",
     u"HORARIO_EXPEDICAO",
     {},
     0.1099342631,
     108.48,
     21.43,
     &TDisplayOptions::ckbHorarioExpedicao},
    {u"ppreclblcamaHabilitacao",
     u"pplblcamaHabilitacao",
     u"Habilitação",
     {},
     {},
     u"pprecdbtcamaHabilitacao",
     u"ppdbtcamaHabilitacao",
     u"HABILITACAO",
     {},
     0.0953628236,
     129.65,
     19.32,
     nullptr},
    {u"ppreclblcamaComformePara",
     u"pplblcamaComformePara",
     u"Conforme Para",
     {},
     {},
     u"pprecdbtcamaComformePara",
     u"ppdbtcamaComformePara",
     u"STATUS",
     {},
     0.2253868549,
     148.70,
     48.95,
     &TDisplayOptions::ckbComformePara},
}};

// Zero-based positions in kDetail. Inserting or moving a row shifts them without any compile
// error, and the same holds for the bare 0 (Câmara) and 7 (shipping time) in kOptional. The four
// entries of kOptional are exactly the rows whose box is not null; a new optional column has to be
// added there too.
inline constexpr std::size_t kHabilitacao = 8;
inline constexpr std::size_t kComformePara = 9;
inline constexpr std::size_t kPeso = 5;
inline constexpr std::size_t kSif = 6;

// The order in which the arrangement gives away the share of hidden columns.
inline constexpr std::array<std::size_t, 4> kOptional = {0, kComformePara, 7, kPeso};

// A legend component with its design left and width.
struct Placed {
    // Horizontal place alone: the tops and heights are common to a whole row of the legend and are
    // given where its bands are built.
    QStringView name;
    double left;
    double width;
};

// One legend column through three bands: caption in the title, value in the detail, sum in the
// summary. The same field feeds the value and the sum, and weight chooses the three-decimal format
// for both.
struct LegendColumn {
    Placed captionRect;
    Placed captionLabel;
    QStringView caption;
    Placed detailRect;
    Placed detailText;
    Placed totalRect;
    Placed total;
    QStringView field;
    bool weight;
};

// A frame with its title above two columns, pieces on the left and weights on the right. For
// Traseiro the frame runs from 82.55 to 111.65, the pieces from 82.81 to 95.51 and the weights
// from 95.25 to 111.92.
struct LegendGroup {
    Placed frame;
    Placed title;  // on the line all four titles share
    QStringView titleCaption;
    LegendColumn pieces;
    LegendColumn weights;
};

// Total Geral has to stay last, because the layout compares addresses with back() to decide which
// group prints its zeros. Its figures come from fields of their own and are not added up from the
// other three groups. Go by the member and not by the name: ppdbtcamalegDianteiro, for one, is a
// total.
inline constexpr std::array<LegendGroup, 4> kLegend = {{
    {{u"pprctLegTraseiro", 82.55, 29.10},
     {u"pplblLegendaTraseiro", 84.14, 26.47},
     u"Traseiro",
     {{u"ppreclblcamalegPecaTra", 82.81, 12.70},
      {u"pplblcamalegPecaTra", 84.14, 10.59},
      u"Peças",
      {u"pprecdbtcamalegPecaTra", 82.55, 12.96},
      {u"ppcdbtcamalegPecaTra", 83.61, 10.85},
      {u"ppreccalccamalegPecaTra", 82.81, 12.70},
      {u"ppcalccamalegPecaTra", 84.14, 10.58},
      u"QUANTIDADE_TRASEIRO",
      false},
     {{u"ppreclblcamalegTraseiro", 95.25, 16.67},
      {u"pplblcamalegTraseiro", 95.25, 15.35},
      u"Pesos (kg)",
      {u"pprecdbtcamalegPesoTraseiro", 95.25, 16.67},
      {u"ppdbtcamalegPesoTraseiro", 96.84, 14.02},
      {u"ppreccalccamalegTraseiro", 95.25, 16.67},
      {u"ppcalccamalegTraseiro", 95.25, 15.35},
      u"PESO_TRASEIRO",
      true}},
    {{u"pprctLegDianteiro", 111.65, 28.84},
     {u"pplblLegendaDianteiro", 112.98, 25.66},
     u"Dianteiro",
     {{u"ppreclblcamalegPecaDia", 111.65, 12.44},
      {u"pplblcamalegPecaDia", 114.04, 7.94},
      u"Peças",
      {u"pprecdbtcamalegPecaDian", 111.65, 12.44},
      {u"ppdbtcamalegPecaDian", 112.45, 10.85},
      {u"ppreccalccamalegPecaDia", 111.65, 12.44},
      {u"ppcalccamalegPecaDia", 112.71, 10.58},
      u"QUANTIDADE_DIANTEIRO",
      false},
     {{u"ppreclblcamalegdianteiro", 123.83, 16.67},
      {u"pplblcamalegDianteiro", 124.88, 14.82},
      u"Pesos (kg)",
      {u"pprecdbtcamalegPesoDianteiro", 123.83, 16.67},
      {u"ppdbtcamalegPesoDianteiro", 124.35, 15.35},
      {u"ppreccalccamalegDianteiro", 123.83, 16.67},
      {u"ppdbtcamalegDianteiro", 124.35, 15.35},
      u"PESO_DIANTEIRO",
      true}},
    {{u"pprctLegPA", 140.23, 28.84},
     {u"pplblLegendaPA", 142.61, 25.40},
     u"Ponta de Agulha",
     {{u"ppreclblcamalegPecaAgulha", 140.23, 12.44},
      {u"pplblcamalegPecaAgulha", 142.61, 7.94},
      u"Peças",
      {u"pprecdbtcamalegPecaAgulha", 140.23, 12.44},
      {u"ppdbtcamalegPecaAgulha", 141.02, 10.85},
      {u"ppreccalccamalegPecaAgulha", 140.23, 12.44},
      {u"ppcalccamalegPecaAgulha", 141.29, 10.58},
      u"QUANTIDADE_PA",
      false},
     {{u"ppreclblcamalegAgulha", 152.40, 16.67},
      {u"pplblcamalegAgulha", 153.46, 14.82},
      u"Pesos (kg)",
      {u"pprecdbtcamalegPesoAgulha", 152.40, 16.67},
      {u"ppdbtcamalegPesoAgulha", 153.99, 14.02},
      {u"ppreccalccamalegAgulha", 152.40, 16.67},
      {u"ppcaclcamalegAgulha", 153.46, 14.55},
      u"PESO_PA",
      true}},
    {{u"pprctLegTotalGeral", 168.81, 28.57},
     {u"pplblLegendaTotalGeral", 170.92, 25.66},
     u"Total Geral",
     {{u"ppreclblcamalegPecasTotal", 168.81, 12.44},
      {u"pplblcamalegPesoTotal", 170.92, 7.94},
      u"Peças",
      {u"pprecdbtcamalegPecaTotal", 168.81, 12.44},
      {u"ppdbtcamalegPecaTotal", 169.33, 10.85},
      {u"ppreccalccamalegPecaTotal", 168.81, 12.44},
      {u"ppcalccamalegPecaTotal", 169.33, 10.85},
      u"QUANTIDADE_CLASSIFICACAO",
      false},
     {{u"ppreclblcamalegGeral", 180.97, 16.40},
      {u"pplblcamalegTotal", 181.77, 14.82},
      u"Pesos (kg)",
      {u"pprecdbtcamalegPesoGeral", 180.97, 16.93},
      {u"ppdbtcamalegPesoTotal", 181.50, 15.61},
      {u"ppreccalccamalegTotal", 180.71, 17.20},
      {u"ppcalccamalegTotal", 181.50, 15.61},
      u"PESO_CLASSIFICACAO",
      true}},
}};

// The weight totals of the group footers with their "kg" labels, innermost
// group first.
struct WeightTotal {
    // These names are repeated as literals in the footer table of the layout; renaming a component
    // in one place alone breaks the link without a compile error.
    QStringView total;
    QStringView unit;
};
inline constexpr std::array<WeightTotal, 4> kGroupWeights = {{
    {u"ppcalccamaProdutoPeso", u"pplblcamaProdutoPeso"},
    {u"ppcalccamaNfPeso", u"pplblcamaNfPeso"},
    {u"ppcalccamaDataPeso", u"pplblcamaDataPeso"},
    {u"ppcalccamaFamiliaPeso", u"pplblcamaFamiliaPeso"},
}};

}  // namespace velna::shipping_map::columns
