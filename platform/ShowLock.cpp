#include "platform/ShowLock.h"

namespace lumivex {

void ShowLock::lock() {
    const std::thread::id me = std::this_thread::get_id();
    std::unique_lock<std::mutex> l(mutex_);
    if (depth_ > 0 && owner_ == me) {
        ++depth_;
        return;
    }
    waiting_.fetch_add(1, std::memory_order_acq_rel);
    free_.wait(l, [this] { return depth_ == 0; });
    waiting_.fetch_sub(1, std::memory_order_acq_rel);
    owner_ = me;
    depth_ = 1;
}

void ShowLock::lockForShow() {
    {
        std::lock_guard<std::mutex> l(mutex_);
        if (depth_ > 0 && owner_ == std::this_thread::get_id()) {
            ++depth_;
            return;
        }
    }
    restoreForShow(1);
}

void ShowLock::unlock() {
    std::lock_guard<std::mutex> l(mutex_);
    if (depth_ == 0 || owner_ != std::this_thread::get_id()) return;
    if (--depth_ == 0) {
        owner_ = std::thread::id();
        free_.notify_all();
    }
}

void ShowLock::handOver() {
    // Lets the waiting threads in, and takes the lock back once none waits any more.
    restoreForShow(releaseAll());
}

int ShowLock::releaseAll() {
    std::lock_guard<std::mutex> l(mutex_);
    if (depth_ == 0 || owner_ != std::this_thread::get_id()) return 0;
    const int levels = depth_;
    depth_ = 0;
    owner_ = std::thread::id();
    free_.notify_all();
    return levels;
}

void ShowLock::restore(int levels) {
    if (levels <= 0) return;
    std::unique_lock<std::mutex> l(mutex_);
    waiting_.fetch_add(1, std::memory_order_acq_rel);
    free_.wait(l, [this] { return depth_ == 0; });
    waiting_.fetch_sub(1, std::memory_order_acq_rel);
    owner_ = std::this_thread::get_id();
    depth_ = levels;
}

void ShowLock::restoreForShow(int levels) {
    if (levels <= 0) return;
    std::unique_lock<std::mutex> l(mutex_);
    free_.wait(l, [this] {
        return depth_ == 0 && suspended_ == 0 && waiting_.load(std::memory_order_acquire) == 0;
    });
    owner_ = std::this_thread::get_id();
    depth_ = levels;
}

namespace {
thread_local ShowLock* showThreadLock = nullptr;
}

ShowLock* ShowLock::ofThisThread() { return showThreadLock; }
void ShowLock::setOfThisThread(ShowLock* lock) { showThreadLock = lock; }

ShowLock::Outside::Outside() : lock_(showThreadLock) {
    if (lock_) levels_ = lock_->releaseAll();
}

ShowLock::Outside::~Outside() {
    if (lock_) lock_->restoreForShow(levels_);
}

bool ShowLock::heldByMe() const {
    std::lock_guard<std::mutex> l(mutex_);
    return depth_ > 0 && owner_ == std::this_thread::get_id();
}

void ShowLock::suspendShow(bool on) {
    std::lock_guard<std::mutex> l(mutex_);
    suspended_ += on ? 1 : -1;
    if (suspended_ == 0) free_.notify_all();
}

}  // namespace lumivex
