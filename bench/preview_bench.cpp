// The shipping map of a demo plant of about 100k shipped quarters (about 4,000
// pages) in the page viewer with its thumbnails pane, next to the same map
// written to PDF in the same run: the time from asking for the preview to page
// 1 painted, once the data set is in memory, with the thumbnails and without
// them (the window as it was before it had them); the time and the resident
// memory once the viewer holds every page and the thumbnails of the last ones
// are drawn; the same for the PDF.
//
//   preview_bench [--benchmark_...]
//
// VELNA_BENCH_DAYS and VELNA_BENCH_HEAD change the plant's size (10 days of
// 1650 head make about 100k shipped quarters, 30 days about 300k). Goals: page
// 1 within 0.3 s, and within 10 % of the window without thumbnails; the whole
// preview within 300 MB resident.

#include "BenchSupport.h"
#include "frame/U_Preview7.h"
#include "hostdb/demo/DemoPlant.h"
#include "hostdb/routines/HostDatabase.h"
#include "platform/data/Connection.h"
#include "platform/data/Heap.h"
#include "platform/report/PageThumbnails.h"
#include "platform/report/PageViewer.h"
#include "reports/shipping_map/ShippingMapRun.h"
#include "session/ConnectionText.h"
#include "session/U_Global_Library.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScrollArea>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>

using namespace velna;

namespace {

const QString kRolePassword = QStringLiteral("papel-do-benchmark");

int envInt(const char* name, int fallback) {
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

// Resident and peak resident memory of the process, in megabytes.
double statusMb(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key)) {
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    return 0;
}
double residentMb() {
    return statusMb("VmRSS:");
}

struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<TGlobal_Library> library;
    std::unique_ptr<shipping_map::TShippingMapRun> map;
    qint64 shipped = 0;
    double dataMb = 0;  // resident once the data set is in memory

