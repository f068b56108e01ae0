/*
 * Writes files through OutputFile in a temporary directory of each test's own, then reads the
 * directory back. Constructing one checks the target and opens a temporary file beside it, device
 * takes the bytes, and commit puts them in the target's place; without commit the target stays as
 * it was. commitTogether does this for several files, all or none. The other tests bring about
 * failures with POSIX means: a file-size limit, a folder in the way, special files and leftovers
 * of ended processes.
 */
#include "platform/data/OutputFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

#include <cstring>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velna::data {
namespace {

// The marker keeps a file that can't be opened apart from an empty one.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The ASSERT leaves only this helper when it fails; the calling test runs on. The file is flushed
// and closed when f goes out of scope.
void put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Hidden entries are listed because the temporary names begin with a dot. FIFOs and sockets are
// left out, as that takes QDir::System.
QStringList entries(const QTemporaryDir& dir) {
    return QDir(dir.path())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A file-size limit for this process, lifted again afterwards: a write beyond
// it fails with EFBIG as a full disk fails with ENOSPC.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &previous_);
        // SIGXFSZ ends the process by default. It has to be ignored for the write to return EFBIG
        // instead.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous_;
        // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the
        // soft one again without privileges.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

  private:
    rlimit previous_{};
    void (*previousHandler_)(int);
};

TEST(OutputFile, TheTargetChangesOnlyOnCommitAndNothingElseIsLeft) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("mapa.pdf"));
    put(target, "anterior");
    // Who may read a replaced file stays as it was.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    const QFile::Permissions permissions = QFile::permissions(target);
    {
        OutputFile out(target);
        out.device().write("novo");
        // finish ends the writing but doesn't touch the target; only commit does.
        out.finish();
        EXPECT_EQ(contents(target), "anterior");
        EXPECT_EQ(entries(dir).size(), 2);  // the target and the file being written
        out.commit();
    }
    EXPECT_EQ(contents(target), "novo");
    EXPECT_EQ(entries(dir), QStringList{QStringLiteral("mapa.pdf")});
    // The new content arrives in another file, so the permissions of the earlier one have to be
    // carried over to it.
    EXPECT_EQ(QFile::permissions(target), permissions);

    {
        // Leaving the scope without commit removes the temporary file.
        OutputFile dropped(target);
        dropped.device().write("descartado");
    }
    EXPECT_EQ(contents(target), "novo");
    EXPECT_EQ(entries(dir), QStringList{QStringLiteral("mapa.pdf")});
}

TEST(OutputFile, ALinkedTargetReplacesTheFileItNames) {
    QTemporaryDir dir;
    const QString real = dir.filePath(QStringLiteral("real.csv"));
    const QString link = dir.filePath(QStringLiteral("link.csv"));
    put(real, "anterior");
    ASSERT_TRUE(QFile::link(real, link));
    OutputFile out(link);
    out.device().write("novo");
    out.commit();
    // Replacing the path as given would have turned the link into a plain file and left real.csv
    // with its old content.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contents(real), "novo");
}

TEST(OutputFile, AWriteBeyondTheRoomLeftFailsWithItsReasonAndKeepsTheEarlierFile) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("mapa.csv"));
    put(target, "anterior");
    try {
        // The limit is 65536 bytes and the loop writes 1000000, so the write fails on the way.
        // Declared before out, the limit still holds while out is destroyed, and it is lifted
        // before the catch block runs.
        const FileSizeLimit limit(64 * 1024);
        OutputFile out(target);
        const QByteArray line(1000, 'x');
        for (int i = 0; i < 1000; ++i) {
            out.device().write(line);  // a writer that ignores failures, as QPdfWriter does
        }
        // The loop looks at no result, so the failure has to surface here at the latest, still
        // with the error of the write that failed.
        out.commit();
        FAIL() << "expected the write to fail";
    } catch (const FileError& e) {
        EXPECT_EQ(e.systemError(), EFBIG);
        EXPECT_TRUE(e.message().contains(target)) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(systemErrorText(EFBIG))) << e.message().toStdString();
    }
    EXPECT_EQ(contents(target), "anterior");
    EXPECT_EQ(entries(dir), QStringList{QStringLiteral("mapa.csv")});
}

TEST(OutputFile, FilesCommittedTogetherAllChangeOrNoneDoes) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("mapa.pdf"));
    const QString csv = dir.filePath(QStringLiteral("mapa.csv"));
    put(pdf, "pdf anterior");
    put(csv, "csv anterior");

    // The second target turns into a folder after its file was begun: its
    // rename fails after the first one succeeded, which is put back.
    {
        OutputFile first(pdf);
        OutputFile second(csv);
        first.device().write("pdf novo");
        second.device().write("csv novo");
        // A file can't be renamed over a folder, and the entry inside keeps the folder from being
        // replaced as an empty one.
        ASSERT_TRUE(QFile::remove(csv));
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("mapa.csv/ocupado")));
        EXPECT_THROW(commitTogether({&first, &second}), FileError);
    }
    EXPECT_EQ(contents(pdf), "pdf anterior");
    // The mapa.csv listed here is the folder. Neither the temporary files nor a saved copy of the
    // earlier PDF remain.
    EXPECT_EQ(entries(dir), (QStringList{QStringLiteral("mapa.csv"), QStringLiteral("mapa.pdf")}));

    // With the folder gone and the file back, the same pair of targets can be committed without
    // hindrance.
    ASSERT_TRUE(QDir(csv).removeRecursively());
    put(csv, "csv anterior");
    {
        OutputFile first(pdf);
        OutputFile second(csv);
        first.device().write("pdf novo");
        second.device().write("csv novo");
        commitTogether({&first, &second});
    }
    EXPECT_EQ(contents(pdf), "pdf novo");
    EXPECT_EQ(contents(csv), "csv novo");
    EXPECT_EQ(entries(dir), (QStringList{QStringLiteral("mapa.csv"), QStringLiteral("mapa.pdf")}));
}

