#include "remote/RemoteControl.h"

#include <algorithm>
#include <sstream>

#include "form/RemoteReach.h"
#include "show/Colours.h"

namespace lumivex {

namespace {

bool wholeNumberIn(const std::string& s, long long lo, long long hi, int& out) {
    if (s.empty() || s.size() > 6 || s.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long long v = std::stoll(s);
    if (v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

// The colour button's name of a code, for the trace and the status.
std::string colourName(int code) {
    const ColourEntry* e = colourEntry(code);
    return e ? e->name : "own";
}

}  // namespace

bool parseDmxSetting(const std::string& text, RemoteSettings& s, std::string& error) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string p; std::getline(in, p, ':');) parts.push_back(p);
    if (parts.empty() || parts.size() > 3 || (parts[0] != "artnet" && parts[0] != "sacn")) {
        error = "--dmx is artnet|sacn[:UNIVERSE[:ADDRESS]], not " + text;
        return false;
    }
    s.dmx = true;
    s.protocol = parts[0] == "artnet" ? DmxProtocol::ArtNet : DmxProtocol::Sacn;
    s.universe = s.protocol == DmxProtocol::ArtNet ? 0 : 1;
    s.fixture.address = 1;
    if (parts.size() > 1) {
        const bool art = s.protocol == DmxProtocol::ArtNet;
        if (!wholeNumberIn(parts[1], art ? 0 : 1, art ? 32767 : 63999, s.universe)) {
            error = std::string("the universe is ") + (art ? "0..32767" : "1..63999") + ", not " +
                    parts[1];
            return false;
        }
    }
    const int last = kMaxDmxSlots - DmxFixture::kChannels + 1;
    if (parts.size() > 2 && !wholeNumberIn(parts[2], 1, last, s.fixture.address)) {
        error = "the start address is 1.." + std::to_string(last) + ", not " + parts[2];
        return false;
    }
    return true;
}

bool parseSenderList(const std::string& text, std::vector<std::string>& out, std::string& error) {
    out.clear();
    std::stringstream in(text);
    for (std::string a; std::getline(in, a, ',');) {
        // Four decimal numbers 0..255 separated by dots, written back without leading zeros.
        std::stringstream parts(a);
        std::string canonical;
        int n = 0;
        bool ok = !a.empty() && a.back() != '.';
        for (std::string p; ok && std::getline(parts, p, '.'); ++n) {
            int v = 0;
            ok = n < 4 && p.size() <= 3 && wholeNumberIn(p, 0, 255, v);
            canonical += (n ? "." : "") + std::to_string(v);
        }
        if (!ok || n != 4) {
            error = "'" + a + "' is not a numeric IPv4 address";
            return false;
        }
        out.push_back(canonical);
    }
    return true;
}

RemoteControl::RemoteControl(TForm1& form, OutputState& state, ShowSwitching& switching,
                             Converters& converters, Services services, ParamSet& params)
    : form_(form),
      state_(state),
      switching_(switching),
      converters_(converters),
      s_(std::move(services)),
      params_(params) {
    lossTimer.onTimer = [this] { checkLoss(); };
}

void RemoteControl::setSettings(const RemoteSettings& s) {
    settings_ = s;
    emergency.setSettings(s.dmx, s.protocol, s.universe, s.fixture.address, allowedSenders(s));
    // The desk's colour stays through a change of its settings (the look is held) but not once
    // DMX is off: nothing else could take it back.
    if (!s.dmx) state_.colourOverride = 0;
    fixture_ = DmxFixture(s.fixture);
    sacn_.clear();
    lossTimer.setActive(s.dmx);
    showStatus();
}

SenderList allowedSenders(const RemoteSettings& s) {
    return SenderList{s.allowedSenders, !s.damagedAllow.empty()};
}

bool RemoteControl::senderAllowed(const std::string& sender) const {
    return allowedSenders(settings_).admits(sender);
}

void RemoteControl::reject(const std::string& why) {
    ++bad_;
    lastBad_ = why;
    event("bad: " + why);
    showStatus();
}

void RemoteControl::osc(const OscMessage& m) {
    if (!senderAllowed(m.sender))
        return reject("OSC from " + remoteText(m.sender) + ", not an allowed sender");
    const OscDecoded d = decodeOsc(m);
    if (!d.error.empty()) return reject(d.error);
    if (d.command) run(*d.command);
}

void RemoteControl::badPacket(const std::string& why, const std::string& sender) {
    reject("OSC packet from " + remoteText(sender) + ": " + remoteText(why, 200));
}

void RemoteControl::tcpRefused(const std::string& sender, const std::string& why) {
    reject("OSC TCP from " + remoteText(sender) + " closed: " + why);
}

void RemoteControl::tcpIdle(const std::string& sender, int64_t idleMs) {
    event("OSC TCP client " + remoteText(sender) + " closed: no packet for " +
          std::to_string(idleMs / 1000) + " s");
}

void RemoteControl::oscQueueFull(uint64_t dropped) {
    queueDropped_ += dropped;
    event("OSC queue full: " + std::to_string(dropped) + " messages dropped");
    showStatus();
}

void RemoteControl::tcpDropped(const std::string& sender) {
    // Only a client that was heard controlled anything (the listener refuses the others, and
    // the list may have changed since it connected).
    if (!senderAllowed(sender)) return;
    event("OSC TCP client " + remoteText(sender) + " dropped");
    if (settings_.blackoutOnTcpDrop && s_.blackout) {
        event("blackout: OSC TCP client dropped");
        s_.blackout();
    }
}

void RemoteControl::run(const RemoteCommand& c) {
    using K = RemoteCommand::Kind;
    ++commands_;
    switch (c.kind) {
        case K::Start:
            event("Start");
            form_.Button1.scriptClick();
            break;
        case K::Stop:
            event("Stop");
            form_.Button2.scriptClick();
            break;
        case K::Blackout:
            event("blackout");
            if (s_.blackout) s_.blackout();
            break;
        case K::Arm:
            event("arm");
            form_.ArmButton.scriptClick();
            break;
        case K::Show:
            showEntry(c.value);
            break;
        case K::Key:
            event(std::string("key ") + static_cast<char>(c.value));
            if (s_.key) s_.key(c.value);
            break;
        case K::Click: {
            Control* ctl = form_.find(c.name);
            if (!ctl) return reject("no control named '" + c.name + "'");
            if (const std::string why = remoteRefusal(c.name, 1, state_.running == 1); !why.empty())
                return reject(why);
            if (!dynamic_cast<Button*>(ctl)) return reject(c.name + " is not a button");
            event("click " + c.name);
            ctl->scriptClick();
            break;
        }
        case K::Control: {
            Control* ctl = form_.find(c.name);
            if (!ctl) return reject("no control named '" + c.name + "'");
            if (const std::string why = remoteRefusal(c.name, c.value, state_.running == 1);
                !why.empty())
                return reject(why);
            int lo = 0, hi = 1;
            if (auto* s = dynamic_cast<Slider*>(ctl)) {
                lo = s->min(), hi = s->max();
            } else if (auto* u = dynamic_cast<UpDown*>(ctl)) {
                lo = u->min(), hi = u->max();
            } else if (!dynamic_cast<CheckBox*>(ctl) && !dynamic_cast<RadioButton*>(ctl)) {
                return reject(c.name + " is not a slider, check box or radio button");
            }
            if (c.value < lo || c.value > hi)
                return reject(c.name + " " + std::to_string(c.value) + " out of range " +
                              std::to_string(lo) + ".." + std::to_string(hi));
            event("set " + c.name + " " + std::to_string(c.value));
            ctl->scriptSet(c.value);
            break;
        }
        case K::Param: {
            // What /lumivex/control/ALIAS does for the parameter's control: the same list of
            // what a remote may reach, the range refused rather than clamped, and a disabled
            // control left as it is; the parameter then sets its control.
            Param* p = params_.find(c.name);
            if (!p) return reject("no parameter named '" + c.name + "'");
            if (const std::string why = remoteRefusal(p->alias(), c.value, state_.running == 1);
                !why.empty())
                return reject(p->name() + ": " + why);
            if (c.value < p->min() || c.value > p->max())
                return reject(p->name() + " " + std::to_string(c.value) + " out of range " +
                              std::to_string(p->min()) + ".." + std::to_string(p->max()));
            event("param " + p->name() + " " + std::to_string(c.value));
            const Control* ctl = form_.find(p->alias());
            if (!ctl || ctl->enabled()) p->set(c.value);
            break;
        }
    }
    showStatus();
}

// The show of file list entry index, switched in as a MIDI note switches it (the direct show
// switch with the MIDI policy); a load under way holds it back until it has finished.
void RemoteControl::showEntry(int index) {
    if (index < 0 || index >= form_.FileListBox1.count())
        return reject("show " + std::to_string(index) + " out of range: the file list has " +
                      std::to_string(form_.FileListBox1.count()) + " entries");
    if (deferIfLoading(state_, [this, index] { showEntry(index); })) return;
    ShowLoadGuard guard(state_);
    const std::string path = joinPath(form_.FileListBox1.folder(), form_.FileListBox1.item(index));
    if (!s_.files.exists(path)) return reject("show " + std::to_string(index) + ": no file");
    event("show " + std::to_string(index));
    switching_.remoteSwitch(path);
}

void RemoteControl::datagram(const Datagram& d) {
    if (!settings_.dmx) return;
    if (!senderAllowed(d.sender))
        return reject("DMX from " + remoteText(d.sender) + ", not an allowed sender");
    const bool art = settings_.protocol == DmxProtocol::ArtNet;
    const DmxFrame f = art ? parseArtDmx(d.bytes.data(), d.bytes.size())
                           : parseSacn(d.bytes.data(), d.bytes.size());
    if (f.kind == DmxFrame::Kind::Bad) return reject(f.why);
    if (f.kind == DmxFrame::Kind::Ignored || f.universe != settings_.universe) return;
    if (art) {
        ++frames_;
        takeLevels(f.levels);
        return;
    }
    const int64_t now = s_.clock.nowMs();
    const bool terminated = f.kind == DmxFrame::Kind::Terminated;
    const std::size_t sourcesBefore = sacn_.count();
    const SacnSources::Outcome outcome = sacn_.take(f, now);
    switch (outcome) {
        case SacnSources::Outcome::Full:
            return reject("sACN from " + d.sender + ": more than " +
                          std::to_string(SacnSources::kMaxSources) + " sources");
        case SacnSources::Outcome::OutOfOrder:
            return;
        case SacnSources::Outcome::Stopped:
            if (fixture_.terminate()) {
                event("DMX stream terminated");
                if (settings_.blackoutOnLoss && s_.blackout) s_.blackout();
            }
            showStatus();
            return;
        case SacnSources::Outcome::Unheard:
        case SacnSources::Outcome::Merged:
            if (sacn_.count() != sourcesBefore) {
                if (terminated)
                    event("sACN source terminated, " + std::to_string(sacn_.count()) + " left");
                showStatus();
            }
            if (outcome == SacnSources::Outcome::Unheard) return;
            break;
    }
    if (!terminated) ++frames_;
    takeLevels(sacn_.levels());
}

// Levels of the universe (Art-Net's frame, or the merge of the sACN sources) to the fixture,
// and the channels that changed to the controls.
void RemoteControl::takeLevels(const std::vector<uint8_t>& levels) {
    const bool wasReceiving = fixture_.receiving();
    const auto changed = fixture_.frame(levels, s_.clock.nowMs());
    if (!wasReceiving) showStatus();
    bool zone = false;
    for (DmxFixture::Channel ch : changed) {
        if (ch == DmxFixture::PositionX || ch == DmxFixture::PositionY || ch == DmxFixture::Size)
            zone = true;
        else
            applyChannel(ch);
    }
    if (zone) zoneFromFixture();
}

void RemoteControl::applyChannel(DmxFixture::Channel ch) {
    const int v = fixture_.held(ch);
    const std::string at =
        "DMX " + std::to_string(fixture_.settings().address + ch) + "=" + std::to_string(v) + ": ";
    auto set = [&](Control& c, int value) {
        // The fixture's channels reach only what every remote may reach.
        if (const std::string why = remoteRefusal(c.name(), value, state_.running == 1);
            !why.empty())
            return reject(at + why);
        event(at + "set " + c.name() + " " + std::to_string(value));
        c.scriptSet(value);
    };
    switch (ch) {
        case DmxFixture::Dimmer:
            set(form_.sb16, std::max(form_.sb16.min(), DmxFixture::gain(v)));
            break;
        case DmxFixture::Show:
            if (v > 0) showEntry(v - 1);
            break;
        case DmxFixture::Blackout:
            if (DmxFixture::blackoutOn(v) && s_.blackout) {
                event(at + "blackout");
                s_.blackout();
            }
            break;
        case DmxFixture::PointRate:
            if (v > 0) set(form_.sb2, DmxFixture::pointRate(v));
            break;
        case DmxFixture::Rotation: {
            const int r = DmxFixture::rotation(v);
            // Checking one direction unchecks the other in its handler.
            if (r == 1) set(form_.cb3, 1);
            if (r == 2) set(form_.cb33, 1);
            if (r == 0) {
                set(form_.cb3, 0);
                set(form_.cb33, 0);
            }
            break;
        }
        case DmxFixture::RotationSpeed:
            if (v > 0) set(form_.sb6, DmxFixture::rotationSpeed(v));
            break;
        case DmxFixture::Pumping:
            set(form_.sb17, DmxFixture::pumping(v));
            break;
        case DmxFixture::Mirrors:
            set(form_.cb4, DmxFixture::mirrorH(v));
            set(form_.cb5, DmxFixture::mirrorV(v));
            break;
        case DmxFixture::Colour:
            // Not a control of the window: the output's colour override, which every lit point
            // passes before any converter. The status shows it while it acts.
            state_.colourOverride = DmxFixture::colour(v);
            event(at + "colour " + colourName(state_.colourOverride));
            showStatus();
            break;
        default:
            break;
    }
}

// Position and size move the projection zone of the converter in use; a level 0 leaves its part
// of the zone as the operator set it.
void RemoteControl::zoneFromFixture() {
    const std::string key = converters_.zoneKey();
    ZoneSettings z = converters_.zone(key);
    const int x = fixture_.held(DmxFixture::PositionX), y = fixture_.held(DmxFixture::PositionY),
              size = fixture_.held(DmxFixture::Size);
    if (x > 0) z.offsetX = DmxFixture::offset(x);
    if (y > 0) z.offsetY = DmxFixture::offset(y);
    if (size > 0) z.sizeX = z.sizeY = DmxFixture::size(size);
    if (z == converters_.zone(key)) return;
    event("DMX zone " + key + " offset " + std::to_string(z.offsetX) + "," +
          std::to_string(z.offsetY) + " size " + std::to_string(z.sizeX));
    converters_.setZone(key, z);
}

void RemoteControl::checkLoss() {
    if (!settings_.dmx) return;
    const int64_t now = s_.clock.nowMs();
    if (settings_.protocol == DmxProtocol::Sacn) {
        // A silent source is dropped; the sources left take over the universe at once.
        const std::size_t before = sacn_.count();
        const bool changed = sacn_.expire(now);
        if (sacn_.count() != before) {
            event("sACN source silent for " + std::to_string(SacnSources::kLossMs) + " ms, " +
                  std::to_string(sacn_.count()) + " left");
            showStatus();
        }
        if (changed) takeLevels(sacn_.levels());
    }
    if (!fixture_.lossDue(now)) return;
    event(settings_.blackoutOnLoss ? "DMX lost: blackout" : "DMX lost: holding the last look");
    if (settings_.blackoutOnLoss && s_.blackout) s_.blackout();
    showStatus();
}

void RemoteControl::showStatus() {
    std::string text;
    if (!settings_.damagedAllow.empty())
        text =
            "hearing nobody: the allowed senders are damaged (" + settings_.damagedAllowWhy + ")";
    auto add = [&text](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
    if (settings_.oscPort > 0) add("OSC " + std::to_string(settings_.oscPort));
    if (settings_.dmx) {
        add(std::string(settings_.protocol == DmxProtocol::ArtNet ? "Art-Net " : "sACN ") +
            std::to_string(settings_.universe) + ":" + std::to_string(settings_.fixture.address) +
            " " +
            (fixture_.receiving() ? "receiving"
             : fixture_.lost()    ? "lost"
                                  : "waiting"));
        if (sacn_.count() > 1) text += " (" + std::to_string(sacn_.count()) + " sources)";
    }
    if (state_.colourOverride != 0) add("colour " + colourName(state_.colourOverride));
    if (queueDropped_ > 0) add(std::to_string(queueDropped_) + " dropped (queue full)");
    if (bad_ > 0) add(std::to_string(bad_) + " bad, latest: " + lastBad_);
    PanelRemote.setCaption(text);
}

}  // namespace lumivex
