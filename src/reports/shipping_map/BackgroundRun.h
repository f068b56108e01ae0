#pragma once

#include "platform/data/Connection.h"

#include <QtGlobal>

#include <atomic>
#include <exception>
#include <functional>
#include <thread>

namespace velna::shipping_map {

// A run's work on a thread of its own, so that the thread that starts it (a
// window's, or the command line's) stays free to show progress and to cancel.
//
// The connection is handed over whole: the starting thread must not use it
// from the moment the run starts until finish() returns; the worker holds it
// (data::ConnectionLease) for that time, so a slip fails with an error
// instead of two threads sharing one session. The connection's cancel handle
// is cleared at the start and at the end, so a cancel never outlives its run.
class BackgroundRun {
  public:
    using Work = std::function<void()>;

    // Starts `work` at once.
    BackgroundRun(data::Connection& connection, Work work);
    // Cancels a run still going and waits for it: nothing outlives the owner.
    ~BackgroundRun();
    BackgroundRun(const BackgroundRun&) = delete;
    BackgroundRun& operator=(const BackgroundRun&) = delete;

    // Any of these from the starting thread while the run goes.
    bool finished() const { return finished_.load(std::memory_order_acquire); }
    // Asks the database to stop the statement and the work to end early; the
    // run then ends with data::CancelledError.
    void cancel();
    bool cancelRequested() const { return cancelRequested_; }
    // Rows fetched by the run's statements so far.
    qint64 rowsFetched() const;

    // Waits for the end and gives the connection back; rethrows the work's
    // failure, as data::CancelledError whatever it was once a cancel was
    // asked for. Work that reached its end before the cancel took hold
    // returns normally: whether that still counts is the caller's to say.
    void finish();

  private:
    data::Connection& connection_;
    std::shared_ptr<data::CancelHandle> cancel_;
    std::exception_ptr failure_;
    std::atomic<bool> finished_{false};
    bool cancelRequested_ = false;
    bool joined_ = false;
    std::thread thread_;
};

}  // namespace velna::shipping_map
