#pragma once
// The pieces the kinds' device texts share: a host with an optional port ("HOST[:PORT]", an IPv6
// address in brackets when a port follows) and a name of printable characters ("NAME").
#include <cstdint>
#include <optional>
#include <string>

#include "devices/DeviceRegistry.h"

namespace lumivex::devicetext {

// The text after the kind's prefix as HOST[:PORT] into d.host and d.port (d.port keeps the
// kind's default when no port is given); false with a sentence in error. shown: the whole text
// as the message quotes it.
bool parseHostPort(const std::string& rest, const std::string& shown, Device& d,
                   std::string& error);
// "HOST:PORT", "[::1]:PORT".
std::string hostPort(const Device& d);
// The text after "KIND:" as a name of up to 31 characters from first to '~' into d.host; the
// name alone (no colon) leaves it empty. False when the name is empty after a colon, longer, or
// has a character outside those.
bool parseName(const std::string& text, Device& d, char first);
// "kind" or "kind:NAME".
std::string named(const std::string& kind, const Device& d);

}  // namespace lumivex::devicetext
