#include "devices/DeviceText.h"

#include <algorithm>

namespace lumivex::devicetext {

namespace {
std::optional<std::uint16_t> parsePort(const std::string& text) {
    if (text.empty() || text.size() > 5) return std::nullopt;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v < 1 || v > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(v);
}
}  // namespace

bool parseHostPort(const std::string& rest, const std::string& shown, Device& d,
                   std::string& error) {
    std::string portText;
    if (!rest.empty() && rest[0] == '[') {
        const auto close = rest.find(']');
        if (close == std::string::npos) {
            error = "the address in " + shown + " lacks its closing ]";
            return false;
        }
        d.host = rest.substr(1, close - 1);
        const std::string after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') {
                error = shown + " has text after the address that is not a port";
                return false;
            }
            portText = after.substr(1);
            if (portText.empty()) {
                error = shown + " ends with a colon but no port";
                return false;
            }
        }
    } else if (std::count(rest.begin(), rest.end(), ':') == 1) {
        const auto colon = rest.find(':');
        d.host = rest.substr(0, colon);
        portText = rest.substr(colon + 1);
        if (portText.empty()) {
            error = shown + " ends with a colon but no port";
            return false;
        }
    } else {
        d.host = rest;  // a name, an IPv4 address, or an IPv6 address without a port
    }
    if (d.host.empty()) {
        error = shown + " names no host";
        return false;
    }
    // A bracket inside the host would be taken for the end of an IPv6 address when the name is
    // written out and read again.
    for (char c : d.host)
        if (static_cast<unsigned char>(c) <= ' ' || c == '/' || c == '\\' || c == '[' || c == ']') {
            error = shown + " is not a host name or address";
            return false;
        }
    if (!portText.empty()) {
        const auto port = parsePort(portText);
        if (!port) {
            error = "the port in " + shown + " is not a number from 1 to 65535";
            return false;
        }
        d.port = *port;
    }
    return true;
}

std::string hostPort(const Device& d) { return NetAddress{d.host, d.port}.text(); }

bool parseName(const std::string& text, Device& d, char first) {
    const auto colon = text.find(':');
    d.host = colon == std::string::npos ? std::string() : text.substr(colon + 1);
    bool ok = d.host.size() <= 31 && !(colon != std::string::npos && d.host.empty());
    for (char c : d.host) ok = ok && c >= first && c <= 0x7E;
    return ok;
}

std::string named(const std::string& kind, const Device& d) {
    return d.host.empty() ? kind : kind + ":" + d.host;
}

}  // namespace lumivex::devicetext
