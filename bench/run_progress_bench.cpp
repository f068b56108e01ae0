// The map window's run off its thread on a demo plant (by default about 100k
// shipped quarters), on SQLite and on PostgreSQL:
//
//   - Visualiza to the progress dialog's first paint (goal: within 100 ms);
//   - Cancelar, pressed while the shipping statement computes and again once
//     10,000 rows have arrived, to the window idle again: its handler
//     returned, no dialog left (goal: within 0.5 s);
//   - for reference, the run's statements alone (shipping statement, rows
//     into the data set, switch, legend) on the window's thread.
//
// Times are wall-clock milliseconds of the window's thread, reported as
// manual times. rows_at_cancel is the rows the run had read when Cancelar was
// pressed (its small lookups count too).
//
//   run_progress_bench [--benchmark_...]
//
// VELNA_BENCH_DAYS and VELNA_BENCH_HEAD size the plant (10 days of 1650 head
// make about 100k shipped quarters); VELNA_BENCH_PLANTS names a folder where
// the SQLite plant is kept and reused. PostgreSQL needs VELNA_TEST_PG (and
// _USER, _PASSWORD); its plant is made for the run and dropped.

#include "BenchSupport.h"
#include "hostdb/demo/DemoPlant.h"
#include "hostdb/routines/HostDatabase.h"
#include "lookup/C_PesquisaGlobal7.h"
#include "lookup/C_PesquisaGlobal7Report.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "reports/shipping_map/RunProgressDialog.h"
#include "reports/shipping_map/U_RMapeamentoExpedicaoQuatosV6.h"
#include "session/ConnectionText.h"
#include "session/U_Global_Library.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <utility>

using namespace velna;
using Window = TF_RMapeamentoExpedicaoQuatosV6;

