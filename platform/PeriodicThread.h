#pragma once
// A thread of its own that runs one task every period until it is destroyed: the output
// watchdog's checker on a real run, outside the window thread, so that it acts while that thread
// is stalled.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace lumivex {

class PeriodicThread {
public:
    PeriodicThread(std::chrono::milliseconds period, std::function<void()> task)
        : period_(period), task_(std::move(task)), thread_([this] { loop(); }) {}
    ~PeriodicThread() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    PeriodicThread(const PeriodicThread&) = delete;
    PeriodicThread& operator=(const PeriodicThread&) = delete;

private:
    void loop() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!wake_.wait_for(lock, period_, [this] { return stop_; })) {
            lock.unlock();
            task_();
            lock.lock();
        }
    }
    std::chrono::milliseconds period_;
    std::function<void()> task_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;  // last: it starts once everything above is ready
};

}  // namespace lumivex
