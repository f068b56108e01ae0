/*
 * Runs the report viewer and its page store against a generated report whose rows are numbered, so
 * the text of a row tells which page it belongs to. A fixture ties data, report and viewer
 * together and shows the window. The viewer tests then start generation, which returns with page 1
 * ready, and let the event loop produce the pages that are left. Exported files are read back with
 * pdfinfo and pdftotext, and printed jobs through a test print queue.
 */
#include "ReportFixtures.h"
#include "support/PrintQueues.h"
#include "support/Programs.h"

#include "platform/report/Errors.h"
#include "platform/report/PageStore.h"
#include "platform/report/PageViewer.h"
#include "platform/report/Render.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <stdexcept>

namespace velna::report {
namespace {

using namespace velna::report::test;
using velna::test::runProgram;

// 25 rows of 10 mm a page (addPageFrame): `pages` pages, row n reads "linha n".
data::DataSet rowsFor(int pages) {
    std::vector<std::vector<QVariant>> rows;
    // Rows count from 1, so page p opens with row (p - 1) * 25 + 1: page 3 starts at "linha 51".
    // The expected texts in the tests below are worked out this way.
    for (int i = 1; i <= pages * 25; ++i) {
        rows.push_back({QVariant(QStringLiteral("linha %1").arg(i))});
    }
    return makeData({textField("TEXTO")}, rows);
}

// The report is given the address of the data set, and the viewer that of the report, so a Fixture
// has to stay where it was built.
struct Fixture {
    explicit Fixture(int pages) : data(rowsFor(pages)) {
        report.documentName = QStringLiteral("Relatório de teste");
        addPageFrame(report);
        report.pipeline().setDataSet(&data);
        Band& detail = report.addDetail(10);
        auto& text = detail.add<DataText>(QStringLiteral("row"));
        text.field = QStringLiteral("TEXTO");
        text.setGeometry(0, 0, 60, 5);
        // With the text above, the box, the rule and the logo put text, rectangle, line and image
        // items on the page, so the page store test has something of each kind to compare. Only
        // the text is named "row", the name rowsOn looks for.
        auto& box = detail.add<Shape>(QStringLiteral("box"));
        box.setGeometry(100, 0, 30, 8);
        box.brush = QColor(200, 220, 240);
        auto& rule = detail.add<Line>(QStringLiteral("rule"));
        rule.setGeometry(0, 9, 190, 1);
        QImage logo(40, 20, QImage::Format_RGB32);
        logo.fill(Qt::darkGreen);
        auto& picture = report.pageHeader()->add<Image>(QStringLiteral("logo"));
        picture.picture = logo;
        picture.stretch = true;
        picture.setGeometry(150, 2, 20, 10);
        // The zoom test leans on this size: a page at 150 % has to be wider than the box, and a
        // later resize to 500 has to be narrower.
        viewer.resize(800, 700);
        viewer.setReport(&report);
        viewer.show();
        // Waiting for the window gives the scroll box its real size before a test measures it. The
        // check is an EXPECT because a fatal gtest assertion returns from the function, which a
        // constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    }

    // The order matters: members are destroyed from the last to the first, so the viewer goes
    // before the report it shows, and the report before the data it reads.
    data::DataSet data;
    Report report;
    PageViewer viewer;
};

// With no page the list is empty, and value(0) on it gives an empty string, so a missing page
// fails the comparison instead of crashing the test.
QStringList rowsOn(const Page* page) {
    return page == nullptr ? QStringList() : textsOf(*page, u"row");
}

// Runs `answer` on the next modal dialog, while the code under test waits in it.
void onNextDialog(const std::function<void(QWidget*)>& answer) {
    // Call this before the code that opens the dialog, since that call blocks. The dialog's own
    // event loop still runs timers, so the poll finds the modal widget within about 20 ms. If no
    // dialog comes up, the poll stays alive and answers whichever modal opens later.
    auto* poll = new QTimer(qApp);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before the answer runs, so that events handled during the answer cannot
            // trigger a second one.
            poll->stop();
            poll->deleteLater();
            answer(modal);
        }
    });
    poll->start();
}

