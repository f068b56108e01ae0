#include "PageViewer.h"

#include "Errors.h"
#include "Model.h"
#include "Render.h"

#include "platform/data/OutputFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QPageRanges>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrinter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>

namespace velna::report {

namespace {

// How long one slice of production may hold the event loop: short enough that
// typing and scrolling stay smooth, long enough that the run is not mostly
// waiting for its turn.
constexpr int kSliceMs = 25;

QString fileNameFor(const QString& documentName) {
    QString name = documentName.trimmed();
    for (QChar& c : name) {
        if (QStringLiteral("/\\:*?\"<>|").contains(c) || c.unicode() < 32) {
            c = u'_';
        }
    }
    return (name.isEmpty() ? QStringLiteral("relatorio") : name) + QStringLiteral(".pdf");
}

// The options Qt's print dialog leaves to CUPS, as name and value after each
// other: the key of its CUPS print engine's property for them.
const auto kCupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);

QByteArray sidesOf(QPrinter::DuplexMode duplex) {
    switch (duplex) {
        case QPrinter::DuplexLongSide:
        case QPrinter::DuplexAuto:
            return "two-sided-long-edge";
        case QPrinter::DuplexShortSide:
            return "two-sided-short-edge";
        default:
            return "one-sided";
    }
}

}  // namespace

// The page as a picture with the surround around it.
class PageViewer::Canvas : public QWidget {
  public:
    explicit Canvas(PageViewer& viewer) : QWidget(nullptr), viewer_(viewer) {
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    void setImage(QImage image) {
        image_ = std::move(image);
        const QSizeF logical = image_.isNull() ? QSizeF() : image_.deviceIndependentSize();
        const int space = viewer_.spaceAround();
        resize(qCeil(logical.width()) + 2 * space, qCeil(logical.height()) + 2 * space);
        update();
    }
    const QImage& image() const { return image_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), viewer_.surroundColor());
        if (!image_.isNull()) {
            const int space = viewer_.spaceAround();
            painter.drawImage(QPoint(space, space), image_);
        }
    }

  private:
    PageViewer& viewer_;
    QImage image_;
};

PageViewer::PageViewer(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    surround_ = palette().color(QPalette::Dark);
    paper_ = palette().color(QPalette::Base);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("scrollBox"));
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll_->setWidgetResizable(false);
    scroll_->viewport()->setAutoFillBackground(true);
    canvas_ = new Canvas(*this);
    scroll_->setWidget(canvas_);
    setSurroundColor(surround_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_);

    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, &PageViewer::produceSlice);
}

PageViewer::~PageViewer() {
    timer_.stop();
}

void PageViewer::setReport(Report* report, RunOptions options) {
    reset();
    report_ = report;
    options_ = std::move(options);
}

void PageViewer::reset() {
    timer_.stop();
    run_.reset();
    const bool hadPages = store_.count() > 0;
    store_.clear();
    complete_ = false;
    failure_ = nullptr;
    wanted_ = -1;
    shown_.reset();
    scratch_.reset();
    const bool hadPage = shownIndex_ >= 0;
    shownIndex_ = -1;
    canvas_->setImage(QImage());
    setStatus(QString());
    if (hadPage) {
        emit pageChanged();
    }
    if (hadPages) {
        emit pageCountChanged();
    }
}

void PageViewer::generate() {
    reset();
    if (report_ == nullptr) {
        throw ReportError(QStringLiteral("Nenhum relatório para visualizar."));
    }
    run_ = std::make_unique<Paginator>(*report_, options_);
    try {
        produceOne();
        showPageAt(0);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        reset();
        failure_ = failure;
        throw;
    }
    if (!complete_) {
        timer_.start();
    }
    updateStatus();
}

bool PageViewer::complete() const {
    return complete_;
}

int PageViewer::pagesProduced() const {
    return run_ ? run_->pagesDone() : store_.count();
}

const Page* PageViewer::currentPage() const {
    return shown_ ? &*shown_ : nullptr;
}

Page PageViewer::producedPage(int index) const {
    return index == shownIndex_ && shown_ ? *shown_ : store_.page(index);
}

bool PageViewer::produceOne() {
    if (complete_ || !run_) {
        return false;
    }
    const int index = store_.count();
    const Page* page = run_->page(index);
    if (page == nullptr) {
        complete_ = true;
        // The engine's state is no longer needed; its pages are all stored.
        run_.reset();
        return false;
    }
    store_.add(*page);
    run_->releasePagesBefore(index + 1);
    emit pageCountChanged();
    return true;
}

void PageViewer::produceSlice() {
    // A timer slot: nothing may escape into the event loop.
    try {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < kSliceMs) {
            const bool more = produceOne();
            if (showWanted() || !more) {
                break;
            }
        }
        if (complete_) {
            timer_.stop();
        }
        updateStatus();
    } catch (...) {
        failure_ = std::current_exception();
        stopWithFailure();
    }
}

