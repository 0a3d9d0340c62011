#include "platform/linux/RemoteListeners.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <lo/lo_lowlevel.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace lumivex {

namespace {

constexpr int kMaxBundleDepth = 8;

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

bool readMessage(const uint8_t* data, std::size_t size, const std::string& sender,
                 std::vector<OscMessage>& out, std::string& why) {
    // The address: an OSC string starting with '/', ended within the packet.
    const void* end = size > 0 ? std::memchr(data, 0, size) : nullptr;
    if (!end || data[0] != '/') {
        why = "not an OSC message";
        return false;
    }
    std::vector<uint8_t> copy(data, data + size);  // liblo may swap bytes in place
    int result = 0;
    lo_message m = lo_message_deserialise(copy.data(), copy.size(), &result);
    if (!m) {
        why = "unreadable OSC message (liblo error " + std::to_string(result) + ")";
        return false;
    }
    OscMessage msg;
    msg.address.assign(reinterpret_cast<const char*>(data),
                       static_cast<const uint8_t*>(end) - data);
    msg.sender = sender;
    const char* types = lo_message_get_types(m);
    lo_arg** argv = lo_message_get_argv(m);
    const int argc = lo_message_get_argc(m);
    for (int i = 0; i < argc && types && types[i]; ++i) {
        OscArg a;
        a.type = types[i];
        // liblo lays the arguments out four bytes apart: a 64-bit value may be misaligned, so
        // each is copied out rather than read through the union.
        const auto* raw = reinterpret_cast<const unsigned char*>(argv[i]);
        switch (types[i]) {
            case 'i': {
                std::int32_t v;
                std::memcpy(&v, raw, sizeof v);
                a.i = v;
                break;
            }
            case 'h': {
                std::int64_t v;
                std::memcpy(&v, raw, sizeof v);
                a.i = v;
                break;
            }
            case 'c': {
                std::int32_t v;  // a character travels as 32 bits
                std::memcpy(&v, raw, sizeof v);
                a.i = static_cast<unsigned char>(v);
                break;
            }
            case 'f': {
                float v;
                std::memcpy(&v, raw, sizeof v);
                a.f = v;
                break;
            }
            case 'd': {
                double v;
                std::memcpy(&v, raw, sizeof v);
                a.f = v;
                break;
            }
            case 's':
            case 'S':
                a.s = reinterpret_cast<const char*>(raw);
                break;
            default:
                break;  // T, F, N, I carry no value; blobs, MIDI and time tags are not read
        }
        msg.args.push_back(std::move(a));
    }
    lo_message_free(m);
    out.push_back(std::move(msg));
    return true;
}

bool readPacket(const uint8_t* data, std::size_t size, const std::string& sender,
                std::vector<OscMessage>& out, std::string& why, int depth) {
    static const uint8_t kBundle[8] = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0};
    if (size < 8 || std::memcmp(data, kBundle, 8) != 0)
        return readMessage(data, size, sender, out, why);
    if (depth >= kMaxBundleDepth) {
        why = "bundles nested too deep";
        return false;
    }
    if (size < 16) {
        why = "bundle without a time tag";
        return false;
    }
    // The time tag is not honoured: every message acts when it arrives.
    std::size_t at = 16;
    while (at < size) {
        if (size - at < 4) {
            why = "bundle element without its size";
            return false;
        }
        const uint32_t n = be32(data + at);
        at += 4;
        if (n == 0 || n % 4 != 0 || n > size - at) {
            why = "bundle element of " + std::to_string(n) + " bytes in " +
                  std::to_string(size - at) + " bytes";
            return false;
        }
        if (!readPacket(data + at, n, sender, out, why, depth + 1)) return false;
        at += n;
    }
    return true;
}

std::string numericAddress(const sockaddr_in& a) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    return text;
}

