#pragma once
// The network converters' sockets on POSIX: non-blocking TCP and UDP through poll(), sends with
// MSG_NOSIGNAL (a vanished peer gives an error value, never SIGPIPE), connect without waiting,
// names resolved with getaddrinfo.
#include <cstddef>
#include <cstdint>

#include "platform/NetTransport.h"

namespace lumivex {

class PosixNetTransport : public NetTransport {
public:
    NetResult resolve(const std::string& host, std::uint16_t port, NetAddress& out) override;
    std::unique_ptr<TcpStream> connectTcp(const NetAddress& to, NetResult& result) override;
    std::unique_ptr<UdpEndpoint> openUdp(const NetAddress& local, NetResult& result) override;
};

// Sends all of data on the socket within waitMs, from a signal handler too (send, poll and the
// monotonic clock only): the writer of LastWord.
bool signalSafeSend(int handle, const std::uint8_t* data, std::size_t size, int waitMs);

}  // namespace lumivex