bool PageViewer::showWanted() {
    if (wanted_ < 0 || (wanted_ >= store_.count() && !complete_)) {
        return false;
    }
    const int index = std::min(wanted_, store_.count() - 1);
    wanted_ = -1;
    showPageAt(index);
    return true;
}

void PageViewer::stopWithFailure() {
    timer_.stop();
    run_.reset();
    wanted_ = -1;
    setStatus(QStringLiteral("Falha ao gerar a página %1.").arg(store_.count() + 1));
    emit failed();
}

const Page* PageViewer::sourcePage(int index) {
    if (index < 0) {
        return nullptr;
    }
    try {
        while (index >= store_.count() && produceOne()) {
        }
    } catch (...) {
        failure_ = std::current_exception();
        stopWithFailure();
        std::rethrow_exception(failure_);
    }
    if (index >= store_.count()) {
        return nullptr;
    }
    if (index == shownIndex_ && shown_) {
        return &*shown_;
    }
    scratch_ = store_.page(index);
    return &*scratch_;
}

void PageViewer::gotoPage(int pageNo) {
    if (store_.count() == 0) {
        return;
    }
    const int index = std::max(pageNo, 1) - 1;
    if (index < store_.count()) {
        wanted_ = -1;
        showPageAt(index);
    } else if (complete_ || !timer_.isActive()) {
        wanted_ = -1;
        showPageAt(store_.count() - 1);
    } else {
        // Shown as soon as the run gets there; the status tells how far it is.
        wanted_ = index;
        updateStatus();
    }
}

void PageViewer::firstPage() {
    gotoPage(1);
}

void PageViewer::priorPage() {
    gotoPage(absolutePageNo() - 1);
}

void PageViewer::nextPage() {
    gotoPage((wanted_ >= 0 ? wanted_ + 1 : absolutePageNo()) + 1);
}

void PageViewer::lastPage() {
    gotoPage(INT_MAX);
}

void PageViewer::showPageAt(int index) {
    const bool changed = index != shownIndex_;
    shown_ = store_.page(index);
    shownIndex_ = index;
    applyZoom();
    render();
    if (changed) {
        scroll_->verticalScrollBar()->setValue(0);
        emit pageChanged();
    }
    updateStatus();
}

QSizeF PageViewer::paperSize() const {
    if (shown_) {
        return shown_->size;
    }
    return report_ != nullptr ? report_->pageSetup.paperSize() : QSizeF(210, 297);
}

double PageViewer::fitPixelsPerMm() const {
    const QSizeF paper = paperSize();
    const QSize area = scroll_->maximumViewportSize();
    // A pixel less than the room: the page's picture is rounded up to whole pixels.
    const double w = std::max(1, area.width() - 2 * space_ - 1);
    const double h = std::max(1, area.height() - 2 * space_ - 1);
    double k = 0;
    if (zoomSetting_ == ZoomSetting::WholePage) {
        k = std::min(w / paper.width(), h / paper.height());
    } else {
        k = w / paper.width();
        // A page taller than the box brings a vertical scroll bar, which takes
        // its width from the page.
        if (paper.height() * k + 2 * space_ > area.height()) {
            const int bar = scroll_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                                          scroll_->verticalScrollBar());
            k = std::max(1.0, w - bar) / paper.width();
        }
    }
    return std::max(k, 0.05);
}

void PageViewer::applyZoom() {
    if (zoomSetting_ == ZoomSetting::Percentage) {
        pixelsPerMm_ = logicalDpiX() / 25.4 * zoomPercentage_ / 100.0;
    } else {
        pixelsPerMm_ = fitPixelsPerMm();
    }
}

void PageViewer::render() {
    if (!shown_) {
        canvas_->setImage(QImage());
        return;
    }
    const double ratio = devicePixelRatioF();
    QImage image = pageImage(*shown_, pixelsPerMm_ * 25.4 * ratio, paper_);
    image.setDevicePixelRatio(ratio);
    canvas_->setImage(std::move(image));
}

void PageViewer::setZoomSetting(ZoomSetting setting) {
    zoomSetting_ = setting;
    applyZoom();
    render();
}

void PageViewer::setZoomPercentage(int percent) {
    zoomPercentage_ = std::clamp(percent, 1, 1000);
    zoomSetting_ = ZoomSetting::Percentage;
    applyZoom();
    render();
}

void PageViewer::setSpaceAround(int pixels) {
    space_ = std::max(0, pixels);
    applyZoom();
    render();
}

void PageViewer::setSurroundColor(const QColor& color) {
    surround_ = color;
    QPalette p = scroll_->viewport()->palette();
    p.setColor(QPalette::Window, color);
    scroll_->viewport()->setPalette(p);
    canvas_->update();
}

void PageViewer::setPageColor(const QColor& color) {
    paper_ = color;
    render();
}