bool bindSocket(int fd, const ListenAddress& where, std::string& error) {
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(where.port));
    if (inet_pton(AF_INET, where.host.c_str(), &a.sin_addr) != 1) {
        error = "'" + where.host + "' is not a numeric IPv4 address";
        return false;
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        error = "cannot listen on " + where.host + ":" + std::to_string(where.port) + ": " +
                std::strerror(errno);
        return false;
    }
    return true;
}

bool makePipe(int& r, int& w) {
    int p[2];
    if (pipe2(p, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    r = p[0], w = p[1];
    return true;
}

int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

bool readOscPacket(const uint8_t* data, std::size_t size, const std::string& sender,
                   std::vector<OscMessage>& out, std::string& why) {
    std::vector<OscMessage> read;
    if (!readPacket(data, size, sender, read, why, 0)) return false;
    for (auto& m : read) out.push_back(std::move(m));
    return true;
}

// --- OSC

bool SocketOscListener::open(const ListenAddress& where, std::string& error) {
    close();
    udp_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Not blocking: the connections waiting are accepted until none is left.
    tcp_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (udp_ < 0 || tcp_ < 0 || !makePipe(wakeRead_, wakeWrite_)) {
        error = std::string("no socket: ") + std::strerror(errno);
        close();
        return false;
    }
    if (!bindSocket(udp_, where, error)) return close(), false;
    // The TCP port is the one UDP got (when asked for port 0, the system chose it).
    sockaddr_in bound{};
    socklen_t len = sizeof bound;
    getsockname(udp_, reinterpret_cast<sockaddr*>(&bound), &len);
    port_ = ntohs(bound.sin_port);
    ListenAddress same = where;
    same.port = port_;
    if (!bindSocket(tcp_, same, error) || listen(tcp_, kBacklog) != 0) {
        if (error.empty()) error = std::string("cannot listen: ") + std::strerror(errno);
        close();
        return false;
    }
    stop_ = false;
    thread_ = std::thread([this] { loop(); });
    return true;
}

void SocketOscListener::close() {
    if (thread_.joinable()) {
        stop_ = true;
        const char b = 1;
        (void)!write(wakeWrite_, &b, 1);
        thread_.join();
    }
    for (Client& c : clients_) closeFd(c.fd);
    clients_.clear();
    closeFd(udp_), closeFd(tcp_), closeFd(wakeRead_), closeFd(wakeWrite_);
}

void SocketOscListener::push(Item item) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.size() >= kQueueLimit) {
        ++dropped_;
        return;
    }
    queue_.push_back(std::move(item));
}

void SocketOscListener::packet(const uint8_t* data, std::size_t size, const std::string& sender,
                               bool tcp) {
    std::vector<OscMessage> messages;
    std::string why;
    if (!readOscPacket(data, size, sender, messages, why)) {
        push(Item{Item::Bad, OscMessage{{}, {}, sender, tcp}, why});
        return;
    }
    for (OscMessage& m : messages) {
        m.tcp = tcp;
        if (onArrival) onArrival(m);
        push(Item{Item::Message, std::move(m), {}});
    }
}

