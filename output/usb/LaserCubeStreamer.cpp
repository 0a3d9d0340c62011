#include "output/usb/LaserCubeStreamer.h"

#include <algorithm>

namespace lumivex {

using namespace lasercube;

namespace {
std::vector<UsbInterface> interfaces() {
    return {{kControlInterface, -1}, {kDataInterface, kDataAltSetting}};
}

std::string describe(const UsbDeviceInfo& info) {
    return info.serial.empty() ? "(" + info.location + ")" : info.serial;
}
}  // namespace

LaserCubeStreamer::LaserCubeStreamer(UsbBus& bus) : LaserCubeStreamer(bus, Options{}) {}
LaserCubeStreamer::LaserCubeStreamer(UsbBus& bus, Options options) : bus_(bus), options_(options) {}
LaserCubeStreamer::~LaserCubeStreamer() { close(); }

bool LaserCubeStreamer::open(const std::string& serial, std::uint16_t) {
    close();
    failed_ = false;
    error_.clear();
    std::string problems;
    for (const UsbDeviceInfo& info : bus_.find(kVendor, kProduct)) {
        if (!serial.empty() && info.serial != serial) continue;
        std::string why = info.problem;
        std::unique_ptr<UsbDevice> d;
        if (why.empty()) d = bus_.open(info, interfaces(), why);
        if (!d) {
            problems += (problems.empty() ? "" : "; ") + std::string("the LaserCube ") +
                        describe(info) + ": " + why;
            continue;
        }
        device_ = std::move(d);
        serial_ = describe(info);
        enabled_ = false;
        rateSet_ = 0;
        asked_ = false;
        // An empty ring buffer tells its size.
        if (!command(encodeClearBuffer())) break;
        const auto free = command(encodeQuery(kGetFree));
        if (!free) break;
        capacity_ = *free;
        return true;
    }
    if (!failed_) {
        const std::string which =
            serial.empty() ? "LaserCube" : "LaserCube with the serial number " + serial;
        fail(problems.empty() ? "no " + which + " is plugged in"
                              : "no " + which + " can be used: " + problems);
    }
    return false;
}

void LaserCubeStreamer::close() {
    device_.reset();
    playing_.clear();
    waiting_.clear();
    hasWaiting_ = false;
    waitingDueUs_ = -1;
    enabled_ = false;
}

void LaserCubeStreamer::fail(const std::string& why) {
    if (failed_) return;
    failed_ = true;
    error_ = why;
    close();
    if (onError) onError(error_);
}

std::optional<std::uint32_t> LaserCubeStreamer::command(const std::vector<std::uint8_t>& request) {
    if (!device_) return std::nullopt;
    UsbResult r = device_->write(UsbTransfer::Bulk, kCommandEndpoint, request.data(),
                                 request.size(), options_.commandTimeoutMs);
    std::uint8_t answer[kReplyBytes] = {};
    if (r.ok())
        r = device_->read(UsbTransfer::Bulk, kReplyEndpoint, answer, sizeof answer,
                          options_.commandTimeoutMs);
    const std::string who = "the LaserCube " + serial_;
    if (r.status == UsbStatus::NoDevice) {
        fail(who + " was unplugged");
        return std::nullopt;
    }
    if (!r.ok()) {
        fail(who + (r.status == UsbStatus::Timeout ? std::string(" stopped answering")
                                                   : " failed: " + r.error));
        return std::nullopt;
    }
    const auto value = parseReply(answer, r.bytes);
    if (!value)
        fail(who + " refused the command 0x" + "0123456789abcdef"[request[0] >> 4] +
             "0123456789abcdef"[request[0] & 15]);
    return value;
}

void LaserCubeStreamer::setPointRate(std::uint32_t pps) {
    if (pps > 0) rate_ = pps;
}

bool LaserCubeStreamer::submit(const model::Frame& frame) {
    if (failed_ || hasWaiting_) return false;
    if (frame.points.empty()) return true;
    waiting_.clear();
    waiting_.reserve(frame.points.size());
    for (const model::Point& p : frame.points) waiting_.push_back(toSample(p, levels_));
    hasWaiting_ = true;
    return true;
}

bool LaserCubeStreamer::submitAt(const model::Frame& frame, std::int64_t dueUs) {
    if (!submit(frame)) return false;
    if (hasWaiting_) waitingDueUs_ = std::max<std::int64_t>(dueUs, 0);
    return true;
}

bool LaserCubeStreamer::needsMore() const { return !failed_ && !hasWaiting_; }

bool LaserCubeStreamer::poll(std::int64_t nowUs) {
    if (failed_) return false;
    if (!device_) return true;
    if (playing_.empty() && !hasWaiting_) return true;
    if (!enabled_ || rateSet_ != rate_) {
        if (!command(encodeSetRate(rate_))) return false;
        rateSet_ = rate_;
    }
    if (!enabled_) {
        if (!command(encodeSetOutput(true))) return false;
        enabled_ = true;
    }
    if (asked_ && nowUs - askedUs_ < options_.queryEveryUs && nowUs >= askedUs_) return true;
    asked_ = true;
    askedUs_ = nowUs;
    const auto free = command(encodeQuery(kGetFree));
    if (!free) return false;
    capacity_ = std::max(capacity_, *free);
    const std::uint32_t buffered = capacity_ - *free;
    const auto ahead = static_cast<std::uint32_t>(
        std::max<std::int64_t>(static_cast<std::int64_t>(kPacketSamples),
                               static_cast<std::int64_t>(rate_) * options_.aheadUs / 1000000));
    std::uint32_t room = std::min(*free, ahead > buffered ? ahead - buffered : 0);
    std::vector<std::uint8_t> packet;
    // The samples sent now leave the converter after those in its ring buffer.
    const std::int64_t rate = std::max<std::uint32_t>(rate_, 1);
    std::int64_t queued = buffered;
    while (room > 0) {
        packet.clear();
        const std::size_t n = std::min<std::size_t>(room, kPacketSamples);
        for (std::size_t k = 0; k < n; ++k) {
            // A new pass begins where the one playing ends (or at once when none plays); one
            // with a due time at the sample that leaves the converter then, the one playing
            // repeated up to there.
            const std::int64_t playUs = nowUs + (queued++ * 1000000 + rate / 2) / rate;
            const bool due = hasWaiting_ && waitingDueUs_ >= 0 && waitingDueUs_ <= playUs;
            if (due || next_ >= playing_.size() || playing_.empty()) {
                if (hasWaiting_ && (waitingDueUs_ < 0 || due || playing_.empty())) {
                    playing_.swap(waiting_);
                    waiting_.clear();
                    hasWaiting_ = false;
                    waitingDueUs_ = -1;
                }
                next_ = 0;
            }
            appendSample(packet, playing_[next_++]);
        }
        const UsbResult r = device_->write(UsbTransfer::Bulk, kSampleEndpoint, packet.data(),
                                           packet.size(), options_.sampleTimeoutMs);
        if (!r.ok()) {
            fail("the LaserCube " + serial_ +
                 (r.status == UsbStatus::NoDevice ? std::string(" was unplugged")
                                                  : " did not take samples: " + r.error));
            return false;
        }
        samplesSent_ += n;
        room -= static_cast<std::uint32_t>(n);
    }
    return true;
}

void LaserCubeStreamer::stop() {
    playing_.clear();
    waiting_.clear();
    hasWaiting_ = false;
    waitingDueUs_ = -1;
    next_ = 0;
    if (!device_) return;
    command(encodeSetOutput(false));
    if (device_) command(encodeClearBuffer());
    enabled_ = false;
}

std::vector<UsbDacFound> findLaserCubes(UsbBus& bus) {
    std::vector<UsbDacFound> out;
    for (const UsbDeviceInfo& info : bus.find(kVendor, kProduct))
        out.push_back({info.serial, info.location, info.problem});
    return out;
}

}  // namespace lumivex
