#include "net/IdnReceiver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace lumivex::test {

using namespace idn;

namespace {

std::int64_t steadyNowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

IdnReceiver::IdnReceiver() : IdnReceiver("127.0.0.1", 0, 0x60) {}

IdnReceiver::IdnReceiver(const char* host, std::uint16_t port, std::uint8_t unitIdLast,
                         std::string name)
    : unitIdLast_(unitIdLast), name_(std::move(name)) {
    services_.services.push_back({1, kLaserProjectorService, 0, 0, "Laser projector"});
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (::inet_pton(AF_INET, host, &a.sin_addr) != 1)
        throw std::runtime_error(std::string("not an IPv4 address: ") + host);
    socklen_t len = sizeof a;
    // With port 0 the system chooses the port, so getsockname reads the bound address back into a
    // before port_ is taken from it.
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::runtime_error(std::string("emulated IDN projector cannot listen: ") +
                                 std::strerror(errno));
    port_ = ntohs(a.sin_port);
    // Started last: the thread uses the socket, the name and the service map, which must all be
    // set by then.
    thread_ = std::thread([this] { run(); });
}

IdnReceiver::~IdnReceiver() {
    // The poll in run() waits 1 ms at most, so the thread soon sees the flag. The socket is closed
    // only after the join, because the thread uses it until then.
    quit_ = true;
    thread_.join();
    if (socket_ >= 0) ::close(socket_);
}

void IdnReceiver::run() {
    std::uint8_t buffer[65536];
    while (!quit_) {
        int fd;
        {
            // The descriptor is copied so that the poll below runs without the mutex; otherwise
            // callers would be held up while the line is idle.
            std::lock_guard lock(mutex_);
            fd = socket_;
        }
        if (fd < 0) {
            ::usleep(1000);
            continue;
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1) <= 0) continue;
        std::lock_guard lock(mutex_);
        // shutDown() may have closed the socket between the poll and this lock.
        if (socket_ < 0) continue;
        // Takes everything that is waiting under one lock. An empty datagram gives n = 0 and is
        // still handled; only a negative result ends the batch.
        for (;;) {
            sockaddr_storage from{};
            socklen_t fromLength = sizeof from;
            const ssize_t n = ::recvfrom(socket_, buffer, sizeof buffer, MSG_DONTWAIT,
                                         reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n < 0) break;
            handle(buffer, static_cast<std::size_t>(n), &from, fromLength);
        }
    }
}

// Called with mutex_ already held by run(), as are handle(), channelMessage() and reply(). The
// mutex is not recursive, so none of them may lock it again.
void IdnReceiver::problem(std::string what) { problems_.push_back(std::move(what)); }

void IdnReceiver::reply(const std::vector<std::uint8_t>& bytes, const void* from,
                        unsigned fromLength) {
    // Silence stops only the answers: requests are still counted and the stream is still decoded.
    if (silent_) return;
    ::sendto(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL, static_cast<const sockaddr*>(from),
             fromLength);
}

void IdnReceiver::handle(const std::uint8_t* data, std::size_t size, const void* from,
                         unsigned fromLength) {
    largest_ = std::max(largest_, size);
    if (size > kMaxPayload) problem("datagram of " + std::to_string(size) + " bytes");
    const auto h = decodeHeader(data, size);
    if (!h.ok()) {
        problem(h.error);
        return;
    }
    // One client here: its sequence numbers count up by one, whatever the packet.
    if (haveSequence_ && h.value.sequence != static_cast<std::uint16_t>(lastSequence_ + 1))
        problem("sequence " + std::to_string(h.value.sequence) + " after " +
                std::to_string(lastSequence_));
    haveSequence_ = true;
    lastSequence_ = h.value.sequence;
    switch (h.value.command) {
        case cmd::kScanRequest: {
            ++scans_;
            ScanResponse r;
            r.status = unitStatus_;
            r.unitIdCategory = 1;
            r.unitId = {0x02, 0x00, 0x5E, 0x40, 0x50, unitIdLast_};
            r.hostName = name_;
            reply(encodeScanResponse(h.value.sequence, r), from, fromLength);
            return;
        }
        case cmd::kServiceMapRequest:
            ++maps_;
            reply(encodeServiceMapResponse(h.value.sequence, services_), from, fromLength);
            return;
        case cmd::kPingRequest: {
            ++pings_;
            std::vector<std::uint8_t> r = encodeHeader(cmd::kPingResponse, h.value.sequence);
            r.insert(r.end(), data + kPacketHeaderSize, data + size);
            reply(r, from, fromLength);
            return;
        }
        case cmd::kClose:
        case cmd::kCloseAckRequest:
            if (size == kPacketHeaderSize) {
                ++sessionCloses_;
                closeTimes_.push_back(steadyNowUs());
                return;
            }
            channelMessage(data, size);
            return;
        case cmd::kChannelMessage:
        case cmd::kChannelMessageAckRequest:
            channelMessage(data, size);
            return;
        default:
            problem("unknown command " + std::to_string(h.value.command));
    }
}

