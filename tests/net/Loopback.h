#pragma once
// The loopback address 127.0.0.1 with a port, for the emulated converters: they listen and send
// there only.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>

namespace lumivex::test {

inline sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

}  // namespace lumivex::test
