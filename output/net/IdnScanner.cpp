#include "output/net/IdnScanner.h"

#include <algorithm>

namespace lumivex {

std::string unitIdText(const idn::ScanResponse& r) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    const auto put = [&out](std::uint8_t b) {
        out += hex[b >> 4];
        out += hex[b & 15];
    };
    put(r.unitIdCategory);
    out += '-';
    for (std::uint8_t b : r.unitId) put(b);
    return out;
}

bool IdnScanner::open(std::vector<NetAddress> targets, const std::string& bindHost) {
    NetResult r;
    socket_ = transport_.openUdp({bindHost, 0}, r);
    if (!socket_) {
        error_ = r.error;
        return false;
    }
    // A target may be the local network's broadcast address; where the endpoint cannot send
    // there, the scan goes to the other targets and error() says why.
    error_.clear();
    if (const NetResult b = socket_->allowBroadcast(); !b.ok()) error_ = b.error;
    targets_ = std::move(targets);
    scanned_ = false;
    return true;
}

const IdnScanner::Found* IdnScanner::unit(const std::string& unitId) const {
    if (unitId.empty()) return nullptr;
    for (const Found& f : found_)
        if (f.unitId == unitId) return &f;
    return nullptr;
}

void IdnScanner::poll(std::int64_t nowUs) {
    if (!socket_) return;
    if (!scanned_ || nowUs >= nextScanUs_) {
        scanned_ = true;
        nextScanUs_ = nowUs + kScanEveryUs;
        const auto request = idn::encodeScanRequest(sequence_++);
        // A target the system will not send to (no route) is tried again at the next scan.
        for (const NetAddress& to : targets_) socket_->sendTo(to, request.data(), request.size());
    }
    std::erase_if(found_, [nowUs](const Found& f) { return nowUs - f.seenUs > kForgetUs; });
    std::uint8_t buffer[512];
    // A bounded number of datagrams a round: a flood cannot hold the caller here.
    for (int n = 0; n < kDatagramsPerPoll; ++n) {
        NetAddress from;
        const NetResult r = socket_->receive(buffer, sizeof buffer, &from, 0);
        if (r.status != NetStatus::Ok) {
            if (r.status == NetStatus::WouldBlock || r.status == NetStatus::Closed) return;
            continue;  // an error a host reported for an earlier scan: read on
        }
        const auto d = idn::decodeScanResponse(buffer, r.bytes);
        if (!d.ok()) {
            ++malformed_;
            continue;
        }
        // A unit without an ID is known by its address alone: it is listed, never followed.
        const std::string id = d.value.unitId.empty() ? std::string() : unitIdText(d.value);
        auto it = std::find_if(found_.begin(), found_.end(), [&](const Found& f) {
            return id.empty() ? f.unitId.empty() && f.host == from.host && f.port == from.port
                              : f.unitId == id;
        });
        if (it == found_.end()) {
            if (found_.size() >= kMaxFound) {
                ++malformed_;  // more units than any network holds: not taken
                continue;
            }
            it = found_.insert(found_.end(), Found{});
        }
        it->host = from.host;
        it->port = from.port;
        it->unitId = id;
        it->name = d.value.hostName;
        it->seenUs = nowUs;
    }
}

}  // namespace lumivex
