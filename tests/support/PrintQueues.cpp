/*
 * Creates throwaway CUPS queues with the command-line tools and reads back what became of their
 * jobs from two sides: the scheduler's job list through libcups, and the files the device leaves
 * in the queue's folder. The constructor fixes the name and folder that later calls use, and
 * printed() polls jobs() before it reads those files. A separate check measures page sizes from
 * pdfinfo's text.
 */
#include "PrintQueues.h"
#include "Programs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <cups/cups.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace velna::test {

namespace {

// Runs a CUPS command on the private scheduler; fails the test when it fails.
void cupsCommand(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    const bool done = process.waitForFinished(30000);
    // EXPECT records a failure without throwing or returning, so the destructor can use this too.
    EXPECT_TRUE(done && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        << program.toStdString() << " " << args.join(u' ').toStdString() << ": "
        << process.readAllStandardError().toStdString();
}

}  // namespace

QString cupsFolder() {
    const QString folder = qEnvironmentVariable("VELNA_TEST_CUPS");
    // Without its own socket a test would reach the machine's scheduler.
    if (folder.isEmpty() ||
        qEnvironmentVariable("CUPS_SERVER") != QDir(folder).filePath(QStringLiteral("cups.sock"))) {
        return {};
    }
    return folder;
}

TestQueue::TestQueue(Device device) {
    static std::atomic<int> made{0};
    // Process id plus counter keeps names apart between parallel test programs and within one:
    // process 4711 makes velna-4711-1, then velna-4711-2.
    name_ = QStringLiteral("velna-%1-%2").arg(QCoreApplication::applicationPid()).arg(++made);
    folder_ = QDir(cupsFolder()).filePath(QStringLiteral("jobs/") + name_);
    QStringList args{QStringLiteral("-p"), name_, QStringLiteral("-v")};
    if (device == Device::Failing) {
        args << QStringLiteral("velna-job:/fail") << QStringLiteral("-o")
             << QStringLiteral("printer-error-policy=abort-job");
    } else {
        args << QStringLiteral("velna-job:") + folder_;
    }
    // After -p, -E enables the queue and makes it accept jobs; placed first it would ask for
    // encryption instead.
    args << QStringLiteral("-E");
    cupsCommand(QStringLiteral("lpadmin"), args);
}

TestQueue::~TestQueue() {
    cupsCommand(QStringLiteral("lpadmin"), {QStringLiteral("-x"), name_});
}

void TestQueue::stop() const {
    cupsCommand(QStringLiteral("cupsdisable"), {name_});
}

void TestQueue::reject() const {
    cupsCommand(QStringLiteral("cupsreject"), {name_});
}

std::vector<TestQueue::Job> TestQueue::printed() const {
    // A job the scheduler still holds is not the device's yet.
    for (int waited = 0; waited < 600; ++waited) {
        const std::vector<Known> known = this->jobs();
        if (std::none_of(known.begin(), known.end(),
                         [](const Known& k) { return k.state < IPP_JSTATE_CANCELED; })) {
            break;
        }
        // 600 rounds of 100 ms make about a minute, after which the files are read as they are; a
        // job left pending by stop() uses up that time.
        QThread::msleep(100);
    }
    std::vector<Job> jobs;
    const QDir dir(folder_);
    for (const QString& file : dir.entryList({QStringLiteral("*.job")}, QDir::Files)) {
        QFile f(dir.filePath(file));
        if (!f.open(QIODevice::ReadOnly)) {
            continue;
        }
        Job job;
        // Drops the .job suffix: 12.job gives id 12 and, below, the document 12.pdf.
        job.id = file.chopped(4).toInt();
        for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n')) {
            // Cut at the first equals sign, so options=media=A4 keeps media=A4 as its value.
            const qsizetype eq = line.indexOf(u'=');
            const QString key = line.left(eq);
            const QString value = line.mid(eq + 1);
            if (key == QLatin1String("title")) {
                job.title = value;
            } else if (key == QLatin1String("copies")) {
                job.copies = value.toInt();
            } else if (key == QLatin1String("options")) {
                job.options = value;
            }
        }
        job.pdf = dir.filePath(QString::number(job.id) + QStringLiteral(".pdf"));
        jobs.push_back(job);
    }
    // The directory lists by name, where 10.job comes before 9.job.
    std::sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return a.id < b.id; });
    return jobs;
}

std::vector<TestQueue::Known> TestQueue::jobs() const {
    cups_job_t* list = nullptr;
    // The 0 asks for the jobs of all users; on an error the count is negative, so the loop does
    // not run and the result is empty.
    const int count =
        cupsGetJobs2(CUPS_HTTP_DEFAULT, &list, name_.toUtf8().constData(), 0, CUPS_WHICHJOBS_ALL);
    std::vector<Known> known;
    for (int i = 0; i < count; ++i) {
        known.push_back({list[i].id, static_cast<int>(list[i].state)});
    }
    cupsFreeJobs(count, list);
    std::sort(known.begin(), known.end(),
              [](const Known& a, const Known& b) { return a.id < b.id; });
    return known;
}

bool everyPageA4Portrait(const QString& pdf) {
    // pdfinfo gives sizes page by page when a range is set, and a last page beyond the end is cut
    // to the document's length.
    const QString info = runProgram(
        QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                    QStringLiteral("1000000"), pdf});
    static const QRegularExpression size(
        QStringLiteral("^Page\\s+\\d+ size:\\s+([\\d.]+) x ([\\d.]+) pts"),
        QRegularExpression::MultilineOption);
    int pages = 0;
    for (const QRegularExpressionMatch& m : size.globalMatch(info)) {
        ++pages;
        if (std::abs(m.captured(1).toDouble() - 595.28) > 1 ||
            std::abs(m.captured(2).toDouble() - 841.89) > 1) {
            return false;
        }
    }
    // A failed pdfinfo run yields text without size lines, so zero pages gives false.
    return pages > 0;
}

}  // namespace velna::test
