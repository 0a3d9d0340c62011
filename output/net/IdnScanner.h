#pragma once
// Finds the IDN units on the network: a scan request goes to every target (the local network's
// broadcast address) once a second, and each unit's answer is kept with its unit ID, its name
// and the address it answered from, for as long as it goes on answering. The unit ID is the
// unit's identity: a projector that gets a new address from the network's address server is
// found again by it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "output/net/IdnProtocol.h"
#include "platform/NetTransport.h"

namespace lumivex {

class IdnScanner {
public:
    static constexpr std::int64_t kScanEveryUs = 1000000;
    static constexpr std::int64_t kForgetUs = 5000000;  // no answer this long: forgotten
    static constexpr std::size_t kMaxFound = 256;
    static constexpr int kDatagramsPerPoll = 32;

    struct Found {
        std::string host;
        std::uint16_t port = idn::kPort;
        std::string unitId;  // unitIdText() of the answer; empty when the unit has no ID
        std::string name;    // the unit's host name
        std::int64_t seenUs = 0;
    };

    explicit IdnScanner(NetTransport& transport) : transport_(transport) {}
    // Opens the endpoint the scans go out from and the answers come back to; false (with
    // error()) when it cannot. targets: where each scan goes (the only endpoint of the program
    // that may send to a broadcast address).
    bool open(std::vector<NetAddress> targets, const std::string& bindHost = "0.0.0.0");
    bool isOpen() const { return socket_ != nullptr; }
    // Stops scanning; what was found is forgotten.
    void close() {
        socket_.reset();
        found_.clear();
    }
    // The port the answers come back to.
    std::uint16_t port() const { return socket_ ? socket_->localAddress().port : 0; }
    const std::string& error() const { return error_; }
    // Sends the scans that are due and reads a bounded number of answers.
    void poll(std::int64_t nowUs);
    const std::vector<Found>& found() const { return found_; }
    // The unit with this ID, or null (never one without an ID).
    const Found* unit(const std::string& unitId) const;
    // Datagrams that were no scan answer, or beyond the table's size.
    std::uint64_t malformed() const { return malformed_; }

private:
    NetTransport& transport_;
    std::unique_ptr<UdpEndpoint> socket_;
    std::vector<NetAddress> targets_;
    std::string error_;
    std::vector<Found> found_;
    std::int64_t nextScanUs_ = 0;
    bool scanned_ = false;
    std::uint16_t sequence_ = 0;
    std::uint64_t malformed_ = 0;
};

// A unit ID as text: its category and its bytes in hexadecimal, "01-0a1b2c3d4e5f".
std::string unitIdText(const idn::ScanResponse& r);

}  // namespace lumivex