TEST(PageStore, PagesComeBackAsTheyWereProduced) {
    Fixture f(3);
    const std::vector<Page> pages = allPages(f.report);
    PageStore store;
    for (const Page& p : pages) {
        store.add(p);
    }
    ASSERT_EQ(store.count(), 3);
    for (int i = 0; i < 3; ++i) {
        const Page& before = pages[static_cast<std::size_t>(i)];
        // The store counts from 0, so three pages are 0 to 2, and asking for page 3 throws, as the
        // last line of the test checks.
        const Page after = store.page(i);
        EXPECT_EQ(after.number, before.number);
        EXPECT_EQ(after.size, before.size);
        ASSERT_EQ(after.items.size(), before.items.size());
        for (std::size_t n = 0; n < after.items.size(); ++n) {
            // The kinds must match before std::get below, which throws when the variant holds
            // another type. The size check before the loop keeps items[n] in range in the same
            // way.
            ASSERT_EQ(after.items[n].index(), before.items[n].index());
            std::visit(
                [&](const auto& was) {
                    using T = std::decay_t<decltype(was)>;
                    const T& now = std::get<T>(after.items[n]);
                    EXPECT_EQ(now.source, was.source);
                    if constexpr (std::is_same_v<T, LineItem>) {
                        // Coordinates only have to come back within 1e-4, while texts, fonts,
                        // pens, fills and images have to be equal.
                        EXPECT_NEAR(now.from.x(), was.from.x(), 1e-4);
                        EXPECT_NEAR(now.to.y(), was.to.y(), 1e-4);
                        EXPECT_EQ(now.pen, was.pen);
                    } else {
                        EXPECT_NEAR(now.rect.left(), was.rect.left(), 1e-4);
                        EXPECT_NEAR(now.rect.bottom(), was.rect.bottom(), 1e-4);
                        if constexpr (std::is_same_v<T, TextItem>) {
                            EXPECT_EQ(now.text, was.text);
                            EXPECT_EQ(now.font, was.font);
                            EXPECT_EQ(now.align, was.align);
                            EXPECT_EQ(now.fixedWidth, was.fixedWidth);
                        } else if constexpr (std::is_same_v<T, RectItem>) {
                            EXPECT_EQ(now.pen, was.pen);
                            EXPECT_EQ(now.fill, was.fill);
                        } else {
                            EXPECT_EQ(now.image, was.image);
                            EXPECT_NEAR(now.clip.right(), was.clip.right(), 1e-4);
                        }
                    }
                },
                before.items[n]);
        }
    }
    // Drawn from the store, a page looks as drawn from the engine (but for the
    // odd edge pixel antialiased a shade differently).
    const QImage stored = pageImage(store.page(1), 48);
    const QImage produced = pageImage(pages[1], 48);
    // Equal sizes are asserted first because the loop reads both images at the same x and y.
    ASSERT_EQ(stored.size(), produced.size());
    int differing = 0;
    for (int y = 0; y < stored.height(); ++y) {
        for (int x = 0; x < stored.width(); ++x) {
            // The comparison adds 1 for a pixel whose grey differs by more than 64 of 255 levels,
            // and 0 otherwise. Fewer than one pixel in a thousand may do so: an image of 400 by
            // 560 has 224000 pixels, so 223 would pass and 224 would not.
            differing += std::abs(qGray(stored.pixel(x, y)) - qGray(produced.pixel(x, y))) > 64;
        }
    }
    EXPECT_LT(differing, stored.width() * stored.height() / 1000);
    EXPECT_THROW(store.page(3), ReportError);
}

TEST(PageViewer, ShowsPageOneBeforeTheLastPageExistsAndFinishesFromTheEventLoop) {
    Fixture f(400);
    // The spy is attached before generate() so that the status set during that call is counted
    // too.
    QSignalSpy statuses(&f.viewer, &PageViewer::statusChanged);
    f.viewer.generate();

    EXPECT_EQ(f.viewer.absolutePageNo(), 1);
    EXPECT_EQ(rowsOn(f.viewer.currentPage()).value(0), QStringLiteral("linha 1"));
    // The report is long enough for the run to be unfinished when generate() returns; with few
    // pages this check and the next could fail.
    EXPECT_LT(f.viewer.pagesProduced(), 400);
    EXPECT_FALSE(f.viewer.complete());
    // The status names the page being worked on, one past those that exist: with 12 pages done it
    // reads "Gerando página 13...".
    EXPECT_EQ(f.viewer.status(),
              QStringLiteral("Gerando página %1...").arg(f.viewer.pageCount() + 1));

    // The macro keeps the event loop turning while it waits, and that is what drives the rest of
    // the run.
    QTRY_VERIFY_WITH_TIMEOUT(f.viewer.complete(), 60000);
    EXPECT_FALSE(f.viewer.generating());
    EXPECT_EQ(f.viewer.pageCount(), 400);
    EXPECT_EQ(f.viewer.status(), QStringLiteral("Página 1 de 400"));
    EXPECT_GE(statuses.count(), 2);
    EXPECT_EQ(f.viewer.absolutePageNo(), 1);  // the run never moves the page on screen
}

