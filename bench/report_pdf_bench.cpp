// A grouped report of 100k rows (three group levels with counts and sums, ten
// bordered columns a row, a wrapping memo, page header and footer) paginated
// and written to PDF, next to drawing the same primitives straight with
// QPainter into a PDF in the same run. Prints the ratio, pages per second and
// the PDF step a page (the writing less the pagination). Then the font
// subsets the writer embeds: the map's Liberation set, a line in a CFF font
// (P052) and, where it is installed, a line in Noto Sans CJK.
//
//   report_pdf_bench [--benchmark_...]

#include "platform/data/DataSet.h"
#include "platform/report/Model.h"
#include "platform/report/Paginator.h"
#include "platform/report/PdfFonts.h"
#include "platform/report/Render.h"
#include "platform/report/TextMetrics.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QTemporaryDir>

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

using namespace velna;
using namespace velna::report;

namespace {

// Measures report-to-PDF cost by running one synthetic report through three timed paths that share
// a single lazily built fixture. The fixture fills the data set, builds the report over it and
// paginates once, keeping copies of the pages. The engine benchmarks start from the report with a
// fresh paginator in each iteration, while the straight drawing replays the kept pages, so both
// PDFs carry the same items. Font subsetting is timed apart, on cases registered at run time. main
// needs the Qt application before any font or fixture is touched, and derives its ratios after all
// benchmarks have run.
constexpr int kRows = 100000;

// Builds the rows by formula, so every run measures the same data. Each pass appends exactly one
// value to each of the twelve columns; leaving one out would put that column out of step with the
// others.
data::DataSet makeRows() {
    using data::FieldType;
    data::DataSet set({{QStringLiteral("GRUPO"), FieldType::String, 60, 0, 0},
                       {QStringLiteral("DATA"), FieldType::DateTime, 0, 0, 0},
                       {QStringLiteral("PEDIDO"), FieldType::String, 15, 0, 0},
                       {QStringLiteral("PRODUTO"), FieldType::String, 10, 0, 0},
                       {QStringLiteral("LOTE"), FieldType::Int64, 0, 10, 0},
                       {QStringLiteral("SEQ"), FieldType::Double, 0, 10, 0},
                       {QStringLiteral("LADO"), FieldType::String, 1, 0, 0},
                       {QStringLiteral("CODIGO"), FieldType::String, 20, 0, 0},
                       {QStringLiteral("PESO"), FieldType::Double, 0, 12, 3},
                       {QStringLiteral("HORA"), FieldType::String, 8, 0, 0},
                       {QStringLiteral("DESTINO"), FieldType::String, 5, 0, 0},
                       {QStringLiteral("SITUACAO"), FieldType::String, 100, 0, 0}});
    set.reserveRows(kRows);
    const QDateTime day0(QDate(2024, 5, 2), QTime(0, 0));
    for (int n = 0; n < kRows; ++n) {
        // Integer division cuts the rows into three runs: n = 33333 gives 99999 / 100000 = 0, so
        // "Grupo 1", and n = 33334 gives 1, so "Grupo 2". The largest product, 299997, fits easily
        // in an int.
        set.appendString(0, QStringLiteral("Grupo %1").arg(n * 3 / kRows + 1));
        // The grouping fields change in long runs, so the rows arrive already clustered and
        // nothing here sorts them: 5000 rows to a date (20 dates), 200 to an order (500 orders)
        // and 20 to a product, hence ten products in an order.
        set.appendDateTime(1, day0.addDays(n / 5000));
        set.appendString(2, QStringLiteral("P%1").arg(n / 200, 6, 10, QChar(u'0')));
        set.appendString(3, QStringLiteral("%1").arg(1000 + (n / 20) % 37));
        set.appendInteger(4, 100 + n / 40);
        set.appendDouble(5, n % 400 + 1);
        set.appendString(6, n % 2 == 0 ? QStringLiteral("A") : QStringLiteral("B"));
        set.appendString(7, QStringLiteral("105%1").arg(n, 12, 10, QChar(u'0')));
        // Steps of 0.125 are exact in binary and fit the field's three decimals, so the sums gain
        // no rounding noise from the input. Values run from 80 to 80 + 996 * 0.125 = 204.5.
        set.appendDouble(8, 80 + (n % 997) * 0.125);
        set.appendString(9,
                         QStringLiteral("%1:%2").arg(6 + n % 12).arg(n % 60, 2, 10, QChar(u'0')));
        set.appendString(10, QStringLiteral("BR%1").arg(n % 7));
        // One row in nine carries the long text, so the wrapping memo meets both short and long
        // content.
        set.appendString(11, n % 9 == 0 ? QStringLiteral("Conforme para lista geral e mercados "
                                                         "com habilitação especial")
                                        : QStringLiteral("Lista geral"));
    }
    set.finishLoading();
    return set;
}

// Lays out the report in millimetres. The report is given the address of `rows`, so the data set
// must stay in place and outlive it.
void buildReport(Report& report, const data::DataSet& rows) {
    report.pipeline().setDataSet(&rows);
    Band& header = report.addPageHeader(20);
    auto& title = header.add<Label>(QStringLiteral("title"));
    title.caption = QStringLiteral("Mapa de expedição");
    title.font.pointSize = 14;
    title.font.bold = true;
    title.setGeometry(100, 5, 95, 6);
    auto& frame = header.add<Shape>(QStringLiteral("frame"));
    frame.parentWidth = true;
    frame.setGeometry(0, 12, 0, 7);

    Band& footer = report.addPageFooter(3.7);
    footer.add<Line>(QStringLiteral("footerRule")).parentWidth = true;
    auto& page = footer.add<SystemVariable>(QStringLiteral("page"));
    page.variable = SystemVariable::Variable::PageNumber;
    page.alignment = HAlign::Right;
    page.autoSize = true;
    page.font.pointSize = 8;
    page.setGeometry(176, 0.5, 11, 3);

    // Adds one group level with a header naming the group and a footer with a boxed count and
    // weight sum. The calls below go from the widest field to the narrowest, matching the nesting
    // of the runs in makeRows. It returns the group so that a caller can set more on it, as the
    // outermost level does.
    const auto addLevel = [&report](const char* name, const char* field, bool newPage) -> Group& {
        Group& g = report.addGroup(QString::fromLatin1(name), QString::fromLatin1(field));
        g.newPage = newPage;
        g.header().height = 5;
        auto& text = g.header().add<DataText>(QStringLiteral("%1Name").arg(name));
        text.field = QString::fromLatin1(field);
        text.font.bold = true;
        text.setGeometry(2, 0.5, 100, 4);
        g.footer().height = 4.8;
        g.footer().add<Shape>(QStringLiteral("%1Box").arg(name)).parentWidth = true;
        // back() is the box added on the line above, so this must come before the count and sum
        // are added; after them it would resize the wrong component.
        g.footer().components().back()->setGeometry(0, 0, 0, 4.8);
        auto& count = g.footer().add<CalcTotal>(QStringLiteral("%1Count").arg(name));
        count.function = CalcTotal::Function::Count;
        // Ties the count to its own level, as is done for the sum below, so each footer totals its
        // own group instead of the whole report.
        count.resetGroup = &g;
        count.alignment = HAlign::Right;
        count.setGeometry(24, 1, 16, 3.7);
        auto& sum = g.footer().add<CalcTotal>(QStringLiteral("%1Sum").arg(name));
        sum.field = QStringLiteral("PESO");
        sum.resetGroup = &g;
        sum.displayFormat = QStringLiteral("#,0.000;-#,0.000");
        sum.alignment = HAlign::Right;
        sum.setGeometry(84, 1, 17, 3.7);
        return g;
    };
    addLevel("grupo", "GRUPO", false).keepTogether = true;
    addLevel("data", "DATA", true);
    addLevel("pedido", "PEDIDO", false);
    addLevel("produto", "PRODUTO", false);

    Band& detail = report.addDetail(3.44);
    // The format also picks the component: a null pointer makes a wrapping memo, while an empty
    // string still makes a plain DataText, only without a format. LOTE and DESTINO appear twice,
    // which is why components are named by index and not by field.
    const struct {
        const char* field;
        double width;
        const char* format;
    } columns[] = {{"LOTE", 13.3, ""},         {"SEQ", 8.4, ""},          {"LADO", 18.4, ""},
                   {"CODIGO", 11.2, ""},       {"PESO", 33.2, "#,0.000"}, {"HORA", 19.0, ""},
                   {"DESTINO", 8.1, ""},       {"LOTE", 21.7, "0000"},    {"DESTINO", 18.8, ""},
                   {"SITUACAO", 45.2, nullptr}};
    double left = 0;
    int i = 0;
    for (const auto& c : columns) {
        auto& cell = detail.add<Shape>(QStringLiteral("cell%1").arg(i));
        cell.setGeometry(left, 0, c.width, 3.44);
        // The border follows the band's height, so the cells of a row stay equally tall when the
        // memo makes the band grow.
        cell.stretchWithBand = true;
        const QString name = QStringLiteral("value%1").arg(i);
        if (c.format == nullptr) {
            auto& memo = detail.add<Memo>(name);
            memo.field = QString::fromLatin1(c.field);
            memo.font.pointSize = 8;
            memo.setGeometry(left + 0.8, 0, c.width - 1.6, 3.43);
        } else {
            auto& text = detail.add<DataText>(name);
            text.field = QString::fromLatin1(c.field);
            text.displayFormat = QString::fromLatin1(c.format);
            text.font.pointSize = 8;
            text.alignment = HAlign::Center;
            text.setGeometry(left + 0.8, 0, c.width - 1.6, 3.44);
        }
        // Neighbouring cells overlap by 0.264 so that their borders fall on each other instead of
        // doubling. The second cell starts at 13.3 - 0.264 = 13.036, and the last one ends at
        // 197.3 - 9 * 0.264 = 194.924, within the 210 mm of an A4 page.
        left += c.width - 0.264;
        ++i;
    }
}

// Member order matters: `rows` is declared before `report`, so it is built first and destroyed
// last, and the pointer held for the report stays valid. Moving or copying a Fixture would leave
// that pointer aimed at the old object.
struct Fixture {
    data::DataSet rows = makeRows();
    Report report;
    std::vector<Page> pages;  // the engine's pages, for the straight drawing
    QTemporaryDir dir;

