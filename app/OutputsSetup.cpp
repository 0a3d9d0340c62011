#include "app/OutputsSetup.h"

#include "app/NetworkDevices.h"
#include "devices/DeviceRegistry.h"

namespace lumivex {

namespace {
constexpr const char* kEasyLase = "usb";
}  // namespace

std::string checkOutputDevice(const std::string& device) {
    if (device == kEasyLase) return std::string();
    // A kind only outputs take is checked with the rest of the output (outputProblem).
    if (const DeviceKind* k = deviceRegistry().claiming(device); k && k->outputOnly)
        return std::string();
    std::string error;
    if (!parseNetworkDevice(device, error)) return error;
    return std::string();
}

bool OutputsSetup::add(const OutputSettings& settings, std::string& why) {
    Converters& converters = app_.converters;
    if (converters.output(settings.name)) {
        why = "There is an output named " + settings.name + " already.";
        return false;
    }
    std::unique_ptr<Output> output;
    const std::string& device = settings.device;
    std::function<void(std::int64_t)> hang;
    std::string openError;
    if (device == kEasyLase) {
        for (const auto& o : converters.outputs())
            if (o->settings().device == kEasyLase) {
                why = "The USB EasyLase plays as the output " + o->name() + " already.";
                return false;
            }
        output = std::make_unique<Output>(settings, kEasyLase, converters.usb());
    } else {
        std::string error;
        auto parsed = deviceRegistry().parse(device, error, true);
        if (!parsed) {
            why = settings.name + ": " + error;
            return false;
        }
        Device d = *parsed;
        if (!settings.mac.empty()) d.mac = settings.mac;
        if (!settings.unit.empty()) d.unit = settings.unit;
        if (d.usb() && !usb_) {
            why = d.displayName() + " is a USB converter: it is not simulated.";
            return false;
        }
        const std::string name = settings.name;
        DeviceReach reach{
            transport_, app_.services.clock, app_.services.events, threaded_, usb_, {}, {}};
        reach.onFrame = [this](const std::string& label, const std::vector<NetPoint>& frame,
                               std::uint32_t rate) {
            if (onVirtualFrame) onVirtualFrame(label, frame, rate);
        };
        reach.onStop = [this](const std::string& label) {
            if (onVirtualStop) onVirtualStop(label);
        };
        MadeDevice made = deviceRegistry().make(d, reach, name);
        auto converter = std::move(made.converter);
        hang = std::move(made.hangUntil);
        converter->onPoint = [this, name](const NetPoint& p) {
            if (onPoint) onPoint(name, p);
        };
        if (!converter->open(d.host, d.port)) openError = converter->error();
        const std::string key = converter->zoneKey();
        output = std::make_unique<Output>(settings, key, std::move(converter));
    }
    if (!openError.empty()) output->setFailed(openError);
    if (NetworkConverter* n = output->network()) n->setPointRate(app_.form.sb2.position());
    Output* added = converters.addOutput(std::move(output), why);
    if (!added) return false;
    if (device == kEasyLase) converters.usb().setOutput(true);
    if (hang) hangs_[settings.name] = std::move(hang);
    return true;
}

void OutputsSetup::remove(const std::string& name) {
    hangs_.erase(name);
    if (Output* o = app_.converters.output(name); o && o->settings().device == kEasyLase)
        app_.converters.usb().setOutput(false);
    app_.converters.removeOutput(name);
}

bool OutputsSetup::hang(const std::string& name, std::int64_t ms) {
    const auto it = hangs_.find(name);
    Output* o = app_.converters.output(name);
    if (it == hangs_.end() || !o || !o->network()) return false;
    it->second(o->network()->clockUs() + ms * 1000);
    return true;
}

}  // namespace lumivex
