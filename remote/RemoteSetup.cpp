#include "remote/RemoteSetup.h"

#include <sstream>

namespace lumivex {

namespace {

bool wholeNumber(const std::string& t, int lo, int hi, int& out) {
    if (t.empty() || t.size() > 6 || t.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int v = std::stoi(t);
    if (v < lo || v > hi) return false;
    out = v;
    return true;
}

}  // namespace

RemoteSettings RemoteSetup::withOptions(RemoteSettings r, const RemoteSettings& c,
                                        const std::vector<std::string>& given) {
    for (const std::string& a : given) {
        if (a == "--osc") r.oscPort = c.oscPort;
        if (a == "--osc-tcp-drop") r.blackoutOnTcpDrop = c.blackoutOnTcpDrop;
        if (a == "--dmx")
            r.dmx = c.dmx, r.protocol = c.protocol, r.universe = c.universe,
            r.fixture.address = c.fixture.address;
        if (a == "--dmx-loss")
            r.fixture.lossMs = c.fixture.lossMs, r.blackoutOnLoss = c.blackoutOnLoss;
        if (a == "--remote-listen") r.listenHost = c.listenHost;
        if (a == "--remote-allow")
            r.allowedSenders = c.allowedSenders, r.damagedAllow = c.damagedAllow,
            r.damagedAllowWhy = c.damagedAllowWhy;
    }
    return r;
}

std::string RemoteSetup::text(const RemoteSettings& s) {
    std::string t;
    t += "osc " + (s.oscPort > 0 ? std::to_string(s.oscPort) : std::string("off")) + "\n";
    t += std::string("osc-tcp-drop ") + (s.blackoutOnTcpDrop ? "blackout" : "hold") + "\n";
    t += "dmx " +
         (s.dmx ? std::string(s.protocol == DmxProtocol::ArtNet ? "artnet:" : "sacn:") +
                      std::to_string(s.universe) + ":" + std::to_string(s.fixture.address)
                : std::string("off")) +
         "\n";
    t += "dmx-loss " + std::to_string(s.fixture.lossMs) + ":" +
         (s.blackoutOnLoss ? "blackout" : "hold") + "\n";
    t += "listen " + s.listenHost + "\n";
    // A damaged list is written back as it was, so that it stays shut until mended.
    if (!s.damagedAllow.empty()) return t + "allow " + s.damagedAllow + "\n";
    t += "allow ";
    for (std::size_t i = 0; i < s.allowedSenders.size(); ++i)
        t += (i ? "," : "") + s.allowedSenders[i];
    return t + "\n";
}

std::vector<std::string> RemoteSetup::read(const std::string& text, RemoteSettings& s) {
    s = RemoteSettings();
    std::vector<std::string> bad;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const auto space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        std::string error;
        bool ok = true;
        if (key == "osc") {
            int port = 0;
            ok = value == "off" || wholeNumber(value, 1, 65535, port);
            if (ok) s.oscPort = port;
        } else if (key == "osc-tcp-drop") {
            ok = value == "blackout" || value == "hold";
            if (ok) s.blackoutOnTcpDrop = value == "blackout";
        } else if (key == "dmx") {
            RemoteSettings d = s;
            ok = value == "off" || parseDmxSetting(value, d, error);
            if (ok && value != "off")
                s.dmx = true, s.protocol = d.protocol, s.universe = d.universe,
                s.fixture.address = d.fixture.address;
        } else if (key == "dmx-loss") {
            const auto colon = value.find(':');
            const std::string after = colon == std::string::npos ? "" : value.substr(colon + 1);
            int ms = 0;
            ok = wholeNumber(value.substr(0, colon), 100, 60000, ms) &&
                 (after == "blackout" || after == "hold");
            if (ok) s.fixture.lossMs = ms, s.blackoutOnLoss = after == "blackout";
        } else if (key == "listen") {
            std::vector<std::string> one;
            ok = parseSenderList(value, one, error) && one.size() == 1;
            if (ok) s.listenHost = one[0];
        } else if (key == "allow") {
            std::vector<std::string> list;
            ok = value.empty() || parseSenderList(value, list, error);
            s.allowedSenders = ok ? list : std::vector<std::string>();
            s.damagedAllow = ok ? "" : value;
            s.damagedAllowWhy = ok ? "" : error;
        } else {
            ok = false;
        }
        if (!ok) bad.push_back(line);
    }
    return bad;
}

std::vector<std::string> RemoteSetup::useFile(const std::string& path) {
    path_ = path;
    if (!files_.exists(path)) {
        kept_ = RemoteSettings();
        return {};
    }
    return read(files_.readFile(path), kept_);
}

std::vector<std::string> RemoteSetup::apply(const RemoteSettings& s, bool keep) {
    remote_.setSettings(s);
    if (keep) {
        kept_ = s;
        if (!path_.empty()) files_.writeFileSafely(path_, text(s));
    }
    std::vector<std::string> problems;
    std::string error;
    if (osc_) {
        osc_->close();
        osc_->tcpSenders = allowedSenders(s);
        if (s.oscPort > 0 && !osc_->open({s.listenHost, s.oscPort}, error))
            problems.push_back("OSC: " + error);
    }
    if (dmx_) {
        dmx_->close();
        const bool art = s.protocol == DmxProtocol::ArtNet;
        // An sACN desk sends to its universe's multicast group unless told a unicast address.
        dmx_->group = art ? "" : sacnMulticastGroup(s.universe);
        if (s.dmx && !dmx_->open({s.listenHost, art ? kArtNetPort : kSacnPort}, error))
            problems.push_back("DMX: " + error);
    }
    return problems;
}

}  // namespace lumivex
