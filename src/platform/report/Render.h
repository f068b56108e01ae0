#pragma once

#include "Page.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <functional>

class QIODevice;
class QPainter;
class QPrinter;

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
// Prints the pages on a printer the caller has set up, under the printer's
// document name.
void printPages(const PageSource& pages, QPrinter& printer);

// Prints every page on a printer the caller has set up (printer, copies,
// range are the caller's); the pages fill the paper, margins included.
void printPages(Paginator& pages, QPrinter& printer);

// Prints on the system's default printer under the report's document name.
// Throws ReportError when there is no printer.
void printOnDefaultPrinter(Paginator& pages);

}  // namespace velna::report
