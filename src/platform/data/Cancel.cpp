/*
 * Keeps a stop request as a flag plus an optional hook; the shared mutex keeps the hook from being
 * replaced or cleared while cancel() is running it.
 */
#include "Cancel.h"

namespace velna::data {

void CancelHandle::cancel() noexcept {
    // Set before locking, so polling code sees it without waiting for the mutex.
    requested_.store(true, std::memory_order_release);
    const std::lock_guard lock(mutex_);
    if (interrupt_) {
        interrupt_();
    }
}

void CancelHandle::reset() noexcept {
    requested_.store(false, std::memory_order_release);
    rows_.store(0, std::memory_order_relaxed);
}

void CancelHandle::attach(std::function<void()> interrupt) {
    const std::lock_guard lock(mutex_);
    interrupt_ = std::move(interrupt);
}

void CancelHandle::detach() noexcept {
    const std::lock_guard lock(mutex_);
    interrupt_ = nullptr;
}

}  // namespace velna::data