TEST(PageViewer, PageNumbersOutsideTheReportAreClamped) {
    Fixture f(5);
    f.viewer.generate();
    // The run finishes first because the upper limit is the final page count. Before that, a
    // request for the last page waits instead of moving, as the next test shows.
    QTRY_VERIFY(f.viewer.complete());
    const struct {
        int asked;
        int shown;
    } cases[] = {{3, 3}, {0, 1}, {-7, 1}, {5, 5}, {6, 5}, {INT_MAX, 5}, {2, 2}};
    for (const auto& c : cases) {
        f.viewer.gotoPage(c.asked);
        EXPECT_EQ(f.viewer.absolutePageNo(), c.shown) << "asked " << c.asked;
        EXPECT_EQ(rowsOn(f.viewer.currentPage()).value(0),
                  QStringLiteral("linha %1").arg((c.shown - 1) * 25 + 1));
        EXPECT_EQ(f.viewer.status(), QStringLiteral("Página %1 de 5").arg(c.shown));
    }
    // Stepping back from the first page or on from the last stays put.
    f.viewer.firstPage();
    f.viewer.priorPage();
    EXPECT_EQ(f.viewer.absolutePageNo(), 1);
    f.viewer.lastPage();
    f.viewer.nextPage();
    EXPECT_EQ(f.viewer.absolutePageNo(), 5);
}

TEST(PageViewer, APageNotYetProducedShowsOnceItIs) {
    Fixture f(300);
    QSignalSpy changes(&f.viewer, &PageViewer::pageChanged);
    f.viewer.generate();
    ASSERT_FALSE(f.viewer.complete());
    // Showing page 1 may already have signalled. Clearing the spy leaves only what follows the
    // request for the last page, so the count of 1 below means the viewer jumps straight there
    // without showing the pages in between.
    changes.clear();

    f.viewer.lastPage();
    EXPECT_EQ(f.viewer.absolutePageNo(), 1);  // waits, the status showing progress
    EXPECT_TRUE(f.viewer.status().startsWith(QStringLiteral("Gerando página ")));
    QTRY_COMPARE_WITH_TIMEOUT(f.viewer.absolutePageNo(), 300, 60000);
    EXPECT_TRUE(f.viewer.complete());
    EXPECT_EQ(changes.count(), 1);
    // Page 300 opens with row 299 * 25 + 1 = 7476.
    EXPECT_EQ(rowsOn(f.viewer.currentPage()).value(0), QStringLiteral("linha 7476"));
    EXPECT_EQ(f.viewer.status(), QStringLiteral("Página 300 de 300"));
}

TEST(PageViewer, ResetStopsTheRunAtOnce) {
    Fixture f(300);
    f.viewer.generate();
    ASSERT_TRUE(f.viewer.generating());
    f.viewer.reset();
    EXPECT_FALSE(f.viewer.generating());
    EXPECT_EQ(f.viewer.pagesProduced(), 0);
    EXPECT_EQ(f.viewer.absolutePageNo(), 0);
    // A step of the run still waiting in the event loop would get its turn in these 50 ms and
    // raise the count, so the zero afterwards shows that the run is really over.
    QTest::qWait(50);
    EXPECT_EQ(f.viewer.pagesProduced(), 0);
}

