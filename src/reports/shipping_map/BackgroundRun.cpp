#include "BackgroundRun.h"

#include "platform/data/Errors.h"

namespace velna::shipping_map {

BackgroundRun::BackgroundRun(data::Connection& connection, Work work)
    : connection_(connection), cancel_(connection.cancelHandle()) {
    if (connection.leased()) {
        throw data::DataError(QStringLiteral("The connection is in use by another run"));
    }
    cancel_->reset();
    // The lease is taken before the thread starts, so there is no moment in
    // which both threads may use the connection.
    connection_.lease();
    try {
        thread_ = std::thread([this, work = std::move(work)] {
            connection_.lease();
            try {
                work();
            } catch (...) {
                failure_ = std::current_exception();
            }
            connection_.release();
            finished_.store(true, std::memory_order_release);
        });
    } catch (...) {
        connection_.release();
        throw;
    }
}

BackgroundRun::~BackgroundRun() {
    if (!joined_) {
        cancel();
        thread_.join();
        cancel_->reset();
    }
}

void BackgroundRun::cancel() {
    cancelRequested_ = true;
    cancel_->cancel();
}

qint64 BackgroundRun::rowsFetched() const {
    return cancel_->rowsFetched();
}

void BackgroundRun::finish() {
    if (!joined_) {
        thread_.join();
        joined_ = true;
        cancel_->reset();
    }
    if (failure_) {
        std::exception_ptr failure = failure_;
        failure_ = nullptr;
        // A cancel asked for ends the run as a cancel, whatever the work met on its way out.
        if (cancelRequested_) {
            try {
                std::rethrow_exception(failure);
            } catch (const data::CancelledError&) {
                throw;
            } catch (...) {
                throw data::CancelledError();
            }
        }
        std::rethrow_exception(failure);
    }
}

}  // namespace velna::shipping_map