namespace {

const QString kRolePassword = QStringLiteral("papel-do-benchmark");

int envInt(const char* name, int fallback) {
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

hostdb::PlantOptions plantOptions() {
    hostdb::PlantOptions o;
    o.days = envInt("VELNA_BENCH_DAYS", 10);
    o.headPerDay = envInt("VELNA_BENCH_HEAD", 1650);
    return o;
}

// A window on a plant, with its library and search dialogs, as the host opens it.
struct Session {
    std::unique_ptr<TGlobal_Library> library;
    std::unique_ptr<Window> window;
    int rows = 0;

    explicit Session(const QString& connectionText) {
        library = std::make_unique<TGlobal_Library>(u',');
        host::DBSyncXE(*library, connectionText);
        F_PesquisaGlobal7 = new TF_PesquisaGlobal7(*library);
        F_PesquisaGlobal7Report = new TF_PesquisaGlobal7Report(*library);
        window = std::make_unique<Window>(*library);
        window->show();
        QApplication::processEvents();
        window->cbFiltrarDataAbate->setChecked(false);
        window->cbFiltrarDataCarregamento->setChecked(false);
    }
    ~Session() {
        window.reset();
        delete F_PesquisaGlobal7Report;
        F_PesquisaGlobal7Report = nullptr;
        delete F_PesquisaGlobal7;
        F_PesquisaGlobal7 = nullptr;
        library.reset();
    }
};

struct Fixture {
    QTemporaryDir dir;
    QString sqliteText, pgText;
    QString pgServerUri, pgUser, pgPassword, pgDatabase;
    std::map<int, std::unique_ptr<Session>> sessions;

    Fixture() {
        qputenv("VELNA_ROLE_PASSWORD", kRolePassword.toUtf8());
        hostdb::registerSqliteRoutines();
        const hostdb::PlantOptions o = plantOptions();
        const QString keep = qEnvironmentVariable("VELNA_BENCH_PLANTS");
        const QString name =
            QStringLiteral("plant-progress-%1x%2.sqlite").arg(o.days).arg(o.headPerDay);
        const QString file = keep.isEmpty() ? dir.filePath(name) : QDir(keep).filePath(name);
        if (!QFile::exists(file)) {
            QElapsedTimer t;
            t.start();
            data::Connection c;
            c.setServerName(file + QStringLiteral(".making.sqlite"));
            c.params().setValue(QStringLiteral("CreateDatabase"), QStringLiteral("True"));
            c.open();
            hostdb::createHostDatabase(c, kRolePassword);
            c.params().remove(u"CreateDatabase");
            c.open();
            const qint64 shipped = hostdb::generateDemoPlant(c, o).shippedQuarters;
            c.close();
            QFile::rename(file + QStringLiteral(".making.sqlite"), file);
            std::printf("SQLite plant: %lld shipped quarters, made in %.0f s\n",
                        static_cast<long long>(shipped), t.elapsed() / 1000.0);
        }
        sqliteText =
            QStringLiteral("SERVER NAME=%1\nUSER NAME=SUPERVISOR\nDEFAULT COMPANY=1\n").arg(file);

        pgServerUri = qEnvironmentVariable("VELNA_TEST_PG");
        pgUser = qEnvironmentVariable("VELNA_TEST_PG_USER");
        pgPassword = qEnvironmentVariable("VELNA_TEST_PG_PASSWORD");
        if (!pgServerUri.isEmpty()) {
            QElapsedTimer t;
            t.start();
            pgDatabase =
                QStringLiteral("velna_progress_%1").arg(QCoreApplication::applicationPid());
            data::Connection server;
            connectPg(server, pgServerUri);
            server.executeScript(QStringLiteral("CREATE DATABASE %1").arg(pgDatabase));
            QUrl url(pgServerUri);
            url.setPath(u'/' + pgDatabase);
            data::Connection c;
            connectPg(c, url.toString());
            hostdb::createHostDatabase(c, kRolePassword);
            hostdb::PlantOptions pgOptions = o;
            pgOptions.demoUser = pgUser;
            const qint64 shipped = hostdb::generateDemoPlant(c, pgOptions).shippedQuarters;
            std::printf("PostgreSQL plant: %lld shipped quarters, made in %.0f s\n",
                        static_cast<long long>(shipped), t.elapsed() / 1000.0);
            pgText =
                QStringLiteral("SERVER NAME=%1\nUSER NAME=%2\nPASSWORD=%3\nDEFAULT COMPANY=1\n")
                    .arg(url.toString(), pgUser, pgPassword);
        }
    }
    ~Fixture() {
        sessions.clear();
        if (!pgDatabase.isEmpty()) {
            try {
                data::Connection server;
                connectPg(server, pgServerUri);
                server.executeScript(
                    QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(pgDatabase));
            } catch (...) {
            }
        }
    }
    void connectPg(data::Connection& c, const QString& uri) const {
        c.setServerName(uri);
        c.setUserName(pgUser);
        c.setPassword(pgPassword);
        c.open();
    }
    // The window on backend 0 (SQLite) or 1 (PostgreSQL); null without a server.
    Session* session(int backend) {
        auto& s = sessions[backend];
        if (!s) {
            const QString text = backend == 0 ? sqliteText : pgText;
            if (text.isEmpty()) {
                return nullptr;
            }
            s = std::make_unique<Session>(text);
        }
        return s.get();
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Notes the first paint of any widget of the progress dialog.
class FirstPaint : public QObject {
  public:
    explicit FirstPaint(std::function<void()> painted) : painted_(std::move(painted)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && painted_) {
            for (QObject* o = watched; o != nullptr; o = o->parent()) {
                if (dynamic_cast<shipping_map::TF_ProgressoExecucao*>(o) != nullptr) {
                    std::function<void()> painted = std::move(painted_);
                    painted_ = nullptr;
                    painted();
                    break;
                }
            }
        }
        return false;
    }

  private:
    std::function<void()> painted_;
};

// Clicks Visualiza; `onProgress` runs on every tick of the dialog. The
// preview that a finished run opens is closed at once.
void visualiza(Window& w,
               const std::function<void(shipping_map::TF_ProgressoExecucao&)>& onProgress) {
    QTimer timer;
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* d = dynamic_cast<shipping_map::TF_ProgressoExecucao*>(modal)) {
            onProgress(*d);
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        }
    });
    timer.start();
    QTest::mouseClick(w.B_Visualiza, Qt::LeftButton);
}

