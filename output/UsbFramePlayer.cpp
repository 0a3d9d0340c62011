#include "output/UsbFramePlayer.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace lumivex {

namespace {
constexpr int kRecordBytes = 8;
// The thread's nap between rounds while a frame waits for the converter, and while there is
// nothing to play.
constexpr auto kNap = std::chrono::microseconds(1000);
constexpr auto kIdleNap = std::chrono::microseconds(50000);
// How long an emergency stop waits for the thread to have stopped the converter.
constexpr int kEmergencyWaitMs = 20;
}  // namespace

std::int64_t UsbFramePlayer::Frame::lengthUs() const {
    const auto points = static_cast<std::int64_t>(records.size() / kRecordBytes);
    return rate > 0 ? points * 1000000 / rate : 0;
}

bool UsbFramePlayer::Frame::lit() const {
    for (std::size_t at = 0; at + kRecordBytes <= records.size(); at += kRecordBytes)
        if (records[at + 4] || records[at + 5] || records[at + 6]) return true;
    return false;
}

UsbFramePlayer::UsbFramePlayer(EasyLaseLibrary& library, std::function<std::int64_t()> nowUs)
    : library_(library), nowUs_(std::move(nowUs)), thread_([this] { run(); }) {}

UsbFramePlayer::~UsbFramePlayer() {
    {
        std::lock_guard<std::mutex> lock(mailMutex_);
        quit_.store(true, std::memory_order_release);
    }
    workCv_.notify_one();
    thread_.join();
    // The library is this thread's alone now.
    if (playing_ || lit_.load(std::memory_order_acquire)) stopConverter();
}

bool UsbFramePlayer::offer(const std::uint8_t* records, std::int32_t bytes, std::uint16_t rate,
                           std::uint16_t ttl) {
    {
        std::lock_guard<std::mutex> lock(mailMutex_);
        if (mailFull_) return false;
        mail_.records.assign(records, records + (bytes > 0 ? bytes : 0));
        mail_.rate = rate;
        mail_.ttl = ttl;
        mailFull_ = true;
    }
    workCv_.notify_one();
    return true;
}

void UsbFramePlayer::waitForRoom(int maxMs) {
    std::unique_lock<std::mutex> lock(mailMutex_);
    roomCv_.wait_for(lock, std::chrono::milliseconds(maxMs), [this] { return !mailFull_; });
}

void UsbFramePlayer::stop() {
    {
        std::lock_guard<std::mutex> lock(mailMutex_);
        mailFull_ = false;
        stops_.fetch_add(1, std::memory_order_acq_rel);
    }
    workCv_.notify_one();
    roomCv_.notify_all();
}

namespace {
// Set on the player's own thread: a crash signal handled there stops the converter itself.
thread_local bool onPlayerThread = false;
}  // namespace

void UsbFramePlayer::emergencyStop() {
    // A crash on the player's own thread (inside the driver library, say): nobody else will.
    if (onPlayerThread) {
        stopConverter();
        return;
    }
    // No lock and no notification: a signal handler may be the caller. The thread wakes by
    // itself within its nap (a few milliseconds while a frame plays).
    const std::uint64_t done = stopsDone_.load(std::memory_order_acquire);
    emergency_.store(true, std::memory_order_release);
    for (int ms = 0; ms < kEmergencyWaitMs; ++ms) {
        if (stopsDone_.load(std::memory_order_acquire) != done) return;
        const timespec nap{0, 1000000};
        ::nanosleep(&nap, nullptr);
    }
}

void UsbFramePlayer::stopConverter() {
    int32_t zero = 0;
    library_.EasyLaseStop(&zero);
    std::uint16_t off = 0;
    library_.EasyLaseWriteTTL(&card_, &off);
    playing_ = false;
    lit_.store(false, std::memory_order_release);
}

