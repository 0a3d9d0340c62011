#include "output/usb/HeliosStreamer.h"

namespace lumivex {

using namespace helios;

namespace {
constexpr std::size_t kAnswerBytes = 32;

std::unique_ptr<UsbDevice> openHelios(UsbBus& bus, const UsbDeviceInfo& info, std::string& error) {
    return bus.open(info, {{kInterface, kAltSetting}}, error);
}

// Sends a command and reads answers until one of the kind expected comes (a stale answer of
// another kind is skipped), within the time given.
bool ask(UsbDevice& d, Command c, std::uint8_t* answer, std::size_t& size, int timeoutMs,
         UsbResult& last) {
    const auto cmd = encodeCommand(c);
    last = d.write(UsbTransfer::Interrupt, kCommandEndpoint, cmd.data(), cmd.size(), timeoutMs);
    if (!last.ok()) return false;
    for (int tries = 0; tries < 3; ++tries) {
        last = d.read(UsbTransfer::Interrupt, kReplyEndpoint, answer, kAnswerBytes, timeoutMs);
        if (!last.ok()) return false;
        size = last.bytes;
        if (size > 0 && answer[0] == (0x80 | static_cast<std::uint8_t>(c))) return true;
    }
    return false;
}

std::optional<std::string> askName(UsbDevice& d, int timeoutMs) {
    std::uint8_t answer[kAnswerBytes] = {};
    std::size_t size = 0;
    UsbResult r;
    if (!ask(d, kName, answer, size, timeoutMs, r)) return std::nullopt;
    return parseName(answer, size);
}
}  // namespace

HeliosStreamer::HeliosStreamer(UsbBus& bus) : HeliosStreamer(bus, Options{}) {}
HeliosStreamer::HeliosStreamer(UsbBus& bus, Options options) : bus_(bus), options_(options) {}
HeliosStreamer::~HeliosStreamer() { close(); }

bool HeliosStreamer::open(const std::string& name, std::uint16_t) {
    close();
    failed_ = false;
    error_.clear();
    std::string problems;
    for (const UsbDeviceInfo& info : bus_.find(kVendor, kProduct)) {
        std::string why = info.problem;
        std::unique_ptr<UsbDevice> d;
        if (why.empty()) d = openHelios(bus_, info, why);
        if (!d) {
            problems += (problems.empty() ? "" : "; ") + std::string("the Helios at ") +
                        info.location + ": " + why;
            continue;
        }
        const auto answered = askName(*d, options_.commandTimeoutMs);
        const std::string found = answered ? *answered : "Helios (" + info.location + ")";
        if (!name.empty() && found != name) continue;
        device_ = std::move(d);
        name_ = found;
        answeredUs_ = -1;
        asked_ = false;
        return true;
    }
    // A converter there but not usable is named with the reason, not taken for an absent one.
    const std::string which = name.empty() ? "Helios" : "Helios named " + name;
    fail(problems.empty() ? "no " + which + " is plugged in"
                          : "no " + which + " can be used: " + problems);
    return false;
}

void HeliosStreamer::close() {
    device_.reset();
    playing_.clear();
    waiting_.clear();
    shutterOpen_ = false;
}

void HeliosStreamer::fail(const std::string& why) {
    if (failed_) return;
    failed_ = true;
    error_ = why;
    device_.reset();
    playing_.clear();
    waiting_.clear();
    shutterOpen_ = false;
    if (onError) onError(error_);
}

bool HeliosStreamer::deviceGone(const UsbResult& r, const char* doing) {
    if (r.ok() || r.status == UsbStatus::Timeout) return false;
    const std::string who = "the Helios " + name_;
    fail(r.status == UsbStatus::NoDevice ? who + " was unplugged"
                                         : who + " failed " + doing + ": " + r.error);
    return true;
}

void HeliosStreamer::setPointRate(std::uint32_t pps) {
    if (pps > 0) rate_ = pps;
}

bool HeliosStreamer::submit(const model::Frame& frame) {
    if (failed_ || !waiting_.empty()) return false;
    if (frame.points.empty()) return true;
    waiting_ = splitPass(frame.points, levels_);
    return true;
}

bool HeliosStreamer::needsMore() const { return !failed_ && waiting_.empty(); }

bool HeliosStreamer::command(Command c, std::uint8_t value) {
    if (!device_) return false;
    const auto cmd = encodeCommand(c, value);
    const UsbResult r = device_->write(UsbTransfer::Interrupt, kCommandEndpoint, cmd.data(),
                                       cmd.size(), options_.commandTimeoutMs);
    return !deviceGone(r, "to take a command") && r.ok();
}

int HeliosStreamer::status() {
    std::uint8_t answer[kAnswerBytes] = {};
    std::size_t size = 0;
    UsbResult r;
    if (!ask(*device_, kStatus, answer, size, options_.commandTimeoutMs, r)) {
        deviceGone(r, "to answer");
        return -1;
    }
    const auto ready = parseStatus(answer, size);
    if (!ready) return -1;
    return *ready ? 1 : 0;
}

bool HeliosStreamer::poll(std::int64_t nowUs) {
    if (failed_) return false;
    if (!device_) return true;
    // What goes next: the first part of a new pass, else the next part of a pass of several
    // (one part alone the converter repeats by itself).
    const bool fresh = !waiting_.empty();
    if (!fresh && playing_.size() < 2) return true;
    if (asked_ && nowUs - askedUs_ < options_.statusEveryUs && nowUs >= askedUs_) return true;
    asked_ = true;
    askedUs_ = nowUs;
    const int ready = status();
    if (failed_) return false;
    if (ready < 0) {
        if (answeredUs_ < 0) answeredUs_ = nowUs;
        if (nowUs - answeredUs_ > options_.silenceUs) {
            fail("the Helios " + name_ + " stopped answering");
            return false;
        }
        return true;
    }
    answeredUs_ = nowUs;
    if (ready == 0) return true;  // both of its buffers are full: nothing is written
    if (!shutterOpen_) {
        if (!command(kShutter, 1)) return !failed_;
        shutterOpen_ = true;
    }
    if (fresh) {
        playing_ = std::move(waiting_);
        waiting_.clear();
        nextPart_ = 0;
    }
    const auto frame = encodeFrame(playing_[nextPart_], rate_, 0);
    const UsbResult r = device_->write(UsbTransfer::Bulk, kFrameEndpoint, frame.data(),
                                       frame.size(), options_.frameTimeoutMs);
    if (deviceGone(r, "to take a frame")) return false;
    if (!r.ok()) {
        fail("the Helios " + name_ + " did not take a frame within " +
             std::to_string(options_.frameTimeoutMs) + " ms");
        return false;
    }
    ++framesWritten_;
    nextPart_ = (nextPart_ + 1) % playing_.size();
    return true;
}

void HeliosStreamer::stop() {
    playing_.clear();
    waiting_.clear();
    if (!device_) return;
    command(kStop, 0);
    command(kShutter, 0);
    shutterOpen_ = false;
}

std::vector<UsbDacFound> findHelioses(UsbBus& bus) {
    std::vector<UsbDacFound> out;
    for (const UsbDeviceInfo& info : bus.find(kVendor, kProduct)) {
        UsbDacFound f{{}, info.location, info.problem};
        if (f.problem.empty()) {
            if (auto d = openHelios(bus, info, f.problem)) {
                const auto name = askName(*d, 32);
                if (name)
                    f.id = *name;
                else
                    f.problem = "it does not tell its name";
            }
        }
        out.push_back(std::move(f));
    }
    return out;
}

}  // namespace lumivex
