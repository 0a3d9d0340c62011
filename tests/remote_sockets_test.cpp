// The remote control's sockets on the loopback interface: OSC over UDP and TCP and a DMX
// datagram, from senders of the test's own. Each waits for what it checks, with a generous
// deadline only as a failure bound.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "LoopbackUdp.h"
#include "SimRig.h"
#include "platform/linux/RemoteListeners.h"
#include "remote/DmxPackets.h"
#include "remote/RemoteControl.h"

using namespace lumivex;
using namespace lumivex::test;

namespace {

std::vector<uint8_t> oscStart() {
    return {'/', 'l', 'u', 'm', 'i', 'v', 'e', 'x', '/', 's',
            't', 'a', 'r', 't', 0,   0,   ',', 0,   0,   0};
}

// A TCP client of the listener on 127.0.0.1, connected from the loopback address from (any of
// 127.0.0.0/8 reaches lo); -1 when it cannot connect.
int tcpClient(int port, uint32_t from = INADDR_LOOPBACK) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = htonl(from);
    const sockaddr_in to = loopback(port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0 ||
        connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// One OSC packet behind its TCP length.
std::vector<uint8_t> framed(const std::vector<uint8_t>& p) {
    std::vector<uint8_t> out{0, 0, 0, static_cast<uint8_t>(p.size())};
    out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Whether the listener closed the connection: the client reads its end (or a reset) before the
// bound.
bool closedByListener(int fd) {
    timeval bound{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    char b;
    const ssize_t n = recv(fd, &b, 1, 0);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// What a listener told, noted.
struct Heard {
    std::vector<OscMessage> got;
    std::vector<std::string> bad, dropped, idle;
    std::vector<std::pair<std::string, std::string>> refused;
    uint64_t queueDropped = 0;
    void attach(SocketOscListener& osc) {
        osc.onMessage = [this](const OscMessage& m) { got.push_back(m); };
        osc.onBadPacket = [this](const std::string& why, const std::string&) {
            bad.push_back(why);
        };
        osc.onTcpDropped = [this](const std::string& s) { dropped.push_back(s); };
        osc.onTcpRefused = [this](const std::string& s, const std::string& why) {
            refused.emplace_back(s, why);
        };
        osc.onTcpIdle = [this](const std::string& s, int64_t) { idle.push_back(s); };
        osc.onQueueFull = [this](uint64_t n) { queueDropped += n; };
    }
};

constexpr uint32_t kOther = 0x7f000002;  // 127.0.0.2, a sender not allowed

}  // namespace

// A sender not allowed is closed before anything of it is read: what it wrote never arrives, it
// takes no place (the allowed client still connects after 20 of them hold theirs open) and its
// going is no drop.
TEST(RemoteSockets, TcpFromASenderNotAllowedIsClosedUnread) {
    SocketOscListener osc;
    Heard h;
    h.attach(osc);
    osc.tcpSenders.addresses = {"127.0.0.1"};
    std::string error;
    ASSERT_TRUE(osc.open({"127.0.0.1", 0}, error)) << error;
    const auto poll = [&] { osc.deliverQueued(); };
    std::vector<int> held;
    for (int i = 0; i < 20; ++i) {
        const int fd = tcpClient(osc.port(), kOther);
        ASSERT_GE(fd, 0);
        const auto p = framed(oscStart());
        (void)!write(fd, p.data(), p.size());
        held.push_back(fd);
    }
    for (int i = 0; i < 9; ++i) close(tcpClient(osc.port(), kOther));  // connect and close
    ASSERT_TRUE(waitFor(poll, [&] { return h.refused.size() == 29; }));
    for (int fd : held) EXPECT_TRUE(closedByListener(fd));
    for (const auto& [sender, why] : h.refused) {
        EXPECT_EQ(sender, "127.0.0.2");
        EXPECT_EQ(why, "not an allowed sender");
    }
    const int allowed = tcpClient(osc.port());
    const auto p = framed(oscStart());
    ASSERT_EQ(write(allowed, p.data(), p.size()), ssize_t(p.size()));
    ASSERT_TRUE(waitFor(poll, [&] { return h.got.size() == 1; }));
    EXPECT_EQ(h.got[0].sender, "127.0.0.1");
    close(allowed);
    ASSERT_TRUE(waitFor(poll, [&] { return h.dropped.size() == 1; }));
    EXPECT_TRUE(h.bad.empty());
    EXPECT_EQ(h.dropped, std::vector<std::string>{"127.0.0.1"});
    for (int fd : held) close(fd);

    // A damaged list hears nobody: the loopback sender itself is closed.
    osc.close();
    osc.tcpSenders = SenderList{{}, true};
    ASSERT_TRUE(osc.open({"127.0.0.1", 0}, error)) << error;
    const int fd = tcpClient(osc.port());
    ASSERT_TRUE(waitFor(poll, [&] { return h.refused.size() == 30; }));
    EXPECT_TRUE(closedByListener(fd));
    close(fd);
    osc.close();
}

// Of the eight places, those of clients that sent nothing yet are given up to a newcomer; the
// clients that sent a packet keep theirs, and a ninth beside eight of them is refused.
TEST(RemoteSockets, TcpPlacesAreKeptForClientsThatSend) {
    SocketOscListener osc;
    Heard h;
    h.attach(osc);
    std::string error;
    ASSERT_TRUE(osc.open({"127.0.0.1", 0}, error)) << error;
    const auto poll = [&] { osc.deliverQueued(); };
    const auto p = framed(oscStart());
    std::vector<int> silent;
    for (int i = 0; i < SocketOscListener::kMaxClients; ++i)
        silent.push_back(tcpClient(osc.port()));
    std::vector<int> senders;
    for (int i = 0; i < SocketOscListener::kMaxClients; ++i) {
        senders.push_back(tcpClient(osc.port()));
        ASSERT_EQ(write(senders.back(), p.data(), p.size()), ssize_t(p.size()));
        ASSERT_TRUE(waitFor(poll, [&] { return h.got.size() == std::size_t(i + 1); })) << i;
    }
    EXPECT_EQ(h.refused.size(), std::size_t(SocketOscListener::kMaxClients));
    for (int fd : silent) EXPECT_TRUE(closedByListener(fd));
    const int ninth = tcpClient(osc.port());
    ASSERT_TRUE(waitFor(poll, [&] { return h.refused.size() == silent.size() + 1; }));
    EXPECT_EQ(h.refused.back().second, "too many TCP clients");
    EXPECT_TRUE(closedByListener(ninth));
    EXPECT_TRUE(h.dropped.empty());  // the silent ones sent nothing: no drop
    for (int fd : silent) close(fd);
    for (int fd : senders) close(fd);
    close(ninth);
    osc.close();
}

// A client that sends no packet for the idle time is closed (not a drop); one that keeps sending
// stays. The idle time is shortened for the test.
TEST(RemoteSockets, AnIdleTcpClientIsClosedAfterItsTime) {
    EXPECT_EQ(SocketOscListener::kIdleMs, 60000);
    SocketOscListener osc;
    Heard h;
    h.attach(osc);
    osc.idleMs = 1500;
    std::string error;
    ASSERT_TRUE(osc.open({"127.0.0.1", 0}, error)) << error;
    const auto p = framed(oscStart());
    const int quiet = tcpClient(osc.port());
    ASSERT_EQ(write(quiet, p.data(), p.size()), ssize_t(p.size()));
    const int busy = tcpClient(osc.port());
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitFor(
        [&] {
            osc.deliverQueued();
            (void)!write(busy, p.data(), p.size());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        },
        [&] { return h.idle.size() == 1; }));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1400));
    EXPECT_TRUE(closedByListener(quiet));
    EXPECT_EQ(h.idle[0], "127.0.0.1");
    EXPECT_TRUE(h.dropped.empty());
    // The busy one is still heard.
    const std::size_t before = h.got.size();
    ASSERT_EQ(write(busy, p.data(), p.size()), ssize_t(p.size()));
    ASSERT_TRUE(waitFor([&] { osc.deliverQueued(); }, [&] { return h.got.size() > before; }));
    EXPECT_EQ(h.idle.size(), 1u);
    close(quiet);
    close(busy);
    osc.close();
}

// A bundle of 5,000 messages in one datagram overflows the queue of 4,096: the rest are
// counted and told, not lost in silence.
TEST(RemoteSockets, TheOscQueueCountsWhatItDrops) {
    SocketOscListener osc;
    Heard h;
    h.attach(osc);
    std::string error;
    ASSERT_TRUE(osc.open({"127.0.0.1", 0}, error)) << error;
    std::vector<uint8_t> bundle = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 1};
    const std::vector<uint8_t> message = {'/', 'a', 0, 0, ',', 0, 0, 0};
    for (int i = 0; i < 5000; ++i) {
        bundle.insert(bundle.end(), {0, 0, 0, 8});
        bundle.insert(bundle.end(), message.begin(), message.end());
    }
    sendUdp(osc.port(), bundle);
    // Nothing is taken from the queue until the listener has read the whole bundle.
    ASSERT_TRUE(
        waitFor([] {}, [&] { return osc.dropped() == 5000 - SocketOscListener::kQueueLimit; }));
    osc.deliverQueued();
    EXPECT_EQ(h.got.size(), SocketOscListener::kQueueLimit);
    EXPECT_EQ(h.queueDropped, 5000 - SocketOscListener::kQueueLimit);
    EXPECT_EQ(osc.dropped(), 5000 - SocketOscListener::kQueueLimit);
    osc.close();
}

