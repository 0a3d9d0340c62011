// /lumivex/param/NAME through the real OSC listener on the loopback interface (run inside a
// private network namespace with the other socket tests). Waits for what it checks, with a
// generous deadline only as a failure bound.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "LoopbackUdp.h"
#include "SimRig.h"
#include "platform/linux/RemoteListeners.h"
#include "remote/RemoteControl.h"

using namespace lumivex;
using namespace lumivex::test;

namespace {

// An OSC string: its bytes, a zero, padded with zeros to a multiple of four.
void oscString(std::vector<uint8_t>& out, const std::string& s) {
    out.insert(out.end(), s.begin(), s.end());
    out.resize(out.size() + 4 - s.size() % 4, 0);
}

// A message of one int32 ('i') or one string ('s') argument.
std::vector<uint8_t> oscMessage(const std::string& address, int32_t value) {
    std::vector<uint8_t> p;
    oscString(p, address);
    oscString(p, ",i");
    const uint32_t be = htonl(static_cast<uint32_t>(value));
    const auto* b = reinterpret_cast<const uint8_t*>(&be);
    p.insert(p.end(), b, b + 4);
    return p;
}
std::vector<uint8_t> oscMessage(const std::string& address, const std::string& value) {
    std::vector<uint8_t> p;
    oscString(p, address);
    oscString(p, ",s");
    oscString(p, value);
    return p;
}

}  // namespace

// A parameter set by its dotted name reaches its control and handler; an unknown name, one whose
// control a remote may not reach and a value of the wrong type are refused with their reasons.
TEST(RemoteSockets, AParameterByNameOverUdpAndItsRefusals) {
    test::SimRig rig;
    SocketOscListener osc;
    osc.onMessage = [&](const OscMessage& m) { rig.app->remote.osc(m); };
    osc.onBadPacket = [&](const std::string& why, const std::string& who) {
        rig.app->remote.badPacket(why, who);
    };
    std::string error;
    ASSERT_TRUE(osc.open({"127.0.0.1", 0}, error)) << error;
    const auto poll = [&] { rig.app->guarded([&] { osc.deliverQueued(); }); };

    sendUdp(osc.port(), oscMessage("/lumivex/param/effects.masterGain", 33));
    ASSERT_TRUE(waitFor(poll, [&] { return rig.form().sb16.position() == 33; }));
    EXPECT_EQ(rig.form().Panel30.caption(), "33");
    EXPECT_EQ(rig.app->params.find("effects.masterGain")->value(), 33);

    struct Bad {
        std::vector<uint8_t> packet;
        std::string why;
    } bads[] = {
        {oscMessage("/lumivex/param/effects.nothing", 1), "no parameter named 'effects.nothing'"},
        {oscMessage("/lumivex/param/output.invertBlank", 1),
         "output.invertBlank: cb37 may not be reached by remote control"},
        {oscMessage("/lumivex/param/effects.masterGain", std::string("80")),
         "/lumivex/param/effects.masterGain: argument of type 's'"},
    };
    for (size_t i = 0; i < std::size(bads); ++i) {
        sendUdp(osc.port(), bads[i].packet);
        ASSERT_TRUE(waitFor(poll, [&] { return rig.app->remote.badCount() == i + 1; }))
            << bads[i].why;
        EXPECT_EQ(rig.app->remote.lastBad(), bads[i].why);
    }
    EXPECT_EQ(rig.form().sb16.position(), 33);
    EXPECT_FALSE(rig.form().cb37.checked());
    osc.close();
}
