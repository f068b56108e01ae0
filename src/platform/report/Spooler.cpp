#include "Spooler.h"

#include "platform/data/OutputFile.h"

#include <QDir>
#include <QFile>
#include <QIODevice>

#include <cups/cups.h>
#include <cups/pwg.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace velna::report {

namespace {

using Clock = std::chrono::steady_clock;

// How long a connection to the scheduler may take before it counts as not
// answering.
constexpr int kConnectMs = 15000;
// How long a job is followed once accepted: a spooler that aborts a job does
// so as it starts it; what a printer does later is the printer's to tell.
constexpr auto kFollowTime = std::chrono::seconds(3);
constexpr auto kFollowSlice = std::chrono::milliseconds(40);
constexpr size_t kPiece = 256 * 1024;

QString quoted(const QString& printer) {
    return u'"' + printer + u'"';
}

// The default printer the user named for libcups (LPDEST, else PRINTER), or
// empty: with the scheduler away, the only name a message can give.
QString userDefault() {
    const QString lpdest = qEnvironmentVariable("LPDEST");
    if (!lpdest.isEmpty()) {
        return lpdest;
    }
    const QString printer = qEnvironmentVariable("PRINTER");
    return printer == QLatin1String("lp") ? QString() : printer;
}

PrinterError noScheduler(const QString& named) {
    const QString printer = named.isEmpty() ? userDefault() : named;
    return PrinterError(
        PrinterError::Kind::NoScheduler,
        printer.isEmpty()
            ? QStringLiteral("O serviço de impressão (CUPS) não está respondendo: não foi possível "
                             "imprimir na impressora padrão.")
            : QStringLiteral("O serviço de impressão (CUPS) não está respondendo: não foi possível "
                             "imprimir em %1.")
                  .arg(quoted(printer)));
}

// The message of a fault of a named printer; %1 is its name, quoted.
QString messageOf(PrinterError::Kind kind) {
    switch (kind) {
        case PrinterError::Kind::NotFound:
            return QStringLiteral("A impressora %1 não existe no serviço de impressão.");
        case PrinterError::Kind::Stopped:
            return QStringLiteral(
                "A impressora %1 está parada (desativada): nada foi enviado a ela.");
        case PrinterError::Kind::Rejecting:
            return QStringLiteral(
                "A impressora %1 não está aceitando trabalhos: nada foi enviado a ela.");
        case PrinterError::Kind::Aborted:
            return QStringLiteral(
                "O serviço de impressão abortou o trabalho enviado à impressora %1.");
        default:
            return QStringLiteral("Não foi possível imprimir em %1.");
    }
}

PrinterError fault(PrinterError::Kind kind, const QString& printer) {
    return PrinterError(kind, messageOf(kind).arg(quoted(printer)));
}

// The fault a refusal of the scheduler stands for.
PrinterError faultOf(ipp_status_t status, const QString& printer) {
    switch (status) {
        case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
            return noScheduler(printer);
        case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
            return fault(PrinterError::Kind::Rejecting, printer);
        case IPP_STATUS_ERROR_NOT_FOUND:
            return fault(PrinterError::Kind::NotFound, printer);
        default:
            return fault(PrinterError::Kind::Failed, printer);
    }
}

struct DestFree {
    void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
using Dest = std::unique_ptr<cups_dest_t, DestFree>;

struct HttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};
using Http = std::unique_ptr<http_t, HttpClose>;

struct InfoFree {
    void operator()(cups_dinfo_t* info) const { cupsFreeDestInfo(info); }
};
using Info = std::unique_ptr<cups_dinfo_t, InfoFree>;

struct IppDelete {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppDelete>;

QString nameOf(const cups_dest_t& dest) {
    QString name = QString::fromUtf8(dest.name);
    if (dest.instance != nullptr) {
        name += u'/' + QString::fromUtf8(dest.instance);
    }
    return name;
}

// A connection of our own to the scheduler the process is meant to use
// (CUPS_SERVER, client.conf), asked anew each time: never one a thread kept
// from an earlier print.
Http connectScheduler(const QString& printer) {
    Http http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                           kConnectMs, nullptr));
    if (!http) {
        throw noScheduler(printer);
    }
    return http;
}