// A TCP client's bytes: OSC packets each behind a 4-byte length, high byte first.
bool SocketOscListener::readClient(Client& c, int64_t nowMs) {
    uint8_t chunk[4096];
    const ssize_t n = recv(c.fd, chunk, sizeof chunk, 0);
    if (n <= 0) return n < 0 && (errno == EAGAIN || errno == EINTR);
    c.sentBytes = true;
    c.buffer.insert(c.buffer.end(), chunk, chunk + n);
    std::size_t at = 0;
    while (c.buffer.size() - at >= 4) {
        const uint32_t len = be32(c.buffer.data() + at);
        if (len == 0 || len > kMaxPacket) {
            push(Item{Item::Bad, OscMessage{{}, {}, c.sender, true},
                      "TCP packet length " + std::to_string(len)});
            return false;
        }
        if (c.buffer.size() - at - 4 < len) break;
        packet(c.buffer.data() + at + 4, len, c.sender, true);
        c.sentPacket = true;
        c.lastPacketMs = nowMs;
        at += 4 + len;
    }
    c.buffer.erase(c.buffer.begin(), c.buffer.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
}

// A new connection: a sender not heard is closed before anything of it is read. When every
// place is taken, the longest-waiting client that has sent no packet yet gives up its place;
// without one the newcomer is refused.
bool SocketOscListener::accept(int64_t nowMs) {
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const int fd =
        accept4(tcp_, reinterpret_cast<sockaddr*>(&from), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return false;
    const std::string sender = numericAddress(from);
    auto refuse = [this](int& f, const std::string& who, std::string why) {
        closeFd(f);
        push(Item{Item::Refused, OscMessage{{}, {}, who, true}, std::move(why)});
    };
    if (!tcpSenders.admits(sender)) {
        int f = fd;
        refuse(f, sender, "not an allowed sender");
        return true;
    }
    if (static_cast<int>(clients_.size()) >= kMaxClients) {
        Client* idle = nullptr;
        for (Client& c : clients_)
            if (!c.sentPacket && (!idle || c.connectedMs < idle->connectedMs)) idle = &c;
        if (!idle) {
            int f = fd;
            refuse(f, sender, "too many TCP clients");
            return true;
        }
        refuse(idle->fd, idle->sender, "sent nothing while every place was taken");
        std::erase_if(clients_, [](const Client& c) { return c.fd < 0; });
    }
    clients_.push_back(Client{fd, sender, {}, nowMs, nowMs, false, false});
    return true;
}

void SocketOscListener::loop() {
    std::vector<uint8_t> datagram(kMaxPacket);
    while (!stop_) {
        std::vector<pollfd> fds{{wakeRead_, POLLIN, 0}, {udp_, POLLIN, 0}, {tcp_, POLLIN, 0}};
        for (const Client& c : clients_) fds.push_back({c.fd, POLLIN, 0});
        // Woken at the latest when the next client's idle time runs out.
        int64_t wait = 500;
        const int64_t before = steadyMs();
        for (const Client& c : clients_)
            wait = std::min(wait, std::max<int64_t>(0, c.lastPacketMs + idleMs - before));
        if (poll(fds.data(), fds.size(), static_cast<int>(wait)) < 0 && errno != EINTR) break;
        if (stop_) break;
        const int64_t now = steadyMs();
        // Every datagram waiting is taken before any TCP client's bytes, so what one sender
        // sent over UDP before it connected by TCP comes first.
        for (int taken = 0; (fds[1].revents & POLLIN) && taken < 1024; ++taken) {
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = recvfrom(udp_, datagram.data(), datagram.size(), MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr*>(&from), &len);
            if (n < 0) break;
            packet(datagram.data(), static_cast<std::size_t>(n), numericAddress(from), false);
        }
        for (std::size_t i = 3; i < fds.size(); ++i) {
            Client& c = clients_[i - 3];
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                if (!readClient(c, now)) {
                    // A client that never sent a byte controlled nothing: its going is no drop.
                    if (c.sentBytes)
                        push(Item{Item::Dropped, OscMessage{{}, {}, c.sender, true}, {}});
                    closeFd(c.fd);
                    continue;
                }
            }
            if (now - c.lastPacketMs >= idleMs) {
                push(Item{Item::Idle, OscMessage{{}, {}, c.sender, true}, {}});
                closeFd(c.fd);
            }
        }
        std::erase_if(clients_, [](const Client& c) { return c.fd < 0; });
        // Every connection waiting is taken (a bounded number a turn), so that a flood of them
        // cannot keep an allowed client waiting in the backlog.
        for (int taken = 0; (fds[2].revents & POLLIN) && taken < kBacklog && accept(now);) ++taken;
    }
}

void SocketOscListener::deliverQueued() {
    std::deque<Item> items;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        items.swap(queue_);
    }
    for (Item& item : items) {
        if (item.kind == Item::Message && onMessage)
            onMessage(item.message);
        else if (item.kind == Item::Bad && onBadPacket)
            onBadPacket(item.why, item.message.sender);
        else if (item.kind == Item::Dropped && onTcpDropped)
            onTcpDropped(item.message.sender);
        else if (item.kind == Item::Refused && onTcpRefused)
            onTcpRefused(item.message.sender, item.why);
        else if (item.kind == Item::Idle && onTcpIdle)
            onTcpIdle(item.message.sender, idleMs);
    }
    // What a full queue dropped is told once it is known, after what was kept.
    const uint64_t dropped = dropped_;
    if (dropped > droppedTold_ && onQueueFull) onQueueFull(dropped - droppedTold_);
    droppedTold_ = dropped;
}