    Fixture() {
        qputenv("VELNA_ROLE_PASSWORD", kRolePassword.toUtf8());
        hostdb::registerSqliteRoutines();
        hostdb::PlantOptions o;
        o.days = envInt("VELNA_BENCH_DAYS", 10);
        o.headPerDay = envInt("VELNA_BENCH_HEAD", 1650);
        const QString file = dir.filePath(QStringLiteral("planta.sqlite"));
        {
            data::Connection c;
            c.setServerName(file);
            c.params().setValue(QStringLiteral("CreateDatabase"), QStringLiteral("True"));
            c.open();
            hostdb::createHostDatabase(c, kRolePassword);
            c.params().remove(u"CreateDatabase");
            c.open();
            QElapsedTimer t;
            t.start();
            shipped = hostdb::generateDemoPlant(c, o).shippedQuarters;
            std::printf("SQLite demo plant: %lld shipped quarters in %.1f s\n",
                        static_cast<long long>(shipped), t.elapsed() / 1000.0);
        }
        library = std::make_unique<TGlobal_Library>(u',');
        host::DBSyncXE(*library, QStringLiteral("SERVER NAME=%1\r\nUSER NAME=bench\r\n"
                                                "DEFAULT COMPANY=1\r\n")
                                     .arg(file));
        map = std::make_unique<shipping_map::TShippingMapRun>(*library, report::FormatSettings{});
        shipping_map::TShippingMapRequest r;
        r.linha = {1, 1};
        r.filters.filtrarDataAbate = false;
        r.filters.filtrarDataCarregamento = false;
        QElapsedTimer t;
        t.start();
        map->prepare(r);
        dataMb = residentMb();
        std::printf("Shipping data set: %d rows in %.1f s; resident %.0f MB\n",
                    map->cds_Relatorio().recordCount(), t.elapsed() / 1000.0, dataMb);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

report::Report& mapReport() {
    return fixture().map->layout().ppRelatorio();
}

// A preview window's viewer on screen with its thumbnails beside it, as the
// preview shows them.
struct OpenViewer {
    OpenViewer() {
        thumbnails = new report::PageThumbnails(*viewer, &pane);
        pane.addWidget(thumbnails);
        pane.addWidget(viewer);
        pane.setSizes({150, 791});
        pane.resize(941, 600);
        viewer->setReport(&mapReport(), report::RunOptions{report::FormatSettings{}, {}});
        pane.show();
    }
    QSplitter pane;
    report::PageViewer* viewer = new report::PageViewer(&pane);
    report::PageThumbnails* thumbnails = nullptr;
};

std::unique_ptr<OpenViewer> openViewer() {
    return std::make_unique<OpenViewer>();
}

void BM_PreviewFirstPage(benchmark::State& state) {
    auto open = openViewer();
    report::PageViewer* viewer = open->viewer;
    for (auto _ : state) {
        viewer->generate();
        // Painted: the page's picture drawn on the window's surface.
        benchmark::DoNotOptimize(open->pane.grab());
        state.PauseTiming();
        viewer->reset();
        state.ResumeTiming();
    }
}

// Notes the first paint of the page's picture while page 1 is on screen.
class FirstPaint : public QObject {
  public:
    FirstPaint(report::PageViewer& viewer, std::function<void()> painted)
        : viewer_(viewer), painted_(std::move(painted)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && viewer_.absolutePageNo() == 1 && painted_) {
            std::function<void()> painted = std::move(painted_);
            painted_ = nullptr;
            painted();
        }
        return false;
    }

  private:
    report::PageViewer& viewer_;
    std::function<void()> painted_;
};

// From the call of the preview window's Execute to page 1 painted in it, with
// the thumbnails pane (argument 1) or without it (0).
void BM_ExecuteToFirstPage(benchmark::State& state) {
    const bool thumbnails = state.range(0) != 0;
    for (auto _ : state) {
        frame::TCF_Preview7 window;
        window.lstMiniaturas->setVisible(thumbnails);
        QElapsedTimer clock;
        double seconds = 0;
        FirstPaint watch(*window.ppViewer1, [&] {
            seconds = clock.nsecsElapsed() / 1e9;
            QTimer::singleShot(0, &window, [&window] { window.close(); });
        });
        window.ppViewer1->scrollBox()->widget()->installEventFilter(&watch);
        QTimer::singleShot(30000, &window, [&window] { window.close(); });
        clock.start();
        window.Execute(mapReport());
        state.SetIterationTime(seconds);
    }
}

void BM_PreviewWholeMap(benchmark::State& state) {
    Fixture& f = fixture();
    double rss = 0;
    int pages = 0;
    double firstMs = 0;
    for (auto _ : state) {
        auto open = openViewer();
        report::PageViewer* viewer = open->viewer;
        QElapsedTimer first;
        first.start();
        viewer->generate();
        open->pane.grab();
        firstMs = first.nsecsElapsed() / 1e6;
        viewer->lastPage();
        while (!viewer->complete() && !viewer->failure()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        pages = viewer->pageCount();
        // The thumbnails of the last pages, in sight now, drawn.
        QElapsedTimer drawing;
        drawing.start();
        while (open->thumbnails->cachedThumbnails() < 3 && drawing.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        rss = residentMb();
        state.PauseTiming();
        open.reset();
        state.ResumeTiming();
    }
    state.counters["pages"] = pages;
    state.counters["first_page_ms"] = firstMs;
    state.counters["resident_MB"] = rss;
    state.counters["over_data_MB"] = rss - f.dataMb;
    state.counters["peak_MB"] = statusMb("VmHWM:");
}

void BM_PdfWholeMap(benchmark::State& state) {
    Fixture& f = fixture();
    const QString path = f.dir.filePath(QStringLiteral("mapa.pdf"));
    double rss = 0;
    for (auto _ : state) {
        f.map->writePdf(path);
        rss = residentMb();
    }
    state.counters["resident_MB"] = rss;
    state.counters["pdf_MB"] = QFileInfo(path).size() / 1048576.0;
    state.counters["peak_MB"] = statusMb("VmHWM:");
}

}  // namespace

int main(int argc, char** argv) {
    // As velna-r14 does: a program of ours tunes its own heap.
    velna::data::keepHeapWarm();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    fixture();
    // The PDF first: the preview's peak must not hide behind the writer's.
    benchmark::RegisterBenchmark("BM_PdfWholeMap", BM_PdfWholeMap)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("BM_PreviewFirstPage", BM_PreviewFirstPage)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ExecuteToFirstPage", BM_ExecuteToFirstPage)
        ->ArgName("thumbnails")
        ->Arg(0)
        ->Arg(1)
        ->UseManualTime()
        ->Iterations(20)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PreviewWholeMap", BM_PreviewWholeMap)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    velna::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double pdf = reporter.wall("BM_PdfWholeMap");
    const double preview = reporter.wall("BM_PreviewWholeMap");
    const double first = reporter.wall("BM_ExecuteToFirstPage/thumbnails:1");
    const double without = reporter.wall("BM_ExecuteToFirstPage/thumbnails:0");
    std::printf(
        "\nExecute to page 1 painted: %.0f ms with the thumbnails, %.0f ms without "
        "(goal 300 ms)\n",
        first * 1000, without * 1000);
    if (first > 0) {
        std::printf("goal %s: the preview paints page 1 within 300 ms of Execute\n",
                    first <= 0.3 ? "met" : "NOT met");
    }
    if (first > 0 && without > 0) {
        std::printf(
            "goal %s: page 1 with the thumbnails within 10 %% of the time without "
            "them (%.2f)\n",
            first <= 1.1 * without ? "met" : "NOT met", first / without);
    }
    if (pdf > 0 && preview > 0) {
        std::printf("Whole map in the viewer / written to PDF: %.2f\n", preview / pdf);
    }
    benchmark::Shutdown();
    return 0;
}
