#pragma once
// Streams the program's passes to an ILDA Digital Network projector over one UDP socket, to the
// one host:port for every message (discovery and points alike).
//
// open() finds the unit with a scan request and its laser projector service with a service map
// request, each with a short timeout. Then each pass goes out as one frame when its time comes:
// a frame lasts its samples times the point period, and the next one is due when it ends. The
// channel configuration rides along with the first frame and again at least every
// Options::configIntervalUs, so that a projector that missed it or was restarted picks the
// stream up. When no new pass has come, the last is sent again. A pass queued with a due time
// (submitAt) goes out at that time, ending the frame before early or following its repeat, and
// carries it as its timestamp; the frames after it keep its schedule. A projector that is not there
// (the host reports the port unreachable), stops answering the occasional ping, or reports
// itself offline or occupied ends the stream with one error in words.
//
// Nothing here waits longer than Options::pollWaitMs, except open() resolving a host name.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/Frame.h"
#include "output/net/ColourLevels.h"
#include "output/net/IdnProtocol.h"
#include "output/net/LastWord.h"
#include "platform/NetTransport.h"

namespace lumivex {

class IdnStreamer {
public:
    struct Options {
        std::int64_t responseTimeoutUs = 500000;  // scan, service map, ping
        std::int64_t configIntervalUs = 200000;
        std::int64_t pingIntervalUs = 1000000;  // while streaming; 0: never
        std::size_t maxPayload = idn::kMaxPayload;
        std::size_t maxQueuedPasses = 2;
        int pollWaitMs = 1;  // the longest poll() waits for a discovery answer
    };

    enum class State {
        Closed,
        Scanning,   // scan request out
        Mapping,    // service map request out
        Ready,      // the service is known; nothing playing
        Streaming,  // frames going out
        Failed,
    };

    explicit IdnStreamer(NetTransport& transport);
    IdnStreamer(NetTransport& transport, Options options);
    ~IdnStreamer();

    bool open(const std::string& host, std::uint16_t port = idn::kPort);
    void setPointRate(std::uint32_t pointsPerSecond);  // from the next frame on
    std::uint32_t pointRate() const { return rate_; }
    bool submit(const model::Frame& frame);
    // The levels of the colour channels for the passes submitted from now on (the output's
    // colour calibration); a pass already queued keeps the levels it was submitted with.
    void setColourLevels(const ColourLevels& levels) { levels_ = levels; }
    const ColourLevels& colourLevels() const { return levels_; }
    // Queues a pass to go out at dueUs (poll()'s clock); up to kMaxTimedPasses wait. A pass
    // already due goes out at the next poll(); of several due, the latest.
    bool submitAt(const model::Frame& frame, std::int64_t dueUs);
    static constexpr std::size_t kMaxTimedPasses = 64;
    bool needsMore() const;
    bool poll(std::int64_t nowUs);
    // Closes the channel (the projector darkens); the socket stays for the next submit().
    void stop();
    void close();

    State state() const { return state_; }
    const std::string& error() const { return error_; }
    std::function<void(const std::string&)> onError;

    const idn::ScanResponse& unit() const { return unit_; }
    const idn::ServiceMap& serviceMap() const { return serviceMap_; }
    std::uint8_t serviceId() const { return serviceId_; }
    std::uint64_t framesSent() const { return framesSent_; }
    // What the converter took: the frames sent without an error (FramePlayer's view; the
    // protocol does not answer them).
    std::uint64_t taken() const { return framesSent_; }
    std::uint64_t samplesSent() const { return samplesSent_; }
    std::uint64_t datagramsSent() const { return datagramsSent_; }
    // When the next frame is due, in the caller's µs.
    std::int64_t nextFrameUs() const { return nextDueUs_; }
    // How long poll() may wait from nowUs: while streaming, until the next frame is due (at most
    // 4 ms, so that answers and pings are read in time); else a millisecond.
    std::int64_t napUs(std::int64_t nowUs) const;

    // From a signal handler, whatever the stream's thread is doing: the channel close and the
    // session close, prepared while streaming, go out on the socket (datagrams: none is ever half
    // sent); nothing is sent after them. Async-signal-safe. False when not streaming.
    bool sayLastWord();

private:
    void fail(const std::string& why);
    void send(std::vector<std::uint8_t> datagram);
    // Closes the socket, unless a signal handler has taken it.
    void dropSocket();
    // Prepares the last word for the sequence number due next (inside a send bracket).
    void prepareLastWord();
    void flush();
    void receive(std::int64_t nowUs);
    void handle(const std::uint8_t* data, std::size_t size, std::int64_t nowUs);
    void sendFrame(std::int64_t nowUs);

    NetTransport& transport_;
    Options options_;
    std::unique_ptr<UdpEndpoint> socket_;
    std::string name_;
    State state_ = State::Closed;
    std::string error_;

    std::deque<std::vector<std::uint8_t>> outbox_;
    std::uint16_t sequence_ = 0;
    std::int64_t requestUs_ = -1;  // when the awaited scan or service map request went out
    bool pingAwaited_ = false;
    std::int64_t pingUs_ = 0;

    idn::ScanResponse unit_;
    idn::ServiceMap serviceMap_;
    std::uint8_t serviceId_ = 0;

    std::uint32_t rate_ = 20000;
    ColourLevels levels_;
    struct Pass {
        std::vector<idn::Sample> samples;
        std::int64_t dueUs = -1;  // -1: when the one before has played to its end
    };
    std::deque<Pass> passes_;
    bool streaming_ = false;
    std::int64_t nextDueUs_ = 0;
    std::int64_t configUs_ = 0;
    bool configSent_ = false;
    std::uint64_t framesSent_ = 0, samplesSent_ = 0, datagramsSent_ = 0;

    LastWord lastWord_;
    // The prepared channel close and session close (sizes 0: nothing to say).
    std::array<std::uint8_t, 128> lastClose_{}, lastSession_{};
    std::size_t lastCloseSize_ = 0, lastSessionSize_ = 0;
    std::uint16_t lastPreparedFor_ = 0;
    bool lastPrepared_ = false;
};

}  // namespace lumivex
