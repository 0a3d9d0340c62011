#pragma once
// The sockets the network converters talk through: a TCP stream and a UDP endpoint, both
// non-blocking. Every call returns its outcome as a value (nothing is thrown through, and a
// peer that has gone away never raises a signal); a call that may wait says how long at most.
// The real back end is platform/linux/PosixNetTransport.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace lumivex {

enum class NetStatus {
    Ok,          // done; `bytes` says how much was moved
    WouldBlock,  // nothing could be done now without waiting
    Closed,      // the peer closed the connection in order
    Failed,      // an error; `error` says which in words
};

struct NetResult {
    NetStatus status = NetStatus::Ok;
    std::size_t bytes = 0;
    std::string error;  // the reason alone ("Connection refused"): the caller knows the peer
    bool ok() const { return status == NetStatus::Ok; }
    static NetResult done(std::size_t n = 0) { return {NetStatus::Ok, n, {}}; }
    static NetResult wouldBlock() { return {NetStatus::WouldBlock, 0, {}}; }
    static NetResult closed() { return {NetStatus::Closed, 0, {}}; }
    static NetResult failed(std::string why) { return {NetStatus::Failed, 0, std::move(why)}; }
};

// A numeric address (IPv4 dotted or IPv6) and a port.
struct NetAddress {
    std::string host;
    std::uint16_t port = 0;
    std::string text() const;
    friend bool operator==(const NetAddress&, const NetAddress&) = default;
};

inline std::string NetAddress::text() const {
    if (host.find(':') != std::string::npos) return "[" + host + "]:" + std::to_string(port);
    return host + ":" + std::to_string(port);
}

class TcpStream {
public:
    virtual ~TcpStream() = default;
    // Whether the connection attempt has finished: Ok once connected, WouldBlock while it is
    // still under way, Failed with the reason (refused, unreachable...). Waits at most waitMs.
    virtual NetResult pollConnected(int waitMs) = 0;
    // Sends what the socket takes now (possibly only a part: see `bytes`).
    virtual NetResult send(const std::uint8_t* data, std::size_t size) = 0;
    // Receives what has arrived, waiting at most waitMs for the first byte. Closed at the end
    // of the stream.
    virtual NetResult receive(std::uint8_t* buffer, std::size_t capacity, int waitMs) = 0;
    virtual void close() = 0;
    // The system's handle of the socket, for a signal handler's last word (LastWord); -1 where
    // there is none.
    virtual int signalSafeHandle() const { return -1; }
};

class UdpEndpoint {
public:
    virtual ~UdpEndpoint() = default;
    // From now on datagrams go to `peer` by send() and only the peer's are received; errors
    // the peer's host reports (no one listening there) come back from send() and receive().
    virtual NetResult connect(const NetAddress& peer) = 0;
    virtual NetResult send(const std::uint8_t* data, std::size_t size) = 0;
    virtual NetResult sendTo(const NetAddress& to, const std::uint8_t* data, std::size_t size) = 0;
    // One datagram, waiting at most waitMs; `from` (when given) gets its sender.
    virtual NetResult receive(std::uint8_t* buffer, std::size_t capacity, NetAddress* from,
                              int waitMs) = 0;
    // Lets sendTo() reach a broadcast address (only what scans the local network asks for it).
    virtual NetResult allowBroadcast() { return NetResult::failed("broadcasts are not supported"); }
    // The address the endpoint is bound to (with the port the system chose for port 0).
    virtual NetAddress localAddress() const = 0;
    virtual void close() = 0;
    // As TcpStream's: the socket's handle for a signal handler, -1 where there is none.
    virtual int signalSafeHandle() const { return -1; }
};

class NetTransport {
public:
    virtual ~NetTransport() = default;
    // Turns a host name or numeric address into a numeric address. A name may wait on the
    // system's name service; a numeric address never waits.
    virtual NetResult resolve(const std::string& host, std::uint16_t port, NetAddress& out) = 0;
    // Starts connecting and returns at once; pollConnected() tells when it has finished.
    // Null (with `result` saying why) when not even the attempt could start.
    virtual std::unique_ptr<TcpStream> connectTcp(const NetAddress& to, NetResult& result) = 0;
    // A UDP endpoint bound to `local` (host "0.0.0.0" or "::" for every interface, port 0 for
    // one the system chooses).
    virtual std::unique_ptr<UdpEndpoint> openUdp(const NetAddress& local, NetResult& result) = 0;
};

}  // namespace lumivex
