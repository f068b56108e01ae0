#include "OutputFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velna::data {

namespace {

// Temporary files a termination signal has to take with it. The handler may
// only read plain memory and call unlink, so each name sits in a fixed slot
// that is armed once its text is complete and disarmed before it changes.
struct PendingSlot {
    std::atomic<int> state{0};  // 0 free, 1 being written, 2 armed
    char path[PATH_MAX]{};
};
constexpr int kPendingSlots = 16;
PendingSlot pendingSlots[kPendingSlots];

int armPending(const QString& path) {
    const QByteArray local = QFile::encodeName(path);
    if (local.size() >= PATH_MAX) {
        return -1;
    }
    for (int i = 0; i < kPendingSlots; ++i) {
        int expected = 0;
        if (pendingSlots[i].state.compare_exchange_strong(expected, 1)) {
            std::memcpy(pendingSlots[i].path, local.constData(),
                        static_cast<size_t>(local.size()) + 1);
            pendingSlots[i].state.store(2, std::memory_order_release);
            return i;
        }
    }
    // Without a slot the file is still removed on every ordinary way out.
    return -1;
}

void disarmPending(int slot) {
    if (slot >= 0) {
        pendingSlots[slot].state.store(1);
        pendingSlots[slot].path[0] = '\0';
        pendingSlots[slot].state.store(0, std::memory_order_release);
    }
}

extern "C" void removePendingAndDie(int signalNumber) {
    for (PendingSlot& slot : pendingSlots) {
        if (slot.state.load(std::memory_order_acquire) == 2) {
            ::unlink(slot.path);
        }
    }
    // The handler was reset on entry; the signal, held back until we return,
    // then ends the process the way its sender expects.
    ::raise(signalNumber);
}

constexpr int kHeldSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Holds the termination signals back while the targets are being replaced, so
// that a run ends either before its first rename or after its last one.
class HeldSignals {
  public:
    HeldSignals() {
        sigset_t held;
        sigemptyset(&held);
        for (int s : kHeldSignals) {
            sigaddset(&held, s);
        }
        pthread_sigmask(SIG_BLOCK, &held, &previous_);
    }
    ~HeldSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

  private:
    sigset_t previous_;
};

QString randomSuffix() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString suffix;
    for (int i = 0; i < 8; ++i) {
        suffix += QLatin1Char(letters[QRandomGenerator::global()->bounded(36)]);
    }
    return suffix;
}

const QString kTemporaryEnd = QStringLiteral(".velna-tmp");
const QString kBackupEnd = QStringLiteral(".velna-old");

// This host's name as a part of a file name: letters, digits and "-" only.
QString hostPart() {
    static const QString host = [] {
        char name[256] = {};
        ::gethostname(name, sizeof name - 1);
        QString part = QString::fromLocal8Bit(name).left(40);
        for (QChar& c : part) {
            if (!(c.isLetterOrNumber() && c.unicode() < 128)) {
                c = u'-';
            }
        }
        return part.isEmpty() ? QStringLiteral("host") : part;
    }();
    return host;
}

// The temporary files and backups that runs of this user on this host left
// beside `target` and whose process is gone: each name says which process
// wrote it, and only a process that no longer exists leaves its files to us.
void removeStaleTemporaries(const QString& target) {
    const QFileInfo info(target);
    const QString head = u'.' + info.fileName() + u'.' + hostPart() + u'.';
    const QDir folder = info.dir();
    const QStringList names = folder.entryList({head + u'*'}, QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        QString rest = name.mid(head.size());
        if (rest.endsWith(kTemporaryEnd)) {
            rest.chop(kTemporaryEnd.size());
        } else if (rest.endsWith(kBackupEnd)) {
            rest.chop(kBackupEnd.size());
        } else {
            continue;
        }
        // <pid>.<random>
        const QStringList parts = rest.split(u'.');
        bool ok = false;
        const qint64 pid = parts.size() == 2 ? parts[0].toLongLong(&ok) : 0;
        if (!ok || pid <= 0 || pid > INT_MAX || parts[1].size() != 8) {
            continue;
        }
        const QByteArray path = QFile::encodeName(folder.filePath(name));
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::getuid()) {
            continue;
        }
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) {
            continue;  // alive, or not ours to ask about
        }
        ::unlink(path.constData());
    }
}

