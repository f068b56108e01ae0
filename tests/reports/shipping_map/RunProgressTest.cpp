// The window's run off its thread: the progress dialog over the window while
// the statements run, Cancelar stopping the statement in the database (held up
// by another session's lock, so the run is surely still going), the window as
// it was afterwards and the next run whole; and, on a server, a backend that
// stops answering ending the run with the timeout's message.

#include "WindowSession.h"
#include "frame/U_Preview7.h"
#include "lookup/C_PesquisaGlobal7.h"
#include "lookup/C_PesquisaGlobal7Report.h"
#include "platform/data/Query.h"
#include "platform/ui/Guard.h"
#include "reports/shipping_map/RunProgressDialog.h"
#include "reports/shipping_map/U_RMapeamentoExpedicaoQuatosV6.h"
#include "session/ConnectionText.h"
#include "session/U_Global_Library.h"
#include "support/DemoPlants.h"
#include "support/MessageBoxWatcher.h"
#include "support/PlantLock.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>

#include <signal.h>

namespace velna::shipping_map {
namespace {

using test::TestBackend;
using Window = TF_RMapeamentoExpedicaoQuatosV6;

// The window's plant on SQLite, in the rollback journal's mode so that
// another session can hold a run on it (see support/PlantLock.h).
std::unique_ptr<test::HostDatabase> rollbackJournalPlant() {
    auto db = std::make_unique<test::HostDatabase>(TestBackend::Sqlite);
    hostdb::generateDemoPlant(db->admin(), plantOptions(TestBackend::Sqlite));
    test::useRollbackJournal(*db);
    return db;
}

class RunProgress : public ::testing::TestWithParam<TestBackend>, protected WindowSession {
  protected:
    void SetUp() override {
        VELNA_REQUIRE_PG();
        if (GetParam() == TestBackend::Sqlite) {
            ownPlant = rollbackJournalPlant();
            db = ownPlant.get();
            // The run waits for the lock as long as it lasts: only the cancel ends the wait.
            qputenv("VELNA_SQLITE_BUSY_TIMEOUT", "3600000");
        } else {
            db = &plant(GetParam());
        }
        openWindow(*db, parameterTextOf(*db, GetParam()), true);
    }
    void TearDown() override {
        closeWindow();
        qunsetenv("VELNA_SQLITE_BUSY_TIMEOUT");
    }

    // Clicks Visualiza; `onProgress` acts on the progress dialog every tick it
    // shows. Answers whether a preview opened (it is closed at once).
    bool visualiza(const std::function<void(TF_ProgressoExecucao&)>& onProgress) {
        bool previewed = false;
        QTimer timer;
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* progress = dynamic_cast<TF_ProgressoExecucao*>(modal)) {
                if (onProgress) {
                    onProgress(*progress);
                }
            } else if (auto* preview = dynamic_cast<frame::TCF_Preview7*>(modal)) {
                if (preview->isVisible()) {
                    previewed = true;
                    preview->reject();
                }
            }
        });
        timer.start();
        QTest::mouseClick(window->B_Visualiza, Qt::LeftButton);
        timer.stop();
        return previewed;
    }

    std::unique_ptr<test::HostDatabase> ownPlant;
    test::HostDatabase* db = nullptr;
};

TEST_P(RunProgress, CancelarStopsTheStatementAndLeavesTheWindowAsItWas) {
    Window& w = *window;
    // The whole map first, to compare with the run after the cancel.
    ASSERT_TRUE(visualiza({}));
    const int rows = w.run()->cds_Relatorio().recordCount();
    ASSERT_GT(rows, 0);

    test::PlantLock lock(*db);
    test::MessageBoxWatcher boxes;
    QStringList phases;
    bool modalToTheWindow = false;
    int ticks = 0;
    bool lockLetGo = false;
    const bool previewed = visualiza([&](TF_ProgressoExecucao& d) {
        phases << d.lblFase->text();
        modalToTheWindow = d.parentWidget() == &w && d.windowModality() == Qt::WindowModal;
        // A few ticks of the window's own loop while the statement waits;
        // then Enter, on Cancelar, the dialog's default button.
        if (++ticks == 5) {
            QTest::keyClick(&d, Qt::Key_Return);
            phases << d.lblFase->text();
        }
        // Still waiting half a minute later: the cancel never reached the
        // statement. The lock goes, so the test ends and says so.
        if (ticks == 1500) {
            lock.release();
            lockLetGo = true;
        }
    });
    EXPECT_FALSE(lockLetGo) << "Cancelar did not stop the statement waiting in the database";
    EXPECT_FALSE(previewed);
    EXPECT_GE(ticks, 5) << "the dialog did not stay up while the statement waited";
    ASSERT_FALSE(phases.isEmpty());
    EXPECT_EQ(phases.front(), QStringLiteral("Consultando o banco…"));
    EXPECT_TRUE(phases.contains(QStringLiteral("Cancelando…")));
    EXPECT_TRUE(modalToTheWindow);
    EXPECT_EQ(boxes.texts(), QStringList());
    EXPECT_FALSE(w.running());
    EXPECT_TRUE(w.isEnabled());
    EXPECT_FALSE(library->DBXConnection.leased());

    // The session answers the next run at once, with the whole map.
    lock.release();
    EXPECT_TRUE(library->DBXConnection.connected());
    EXPECT_TRUE(visualiza({}));
    EXPECT_EQ(w.run()->cds_Relatorio().recordCount(), rows);
    EXPECT_EQ(boxes.texts(), QStringList());
}

TEST_P(RunProgress, EscapeCancelsAsCancelarDoes) {
    test::PlantLock lock(*db);
    test::MessageBoxWatcher boxes;
    int ticks = 0;
    EXPECT_FALSE(visualiza([&](TF_ProgressoExecucao& d) {
        if (++ticks == 2) {
            QTest::keyClick(&d, Qt::Key_Escape);
        }
    }));
    EXPECT_EQ(boxes.texts(), QStringList());
    lock.release();
    EXPECT_TRUE(visualiza({}));
}

INSTANTIATE_TEST_SUITE_P(Backends, RunProgress,
                         ::testing::Values(TestBackend::Sqlite, TestBackend::Postgres),
                         test::backendName);

// A server whose backend stops answering: the deployment's statement timeout
// ends the run with its message, and the next run makes a new session.
class FrozenServerRun : public RunProgress {};

TEST_P(FrozenServerRun, TheTimeoutEndsTheRunWithItsMessage) {
    data::Connection& c = library->DBXConnection;
    c.setStatementTimeout(2);
    c.open();
    data::Query q(c);
    q.setSql(QStringLiteral("SELECT pg_backend_pid() AS PID"));
    const auto pid = static_cast<pid_t>(q.open().valueAt(0, 0).toLongLong());
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    struct Thaw {
        pid_t pid;
        ~Thaw() { ::kill(pid, SIGCONT); }
    } thaw{pid};

    test::MessageBoxWatcher boxes;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(visualiza({}));
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(boxes.texts(), QStringList{kMsgTempoEsgotado.arg(2)});
    EXPECT_FALSE(c.connected());

    ::kill(pid, SIGCONT);
    boxes.clear();
    EXPECT_TRUE(visualiza({}));
    EXPECT_EQ(boxes.texts(), QStringList());
    EXPECT_GT(window->run()->cds_Relatorio().recordCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Server, FrozenServerRun, ::testing::Values(TestBackend::Postgres),
                         test::backendName);

}  // namespace
}  // namespace velna::shipping_map