// The real listener and the remote control together: with only 127.0.0.1 allowed and a dropped
// client blacking out, nine connect-and-close from 127.0.0.2 are counted as bad with their
// sender and never black out; the allowed client's drop does.
TEST(RemoteSockets, AConnectAndCloseFromASenderNotAllowedNeverBlacksOut) {
    test::SimRig rig;
    RemoteSettings s;
    s.oscPort = 9000;
    s.allowedSenders = {"127.0.0.1"};
    s.blackoutOnTcpDrop = true;
    SocketOscListener osc;
    osc.onMessage = [&](const OscMessage& m) { rig.app->remote.osc(m); };
    osc.onTcpDropped = [&](const std::string& who) { rig.app->remote.tcpDropped(who); };
    osc.onTcpRefused = [&](const std::string& who, const std::string& why) {
        rig.app->remote.tcpRefused(who, why);
    };
    rig.app->remoteSetup.attach(&osc, nullptr);
    std::string error;
    rig.app->remoteSetup.apply(s, false);
    ASSERT_TRUE(osc.port() > 0);
    rig.form().ArmButton.click();
    ASSERT_NE(rig.form().PanelOutputState.caption(), "BLACKOUT");
    const auto poll = [&] { rig.app->guarded([&] { osc.deliverQueued(); }); };
    for (int i = 0; i < 9; ++i) close(tcpClient(osc.port(), kOther));
    ASSERT_TRUE(waitFor(poll, [&] { return rig.app->remote.badCount() == 9; }));
    EXPECT_EQ(rig.app->remote.lastBad(), "OSC TCP from 127.0.0.2 closed: not an allowed sender");
    EXPECT_NE(rig.form().PanelOutputState.caption(), "BLACKOUT");
    // Refused and told already; a drop told for it anyway (as from an older list) is ignored.
    rig.app->guarded([&] { rig.app->remote.tcpDropped("127.0.0.2"); });
    EXPECT_NE(rig.form().PanelOutputState.caption(), "BLACKOUT");
    const int allowed = tcpClient(osc.port());
    const auto p = framed(oscStart());
    ASSERT_EQ(write(allowed, p.data(), p.size()), ssize_t(p.size()));
    close(allowed);
    ASSERT_TRUE(waitFor(poll, [&] { return rig.form().PanelOutputState.caption() == "BLACKOUT"; }));
    rig.app->remoteSetup.attach(nullptr, nullptr);
    osc.close();
}