void UsbFramePlayer::run() {
    onPlayerThread = true;
    std::uint64_t stopsSeen = 0;
    while (!quit_.load(std::memory_order_acquire)) {
        const std::int64_t now = nowUs_();
        // Stops first: a frame handed over before a stop is dropped. (One the thread was writing
        // at the very moment of the stop reaches the converter and is stopped at the next round.)
        const std::uint64_t stops = stops_.load(std::memory_order_acquire);
        const bool emergency = emergency_.exchange(false, std::memory_order_acq_rel);
        if (emergency || stops != stopsSeen) {
            stopsSeen = stops;
            havePending_ = false;
            stopConverter();
            if (emergency) {
                // The emergency stop could not empty the mailbox itself (it takes no lock); the
                // converter is stopped before the lock, which a dying thread may hold.
                {
                    std::lock_guard<std::mutex> lock(mailMutex_);
                    mailFull_ = false;
                }
                roomCv_.notify_all();
            }
            state_.store(State::Idle, std::memory_order_release);
            stopsDone_.fetch_add(1, std::memory_order_acq_rel);
        }
        // The next frame, once the one before has gone to the converter.
        if (!havePending_) {
            {
                std::lock_guard<std::mutex> lock(mailMutex_);
                if (mailFull_ && stops_.load(std::memory_order_acquire) == stopsSeen) {
                    pending_ = std::move(mail_);
                    mailFull_ = false;
                    havePending_ = true;
                    pendingSinceUs_ = now;
                }
            }
            if (havePending_) roomCv_.notify_all();
        }
        if (havePending_) {
            if (library_.EasyLaseGetStatus(&card_) == 1) {
                if (stops_.load(std::memory_order_acquire) == stopsSeen &&
                    !emergency_.load(std::memory_order_acquire)) {
                    library_.EasyLaseWriteFrame(&card_, pending_.records.data(),
                                                static_cast<std::int32_t>(pending_.records.size()),
                                                pending_.rate);
                    std::uint16_t ttl = pending_.ttl;
                    library_.EasyLaseWriteTTL(&card_, &ttl);
                    written_.fetch_add(1, std::memory_order_relaxed);
                    playing_ = true;
                    lit_.store(pending_.lit(), std::memory_order_release);
                    lastEndsUs_ = now + pending_.lengthUs();
                    state_.store(State::Playing, std::memory_order_release);
                }
                havePending_ = false;
            } else if (now - pendingSinceUs_ > pending_.lengthUs() + kHoldUs) {
                // The converter takes nothing: the frame is dropped, the show goes on.
                havePending_ = false;
                if (!playing_) state_.store(State::Away, std::memory_order_release);
            }
        }
        // No new frame written for the hold time after the last one ended (the window thread is
        // held up, or the converter takes none): it would show the same frame on and on. It is
        // stopped.
        if (playing_ && !dialogHold_.load(std::memory_order_acquire) &&
            now > lastEndsUs_ + kHoldUs) {
            stopConverter();
            state_.store(State::Held, std::memory_order_release);
        }
        rounds_.fetch_add(1, std::memory_order_acq_rel);
        // A millisecond while a frame waits for the converter; while one plays, until the hold
        // time runs out but at most a few milliseconds (an emergency stop, which cannot wake the
        // thread, waits for it); with nothing to play, longer: a frame or a stop wakes it.
        std::chrono::microseconds nap = kIdleNap;
        if (havePending_)
            nap = kNap;
        else if (playing_)
            nap = std::chrono::microseconds(
                std::clamp<std::int64_t>(lastEndsUs_ + kHoldUs - now + 1, 1000, 5000));
        std::unique_lock<std::mutex> lock(mailMutex_);
        workCv_.wait_for(lock, nap, [&] {
            return quit_.load(std::memory_order_acquire) ||
                   stops_.load(std::memory_order_acquire) != stopsSeen ||
                   (mailFull_ && !havePending_);
        });
    }
}

}  // namespace lumivex