// The printer, named or the default, with its state as the scheduler has it
// now; throws the fault that keeps it from taking a job.
Dest lookUp(http_t* http, const QString& printer) {
    const QByteArray name = printer.toUtf8();
    Dest dest(cupsGetNamedDest(http, printer.isEmpty() ? nullptr : name.constData(), nullptr));
    if (!dest) {
        const ipp_status_t status = cupsLastError();
        if (status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE) {
            throw noScheduler(printer);
        }
        if (printer.isEmpty()) {
            throw PrinterError(PrinterError::Kind::NoDefault,
                               QStringLiteral("Nenhuma impressora padrão instalada."));
        }
        throw faultOf(IPP_STATUS_ERROR_NOT_FOUND, printer);
    }
    const QString found = nameOf(*dest);
    const char* state = cupsGetOption("printer-state", dest->num_options, dest->options);
    if (state != nullptr && std::atoi(state) == IPP_PSTATE_STOPPED) {
        throw fault(PrinterError::Kind::Stopped, found);
    }
    const char* accepting =
        cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    if (accepting != nullptr && std::strcmp(accepting, "false") == 0) {
        throw fault(PrinterError::Kind::Rejecting, found);
    }
    return dest;
}

// The job's state now, or 0 when the scheduler does not say.
int jobState(http_t* http, int jobId) {
    Ipp request(ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES));
    const QByteArray uri = QByteArrayLiteral("ipp://localhost/jobs/") + QByteArray::number(jobId);
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr,
                 uri.constData());
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    static const char* const wanted[] = {"job-state"};
    ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 1,
                  nullptr, wanted);
    const Ipp response(cupsDoRequest(http, request.release(), "/"));
    if (!response) {
        return 0;
    }
    ipp_attribute_t* state = ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM);
    return state != nullptr ? ippGetInteger(state, 0) : 0;
}

// The PDF on its way to the spooler: an unnamed file in the temporary folder
// (removed by the system however the process ends), written straight to its
// descriptor so that a failure keeps the system's reason, in Portuguese.
class SpoolFile : public QIODevice {
  public:
    SpoolFile() {
        QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/velna-print-"));
        fd_ = ::open(pattern.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            // A file system without unnamed files: a named one, gone at once.
            pattern += "XXXXXX";
            fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
            if (fd_ >= 0) {
                ::unlink(pattern.constData());
            }
        }
        if (fd_ < 0) {
            throw ReportError(
                QStringLiteral("Não foi possível criar o arquivo temporário da impressão em "
                               "\"%1\": %2.")
                    .arg(QDir::tempPath(), data::systemErrorText(errno)));
        }
        QIODevice::open(QIODevice::WriteOnly);
    }
    ~SpoolFile() override { ::close(fd_); }
    SpoolFile(const SpoolFile&) = delete;
    SpoolFile& operator=(const SpoolFile&) = delete;

    bool isSequential() const override { return true; }
    int fd() const { return fd_; }
    qint64 size() const override { return written_; }

  protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override {
        qint64 done = 0;
        while (done < length) {
            const ssize_t n = ::write(fd_, data + done, static_cast<size_t>(length - done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                setErrorString(QStringLiteral("arquivo temporário da impressão: %1")
                                   .arg(data::systemErrorText(n < 0 ? errno : ENOSPC)));
                return -1;
            }
            done += n;
        }
        written_ += done;
        return done;
    }

  private:
    int fd_ = -1;
    qint64 written_ = 0;
};

}  // namespace

PrinterError::PrinterError(Kind kind, const QString& message) : ReportError(message), kind_(kind) {}

QString checkPrinter(const QString& printer) {
    return nameOf(*lookUp(connectScheduler(printer).get(), printer));
}

class PrintSpool::Impl {
  public:
    explicit Impl(PrintJob j) : job(std::move(j)) {}

    PrintJob job;
    QString printer;
    SpoolFile file;
};

PrintSpool::PrintSpool(PrintJob job) {
    const QString printer = checkPrinter(job.printer);
    d_ = std::make_unique<Impl>(std::move(job));
    d_->printer = printer;
}

PrintSpool::~PrintSpool() = default;

const QString& PrintSpool::printer() const {
    return d_->printer;
}

