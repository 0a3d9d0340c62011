#pragma once
// An Ether Dream on the loopback interface, on its own thread, for the tests: it listens on
// 127.0.0.1 (a port the system picks), greets a connection with its status, answers every
// command with the 22-byte response as the converter does, holds the points in a buffer of the
// converter's capacity and plays them at the current rate (taking queued rate changes at points
// flagged for it), counts underflows, and keeps the emergency stop and stop states. Only one
// host at a time: a second connection is turned away. It can be told to misbehave: fall
// silent, refuse connections, drop the connection, send a short or a malformed response. It
// records every command and every point it received.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "output/net/EtherDreamProtocol.h"

namespace lumivex::test {

class EtherDreamEmulator {
public:
    enum class Fault {
        None,
        Silent,              // reads everything, answers nothing (not even the greeting)
        Refuse,              // resets every connection at once
        ShortResponse,       // the next response stops after 10 bytes, then silence
        MalformedResponse,   // the next response has an unknown response byte
        ImpossibleFullness,  // every status from now on reports 65,535 points in the buffer
        Flood,               // the next response is followed by a flood of unasked-for copies
        NakData,             // the next data command is refused (NAK invalid)
        EmergencyStopHeld,   // the emergency stop input stays pressed: a clear does not clear
    };

    struct Options {
        int capacity = etherdream::kDefaultCapacity;
        std::uint32_t maxPointRate = etherdream::kDefaultMaxPointRate;
    };

    EtherDreamEmulator() : EtherDreamEmulator(Options{}) {}
    explicit EtherDreamEmulator(Options options);
    ~EtherDreamEmulator();

    std::uint16_t port() const { return port_; }
    const Options& options() const { return options_; }

    void setFault(Fault f);
    // Closes the connection from the converter's side.
    void dropConnection();
    // The emergency stop input: the light engine latches E-stop and playback ends.
    void emergencyStop();
    // Sends one announcement datagram to 127.0.0.1:udpPort.
    bool announceTo(std::uint16_t udpPort);

    std::vector<etherdream::DacPoint> received() const;
    std::vector<std::uint8_t> commands() const;
    std::vector<std::uint32_t> beginRates() const;
    std::vector<std::uint32_t> queuedRates() const;
    // Rates taken from the rate queue, with the count of points played when each took effect.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> rateChanges() const;
    etherdream::Status status() const;
    std::uint64_t played() const;
    int underflows() const;
    int connections() const;  // accepted as the control connection
    int turnedAway() const;   // refused, or second connections
    bool connected() const;
    int fullNaks() const;  // point commands refused for want of room
    // When each stop command arrived (steady clock, µs), and how many connections ended in the
    // middle of a command (a data packet cut short, say).
    std::vector<std::int64_t> stopTimes() const;
    int halfCommands() const;
    // When playback ended while playing, for any reason (a stop, an emergency stop, an
    // underflow, the host gone; steady clock, µs): from then on the beam is dark.
    std::vector<std::int64_t> playbackEnds() const;
    int maxFullness() const;  // the fullest the buffer has been

    // Points that mark something (the first of each frame, say), with the time each left the
    // converter by its own playback clock: the time of its play round less the credit of
    // points not yet due (steady clock, µs), and its place among the points played.
    struct Mark {
        std::uint64_t played = 0;
        std::int64_t playUs = 0;
        etherdream::DacPoint point;
    };
    // Only points for which isMarked is true are recorded (set it before the stream starts).
    void setMarker(std::function<bool(const etherdream::DacPoint&)> isMarked);
    std::vector<Mark> marks() const;
    // The processor time of the emulator's thread so far (µs), for benchmarks.
    std::int64_t cpuUs() const { return cpuUs_.load(std::memory_order_relaxed); }

private:
    void run();
    void acceptConnection();
    void readClient(std::int64_t nowUs);
    void closeClient();
    void execute(const std::uint8_t* cmd, std::size_t length, std::int64_t nowUs);
    void respond(std::uint8_t response, std::uint8_t command);
    void play(std::int64_t nowUs);
    void endPlayback();
    etherdream::Status statusNow() const;

    Options options_;
    int listener_ = -1;
    int client_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> quit_{false};
    std::atomic<std::int64_t> cpuUs_{0};
    std::thread thread_;
    mutable std::mutex mutex_;

    Fault fault_ = Fault::None;
    bool dropRequested_ = false;
    std::vector<std::uint8_t> rx_;

    etherdream::LightEngine lightEngine_ = etherdream::LightEngine::Ready;
    etherdream::Playback playback_ = etherdream::Playback::Idle;
    std::uint16_t lightEngineFlags_ = 0, playbackFlags_ = 0;
    std::deque<etherdream::DacPoint> buffer_;
    std::deque<std::uint32_t> rateQueue_;
    std::uint32_t rate_ = 0;
    std::uint32_t pointCount_ = 0;
    double credit_ = 0;
    std::int64_t lastPlayUs_ = 0;

    std::function<bool(const etherdream::DacPoint&)> isMarked_;
    std::vector<Mark> marks_;
    std::vector<etherdream::DacPoint> received_;
    std::vector<std::uint8_t> commands_;
    std::vector<std::uint32_t> beginRates_, queuedRates_;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> rateChanges_;
    std::uint64_t played_ = 0;
    int underflows_ = 0, connections_ = 0, turnedAway_ = 0, fullNaks_ = 0, maxFullness_ = 0;
    std::vector<std::int64_t> stopTimes_, playbackEnds_;
    int halfCommands_ = 0;
};

}  // namespace lumivex::test
