#pragma once

#include "Errors.h"

#include <QByteArray>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QIODevice;

namespace velna::report {

// What a print job asks of the spooler, as a print dialog chooses it: the
// printer (empty: the user's default printer), the job's name, the copies,
// and what else the dialog leaves to the print service.
// The paper is the pages' own (media sent with the job); which pages print is
// the document's, never a page range the spooler would have to apply.
struct PrintJob {
    QString printer;
    QString name;
    int copies = 1;
    QSizeF paperMm;
    // Further job attributes as a dialog chose them ("sides", "number-up"...).
    std::vector<std::pair<QByteArray, QByteArray>> options;
};

// A fault of the printer or of the print service, said in Portuguese and
// naming the printer; the job sent nothing that will print.
class PrinterError : public ReportError {
  public:
    enum class Kind {
        NoDefault,    // no printer named and no default printer
        NotFound,     // no such printer
        NoScheduler,  // the print service does not answer
        Stopped,      // the queue is stopped (disabled)
        Rejecting,    // the queue does not accept jobs
        Aborted,      // the spooler aborted or cancelled the job
        Failed,       // any other refusal
    };
    PrinterError(Kind kind, const QString& message);
    Kind kind() const { return kind_; }

  private:
    Kind kind_;
};

// The printer's name as the scheduler knows it (the user's default printer's
// when `printer` is empty), when it can take a job now; throws PrinterError
// otherwise. Cheap: a program checks its printer with it before any work.
QString checkPrinter(const QString& printer);

// A print job on its way to the CUPS scheduler, as a finished document: the
// pages go into an unnamed temporary file (device()), and submit() hands the
// whole file to the scheduler as one job. A spool dropped before submit()
// sends nothing: the scheduler never hears of the job.
//
// The printer is looked up and checked when the spool is made, so that a
// printer fault is told before the pages are produced, and again by the
// scheduler when the job is created.
class PrintSpool {
  public:
    // Throws PrinterError when the printer cannot take the job now, and
    // ReportError when no temporary file can be made.
    explicit PrintSpool(PrintJob job);
    ~PrintSpool();
    PrintSpool(const PrintSpool&) = delete;
    PrintSpool& operator=(const PrintSpool&) = delete;

    // The printer's name as the scheduler knows it (the default printer's
    // when none was named).
    const QString& printer() const;
    // Where the PDF goes; read back by submit().
    QIODevice& device();

    // Sends the finished document as one job and follows it for a moment,
    // so that a job the spooler aborts at once is told. `checkpoint` runs
    // between the pieces sent and while the job is followed; when it throws,
    // the job is cancelled in the scheduler (before any sheet: the scheduler
    // prints no document it has not received whole) and the exception goes on.
    // Returns the job's id. Throws PrinterError for a refusal or an abort,
    // ReportError when the temporary file cannot be read back.
    int submit(const std::function<void()>& checkpoint = {});

    // Called once the scheduler has accepted the whole document, with the
    // job's id, before the job is followed.
    std::function<void(int)> accepted;

  private:
    class Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace velna::report
