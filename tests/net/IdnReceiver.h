#pragma once
// An ILDA Digital Network projector on the loopback interface, on its own thread, for the
// tests: it listens on 127.0.0.1 (a port the system picks), answers scan, service map and ping
// requests, and decodes the real-time stream back into frames (samples, duration, timestamp),
// putting fragmented frames together again. Everything that breaks the rules of the stream (a
// datagram too big, samples before a configuration, a sequence number that jumps, a chunk whose
// data match differs from its configuration's, a fragment out of place) is written down in
// words. It can fall silent, report a status, or shut its port.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "output/net/IdnProtocol.h"

namespace lumivex::test {

class IdnReceiver {
public:
    struct Frame {
        std::vector<idn::Sample> samples;
        std::uint32_t durationUs = 0;
        std::uint32_t timestampUs = 0;
        std::uint8_t chunkType = 0;  // frame samples, or wave samples
        std::uint8_t serviceMode = 0;
        int datagrams = 0;
        bool configIncluded = false;
        std::int64_t arrivalUs = 0;  // the first datagram's arrival (steady clock, µs)
    };

    // Listens on 127.0.0.1 at a port the system picks.
    IdnReceiver();
    // Listens at host:port (another loopback address, 127.0.0.2, plays a unit that moved) and
    // answers scans with this unit ID (its last byte) and name.
    IdnReceiver(const char* host, std::uint16_t port, std::uint8_t unitIdLast,
                std::string name = "Emulated projector");
    ~IdnReceiver();

    std::uint16_t port() const { return port_; }
    void setSilent(bool silent);
    void setUnitStatus(std::uint8_t status);  // the status bits of the scan response
    void setServices(idn::ServiceMap map);
    // Closes the socket: from now on the port is unreachable.
    void shutDown();

    std::vector<Frame> frames() const;
    std::vector<std::string> problems() const;
    int scanRequests() const;
    int serviceMapRequests() const;
    int pings() const;
    int channelCloses() const;  // configurations with the close flag
    int sessionCloses() const;  // close packets
    // When each channel or session close arrived (steady clock, µs).
    std::vector<std::int64_t> closeTimes() const;
    int configurations() const;  // channel messages that carried one
    std::size_t largestDatagram() const;

private:
    void run();
    void handle(const std::uint8_t* data, std::size_t size, const void* from, unsigned fromLength);
    void channelMessage(const std::uint8_t* data, std::size_t size);
    void reply(const std::vector<std::uint8_t>& bytes, const void* from, unsigned fromLength);
    void problem(std::string what);

    int socket_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> quit_{false};
    std::thread thread_;
    mutable std::mutex mutex_;

    bool silent_ = false;
    std::uint8_t unitStatus_ = idn::unitstatus::kRealtime;
    std::uint8_t unitIdLast_ = 0x60;
    std::string name_ = "Emulated projector";
    idn::ServiceMap services_;

    struct Channel {
        bool configured = false;
        idn::ChannelConfig config;
        bool partial = false;
        Frame frame;
    };
    Channel channels_[64];
    bool haveSequence_ = false;
    std::uint16_t lastSequence_ = 0;

    std::vector<Frame> frames_;
    std::vector<std::string> problems_;
    std::vector<std::int64_t> closeTimes_;
    int scans_ = 0, maps_ = 0, pings_ = 0, channelCloses_ = 0, sessionCloses_ = 0,
        configurations_ = 0;
    std::size_t largest_ = 0;
};

}  // namespace lumivex::test