TEST(PageViewer, ZoomFitsThePageOrTakesAPercentage) {
    Fixture f(2);
    f.viewer.generate();
    // Lets pending layout and resize events through before the scroll box is measured.
    QCoreApplication::processEvents();
    const QScrollArea* box = f.viewer.scrollBox();
    const int space = f.viewer.spaceAround();
    ASSERT_EQ(space, 30);

    ASSERT_EQ(f.viewer.zoomSetting(), PageViewer::ZoomSetting::PageWidth);
    // The page is 210 mm wide with the space on both sides. The limits, 1 pixel over and 2 under,
    // leave room for rounding to whole pixels.
    const double width = 210 * f.viewer.pixelsPerMm() + 2 * space;
    EXPECT_LE(width, box->viewport()->width() + 1);
    EXPECT_GE(width, box->viewport()->width() - 2);
    EXPECT_EQ(box->horizontalScrollBar()->maximum(), 0);
    EXPECT_GT(box->verticalScrollBar()->maximum(), 0);

    f.viewer.setZoomSetting(PageViewer::ZoomSetting::WholePage);
    // maximumViewportSize is the viewport without scroll bars. The whole page needs none, so that
    // is the room it has to fit into.
    EXPECT_LE(297 * f.viewer.pixelsPerMm() + 2 * space, box->maximumViewportSize().height() + 1);
    EXPECT_EQ(box->verticalScrollBar()->maximum(), 0);

    for (const int percent : {10, 100, 150}) {
        f.viewer.setZoomPercentage(percent);
        EXPECT_EQ(f.viewer.zoomSetting(), PageViewer::ZoomSetting::Percentage);
        // An inch is 25.4 mm. At 96 dpi and 150 % this gives about 5.67 pixels per mm, so the page
        // and its margins take some 1250 pixels, more than the 800 of the window.
        EXPECT_DOUBLE_EQ(f.viewer.pixelsPerMm(), f.viewer.logicalDpiX() / 25.4 * percent / 100);
        EXPECT_NEAR(box->widget()->width(), 210 * f.viewer.pixelsPerMm() + 2 * space, 1.5);
    }
    EXPECT_GT(box->horizontalScrollBar()->maximum(), 0);  // 150 % is wider than the box

    // A fit follows the box's size.
    f.viewer.setZoomSetting(PageViewer::ZoomSetting::PageWidth);
    const double before = f.viewer.pixelsPerMm();
    f.viewer.resize(500, 700);
    // Read straight after the resize, with no explicit turn of the event loop, so the new scale
    // has to be in place when resize() returns.
    EXPECT_LT(f.viewer.pixelsPerMm(), before);
}

TEST(PageViewer, AFailingPageStopsTheRunAndSaysWhy) {
    Fixture f(300);
    f.report.detail()->beforePrint = [&f](Band&) {
        // Row 1005 falls on page 41, which holds rows 1001 to 1025. Forty pages are complete by
        // then and the failing one is not counted.
        if (f.report.pipeline().currentRow() == 40 * 25 + 5) {
            throw std::runtime_error("dados perdidos");
        }
    };
    QSignalSpy failures(&f.viewer, &PageViewer::failed);
    f.viewer.generate();
    // Page 41 is produced from the event loop, where no caller could catch the exception, so it is
    // reported by a signal and kept in failure().
    QTRY_COMPARE(failures.count(), 1);
    EXPECT_FALSE(f.viewer.generating());
    EXPECT_FALSE(f.viewer.complete());
    EXPECT_EQ(f.viewer.pageCount(), 40);
    EXPECT_EQ(f.viewer.status(), QStringLiteral("Falha ao gerar a página 41."));
    try {
        // Rethrowing shows that the stored exception keeps its type and message. The pointer must
        // not be null here, which the signal awaited above stands for.
        std::rethrow_exception(f.viewer.failure());
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "dados perdidos");
    }
    f.viewer.lastPage();  // what exists stays viewable
    EXPECT_EQ(f.viewer.absolutePageNo(), 40);

    // On page 1 the failure is the caller's, and nothing is left shown.
    f.report.detail()->beforePrint = [](Band&) { throw std::runtime_error("sem dados"); };
    // Page 1 is produced inside generate() itself, so here the exception reaches the caller. The
    // forty pages of the earlier run are gone as well.
    EXPECT_THROW(f.viewer.generate(), std::runtime_error);
    EXPECT_EQ(f.viewer.absolutePageNo(), 0);
    EXPECT_EQ(f.viewer.currentPage(), nullptr);
}

