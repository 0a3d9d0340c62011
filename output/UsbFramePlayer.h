#pragma once
// Plays the EasyLase USB converter from a thread of its own on a real run, so that a busy window
// thread never holds up its frames and the driver library is only ever called from one thread.
//
// The window thread hands over each finished frame (its records, the frame rate and the TTL
// word) through a mailbox of one frame. The player's thread takes it once the frame before has
// gone to the converter, and writes it as soon as the converter says it is ready for the next
// frame (its status 1). The converter plays its last frame on by itself; when no new frame has
// come for the hold time after the last one ended, the player stops it (the converter then
// shows nothing) and says so. A frame the converter does not take within its own length and the
// hold time is dropped, so that the show goes on at its own pace while the converter is away.
//
// stop() and emergencyStop() reach the thread through atomics: it drops every frame handed over
// before and stops the converter (EasyLaseStop, then the TTL word 0) at its next round (stop()
// wakes it at once; an emergency stop, which may come from a signal handler, within the thread's
// nap of a few milliseconds while a frame plays, or on the spot when the crash is the thread's).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Platform.h"

namespace lumivex {

class UsbFramePlayer {
public:
    static constexpr std::int64_t kHoldUs = 250000;

    // What the converter is doing, as the operator sees it.
    enum class State {
        Idle,     // nothing handed over since the last stop
        Playing,  // frames going out
        Held,     // no new frame for the hold time: stopped, dark
        Away,     // frames handed over, but the converter takes none
    };

    // nowUs: the program's monotonic clock. The thread starts at once.
    UsbFramePlayer(EasyLaseLibrary& library, std::function<std::int64_t()> nowUs);
    // Ends the thread; a converter that may still play is stopped.
    ~UsbFramePlayer();
    UsbFramePlayer(const UsbFramePlayer&) = delete;
    UsbFramePlayer& operator=(const UsbFramePlayer&) = delete;

    // The window thread: hands over a frame of `bytes` bytes of records; false while the mailbox
    // still holds the frame before.
    bool offer(const std::uint8_t* records, std::int32_t bytes, std::uint16_t rate,
               std::uint16_t ttl);
    // Waits at most maxMs until offer() would take a frame.
    void waitForRoom(int maxMs);
    // Drops every frame handed over and stops the converter (Stop, BLACKOUT).
    void stop();
    // The same from any thread, a signal handler included: atomics and a bounded sleep only. It
    // waits up to 20 ms for the thread to have stopped the converter, so that a dying program
    // does not leave it playing.
    void emergencyStop();
    // While a dialog holds the window thread, the last frame plays on without the hold time.
    void holdForDialog(bool on) { dialogHold_.store(on, std::memory_order_release); }

    State state() const { return state_.load(std::memory_order_acquire); }
    // Whether the converter may be showing a lit frame now.
    bool mayBeLit() const { return lit_.load(std::memory_order_acquire); }
    // Frames written to the converter: for tests and benchmarks.
    std::uint64_t framesWritten() const { return written_.load(std::memory_order_relaxed); }
    // Rounds the thread has finished: a test that moves the clock waits for a round on it.
    std::uint64_t rounds() const { return rounds_.load(std::memory_order_acquire); }

private:
    struct Frame {
        std::vector<std::uint8_t> records;
        std::uint16_t rate = 0;
        std::uint16_t ttl = 0;
        std::int64_t lengthUs() const;
        bool lit() const;
    };
    void run();
    void stopConverter();

    EasyLaseLibrary& library_;
    std::function<std::int64_t()> nowUs_;

    std::mutex mailMutex_;
    Frame mail_;
    bool mailFull_ = false;                    // under mailMutex_
    std::atomic<std::uint64_t> stops_{0};      // stop() requests
    std::atomic<std::uint64_t> stopsDone_{0};  // requests the thread has carried out
    std::atomic<bool> emergency_{false};
    std::atomic<bool> dialogHold_{false};
    std::atomic<bool> lit_{false};
    std::atomic<State> state_{State::Idle};
    std::atomic<std::uint64_t> written_{0};
    std::atomic<std::uint64_t> rounds_{0};
    std::condition_variable roomCv_, workCv_;

    // The thread's own.
    int card_ = 0;
    Frame pending_;
    bool havePending_ = false;
    std::int64_t pendingSinceUs_ = 0;
    bool playing_ = false;         // the converter plays a frame of ours on and on
    std::int64_t lastEndsUs_ = 0;  // when the last frame written has played once

    std::atomic<bool> quit_{false};
    std::thread thread_;  // last: it starts once everything above is there
};

}  // namespace lumivex
