#pragma once
// Streams the program's passes to an Ether Dream over TCP, paced by the converter's own status.
//
// After connecting, the converter greets with a status and is pinged; then it is prepared
// (its emergency stop cleared first when one is latched), filled to a target fullness, begun at
// the point rate, and kept near that target: each status the converter sends back says how full
// its buffer was, the points sent since are counted as in flight, and the buffer never gets
// more than it can hold even if the converter stopped taking points. A new point rate goes out
// as a queued rate change taking effect at the next point sent. Passes wait in a short queue;
// when no new one has come by the end of the last, the last is played again, as the converters
// themselves do. A pass queued with a due time (submitAt) starts instead at the point that
// leaves the converter at that time, by the streamer's count of the points buffered ahead of the
// beam (the last status's fullness, the points sent since, the time played since, at the rate):
// the pass before is cut short or played again up to there. An emergency stop, an underflow, a
// refusal, a silent or vanished converter end the stream with one error in words (error(), and
// onError once).
//
// Nothing here waits longer than Options::pollWaitMs, except open() resolving a host name.
// The caller hands the time in µs to poll(); one clock throughout.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/Frame.h"
#include "output/net/ColourLevels.h"
#include "output/net/EtherDreamProtocol.h"
#include "output/net/LastWord.h"
#include "platform/NetTransport.h"

namespace lumivex {

class EtherDreamStreamer {
public:
    struct Options {
        int capacity = etherdream::kDefaultCapacity;  // points the converter's buffer holds
        // How far ahead of the beam to keep the buffer: a stall of the host shorter than this
        // cannot empty it. The latency it adds (a show change reaches the beam that much later)
        // is below what an audience notices at a show change.
        std::int64_t targetBufferUs = 80000;
        // But never fuller than the capacity less one data packet, so that a packet always fits
        // however late the last status was.
        int maxPacketPoints = 250;
        std::int64_t connectTimeoutUs = 2000000;
        std::int64_t responseTimeoutUs = 1000000;  // for every command's answer
        std::int64_t keepaliveUs = 500000;         // a ping when nothing else went out this long
        int pollWaitMs = 1;                        // the longest poll() waits for an answer
        std::size_t maxQueuedPasses = 2;           // passes waiting behind the one playing
        int maxDataInFlight = 3;                   // point commands not yet answered
    };

    enum class State {
        Closed,      // no connection
        Connecting,  // TCP under way
        Idle,        // connected, not playing
        Starting,    // preparing, filling, beginning
        Playing,
        Failed,  // error() says why; open() again to retry
    };

    explicit EtherDreamStreamer(NetTransport& transport);
    EtherDreamStreamer(NetTransport& transport, Options options);
    ~EtherDreamStreamer();

    // Starts connecting to host:port. False (with error()) when the host has no address or
    // no socket can be made. May wait on the name service for a host name.
    bool open(const std::string& host, std::uint16_t port = etherdream::kTcpPort);
    // Points per second; while playing, the converter switches at the next point sent.
    void setPointRate(std::uint32_t pointsPerSecond);
    std::uint32_t pointRate() const { return rate_; }
    // Queues a pass. False when Options::maxQueuedPasses are already waiting. An empty pass
    // is taken and ignored.
    bool submit(const model::Frame& frame);
    // The levels of the colour channels for the passes submitted from now on (the output's
    // colour calibration); a pass already queued keeps the levels it was submitted with.
    void setColourLevels(const ColourLevels& levels) { levels_ = levels; }
    const ColourLevels& colourLevels() const { return levels_; }
    // Queues a pass whose first point is to leave the converter at dueUs (poll()'s clock); up to
    // kMaxTimedPasses wait. A pass already due starts at the next point sent; of several due,
    // the latest.
    bool submitAt(const model::Frame& frame, std::int64_t dueUs);
    static constexpr std::size_t kMaxTimedPasses = 64;
    // Whether the streamer has started on its last pass (and would play it again next).
    bool needsMore() const;
    // Does the input and output that is due; false once the stream has failed.
    bool poll(std::int64_t nowUs);
    // Stops the beam: the converter is told to stop, the queued passes are dropped; the
    // connection stays for the next submit().
    void stop();
    // Stops and closes the connection.
    void close();
    // From a signal handler, while this stream's thread may be anywhere: the command being
    // written is completed with dark points (or a count of none), then the stop goes out on the
    // socket; nothing is sent on the connection after it. Async-signal-safe. False when there
    // was no connection to say it on.
    bool sayLastWord();
    // The zero bytes the last word would send first: the rest of the command under way.
    std::size_t lastWordRest() const { return lastWord_.rest(); }

    State state() const { return state_; }
    const std::string& error() const { return error_; }
    // Whether the stream failed because the converter ran out of points (an underflow).
    bool ranDry() const { return state_ == State::Failed && ranDry_; }
    std::function<void(const std::string&)> onError;

