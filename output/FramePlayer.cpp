#include "output/FramePlayer.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "output/NetStream.h"

namespace lumivex {

FramePlayer::FramePlayer(std::unique_ptr<NetStream> stream, std::function<std::int64_t()> nowUs)
    : FramePlayer(std::move(stream), std::move(nowUs), Options{}) {}

FramePlayer::FramePlayer(std::unique_ptr<NetStream> stream, std::function<std::int64_t()> nowUs,
                         Options options)
    : stream_(std::move(stream)), nowUs_(std::move(nowUs)), options_(options) {
    stream_->setOnError(nullptr);  // failures are read from poll()
}

FramePlayer::~FramePlayer() {
    quit_.store(true, std::memory_order_release);
    workCv_.notify_all();
    if (thread_.joinable()) thread_.join();
    stream_->stop();
    stream_->close();
}

bool FramePlayer::open(const std::string& host, std::uint16_t port) {
    host_ = host;
    port_ = port;
    if (stream_->open(host, port)) {
        connected_ = true;
        connectedNow();
        return true;
    }
    openError_ = stream_->error();
    return false;
}

void FramePlayer::connectedNow() {
    takenSeen_ = stream_->taken();
    flowing_ = false;
    offeredSinceUs_ = -1;
}

void FramePlayer::start() {
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
}

namespace {
bool isEmpty(const model::FramePtr& frame) { return !frame || frame->points.empty(); }
std::int64_t pointsOf(const model::FramePtr& frame) {
    return frame ? static_cast<std::int64_t>(frame->points.size()) : 0;
}
}  // namespace

bool FramePlayer::offer(model::FramePtr frame) {
    {
        std::lock_guard<std::mutex> lock(mailMutex_);
        if (mailFull_.load(std::memory_order_relaxed) ||
            !streamReady_.load(std::memory_order_acquire))
            return false;
        mail_ = std::move(frame);
        mailFull_.store(true, std::memory_order_release);
    }
    workCv_.notify_one();
    if (!thread_.joinable()) step();
    return true;
}

void FramePlayer::offerLatest(model::FramePtr frame) {
    {
        std::lock_guard<std::mutex> lock(mailMutex_);
        mail_ = std::move(frame);
        mailFull_.store(true, std::memory_order_release);
    }
    workCv_.notify_one();
    if (!thread_.joinable()) step();
}

void FramePlayer::waitForRoom(int maxMs) {
    if (!thread_.joinable()) return;  // a simulation steps the player itself
    std::unique_lock<std::mutex> lock(mailMutex_);
    roomCv_.wait_for(lock, std::chrono::milliseconds(maxMs), [this] { return wantsFrame(); });
}

void FramePlayer::setPointRate(std::uint32_t pointsPerSecond) {
    if (pointsPerSecond > 0) rate_.store(pointsPerSecond, std::memory_order_release);
}

void FramePlayer::setColourLevels(const ColourLevels& levels) {
    std::lock_guard<std::mutex> lock(mailMutex_);
    levels_ = levels;
    levelsChanged_.store(true, std::memory_order_release);
}

void FramePlayer::takeLevels() {
    // Under the mailbox's lock, which setColourLevels() takes too: levels set before a frame was
    // handed over are the stream's before that frame is submitted.
    if (levelsChanged_.exchange(false, std::memory_order_acq_rel))
        stream_->setColourLevels(levels_);
}

void FramePlayer::retarget(const std::string& host, std::uint16_t port) {
    std::lock_guard<std::mutex> lock(mailMutex_);
    newHost_ = host;
    newPort_ = port;
}

void FramePlayer::park() {
    {
        std::lock_guard<std::mutex> lock(mailMutex_);
        mail_.reset();
        mailFull_.store(false, std::memory_order_release);
        parks_.fetch_add(1, std::memory_order_acq_rel);
    }
    workCv_.notify_one();
    roomCv_.notify_all();
    if (!thread_.joinable()) step();
}

void FramePlayer::emergencyStop() {
    // No lock and no notification: a signal handler may be the caller. The thread wakes by
    // itself within its nap (at most 4 ms).
    emergency_.store(true, std::memory_order_release);
}

namespace {
// The player whose thread this is: a crash on that thread cannot wait for it.
thread_local const FramePlayer* ownPlayer = nullptr;
}  // namespace

void FramePlayer::sayLastWord() {
    // The stream that can say it from here (a socket) does so at once; the player's thread is
    // told as well, so that it sends nothing more.
    const bool said = stream_->sayLastWord();
    const std::uint64_t done = emergenciesDone_.load(std::memory_order_acquire);
    emergency_.store(true, std::memory_order_release);
    if (said || ownPlayer == this || !thread_.joinable()) return;
    // A converter whose stop no signal handler may send (a USB device behind its library): the
    // player's thread sends it, within its nap of a few milliseconds.
    for (int ms = 0; ms < kLastWordWaitMs; ++ms) {
        if (emergenciesDone_.load(std::memory_order_acquire) != done) return;
        const timespec nap{0, 1000000};
        ::nanosleep(&nap, nullptr);
    }
}

FramePlayer::Status FramePlayer::status() const {
    std::lock_guard<std::mutex> lock(statusMutex_);
    return status_;
}

void FramePlayer::setState(State s, const std::string& why) {
    std::lock_guard<std::mutex> lock(statusMutex_);
    if (s == State::Reconnecting) {
        ++status_.failures;
        recovering_ = true;
    }
    if (s == State::Playing && recovering_) {
        ++status_.reconnects;
        recovering_ = false;
    }
    if (status_.state == s && status_.why == why) return;
    status_.state = s;
    if (s == State::Reconnecting) status_.why = why;
    ++status_.changes;
}

void FramePlayer::setReady(bool ready) {
    if (streamReady_.exchange(ready, std::memory_order_acq_rel) == ready || !ready) return;
    // The waiting window thread may go on; the lock orders this with its look at the mailbox.
    { std::lock_guard<std::mutex> lock(mailMutex_); }
    roomCv_.notify_all();
}

void FramePlayer::failed(std::int64_t now) {
    setState(State::Reconnecting, stream_->error());
    // A converter that ran out of points is there: it is begun again at once, unless that
    // happened a moment ago too (then it waits as an absent one would).
    const bool ranDry = stream_->ranDry() && now - lastDryUs_ > options_.longestRetryUs;
    if (stream_->ranDry()) lastDryUs_ = now;
    stream_->close();
    connected_ = false;
    playing_ = false;
    // The latest frame handed over is the one the show resumes with.
    if (!timed_.empty()) {
        last_ = std::move(timed_.back().frame);
        timed_.clear();
    }
    lastDueUs_ = -1;
    lit_.store(false, std::memory_order_release);
    if (ranDry) {
        retryAtUs_ = now;
    } else {
        retryPauseUs_ = retryPauseUs_ == 0 ? options_.firstRetryUs
                                           : std::min(retryPauseUs_ * 2, options_.longestRetryUs);
        retryAtUs_ = now + retryPauseUs_;
    }
    nextDropUs_ = now;
}

int FramePlayer::feedTimed(std::int64_t now) {
    // Under the mailbox's lock (as the unstamped frames are handed over), so that no frame
    // handed over before a park starts after it: a park since the round began waits for the
    // next round, which drops the queue.
    if (timed_.empty() || !connected_ || parks_.load(std::memory_order_acquire) != parksSeen_)
        return 0;
    takeLevels();
    int fed = 0;
    if (stream_->alignsFrames()) {
        while (!timed_.empty() && stream_->submitAt(*timed_.front().frame, timed_.front().dueUs)) {
            last_ = std::move(timed_.front().frame);
            lastDueUs_ = timed_.front().dueUs;
            timed_.pop_front();
            ++fed;
        }
    } else {
        // The converter starts a frame when it has finished the one before: it is handed the
        // latest frame that is due (those before it are stale) once it has started on its last.
        std::size_t due = 0;
        while (due < timed_.size() && timed_[due].dueUs <= now) ++due;
        if (due > 0 && stream_->needsMore() && stream_->submit(*timed_[due - 1].frame)) {
            last_ = std::move(timed_[due - 1].frame);
            lastDueUs_ = timed_[due - 1].dueUs;
            timed_.erase(timed_.begin(), timed_.begin() + static_cast<long>(due));
            fed = 1;
        }
    }
    if (fed > 0) {
        playing_ = true;
        liveShow_ = true;
        holdFromUs_ = -1;
        frameUs_.store(pointsOf(last_) * 1000000 / (rateSet_ > 0 ? rateSet_ : 20000),
                       std::memory_order_relaxed);
        lit_.store(true, std::memory_order_release);
        framesTaken_.fetch_add(static_cast<std::uint64_t>(fed), std::memory_order_relaxed);
    }
    return fed;
}

void FramePlayer::step() {
    const std::int64_t now = nowUs_();

    // A park or an emergency stop: the converter stops, and what was handed over before is
    // dropped.
    const std::uint64_t parks = parks_.load(std::memory_order_acquire);
    const bool emergency = emergency_.exchange(false, std::memory_order_acq_rel);
    if (parks != parksSeen_ || emergency) {
        parksSeen_ = parks;
        if (connected_) stream_->stop();
        playing_ = false;
        liveShow_ = false;
        holdFromUs_ = -1;
        last_.reset();
        timed_.clear();
        lastDueUs_ = -1;
        lit_.store(false, std::memory_order_release);
        if (emergency) {
            std::lock_guard<std::mutex> lock(mailMutex_);
            mail_.reset();
            mailFull_.store(false, std::memory_order_release);
        }
        roomCv_.notify_all();
        const State s = status().state;
        if (s == State::Playing || s == State::Held || s == State::NoFrames) setState(State::Idle);
        if (emergency) emergenciesDone_.fetch_add(1, std::memory_order_acq_rel);
    }

    const std::uint32_t rate = rate_.load(std::memory_order_acquire);
    if (rate != 0 && rate != rateSet_) {
        stream_->setPointRate(rate);
        rateSet_ = rate;
    }

    if (!connected_) {
        // While the converter is away the show goes on: frames are taken at their own pace (the
        // laser display shows them) and the latest is kept for the return.
        const std::uint32_t pps = rateSet_ > 0 ? rateSet_ : 20000;
        if (now >= nextDropUs_) {
            std::lock_guard<std::mutex> lock(mailMutex_);
            if (mailFull_.load(std::memory_order_relaxed)) {
                last_ = std::move(mail_);
                mail_.reset();
                mailFull_.store(false, std::memory_order_release);
                liveShow_ = true;
                nextDropUs_ = now + pointsOf(last_) * 1000000 / pps;
                roomCv_.notify_all();
            }
        }
        setReady(now >= nextDropUs_);
        if (now < retryAtUs_) return;
        retryAtUs_ = -1;
        {
            std::lock_guard<std::mutex> lock(mailMutex_);
            if (!newHost_.empty()) host_ = std::exchange(newHost_, std::string());
            if (newPort_ != 0) port_ = std::exchange(newPort_, std::uint16_t{0});
        }
        if (!stream_->open(host_, port_)) {
            failed(now);
            return;
        }
        connected_ = true;
        connectedNow();
        setState(State::Connecting);
        // The show resumes where it is: the latest frame first, the next ones as they come.
        {
            std::lock_guard<std::mutex> lock(mailMutex_);
            takeLevels();
        }
        if (liveShow_ && !isEmpty(last_) && parks_.load(std::memory_order_acquire) == parksSeen_ &&
            stream_->submit(*last_)) {
            playing_ = true;
            lit_.store(true, std::memory_order_release);
            holdFromUs_ = -1;
        }
    }

    // Stamped frames go into the player's queue at once, and to the converter as it can take
    // them (see feedTimed).
    bool gotStamped = false;
    int fed = 0;
    {
        std::lock_guard<std::mutex> lock(mailMutex_);
        if (mailFull_.load(std::memory_order_relaxed) && mailStamped() &&
            timed_.size() < kMaxTimed) {
            gotStamped = true;
            mailFull_.store(false, std::memory_order_release);
            if (!isEmpty(mail_) && parks_.load(std::memory_order_acquire) == parksSeen_) {
                const std::int64_t dueUs = mail_->stampUs + options_.latencyUs;
                timed_.push_back({std::move(mail_), dueUs});
                inStep_ = true;
            }
            mail_.reset();
        }
        fed = feedTimed(now);
    }
    if (gotStamped) roomCv_.notify_all();

    if (stream_->needsMore() && fed == 0) {
        // The frame is taken and handed to the converter under the mailbox's lock, which park()
        // takes too: once park() has returned, no frame handed over before it can start.
        bool got = false;
        {
            std::lock_guard<std::mutex> lock(mailMutex_);
            if (mailFull_.load(std::memory_order_relaxed) && !mailStamped()) {
                got = true;
                inStep_ = false;
                lastDueUs_ = -1;
                mailFull_.store(false, std::memory_order_release);
                const bool parkedSince = parks_.load(std::memory_order_acquire) != parksSeen_;
                takeLevels();
                if (!isEmpty(mail_) && !parkedSince && stream_->submit(*mail_)) {
                    last_ = std::move(mail_);
                    playing_ = true;
                    liveShow_ = true;
                    holdFromUs_ = -1;
                    lit_.store(true, std::memory_order_release);
                    framesTaken_.fetch_add(1, std::memory_order_relaxed);
                    frameUs_.store(pointsOf(last_) * 1000000 / (rateSet_ > 0 ? rateSet_ : 20000),
                                   std::memory_order_relaxed);
                }
                mail_.reset();
            }
        }
        if (got) {
            roomCv_.notify_all();
        } else if (playing_ && timed_.empty() && !gotStamped) {
            // The converter plays the last frame to its end and then again: for the hold time at
            // most (from when that frame was due), unless a dialog holds the window thread.
            if (holdFromUs_ < 0 || dialogHold_.load(std::memory_order_acquire))
                holdFromUs_ = std::max(now, lastDueUs_);
            const std::int64_t lastUs =
                pointsOf(last_) * 1000000 / (rateSet_ > 0 ? rateSet_ : 20000);
            if (now - holdFromUs_ > options_.holdUs + lastUs) {
                stream_->stop();
                playing_ = false;
                lit_.store(false, std::memory_order_release);
                setState(State::Held);
            }
        }
    }

    if (!stream_->poll(now)) {
        failed(now);
        return;
    }
    played_.store(stream_->played(), std::memory_order_relaxed);
    setReady(inStep_ ? timed_.size() < kMaxTimed : stream_->needsMore());
    // Whether points flow: the converter takes what it is sent. A stream that cannot tell has
    // them flow once it accepted a frame.
    const std::int64_t taken = stream_->taken();
    const bool tookNow = taken != takenSeen_ || (taken < 0 && playing_);
    takenSeen_ = taken;
    if (tookNow) flowing_ = true;
    // Offered frames it does not take: one handed over that it has not begun (the stream holds
    // it, or dropped it untaken), one waiting in the mailbox, or one of the show clock that is due.
    bool offered = false;
    if (playing_) {
        std::lock_guard<std::mutex> lock(mailMutex_);
        offered = stream_->holdsUntaken() || mailFull_.load(std::memory_order_relaxed) ||
                  (!timed_.empty() && timed_.front().dueUs <= now);
    }
    if (!offered || tookNow)
        offeredSinceUs_ = offered ? now : -1;
    else if (offeredSinceUs_ < 0)
        offeredSinceUs_ = now;
    if (offered && now - offeredSinceUs_ >= options_.noFramesUs) {
        setState(State::NoFrames);
    } else if (playing_ && flowing_) {
        setState(State::Playing);
        retryPauseUs_ = 0;
    } else if (status().state == State::Connecting && !liveShow_) {
        setState(State::Idle);
    }
}

void FramePlayer::run() {
    using Clock = std::chrono::steady_clock;
    ownPlayer = this;
    while (!quit_.load(std::memory_order_acquire)) {
        const auto started = Clock::now();
        step();
        // A round that did not wait on the converter naps until the stream has something to do
        // (a millisecond while it connects or awaits an answer, up to a few while its buffer is
        // deep), or less when a park, an emergency stop or a frame the converter can take comes.
        if (Clock::now() - started < std::chrono::microseconds(200)) {
            const std::int64_t now = nowUs_();
            std::int64_t nap = connected_ ? stream_->napUs(now) : 1000;
            // A stamped frame the converter is handed when due: wake for it.
            if (connected_ && !timed_.empty() && !stream_->alignsFrames())
                nap = std::clamp<std::int64_t>(timed_.front().dueUs - now, 0, nap);
            std::unique_lock<std::mutex> lock(mailMutex_);
            workCv_.wait_for(lock, std::chrono::microseconds(nap), [this] {
                return quit_.load(std::memory_order_acquire) ||
                       emergency_.load(std::memory_order_acquire) ||
                       parks_.load(std::memory_order_acquire) != parksSeen_ ||
                       (mailFull_.load(std::memory_order_acquire) && connected_ &&
                        (mailStamped() ? timed_.size() < kMaxTimed : stream_->needsMore()));
            });
        }
    }
}

}  // namespace lumivex
