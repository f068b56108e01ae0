#include "platform/data/OutputFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

#include <sys/resource.h>

namespace velna::data {
namespace {

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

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
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous_;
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
        out.finish();
        EXPECT_EQ(contents(target), "anterior");
        EXPECT_EQ(entries(dir).size(), 2);  // the target and the file being written
        out.commit();
    }
    EXPECT_EQ(contents(target), "novo");
    EXPECT_EQ(entries(dir), QStringList{QStringLiteral("mapa.pdf")});
    EXPECT_EQ(QFile::permissions(target), permissions);

    {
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
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contents(real), "novo");
}

TEST(OutputFile, AWriteBeyondTheRoomLeftFailsWithItsReasonAndKeepsTheEarlierFile) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("mapa.csv"));
    put(target, "anterior");
    try {
        const FileSizeLimit limit(64 * 1024);
        OutputFile out(target);
        const QByteArray line(1000, 'x');
        for (int i = 0; i < 1000; ++i) {
            out.device().write(line);  // a writer that ignores failures, as QPdfWriter does
        }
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
        ASSERT_TRUE(QFile::remove(csv));
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("mapa.csv/ocupado")));
        EXPECT_THROW(commitTogether({&first, &second}), FileError);
    }
    EXPECT_EQ(contents(pdf), "pdf anterior");
    EXPECT_EQ(entries(dir), (QStringList{QStringLiteral("mapa.csv"), QStringLiteral("mapa.pdf")}));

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
    for (const QString& target : {dir.path(), dir.filePath(QStringLiteral("sem-pasta/mapa.pdf"))}) {
        EXPECT_THROW(OutputFile{target}, FileError) << target.toStdString();
    }
    EXPECT_TRUE(entries(dir).isEmpty());
}

}  // namespace
}  // namespace velna::data