TEST(PageViewer, ExportWritesTheWholeReportWhileItIsStillBeingProduced) {
    Fixture f(120);
    QTemporaryDir dir;
    f.viewer.generate();
    f.viewer.gotoPage(1);
    // The export has to start with pages still to come, since the test is about it finishing the
    // run before it writes the file.
    ASSERT_FALSE(f.viewer.complete());

    // The save dialog proposes the report's name.
    QString proposed;
    // Set up before exportToPdf(), which blocks in the dialog until this answer closes it.
    onNextDialog([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // "fileNameEdit" is the object name inside Qt's own file dialog; a native dialog has no
        // such child. The proposal is read before selectFile() replaces it.
        proposed = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        dialog->selectFile(dir.filePath(QStringLiteral("mapa.pdf")));
        // accept() is protected in QFileDialog but public in QDialog, hence the cast. Being
        // virtual, the call still runs the file dialog's own version.
        static_cast<QDialog*>(dialog)->accept();
    });
    ASSERT_TRUE(f.viewer.exportToPdf());
    EXPECT_EQ(proposed, QStringLiteral("Relatório de teste.pdf"));
    const QString path = dir.filePath(QStringLiteral("mapa.pdf"));
    EXPECT_TRUE(f.viewer.complete());
    EXPECT_TRUE(runProgram(QStringLiteral("pdfinfo"), {path})
                    .contains(QStringLiteral("Pages:           120")));
    // -f and -l limit the text to page 120, and "-" sends it to standard output. The last row is
    // 120 * 25 = 3000.
    const QString last =
        runProgram(QStringLiteral("pdftotext"),
                   {QStringLiteral("-f"), QStringLiteral("120"), QStringLiteral("-l"),
                    QStringLiteral("120"), path, QStringLiteral("-")});
    EXPECT_TRUE(last.contains(QStringLiteral("linha 3000"))) << last.toStdString();
    EXPECT_TRUE(last.contains(QStringLiteral("Página 120")));

    // Cancelled, nothing is written; a path that cannot be written leaves nothing.
    onNextDialog([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    EXPECT_FALSE(f.viewer.exportToPdf());
    // The folder "falta" does not exist, so the file cannot be created. Given a path, the export
    // asks nothing, which is why no dialog answer is set up.
    const QString bad = dir.filePath(QStringLiteral("falta/mapa.pdf"));
    EXPECT_THROW(f.viewer.exportToPdf(bad), ReportError);
    EXPECT_FALSE(QFileInfo::exists(bad));
}

// A range of pages goes to a file and to a print queue alike: those pages
// only, in order, and the job named after the document.
TEST(PageViewer, PrintsTheRangeAskedFor) {
    VELNA_REQUIRE_CUPS();
    Fixture f(8);
    QTemporaryDir dir;
    const velna::test::TestQueue queue;
    f.viewer.generate();
    f.viewer.gotoPage(2);
    QTRY_COMPARE(f.viewer.absolutePageNo(), 2);
    const struct {
        PageViewer::PageRanges ranges;
        QString expectFirst;
        // No range means the whole report, and an end of 0 means up to the last page: {7, 0} gives
        // pages 7 and 8, and with {1, 1} that makes 3. The line break in the expected text keeps
        // "linha 1" from matching "linha 10".
        int pages;
    } cases[] = {{{}, QStringLiteral("linha 1\n"), 8},
                 {{{3, 4}}, QStringLiteral("linha 51\n"), 2},
                 {{{2, 2}}, QStringLiteral("linha 26\n"), 1},
                 {{{7, 0}, {1, 1}}, QStringLiteral("linha 151\n"), 3}};
    int n = 0;
    for (const auto& c : cases) {
        // After this line n is the number of the case counted from 1. It serves as the number of
        // copies and, as the queue keeps the earlier jobs, as the number of jobs expected in it.
        const QString path = dir.filePath(QStringLiteral("p%1.pdf").arg(n++));
        f.viewer.exportToPdf(path, c.ranges);
        PrintJob job;
        job.printer = queue.name();
        job.copies = n;
        f.viewer.print(job, c.ranges);
        const std::vector<velna::test::TestQueue::Job> printed = queue.printed();
        ASSERT_EQ(printed.size(), static_cast<size_t>(n));
        EXPECT_EQ(printed.back().title, QStringLiteral("Relatório de teste"));
        EXPECT_EQ(printed.back().copies, n);
        // The printed file has the same page count as the exported one whatever the copies: the
        // second case asks for 2 copies of 2 pages and still finds 2 pages, not 4.
        for (const QString& out : {path, printed.back().pdf}) {
            EXPECT_TRUE(runProgram(QStringLiteral("pdfinfo"), {out})
                            .contains(QStringLiteral("Pages:           %1").arg(c.pages)));
            const QString text =
                runProgram(QStringLiteral("pdftotext"), {out, QStringLiteral("-")});
            EXPECT_TRUE(text.contains(c.expectFirst)) << text.left(300).toStdString();
        }
    }
    // Neither exporting nor printing other pages moves the one on screen.
    EXPECT_EQ(f.viewer.absolutePageNo(), 2);
}

}  // namespace
}  // namespace velna::report