void IdnReceiver::channelMessage(const std::uint8_t* data, std::size_t size) {
    const auto d = decodeChannelMessage(data, size);
    if (!d.ok()) {
        problem(d.error);
        return;
    }
    const ChannelMessage& m = d.value;
    if (m.totalSize != size - kPacketHeaderSize)
        problem("channel message of " + std::to_string(m.totalSize) + " bytes in a datagram of " +
                std::to_string(size));
    Channel& ch = channels_[m.channelId()];
    if (m.hasConfig) {
        ++configurations_;
        if (m.config.flags & cfg::kClose) {
            ++channelCloses_;
            closeTimes_.push_back(steadyNowUs());
            ch.configured = false;
            ch.partial = false;
            return;
        }
        ch.configured = true;
        ch.config = m.config;
    }
    if (m.chunkType == chunk::kVoid) return;
    if (!ch.configured) {
        problem("samples before any channel configuration");
        return;
    }
    const auto samples = decodeSamples(ch.config.tags, m.samples, m.sampleBytes);
    if (!samples.ok()) {
        problem(samples.error);
        return;
    }
    if (m.chunkType == chunk::kFrameSequelFragment) {
        if (!ch.partial) {
            problem("a sequel fragment without a first fragment");
            return;
        }
        if (m.timestampUs != ch.frame.timestampUs)
            problem("a sequel fragment with another frame's timestamp");
        ch.frame.samples.insert(ch.frame.samples.end(), samples.value.begin(), samples.value.end());
        ++ch.frame.datagrams;
        if (m.lastFragment) {
            frames_.push_back(std::move(ch.frame));
            ch.partial = false;
        }
        return;
    }
    if (((m.chunkFlags >> 4) & 3) != ((ch.config.flags >> 4) & 3))
        problem("chunk data match " + std::to_string((m.chunkFlags >> 4) & 3) +
                " against configuration's " + std::to_string((ch.config.flags >> 4) & 3));
    if (ch.partial) problem("a frame left unfinished");
    Frame f;
    f.samples = samples.value;
    f.durationUs = m.durationUs;
    f.timestampUs = m.timestampUs;
    f.chunkType = m.chunkType == chunk::kFrameFirstFragment ? chunk::kFrameSamples : m.chunkType;
    f.serviceMode = ch.config.serviceMode;
    f.datagrams = 1;
    f.configIncluded = m.hasConfig;
    f.arrivalUs = steadyNowUs();
    if (m.chunkType == chunk::kFrameFirstFragment) {
        ch.frame = std::move(f);
        ch.partial = true;
    } else {
        ch.partial = false;
        frames_.push_back(std::move(f));
    }
}

void IdnReceiver::setSilent(bool silent) {
    std::lock_guard lock(mutex_);
    silent_ = silent;
}

void IdnReceiver::setUnitStatus(std::uint8_t status) {
    std::lock_guard lock(mutex_);
    unitStatus_ = status;
}

void IdnReceiver::setServices(ServiceMap map) {
    std::lock_guard lock(mutex_);
    services_ = std::move(map);
}

void IdnReceiver::shutDown() {
    std::lock_guard lock(mutex_);
    if (socket_ >= 0) ::close(socket_);
    // Marks the socket as gone, so the thread idles instead of polling, and neither a second call
    // nor the destructor closes the descriptor again.
    socket_ = -1;
}

// Returns a copy, since the thread may be adding frames. One still waiting for its last fragment
// is not included.
std::vector<IdnReceiver::Frame> IdnReceiver::frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

std::vector<std::string> IdnReceiver::problems() const {
    std::lock_guard lock(mutex_);
    return problems_;
}

int IdnReceiver::scanRequests() const {
    std::lock_guard lock(mutex_);
    return scans_;
}

int IdnReceiver::serviceMapRequests() const {
    std::lock_guard lock(mutex_);
    return maps_;
}

int IdnReceiver::pings() const {
    std::lock_guard lock(mutex_);
    return pings_;
}

int IdnReceiver::channelCloses() const {
    std::lock_guard lock(mutex_);
    return channelCloses_;
}

std::vector<std::int64_t> IdnReceiver::closeTimes() const {
    std::lock_guard lock(mutex_);
    return closeTimes_;
}

int IdnReceiver::sessionCloses() const {
    std::lock_guard lock(mutex_);
    return sessionCloses_;
}

int IdnReceiver::configurations() const {
    std::lock_guard lock(mutex_);
    return configurations_;
}

std::size_t IdnReceiver::largestDatagram() const {
    std::lock_guard lock(mutex_);
    return largest_;
}

}  // namespace lumivex::test
