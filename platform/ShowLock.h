#pragma once
// The one lock over the program's show state (the controls' model, the show, the output state and
// the converters) while the show is made on a thread of its own.
//
// The window thread holds it for every event it delivers (Application::guarded) and for the
// views' catching up; the show's thread holds it while it makes points and lets go of it between
// two points whenever another thread waits (yield), so that a click reaches the show at the next
// point, as it does when the window thread makes the points itself. A modal box lets go of it
// completely while it is open (releaseAll, restore): the show plays on beneath the box, and the
// box's own events take it again one at a time.
//
// Recursive for the thread that holds it. A thread that waits in lock() goes before the show's
// thread, which takes it back only once nobody else waits: the show never starves the window.
// The lock costs an atomic load per point while nobody waits.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace lumivex {

class ShowLock {
public:
    // Takes the lock (again, on the thread that holds it).
    void lock();
    // The show's thread takes the lock: only once nobody else waits for it and no loop of the
    // window thread suspends the show.
    void lockForShow();
    void unlock();
    // The show's thread between two points: when another thread waits for the lock, lets it in
    // and returns once nobody waits any more, with the lock held as before.
    void yield() {
        if (waiting_.load(std::memory_order_acquire) > 0) handOver();
    }
    // Lets go of every level the calling thread holds; restore(levels) takes them back.
    int releaseAll();
    void restore(int levels);
    bool heldByMe() const;
    // While held (a loop of the window thread's own that plays instead of the show, the
    // Lissajous figure), the show's thread does not take the lock back even when the window
    // thread lets go of it inside a box: the show stays suspended beneath the loop.
    void suspendShow(bool on);

    // The lock of the show's thread, on that thread (set as its loop begins); null elsewhere.
    static ShowLock* ofThisThread();
    static void setOfThisThread(ShowLock* lock);
    // On the show's thread, lets go of the lock for a scope that waits (a nap, a wait for
    // room in a converter) and takes it back as the show does; anywhere else, nothing.
    class Outside {
    public:
        Outside();
        ~Outside();
        Outside(const Outside&) = delete;
        Outside& operator=(const Outside&) = delete;

    private:
        ShowLock* lock_;
        int levels_ = 0;
    };

private:
    void handOver();
    // The show's thread takes levels back.
    void restoreForShow(int levels);
    mutable std::mutex mutex_;
    std::condition_variable free_;
    std::thread::id owner_;
    int depth_ = 0;
    int suspended_ = 0;
    std::atomic<int> waiting_{0};
};

// Holds the lock for a scope; with no lock (a run without a thread of the show's own), nothing.
class ShowLockScope {
public:
    explicit ShowLockScope(ShowLock* lock) : lock_(lock) {
        if (lock_) lock_->lock();
    }
    ~ShowLockScope() {
        if (lock_) lock_->unlock();
    }
    ShowLockScope(const ShowLockScope&) = delete;
    ShowLockScope& operator=(const ShowLockScope&) = delete;

private:
    ShowLock* lock_;
};

}  // namespace lumivex
