#pragma once

#include "TestDatabases.h"

#include <QString>

#include <gtest/gtest.h>

#include <vector>

namespace velna::test {

// The private CUPS scheduler the test command started (scripts/lib/cups.sh):
// VELNA_TEST_CUPS names its folder, CUPS_SERVER its socket, which libcups and
// the CUPS commands reach. Empty when there is none: the tests never fall back
// on the machine's own scheduler.
QString cupsFolder();

// Skips the current test when no private scheduler runs, or fails it under CI.
#define VELNA_REQUIRE_CUPS()                                                                \
    do {                                                                                    \
        if (::velna::test::cupsFolder().isEmpty()) {                                        \
            if (::velna::test::inCi()) {                                                    \
                FAIL() << "VELNA_TEST_CUPS is not set: no CUPS scheduler for tests";        \
            }                                                                               \
            GTEST_SKIP() << "VELNA_TEST_CUPS is not set (scripts/test starts a scheduler)"; \
        }                                                                                   \
    } while (0)

// A print queue of the private scheduler for one test, removed with it. It is
// raw (a document reaches the device as sent) and its device keeps every job
// as a file, with the job's name, copies and options; a failing device fails
// every job, and the queue then aborts it.
class TestQueue {
  public:
    enum class Device { Keeping, Failing };
    explicit TestQueue(Device device = Device::Keeping);
    ~TestQueue();
    TestQueue(const TestQueue&) = delete;
    TestQueue& operator=(const TestQueue&) = delete;

    const QString& name() const { return name_; }
    // As an administrator does with cupsdisable and cupsreject.
    void stop() const;
    void reject() const;

    struct Job {
        int id = 0;
        QString title;
        int copies = 0;
        QString options;  // as the device got them: "name=value" separated by spaces
        QString pdf;      // the document as the device got it
    };
    // The jobs the device received, in the order of their ids.
    std::vector<Job> printed() const;

    struct Known {
        int id = 0;
        int state = 0;  // IPP job state: 3 pending ... 7 canceled, 8 aborted, 9 completed
    };
    // Every job the scheduler has for the queue, ended ones included.
    std::vector<Known> jobs() const;

  private:
    QString name_;
    QString folder_;
};

// Whether every page of a PDF is A4 portrait (210 × 297 mm, within a point).
bool everyPageA4Portrait(const QString& pdf);

}  // namespace velna::test
