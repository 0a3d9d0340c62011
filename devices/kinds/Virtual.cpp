// The virtual frame converter: no hardware. It plays each frame at the point rate and the same
// again until a new one comes; its frames go to the laser display and, in a simulation, to the
// trace. Only outputs take it ("virtual[:NAME]"); its name and zone are the output's.
#include "devices/DeviceRegistry.h"
#include "devices/DeviceText.h"
#include "output/VirtualFrameStream.h"

namespace lumivex {

constexpr Device::Kind Device::Kind::Virtual{"virtual"};

namespace {
constexpr const char* kName = "virtual";
}  // namespace

}  // namespace lumivex

LUMIVEX_DEVICE_KIND(Virtual) {
    DeviceKind k;
    k.name = kName;
    k.order = 90;
    k.feed = DeviceFeed::FrameSwap;
    k.bus = DeviceBus::None;
    k.nameAlone = true;
    k.outputOnly = true;
    k.form = "virtual[:NAME]";
    k.brief = kName;
    k.described = "a virtual frame converter";
    k.offered = "no hardware, drawn on the laser display";
    k.parse = [](const std::string& text, const std::string& shown, std::string& error) {
        Device d;
        // A name of up to 31 printable characters, no blanks.
        if (!devicetext::parseName(text, d, 0x21)) {
            error = shown +
                    " is not virtual[:NAME] (a name of up to 31 printable characters, no blanks)";
            return std::optional<Device>();
        }
        return std::optional<Device>(d);
    };
    k.text = [](const Device& d) { return devicetext::named(kName, d); };
    k.displayName = [](const Device& d, const std::string& label) {
        return "Virtual " + (label.empty() ? d.host : label);
    };
    // The output's own zone: two virtual outputs never share one.
    k.zoneKey = [](const Device& d, const std::string& label) {
        return std::string(kName) + ":" + (label.empty() ? d.host : label);
    };
    k.make = [](const Device& d, const DeviceReach& reach, const std::string& label) {
        auto stream = std::make_unique<VirtualFrameStream>();
        VirtualFrameStream* virtualStream = stream.get();
        stream->onFrame = [onFrame = reach.onFrame, label](const std::vector<NetPoint>& frame,
                                                           std::uint32_t rate) {
            if (onFrame) onFrame(label, frame, rate);
        };
        stream->onStop = [onStop = reach.onStop, label] {
            if (onStop) onStop(label);
        };
        auto converter = std::make_unique<NetworkConverter>(
            std::move(stream), "Virtual " + (label.empty() ? d.host : label), reach.clock,
            reach.events, reach.threaded);
        converter->setZoneKey(std::string(kName) + ":" + (label.empty() ? d.host : label));
        return MadeDevice{std::move(converter), [virtualStream](std::int64_t untilUs) {
                              virtualStream->hangUntil(untilUs);
                          }};
    };
    return k;
}
