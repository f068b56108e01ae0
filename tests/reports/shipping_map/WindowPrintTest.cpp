// Imprime in the map window, on queues of the private CUPS scheduler the test
// command starts: the whole map as one job on the default printer, each
// printer fault as one message with the window usable after it, and Cancelar
// while the pages are made sending nothing.

#include "WindowSession.h"
#include "lookup/C_PesquisaGlobal7.h"
#include "lookup/C_PesquisaGlobal7Report.h"
#include "reports/shipping_map/RunProgressDialog.h"
#include "reports/shipping_map/U_RMapeamentoExpedicaoQuatosV6.h"
#include "session/ConnectionText.h"
#include "session/U_Global_Library.h"
#include "support/MessageBoxWatcher.h"
#include "support/PrintQueues.h"
#include "support/Programs.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace velna::shipping_map {
namespace {

using test::TestBackend;
using test::TestQueue;
using Window = TF_RMapeamentoExpedicaoQuatosV6;

// The printer the window's runs take as the default, for one test.
class DefaultPrinter {
  public:
    explicit DefaultPrinter(const QString& name) { set(name); }
    ~DefaultPrinter() { qunsetenv("PRINTER"); }
    DefaultPrinter(const DefaultPrinter&) = delete;
    DefaultPrinter& operator=(const DefaultPrinter&) = delete;
    static void set(const QString& name) {
        if (name.isEmpty()) {
            qunsetenv("PRINTER");
        } else {
            qputenv("PRINTER", name.toUtf8());
        }
    }
};

int pageCount(const QString& pdf) {
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
            .match(test::runProgram(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

class WindowPrint : public ::testing::Test, protected WindowSession {
  protected:
    void SetUp() override {
        VELNA_REQUIRE_CUPS();
        open(plant(TestBackend::Sqlite));
    }
    void open(test::HostDatabase& plant) {
        openWindow(plant, parameterTextOf(plant, TestBackend::Sqlite), true);
    }
    void TearDown() override { closeWindow(); }

    // Clicks Imprime; `onProgress` acts on the progress dialog every tick it
    // shows.
    void imprime(const std::function<void(TF_ProgressoExecucao&)>& onProgress = {}) {
        QTimer timer;
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (auto* progress =
                    dynamic_cast<TF_ProgressoExecucao*>(QApplication::activeModalWidget())) {
                if (onProgress) {
                    onProgress(*progress);
                }
            }
        });
        timer.start();
        QApplication::setActiveWindow(window.get());
        QTest::mouseClick(window->B_Imprime, Qt::LeftButton);
        timer.stop();
    }

    // The map the window's last run prepared, as a PDF file.
    QString mapPdf() {
        const QString path = dir.filePath(QStringLiteral("mapa.pdf"));
        window->run()->writePdf(path);
        return path;
    }

    QTemporaryDir dir;
};

TEST_F(WindowPrint, ImprimeSendsTheWholeMapToTheDefaultPrinter) {
    const TestQueue queue;
    const DefaultPrinter printer(queue.name());
    test::MessageBoxWatcher boxes;
    imprime();
    EXPECT_EQ(boxes.texts(), QStringList());
    const std::vector<TestQueue::Job> printed = queue.printed();
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed.front().title, QStringLiteral("Report"));
    EXPECT_EQ(printed.front().copies, 1);
    const QString map = mapPdf();
    EXPECT_GT(pageCount(map), 1);
    EXPECT_EQ(pageCount(printed.front().pdf), pageCount(map));
    EXPECT_EQ(
        test::runProgram(QStringLiteral("pdftotext"), {printed.front().pdf, QStringLiteral("-")}),
        test::runProgram(QStringLiteral("pdftotext"), {map, QStringLiteral("-")}));
    EXPECT_TRUE(test::everyPageA4Portrait(printed.front().pdf));
}

// Each fault: one message box naming the printer, nothing printed, and the
// window as it was: the next Imprime on a working printer prints the map.
TEST_F(WindowPrint, APrinterFaultIsOneMessageAndTheWindowStaysUsable) {
    const TestQueue stopped;
    stopped.stop();
    const TestQueue rejecting;
    rejecting.reject();
    const TestQueue failing(TestQueue::Device::Failing);
    const QByteArray server = qgetenv("CUPS_SERVER");
    const struct {
        const char* what;
        QString printer;
        QByteArray server;
        QString says;
    } cases[] = {
        {"no default printer", QString(), server,
         QStringLiteral("Nenhuma impressora padrão instalada.")},
        {"scheduler not running", stopped.name(),
         QFile::encodeName(dir.filePath(QStringLiteral("nenhum.sock"))),
         QStringLiteral("O serviço de impressão (CUPS) não está respondendo: não foi possível "
                        "imprimir em \"%1\".")
             .arg(stopped.name())},
        {"stopped queue", stopped.name(), server,
         QStringLiteral("A impressora \"%1\" está parada (desativada): nada foi enviado a ela.")
             .arg(stopped.name())},
        {"queue rejecting jobs", rejecting.name(), server,
         QStringLiteral("A impressora \"%1\" não está aceitando trabalhos: nada foi enviado a ela.")
             .arg(rejecting.name())},
        {"job aborted by the spooler", failing.name(), server,
         QStringLiteral("O serviço de impressão abortou o trabalho enviado à impressora \"%1\".")
             .arg(failing.name())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DefaultPrinter printer(c.printer);
        // Each run's thread reads the scheduler's address afresh.
        qputenv("CUPS_SERVER", c.server);
        test::MessageBoxWatcher boxes;
        imprime();
        qputenv("CUPS_SERVER", server);
        EXPECT_EQ(boxes.texts(), QStringList{c.says});
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(window->running());
    }
    for (const TestQueue* queue : {&stopped, &rejecting, &failing}) {
        EXPECT_TRUE(queue->printed().empty()) << queue->name().toStdString();
    }
    const TestQueue working;
    const DefaultPrinter printer(working.name());
    test::MessageBoxWatcher boxes;
    imprime();
    EXPECT_EQ(boxes.texts(), QStringList());
    EXPECT_EQ(working.printed().size(), 1u);
}

// A map of many pages, cancelled while they are made (Esc, then Cancelar):
// no message, no job in the spooler; the next Imprime prints it whole.
TEST_F(WindowPrint, CancelWhileThePagesAreMadeSendsNothing) {
    test::HostDatabase big(TestBackend::Sqlite);
    hostdb::PlantOptions options = plantOptions(TestBackend::Sqlite);
    options.days = 6;
    options.headPerDay = 80;
    hostdb::generateDemoPlant(big.admin(), options);
    TearDown();
    open(big);
    const TestQueue queue;
    const DefaultPrinter printer(queue.name());
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        SCOPED_TRACE(key == Qt::Key_Escape ? "Esc" : "Cancelar");
        test::MessageBoxWatcher boxes;
        QString pagesWhenCancelled;
        imprime([&](TF_ProgressoExecucao& d) {
            if (pagesWhenCancelled.isEmpty() &&
                d.lblPaginas->text().contains(QRegularExpression(QStringLiteral("[1-9]")))) {
                pagesWhenCancelled = d.lblPaginas->text();
                QTest::keyClick(&d, key);
            }
        });
        EXPECT_FALSE(pagesWhenCancelled.isEmpty()) << "the pages were never under way";
        EXPECT_EQ(boxes.texts(), QStringList());
        EXPECT_FALSE(window->running());
        EXPECT_TRUE(queue.jobs().empty()) << pagesWhenCancelled.toStdString();
    }
    test::MessageBoxWatcher boxes;
    imprime();
    EXPECT_EQ(boxes.texts(), QStringList());
    const std::vector<TestQueue::Job> printed = queue.printed();
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(pageCount(printed.front().pdf), pageCount(mapPdf()));
    TearDown();  // the window goes before its plant
}

}  // namespace
}  // namespace velna::shipping_map
