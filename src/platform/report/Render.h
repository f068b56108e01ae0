#pragma once

#include "Page.h"
#include "Spooler.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <functional>

class QIODevice;
class QPainter;

namespace velna::report {

class Paginator;

// Draws a page on any painter whose origin is the paper's top-left corner, at
// `pixelsPerMm` device pixels per millimetre. Font sizes follow the device's
// own resolution, which must therefore match (25.4 × pixelsPerMm dots per inch):
// true of images made by pageImage, of PDF writers and of printers.
void paintPage(QPainter& painter, const Page& page, double pixelsPerMm);

// A page as a picture at `dpi` dots per inch (96 is 100 % on a usual screen),
// on paper of the given colour.
QImage pageImage(const Page& page, double dpi = 96.0, const QColor& paper = Qt::white);

struct PdfOptions {
    QString title;  // empty: the report's document name
    QString creator;
    int resolution = 1200;
    // Let pages go once written, for a run made only for the file.
    bool releasePages = false;
};

// Writes every page of the run as a PDF to an open device, fonts embedded as
// subsets; produces the pages still missing. Throws ReportError when the device
// refuses the bytes; what a buffering device holds back until it is flushed is
// the device's to report.
void writePdf(Paginator& pages, QIODevice& device, const PdfOptions& options = {});

// The same to a file, written whole or not at all: a failure (a full disk, an
// error while the pages are produced) leaves an earlier file as it was. Throws
// ReportError when the file cannot be written, with the system's reason.
void writePdf(Paginator& pages, const QString& path, const PdfOptions& options = {});

// Pages for an output by 0-based index, null past the last; a page returned
// stays valid until the next call. For output from something other than a
// run's own paginator, such as the pages a viewer keeps.
using PageSource = std::function<const Page*(int index)>;

// Writes the pages to a PDF on `device` (open for writing), under `options.title`.
void writePdf(const PageSource& pages, QIODevice& device, const PdfOptions& options);

// Prints the pages through the CUPS scheduler: the PDF writer writes them into
// a print spool (Spooler.h), which hands the finished document to the printer
// as one job; `written` is told of each page once written. A printer fault
// is thrown (PrinterError) before any page is produced when the printer
// cannot take the job, and after, when the scheduler refuses or aborts it; a
// failure or a `checkpoint` that throws while the pages are produced sends
// nothing, one that throws while the document is sent cancels the job before
// any sheet. Returns the job's id.
int printPdf(const PageSource& pages, const PrintJob& job, const PdfOptions& options,
             const std::function<void()>& checkpoint = {},
             const std::function<void(int)>& written = {});

}  // namespace velna::report