// --- DMX datagrams

bool UdpDatagramListener::open(const ListenAddress& where, std::string& error) {
    close();
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0 || !makePipe(wakeRead_, wakeWrite_)) {
        error = std::string("no socket: ") + std::strerror(errno);
        close();
        return false;
    }
    if (!bindSocket(fd_, where, error)) return close(), false;
    if (!group.empty() && !joinGroup(where, error)) return close(), false;
    stop_ = false;
    thread_ = std::thread([this] { loop(); });
    return true;
}

// The group's datagrams arrive on a second socket bound to the group address itself, so that
// the unicast socket stays bound to the one interface chosen and this one takes nothing but the
// group's traffic; the membership is taken on the chosen interface (any, for 0.0.0.0).
bool UdpDatagramListener::joinGroup(const ListenAddress& where, std::string& error) {
    ip_mreq m{};
    if (inet_pton(AF_INET, group.c_str(), &m.imr_multiaddr) != 1 ||
        !IN_MULTICAST(ntohl(m.imr_multiaddr.s_addr))) {
        error = "'" + group + "' is not a numeric IPv4 multicast group";
        return false;
    }
    if (inet_pton(AF_INET, where.host.c_str(), &m.imr_interface) != 1) {
        error = "'" + where.host + "' is not a numeric IPv4 address";
        return false;
    }
    groupFd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (groupFd_ < 0) {
        error = std::string("no socket: ") + std::strerror(errno);
        return false;
    }
    if (!bindSocket(groupFd_, {group, where.port}, error)) return false;
    // Only the groups this socket joined, not every group another program on the machine joined.
    const int zero = 0;
    setsockopt(groupFd_, IPPROTO_IP, IP_MULTICAST_ALL, &zero, sizeof zero);
    if (setsockopt(groupFd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) != 0) {
        error = "cannot join " + group + " on " + where.host + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void UdpDatagramListener::close() {
    if (thread_.joinable()) {
        stop_ = true;
        const char b = 1;
        (void)!write(wakeWrite_, &b, 1);
        thread_.join();
    }
    closeFd(fd_), closeFd(groupFd_), closeFd(wakeRead_), closeFd(wakeWrite_);
}

void UdpDatagramListener::loop() {
    uint8_t buffer[Datagram::kMaxBytes];
    while (!stop_) {
        // Without a group, groupFd_ is -1 and poll passes over it.
        pollfd fds[3] = {{wakeRead_, POLLIN, 0}, {fd_, POLLIN, 0}, {groupFd_, POLLIN, 0}};
        if (poll(fds, 3, 500) < 0 && errno != EINTR) break;
        if (stop_) break;
        for (int i = 1; i < 3; ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = recvfrom(fds[i].fd, buffer, sizeof buffer, MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr*>(&from), &len);
            if (n < 0) continue;
            Datagram d{std::vector<uint8_t>(buffer, buffer + n), numericAddress(from)};
            if (onArrival) onArrival(d);
            std::lock_guard<std::mutex> lock(mutex_);
            if (queue_.size() >= kQueueLimit) {
                queue_.pop_front();
                ++dropped_;
            }
            queue_.push_back(std::move(d));
        }
    }
}

void UdpDatagramListener::deliverQueued() {
    std::deque<Datagram> items;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        items.swap(queue_);
    }
    for (const Datagram& d : items)
        if (onDatagram) onDatagram(d);
}

}  // namespace lumivex
