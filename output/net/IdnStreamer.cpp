#include "output/net/IdnStreamer.h"

#include <algorithm>
#include <utility>

namespace lumivex {

using namespace idn;

namespace {
std::string ms(std::int64_t us) { return std::to_string(us / 1000) + " ms"; }
}  // namespace

IdnStreamer::IdnStreamer(NetTransport& transport) : IdnStreamer(transport, Options{}) {}

IdnStreamer::IdnStreamer(NetTransport& transport, Options options)
    : transport_(transport), options_(options) {}

// Closing may still send, and a failed send calls onError, so whatever the handler uses must be
// alive here.
IdnStreamer::~IdnStreamer() { close(); }

bool IdnStreamer::open(const std::string& host, std::uint16_t port) {
    close();
    error_.clear();
    name_ = "the IDN projector at " + host + ":" + std::to_string(port);
    NetAddress peer;
    NetResult r = transport_.resolve(host, port, peer);
    if (!r.ok()) {
        fail(r.error);
        return false;
    }
    const bool v6 = peer.host.find(':') != std::string::npos;
    socket_ = transport_.openUdp({v6 ? "::" : "0.0.0.0", 0}, r);
    if (socket_) r = socket_->connect(peer);
    if (!socket_ || !r.ok()) {
        fail(name_ + " cannot be reached: " + r.error);
        return false;
    }
    lastWord_.setHandle(socket_->signalSafeHandle());
    unit_ = {};
    serviceMap_ = {};
    serviceId_ = 0;
    requestUs_ = -1;
    state_ = State::Scanning;
    send(encodeScanRequest(sequence_++));
    flush();
    return state_ != State::Failed;
}

void IdnStreamer::close() {
    stop();
    if (socket_) {
        flush();
        dropSocket();
    }
    outbox_.clear();
    pingAwaited_ = false;
    if (state_ != State::Failed) state_ = State::Closed;
}

void IdnStreamer::fail(const std::string& why) {
    if (state_ == State::Failed) return;
    if (socket_) dropSocket();
    outbox_.clear();
    streaming_ = false;
    state_ = State::Failed;
    error_ = why;
    if (onError) onError(error_);
}

void IdnStreamer::setPointRate(std::uint32_t pps) {
    if (pps > 0) rate_ = pps;
}

bool IdnStreamer::submit(const model::Frame& frame) {
    if (passes_.size() > options_.maxQueuedPasses) return false;
    if (frame.points.empty()) return true;
    std::vector<Sample> samples;
    samples.reserve(frame.points.size());
    for (const model::Point& p : frame.points) samples.push_back(toSample(p, levels_));
    passes_.push_back({std::move(samples), -1});
    return true;
}

bool IdnStreamer::submitAt(const model::Frame& frame, std::int64_t dueUs) {
    // Converted and queued as submit() does, with room for the passes of the latency.
    if (passes_.size() > kMaxTimedPasses) return false;
    const std::size_t limit = std::exchange(options_.maxQueuedPasses, kMaxTimedPasses);
    const bool taken = submit(frame);
    options_.maxQueuedPasses = limit;
    if (taken && !frame.points.empty()) passes_.back().dueUs = std::max<std::int64_t>(dueUs, 0);
    return taken;
}

// One pass left already counts as running low: it is repeated until another follows.
bool IdnStreamer::needsMore() const { return state_ != State::Failed && passes_.size() <= 1; }

// Ends the channel and the session but keeps the socket and the service found, so a later pass
// streams again without a new scan.
void IdnStreamer::stop() {
    passes_.clear();
    if (streaming_ && socket_) {
        send(
            encodeChannelClose(sequence_++, 0, serviceId_, static_cast<std::uint32_t>(nextDueUs_)));
        send(encodeSessionClose(sequence_++));
        flush();
    }
    streaming_ = false;
    // The next stream opens the channel anew and has to carry the configuration in its first
    // frame.
    configSent_ = false;
    if (state_ == State::Streaming) state_ = State::Ready;
}

void IdnStreamer::send(std::vector<std::uint8_t> datagram) {
    outbox_.push_back(std::move(datagram));
}

void IdnStreamer::dropSocket() {
    if (lastWord_.beginSend()) {
        lastWord_.setHandle(-1);
        socket_->close();
        lastWord_.endSend(0);
        socket_.reset();
    } else if (lastWord_.said()) {
        socket_->close();
        socket_.reset();
    } else {
        // A signal handler has taken the socket for the last word: it stays open.
        static_cast<void>(socket_.release());
    }
}

void IdnStreamer::prepareLastWord() {
    if (!streaming_) {
        lastCloseSize_ = lastSessionSize_ = 0;
        lastPrepared_ = false;
        return;
    }
    if (lastPrepared_ && lastPreparedFor_ == sequence_) return;
    const auto close =
        encodeChannelClose(sequence_, 0, serviceId_, static_cast<std::uint32_t>(nextDueUs_));
    const auto session = encodeSessionClose(static_cast<std::uint16_t>(sequence_ + 1));
    if (close.size() > lastClose_.size() || session.size() > lastSession_.size()) return;
    std::copy(close.begin(), close.end(), lastClose_.begin());
    std::copy(session.begin(), session.end(), lastSession_.begin());
    lastCloseSize_ = close.size();
    lastSessionSize_ = session.size();
    lastPreparedFor_ = sequence_;
    lastPrepared_ = true;
}

bool IdnStreamer::sayLastWord() {
    // The sizes and bytes were written inside a send bracket, which say() waits out.
    return lastWord_.say(lastClose_.data(), lastCloseSize_, lastSession_.data(),
                         lastSessionSize_) &&
           lastCloseSize_ > 0;
}

void IdnStreamer::flush() {
    if (socket_ && lastWord_.beginSend()) {
        prepareLastWord();
        lastWord_.endSend(0);
    }
    while (socket_ && !outbox_.empty()) {
        const auto& d = outbox_.front();
        if (!lastWord_.beginSend()) return;
        const NetResult r = socket_->send(d.data(), d.size());
        lastWord_.endSend(0);
        if (r.status == NetStatus::WouldBlock) return;
        if (!r.ok()) {
            fail(name_ + " cannot be reached: " + r.error);
            return;
        }
        ++datagramsSent_;
        outbox_.pop_front();
    }
}

bool IdnStreamer::poll(std::int64_t nowUs) {
    if (state_ == State::Closed) return true;
    if (state_ == State::Failed) return false;
    if (requestUs_ < 0) requestUs_ = nowUs;
    // Read before the timeouts are checked, so an answer already waiting counts even when the
    // caller polls late.
    receive(nowUs);
    if (state_ == State::Failed) return false;

    if ((state_ == State::Scanning || state_ == State::Mapping) &&
        nowUs - requestUs_ > options_.responseTimeoutUs) {
        fail(name_ + " did not answer the " +
             (state_ == State::Scanning ? "scan" : "service map request") + " within " +
             ms(options_.responseTimeoutUs));
        return false;
    }
    if (pingAwaited_ && nowUs - pingUs_ > options_.responseTimeoutUs) {
        fail(name_ + " stopped answering (no answer to a ping within " +
             ms(options_.responseTimeoutUs) + ")");
        return false;
    }
    if ((state_ == State::Ready || state_ == State::Streaming) && !passes_.empty()) {
        if (!streaming_) {
            streaming_ = true;
            state_ = State::Streaming;
            // The first frame is due at once, the first ping one interval later.
            nextDueUs_ = nowUs;
            pingUs_ = nowUs;
        }
        // A pass with a due time goes out then (the latest of several due), and the schedule
        // of the frames after it follows from that time.
        bool switched = false;
        // With passes due at 100, 200 and 300 behind the front one and nowUs at 250, the front and
        // the 100 pass are dropped, 200 plays and 300 waits.
        while (passes_.size() > 1 && passes_[1].dueUs >= 0 && passes_[1].dueUs <= nowUs) {
            nextDueUs_ = passes_[1].dueUs;
            passes_.pop_front();
            switched = true;
        }
        if (switched || nowUs >= nextDueUs_) sendFrame(nowUs);
        if (options_.pingIntervalUs > 0 && !pingAwaited_ &&
            nowUs - pingUs_ >= options_.pingIntervalUs) {
            send(encodePingRequest(sequence_++, {'l', 'v', 'x'}));
            pingAwaited_ = true;
            pingUs_ = nowUs;
        }
    }
    flush();
    return state_ != State::Failed;
}

std::int64_t IdnStreamer::napUs(std::int64_t nowUs) const {
    constexpr std::int64_t kShortest = 100, kLongest = 4000;
    if (state_ != State::Streaming) return 1000;
    std::int64_t due = nextDueUs_;
    if (passes_.size() > 1 && passes_[1].dueUs >= 0) due = std::min(due, passes_[1].dueUs);
    // An overdue frame gives 100 µs, one due in 2500 µs gives 2500, and one due in 33 ms gives
    // 4000, so answers are still read between long frames.
    return std::clamp(due - nowUs, kShortest, kLongest);
}

void IdnStreamer::sendFrame(std::int64_t nowUs) {
    // A caller that fell far behind starts a fresh schedule instead of sending the frames it
    // missed in a burst.
    if (nowUs - nextDueUs_ > 100000) nextDueUs_ = nowUs;
    const std::vector<Sample>& samples = passes_.front().samples;
    FrameParams params;
    params.serviceId = serviceId_;
    params.includeConfig = !configSent_ || nowUs - configUs_ >= options_.configIntervalUs;
    // Keeps the low 32 bits, so the timestamp wraps about every 71.6 minutes.
    params.timestampUs = static_cast<std::uint32_t>(nextDueUs_);
    const std::uint64_t n = samples.size();
    // Rounded to the nearest microsecond: 500 points at 30000 a second give 16667. The division
    // needs rate_ above zero, which is why setPointRate() ignores 0.
    const std::int64_t duration = static_cast<std::int64_t>((n * 1000000 + rate_ / 2) / rate_);
    params.durationUs =
        static_cast<std::uint32_t>(std::min<std::int64_t>(duration, kMaxDurationUs));
    params.maxPayload = options_.maxPayload;
    auto datagrams = encodeFrame(samples, params, sequence_);
    if (datagrams.empty()) {
        fail("a datagram of " + std::to_string(options_.maxPayload) + " bytes holds no sample");
        return;
    }
    for (auto& d : datagrams) send(std::move(d));
    if (params.includeConfig) {
        configSent_ = true;
        configUs_ = nowUs;
    }
    ++framesSent_;
    samplesSent_ += n;
    // Counted from the due time, not from nowUs, so a late poll does not shift the frames after
    // it.
    nextDueUs_ += params.durationUs;
    // An untimed successor takes over now. Before a timed one, or with none queued, this pass
    // stays and is repeated.
    if (passes_.size() > 1 && passes_[1].dueUs < 0) passes_.pop_front();
}

void IdnStreamer::receive(std::int64_t nowUs) {
    // Only the first read of a round may wait, and only during the handshake; while streaming, a
    // wait would delay frames.
    int wait = (state_ == State::Scanning || state_ == State::Mapping) ? options_.pollWaitMs : 0;
    std::uint8_t buffer[2048];
    while (socket_) {
        const NetResult r = socket_->receive(buffer, sizeof buffer, nullptr, wait);
        wait = 0;
        if (r.status == NetStatus::WouldBlock) return;
        if (!r.ok()) {
            fail(name_ + " cannot be reached: " + r.error);
            return;
        }
        handle(buffer, r.bytes, nowUs);
        if (state_ == State::Failed) return;
    }
}

void IdnStreamer::handle(const std::uint8_t* data, std::size_t size, std::int64_t nowUs) {
    const auto h = decodeHeader(data, size);
    if (!h.ok()) return;
    switch (h.value.command) {
        case cmd::kScanResponse: {
            // A repeated or late answer must not restart the handshake.
            if (state_ != State::Scanning) return;
            const auto d = decodeScanResponse(data, size);
            if (!d.ok()) {
                fail(name_ + " sent a malformed scan response: " + d.error);
                return;
            }
            unit_ = d.value;
            const std::uint8_t s = unit_.status;
            const std::string who =
                name_ + (unit_.hostName.empty() ? "" : " (" + unit_.hostName + ")");
            if (s & unitstatus::kMalfunction) return fail(who + " reports a malfunction");
            if (s & unitstatus::kOffline) return fail(who + " is offline");
            if (s & unitstatus::kExcluded) return fail(who + " excludes this client group");
            if (s & unitstatus::kOccupied) return fail(who + " is occupied by other clients");
            state_ = State::Mapping;
            // The service map request gets a full timeout of its own.
            requestUs_ = nowUs;
            send(encodeServiceMapRequest(sequence_++));
            return;
        }
        case cmd::kServiceMapResponse: {
            if (state_ != State::Mapping) return;
            const auto d = decodeServiceMapResponse(data, size);
            if (!d.ok()) {
                fail(name_ + " sent a malformed service map: " + d.error);
                return;
            }
            serviceMap_ = d.value;
            // The first laser projector service is taken; relays are not searched.
            const auto it = std::find_if(
                serviceMap_.services.begin(), serviceMap_.services.end(),
                [](const ServiceEntry& e) { return e.serviceType == kLaserProjectorService; });
            if (it == serviceMap_.services.end()) {
                fail(name_ + " offers no laser projector service");
                return;
            }
            serviceId_ = it->serviceId;
            state_ = State::Ready;
            return;
        }
        case cmd::kPingResponse:
            pingAwaited_ = false;
            return;
        default:
            return;
    }
}

}  // namespace lumivex
