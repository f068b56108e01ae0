#pragma once

#include "PageStore.h"
#include "Paginator.h"
#include "Render.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

class QScrollArea;

namespace velna::report {

class Report;

// The page viewer of the report engine: one page of a run at a time on a
// scroll box, at a fit (page width, whole page) or a percentage, with space
// around the page. It produces the run itself, without ever holding the window
// up: page 1 at once, the rest in short slices from the event loop, each page
// kept packed (PageStore) so a run of thousands of pages stays small. The
// status text says how far it is: "Gerando página N..." while producing,
// "Página N de M" once complete.
//
// Page numbers are absolute (1-based). A number below 1 shows page 1; one past
// the last page shows the last page; one not yet produced is shown once it is,
// the status showing progress meanwhile (so "last page" waits for the end).
//
// The report stays the caller's and must outlive the run: generate() starts a
// run, reset() or the viewer's end stops it at once.
class PageViewer : public QWidget {
    Q_OBJECT

  public:
    enum class ZoomSetting { PageWidth, WholePage, Percentage };

    explicit PageViewer(QWidget* parent = nullptr);
    ~PageViewer() override;

    void setReport(Report* report, RunOptions options = {});
    Report* report() const { return report_; }

    // Starts a new run and shows its page 1; the rest follows from the event
    // loop. A failure on page 1 is thrown here (the viewer is left empty); a
    // failure on a later page stops the run and is reported by failed().
    void generate();
    // Stops the run and forgets its pages.
    void reset();

    bool generating() const { return timer_.isActive(); }
    bool complete() const;
    // Pages produced so far; the page count once complete().
    int pageCount() const { return store_.count(); }
    // The engine's own count of pages laid out, for anyone who wants to know
    // how far the run is ahead of the screen.
    int pagesProduced() const;
    // The page on screen, 0 before the first.
    int absolutePageNo() const { return shownIndex_ + 1; }
    // The page on screen as drawn (its display list).
    const Page* currentPage() const;
    // A page produced so far (0-based index below pageCount()), unpacked.
    Page producedPage(int index) const;

    void gotoPage(int pageNo);
    void firstPage();
    void priorPage();
    void nextPage();
    void lastPage();

    ZoomSetting zoomSetting() const { return zoomSetting_; }
    int zoomPercentage() const { return zoomPercentage_; }
    void setZoomSetting(ZoomSetting setting);
    // Zooms to a percentage (clamped to 1..1000); the setting becomes Percentage.
    void setZoomPercentage(int percent);
    // Screen pixels per millimetre of paper at the current zoom.
    double pixelsPerMm() const { return pixelsPerMm_; }

    // Space around the page, in pixels.
    int spaceAround() const { return space_; }
    void setSpaceAround(int pixels);
    QColor surroundColor() const { return surround_; }
    void setSurroundColor(const QColor& color);
    QColor pageColor() const { return paper_; }
    void setPageColor(const QColor& color);

    // The scroll box around the page; a window may drive its scroll bars.
    QScrollArea* scrollBox() const { return scroll_; }

    QString status() const { return status_; }

    // Pages by absolute number, both included; 0 for the first or the last.
    struct PageRange {
        int from = 0;
        int to = 0;
    };
    // Ranges in the order they print; none for every page.
    using PageRanges = std::vector<PageRange>;

    // Asks for a printer, pages and copies in the platform's print dialog (the
    // default printer chosen; print to file proposing "<document>.pdf" in the
    // user's documents folder) and prints; the pages not yet produced are
    // produced on the way. False when the user cancels.
    bool print();
    // Prints the pages of the ranges through the CUPS scheduler (printPdf) as
    // one job: the job's name is the report's document name and its paper the
    // pages' unless `job` says otherwise. Throws PrinterError for a printer
    // fault.
    void print(PrintJob job, const PageRanges& ranges = {});
    // Asks for a file in a save dialog ("<document>.pdf" proposed) and writes
    // the whole report to it as PDF. False when the user cancels.
    bool exportToPdf();
    // Writes the pages of the ranges to a PDF file: all of it or, on failure,
    // nothing.
    void exportToPdf(const QString& path, const PageRanges& ranges = {});

    // The failure that stopped the last run, if it did.
    std::exception_ptr failure() const { return failure_; }

  signals:
    void pageChanged();
    void statusChanged();
    // pageCount() changed: pages produced, or forgotten by reset().
    void pageCountChanged();
    // A later page failed: the run has stopped; failure() holds why.
    void failed();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    class Canvas;

    void produceSlice();
    // Lays out the next page into the store; false once the run is complete.
    bool produceOne();
    const Page* sourcePage(int index);
    // The pages of the ranges for an output, produced on the way.
    PageSource rangeSource(const PageRanges& ranges);
    // Shows the page asked for once it exists; true when it did.
    bool showWanted();
    void stopWithFailure();
    void showPageAt(int index);
    void applyZoom();
    void render();
    void updateStatus();
    void setStatus(const QString& text);
    double fitPixelsPerMm() const;
    QSizeF paperSize() const;

    Report* report_ = nullptr;
    RunOptions options_;
    std::unique_ptr<Paginator> run_;
    PageStore store_;
    bool complete_ = false;
    std::exception_ptr failure_;
    // A page asked for but not produced yet (0-based), or -1.
    int wanted_ = -1;
    int shownIndex_ = -1;
    std::optional<Page> shown_;
    std::optional<Page> scratch_;  // a page unpacked for an output

    ZoomSetting zoomSetting_ = ZoomSetting::PageWidth;
    int zoomPercentage_ = 100;
    double pixelsPerMm_ = 96.0 / 25.4;
    int space_ = 30;
    QColor surround_;
    QColor paper_;

    QScrollArea* scroll_ = nullptr;
    Canvas* canvas_ = nullptr;
    QTimer timer_;
    QString status_;
};

}  // namespace velna::report