void PageViewer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (zoomSetting_ != ZoomSetting::Percentage) {
        const double before = pixelsPerMm_;
        applyZoom();
        if (std::abs(before - pixelsPerMm_) > 1e-9) {
            render();
        }
    }
}

void PageViewer::updateStatus() {
    if (store_.count() == 0) {
        return;
    }
    if (!complete_ && run_) {
        setStatus(QStringLiteral("Gerando página %1...").arg(store_.count() + 1));
    } else if (complete_) {
        setStatus(QStringLiteral("Página %1 de %2").arg(absolutePageNo()).arg(store_.count()));
    }
}

void PageViewer::setStatus(const QString& text) {
    if (text != status_) {
        status_ = text;
        emit statusChanged();
    }
}

bool PageViewer::print() {
    QPrinter printer(QPrinter::HighResolution);
    if (report_ != nullptr) {
        printer.setDocName(report_->documentName);
    }
    QPrintDialog dialog(&printer, this);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, shownIndex_ >= 0);
    dialog.setMinMax(1, complete_ ? std::max(1, store_.count()) : 9999);
    // Print to file proposes "<document>.pdf" in the user's documents
    // folder; the default printer stays the one chosen.
    if (auto* file = dialog.findChild<QLineEdit*>(QStringLiteral("filename"))) {
        file->setText(QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                          .filePath(fileNameFor(printer.docName())));
    }
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    PageRanges ranges;
    if (printer.printRange() == QPrinter::CurrentPage) {
        ranges = {{absolutePageNo(), absolutePageNo()}};
    } else if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        ranges = {{printer.fromPage(), printer.toPage()}};
    }
    PrintJob job;
    // What the dialog leaves to the print service (a list of pages typed in
    // its "Pages" field, the page set, pages per sheet): the list of pages is
    // applied here, as any range, the rest goes with the job.
    const QStringList cups = printer.printEngine()->property(kCupsOptions).toStringList();
    for (qsizetype i = 0; i + 1 < cups.size(); i += 2) {
        if (cups.at(i) == QLatin1String("page-ranges")) {
            ranges.clear();
            for (const QPageRanges::Range& r :
                 QPageRanges::fromString(cups.at(i + 1)).toRangeList()) {
                ranges.push_back({r.from, r.to});
            }
        } else {
            job.options.emplace_back(cups.at(i).toUtf8(), cups.at(i + 1).toUtf8());
        }
    }
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        exportToPdf(printer.outputFileName(), ranges);
        return true;
    }
    job.printer = printer.printerName();
    job.copies = printer.copyCount();
    job.options.emplace_back("sides", sidesOf(printer.duplex()));
    print(job, ranges);
    return true;
}

PageSource PageViewer::rangeSource(const PageRanges& ranges) {
    if (store_.count() == 0) {
        generate();
    }
    // Output index to page index, range after range.
    return [this, ranges, range = size_t(0), start = 0](int i) mutable -> const Page* {
        if (ranges.empty()) {
            return sourcePage(i);
        }
        while (range < ranges.size()) {
            const int from = std::max(ranges[range].from, 1) - 1;
            const int to = ranges[range].to > 0 ? ranges[range].to - 1 : INT_MAX;
            const int index = from + (i - start);
            if (index <= to) {
                if (const Page* page = sourcePage(index)) {
                    return page;
                }
            }
            start = i;  // this range is done: the next begins at this output page
            ++range;
        }
        return nullptr;
    };
}

void PageViewer::print(PrintJob job, const PageRanges& ranges) {
    if (job.name.isEmpty() && report_ != nullptr) {
        job.name = report_->documentName;
    }
    if (!job.paperMm.isValid()) {
        job.paperMm = paperSize();
    }
    PdfOptions options;
    options.title = job.name;
    // The window keeps painting while the job is sent and followed.
    printPdf(rangeSource(ranges), job, options,
             [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    showWanted();
    updateStatus();
}

bool PageViewer::exportToPdf() {
    QFileDialog dialog(this, QStringLiteral("Exportar para PDF"));
    dialog.setObjectName(QStringLiteral("exportDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("PDF (*.pdf)"));
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.selectFile(fileNameFor(report_ != nullptr ? report_->documentName : QString()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return false;
    }
    exportToPdf(dialog.selectedFiles().constFirst());
    return true;
}

void PageViewer::exportToPdf(const QString& path, const PageRanges& ranges) {
    const PageSource pages = rangeSource(ranges);
    PdfOptions options;
    options.title = report_ != nullptr ? report_->documentName : QString();
    // Nothing reaches the path until the whole file is written and synced.
    try {
        data::OutputFile file(path);
        writePdf(pages, file.device(), options);
        file.commit();
    } catch (const data::FileError& e) {
        throw ReportError(e.message());
    }
    showWanted();
    updateStatus();
}

}  // namespace velna::report