    Fixture() {
        buildReport(report, rows);
        Paginator paginator(report);
        // A null page marks the end. Pages are copied because the paginator goes away with this
        // constructor, while the straight drawing needs them for the whole run.
        for (int i = 0; const Page* p = paginator.page(i); ++i) {
            pages.push_back(*p);
        }
    }
};

// Built on the first call and shared afterwards. main makes that call before the benchmarks run,
// which keeps the set-up out of the timings.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_EngineToPdf(benchmark::State& state) {
    Fixture& f = fixture();
    int pages = 0;
    for (auto _ : state) {
        // A new paginator in each iteration makes the pagination happen again; a reused one would
        // already have its pages and only the writing would be timed.
        Paginator paginator(f.report);
        PdfOptions options;
        options.releasePages = true;
        writePdf(paginator, f.dir.filePath(QStringLiteral("engine.pdf")), options);
        pages = paginator.pagesDone();
    }
    state.counters["pages"] = pages;
    // An iteration-invariant rate multiplies the value by the iteration count before dividing by
    // the time: with 3 iterations in T seconds it shows 3 * pages / T, so `pages` must be the
    // count of one iteration.
    state.counters["pages_per_s"] =
        benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate);
}

// Does the pagination half of BM_EngineToPdf without writing; main subtracts it to get the cost of
// the PDF step.
void BM_EnginePaginateOnly(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        Paginator paginator(f.report);
        paginator.produceAll();
        benchmark::DoNotOptimize(paginator.pagesDone());
    }
    state.counters["pages_per_s"] = benchmark::Counter(
        static_cast<double>(f.pages.size()), benchmark::Counter::kIsIterationInvariantRate);
}