// A new file beside `target`, created exclusively; its name in `path` and its
// signal slot in `slot`. The name is armed before the file exists, so that no
// moment is left in which a signal would find a file it does not know.
int createBeside(const QString& target, QString& path, int& slot) {
    const QFileInfo info(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = info.dir().filePath(u'.' + info.fileName() + u'.' + hostPart() + u'.' +
                                   QString::number(::getpid()) + u'.' + randomSuffix() +
                                   kTemporaryEnd);
        slot = armPending(path);
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            return fd;
        }
        const int e = errno;
        disarmPending(slot);
        slot = -1;
        if (e != EEXIST) {
            errno = e;
            return -1;
        }
    }
    return -1;
}

QString cannotWrite(const QString& target, int systemError) {
    return QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2")
        .arg(target, systemErrorText(systemError));
}

void syncFolderOf(const QString& path) {
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        // Some file systems cannot sync a folder; the rename is done either way.
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

FileError::FileError(const QString& message, int systemError)
    : std::runtime_error(message.toStdString()), message_(message), systemError_(systemError) {}

QString systemErrorText(int systemError) {
    switch (systemError) {
        case ENOSPC:
            return QStringLiteral("disco cheio");
        case EDQUOT:
            return QStringLiteral("cota de disco esgotada");
        case EFBIG:
            return QStringLiteral("arquivo maior do que o limite permitido");
        case EACCES:
        case EPERM:
            return QStringLiteral("permissão negada");
        case EROFS:
            return QStringLiteral("sistema de arquivos somente para leitura");
        case ENOENT:
            return QStringLiteral("arquivo ou pasta inexistente");
        case ENOTDIR:
            return QStringLiteral("uma parte do caminho não é uma pasta");
        case EISDIR:
            return QStringLiteral("é uma pasta");
        case EIO:
            return QStringLiteral("erro de entrada/saída no disco");
        case ENAMETOOLONG:
            return QStringLiteral("nome longo demais");
        default:
            return QString::fromLocal8Bit(std::strerror(systemError));
    }
}

// Writes through a buffer of its own straight to the descriptor, so that the
// errno of the first failure is kept for the message.
class OutputFile::Device : public QIODevice {
  public:
    explicit Device(int fd) : fd_(fd) { QIODevice::open(QIODevice::WriteOnly); }
    ~Device() override {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    bool isSequential() const override { return true; }
    int failure() const { return failure_; }

    // Writes what is buffered, syncs and closes; false with failure() set.
    bool finish() {
        if (fd_ < 0) {
            return failure_ == 0;
        }
        if (failure_ == 0) {
            drain();
        }
        if (failure_ == 0 && ::fsync(fd_) != 0) {
            failure_ = errno;
        }
        if (::close(fd_) != 0 && failure_ == 0) {
            failure_ = errno;
        }
        fd_ = -1;
        QIODevice::close();
        return failure_ == 0;
    }

  protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        if (failure_ != 0 || fd_ < 0) {
            return -1;
        }
        buffer_.append(data, size);
        if (buffer_.size() >= kChunk && !drain()) {
            return -1;
        }
        return size;
    }

  private:
    static constexpr qsizetype kChunk = 256 * 1024;

    bool drain() {
        qsizetype done = 0;
        while (done < buffer_.size()) {
            const ssize_t n = ::write(fd_, buffer_.constData() + done,
                                      static_cast<size_t>(buffer_.size() - done));
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                failure_ = errno;
                setErrorString(systemErrorText(failure_));
                buffer_.clear();
                return false;
            }
            done += n;
        }
        buffer_.clear();
        return true;
    }

    int fd_;
    int failure_ = 0;
    QByteArray buffer_;
};

namespace {

// The file a target names: a link's target, the link staying.
QString realTarget(const QString& target) {
    QString real = QFileInfo(target).absoluteFilePath();
    const QFileInfo info(real);
    if (info.isSymLink()) {
        real = info.exists() ? info.canonicalFilePath() : info.symLinkTarget();
    }
    return real;
}

}  // namespace

