#include "output/net/EtherDreamStreamer.h"

#include <algorithm>
#include <utility>

namespace lumivex {

using namespace etherdream;

namespace {

std::string ms(std::int64_t us) { return std::to_string(us / 1000) + " ms"; }

// Commands whose outcome decides what is sent next. Points may follow a begin at once.
bool changesState(std::uint8_t c) {
    return c == command::kPrepare || c == command::kStop || c == command::kClearEmergencyStop;
}

}  // namespace

EtherDreamStreamer::EtherDreamStreamer(NetTransport& transport)
    : EtherDreamStreamer(transport, Options{}) {}

EtherDreamStreamer::EtherDreamStreamer(NetTransport& transport, Options options)
    : transport_(transport), options_(options) {}

EtherDreamStreamer::~EtherDreamStreamer() { close(); }

bool EtherDreamStreamer::open(const std::string& host, std::uint16_t port) {
    close();
    error_.clear();
    ranDry_ = false;
    pointCountSeen_ = 0;
    name_ = "the Ether Dream at " + host + ":" + std::to_string(port);
    NetAddress address;
    NetResult r = transport_.resolve(host, port, address);
    if (!r.ok()) {
        fail(r.error);
        return false;
    }
    stream_ = transport_.connectTcp(address, r);
    if (!stream_) {
        fail("cannot connect to " + name_ + " (" + r.error + ")");
        return false;
    }
    state_ = State::Connecting;
    connectStartUs_ = -1;
    return true;
}

void EtherDreamStreamer::resetSession() {
    fullSinceUs_ = -1;
    ++session_;
    passes_.clear();
    cursor_ = 0;
    flagNextPoint_ = false;
    clearSent_ = leftoverStopSent_ = prepareSent_ = prepared_ = beginSent_ = begun_ = false;
    dacRate_ = 0;
}

void EtherDreamStreamer::close() {
    if (stream_) {
        // A last word so that the beam stops at once; the converter also stops when the
        // connection goes, but not before it notices.
        if (state_ == State::Starting || state_ == State::Playing) sendLastStop();
        dropStream();
    }
    resetSession();
    rx_.clear();
    tx_.clear();
    txLengths_.clear();
    txSent_ = 0;
    pending_.clear();
    inFlight_ = 0;
    haveStatus_ = false;
    if (state_ != State::Failed) state_ = State::Closed;
}

void EtherDreamStreamer::fail(const std::string& why) {
    if (state_ == State::Failed) return;
    if (stream_) {
        // As a normal close: a last word so that a converter that still plays stops at once.
        if (prepareSent_) sendLastStop();
        dropStream();
    }
    state_ = State::Failed;
    error_ = why;
    if (onError) onError(error_);
}

void EtherDreamStreamer::sendLastStop() {
    // After whatever part of a command is still unsent (a stop in the middle of a data command
    // would be read as points), as far as the socket takes it now.
    const auto stop = encodeStop();
    tx_.insert(tx_.end(), stop.begin(), stop.end());
    txLengths_.push_back(stop.size());
    for (int tries = 0; tries < 64 && txSent_ < tx_.size(); ++tries)
        if (sendSome().status != NetStatus::Ok) break;
    tx_.clear();
    txLengths_.clear();
    txSent_ = 0;
}

void EtherDreamStreamer::dropStream() {
    if (lastWord_.beginSend()) {
        lastWord_.setHandle(-1);
        stream_->close();
        lastWord_.endSend(0);
        stream_.reset();
    } else if (lastWord_.said()) {
        stream_->close();
        stream_.reset();
    } else {
        // A signal handler has taken the socket for the converter's last word: it stays open
        // (the program is ending).
        static_cast<void>(stream_.release());
    }
}

NetResult EtherDreamStreamer::sendSome() {
    if (!lastWord_.beginSend()) return NetResult::wouldBlock();
    const NetResult r = stream_->send(tx_.data() + txSent_, tx_.size() - txSent_);
    if (r.status == NetStatus::Ok) txSent_ += r.bytes;
    lastWord_.endSend(restOfCommand());
    return r;
}

std::size_t EtherDreamStreamer::restOfCommand() const {
    std::size_t start = 0;
    for (const std::size_t length : txLengths_) {
        if (txSent_ < start + length) {
            const std::size_t sent = txSent_ - start;
            // A data command cut inside its count: zeros give no points, or as many as the
            // count's low byte says when only the high byte is missing.
            if (tx_[start] == command::kData && sent == 1) return 2;
            if (tx_[start] == command::kData && sent == 2) return 1 + tx_[start + 1] * kPointSize;
            return LastWord::restOf(length, sent);
        }
        start += length;
    }
    return 0;
}

bool EtherDreamStreamer::sayLastWord() {
    static const std::uint8_t stop = command::kStop;
    return lastWord_.say(&stop, 1);
}

void EtherDreamStreamer::setPointRate(std::uint32_t pps) {
    if (pps > 0) rate_ = pps;
}

bool EtherDreamStreamer::submit(const model::Frame& frame) {
    if (passes_.size() > options_.maxQueuedPasses) return false;
    if (frame.points.empty()) return true;
    std::vector<DacPoint> points;
    points.reserve(frame.points.size());
    for (const model::Point& p : frame.points) points.push_back(toDacPoint(p, levels_));
    passes_.push_back({std::move(points), -1});
    return true;
}

bool EtherDreamStreamer::submitAt(const model::Frame& frame, std::int64_t dueUs) {
    // Converted and queued as submit() does, with room for the passes of the latency.
    if (passes_.size() > kMaxTimedPasses) return false;
    const std::size_t limit = std::exchange(options_.maxQueuedPasses, kMaxTimedPasses);
    const bool taken = submit(frame);
    options_.maxQueuedPasses = limit;
    if (taken && !frame.points.empty()) passes_.back().dueUs = std::max<std::int64_t>(dueUs, 0);
    return taken;
}

bool EtherDreamStreamer::needsMore() const {
    return state_ != State::Failed && passes_.size() <= 1;
}

void EtherDreamStreamer::stop() {
    const bool streaming = stream_ && prepareSent_;
    resetSession();
    if (streaming) {
        queue(encodeStop(), command::kStop);
        flush();
    }
    if (stream_ && state_ != State::Failed && state_ != State::Connecting) state_ = State::Idle;
}

DacPoint EtherDreamStreamer::nextPoint(std::int64_t playUs) {
    // A pass with a due time starts at the point that leaves at that time, the latest of
    // several due.
    bool switched = false;
    while (passes_.size() > 1 && passes_[1].dueUs >= 0 && passes_[1].dueUs <= playUs) {
        passes_.pop_front();
        switched = true;
    }
    if (switched) cursor_ = 0;
    if (cursor_ >= passes_.front().points.size()) {
        if (passes_.size() > 1 && passes_[1].dueUs < 0) passes_.pop_front();
        cursor_ = 0;
    }
    return passes_.front().points[cursor_++];
}

int EtherDreamStreamer::targetFullness() const {
    const int byTime =
        static_cast<int>(static_cast<std::int64_t>(rate_) * options_.targetBufferUs / 1000000);
    const int ceiling = std::max(1, options_.capacity - options_.maxPacketPoints);
    return std::clamp(byTime, std::min(16, ceiling), ceiling);
}

std::int64_t EtherDreamStreamer::napUs(std::int64_t nowUs) const {
    constexpr std::int64_t kShortest = 1000, kLongest = 4000;
    if (state_ != State::Playing || !pending_.empty() || txSent_ < tx_.size()) return kShortest;
    return std::clamp(kStatusRefreshUs - (nowUs - lastSendUs_), kShortest, kLongest);
}

int EtherDreamStreamer::bufferEstimate(std::int64_t nowUs) const {
    const int buffered = status_.bufferFullness + inFlight_;
    if (!beginSent_) return buffered;
    // Playing since the last status, or since the begin went out when the status is older.
    const bool playingThen = status_.playback == Playback::Playing;
    const std::int64_t since = playingThen ? statusUs_ : beginUs_;
    const std::int64_t rate = playingThen ? status_.pointRate : dacRate_;
    const std::int64_t played = nowUs > since ? (nowUs - since) * rate / 1000000 : 0;
    return buffered - static_cast<int>(std::min<std::int64_t>(played, buffered));
}

void EtherDreamStreamer::queue(const std::vector<std::uint8_t>& bytes, std::uint8_t command,
                               int points) {
    tx_.insert(tx_.end(), bytes.begin(), bytes.end());
    txLengths_.push_back(bytes.size());
    pending_.push_back({command, points, now_, session_, false});
    if (command == command::kData) inFlight_ += points;
    lastSendUs_ = now_;
}

void EtherDreamStreamer::flush() {
    while (stream_ && txSent_ < tx_.size()) {
        const NetResult r = sendSome();
        if (r.status == NetStatus::WouldBlock) return;
        if (r.status != NetStatus::Ok) {
            fail("lost the connection to " + name_ + " (" + r.error + ")");
            return;
        }
    }
    tx_.clear();
    txLengths_.clear();
    txSent_ = 0;
}

bool EtherDreamStreamer::stateChangePending() const {
    for (const Pending& p : pending_)
        if (changesState(p.command)) return true;
    return false;
}

int EtherDreamStreamer::dataInFlightCount() const {
    int n = 0;
    for (const Pending& p : pending_) n += p.command == command::kData;
    return n;
}

bool EtherDreamStreamer::poll(std::int64_t nowUs) {
    now_ = nowUs;
    if (state_ == State::Closed) return true;
    if (state_ == State::Failed) return false;
    if (state_ == State::Connecting) {
        if (connectStartUs_ < 0) connectStartUs_ = nowUs;
        const NetResult r = stream_->pollConnected(0);
        if (r.status == NetStatus::WouldBlock) {
            if (nowUs - connectStartUs_ > options_.connectTimeoutUs)
                fail("no connection to " + name_ + " within " + ms(options_.connectTimeoutUs));
            return state_ != State::Failed;
        }
        if (!r.ok()) {
            fail("cannot connect to " + name_ + " (" + r.error + ")");
            return false;
        }
        // The converter greets a new connection with its status, as if pinged; a ping of our
        // own follows so that the greeting is not the only thing relied on.
        state_ = State::Idle;
        lastWord_.setHandle(stream_->signalSafeHandle());
        pending_.push_back({command::kPing, 0, nowUs, session_, true});
        queue(encodePing(), command::kPing);
    }
    receive();
    if (state_ == State::Failed) return false;
    if (!pending_.empty() && nowUs - pending_.front().sentUs > options_.responseTimeoutUs) {
        fail(name_ + " did not answer (" + describeCommand(pending_.front().command) + ") within " +
             ms(options_.responseTimeoutUs));
        return false;
    }
    if (tx_.empty()) decide(nowUs);
    flush();
    return state_ != State::Failed;
}

void EtherDreamStreamer::receive() {
    // Wait a little only when nothing can be done before an answer comes.
    int wait = 0;
    if (tx_.empty() && (stateChangePending() || dataInFlightCount() >= options_.maxDataInFlight))
        wait = options_.pollWaitMs;
    bool closed = false;
    std::string lost;
    // No more than the answers awaited (and the greeting) are read in a round: a peer that
    // floods the connection cannot keep this loop reading, and the first answer it was not
    // asked for ends the stream.
    std::uint8_t buffer[4096];
    std::size_t allowed = (pending_.size() + 1) * kResponseSize;
    while (allowed > 0) {
        const NetResult r = stream_->receive(buffer, std::min(sizeof buffer, allowed), wait);
        wait = 0;
        if (r.status == NetStatus::Ok) {
            rx_.insert(rx_.end(), buffer, buffer + r.bytes);
            allowed -= std::min(allowed, r.bytes);
            continue;
        }
        if (r.status == NetStatus::Closed) closed = true;
        if (r.status == NetStatus::Failed) lost = r.error;
        break;
    }
    std::size_t used = 0;
    while (rx_.size() - used >= kResponseSize && state_ != State::Failed) {
        const auto d = decodeResponse(rx_.data() + used, kResponseSize);
        used += kResponseSize;
        if (!d.ok()) {
            fail(name_ + " sent a malformed answer: " + d.error);
            return;
        }
        handle(d.value);
    }
    rx_.erase(rx_.begin(), rx_.begin() + static_cast<long>(used));
    if (state_ == State::Failed) return;
    if (closed) fail(name_ + " closed the connection");
    if (!lost.empty()) fail("lost the connection to " + name_ + " (" + lost + ")");
}

std::string EtherDreamStreamer::stoppedReason(const Status& s) const {
    if (s.lightEngine == LightEngine::EmergencyStop ||
        (s.playbackFlags & playbackflag::kEmergencyStop))
        return name_ + " went into emergency stop";
    if (s.playbackFlags & playbackflag::kUnderflow)
        return name_ + " ran out of points (buffer underflow)";
    return name_ + " stopped playing by itself (now " + describe(s.playback) + ")";
}

void EtherDreamStreamer::handle(const Response& r) {
    // A converter that does not greet: its first answer is to our ping.
    if (!pending_.empty() && pending_.front().greeting && r.command != command::kPing)
        pending_.pop_front();
    if (pending_.empty()) {
        fail(name_ + " answered a command that was never sent (" + describeCommand(r.command) +
             ")");
        return;
    }
    const Pending p = pending_.front();
    if (r.command != p.command) {
        fail(name_ + " answered " + describeCommand(r.command) + " where " +
             describeCommand(p.command) + " was awaited");
        return;
    }
    pending_.pop_front();
    if (p.command == command::kData) inFlight_ -= p.points;
    // Points flow while the converter plays and its count of points played goes up.
    const bool playing = r.status.playback == Playback::Playing;
    if (playing && r.status.pointCount > pointCountSeen_) ++taken_;
    pointCountSeen_ = playing ? r.status.pointCount : 0;
    status_ = r.status;
    haveStatus_ = true;
    // A status that cannot be true: more points than the buffer holds, or a buffer that stays
    // full while it plays (it drains at the point rate).
    if (r.status.bufferFullness > options_.capacity) {
        fail(name_ + " reports " + std::to_string(r.status.bufferFullness) +
             " points in a buffer of " + std::to_string(options_.capacity));
        return;
    }
    if (r.status.bufferFullness >= options_.capacity && r.status.playback == Playback::Playing &&
        r.status.pointRate > 0) {
        if (fullSinceUs_ < 0) fullSinceUs_ = now_;
        const std::int64_t drainUs =
            static_cast<std::int64_t>(options_.capacity) * 1000000 / r.status.pointRate;
        if (now_ - fullSinceUs_ > 2 * drainUs + 100000) {
            fail(name_ + " reports a full buffer that does not drain while it plays");
            return;
        }
    } else {
        fullSinceUs_ = -1;
    }
    // The converter took its status somewhere between the command going out and the answer
    // being read, which may be much later if this thread was held up. Taking the earlier time
    // counts more points as played: the estimate errs towards sending more, never towards
    // starving the converter, and the hard limit on what is sent still keeps the buffer from
    // overflowing.
    statusUs_ = p.sentUs;
    if (p.session != session_) return;  // stopped since: its outcome no longer matters

    if (r.response != response::kAck) {
        if (p.command == command::kStop) return;  // not playing anyway
        if (r.response == response::kStopCondition) {
            fail(name_ + " is in emergency stop and refused " + describeCommand(p.command));
        } else if (begun_ && r.status.playback != Playback::Playing) {
            ranDry_ = (r.status.playbackFlags & playbackflag::kUnderflow) != 0;
            fail(stoppedReason(r.status));
        } else if (r.response == response::kFull) {
            fail(name_ + " had no room for " + describeCommand(p.command) + " (buffer full)");
        } else if (p.command == command::kClearEmergencyStop) {
            fail(name_ + " could not clear its emergency stop (" + describeResponse(r.response) +
                 ")");
        } else {
            fail(name_ + " " + describeResponse(r.response) + ": " + describeCommand(p.command) +
                 " while " + describe(r.status.playback) + ", light engine " +
                 describe(r.status.lightEngine));
        }
        return;
    }
    switch (p.command) {
        case command::kPrepare:
            prepared_ = true;
            break;
        case command::kBegin:
            begun_ = true;
            state_ = State::Playing;
            break;
        default:
            break;
    }
    if (begun_ && r.status.playback != Playback::Playing) {
        ranDry_ = (r.status.playbackFlags & playbackflag::kUnderflow) != 0;
        fail(stoppedReason(r.status));
    }
}

void EtherDreamStreamer::decide(std::int64_t nowUs) {
    if (!haveStatus_ || state_ == State::Failed) return;
    if (passes_.empty()) {
        if (pending_.empty() && nowUs - lastSendUs_ > options_.keepaliveUs)
            queue(encodePing(), command::kPing);
        return;
    }
    if (stateChangePending()) return;
    if (!prepared_) {
        // Every step of the start waits for the converter's answer to the one before.
        if (!pending_.empty()) return;
        state_ = State::Starting;
        if (status_.lightEngine == LightEngine::EmergencyStop) {
            if (clearSent_) {
                fail(name_ + " stays in emergency stop");
                return;
            }
            clearSent_ = true;
            queue(encodeClearEmergencyStop(), command::kClearEmergencyStop);
            return;
        }
        if (status_.playback != Playback::Idle) {
            // Left playing or prepared by an earlier connection.
            if (leftoverStopSent_) {
                fail(name_ + " does not stop playing (" + describe(status_.playback) + ")");
                return;
            }
            leftoverStopSent_ = true;
            queue(encodeStop(), command::kStop);
            return;
        }
        prepareSent_ = true;
        queue(encodePrepare(), command::kPrepare);
        return;
    }
    if (beginSent_ && rate_ != dacRate_) {
        queue(encodeQueueRate(rate_), command::kQueueRate);
        dacRate_ = rate_;
        flagNextPoint_ = true;
    }
    sendPoints(nowUs);
    // With no room by the last status and nothing awaited, no answer would ever bring a new
    // status: a ping asks for one.
    if (pending_.empty() && nowUs - lastSendUs_ > kStatusRefreshUs)
        queue(encodePing(), command::kPing);
    if (!beginSent_ && status_.bufferFullness + inFlight_ >= targetFullness()) {
        beginSent_ = true;
        beginUs_ = nowUs;
        dacRate_ = rate_;
        queue(encodeBegin(rate_), command::kBegin);
    }
}

void EtherDreamStreamer::sendPoints(std::int64_t nowUs) {
    if (dataInFlightCount() >= options_.maxDataInFlight) return;
    const int target = targetFullness();
    const int estimate = bufferEstimate(nowUs);
    // Never more than the buffer holds, even if the converter had played nothing since its
    // last status.
    const int room = options_.capacity - (status_.bufferFullness + inFlight_);
    int n = std::min(room, target - estimate);
    if (n <= 0) return;
    // Small top-ups cost a command and a wake-up each; while playing, wait for a worthwhile
    // amount (5 ms of points, or a packet) unless running low (before the begin, the fill must
    // reach the target however little is missing).
    const int worthwhile = std::max(
        1, std::min({target / 4, static_cast<int>(rate_ / 200), options_.maxPacketPoints}));
    if (beginSent_ && n < worthwhile && estimate > target / 2) return;
    n = std::min(n, options_.maxPacketPoints);
    std::vector<DacPoint> points;
    points.reserve(static_cast<std::size_t>(n));
    // The point k of this packet leaves the converter after the estimated points ahead of it
    // (rounded to the nearest µs).
    const std::int64_t rate = std::max<std::uint32_t>(rate_, 1);
    for (int k = 0; k < n; ++k) {
        const std::int64_t ahead = static_cast<std::int64_t>(estimate) + k;
        DacPoint p = nextPoint(nowUs + (ahead * 1000000 + rate / 2) / rate);
        if (flagNextPoint_) {
            p.control |= kRateChangeBit;
            flagNextPoint_ = false;
        }
        points.push_back(p);
    }
    queue(encodeData(points.data(), points.size()), command::kData, n);
    pointsSent_ += static_cast<std::uint64_t>(n);
}

bool EtherDreamListener::open(const std::string& bindHost, std::uint16_t port) {
    NetResult r;
    socket_ = transport_.openUdp({bindHost, port}, r);
    if (!socket_) {
        error_ = r.error;
        return false;
    }
    error_.clear();
    return true;
}

std::uint16_t EtherDreamListener::port() const {
    return socket_ ? socket_->localAddress().port : 0;
}

void EtherDreamListener::poll(std::int64_t nowUs) {
    if (!socket_) return;
    // Converters that stopped announcing themselves are forgotten.
    std::erase_if(found_, [nowUs](const Found& f) { return nowUs - f.seenUs > kForgetUs; });
    std::uint8_t buffer[512];
    // A bounded number of datagrams a round: a flood cannot hold the window thread here.
    for (int n = 0; n < kDatagramsPerPoll; ++n) {
        NetAddress from;
        const NetResult r = socket_->receive(buffer, sizeof buffer, &from, 0);
        if (r.status != NetStatus::Ok) return;
        const auto d = decodeBroadcast(buffer, r.bytes);
        if (!d.ok()) {
            ++malformed_;
            continue;
        }
        auto it = std::find_if(found_.begin(), found_.end(),
                               [&](const Found& f) { return f.broadcast.mac == d.value.mac; });
        if (it == found_.end()) {
            if (found_.size() >= kMaxFound) {
                ++malformed_;  // more converters than any network holds: not taken
                continue;
            }
            it = found_.insert(found_.end(), Found{});
        }
        it->host = from.host;
        it->broadcast = d.value;
        it->seenUs = nowUs;
    }
}

}  // namespace lumivex