// The reference: the same rectangles, lines and texts drawn by hand, one
// QPainter call each, with no layout work at all.
void BM_StraightQPainterToPdf(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        QPdfWriter writer(f.dir.filePath(QStringLiteral("straight.pdf")));
        writer.setResolution(1200);
        writer.setPageSize(QPageSize(QPageSize::A4));
        // Zero margins put the origin at the paper's corner, where the page items' coordinates
        // start.
        writer.setPageMargins(QMarginsF());
        QPainter painter(&writer);
        // Dots per millimetre at the writer's 1200 dpi, about 47.24. It must change together with
        // setResolution, or the drawing is scaled wrongly.
        const double k = 1200 / 25.4;
        QFont font = toQFont(FontSpec{});
        for (std::size_t p = 0; p < f.pages.size(); ++p) {
            // The writer opens with its first page ready, so a new page is asked for only from the
            // second one on; otherwise the PDF would begin with a blank page.
            if (p > 0) {
                writer.newPage();
            }
            for (const PageItem& item : f.pages[p].items) {
                if (const auto* t = std::get_if<TextItem>(&item)) {
                    font.setPointSizeF(t->font.pointSize);
                    font.setBold(t->font.bold);
                    painter.setFont(font);
                    painter.setPen(Qt::black);
                    const QRectF r(t->rect.x() * k, t->rect.y() * k, t->rect.width() * k,
                                   t->rect.height() * k);
                    painter.drawText(r, Qt::AlignLeft | Qt::AlignTop, t->text);
                } else if (const auto* r = std::get_if<RectItem>(&item)) {
                    // 12 dots at 1200 dpi are 0.01 inch, or 0.254 mm. Both pen and brush are set
                    // for every rectangle, since the painter keeps whatever the previous item
                    // left.
                    painter.setPen(r->pen ? QPen(Qt::black, 12) : QPen(Qt::NoPen));
                    painter.setBrush(r->fill ? QBrush(*r->fill) : QBrush(Qt::NoBrush));
                    painter.drawRect(QRectF(r->rect.x() * k, r->rect.y() * k, r->rect.width() * k,
                                            r->rect.height() * k));
                } else if (const auto* l = std::get_if<LineItem>(&item)) {
                    painter.setPen(QPen(Qt::black, 12));
                    painter.drawLine(l->from * k, l->to * k);
                }
            }
        }
        // Ends the painting inside the iteration, so finishing the document counts in the measured
        // time.
        painter.end();
    }
    state.counters["pages_per_s"] = benchmark::Counter(
        static_cast<double>(f.pages.size()), benchmark::Counter::kIsIterationInvariantRate);
}

