#include "platform/linux/PosixNetTransport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lumivex {

namespace {

std::string errnoText(int err) { return std::strerror(err); }

// What a UDP socket hears back when the peer's host has no one on that port.
const char* const kUnreachable = "nothing listens there (port unreachable)";

// A numeric address as a socket address; false when the host is not numeric.
bool toSockaddr(const NetAddress& a, sockaddr_storage& ss, socklen_t& len) {
    std::memset(&ss, 0, sizeof ss);
    auto* v4 = reinterpret_cast<sockaddr_in*>(&ss);
    if (::inet_pton(AF_INET, a.host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(a.port);
        len = sizeof(sockaddr_in);
        return true;
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&ss);
    if (::inet_pton(AF_INET6, a.host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(a.port);
        len = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

NetAddress fromSockaddr(const sockaddr_storage& ss) {
    char text[INET6_ADDRSTRLEN] = {};
    NetAddress a;
    if (ss.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&ss);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        a.port = ntohs(v4->sin_port);
    } else if (ss.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&ss);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        a.port = ntohs(v6->sin6_port);
    }
    a.host = text;
    return a;
}

// Waits at most waitMs for the events; true when one of them (or an error) is there.
bool waitFor(int fd, short events, int waitMs) {
    pollfd p{fd, events, 0};
    for (;;) {
        const int n = ::poll(&p, 1, waitMs < 0 ? 0 : waitMs);
        if (n < 0 && errno == EINTR) continue;
        return n > 0;
    }
}

bool transient(int err) { return err == EAGAIN || err == EWOULDBLOCK || err == EINTR; }

std::int64_t monotonicMs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

class PosixTcpStream : public TcpStream {
public:
    PosixTcpStream(int fd, NetAddress peer) : fd_(fd), peer_(std::move(peer)) {}
    ~PosixTcpStream() override { close(); }

    NetResult pollConnected(int waitMs) override {
        if (fd_ < 0) return NetResult::failed("the connection is closed");
        if (connected_) return NetResult::done();
        if (!waitFor(fd_, POLLOUT, waitMs)) return NetResult::wouldBlock();
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
        if (err == EINPROGRESS || err == EALREADY) return NetResult::wouldBlock();
        if (err != 0) return NetResult::failed(errnoText(err));
        connected_ = true;
        return NetResult::done();
    }

    NetResult send(const std::uint8_t* data, std::size_t size) override {
        if (fd_ < 0) return NetResult::failed("the connection is closed");
        if (size == 0) return NetResult::done();
        const ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) return NetResult::done(static_cast<std::size_t>(n));
        if (transient(errno)) return NetResult::wouldBlock();
        return NetResult::failed(errnoText(errno));
    }

    NetResult receive(std::uint8_t* buffer, std::size_t capacity, int waitMs) override {
        if (fd_ < 0) return NetResult::failed("the connection is closed");
        if (waitMs > 0 && !waitFor(fd_, POLLIN, waitMs)) return NetResult::wouldBlock();
        const ssize_t n = ::recv(fd_, buffer, capacity, MSG_DONTWAIT);
        if (n > 0) return NetResult::done(static_cast<std::size_t>(n));
        if (n == 0) return NetResult::closed();
        if (transient(errno)) return NetResult::wouldBlock();
        return NetResult::failed(errnoText(errno));
    }

    void close() override {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int signalSafeHandle() const override { return fd_; }

private:
    int fd_;
    NetAddress peer_;
    bool connected_ = false;
};

class PosixUdpEndpoint : public UdpEndpoint {
public:
    explicit PosixUdpEndpoint(int fd) : fd_(fd) {}
    ~PosixUdpEndpoint() override { close(); }

    NetResult allowBroadcast() override {
        const int one = 1;
        if (fd_ < 0 || ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0)
            return NetResult::failed("cannot send to a broadcast address: " + errnoText(errno));
        return NetResult::done();
    }

    NetResult connect(const NetAddress& peer) override {
        sockaddr_storage ss;
        socklen_t len;
        if (!toSockaddr(peer, ss, len))
            return NetResult::failed("'" + peer.host + "' is not a numeric address");
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&ss), len) != 0)
            return NetResult::failed("cannot address " + peer.text() + ": " + errnoText(errno));
        peer_ = peer;
        return NetResult::done();
    }

    NetResult send(const std::uint8_t* data, std::size_t size) override {
        const ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        return sent(n);
    }
    int signalSafeHandle() const override { return fd_; }

