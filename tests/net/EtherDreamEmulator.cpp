#include "net/EtherDreamEmulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "net/Loopback.h"

namespace lumivex::test {

using namespace etherdream;

namespace {

// The steady clock does not follow changes of the wall clock, so the time elapsed between two
// passes is not negative.
std::int64_t steadyUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Reads the low byte first: 30 75 00 00 in hex gives 30000. The bytes are widened before the
// shift, so a high top byte does not shift into a sign bit. Four readable bytes are required.
std::uint32_t get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

// Binding to port 0 lets the system choose a free port, which getsockname then reads back, so
// emulators can run side by side. The thread starts last, when the socket already listens and
// port_ is set.
EtherDreamEmulator::EtherDreamEmulator(Options options) : options_(options) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::runtime_error(std::string("emulated Ether Dream cannot listen: ") +
                                 std::strerror(errno));
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { run(); });
}

// The thread is joined before the sockets are closed, so the loop does not use a closed
// descriptor. It notices quit_ after at most about one poll timeout, 1 ms. After the join client_
// can be read without the lock.
EtherDreamEmulator::~EtherDreamEmulator() {
    quit_ = true;
    thread_.join();
    if (client_ >= 0) ::close(client_);
    ::close(listener_);
}

void EtherDreamEmulator::run() {
    while (!quit_) {
        // poll ignores an entry whose descriptor is -1, so without a client only the listener is
        // watched. The 1 ms timeout keeps playback moving when no bytes arrive.
        pollfd fds[2] = {{listener_, POLLIN, 0}, {-1, POLLIN, 0}};
        {
            // The lock covers only this copy and not the wait in poll, so the test's calls are not
            // held up by it.
            std::lock_guard lock(mutex_);
            fds[1].fd = client_;
        }
        ::poll(fds, 2, 1);
        std::lock_guard lock(mutex_);
        const std::int64_t now = steadyUs();
        // Points due by now are played before new commands are read, so a data command finds the
        // room that playback has freed.
        play(now);
        if (dropRequested_) {
            dropRequested_ = false;
            closeClient();
        }
        if (fds[0].revents & POLLIN) acceptConnection();
        // The poll result belongs to the descriptor copied above. A client accepted in this very
        // pass differs from the -1 that was polled and waits for the next pass.
        if (client_ >= 0 && client_ == fds[1].fd && fds[1].revents) readClient(now);
        timespec cpu{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        // This is the CPU time of this thread alone, in microseconds: 2 s and 500000 ns give
        // 2000500. It is atomic and can be read without the mutex.
        cpuUs_.store(cpu.tv_sec * 1000000 + cpu.tv_nsec / 1000, std::memory_order_relaxed);
    }
}

// Runs with mutex_ held. One host is served at a time, and a further one is turned away without
// disturbing the first.
void EtherDreamEmulator::acceptConnection() {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    // The connection may be gone again by now; the listener is non-blocking, so this returns
    // instead of stalling playback.
    if (fd < 0) return;
    if (client_ >= 0 || fault_ == Fault::Refuse) {
        // Reset rather than close in order, as a converter that turns a host away does.
        linger l{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        ::close(fd);
        ++turnedAway_;
        return;
    }
    // Each answer goes out at once, not held back to be sent with the next one.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    client_ = fd;
    ++connections_;
    // Half a command left from an earlier host must not be joined to the first bytes of this one.
    rx_.clear();
    // A new host is greeted with the status, as if it had pinged.
    respond(response::kAck, command::kPing);
}

void EtherDreamEmulator::closeClient() {
    if (client_ < 0) return;
    ::close(client_);
    client_ = -1;
    if (!rx_.empty()) ++halfCommands_;
    rx_.clear();
    // Losing its host stops the converter.
    if (playback_ != Playback::Idle) endPlayback();
}

void EtherDreamEmulator::readClient(std::int64_t nowUs) {
    std::uint8_t buffer[8192];
    // The commands that came before the host closed the connection are carried out first, as
    // the converter does (a last stop among them).
    bool closed = false;
    // Reads until the socket has no more to give. An interrupted call also ends the loop but does
    // not count as closed, and the next poll reports what is left.
    for (;;) {
        const ssize_t n = ::recv(client_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            rx_.insert(rx_.end(), buffer, buffer + n);
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) closed = true;
        break;
    }
    // Counts the bytes of rx_ already carried out. An incomplete command stays in rx_ until its
    // remaining bytes arrive.
    std::size_t used = 0;
    while (client_ >= 0 && used < rx_.size()) {
        const long length = commandLength(rx_.data() + used, rx_.size() - used);
        if (length == 0 || static_cast<std::size_t>(length) > rx_.size() - used) break;
        if (length < 0) {
            // An unknown command byte: the converter latches E-stop and cannot find the next
            // command in the stream any more.
            const std::uint8_t bad = rx_[used];
            commands_.push_back(bad);
            lightEngine_ = LightEngine::EmergencyStop;
            lightEngineFlags_ |= 1;
            if (playback_ != Playback::Idle) {
                endPlayback();
                playbackFlags_ |= playbackflag::kEmergencyStop;
            }
            respond(response::kInvalid, bad);
            used = rx_.size();
            break;
        }
        execute(rx_.data() + used, static_cast<std::size_t>(length), nowUs);
        used += static_cast<std::size_t>(length);
    }
    // A failed answer may have closed the client and emptied rx_ during execute(), leaving used
    // larger than the buffer; min() keeps the erase within it.
    rx_.erase(rx_.begin(), rx_.begin() + static_cast<long>(std::min(used, rx_.size())));
    if (closed) closeClient();
}

void EtherDreamEmulator::endPlayback() {
    if (playback_ == Playback::Playing) playbackEnds_.push_back(steadyUs());
    playback_ = Playback::Idle;
    buffer_.clear();
    rateQueue_.clear();
    rate_ = 0;
    credit_ = 0;
}

void EtherDreamEmulator::execute(const std::uint8_t* cmd, std::size_t length, std::int64_t nowUs) {
    const std::uint8_t c = cmd[0];
    commands_.push_back(c);
    const bool estop = lightEngine_ == LightEngine::EmergencyStop;
    const bool streaming = playback_ == Playback::Prepared || playback_ == Playback::Playing;
    std::uint8_t r = response::kAck;
    switch (c) {
        case command::kPing:
            break;
        case command::kPrepare:
            if (estop) {
                r = response::kStopCondition;
            } else if (playback_ != Playback::Idle) {
                r = response::kInvalid;
            } else {
                endPlayback();
                playback_ = Playback::Prepared;
                pointCount_ = 0;
                playbackFlags_ &= ~(playbackflag::kUnderflow | playbackflag::kEmergencyStop);
            }
            break;
        case command::kBegin: {
            const std::uint32_t rate = get32(cmd + 3);
            beginRates_.push_back(rate);
            if (estop) {
                r = response::kStopCondition;
            } else if (playback_ != Playback::Prepared || buffer_.empty() || rate == 0 ||
                       rate > options_.maxPointRate) {
                r = response::kInvalid;
            } else {
                playback_ = Playback::Playing;
                rate_ = rate;
                credit_ = 0;
                lastPlayUs_ = nowUs;
            }
            break;
        }
        case command::kQueueRate: {
            const std::uint32_t rate = get32(cmd + 1);
            queuedRates_.push_back(rate);
            if (estop) {
                r = response::kStopCondition;
            } else if (!streaming || rate == 0 || rate > options_.maxPointRate) {
                r = response::kInvalid;
            } else if (rateQueue_.size() >= 16) {
                r = response::kFull;
            } else {
                rateQueue_.push_back(rate);
            }
            break;
        }
        case command::kData: {
            const std::size_t n = (length - kDataHeaderSize) / kPointSize;
            if (estop) {
                r = response::kStopCondition;
            } else if (!streaming) {
                r = response::kInvalid;
            } else if (buffer_.size() + n > static_cast<std::size_t>(options_.capacity)) {
                r = response::kFull;
                ++fullNaks_;
            } else {
                for (std::size_t k = 0; k < n; ++k) {
                    const DacPoint p = decodePoint(cmd + kDataHeaderSize + k * kPointSize);
                    buffer_.push_back(p);
                    received_.push_back(p);
                }
                maxFullness_ = std::max(maxFullness_, static_cast<int>(buffer_.size()));
            }
            break;
        }
        case command::kStop:
            stopTimes_.push_back(nowUs);
            if (streaming)
                endPlayback();
            else
                r = response::kInvalid;
            break;
        case command::kEmergencyStop:
        case command::kEmergencyStopAlt:
            lightEngine_ = LightEngine::EmergencyStop;
            lightEngineFlags_ |= 1;
            if (streaming) {
                endPlayback();
                playbackFlags_ |= playbackflag::kEmergencyStop;
            }
            break;
        case command::kClearEmergencyStop:
            if (estop && fault_ != Fault::EmergencyStopHeld) {
                lightEngine_ = LightEngine::Ready;
                lightEngineFlags_ = 0;
            } else {
                r = response::kInvalid;
            }
            break;
    }
    respond(r, c);
}

// Takes no lock itself, so callers must hold mutex_. The shutter bit is derived from playing
// rather than stored, so it cannot disagree with the state.
Status EtherDreamEmulator::statusNow() const {
    Status s;
    s.lightEngine = lightEngine_;
    s.playback = playback_;
    s.lightEngineFlags = lightEngineFlags_;
    s.playbackFlags =
        playbackFlags_ | (playback_ == Playback::Playing ? playbackflag::kShutterOpen : 0);
    s.bufferFullness = static_cast<std::uint16_t>(buffer_.size());
    s.pointRate = playback_ == Playback::Idle ? 0 : rate_;
    s.pointCount = pointCount_;
    return s;
}

// Runs after the command has taken effect, so the status shows the new state. Faults alter only
// the answer: with NakData the points are buffered although the host is told otherwise. The
// greeting of a new host comes through here as well and can use up a one-time fault.
void EtherDreamEmulator::respond(std::uint8_t response, std::uint8_t command) {
    if (client_ < 0 || fault_ == Fault::Silent) return;
    Status status = statusNow();
    // This fault stays until setFault() changes it, whereas NakData, Flood and MalformedResponse
    // reset themselves after one answer.
    if (fault_ == Fault::ImpossibleFullness) status.bufferFullness = 65535;
    if (fault_ == Fault::NakData && command == command::kData) {
        response = response::kInvalid;
        fault_ = Fault::None;
    }
    std::vector<std::uint8_t> bytes = encodeResponse({response, command, status});
    if (fault_ == Fault::Flood) {
        fault_ = Fault::None;
        std::vector<std::uint8_t> flood;
        // The answer is repeated 4000 times in one non-blocking send; how much of it the socket
        // takes is not checked.
        for (int i = 0; i < 4000; ++i) flood.insert(flood.end(), bytes.begin(), bytes.end());
        ::send(client_, flood.data(), flood.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        return;
    }
    if (fault_ == Fault::MalformedResponse) {
        bytes[0] = 'X';
        fault_ = Fault::None;
    } else if (fault_ == Fault::ShortResponse) {
        bytes.resize(10);
        // After the first 10 bytes nothing more is sent, so the host is left waiting for the rest
        // of the answer.
        fault_ = Fault::Silent;
    }
    // Responses are small and the host reads them; a full socket means a host that stopped
    // reading, whose connection is then of no more use.
    if (::send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) !=
        static_cast<ssize_t>(bytes.size()))
        closeClient();
}

// Turns elapsed time into points. At 30000 points a second, 1000 us earn a credit of 30 points; a
// fraction stays in credit_ for the next pass, so rounding does not slow the rate.
void EtherDreamEmulator::play(std::int64_t nowUs) {
    if (playback_ != Playback::Playing) {
        // The time is kept current while nothing plays, so idle time is not made up for later.
        lastPlayUs_ = nowUs;
        return;
    }
    credit_ += static_cast<double>(nowUs - lastPlayUs_) * rate_ / 1e6;
    lastPlayUs_ = nowUs;
    while (credit_ >= 1.0) {
        // A point is due but none is waiting, which is the underflow. It is not raised when the
        // buffer merely runs empty before the next point is due.
        if (buffer_.empty()) {
            ++underflows_;
            endPlayback();
            playbackFlags_ |= playbackflag::kUnderflow;
            return;
        }
        const DacPoint p = buffer_.front();
        buffer_.pop_front();
        credit_ -= 1.0;
        ++played_;
        ++pointCount_;
        // The credit still left tells how long ago this point was due: 15 points at 30000 a second
        // put it 500 us before nowUs. The marks thus keep their spacing although points are played
        // in batches.
        if (isMarked_ && isMarked_(p))
            marks_.push_back(
                {played_, nowUs - static_cast<std::int64_t>(std::llround(credit_ * 1e6 / rate_)),
                 p});
        // The new rate applies after the point that carries the bit. With no rate waiting, the bit
        // changes nothing.
        if ((p.control & kRateChangeBit) && !rateQueue_.empty()) {
            rate_ = rateQueue_.front();
            rateQueue_.pop_front();
            rateChanges_.push_back({played_, rate_});
        }
    }
}

// The function runs on the emulator's thread with mutex_ held, so it should be quick. Marks
// already made are kept.
void EtherDreamEmulator::setMarker(std::function<bool(const DacPoint&)> isMarked) {
    std::lock_guard lock(mutex_);
    isMarked_ = std::move(isMarked);
}

std::vector<EtherDreamEmulator::Mark> EtherDreamEmulator::marks() const {
    std::lock_guard lock(mutex_);
    return marks_;
}

void EtherDreamEmulator::setFault(Fault f) {
    std::lock_guard lock(mutex_);
    fault_ = f;
}

// Only leaves a request: the thread closes the connection on its next pass, so connected() may
// still be true right after this returns. Without a client the request is used up with no effect.
void EtherDreamEmulator::dropConnection() {
    std::lock_guard lock(mutex_);
    dropRequested_ = true;
}

// Acts like a stop at the device itself, with a flag bit other than the one a host's command sets.
// No message goes out; the host learns of it from the status in a later answer.
void EtherDreamEmulator::emergencyStop() {
    std::lock_guard lock(mutex_);
    lightEngine_ = LightEngine::EmergencyStop;
    lightEngineFlags_ |= 2;
    if (playback_ != Playback::Idle) {
        endPlayback();
        playbackFlags_ |= playbackflag::kEmergencyStop;
    }
}

// Sends a single datagram to the given loopback port and reports whether all of it was handed
// over. The lock is held only while the status is copied, not during the send.
bool EtherDreamEmulator::announceTo(std::uint16_t udpPort) {
    Broadcast b;
    b.mac = {0x02, 0x00, 0x5E, 0x10, 0x20, 0x30};
    b.hardwareRevision = 2;
    b.softwareRevision = 2;
    b.bufferCapacity = static_cast<std::uint16_t>(options_.capacity);
    b.maxPointRate = options_.maxPointRate;
    {
        std::lock_guard lock(mutex_);
        b.status = statusNow();
    }
    const auto bytes = encodeBroadcast(b);
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const sockaddr_in to = loopback(udpPort);
    const bool ok =
        ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                 sizeof to) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    return ok;
}

// Returns a copy, so the caller can go through it while the thread keeps adding points.
std::vector<DacPoint> EtherDreamEmulator::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

std::vector<std::uint8_t> EtherDreamEmulator::commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

std::vector<std::uint32_t> EtherDreamEmulator::beginRates() const {
    std::lock_guard lock(mutex_);
    return beginRates_;
}

std::vector<std::uint32_t> EtherDreamEmulator::queuedRates() const {
    std::lock_guard lock(mutex_);
    return queuedRates_;
}

// The first number counts the points played so far, including the one that triggered the change;
// the second is the new rate.
std::vector<std::pair<std::uint64_t, std::uint32_t>> EtherDreamEmulator::rateChanges() const {
    std::lock_guard lock(mutex_);
    return rateChanges_;
}

Status EtherDreamEmulator::status() const {
    std::lock_guard lock(mutex_);
    return statusNow();
}

// Counts over the emulator's whole life, unlike the status's point count, which restarts at each
// accepted prepare.
std::uint64_t EtherDreamEmulator::played() const {
    std::lock_guard lock(mutex_);
    return played_;
}

int EtherDreamEmulator::underflows() const {
    std::lock_guard lock(mutex_);
    return underflows_;
}

int EtherDreamEmulator::connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

int EtherDreamEmulator::turnedAway() const {
    std::lock_guard lock(mutex_);
    return turnedAway_;
}

bool EtherDreamEmulator::connected() const {
    std::lock_guard lock(mutex_);
    return client_ >= 0;
}

int EtherDreamEmulator::fullNaks() const {
    std::lock_guard lock(mutex_);
    return fullNaks_;
}

std::vector<std::int64_t> EtherDreamEmulator::playbackEnds() const {
    std::lock_guard lock(mutex_);
    return playbackEnds_;
}

std::vector<std::int64_t> EtherDreamEmulator::stopTimes() const {
    std::lock_guard lock(mutex_);
    return stopTimes_;
}

int EtherDreamEmulator::halfCommands() const {
    std::lock_guard lock(mutex_);
    return halfCommands_;
}

int EtherDreamEmulator::maxFullness() const {
    std::lock_guard lock(mutex_);
    return maxFullness_;
}

}  // namespace lumivex::test