void checkOutputTarget(const QString& target) {
    const QString real = realTarget(target);
    struct stat st {};
    if (::stat(QFile::encodeName(real).constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            throw FileError(cannotWrite(target, EISDIR), EISDIR);
        }
        if (!S_ISREG(st.st_mode)) {
            const QString kind = S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)
                                     ? QStringLiteral("é um dispositivo")
                                 : S_ISFIFO(st.st_mode) ? QStringLiteral("é um FIFO (pipe)")
                                 : S_ISSOCK(st.st_mode) ? QStringLiteral("é um socket")
                                                        : QStringLiteral("não é um arquivo comum");
            throw FileError(
                QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2, não um arquivo "
                               "comum")
                    .arg(target, kind),
                EINVAL);
        }
        return;
    }
    const int e = errno;
    if (e != ENOENT) {
        throw FileError(cannotWrite(target, e), e);
    }
    const QString folder = QFileInfo(real).absolutePath();
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0) {
        const int f = errno;
        throw FileError(cannotWrite(target, f), f);
    }
    if (!S_ISDIR(st.st_mode)) {
        throw FileError(cannotWrite(target, ENOTDIR), ENOTDIR);
    }
}

OutputFile::OutputFile(const QString& target) : target_(target) {
    checkOutputTarget(target);
    const QString real = realTarget(target);
    removeStaleTemporaries(real);
    const int fd = createBeside(real, temporary_, slot_);
    if (fd < 0) {
        const int e = errno;
        temporary_.clear();
        throw FileError(cannotWrite(target_, e), e);
    }
    device_ = std::make_unique<Device>(fd);
    // A replaced file keeps who may read it.
    struct stat existing {};
    if (::stat(QFile::encodeName(real).constData(), &existing) == 0) {
        ::fchmod(fd, existing.st_mode & 07777);
    }
    real_ = real;
}

OutputFile::~OutputFile() {
    discard();
}

QIODevice& OutputFile::device() {
    return *device_;
}

void OutputFile::finish() {
    if (finished_) {
        return;
    }
    if (!device_ || !device_->finish()) {
        const int e = device_ ? device_->failure() : EBADF;
        throw FileError(cannotWrite(target_, e), e);
    }
    finished_ = true;
}

void OutputFile::commit() {
    commitTogether({this});
}

void OutputFile::discard() noexcept {
    if (!temporary_.isEmpty()) {
        device_.reset();
        ::unlink(QFile::encodeName(temporary_).constData());
        disarmPending(slot_);
        slot_ = -1;
        temporary_.clear();
    }
}

void commitTogether(std::initializer_list<OutputFile*> files) {
    for (OutputFile* f : files) {
        if (f->temporary_.isEmpty()) {
            throw FileError(
                QStringLiteral("O arquivo \"%1\" já foi gravado ou descartado.").arg(f->target_));
        }
        f->finish();
    }
    const HeldSignals held;
    struct Done {
        OutputFile* file;
        bool hadEarlier;  // the target existed before
        QString backup;   // the earlier target under another name, or empty
    };
    std::vector<Done> done;
    const auto undo = [&done] {
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            const QByteArray target = QFile::encodeName(it->file->real_);
            if (!it->backup.isEmpty()) {
                ::rename(QFile::encodeName(it->backup).constData(), target.constData());
            } else if (!it->hadEarlier) {
                ::unlink(target.constData());
            }
        }
    };
    for (OutputFile* f : files) {
        const QByteArray target = QFile::encodeName(f->real_);
        // A second name for the earlier file lets a later failure put it back;
        // where the file system has no hard links, there is nothing to put back.
        QString backup;
        const bool hadEarlier = ::access(target.constData(), F_OK) == 0;
        if (files.size() > 1 && hadEarlier) {
            backup = f->temporary_.chopped(kTemporaryEnd.size()) + kBackupEnd;
            if (::link(target.constData(), QFile::encodeName(backup).constData()) != 0) {
                backup.clear();
            }
        }
        if (::rename(QFile::encodeName(f->temporary_).constData(), target.constData()) != 0) {
            const int e = errno;
            if (!backup.isEmpty()) {
                ::unlink(QFile::encodeName(backup).constData());
            }
            undo();
            throw FileError(QStringLiteral("Não foi possível substituir o arquivo \"%1\": %2")
                                .arg(f->target_, systemErrorText(e)),
                            e);
        }
        done.push_back({f, hadEarlier, backup});
    }
    for (const Done& d : done) {
        if (!d.backup.isEmpty()) {
            ::unlink(QFile::encodeName(d.backup).constData());
        }
        disarmPending(d.file->slot_);
        d.file->slot_ = -1;
        d.file->temporary_.clear();
        syncFolderOf(d.file->real_);
    }
}

void removeOutputFilesOnSignals() {
    for (int s : kHeldSignals) {
        struct sigaction current {};
        sigaction(s, nullptr, &current);
        if (current.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = removePendingAndDie;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        sigaction(s, &action, nullptr);
    }
}

}  // namespace velna::data