    NetResult sendTo(const NetAddress& to, const std::uint8_t* data, std::size_t size) override {
        sockaddr_storage ss;
        socklen_t len;
        if (!toSockaddr(to, ss, len))
            return NetResult::failed("'" + to.host + "' is not a numeric address");
        const ssize_t n = ::sendto(fd_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&ss), len);
        return sent(n);
    }

    NetResult receive(std::uint8_t* buffer, std::size_t capacity, NetAddress* from,
                      int waitMs) override {
        if (fd_ < 0) return NetResult::failed("the socket is closed");
        if (waitMs > 0 && !waitFor(fd_, POLLIN, waitMs)) return NetResult::wouldBlock();
        sockaddr_storage ss{};
        socklen_t len = sizeof ss;
        const ssize_t n =
            ::recvfrom(fd_, buffer, capacity, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&ss), &len);
        if (n >= 0) {
            if (from) *from = fromSockaddr(ss);
            return NetResult::done(static_cast<std::size_t>(n));
        }
        if (transient(errno)) return NetResult::wouldBlock();
        if (errno == ECONNREFUSED) return NetResult::failed(kUnreachable);
        return NetResult::failed(errnoText(errno));
    }

    NetAddress localAddress() const override {
        sockaddr_storage ss{};
        socklen_t len = sizeof ss;
        if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return {};
        return fromSockaddr(ss);
    }

    void close() override {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    NetResult sent(ssize_t n) {
        if (fd_ < 0) return NetResult::failed("the socket is closed");
        if (n >= 0) return NetResult::done(static_cast<std::size_t>(n));
        if (transient(errno) || errno == ENOBUFS) return NetResult::wouldBlock();
        if (errno == ECONNREFUSED) return NetResult::failed(kUnreachable);
        return NetResult::failed(errnoText(errno));
    }

    int fd_;
    NetAddress peer_;
};

}  // namespace

NetResult PosixNetTransport::resolve(const std::string& host, std::uint16_t port, NetAddress& out) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &list);
    if (rc != 0 || !list) {
        if (list) ::freeaddrinfo(list);
        return NetResult::failed("cannot find the address of '" + host +
                                 "': " + ::gai_strerror(rc));
    }
    // Prefer IPv4: the converters speak it first.
    const addrinfo* pick = list;
    for (const addrinfo* a = list; a; a = a->ai_next)
        if (a->ai_family == AF_INET) {
            pick = a;
            break;
        }
    sockaddr_storage ss{};
    std::memcpy(&ss, pick->ai_addr, pick->ai_addrlen);
    ::freeaddrinfo(list);
    out = fromSockaddr(ss);
    out.port = port;
    return NetResult::done();
}

std::unique_ptr<TcpStream> PosixNetTransport::connectTcp(const NetAddress& to, NetResult& result) {
    sockaddr_storage ss;
    socklen_t len;
    if (!toSockaddr(to, ss, len)) {
        result = NetResult::failed("'" + to.host + "' is not a numeric address");
        return nullptr;
    }
    const int fd = ::socket(ss.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        result = NetResult::failed("cannot make a socket: " + errnoText(errno));
        return nullptr;
    }
    // Commands are small and answered one by one: send each at once.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0 && errno != EINPROGRESS) {
        result = NetResult::failed(errnoText(errno));
        ::close(fd);
        return nullptr;
    }
    result = NetResult::done();
    return std::make_unique<PosixTcpStream>(fd, to);
}

std::unique_ptr<UdpEndpoint> PosixNetTransport::openUdp(const NetAddress& local,
                                                        NetResult& result) {
    sockaddr_storage ss;
    socklen_t len;
    if (!toSockaddr(local, ss, len)) {
        result = NetResult::failed("'" + local.host + "' is not a numeric address");
        return nullptr;
    }
    const int fd = ::socket(ss.ss_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        result = NetResult::failed("cannot make a socket: " + errnoText(errno));
        return nullptr;
    }
    // Several listeners may share the converters' announcement port.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0) {
        result = NetResult::failed("cannot listen on " + local.text() + ": " + errnoText(errno));
        ::close(fd);
        return nullptr;
    }
    result = NetResult::done();
    return std::make_unique<PosixUdpEndpoint>(fd);
}

bool signalSafeSend(int handle, const std::uint8_t* data, std::size_t size, int waitMs) {
    // send(), poll() and clock_gettime() only, errno kept as the interrupted code left it.
    const int savedErrno = errno;
    const std::int64_t until = monotonicMs() + waitMs;
    bool ok = true;
    while (size > 0) {
        const ssize_t n = ::send(handle, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        const std::int64_t left = until - monotonicMs();
        if ((n < 0 && !transient(errno)) || left <= 0) {
            ok = false;
            break;
        }
        pollfd p{handle, POLLOUT, 0};
        ::poll(&p, 1, static_cast<int>(left));
    }
    errno = savedErrno;
    return ok;
}

}  // namespace lumivex