void BM_VisualizaToFirstProgressPaint(benchmark::State& state) {
    Session* s = fixture().session(static_cast<int>(state.range(0)));
    if (s == nullptr) {
        state.SkipWithError("VELNA_TEST_PG is not set");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer clock;
        double ms = -1;
        FirstPaint watch([&] { ms = clock.nsecsElapsed() / 1e6; });
        qApp->installEventFilter(&watch);
        clock.start();
        // Once painted, cancel: the rest of the run is not this measure's.
        visualiza(*s->window, [&](shipping_map::TF_ProgressoExecucao& d) {
            if (ms >= 0) {
                d.btnCancelar->click();
            }
        });
        qApp->removeEventFilter(&watch);
        if (ms < 0) {
            state.SkipWithError("the progress dialog was never painted");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}

void BM_CancelarToIdle(benchmark::State& state) {
    Session* s = fixture().session(static_cast<int>(state.range(0)));
    if (s == nullptr) {
        state.SkipWithError("VELNA_TEST_PG is not set");
        return;
    }
    // How far the run had got when Cancelar was pressed: 0 before the first
    // row (statement still computing), else once a good part of the rows have
    // arrived and more keep coming.
    const bool midFetch = state.range(1) != 0;
    constexpr qint64 kMidFetchRows = 10000;
    qint64 rowsAtCancel = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        bool pressed = false;
        QElapsedTimer shown;
        visualiza(*s->window, [&](shipping_map::TF_ProgressoExecucao& d) {
            if (!shown.isValid()) {
                shown.start();
            }
            const qint64 rows = d.lblLinhas->text().mid(14).remove(u'.').toLongLong();
            const bool due = midFetch ? rows >= kMidFetchRows : shown.elapsed() >= 50;
            if (!pressed && due) {
                pressed = true;
                rowsAtCancel = rows;
                clock.start();
                QTest::keyClick(&d, Qt::Key_Return);
            }
        });
        if (!pressed) {
            state.SkipWithError("the run ended before Cancelar could be pressed");
            return;
        }
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
    state.counters["rows_at_cancel"] = static_cast<double>(rowsAtCancel);
}

void BM_StatementsAlone(benchmark::State& state) {
    Session* s = fixture().session(static_cast<int>(state.range(0)));
    if (s == nullptr) {
        state.SkipWithError("VELNA_TEST_PG is not set");
        return;
    }
    const shipping_map::TShippingMapRequest request = s->window->requestFromControls();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        s->window->run()->prepare(request);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        s->rows = s->window->run()->cds_Relatorio().recordCount();
    }
    state.counters["rows"] = s->rows;
}

// Backend 0 is SQLite, 1 PostgreSQL.
BENCHMARK(BM_StatementsAlone)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_VisualizaToFirstProgressPaint)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_CancelarToIdle)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    for (const auto& [backend, name] : {std::pair{0, "SQLite"}, std::pair{1, "PostgreSQL"}}) {
        // Mean ms of the benchmark with this backend's argument and `rest`.
        const auto ms = [&](const char* benchmarkName, const char* rest) {
            return reporter.wall(QStringLiteral("%1/%2%3")
                                     .arg(QLatin1String(benchmarkName))
                                     .arg(backend)
                                     .arg(QLatin1String(rest))
                                     .toStdString()) *
                   1000;
        };
        if (const double paint = ms("BM_VisualizaToFirstProgressPaint", ""); paint > 0) {
            std::printf(
                "goal %s: %s Visualiza to the first progress paint within 100 ms "
                "(%.1f ms)\n",
                paint <= 100 ? "met" : "NOT met", name, paint);
        }
        for (const auto& [rest, when] : {std::pair{"/0", "while the statement computes"},
                                         std::pair{"/1", "while the rows arrive"}}) {
            if (const double idle = ms("BM_CancelarToIdle", rest); idle > 0) {
                std::printf("goal %s: %s Cancelar to idle within 0.5 s %s (%.1f ms)\n",
                            idle <= 500 ? "met" : "NOT met", name, when, idle);
            }
        }
    }
    benchmark::Shutdown();
    // The windows go while the application still exists.
    fixture().sessions.clear();
    return 0;
}
