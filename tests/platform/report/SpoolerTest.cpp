// Print jobs on the private CUPS scheduler the test command starts: what the
// device receives, each printer fault, and that a cancel or a failure sends
// nothing.

#include "support/PrintQueues.h"
#include "support/Programs.h"

#include "platform/report/Render.h"
#include "platform/report/Spooler.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace velna::report {
namespace {

using test::TestQueue;

constexpr QSizeF kA4(210, 297);

Page numberedPage(int number) {
    Page page;
    page.number = number;
    page.size = kA4;
    FontSpec font;
    font.pointSize = 14;
    // The number is part of the printed text, so the text extracted from the PDF tells which pages
    // arrived and in what order.
    page.items.emplace_back(TextItem{QRectF(20, 20, 150, 10),
                                     QStringLiteral("Página de teste %1").arg(number),
                                     font,
                                     HAlign::Left,
                                     {}});
    page.items.emplace_back(RectItem{QRectF(10, 10, 190, 277), PenSpec{}, std::nullopt, {}});
    return page;
}

// `count` pages, numbered from 1; `failAt` (1-based) throws instead.
PageSource pagesOf(int count, int failAt = 0) {
    // The source hands out a pointer, so the page has to outlive the call. Copies of the lambda
    // share this one page and each call overwrites it: a pointer is good only until the next page
    // is asked for.
    auto page = std::make_shared<Page>();
    return [count, failAt, page](int index) -> const Page* {
        // Indexes count from 0 and failAt from 1: with failAt 4, indexes 0 to 2 give pages and
        // index 3 throws. The default 0 matches no index from 0 up.
        if (index + 1 == failAt) {
            throw std::runtime_error("a page failed");
        }
        // Null marks the end of the pages: a count of 5 serves indexes 0 to 4 and stops at 5.
        if (index >= count) {
            return nullptr;
        }
        *page = numberedPage(index + 1);
        return page.get();
    };
}

PrintJob jobFor(const TestQueue& queue, int copies = 1) {
    PrintJob job;
    job.printer = queue.name();
    job.name = QStringLiteral("Report");
    job.copies = copies;
    job.paperMm = kA4;
    return job;
}

QString pdfInfo(const QString& path) {
    return test::runProgram(QStringLiteral("pdfinfo"), {path});
}

TEST(Spooler, TheDeviceGetsThePagesAsOneJobNamedAsAsked) {
    VELNA_REQUIRE_CUPS();
    const TestQueue queue;
    int acceptedId = 0;
    // The steps have an order: the spool offers a device, the pages are written to it in full, and
    // only submit() hands the document to the scheduler.
    PrintSpool spool(jobFor(queue, 2));
    EXPECT_EQ(spool.printer(), queue.name());
    writePdf(pagesOf(5), spool.device(), {});
    // Set before submit(), which is what reports the id. CUPS job ids are positive, so the initial
    // 0 would expose a callback that was not called.
    spool.accepted = [&acceptedId](int id) { acceptedId = id; };
    const int id = spool.submit();
    EXPECT_EQ(acceptedId, id);

    const std::vector<TestQueue::Job> printed = queue.printed();
    // An ASSERT, because front() on an empty list is undefined.
    ASSERT_EQ(printed.size(), 1u);
    const TestQueue::Job& job = printed.front();
    EXPECT_EQ(job.id, id);
    EXPECT_EQ(job.title, QStringLiteral("Report"));
    EXPECT_EQ(job.copies, 2);
    // The job's paper is given in millimetres, 210 by 297, and has to reach CUPS under its
    // standard media name.
    EXPECT_TRUE(job.options.contains(QStringLiteral("media=iso_a4_210x297mm")))
        << job.options.toStdString();
    // The pages whole, in order, on A4 portrait.
    const QString info = pdfInfo(job.pdf);
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+5\\n"))))
        << info.toStdString();
    EXPECT_TRUE(test::everyPageA4Portrait(job.pdf));
    EXPECT_EQ(test::pdfComplaints(job.pdf), QString());
    const QString text =
        test::runProgram(QStringLiteral("pdftotext"), {job.pdf, QStringLiteral("-")});
    for (int n = 1; n <= 5; ++n) {
        EXPECT_TRUE(text.contains(QStringLiteral("Página de teste %1").arg(n)));
    }
    // Means something only after the loop above: indexOf gives -1 for a missing text, which would
    // pass as coming first.
    EXPECT_LT(text.indexOf(QStringLiteral("teste 1")), text.indexOf(QStringLiteral("teste 5")));
    ASSERT_EQ(queue.jobs().size(), 1u);
    EXPECT_EQ(queue.jobs().front().state, IPP_JSTATE_COMPLETED);
}

// Each fault is one Portuguese line naming the printer; the queue keeps no job
// but the one the spooler aborted, and its device prints nothing.
TEST(Spooler, EachPrinterFaultSaysWhichAndSendsNothing) {
    VELNA_REQUIRE_CUPS();
    // Two queues are put out of service before any job, while the third takes its job and fails in
    // the device. That difference decides below whether the scheduler has a job on record.
    const TestQueue stopped;
    stopped.stop();
    const TestQueue rejecting;
    rejecting.reject();
    const TestQueue failing(TestQueue::Device::Failing);
    // Puts the printer's name in quotes before it goes into the message, as the spooler's own text
    // shows it.
    const QString quoted = QStringLiteral("\"%1\"");
    struct Case {
        const char* what;
        QString printer;
        // Null where the case names no queue of the test, so there is nothing to inspect
        // afterwards.
        const TestQueue* queue;
        PrinterError::Kind kind;
        QString message;
    } cases[] = {
        {"no default printer", QString(), nullptr, PrinterError::Kind::NoDefault,
         QStringLiteral("Nenhuma impressora padrão instalada.")},
        {"no such printer", QStringLiteral("velna-nenhuma"), nullptr, PrinterError::Kind::NotFound,
         QStringLiteral("A impressora \"velna-nenhuma\" não existe no serviço de impressão.")},
        {"stopped queue", stopped.name(), &stopped, PrinterError::Kind::Stopped,
         QStringLiteral("A impressora %1 está parada (desativada): nada foi enviado a ela.")
             .arg(quoted.arg(stopped.name()))},
        {"queue rejecting jobs", rejecting.name(), &rejecting, PrinterError::Kind::Rejecting,
         QStringLiteral("A impressora %1 não está aceitando trabalhos: nada foi enviado a ela.")
             .arg(quoted.arg(rejecting.name()))},
        {"job aborted by the spooler", failing.name(), &failing, PrinterError::Kind::Aborted,
         QStringLiteral("O serviço de impressão abortou o trabalho enviado à impressora %1.")
             .arg(quoted.arg(failing.name()))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrintJob job;
        job.printer = c.printer;
        job.name = QStringLiteral("Report");
        // Caught by hand rather than with EXPECT_THROW, since both the kind and the message are
        // compared. Reaching the line after printPdf is itself a failure.
        try {
            printPdf(pagesOf(3), job, {});
            ADD_FAILURE() << "printed";
        } catch (const PrinterError& e) {
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_EQ(e.message(), c.message);
        }
        if (c.queue != nullptr) {
            EXPECT_TRUE(c.queue->printed().empty());
            const std::vector<TestQueue::Known> known = c.queue->jobs();
            // Only here was the job accepted first, so it stays on record as aborted. The other
            // faults have to be found before a job is created.
            if (c.kind == PrinterError::Kind::Aborted) {
                ASSERT_EQ(known.size(), 1u);
                EXPECT_EQ(known.front().state, IPP_JSTATE_ABORTED);
            } else {
                EXPECT_TRUE(known.empty());
            }
        }
    }
}

// A print service that does not answer, with and without a printer named.
TEST(Spooler, AStoppedSchedulerIsToldNamingThePrinter) {
    VELNA_REQUIRE_CUPS();
    QTemporaryDir dir;
    // Kept before the variable is overwritten, for Restore to put back.
    const QByteArray server = qgetenv("CUPS_SERVER");
    // Names a socket in a new, empty directory, so nothing can be listening there.
    qputenv("CUPS_SERVER", QFile::encodeName(dir.filePath(QStringLiteral("nenhum.sock"))));
    // Null drops the server name libcups holds and returns it to its default, taken from the
    // environment. It has to follow qputenv to pick up the new value.
    cupsSetServer(nullptr);
    // The server setting belongs to the whole process. A destructor puts it back even when an
    // exception leaves the test, otherwise later tests would look for the missing socket.
    struct Restore {
        QByteArray server;
        ~Restore() {
            qputenv("CUPS_SERVER", server);
            cupsSetServer(nullptr);
        }
    } restore{server};
    // The unnamed case must also report the silent service, not the lack of a default printer,
    // which cannot be known without an answer.
    const struct {
        QString printer;
        QString message;
    } cases[] = {
        {QStringLiteral("mapas"),
         QStringLiteral("O serviço de impressão (CUPS) não está respondendo: não foi possível "
                        "imprimir em \"mapas\".")},
        {QString(),
         QStringLiteral("O serviço de impressão (CUPS) não está respondendo: não foi possível "
                        "imprimir na impressora padrão.")},
    };
    for (const auto& c : cases) {
        try {
            checkPrinter(c.printer);
            ADD_FAILURE() << "no fault for " << c.printer.toStdString();
        } catch (const PrinterError& e) {
            EXPECT_EQ(e.kind(), PrinterError::Kind::NoScheduler);
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

// A failure while the pages are made, or a cancel then, leaves the spooler
// without a job; a cancel while the document is sent cancels the job there
// before the device gets any of it.
TEST(Spooler, ACancelOrAFailureSendsNothing) {
    VELNA_REQUIRE_CUPS();
    const TestQueue queue;
    // Derives from nothing, so catching it shows that submit() lets the caller's own exception
    // through rather than turning it into a PrinterError.
    struct Cancelled {};
    // Three pages are made and the fourth throws, while the document is still being written and
    // before any job exists.
    EXPECT_THROW(printPdf(pagesOf(6, 4), jobFor(queue), {}), std::runtime_error);
    EXPECT_TRUE(queue.jobs().empty());

    PrintSpool spool(jobFor(queue));
    // All 20 pages are complete before submit(), so the cancel can only fall in the sending.
    writePdf(pagesOf(20), spool.device(), {});
    EXPECT_THROW(spool.submit([] { throw Cancelled{}; }), Cancelled);
    EXPECT_TRUE(queue.printed().empty());
    const std::vector<TestQueue::Known> known = queue.jobs();
    // Unlike the failure above, the cancel comes once the scheduler knows the job, so one record
    // remains, and its state must be cancelled rather than aborted or completed.
    ASSERT_EQ(known.size(), 1u);
    EXPECT_EQ(known.front().state, IPP_JSTATE_CANCELED);
}

}  // namespace
}  // namespace velna::report
