#pragma once

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <mutex>

namespace velna::data {

// What another thread may do to a connection while one thread runs a
// statement on it: ask for the statement to stop, and read how many rows the
// statement has fetched so far. A connection keeps one for its whole life;
// each driver hooks its own way of interrupting the backend in while a
// session is open (sqlite3_interrupt, SQLCancel) and checks the request where
// it waits for the server (PostgreSQL's cancel request goes out from the
// waiting thread, so no network call ever runs on the thread that asks).
//
// The request stays set until reset(): a statement started after it fails at
// once, so a cancel between two statements of a run still ends the run.
class CancelHandle {
  public:
    // Any thread. Returns at once for SQLite; SQLCancel may talk to the server.
    void cancel() noexcept;
    bool cancelRequested() const noexcept { return requested_.load(std::memory_order_acquire); }
    // Forgets a request and the row count: before a run and after it.
    void reset() noexcept;

    qint64 rowsFetched() const noexcept { return rows_.load(std::memory_order_relaxed); }
    // For drivers, on the thread that runs the statement.
    void countRows(qint64 n) noexcept { rows_.fetch_add(n, std::memory_order_relaxed); }

    // For drivers: how to interrupt the open session from another thread.
    // detach() waits for an interrupt in progress, so the session may be
    // closed right after it.
    void attach(std::function<void()> interrupt);
    void detach() noexcept;

  private:
    std::mutex mutex_;
    std::function<void()> interrupt_;
    std::atomic<bool> requested_{false};
    std::atomic<qint64> rows_{0};
};

}  // namespace velna::data