QIODevice& PrintSpool::device() {
    return d_->file;
}

int PrintSpool::submit(const std::function<void()>& checkpoint) {
    const QString& printer = d_->printer;
    const Http http = connectScheduler(printer);
    // The printer may have changed while the pages were made.
    const Dest dest = lookUp(http.get(), printer);
    const Info info(cupsCopyDestInfo(http.get(), dest.get()));
    if (!info) {
        throw faultOf(cupsLastError(), printer);
    }

    const QByteArray name = d_->job.name.toUtf8();
    cups_option_t* options = nullptr;
    int optionCount = 0;
    struct Options {
        int& count;
        cups_option_t*& options;
        ~Options() { cupsFreeOptions(count, options); }
    } freeOptions{optionCount, options};
    optionCount =
        cupsAddIntegerOption("copies", std::max(1, d_->job.copies), optionCount, &options);
    if (d_->job.paperMm.isValid() && !d_->job.paperMm.isEmpty()) {
        const pwg_media_t* media = pwgMediaForSize(qRound(d_->job.paperMm.width() * 100),
                                                   qRound(d_->job.paperMm.height() * 100));
        if (media != nullptr && media->pwg != nullptr) {
            optionCount = cupsAddOption("media", media->pwg, optionCount, &options);
        }
    }

    for (const auto& [option, value] : d_->job.options) {
        optionCount = cupsAddOption(option.constData(), value.constData(), optionCount, &options);
    }

    int jobId = 0;
    const ipp_status_t created = cupsCreateDestJob(http.get(), dest.get(), info.get(), &jobId,
                                                   name.constData(), optionCount, options);
    if (created > IPP_STATUS_OK_EVENTS_COMPLETE || jobId <= 0) {
        throw faultOf(created, printer);
    }

    // From here on a job exists: whatever stops the sending cancels it, over
    // a connection of its own (this one may be in the middle of a request).
    const auto cancelJob = [&] {
        const Http other(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(),
                                      1, kConnectMs, nullptr));
        if (other) {
            cupsCancelDestJob(other.get(), dest.get(), jobId);
        }
    };
    try {
        if (cupsStartDestDocument(http.get(), dest.get(), info.get(), jobId, name.constData(),
                                  CUPS_FORMAT_PDF, 0, nullptr, 1) != HTTP_STATUS_CONTINUE) {
            throw faultOf(cupsLastError(), printer);
        }
        std::vector<char> piece(kPiece);
        off_t offset = 0;
        for (;;) {
            if (checkpoint) {
                checkpoint();
            }
            const ssize_t n = ::pread(d_->file.fd(), piece.data(), piece.size(), offset);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                throw ReportError(QStringLiteral("Não foi possível ler o arquivo temporário da "
                                                 "impressão: %1.")
                                      .arg(data::systemErrorText(errno)));
            }
            if (n == 0) {
                break;
            }
            if (cupsWriteRequestData(http.get(), piece.data(), static_cast<size_t>(n)) !=
                HTTP_STATUS_CONTINUE) {
                throw faultOf(cupsLastError(), printer);
            }
            offset += n;
        }
        const ipp_status_t sent = cupsFinishDestDocument(http.get(), dest.get(), info.get());
        if (sent > IPP_STATUS_OK_EVENTS_COMPLETE) {
            throw faultOf(sent, printer);
        }
    } catch (...) {
        cancelJob();
        throw;
    }

    if (accepted) {
        accepted(jobId);
    }

    // The spooler has the job; it aborts one it cannot print as it starts it.
    const Clock::time_point until = Clock::now() + kFollowTime;
    for (;;) {
        const int state = jobState(http.get(), jobId);
        if (state == IPP_JSTATE_COMPLETED) {
            break;
        }
        if (state == IPP_JSTATE_ABORTED || state == IPP_JSTATE_CANCELED) {
            throw fault(PrinterError::Kind::Aborted, printer);
        }
        if (Clock::now() >= until) {
            break;
        }
        if (checkpoint) {
            try {
                checkpoint();
            } catch (...) {
                cancelJob();
                throw;
            }
        }
        std::this_thread::sleep_for(kFollowSlice);
    }
    return jobId;
}

}  // namespace velna::report
