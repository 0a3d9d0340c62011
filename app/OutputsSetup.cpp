/*
 * Builds the player for one output's settings and adds it to the application's converters, or
 * takes it out again. The device name decides between the application's USB converter, a virtual
 * stream and a converter from makeNetworkConverter. Points and virtual frames come back through
 * callbacks that add the output's name and call this object's hooks. virtual_ points to the
 * streams of the virtual outputs, which their converters own, so that hang can reach them.
 */
#include "app/OutputsSetup.h"

#include "app/NetworkDevices.h"

namespace lumivex {

namespace {
bool isVirtual(const std::string& device) {
    return device == "virtual" || device.rfind("virtual:", 0) == 0;
}
}  // namespace

std::string checkOutputDevice(const std::string& device) {
    if (device == "usb" || isVirtual(device)) return std::string();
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
    VirtualFrameStream* virtualStream = nullptr;
    std::string openError;
    if (device == "usb") {
        // converters.usb() is one shared converter, so a second output cannot have it.
        for (const auto& o : converters.outputs())
            if (o->settings().device == "usb") {
                why = "The USB EasyLase plays as the output " + o->name() + " already.";
                return false;
            }
        output = std::make_unique<Output>(settings, "usb", converters.usb());
    } else if (isVirtual(device)) {
        auto stream = std::make_unique<VirtualFrameStream>();
        virtualStream = stream.get();
        const std::string name = settings.name;
        // The name is copied, but the hook is looked up at each call, so it may be set after add.
        // Capturing this means the setup has to outlive the callbacks.
        stream->onFrame = [this, name](const std::vector<NetPoint>& frame, std::uint32_t rate) {
            if (onVirtualFrame) onVirtualFrame(name, frame, rate);
        };
        stream->onStop = [this, name] {
            if (onVirtualStop) onVirtualStop(name);
        };
        auto converter = std::make_unique<NetworkConverter>(std::move(stream), "Virtual " + name,
                                                            app_.services.clock,
                                                            app_.services.events, threaded_);
        converter->onPoint = [this, name](const NetPoint& p) {
            if (onPoint) onPoint(name, p);
        };
        // Made from the output's name, so two outputs on plain "virtual" are given different keys.
        converter->setZoneKey("virtual:" + name);
        converter->open("virtual", 0);
        const std::string key = converter->zoneKey();
        output = std::make_unique<Output>(settings, key, std::move(converter));
    } else {
        std::string error;
        auto parsed = parseNetworkDevice(device, error);
        if (!parsed) {
            why = settings.name + ": " + error;
            return false;
        }
        NetworkDevice d = *parsed;
        if (!settings.mac.empty()) d.mac = settings.mac;
        if (!settings.unit.empty()) d.unit = settings.unit;
        // Without a bus makeNetworkConverter returns nullptr, which the lines below would
        // dereference.
        if (d.usb() && !usb_) {
            why = d.displayName() + " is a USB converter: it is not simulated.";
            return false;
        }
        auto converter = makeNetworkConverter(d, transport_, app_.services.clock,
                                              app_.services.events, threaded_, usb_);
        const std::string name = settings.name;
        converter->onPoint = [this, name](const NetPoint& p) {
            if (onPoint) onPoint(name, p);
        };
        // A converter that does not open is no refusal: its output is still handed to addOutput,
        // marked as failed with this error.
        if (!converter->open(d.host, d.port)) openError = converter->error();
        const std::string key = converter->zoneKey();
        output = std::make_unique<Output>(settings, key, std::move(converter));
    }
    if (!openError.empty()) output->setFailed(openError);
    if (NetworkConverter* n = output->network()) n->setPointRate(app_.form.sb2.position());
    Output* added = converters.addOutput(std::move(output), why);
    // After a refusal USB output must not be switched on, nor a stream pointer stored for an
    // output that was not added.
    if (!added) return false;
    if (device == "usb") converters.usb().setOutput(true);
    if (virtualStream) virtual_[settings.name] = virtualStream;
    return true;
}

void OutputsSetup::remove(const std::string& name) {
    // The pointer goes before the output whose converter owns the stream.
    virtual_.erase(name);
    if (Output* o = app_.converters.output(name); o && o->settings().device == "usb")
        app_.converters.usb().setOutput(false);
    app_.converters.removeOutput(name);
}

bool OutputsSetup::hang(const std::string& name, std::int64_t ms) {
    const auto it = virtual_.find(name);
    Output* o = app_.converters.output(name);
    if (it == virtual_.end() || !o || !o->network()) return false;
    // Milliseconds onto a microsecond clock: 250 ms ends 250000 past the converter's present time.
    it->second->hangUntil(o->network()->clockUs() + ms * 1000);
    return true;
}

}  // namespace lumivex
