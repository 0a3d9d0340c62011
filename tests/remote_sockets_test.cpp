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

#include "platform/linux/RemoteListeners.h"
#include "remote/DmxPackets.h"

using namespace lumivex;

namespace {

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

void sendUdp(int port, const std::vector<uint8_t>& bytes) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in to = loopback(port);
    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    close(fd);
}

bool waitFor(const std::function<void()>& poll, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        poll();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

std::vector<uint8_t> oscStart() {
    return {'/', 'l', 'u', 'm', 'i', 'v', 'e', 'x', '/', 's',
            't', 'a', 'r', 't', 0,   0,   ',', 0,   0,   0};
}

}  // namespace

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