TEST(RemoteSockets, OscOverUdpAndTcpAndADroppedClient) {
    SocketOscListener osc;
    std::vector<OscMessage> got;
    std::vector<std::string> bad, dropped;
    osc.onMessage = [&](const OscMessage& m) { got.push_back(m); };
    osc.onBadPacket = [&](const std::string& why, const std::string&) { bad.push_back(why); };
    osc.onTcpDropped = [&](const std::string& s) { dropped.push_back(s); };
    std::string error;
    ASSERT_TRUE(osc.open({"127.0.0.1", 0}, error)) << error;
    const auto poll = [&] { osc.deliverQueued(); };
    sendUdp(osc.port(), oscStart());
    sendUdp(osc.port(), {'/', 'x'});  // no end to the address
    ASSERT_TRUE(waitFor(poll, [&] { return got.size() == 1 && bad.size() == 1; }));
    EXPECT_EQ(got[0].address, "/lumivex/start");
    EXPECT_EQ(got[0].sender, "127.0.0.1");
    EXPECT_FALSE(got[0].tcp);

    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in to = loopback(osc.port());
    ASSERT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    // Two packets behind their lengths, the second split over two writes.
    std::vector<uint8_t> stream;
    for (int i = 0; i < 2; ++i) {
        const auto p = oscStart();
        stream.insert(stream.end(), {0, 0, 0, static_cast<uint8_t>(p.size())});
        stream.insert(stream.end(), p.begin(), p.end());
    }
    ASSERT_EQ(write(fd, stream.data(), 30), 30);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(write(fd, stream.data() + 30, stream.size() - 30), ssize_t(stream.size() - 30));
    ASSERT_TRUE(waitFor(poll, [&] { return got.size() == 3; }));
    EXPECT_TRUE(got[2].tcp);
    close(fd);
    ASSERT_TRUE(waitFor(poll, [&] { return dropped.size() == 1; }));
    EXPECT_EQ(dropped[0], "127.0.0.1");

    // A length beyond any packet drops the client at once.
    const int fd2 = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(fd2, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    const uint8_t huge[4] = {0x7f, 0xff, 0xff, 0xff};
    ASSERT_EQ(write(fd2, huge, 4), 4);
    ASSERT_TRUE(waitFor(poll, [&] { return dropped.size() == 2 && bad.size() == 2; }));
    close(fd2);
    osc.close();
}

TEST(RemoteSockets, TheListenerTakesOnlyItsOwnAddress) {
    // Bound to 127.0.0.1, the port stays free on the loopback network's other addresses: a
    // socket of the test binds it on 127.0.0.2 (nothing is sent). Bound to all addresses, it
    // does not.
    for (const char* host : {"127.0.0.1", "0.0.0.0"}) {
        SCOPED_TRACE(host);
        SocketOscListener osc;
        std::string error;
        ASSERT_TRUE(osc.open({host, 0}, error)) << error;
        const int probe = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = loopback(osc.port());
        a.sin_addr.s_addr = htonl(0x7f000002);
        const bool free = bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(probe);
        EXPECT_EQ(free, std::string(host) == "127.0.0.1");
    }
    SocketOscListener osc;
    std::string error;
    EXPECT_FALSE(osc.open({"not-an-address", 0}, error));
    EXPECT_NE(error.find("not a numeric IPv4 address"), std::string::npos);
}

TEST(RemoteSockets, DmxDatagrams) {
    UdpDatagramListener dmx;
    std::vector<Datagram> got;
    dmx.onDatagram = [&](const Datagram& d) { got.push_back(d); };
    std::string error;
    // A port of the test's own choosing: the system's free one, found by binding port 0 first.
    const int probe = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
    const int port = ntohs(a.sin_port);
    close(probe);
    ASSERT_TRUE(dmx.open({"127.0.0.1", port}, error)) << error;
    const auto packet = artDmxPacket(0, 1, std::vector<uint8_t>(512, 7));
    sendUdp(port, packet);
    ASSERT_TRUE(waitFor([&] { dmx.deliverQueued(); }, [&] { return got.size() == 1; }));
    EXPECT_EQ(got[0].bytes, packet);
    EXPECT_EQ(got[0].sender, "127.0.0.1");
    dmx.close();
}

// An sACN desk sends each universe to its multicast group. Run only inside a network namespace
// of the test's own (tests/remote/sacn_multicast.sh: loopback up with a multicast route), so that
// nothing is ever sent to a group on the machine's network.
TEST(RemoteMulticast, SacnGroupJoinedOnTheListenInterface) {
    if (!std::getenv("LUMIVEX_PRIVATE_NETNS"))
        GTEST_SKIP() << "SKIPPED: runs only in the private network namespace of "
                        "tests/remote/sacn_multicast.sh";
    UdpDatagramListener dmx;
    std::vector<Datagram> got;
    dmx.onDatagram = [&](const Datagram& d) { got.push_back(d); };
    std::string error;
    dmx.group = sacnMulticastGroup(7);
    ASSERT_TRUE(dmx.open({"127.0.0.1", kSacnPort}, error)) << error;

    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    in_addr lo{};
    lo.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &lo, sizeof lo), 0);
    const int one = 1;
    ASSERT_EQ(setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &one, sizeof one), 0);
    const auto sendTo = [&](const std::string& host, int universe) {
        sockaddr_in to = loopback(kSacnPort);
        inet_pton(AF_INET, host.c_str(), &to.sin_addr);
        const auto p = sacnPacket(universe, 1, {static_cast<uint8_t>(universe)});
        ASSERT_EQ(
            sendto(fd, p.data(), p.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
            ssize_t(p.size()));
    };
    // Another universe's group is not joined; the own group and unicast arrive, in order.
    sendTo(sacnMulticastGroup(8), 8);
    sendTo(sacnMulticastGroup(7), 7);
    sendTo("127.0.0.1", 9);
    ASSERT_TRUE(waitFor([&] { dmx.deliverQueued(); }, [&] { return got.size() >= 2; }));
    std::vector<int> universes;
    for (const Datagram& d : got)
        universes.push_back(parseSacn(d.bytes.data(), d.bytes.size()).universe);
    std::sort(universes.begin(), universes.end());
    EXPECT_EQ(universes, (std::vector<int>{7, 9}));
    EXPECT_EQ(got[0].sender, "127.0.0.1");
    close(fd);
    dmx.close();

    // A group that is not a multicast address is refused, and nothing is left listening.
    dmx.group = "10.1.2.3";
    EXPECT_FALSE(dmx.open({"127.0.0.1", kSacnPort}, error));
    EXPECT_NE(error.find("not a numeric IPv4 multicast group"), std::string::npos);
}