// A font of the file with the glyphs of `text` used, as the writer has it.
pdf::Font usedFont(const QFont& font, const QString& text) {
    pdf::Font f = pdf::makeFont(QRawFont::fromFont(font));
    // This lookup maps characters to glyphs without shaping, so ligatures and other substitutions
    // do not enter the subset.
    for (const quint32 g : f.raw.glyphIndexesForString(text)) {
        f.use(g);
    }
    return f;
}

// One subset benchmark: `name` becomes the end of its benchmark name, and each pair is a font with
// the text whose glyphs it must hold.
struct SubsetCase {
    const char* name;
    std::vector<std::pair<QFont, QString>> fonts;
};

std::vector<SubsetCase> subsetCases() {
    // The characters of the map's texts, in its two faces.
    const QString map = QStringLiteral(
        "Mapa de expedição Grupo 0123456789 ,.:/-# P BR A B Conforme para lista geral e "
        "mercados com habilitação especial Lista geral Página Total Família Expedição Quartos "
        "Traseiro Dianteiro Ponta de Agulha Peso Lote Seq Lado Código Hora Destino Situação");
    QFont bold = toQFont(FontSpec{});
    bold.setBold(true);
    std::vector<SubsetCase> cases{
        {"liberation_map_set", {{toQFont(FontSpec{}), map}, {bold, map}}},
        {"p052_line",
         {{QFont(QStringLiteral("P052")), QStringLiteral("Órgão de inspeção – 2.032,718 kg")}}},
    };
    const QFont cjk(QStringLiteral("Noto Sans CJK JP"));
    // Qt silently substitutes a font that is not installed, so the family actually matched is
    // checked; without this the case would time some fallback font under the CJK name. The prefix
    // test also accepts the family's other regional variants.
    if (QFontInfo(cjk).family().startsWith(QLatin1String("Noto Sans CJK"))) {
        cases.push_back({"cjk_line", {{cjk, QStringLiteral("日本語の一行、出荷の地図")}}});
    }
    return cases;
}