TEST(OutputFile, AFolderOrAMissingFolderIsRefusedAtOnce) {
    QTemporaryDir dir;
    // The first target is a folder itself, the second lies in a folder that doesn't exist. Both
    // are refused by the constructor, before a byte is written.
    for (const QString& target : {dir.path(), dir.filePath(QStringLiteral("sem-pasta/mapa.pdf"))}) {
        EXPECT_THROW(OutputFile{target}, FileError) << target.toStdString();
    }
    EXPECT_TRUE(entries(dir).isEmpty());
}

// What exists at the target and is no regular file stays as it was: nothing
// is created beside it and the refusal names what it is.
TEST(OutputFile, ATargetThatIsNoRegularFileIsRefusedAndLeftAsItIs) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo.pdf"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString socketPath = dir.filePath(QStringLiteral("socket.pdf"));
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed, and copying one byte less than its size keeps the final zero.
    std::strncpy(address.sun_path, QFile::encodeName(socketPath).constData(),
                 sizeof address.sun_path - 1);
    // bind is what creates the socket file; nothing has to listen on it.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const QString device = dir.filePath(QStringLiteral("device.pdf"));
    // The target here is a link, so its kind is that of the character device it leads to.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), device));
    struct Case {
        QString target;
        const char* says;
    };
    // Each word is the part of the message that tells what stands at the target.
    const Case cases[] = {{fifo, "FIFO"},
                          {socketPath, "socket"},
                          {device, "dispositivo"},
                          {dir.path(), "pasta"},
                          {dir.filePath(QStringLiteral("sem-pasta/x.pdf")), "inexistente"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        // The check on its own and the constructor must refuse the same targets with the same kind
        // of message.
        for (const bool construct : {false, true}) {
            try {
                if (construct) {
                    OutputFile out(c.target);
                } else {
                    checkOutputTarget(c.target);
                }
                ADD_FAILURE() << "the target was taken";
            } catch (const FileError& e) {
                EXPECT_TRUE(e.message().contains(QLatin1String(c.says)))
                    << e.message().toStdString();
                EXPECT_TRUE(e.message().contains(c.target)) << e.message().toStdString();
            }
        }
    }
    ::close(sock);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // stat follows the link, so this looks at /dev/null itself: it must still be a device and not
    // a regular file put in its place.
    ASSERT_EQ(::stat(QFile::encodeName(device).constData(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    // QDir::System is needed to see the FIFO and the socket, which the entries helper leaves out.
    EXPECT_EQ(QDir(dir.path())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDir::Name),
              (QStringList{QStringLiteral("device.pdf"), QStringLiteral("fifo.pdf"),
                           QStringLiteral("socket.pdf")}));
}

// The pid of a process that has ended.
pid_t deadProcess() {
    // The child leaves through _exit, so none of the exit handlers copied from the test process
    // run in it. waitpid then reaps it; until then its pid would still belong to a zombie.
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    return child;
}

// A run killed outright leaves its temporary file; the next one to the same
// target removes it, and only what it can tell was left by a dead run of ours.
TEST(OutputFile, TemporaryFilesOfDeadRunsAreRemovedByTheNextOne) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("mapa.pdf"));
    put(target, "anterior");
    // This host's part of the names, as the first file written shows it.
    QString host;
    {
        OutputFile probe(target);
        for (const QString& name : entries(dir)) {
            if (name.startsWith(QStringLiteral(".mapa.pdf."))) {
                // The name begins with a dot, so section 0 is empty, 1 and 2 are mapa and pdf, and
                // 3 is the host. This holds only while the host part has no dot itself.
                host = name.section(u'.', 3, 3);
            }
        }
    }
    ASSERT_FALSE(host.isEmpty());
    const QString dead = QString::number(deadProcess());
    const QString alive = QString::number(::getpid());
    // Both suffixes count as leftovers when target and host match and the process has ended.
    const QStringList stale{
        QStringLiteral(".mapa.pdf.%1.%2.abcdefgh.velna-tmp").arg(host, dead),
        QStringLiteral(".mapa.pdf.%1.%2.abcdefgh.velna-old").arg(host, dead),
    };
    // Each of these names fails one condition for removal, named beside it, and so must survive.
    const QStringList kept{
        QStringLiteral(".mapa.pdf.%1.%2.zyxwvuts.velna-tmp").arg(host, alive),      // running
        QStringLiteral(".mapa.pdf.outra-maquina.%1.abcdefgh.velna-tmp").arg(dead),  // elsewhere
        QStringLiteral(".mapa.csv.%1.%2.abcdefgh.velna-tmp").arg(host, dead),   // another target
        QStringLiteral(".mapa.pdf.%1.%2.abcdefgh.notas").arg(host, dead),       // not ours
        QStringLiteral(".mapa.pdf.%1.x%2.abcdefgh.velna-tmp").arg(host, dead),  // no process id
    };
    for (const QString& name : stale + kept) {
        put(dir.filePath(name), "sobra");
    }
    {
        OutputFile out(target);
        out.device().write("novo");
        out.commit();
    }
    // entries returns its names sorted, so the expected list is sorted as well.
    QStringList expected = kept;
    expected << QStringLiteral("mapa.pdf");
    expected.sort();
    EXPECT_EQ(entries(dir), expected);
    EXPECT_EQ(contents(target), "novo");
}

}  // namespace
}  // namespace velna::data