    // The converter's last status and what has been sent.
    const etherdream::Status& lastStatus() const { return status_; }
    std::uint64_t pointsSent() const { return pointsSent_; }  // over every connection
    // What the converter took: how many of its statuses showed it playing, its count of points
    // played higher than in the status before (FramePlayer's view). Over every connection.
    std::uint64_t taken() const { return taken_; }
    int bufferEstimate(std::int64_t nowUs) const;
    // How long poll() may wait from nowUs: a millisecond while an answer is awaited or the
    // stream is not yet playing, else until the next status refresh is due (at most 4 ms, a
    // twentieth of the buffer's depth).
    std::int64_t napUs(std::int64_t nowUs) const;
    int targetFullness() const;

private:
    struct Pending {
        std::uint8_t command;
        int points;
        std::int64_t sentUs;
        std::uint64_t session;
        bool greeting;
    };

    void fail(const std::string& why);
    void sendLastStop();
    void queue(const std::vector<std::uint8_t>& bytes, std::uint8_t command, int points = 0);
    void receive();
    void handle(const etherdream::Response& r);
    void decide(std::int64_t nowUs);
    void sendPoints(std::int64_t nowUs);
    void flush();
    // One send of what is left of tx_, bracketed for the last word.
    NetResult sendSome();
    // The zero bytes that would complete the command tx_ stands in after txSent_.
    std::size_t restOfCommand() const;
    // Closes the socket, unless a signal handler has taken it.
    void dropStream();
    bool stateChangePending() const;
    int dataInFlightCount() const;
    etherdream::DacPoint nextPoint(std::int64_t playUs);
    std::string stoppedReason(const etherdream::Status& s) const;
    void resetSession();

    NetTransport& transport_;
    Options options_;
    std::unique_ptr<TcpStream> stream_;
    std::string name_;  // "the Ether Dream at host:port", for messages
    State state_ = State::Closed;
    std::string error_;

    std::vector<std::uint8_t> rx_, tx_;
    std::vector<std::size_t> txLengths_;  // the length of each command in tx_
    std::size_t txSent_ = 0;
    LastWord lastWord_;
    std::deque<Pending> pending_;
    std::int64_t now_ = 0;
    std::int64_t connectStartUs_ = -1;
    std::int64_t lastSendUs_ = 0;

    etherdream::Status status_;
    bool haveStatus_ = false;
    std::int64_t statusUs_ = 0;
    int inFlight_ = 0;

    std::uint32_t rate_ = 20000;
    ColourLevels levels_;
    std::uint32_t dacRate_ = 0;  // the rate the converter was last told
    bool flagNextPoint_ = false;

    struct Pass {
        std::vector<etherdream::DacPoint> points;
        std::int64_t dueUs = -1;  // -1: when the one before has played to its end
    };
    std::deque<Pass> passes_;
    std::size_t cursor_ = 0;

    std::uint64_t session_ = 0;  // answers to commands of an earlier session change nothing
    bool clearSent_ = false;
    bool leftoverStopSent_ = false;
    bool prepareSent_ = false;
    bool prepared_ = false;
    bool beginSent_ = false;
    std::int64_t beginUs_ = 0;
    std::int64_t fullSinceUs_ = -1;  // when the converter first reported a full buffer
    bool ranDry_ = false;
    // A ping when nothing went out this long and nothing is awaited (the status ages).
    static constexpr std::int64_t kStatusRefreshUs = 5000;
    bool begun_ = false;
    std::uint64_t pointsSent_ = 0;
    std::uint64_t taken_ = 0;
    std::uint32_t pointCountSeen_ = 0;  // the last status's count, 0 while not playing
};

// Listens for the announcements Ether Dreams send every second and keeps the latest of each,
// for as long as it goes on announcing.
class EtherDreamListener {
public:
    static constexpr std::int64_t kForgetUs = 5000000;  // silent this long: forgotten
    static constexpr std::size_t kMaxFound = 256;
    static constexpr int kDatagramsPerPoll = 32;
    struct Found {
        std::string host;
        etherdream::Broadcast broadcast;
        std::int64_t seenUs = 0;
    };

    explicit EtherDreamListener(NetTransport& transport) : transport_(transport) {}
    // Binds the announcement port; port 0 takes any (see port()).
    bool open(const std::string& bindHost = "0.0.0.0",
              std::uint16_t port = etherdream::kBroadcastPort);
    std::uint16_t port() const;
    // Takes every announcement that has arrived. Malformed datagrams are counted and dropped.
    void poll(std::int64_t nowUs);
    const std::vector<Found>& found() const { return found_; }
    int malformed() const { return malformed_; }
    const std::string& error() const { return error_; }

private:
    NetTransport& transport_;
    std::unique_ptr<UdpEndpoint> socket_;
    std::vector<Found> found_;
    int malformed_ = 0;
    std::string error_;
};

}  // namespace lumivex