// Times subsetProgram alone: the fonts and their used glyphs are prepared before the loop, and
// compression is done after it, just for the size counter.
void BM_FontSubset(benchmark::State& state, const SubsetCase& c) {
    std::vector<pdf::Font> fonts;
    for (const auto& [font, text] : c.fonts) {
        fonts.push_back(usedFont(font, text));
    }
    qsizetype bytes = 0;
    for (auto _ : state) {
        // Reset in each iteration so that the counter shows the size of one pass over the fonts,
        // not the sum of all passes.
        bytes = 0;
        for (const pdf::Font& f : fonts) {
            bytes += pdf::subsetProgram(f).size();
        }
    }
    pdf::Deflater deflater;
    qsizetype compressed = 0;
    for (const pdf::Font& f : fonts) {
        compressed += deflater.compress(pdf::subsetProgram(f)).size();
    }
    state.counters["subset_kb"] = static_cast<double>(bytes) / 1024;
    state.counters["compressed_kb"] = static_cast<double>(compressed) / 1024;
}

// The iteration count is fixed because one pass over 100k rows is long enough to time. main looks
// the results up by these function names, so a rename has to be made there too.
BENCHMARK(BM_EngineToPdf)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_EnginePaginateOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_StraightQPainterToPdf)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // The platform is chosen while the application is constructed, so the default must be set
    // before that. A value from the environment wins, and with none the benchmark runs without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The cases depend on installed fonts, so they can be listed only once the application exists
    // and are registered here, not with the BENCHMARK macro. They must be in place before the run
    // starts, and get names such as BM_FontSubset/p052_line.
    static const std::vector<SubsetCase> subsets = subsetCases();
    for (const SubsetCase& c : subsets) {
        benchmark::RegisterBenchmark((std::string("BM_FontSubset/") + c.name).c_str(),
                                     BM_FontSubset, c)
            ->Unit(benchmark::kMillisecond);
    }
    // Forces the fixture to be built here, even when a filter selects only the font cases.
    const double pages = static_cast<double>(fixture().pages.size());
    velna::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Wall time on a quiet machine; CPU time stays comparable on a busy one.
    const double engine = reporter.wall("BM_EngineToPdf");
    const double straight = reporter.wall("BM_StraightQPainterToPdf");
    const double paginate = reporter.wall("BM_EnginePaginateOnly");
    const double engineCpu = reporter.cpu("BM_EngineToPdf");
    const double straightCpu = reporter.cpu("BM_StraightQPainterToPdf");
    const double paginateCpu = reporter.cpu("BM_EnginePaginateOnly");
    // Times are in seconds, hence the 1e3 for milliseconds. Each summary line needs positive wall
    // times from the benchmarks it compares.
    if (engine > 0 && straight > 0) {
        std::printf(
            "Report 100k rows, %.0f pages to PDF: engine %.0f ms (%.0f pages/s), "
            "straight QPainter %.0f ms (%.0f pages/s), ratio %.2f; "
            "CPU %.0f ms against %.0f ms, ratio %.2f\n",
            pages, engine * 1e3, pages / engine, straight * 1e3, pages / straight,
            engine / straight, engineCpu * 1e3, straightCpu * 1e3, engineCpu / straightCpu);
    }
    if (paginate > 0) {
        std::printf("Pagination alone: %.0f ms (%.0f pages/s), CPU %.0f ms (%.0f pages/s)\n",
                    paginate * 1e3, pages / paginate, paginateCpu * 1e3, pages / paginateCpu);
    }
    if (engine > 0 && paginate > 0) {
        // The writing cost is a difference of two separate measurements, spread over the pages:
        // 3.0 s against 1.8 s on 4000 pages would give 1200 / 4000 = 0.3 ms a page. Noise in
        // either run goes straight into it.
        std::printf("PDF step: %.3f ms a page (CPU %.3f ms a page)\n",
                    (engine - paginate) * 1e3 / pages, (engineCpu - paginateCpu) * 1e3 / pages);
    }
    benchmark::Shutdown();
    return 0;
}
