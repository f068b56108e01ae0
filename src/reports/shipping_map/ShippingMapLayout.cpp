/*
 * Builds the shipping map as a tree of report bands: page header, five nested groups, a detail row
 * per quarter, group footers, a grand total with the legend as a subreport, and a page footer. The
 * constructor runs the build steps in a fixed order, because the footers look up groups made
 * earlier and the legend fills the subreport that the summary created. Small helpers add a named
 * component to a band and return it, so that callers can set what differs. Component names and
 * column places come from the tables in ShippingMapColumns.h, and three before-print hooks are
 * wired once the bands exist.
 */
#include "ShippingMapLayout.h"

#include "ShippingMapColumns.h"

namespace velna::shipping_map {

using namespace velna::report;

namespace {

// Text heights that suit each point size when a row of the design gives none.
constexpr double kHeight8 = 3.44;
// A point is 25.4/72 mm, so 9 pt measures 3.18 mm and this height leaves about half a millimetre
// to spare.
constexpr double kHeight9 = 3.70;
constexpr double kHeight10 = 4.23;

// The legend's group titles, on one line in their frames (5.29 to 10.58).
constexpr double kLegendTitleTop = 6.08;

const QColor kStripGrey(239, 239, 239);
const QColor kBadgeGrey(238, 238, 238);
const QColor kSilver(192, 192, 192);

// The font family is not set, so texts built with this take whatever family FontSpec has by
// default.
FontSpec arial(double points, bool bold = false, bool italic = false) {
    FontSpec f;
    f.pointSize = points;
    f.bold = bold;
    f.italic = italic;
    return f;
}

// A template because labels go into a Band and also into a Region. Labels size themselves to their
// caption unless fixedSize is passed, which keeps the given box whatever text is put in later.
template <class Parent>
Label& label(Parent& parent, QStringView name, QStringView caption, double left, double top,
             double width, double height, const FontSpec& font, HAlign align = HAlign::Left,
             bool fixedSize = false) {
    auto& l = parent.template add<Label>(name.toString());
    l.caption = caption.toString();
    l.setGeometry(left, top, width, height);
    l.font = font;
    l.alignment = align;
    l.autoSize = !fixedSize;
    return l;
}

// Unlike label(), this leaves autoSize at the engine's default; a caller that wants the box to
// follow the text sets it on the returned reference. An empty format leaves the value to its
// default formatting.
DataText& dataText(Band& band, QStringView name, QStringView field, double left, double top,
                   double width, double height, const FontSpec& font, HAlign align = HAlign::Left,
                   QStringView format = {}) {
    auto& t = band.add<DataText>(name.toString());
    t.field = field.toString();
    t.setGeometry(left, top, width, height);
    t.font = font;
    t.alignment = align;
    t.displayFormat = format.toString();
    return t;
}

// The total starts again with each new instance of the reset group; with nullptr it runs over the
// whole data of its report. Figures are right-justified here, and the legend changes that
// afterwards to centre them in their cells.
CalcTotal& calc(Band& band, QStringView name, CalcTotal::Function function, QStringView field,
                double left, double top, double width, double height, const FontSpec& font,
                Group* reset, QStringView format = {}) {
    auto& c = band.add<CalcTotal>(name.toString());
    c.function = function;
    c.field = field.toString();
    c.setGeometry(left, top, width, height);
    c.font = font;
    c.alignment = HAlign::Right;
    c.resetGroup = reset;
    c.displayFormat = format.toString();
    // A total too wide for its place prints smaller or as overflow marks, never cut.
    c.shrinkToFit = true;
    return c;
}

// A rectangle; the default is the engine's thin black border on white.
Shape& shape(Band& band, QStringView name, double left, double top, double width, double height,
             bool border = true, std::optional<QColor> fill = QColor(Qt::white)) {
    auto& s = band.add<Shape>(name.toString());
    s.setGeometry(left, top, width, height);
    s.border = border;
    // Without a fill nothing is painted inside the border, so a frame can lie over other
    // components. With the default white fill it would hide what was added before it.
    s.brush = fill;
    return s;
}

// A filled bar without border: the thick rules of the footers and headers.
Shape& bar(Band& band, QStringView name, double left, double top, double width, double height) {
    return shape(band, name, left, top, width, height, false, QColor(Qt::black));
}

// The position tells on which side of the given box the stroke runs, so a box as wide as the band
// with Position::Right draws its right-hand edge. A width of 0 is a placeholder when the caller
// sets parentWidth.
Line& line(Band& band, QStringView name, Line::Position position, double left, double top,
           double width, double height) {
    auto& l = band.add<Line>(name.toString());
    l.position = position;
    l.setGeometry(left, top, width, height);
    return l;
}

// A line along the left or right edge of the band, over its printed height.
Line& edge(Band& band, QStringView name, Line::Position position) {
    // The band's height is read now, so set it before calling this. Following the parent's height
    // keeps the line unbroken when the band grows.
    Line& l = line(band, name, position, 0, 0, 0, band.height);
    l.parentWidth = true;
    l.parentHeight = true;
    return l;
}

// The size is the text's length limit and matters for strings; the three helpers below leave it at
// 0.
data::FieldDef text(const char* name, int size) {
    return {QString::fromLatin1(name), data::FieldType::String, size, 0, 0};
}
data::FieldDef number(const char* name) {
    return {QString::fromLatin1(name), data::FieldType::Double, 0, 0, 0};
}
// LOTE is the one field that uses this; the other numeric columns, keys such as SEQUENCIAL_PEDIDO
// included, are doubles.
data::FieldDef integer(const char* name) {
    return {QString::fromLatin1(name), data::FieldType::Int64, 0, 0, 0};
}
data::FieldDef dateTime(const char* name) {
    return {QString::fromLatin1(name), data::FieldType::DateTime, 0, 0, 0};
}

}  // namespace

// The fields of the map's main data set. Groups, texts and totals refer to them by name in plain
// strings, so a renamed field must be changed in those places and in kDetail as well; the compiler
// does not see the link. The legend reads other fields from its own pipeline. The list is built on
// the first call and the reference stays valid until the program ends.
const std::vector<data::FieldDef>& ppBDEPipeline1Fields() {
    static const std::vector<data::FieldDef> fields = {
        text("NUMERO_PEDIDO", 15),
        number("SEQUENCIAL_PEDIDO"),
        text("NOTA_SAIDA", 4000),
        text("GRUPO", 60),
        dateTime("DATA_SAIDA"),
        number("CODIGO_CLIENTE"),
        text("CLIENTE", 103),
        number("CAMARA"),
        text("DESCRICAO_CAMARA", 83),
        number("CODIGO_CAMARA"),
        text("CODIGO_PRODUTO", 10),
        text("DESCRICAO_PRODUTO", 250),
        integer("LOTE"),
        number("SEQUENCIA_ABATE"),
        text("BANDA", 1),
        text("NUMERO_DIA", 20),
        text("CLASSE", 1),
        number("PESO"),
        number("ID_LOTE_ENTRADA"),
        text("HABILITACAO", 5),
        number("ID_LINHA_PRODUCAO"),
        text("USUARIO", 30),
        text("SIF", 153),
        text("LINHA_PRODUCAO", 73),
        number("TOTAL_ABATIDO"),
        dateTime("P_DATA_ABATE"),
        text("RASTREABILIDADE", 23),
        text("RESULTADO_CLASSIFICACAO", 2),
        text("CODIGO_SIF", 40),
        text("STATUS", 100),
        text("HORARIO_EXPEDICAO", 8),
        number("ORDEM"),
    };
    return fields;
}

TShippingMapLayout::TShippingMapLayout(TGlobal_Library* library) : library_(library) {
    Report& r = ppRelatorio_;
    r.documentName = QStringLiteral("Report");
    r.unit = ReportUnit::Inch;
    r.pageSetup = PageSetup{};  // A4 portrait, 6.35 mm margins
    // A full page's last row ends a text inset above the footer's rule.
    r.footerClearance = 0.79;
    r.pipeline().name = QStringLiteral("ppBDEPipeline1");

    // The order is binding. buildFooters dereferences the groups that buildGroups adds, and
    // buildLegend the subreport pointer that buildSummary stores, in both cases without a null
    // test.
    buildPageHeader();
    buildGroups();
    buildDetail();
    buildFooters();
    buildSummary();
    buildPageFooter();
    buildLegend();

    // The hooks come last because pageHeader() and summary() return bands that the steps above
    // create. They capture this, so the layout must stay at the same address for as long as its
    // report may print.
    r.beforePrint = [this](Report& sender) { ppRelatorioBeforePrint(sender); };
    r.pageHeader()->beforePrint = [this](Band& sender) { ppHeaderBand1BeforePrint(sender); };
    r.summary()->beforePrint = [this](Band& sender) { ppSummaryBand1BeforePrint(sender); };
}

TShippingMapLayout::~TShippingMapLayout() = default;

// Seven filter lines stand about 4.4 mm apart. Their bold captions are right-justified to end
// between 34.39 and 34.57 mm, and the values start near 36 mm. Texts such as "<Todas>" and
// "00/00/0000" are initial captions: they print as they stand unless something replaces them
// before printing.
void TShippingMapLayout::buildPageHeader() {
    Report& r = ppRelatorio_;
    Band& h = r.addPageHeader(50.01, QStringLiteral("ppHeaderBand1"));
    const FontSpec normal = arial(8);
    const FontSpec bold = arial(8, true);

    // The picture is scaled into this box without distortion and centred in it, so a logo of other
    // proportions leaves empty space at the sides or above and below.
    auto& logo = h.add<Image>(QStringLiteral("ppImage1"));
    logo.setGeometry(0.00, 1.06, 48.95, 16.40);
    logo.stretch = true;
    logo.keepAspect = true;
    logo.center = true;

    label(h, u"ppLabel1", u"Mapeamento Expedição Quartos", 109.54, 11.64, 85.20, 5.82,
          arial(14, true), HAlign::Right);

    // The frame starts at 17.20 mm while the logo's box ends at 17.46, so a filled frame would
    // paint over the logo's lower edge. It ends at 49.45, inside the 50.01 of the band, and
    // follows the band's width.
    Shape& frame = shape(h, u"ppShapeFiltro", 0.00, 17.20, r.pageSetup.printableWidth(), 32.25,
                         true, std::nullopt);
    frame.parentWidth = true;

    // Added before its text, because later components print over earlier ones.
    shape(h, u"ppShape31", 186.53, 34.13, 10.58, 6.35, false, kBadgeGrey);
    label(h, u"ppLabel25", u"R14", 188.12, 34.92, 7.11, 4.66, arial(11, true), HAlign::Right);

    // Sized to the text, it keeps its right edge at 184.41.
    DataText& sif = dataText(h, u"ppDBText21", u"SIF", 84.41, 36.25, 100.00, 3.70,
                             arial(8, false, true), HAlign::Right);
    sif.autoSize = true;

    label(h, u"ppLabel5", u"Linha Produção:", 9.53, 19.58, 24.87, 3.44, bold, HAlign::Right, true);
    dataText(h, u"ppDBText6", u"LINHA_PRODUCAO", 35.98, 19.58, 106.36, 3.44, normal);

    label(h, u"ppLabel6", u"Família:", 22.82, 24.08, 11.64, 3.44, bold, HAlign::Right);
    label(h, u"ppLbFamilia", u"<Todas>", 35.98, 24.08, 106.36, 3.44, normal);

    label(h, u"ppLabel51", u"Habilitação:", 18.31, 28.57, 16.09, 3.39, bold, HAlign::Right);
    label(h, u"ppLbProcedencia", u"<Todas>", 35.98, 28.57, 106.36, 3.44, normal, HAlign::Left,
          true);

    label(h, u"ppLabel52", u"Romaneio:", 18.69, 32.81, 15.88, 3.17, bold, HAlign::Right);
    label(h, u"ppLbRomaneio", u"<Nenhum>", 35.98, 32.81, 106.36, 3.44, normal, HAlign::Left, true);

    label(h, u"ppLabel119", u"Pedido:", 23.55, 37.04, 10.85, 3.70, bold, HAlign::Right);
    // On the line of its caption (the design's 36.92 stood 0.12 mm above it).
    label(h, u"ppLbPedidoRel", u"<Todos>", 36.11, 37.04, 106.36, 3.44, normal, HAlign::Left, true);

    // The labels of a region keep the header's coordinates and not offsets inside the region: the
    // caption's top of 41.47 lies between the region's 40.73 and 45.24. Moving the region
    // therefore means changing the tops of its labels as well.
    auto& slaughter = h.add<Region>(QStringLiteral("ppRegionDataAbate"));
    slaughter.setGeometry(10.05, 40.73, 131.91, 4.51);
    label(slaughter, u"ppLabel63", u"Data do Abate:", 12.69, 41.47, 21.70, 3.11, bold,
          HAlign::Right);
    // The dates get boxes as wide as a date prints in 8 pt (14.29 mm, not the
    // 13.04 of the design, which a date outgrows); the "a" and the last date
    // stand at their design places, the first date's 14.12 mm of text ending
    // before the "a".
    constexpr double kDateWidth = 14.29;
    label(slaughter, u"ppLabelDataInicial", u"00/00/0000", 35.98, 41.47, kDateWidth, 3.70, normal,
          HAlign::Left, true);
    label(slaughter, u"ppLabel65", u"a", 50.53, 41.47, 1.57, 3.70, normal);
    label(slaughter, u"ppLabelDataFinal", u"00/00/0000", 53.97, 41.47, kDateWidth, 3.70, normal,
          HAlign::Left, true);

    // This region ends at 49.45, exactly on the lower edge of the filter frame. Its value label is
    // not of fixed size, since the 24.87 mm given is too narrow for two dates with their times.
    auto& loading = h.add<Region>(QStringLiteral("ppRegionDataCarregamento"));
    loading.setGeometry(10.01, 44.94, 131.91, 4.51);
    label(loading, u"ppLabel60", u"Carregamento:", 12.60, 45.76, 21.96, 3.37, bold, HAlign::Right);
    // On the line of its caption (the design's 45.67 stood 0.09 mm above it).
    label(loading, u"ppLblCarregaIniFimRel", u"00/00/0000 00:00:00 a 00/00/0000 00:00:00", 36.02,
          45.76, 24.87, 3.37, normal);
}

// The order of the addGroup calls is the nesting, outermost first: family, shipping date, order,
// invoice, product. The digits in the names say nothing about the level. Rows have to arrive
// sorted by these fields in this order, otherwise the same product or invoice would open again
// further down with a separate subtotal.
void TShippingMapLayout::buildGroups() {
    Report& r = ppRelatorio_;
    const FontSpec bold10 = arial(10, true);
    const FontSpec bold9 = arial(9, true);

    Group& g5 = r.addGroup(QStringLiteral("ppGroup5"), QStringLiteral("GRUPO"));
    g5.keepTogether = true;
    // DATA_SAIDA carries a time as well as a date. Rows of one day whose times differ fall into
    // separate groups, and newPage then starts another page for them.
    Group& g2 = r.addGroup(QStringLiteral("ppGroup2"), QStringLiteral("DATA_SAIDA"));
    g2.newPage = true;
    Group& g1 = r.addGroup(QStringLiteral("ppGroup1"), QStringLiteral("SEQUENCIAL_PEDIDO"));
    Group& g3 = r.addGroup(QStringLiteral("ppGroup3"), QStringLiteral("NOTA_SAIDA"));
    Group& g4 = r.addGroup(QStringLiteral("ppGroup4"), QStringLiteral("CODIGO_PRODUTO"));
    // No header is left at the foot of a page without a quarter under it, and
    // no total opens a page without the last quarter it adds up.
    for (Group* g : {&g5, &g2, &g1, &g3, &g4}) {
        g->header().keepWithDetail = true;
        g->footer().keepWithDetail = true;
    }

    Band& h5 = g5.header();
    h5.name = QStringLiteral("ppGroupHeaderBand5");
    h5.height = 5.03;
    dataText(h5, u"ppDBText5", u"GRUPO", 2.12, 0.53, 180.18, kHeight10, bold10);
    edge(h5, u"ppLine13", Line::Position::Left);
    edge(h5, u"ppLine12", Line::Position::Right);
    // A rule at the foot of the band: 4.76 plus its thickness of 0.27 gives the band's 5.03.
    bar(h5, u"ppShape51", 0, 4.76, 0, 0.27).parentWidth = true;

    Band& h2 = g2.header();
    h2.name = QStringLiteral("ppGroupHeaderBand2");
    h2.height = 8.73;
    label(h2, u"ppLabel10", u"Data Expedição:", 2.64, 0.00, 27.35, kHeight10, bold10,
          HAlign::Right);
    // No format: the date and time print as the application's default date-time.
    dataText(h2, u"ppDBText8", u"DATA_SAIDA", 30.16, 0.00, 46.83, kHeight10, bold10);
    // Right-justified to the same edge as "Data Expedição:" (the design's 2.91
    // ran it 0.1 mm into the code beside it).
    label(h2, u"ppLabel53", u"Rastreabilidade:", 2.64, 4.50, 27.35, kHeight10, bold10,
          HAlign::Right);
    dataText(h2, u"ppDBText1", u"RASTREABILIDADE", 30.16, 4.50, 46.83, kHeight10, bold10);
    edge(h2, u"ppLine22", Line::Position::Left);
    edge(h2, u"ppLine23", Line::Position::Right);

    // The order level prints no header: its footer's rule is all it shows.
    Band& h1 = g1.header();
    h1.name = QStringLiteral("ppGroupHeaderBand1");
    h1.height = 7.41;
    h1.visible = false;
    shape(h1, u"ppShape15", 0, 0, r.pageSetup.printableWidth(), 7.41, false, QColor(Qt::lightGray))
        .parentWidth = true;

    Band& h3 = g3.header();
    h3.name = QStringLiteral("ppGroupHeaderBand3");
    // The height is the sum of two parts: a grey strip of 7.41 with order, invoice and client, and
    // the caption row of 8.73 below it. Changing one of them means changing this total and the
    // tops of the captions.
    h3.height = 16.14;
    shape(h3, u"ppShape22", 0, 0, 0, 7.41, false, kStripGrey).parentWidth = true;
    line(h3, u"ppLine18", Line::Position::Left, 0, 0, 0, 7.14).parentWidth = true;
    line(h3, u"ppLine17", Line::Position::Right, 0, 0, 0, 7.14).parentWidth = true;
    label(h3, u"ppLabel13", u"Pedido:", 1.59, 1.85, 11.90, kHeight9, bold9);
    dataText(h3, u"ppDBText12", u"NUMERO_PEDIDO", 14.02, 1.85, 21.43, kHeight9, bold9);
    label(h3, u"ppLabel21", u"NF:", 36.52, 1.85, 5.50, kHeight9, bold9);
    dataText(h3, u"ppDBText15", u"NOTA_SAIDA", 42.60, 1.85, 41.01, kHeight9, bold9);
    label(h3, u"ppLabel31", u"Cliente:", 84.67, 1.85, 12.00, kHeight9, bold9);
    dataText(h3, u"ppDBText16", u"CLIENTE", 97.11, 1.85, 99.22, kHeight9, bold9);
    // The captions of the detail columns; their rectangles and labels get
    // their run-time geometry from the column arrangement.
    constexpr double kInset = 0.79;
    constexpr double kNarrowing = 1.59;
    for (const columns::DetailColumn& c : columns::kDetail) {
        // The rectangle goes in before its label, since its white fill would cover the text.
        // Neighbouring cells overlap by about 0.26 mm, so the shared border shows as a single
        // line.
        shape(h3, c.captionRect, c.designLeft, 7.41, c.designWidth, 8.73);
        // Keeps the text off the borders: the narrowing of 1.59 is the inset of 0.79 on both
        // sides, rounded. Banda, at 39.42 with a width of 11.38, gets a label at 40.21 that is
        // 9.79 wide.
        const double labelLeft = c.designLeft + kInset;
        const double labelWidth = c.designWidth - kNarrowing;
        // Centred on their column and sized to their text: "Banda" in 9 pt
        // bold is a hair wider than the box the arrangement gives it.
        if (c.secondCaptionLabel.isEmpty()) {
            label(h3, c.captionLabel, c.caption, labelLeft, 9.53, labelWidth, 3.70, bold9,
                  HAlign::Center);
        } else {
            // The second caption is the upper line: "Horário da" at 7.67 with "Expedição" below it
            // at 11.64. A caption on one line stands between them at 9.53.
            label(h3, c.secondCaptionLabel, c.secondCaption, labelLeft, 7.67, labelWidth, 3.70,
                  bold9, HAlign::Center);
            label(h3, c.captionLabel, c.caption, labelLeft, 11.64, labelWidth, 3.70, bold9,
                  HAlign::Center);
        }
    }

    Band& h4 = g4.header();
    h4.name = QStringLiteral("ppGroupHeaderBand4");
    h4.height = 4.76;
    // Without a fill and tied to the band in both directions, the box frames the product line
    // whatever size the band takes.
    Shape& box = shape(h4, u"ppShape3", 0, 0, 0, 4.76, true, std::nullopt);
    box.parentWidth = true;
    box.parentHeight = true;
    const FontSpec product = arial(9, true, true);
    label(h4, u"ppLabel20", u"Produto:", 3.70, 0.53, 14.00, kHeight9, product);
    dataText(h4, u"ppDBText17", u"CODIGO_PRODUTO", 18.26, 0.53, 16.67, kHeight9, product,
             HAlign::Right);
    dataText(h4, u"ppDBText19", u"DESCRICAO_PRODUTO", 36.78, 0.53, 133.62, kHeight9, product);
}

// One row per quarter, 3.44 mm high by design. The row may grow when the status text wraps, and
// the cells stretch with the band so that the other columns' borders reach down to the same line.
void TShippingMapLayout::buildDetail() {
    Band& d = ppRelatorio_.addDetail(3.44, QStringLiteral("ppDetailBand1"));
    const FontSpec normal = arial(8);
    constexpr double kInset = 0.79;
    constexpr double kNarrowing = 1.59;
    // Rectangles first, so the texts print over them.
    for (const columns::DetailColumn& c : columns::kDetail) {
        Shape& cell = shape(d, c.detailRect, c.designLeft, 0, c.designWidth, 3.44);
        cell.stretchWithBand = true;
    }
    for (const columns::DetailColumn& c : columns::kDetail) {
        const double left = c.designLeft + kInset;
        const double width = c.designWidth - kNarrowing;
        // STATUS holds up to 100 characters in a column whose text is 47.36 mm wide by design, so
        // it gets a memo that wraps and stretches. The other columns use a plain data text.
        if (c.field == u"STATUS") {
            auto& memo = d.add<Memo>(c.data.toString());
            memo.field = c.field.toString();
            memo.setGeometry(left, 0, width, 3.43);
            memo.font = normal;
            memo.alignment = HAlign::Center;
            memo.stretch = true;
        } else {
            // The format is empty for the columns other than PESO, which prints with three
            // decimals.
            DataText& value = dataText(d, c.data, c.field, left, 0, width, 3.44, normal,
                                       HAlign::Center, c.format);
            // Figures (chamber, lot, sequence, weight, SIF) are never shown cut.
            value.shrinkToFit = c.field == u"CAMARA" || c.field == u"LOTE" ||
                                c.field == u"SEQUENCIA_ABATE" || c.field == u"PESO" ||
                                c.field == u"CODIGO_SIF";
        }
    }
}

// Four of the five footers have the same parts and come from one table; they differ in names,
// heights, caption places and rules. The order level is handled after the loop, because it prints
// a rule and no totals.
void TShippingMapLayout::buildFooters() {
    Report& r = ppRelatorio_;
    const FontSpec bold9 = arial(9, true);
    const double fullWidth = r.pageSetup.printableWidth();

    struct Footer {
        QStringView group;
        QStringView band;
        double height;
        double top;  // of the texts
        QStringView captionName;
        QStringView caption;
        double captionLeft;
        double captionWidth;
        QStringView count;
        QStringView piecesLabel;
        QStringView weight;
        QStringView unit;
    };
    // The captions end at 22.49 mm, so they are right-justified there.
    const Footer footers[] = {
        {u"ppGroup4", u"ppGroupFooterBand4", 4.76, 1.06, u"ppLabel23", u"Total Produto", 1.85,
         20.64, u"ppDBCalc9", u"ppLabel24", u"ppcalccamaProdutoPeso", u"pplblcamaProdutoPeso"},
        {u"ppGroup3", u"ppGroupFooterBand3", 4.76, 0.79, u"ppLabel17", u"Total NF", 9.79, 12.70,
         u"ppDBCalc2", u"ppLabel15", u"ppcalccamaNfPeso", u"pplblcamaNfPeso"},
        {u"ppGroup2", u"ppGroupFooterBand2", 4.50, 0.53, u"ppLabel27", u"Total Data", 7.14, 15.35,
         u"ppDBCalc6", u"ppLabel29", u"ppcalccamaDataPeso", u"pplblcamaDataPeso"},
        {u"ppGroup5", u"ppGroupFooterBand5", 4.50, 0.53, u"ppLabel50", u"Total Família", 2.91,
         19.58, u"ppDBCalc1", u"ppLabel42", u"ppcalccamaFamiliaPeso", u"pplblcamaFamiliaPeso"},
    };
    // The rows run from the innermost group to the outermost for reading alone. The nesting was
    // settled in buildGroups, and each row finds its group by name, so that name must match
    // exactly.
    for (const Footer& f : footers) {
        Group& g = *r.group(f.group);
        Band& b = g.footer();
        b.name = f.band.toString();
        b.height = f.height;
        // Rules first, so the totals print over them.
        if (f.group == u"ppGroup4") {
            bar(b, u"ppShape7", 0, 0, 0, 0.27).parentWidth = true;
            // The product's left side is a filled bar 0.27 mm thick, not a thin line as on its
            // right. Its height follows the band.
            bar(b, u"ppShape9", 0, 0, 0.27, f.height).parentHeight = true;
            edge(b, u"ppLine3", Line::Position::Right);
        } else if (f.group == u"ppGroup3") {
            Line& top = line(b, u"ppLine9", Line::Position::Top, 0, 0, 0, f.height);
            top.parentWidth = true;
            // The pen takes millimetres, so the 0.63 points are converted to about 0.22 mm.
            top.pen.width = ptToMm(0.63);
            edge(b, u"ppLine14", Line::Position::Left);
            // The right-hand edge drawn as the left side of a box of no width, placed at the
            // printable width: 210 less two margins of 6.35 gives 197.3 mm. Unlike edge(), its
            // place is fixed here and does not follow the band's width.
            line(b, u"ppLine19", Line::Position::Left, fullWidth, 0, 0, f.height).parentHeight =
                true;
        } else if (f.group == u"ppGroup2") {
            line(b, u"ppLine21", Line::Position::Top, 0, 0, 0, f.height).parentWidth = true;
            Line& bottom = line(b, u"ppLine24", Line::Position::Bottom, 0, 0, 0, f.height);
            bottom.parentWidth = true;
            bottom.parentHeight = true;
            edge(b, u"ppLine15", Line::Position::Left);
            edge(b, u"ppLine16", Line::Position::Right);
        } else {
            Shape& frame = shape(b, u"ppShape1", 0, 0, 0, f.height, true, std::nullopt);
            frame.parentWidth = true;
            frame.parentHeight = true;
        }
        label(b, f.captionName, f.caption, f.captionLeft, f.top, f.captionWidth, kHeight9, bold9,
              HAlign::Right);
        // Each row is one piece, so counting rows gives the number of pieces. A product with three
        // rows of 70.5, 68 and 71.25 kg shows 3 here and a weight of 209.75, with three decimals.
        // Passing &g makes both totals begin again with the group.
        calc(b, f.count, CalcTotal::Function::Count, u"SEQUENCIA_ABATE", 24.61, f.top, 16.14,
             kHeight9, bold9, &g);
        label(b, f.piecesLabel, u"Peças", 41.80, f.top, 10.00, kHeight9, bold9);
        // Left 83.87 and width 16.93 repeat the design place of the Peso column, which puts the
        // total under the weights it adds. If that row of kDetail changes, these numbers have to
        // follow.
        calc(b, f.weight, CalcTotal::Function::Sum, u"PESO", 83.87, f.top, 16.93, kHeight9, bold9,
             &g, columns::kWeightFormat);
        label(b, f.unit, u"kg", 100.54, f.top, 3.70, kHeight9, bold9, HAlign::Center);
    }

    // As thin as the line it carries, this band merely separates one order from the next.
    Band& order = r.group(u"ppGroup1")->footer();
    order.name = QStringLiteral("ppGroupFooterBand1");
    order.height = 0.27;
    line(order, u"ppLine20", Line::Position::Top, 0, 0, 0, 0.27).parentWidth = true;
}

// The row of grand totals takes the upper 5.56 mm. The subreport starts at 5.82 and its 5.03 bring
// it to the band's 10.85. The totals get no reset group, so they run over the whole map.
void TShippingMapLayout::buildSummary() {
    Report& r = ppRelatorio_;
    Band& s = r.addSummary(10.85, QStringLiteral("ppSummaryBand1"));
    const FontSpec bold9 = arial(9, true);
    shape(s, u"ppShape40", 0, 0, 0, 5.56).parentWidth = true;
    label(s, u"ppLabel14", u"Total Geral", 5.82, 0.79, 16.67, kHeight9, bold9, HAlign::Right);
    // The whole row on the line of "Total Geral" and the weight (the design's
    // 0.52 put the count and "Peças" 0.27 mm above them).
    calc(s, u"ppDBCalc3", CalcTotal::Function::Count, u"SEQUENCIA_ABATE", 24.08, 0.79, 17.20,
         kHeight9, bold9, nullptr);
    label(s, u"ppLabel8", u"Peças", 41.80, 0.79, 10.00, kHeight9, bold9);
    calc(s, u"ppcalccamaTotalPeso", CalcTotal::Function::Sum, u"PESO", 154.78, 0.79, 28.58,
         kHeight9, bold9, nullptr, columns::kWeightFormat);
    label(s, u"pplblcamaTotalPeso", u"kg", 183.88, 0.79, 3.70, kHeight9, bold9, HAlign::Right);

    auto& legend = s.add<SubReport>(QStringLiteral("ppSubReportLegenda"));
    legend.setGeometry(0, 5.82, r.pageSetup.printableWidth(), 5.03);
    legend.parentWidth = true;
    legend.keepTogether = true;
    // Kept for buildLegend, which runs later and fills the report inside this component.
    ppSubReportLegenda_ = &legend;
}

// The user's name is a data field, so it comes from the rows of the report. The date and the page
// number come from the report engine.
void TShippingMapLayout::buildPageFooter() {
    Report& r = ppRelatorio_;
    Band& f = r.addPageFooter(3.70, QStringLiteral("ppFooterBand1"));
    const FontSpec normal = arial(8);
    line(f, u"ppLine1", Line::Position::Top, 0, 0, 0, 3.70).parentWidth = true;
    label(f, u"ppLabel2", u"VARNOSTE Software", 0.00, 0.45, 26.37, 3.17, normal);
    label(f, u"ppLabel4", u"Usuário:", 54.50, 0.45, 10.54, 3.17, normal, HAlign::Right);
    // The footer's texts share one line (the design had the user and the
    // page number 0.08 mm below the others).
    dataText(f, u"ppDBText4", u"USUARIO", 65.88, 0.45, 46.04, 3.17, normal);
    label(f, u"ppLabel3", u"Emissão:", 136.26, 0.45, 11.77, 3.17, normal, HAlign::Right);
    auto& emission = f.add<SystemVariable>(QStringLiteral("ppSystemVariable1"));
    emission.variable = SystemVariable::Variable::DateTime;
    // The first mm is the month; the one after hh is the minutes.
    emission.displayFormat = QStringLiteral("dd/mm/yyyy hh:mm");
    emission.setGeometry(148.70, 0.45, 22.01, 3.17);
    emission.font = normal;
    auto& page = f.add<SystemVariable>(QStringLiteral("ppSystemVariable3"));
    page.variable = SystemVariable::Variable::PageNumber;
    page.setGeometry(176.48, 0.45, 11.11, 3.17);
    page.font = normal;
    page.alignment = HAlign::Right;
    // With right alignment the box grows to the left, so a longer page number keeps its right edge
    // at 187.59 mm.
    page.autoSize = true;
}

// The legend is a report of its own with its own pipeline, so its fields are not those of
// ppBDEPipeline1Fields(). Its title band holds the captions, its detail a row per destination and
// status, and its summary the sums. The three bands loop over the same kLegend table, which keeps
// captions, values and sums in line.
void TShippingMapLayout::buildLegend() {
    Body& legend = ppSubReportLegenda_->report();
    legend.pipeline().name = QStringLiteral("ppBDEPipeline2");
    const FontSpec normal = arial(8);
    const FontSpec bold9 = arial(9, true);

    Band& title = legend.addTitle(16.67, QStringLiteral("ppTitleBand1"));
    // The strips span the legend's width, which is the map's (the design's
    // 197.64 ran past the map's frame).
    shape(title, u"ppShape10", 0.00, 0.00, 197.64, 5.56, true, kSilver).parentWidth = true;
    label(title, u"ppLabel43", u"Legenda", 2.12, 0.79, 17.78, 4.23, arial(10, true));
    // The title is stacked in three layers that overlap by 0.27 mm to share their borders: the
    // heading from 0 to 5.56, the group titles from 5.29 to 10.85, and the captions from 10.58 to
    // 16.66, just inside the band's 16.67.
    shape(title, u"ppShape41", 0.00, 5.29, 197.64, 5.56, true, kSilver).parentWidth = true;
    shape(title, u"ppShape8", 0.00, 10.58, 65.35, 6.08);
    label(title, u"ppLabel22", u"Habilitação", 1.59, 12.17, 61.65, 3.70, normal, HAlign::Left,
          true);
    shape(title, u"ppShape6", 65.09, 10.58, 17.99, 6.08);
    label(title, u"ppLabel54", u"Status", 67.20, 12.17, 13.23, 3.70, normal, HAlign::Center, true);
    for (const columns::LegendGroup& g : columns::kLegend) {
        // No fill, so the silver strip behind stays visible. The frame ends at 10.58, where the
        // caption cells of the group begin.
        shape(title, g.frame.name, g.frame.left, 5.29, g.frame.width, 5.29, true, std::nullopt);
        // The four titles share one line (the design's tops differ by up to
        // 0.53 mm, which prints as titles out of line).
        label(title, g.title.name, g.titleCaption, g.title.left, kLegendTitleTop, g.title.width,
              kHeight10, bold9, HAlign::Center);
        // Takes the addresses of the two columns, which lets one body serve both without copying
        // them. The pieces come first.
        for (const columns::LegendColumn* c : {&g.pieces, &g.weights}) {
            shape(title, c->captionRect.name, c->captionRect.left, 10.58, c->captionRect.width,
                  6.08);
            label(title, c->captionLabel.name, c->caption, c->captionLabel.left, 12.17,
                  c->captionLabel.width, 3.70, normal, HAlign::Center, true);
        }
    }

    Band& detail = legend.addDetail(4.76, QStringLiteral("ppDetailBand2"));
    // One cell covers both the destination and the status, since 83.08 is where the Status caption
    // cell ends (65.09 plus 17.99). The line at 65.09 divides the two and continues that caption's
    // left border.
    Shape& destination = shape(detail, u"ppShape23", 0.00, 0, 83.08, 4.76);
    destination.parentHeight = true;
    line(detail, u"ppLine26", Line::Position::Left, 65.09, 0.27, 0, 4.50);
    // The cells of the whole row are added first and the texts in a second loop. In a single loop
    // a cell's white fill could cover the edge of the text beside it.
    for (const columns::LegendGroup& g : columns::kLegend) {
        for (const columns::LegendColumn* c : {&g.pieces, &g.weights}) {
            shape(detail, c->detailRect.name, c->detailRect.left, 0, c->detailRect.width, 4.76)
                .parentHeight = true;
        }
    }
    dataText(detail, u"ppDBText18", u"DESCRICAO_DESTINO", 1.59, 0.80, 61.65, 3.17, normal);
    // At the top of its cell as designed, a little above the figures of the row.
    dataText(detail, u"ppDBText29", u"RESULTADO_CLASSIFICACAO", 67.20, 0.27, 13.23, 4.23, normal,
             HAlign::Center);
    for (const columns::LegendGroup& g : columns::kLegend) {
        // The test is on the address, not on the content, and works because g is a reference into
        // kLegend. With g taken as a copy it would not match, and the zeros of the grand total
        // would go blank.
        const bool total = &g == &columns::kLegend.back();
        for (const columns::LegendColumn* c : {&g.pieces, &g.weights}) {
            DataText& t = dataText(detail, c->detailText.name, c->field, c->detailText.left, 0.79,
                                   c->detailText.width, 3.17, normal, HAlign::Center,
                                   c->weight ? columns::kWeightFormat : QStringView());
            // A row without a quarter group leaves its cells empty; the totals
            // print zero.
            t.blankWhenZero = !total;
            t.shrinkToFit = true;
        }
    }

    // The sums take the upper 6.35 mm; the other 19.05 of the band stay empty below them.
    Band& summary = legend.addSummary(25.40, QStringLiteral("ppSummaryBand2"));
    // Spans the full width and goes in before the total cells, so to the left of the first one, at
    // 82.81, it shows as an empty box under the destination and the status.
    shape(summary, u"ppShape5", 0, 0, 0, 6.35).parentWidth = true;
    for (const columns::LegendGroup& g : columns::kLegend) {
        for (const columns::LegendColumn* c : {&g.pieces, &g.weights}) {
            shape(summary, c->totalRect.name, c->totalRect.left, 0, c->totalRect.width, 6.35);
        }
    }
    for (const columns::LegendGroup& g : columns::kLegend) {
        const bool total = &g == &columns::kLegend.back();
        for (const columns::LegendColumn* c : {&g.pieces, &g.weights}) {
            // Adds the column over all rows of the legend. Total Geral sums its own field as well,
            // so its agreement with the three groups rests on the data and not on this code.
            CalcTotal& t = calc(summary, c->total.name, CalcTotal::Function::Sum, c->field,
                                c->total.left, 1.59, c->total.width, 3.17, normal, nullptr,
                                c->weight ? columns::kWeightFormat : QStringView());
            // Replaces the right alignment set by calc(), so that the sums stand centred like the
            // values above them.
            t.alignment = HAlign::Center;
            // The same rule as in the detail rows: a quarter group whose sum is zero stays blank,
            // while the grand total prints its zero.
            t.blankWhenZero = !total;
        }
    }
}

}  // namespace velna::shipping_map
