#include "remote/OscCommands.h"

#include <cmath>
#include <limits>

#include "form/RemoteReach.h"

namespace lumivex {

namespace {

const std::string kPrefix = "/lumivex/";

OscDecoded bad(std::string why) { return OscDecoded{std::nullopt, std::move(why)}; }
OscDecoded command(RemoteCommand::Kind kind, std::string name = {}, int value = 0) {
    return OscDecoded{RemoteCommand{kind, std::move(name), value}, {}};
}

// An argument as a whole number: ints as they are, floats rounded half to even, T/F as 1/0.
std::optional<long long> wholeNumber(const OscArg& a) {
    switch (a.type) {
        case 'i':
        case 'h':
        case 'c':
            return a.i;
        case 'f':
        case 'd': {
            if (!std::isfinite(a.f) || std::fabs(a.f) > 1e15) return std::nullopt;
            return static_cast<long long>(std::nearbyint(a.f));  // the default mode: half to even
        }
        case 'T':
            return 1;
        case 'F':
            return 0;
        default:
            return std::nullopt;
    }
}

// The address as it may be shown: unprintable bytes escaped, a long one cut.
std::string where(const OscMessage& m) { return remoteText(m.address); }

// A trigger: no argument acts; one number acts unless it is 0.
OscDecoded trigger(const OscMessage& m, RemoteCommand::Kind kind, std::string name = {}) {
    if (m.args.empty()) return command(kind, std::move(name));
    if (m.args.size() > 1) return bad(where(m) + ": takes at most one argument");
    const auto v = wholeNumber(m.args[0]);
    if (!v)
        return bad(where(m) + ": argument of type '" + remoteText(std::string(1, m.args[0].type)) +
                   "'");
    const bool isFloat = m.args[0].type == 'f' || m.args[0].type == 'd';
    if (isFloat ? m.args[0].f == 0.0 : *v == 0) return OscDecoded{};  // a release
    return command(kind, std::move(name));
}

// A control's name: letters, digits and '_'; a parameter's name may have dots besides.
bool validName(const std::string& n, bool dotted = false) {
    if (n.empty() || n.size() > kMaxControlName) return false;
    for (char c : n)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || (dotted && c == '.')))
            return false;
    return true;
}

// The one value of /lumivex/control/NAME and /lumivex/param/NAME.
OscDecoded valueCommand(const OscMessage& m, RemoteCommand::Kind kind, const std::string& name) {
    if (m.args.size() != 1) return bad(where(m) + ": takes one value");
    const auto v = wholeNumber(m.args[0]);
    if (!v)
        return bad(where(m) + ": argument of type '" + remoteText(std::string(1, m.args[0].type)) +
                   "'");
    if (*v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
        return bad(where(m) + ": value " + std::to_string(*v) + " out of range");
    return command(kind, name, static_cast<int>(*v));
}

}  // namespace

OscDecoded decodeOsc(const OscMessage& m) {
    const std::string& a = m.address;
    if (a.compare(0, kPrefix.size(), kPrefix) != 0) return bad("unknown address " + where(m));
    const std::string rest = a.substr(kPrefix.size());
    using K = RemoteCommand::Kind;
    if (rest == "start") return trigger(m, K::Start);
    if (rest == "stop") return trigger(m, K::Stop);
    if (rest == "blackout") return trigger(m, K::Blackout);
    if (rest == "arm") return trigger(m, K::Arm);
    if (rest == "show") {
        if (m.args.size() != 1) return bad(where(m) + ": takes one number, the file list entry");
        const auto v = wholeNumber(m.args[0]);
        if (!v || m.args[0].type == 'T' || m.args[0].type == 'F')
            return bad(where(m) + ": argument of type '" +
                       remoteText(std::string(1, m.args[0].type)) + "'");
        if (*v < 0 || *v > std::numeric_limits<int>::max())
            return bad(where(m) + ": entry " + std::to_string(*v) + " out of range");
        return command(K::Show, {}, static_cast<int>(*v));
    }
    if (rest == "key") {
        if (m.args.size() != 1) return bad(where(m) + ": takes one letter");
        const OscArg& k = m.args[0];
        long long c = -1;
        if ((k.type == 's' || k.type == 'S') && k.s.size() == 1)
            c = static_cast<unsigned char>(k.s[0]);
        else if (k.type == 'c')
            c = k.i;
        else if (k.type != 's' && k.type != 'S' && k.type != 'c')
            return bad(where(m) + ": argument of type '" + remoteText(std::string(1, k.type)) +
                       "'");
        if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
        if (c < 'A' || c > 'Z') return bad(where(m) + ": a key is one letter A..Z");
        return command(K::Key, {}, static_cast<int>(c));
    }
    const std::string control = "control/", click = "click/", param = "param/";
    if (rest.compare(0, control.size(), control) == 0) {
        const std::string name = rest.substr(control.size());
        if (!validName(name)) return bad(where(m) + ": no control name");
        return valueCommand(m, K::Control, name);
    }
    if (rest.compare(0, param.size(), param) == 0) {
        const std::string name = rest.substr(param.size());
        if (!validName(name, true)) return bad(where(m) + ": no parameter name");
        return valueCommand(m, K::Param, name);
    }
    if (rest.compare(0, click.size(), click) == 0) {
        const std::string name = rest.substr(click.size());
        if (!validName(name)) return bad(where(m) + ": no control name");
        return trigger(m, K::Click, name);
    }
    return bad("unknown address " + where(m));
}

}  // namespace lumivex
