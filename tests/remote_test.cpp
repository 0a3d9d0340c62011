// Remote control: the OSC addresses, the Art-Net and sACN parsers, the DMX fixture with its
// deadbands and loss time on the virtual clock, and commands carried out through the controls.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "LatchedBeam.h"
#include "SimRig.h"
#include "form/RemoteReach.h"
#include "fuzz/RemoteFuzzRig.h"
#include "output/VirtualConverter.h"
#include "platform/linux/RemoteListeners.h"
#include "remote/DmxFixture.h"
#include "remote/DmxPackets.h"
#include "remote/OscCommands.h"
#include "remote/RemoteControl.h"
#include "remote/RemoteSetup.h"
#include "show/PointRecord.h"

using namespace lumivex;
using namespace lumivex::test;

namespace {

// The four values of an OscArg go in order type tag, integer, floating-point number, text. A tag
// reads just one of them, so the helpers leave the others zero or empty.
OscArg i32(int v) { return OscArg{'i', v, 0, {}}; }
OscArg f32(double v) { return OscArg{'f', 0, v, {}}; }
OscArg str(const std::string& s) { return OscArg{'s', 0, 0, s}; }
// For 'T' and 'F' the type tag itself is the value, so no number or text goes with it.
OscArg flag(char t) { return OscArg{t, 0, 0, {}}; }

// Plays recorded port writes through a VirtualConverter and collects the points it reports, so a
// test can compare positions and colours as the converter sees them instead of raw port bytes.
std::vector<BeamPoint> decode(const std::vector<RecordingPort::Write>& writes) {
    VirtualConverter vc;
    std::vector<BeamPoint> out;
    vc.onPoint = [&](const BeamPoint& p) { out.push_back(p); };
    for (auto w : writes) vc.PortOut(w.port, w.value);
    return out;
}

// Takes ints so that call sites can pass variables as well as literals without a narrowing error
// in the braces. The cast keeps the low 8 bits, so a level has to be within 0..255 to arrive
// unchanged.
std::vector<uint8_t> levels(std::initializer_list<int> l) {
    std::vector<uint8_t> v;
    for (int x : l) v.push_back(static_cast<uint8_t>(x));
    return v;
}

}  // namespace

// --- OSC addresses

TEST(OscCommands, AddressesTypesAndRanges) {
    using K = RemoteCommand::Kind;
    // A decoded message has three outcomes: a command, an error, or neither. The last is a button
    // let go, which is why the table needs both kind and bad to tell a release from a refused
    // message.
    struct Case {
        std::string address;
        std::vector<OscArg> args;
        std::optional<K> kind;  // nullopt: bad, or a release when error is empty
        std::string name;
        int value;
        bool bad;
    };
    // A button's argument is tested against zero, not rounded: 0.25 still starts, although it
    // would round to 0. Numbers for show and control are rounded half to even, so 2.5 gives 2, 3.5
    // gives 4 and 79.5 gives 80. 1e300 and 1 << 40 do not fit an int and are refused, not cut
    // down.
    const std::vector<Case> cases = {
        {"/lumivex/start", {}, K::Start, "", 0, false},
        {"/lumivex/start", {f32(1.0)}, K::Start, "", 0, false},
        {"/lumivex/start", {f32(0.0)}, std::nullopt, "", 0, false},  // a button let go
        {"/lumivex/start", {f32(0.25)}, K::Start, "", 0, false},
        {"/lumivex/stop", {i32(0)}, std::nullopt, "", 0, false},
        {"/lumivex/stop", {i32(1), i32(1)}, std::nullopt, "", 0, true},
        {"/lumivex/blackout", {}, K::Blackout, "", 0, false},
        {"/lumivex/blackout", {str("now")}, std::nullopt, "", 0, true},
        {"/lumivex/arm", {flag('T')}, K::Arm, "", 0, false},
        {"/lumivex/show", {i32(3)}, K::Show, "", 3, false},
        {"/lumivex/show", {f32(2.5)}, K::Show, "", 2, false},  // half to even
        {"/lumivex/show", {f32(3.5)}, K::Show, "", 4, false},
        {"/lumivex/show", {i32(-1)}, std::nullopt, "", 0, true},
        {"/lumivex/show", {}, std::nullopt, "", 0, true},
        {"/lumivex/show", {str("3")}, std::nullopt, "", 0, true},
        {"/lumivex/show", {flag('T')}, std::nullopt, "", 0, true},
        {"/lumivex/key", {str("q")}, K::Key, "", 'Q', false},
        {"/lumivex/key", {str("W")}, K::Key, "", 'W', false},
        {"/lumivex/key", {OscArg{'c', 'e', 0, {}}}, K::Key, "", 'E', false},
        {"/lumivex/key", {str("QW")}, std::nullopt, "", 0, true},
        {"/lumivex/key", {str("1")}, std::nullopt, "", 0, true},
        {"/lumivex/key", {i32(81)}, std::nullopt, "", 0, true},
        {"/lumivex/control/sb16", {i32(80)}, K::Control, "sb16", 80, false},
        {"/lumivex/control/sb16", {f32(79.5)}, K::Control, "sb16", 80, false},
        {"/lumivex/control/cb4", {flag('T')}, K::Control, "cb4", 1, false},
        {"/lumivex/control/cb4", {flag('F')}, K::Control, "cb4", 0, false},
        {"/lumivex/control/sb16", {}, std::nullopt, "", 0, true},
        {"/lumivex/control/sb16", {str("80")}, std::nullopt, "", 0, true},
        {"/lumivex/control/sb16", {f32(1e300)}, std::nullopt, "", 0, true},
        {"/lumivex/control/sb16", {OscArg{'h', 1LL << 40, 0, {}}}, std::nullopt, "", 0, true},
        {"/lumivex/control/", {i32(1)}, std::nullopt, "", 0, true},
        {"/lumivex/control/sb16/x", {i32(1)}, std::nullopt, "", 0, true},
        {"/lumivex/click/Button1", {}, K::Click, "Button1", 0, false},
        {"/lumivex/click/Button1", {f32(0)}, std::nullopt, "", 0, false},
        {"/lumivex/click/a b", {}, std::nullopt, "", 0, true},
        {"/lumivex/begin", {}, std::nullopt, "", 0, true},
        {"/other/start", {}, std::nullopt, "", 0, true},
        {"/lumivex/startx", {}, std::nullopt, "", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const OscDecoded d = decodeOsc(OscMessage{c.address, c.args, "127.0.0.1", false});
        EXPECT_EQ(!d.error.empty(), c.bad) << d.error;
        // ASSERT, because the lines below dereference both optionals; a mismatch ends the test
        // here.
        ASSERT_EQ(d.command.has_value(), c.kind.has_value());
        if (!d.command) continue;
        EXPECT_EQ(d.command->kind, *c.kind);
        EXPECT_EQ(d.command->name, c.name);
        EXPECT_EQ(d.command->value, c.value);
    }
}

// --- Art-Net and sACN packets

TEST(DmxPackets, ArtDmxGoodAndBad) {
    // Three levels are padded to four, so the packet is 18 + 4 = 22 bytes and its length field,
    // high byte at 16 and low byte at 17, says 4. The offsets patched below rest on this.
    const auto good = artDmxPacket(0x1234, 7, levels({10, 20, 30}));
    struct Case {
        std::string what;
        std::vector<uint8_t> bytes;
        DmxFrame::Kind kind;
    };
    // Copies the good packet and changes one byte, so each refused case differs from an accepted
    // packet in a single field.
    auto with = [&](size_t at, uint8_t v) {
        auto b = good;
        b[at] = v;
        return b;
    };
    // Keeps the first n bytes; n must not exceed the packet's size, as the end iterator is
    // computed without a check.
    auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
    // A different Art-Net opcode, 0x2000 stored low byte first. It is well formed but carries no
    // levels, so the parser has to ignore it and not count it as bad.
    std::vector<uint8_t> poll = {'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x20, 0, 14};
    const std::vector<Case> cases = {
        {"good", good, DmxFrame::Kind::Levels},
        {"ArtPoll", poll, DmxFrame::Kind::Ignored},
        {"empty", {}, DmxFrame::Kind::Bad},
        {"no identifier", with(0, 'a'), DmxFrame::Kind::Bad},
        {"header only", cut(18), DmxFrame::Kind::Bad},
        {"one byte short", cut(good.size() - 1), DmxFrame::Kind::Bad},
        {"old version", with(11, 13), DmxFrame::Kind::Bad},
        {"length 0", with(17, 0), DmxFrame::Kind::Bad},
        {"length beyond the data", with(17, 6), DmxFrame::Kind::Bad},
        {"length 513",
         [&] {
             // Starts from a full 512-slot packet and adds one byte, then writes 0x0201 = 513 as
             // the length. The data really is there, so the packet can be refused for exceeding
             // 512 slots but not for being too short.
             auto b = artDmxPacket(0, 0, std::vector<uint8_t>(512, 1));
             b.push_back(0);
             b[16] = 0x02, b[17] = 0x01;
             return b;
         }(),
         DmxFrame::Kind::Bad},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DmxFrame f = parseArtDmx(c.bytes.data(), c.bytes.size());
        // The parser's reason is printed on a mismatch, which tells which of its checks took the
        // packet.
        EXPECT_EQ(f.kind, c.kind) << f.why;
    }
    // The table compares just the kind; the fields of the good packet are checked here. Universe
    // 0x1234 has different high and low bytes, so swapped bytes would show.
    const DmxFrame f = parseArtDmx(good.data(), good.size());
    EXPECT_EQ(f.universe, 0x1234);
    EXPECT_EQ(f.sequence, 7);
    EXPECT_EQ(f.levels, levels({10, 20, 30, 0}));  // padded to an even count by the sender
}

TEST(DmxPackets, SacnGoodAndBad) {
    // The fourth argument is the priority; 150 differs from the 100 used by the termination test,
    // so a parser returning a fixed value would fail.
    const auto good = sacnPacket(7, 42, levels({1, 2, 3}), 150);
    // 126 bytes come before the levels, the last of them the START code at 125, and three levels
    // follow: 126 + 3 = 129. The cuts at 125 and 128 below depend on this size.
    ASSERT_EQ(good.size(), 129u);
    struct Case {
        std::string what;
        std::vector<uint8_t> bytes;
        DmxFrame::Kind kind;
    };
    auto with = [&](size_t at, uint8_t v) {
        auto b = good;
        b[at] = v;
        return b;
    };
    auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
    auto grown = good;
    grown.push_back(9);  // a byte beyond what every length says
    // The three nested lengths count from their own start to the packet's end: 129 - 16 = 113 for
    // root, 129 - 38 = 91 for framing, 129 - 115 = 14 for DMP. Changing any of them by itself
    // makes the packet contradict its size. The property count includes the START code, so it is 4
    // here and 9 is refused. Byte 112 holds the option bits: 0x80 is preview, 0x40 is stream
    // terminated.
    const std::vector<Case> cases = {
        {"good", good, DmxFrame::Kind::Levels},
        {"full universe", sacnPacket(1, 0, std::vector<uint8_t>(512, 255)), DmxFrame::Kind::Levels},
        {"header only", cut(125), DmxFrame::Kind::Bad},
        {"truncated", cut(128), DmxFrame::Kind::Bad},
        {"one byte more", grown, DmxFrame::Kind::Bad},
        {"identifier", with(4, 'B'), DmxFrame::Kind::Bad},
        {"root length", with(17, good[17] + 1), DmxFrame::Kind::Bad},
        {"root flags", with(16, 0x60), DmxFrame::Kind::Bad},
        {"framing length", with(39, good[39] - 1), DmxFrame::Kind::Bad},
        {"DMP length", with(116, 0), DmxFrame::Kind::Bad},
        {"property count", with(124, 9), DmxFrame::Kind::Bad},
        {"address type", with(118, 0xa2), DmxFrame::Kind::Bad},
        {"universe 0", with(114, 0), DmxFrame::Kind::Bad},
        {"priority 201", with(108, 201), DmxFrame::Kind::Bad},
        {"root vector", with(21, 8), DmxFrame::Kind::Ignored},  // extended (discovery)
        {"preview", with(112, 0x80), DmxFrame::Kind::Ignored},
        {"START code 0xDD", with(125, 0xdd), DmxFrame::Kind::Ignored},
        {"terminated", with(112, 0x40), DmxFrame::Kind::Terminated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DmxFrame f = parseSacn(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(f.kind, c.kind) << f.why;
    }
    const DmxFrame f = parseSacn(good.data(), good.size());
    EXPECT_EQ(f.universe, 7);
    EXPECT_EQ(f.sequence, 42);
    EXPECT_EQ(f.priority, 150);
    // Three levels come back as three: unlike ArtDmx there is no padding to an even count, and the
    // START code is not among them.
    EXPECT_EQ(f.levels, levels({1, 2, 3}));
}

TEST(DmxPackets, SacnSequenceOrder) {
    // The step from last to next is taken as a signed 8-bit difference, and a packet is dropped
    // when that lies in -19..0. From 255 to 0 the step is +1, so it follows. From 0 to 237 it is
    // -19 and is dropped, while 0 to 236 is -20 and is accepted, so a desk that starts its count
    // again is not locked out.
    struct Case {
        int last, next;
        bool follows;
    } cases[] = {{10, 11, true},  {10, 10, false}, {10, 9, false},  {10, 250, false},
                 {255, 0, true},  {10, 0, false},  {0, 237, false}, {0, 236, true},
                 {5, 242, false}, {5, 241, true},  {20, 1, false},  {20, 0, true}};
    for (const Case& c : cases)
        EXPECT_EQ(sacnSequenceFollows(c.last, c.next), c.follows) << c.last << " -> " << c.next;
}

TEST(RemoteSetup, EachCommandLineOptionStandsInForItsOwnKeptSetting) {
    // Kept and line differ in the settings that matter here, so the text of the merged result
    // shows from which of the two a value came.
    RemoteSettings kept;
    kept.oscPort = 7000;
    kept.dmx = true;
    kept.protocol = DmxProtocol::Sacn;
    kept.universe = 9;
    kept.fixture.address = 30;
    kept.fixture.lossMs = 5000;
    kept.listenHost = "0.0.0.0";
    kept.allowedSenders = {"10.0.0.1"};
    RemoteSettings line;
    line.oscPort = 9000;
    line.blackoutOnTcpDrop = false;
    line.fixture.lossMs = 300;
    line.blackoutOnLoss = true;
    line.allowedSenders = {"10.0.0.2", "10.0.0.3"};
    // Only the options given change; the rest of the kept settings hold (the line's defaults,
    // e.g. its DMX off and loopback address, do not).
    const RemoteSettings r = RemoteSetup::withOptions(kept, line, {"--osc", "--dmx-loss"});
    // --dmx-loss carries both the time and the action, so 300 and blackout arrive together. The
    // line's blackoutOnTcpDrop = false does not, because --osc-tcp-drop is not among the options
    // given.
    EXPECT_EQ(RemoteSetup::text(r),
              "osc 9000\nosc-tcp-drop blackout\ndmx sacn:9:30\ndmx-loss 300:blackout\n"
              "listen 0.0.0.0\nallow 10.0.0.1\n");
    // With all six options named nothing of the kept settings remains, and with none named, as in
    // the last check, nothing of the line's gets in.
    const RemoteSettings all = RemoteSetup::withOptions(
        kept, line,
        {"--osc", "--osc-tcp-drop", "--dmx", "--dmx-loss", "--remote-listen", "--remote-allow"});
    EXPECT_EQ(RemoteSetup::text(all), RemoteSetup::text(line));
    EXPECT_EQ(RemoteSetup::text(RemoteSetup::withOptions(kept, line, {})), RemoteSetup::text(kept));
}

// The universe's high and low bytes become the last two numbers of the address: 256 = 1 * 256 + 0
// gives 1.0, and 63999 = 249 * 256 + 255 gives 249.255, the highest universe sACN allows for data.
TEST(DmxPackets, SacnMulticastGroupOfAUniverse) {
    const std::pair<int, const char*> cases[] = {{1, "239.255.0.1"},
                                                 {255, "239.255.0.255"},
                                                 {256, "239.255.1.0"},
                                                 {63999, "239.255.249.255"}};
    for (const auto& [universe, group] : cases) EXPECT_EQ(sacnMulticastGroup(universe), group);
}

// --- The fixture

TEST(DmxFixture, DeadbandsHoldRestingFaders) {
    // Held -1 means no level has been taken yet, so the raw one is accepted as it is. After that a
    // change of one step is ignored and a change of two is followed: 100 stays for 101 but moves
    // for 102. The ends are exempt: 1 to 0 and 254 to 255 are taken at once, otherwise a fader
    // moved slowly could never reach fully off or fully on.
    struct Case {
        int held, raw, want;
    } cases[] = {
        {-1, 77, 77},    {-1, 1, 1},      {-1, 254, 254},  {0, 1, 0},      {1, 0, 0},
        {255, 254, 255}, {254, 255, 255}, {100, 101, 100}, {100, 99, 100}, {100, 102, 102},
        {100, 98, 98},   {127, 128, 127}, {128, 127, 128}, {2, 1, 2},      {5, 1, 1},
        {253, 254, 253}, {252, 254, 254},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DmxFixture::deadband(c.held, c.raw), c.want) << c.held << " <- " << c.raw;
}

TEST(DmxFixture, Scalings) {
    // The gain is level * 100 / 255 rounded to a whole number: 128 gives 50.196, so 50, and 129
    // gives 50.59, so 51.
    EXPECT_EQ(DmxFixture::gain(0), 0);
    EXPECT_EQ(DmxFixture::gain(255), 100);
    EXPECT_EQ(DmxFixture::gain(128), 50);  // 50.196
    EXPECT_EQ(DmxFixture::gain(51), 20);
    EXPECT_EQ(DmxFixture::gain(2), 1);       // 0.78
    EXPECT_EQ(DmxFixture::gain(129), 51);    // 50.59
    EXPECT_EQ(DmxFixture::pointRate(1), 8);  // 7.84
    EXPECT_EQ(DmxFixture::pointRate(255), 2000);
    // The lowest level that is not 0 still gives speed 1, so a fader just off its end stop turns
    // the picture slowly and does not ask for a speed of 0.
    EXPECT_EQ(DmxFixture::rotationSpeed(1), 1);
    EXPECT_EQ(DmxFixture::rotationSpeed(255), 33);
    EXPECT_EQ(DmxFixture::rotationSpeed(128), 17);
    EXPECT_EQ(DmxFixture::pumping(17), 2);  // 2.0
    EXPECT_EQ(DmxFixture::pumping(255), 30);
    // Level 128 is the centre and the 127 steps on either side span 255 units: (255 - 128) * 255 /
    // 127 = 255 and (1 - 128) * 255 / 127 = -255. Level 0 lies outside this scale.
    EXPECT_EQ(DmxFixture::offset(128), 0);
    EXPECT_EQ(DmxFixture::offset(255), 255);
    EXPECT_EQ(DmxFixture::offset(1), -255);
    // The size is measured against 128 as 100 percent, not against 255, so the fader's middle
    // leaves the picture at its natural size: 64 * 100 / 128 = 50.
    EXPECT_EQ(DmxFixture::size(128), 100);
    EXPECT_EQ(DmxFixture::size(64), 50);
    EXPECT_EQ(DmxFixture::size(1), 1);  // 0.78 up to the least size
    // The arguments are a numerator and a denominator, which lets exact halves be recognised in
    // integers. 5/2 = 2.5 goes to 2 and 7/2 = 3.5 to 4; the negative cases mirror them, which an
    // added half followed by truncating division would not give.
    EXPECT_EQ(roundHalfEven(5, 2), 2);
    EXPECT_EQ(roundHalfEven(7, 2), 4);
    EXPECT_EQ(roundHalfEven(-5, 2), -2);
    EXPECT_EQ(roundHalfEven(-7, 2), -4);
    // Three ranges beginning at 0, 85 and 170, tested at both edges. The fixture test below shows
    // what they drive: level 100 checks cb3 and level 200 checks cb33.
    for (int level : {0, 84}) EXPECT_EQ(DmxFixture::rotation(level), 0);
    for (int level : {85, 169}) EXPECT_EQ(DmxFixture::rotation(level), 1);
    for (int level : {170, 255}) EXPECT_EQ(DmxFixture::rotation(level), 2);
    // Four ranges of 64 levels, which amounts to two bits of the level: 64 stands for horizontal
    // and 128 for vertical, so 192 and above have both.
    struct M {
        int level;
        bool h, v;
    } mirrors[] = {{0, false, false},  {63, false, false}, {64, true, false}, {127, true, false},
                   {128, false, true}, {191, false, true}, {192, true, true}, {255, true, true}};
    for (const M& m : mirrors) {
        EXPECT_EQ(DmxFixture::mirrorH(m.level), m.h) << m.level;
        EXPECT_EQ(DmxFixture::mirrorV(m.level), m.v) << m.level;
    }
}

// Channel 12: seven ranges of levels, one colour code each, at their edges; 0 is the show's own.
TEST(DmxFixture, ColourLevelsChooseOneCodeEach) {
    // The ranges are 36 levels wide, so the code is 2 * (1 + (level - 1) / 36) in whole numbers:
    // level 73 gives 2 * (1 + 2) = 6. The last range is wider, 217..255; from level 253 the plain
    // formula would reach 16, so the code has to stop at 14.
    const std::pair<int, int> table[] = {
        {0, 0},   {1, 2},    {36, 2},   {37, 4},   {72, 4},   {73, 6},   {108, 6},  {109, 8},
        {144, 8}, {145, 10}, {180, 10}, {181, 12}, {216, 12}, {217, 14}, {254, 14}, {255, 14},
    };
    for (const auto& [level, code] : table) EXPECT_EQ(DmxFixture::colour(level), code) << level;
    // The channel's deadband: a fader resting on the edge between red and green stays red.
    DmxFixture f;
    std::vector<uint8_t> slots(DmxFixture::kChannels, 0);
    // Sends a frame in which just the colour slot varies and maps the held level, not the raw one,
    // to a code. The deadband therefore acts before the choice of colour, and the results below
    // depend on the order of the calls.
    const auto colourAt = [&](int level, int64_t ms) {
        slots[DmxFixture::Colour] = static_cast<uint8_t>(level);
        f.frame(slots, ms);
        return DmxFixture::colour(f.held(DmxFixture::Colour));
    };
    EXPECT_EQ(colourAt(36, 0), 2);
    EXPECT_EQ(colourAt(37, 25), 2);
    EXPECT_EQ(colourAt(36, 50), 2);
    // Two steps from the held 36, so the fader is followed and crosses into the next range.
    EXPECT_EQ(colourAt(38, 75), 4);
    EXPECT_EQ(colourAt(1, 100), 2);
    // One step down from the held 1 would normally be ignored, but 0 is an end and is taken, which
    // gives the show its own colours back.
    EXPECT_EQ(colourAt(0, 125), 0);
    EXPECT_EQ(colourAt(1, 150), 0);  // one step up from 0 is within the deadband
    EXPECT_EQ(colourAt(255, 175), 14);
    EXPECT_TRUE(f.lossDue(175 + DmxFixture::kDefaultLossMs));
    EXPECT_EQ(DmxFixture::colour(f.held(DmxFixture::Colour)), 14);  // held through the loss
}

TEST(DmxFixture, ChangedChannelsFromTheStartAddressAndLossOnTime) {
    // The settings are the start address and the loss time in milliseconds. Addresses count from
    // 1, so address 10 is slots[9].
    DmxFixture f(DmxFixture::Settings{10, 2000});
    std::vector<uint8_t> slots(512, 0);
    slots[9] = 200;   // channel 1 at address 10
    slots[11] = 128;  // channel 3
    auto changed = f.frame(slots, 1000);
    // Nothing was held before the first frame, so a channel at level 0 counts as changed too.
    EXPECT_EQ(changed.size(), static_cast<size_t>(DmxFixture::kChannels));  // all new
    EXPECT_EQ(f.held(DmxFixture::Dimmer), 200);
    EXPECT_EQ(f.held(DmxFixture::Blackout), 128);
    slots[9] = 201;  // within the deadband
    slots[10] = 3;   // the show channel has none
    changed = f.frame(slots, 1040);
    EXPECT_EQ(changed, std::vector<DmxFixture::Channel>{DmxFixture::Show});
    // The last frame came at 1040, so with a loss time of 2000 the loss falls due at 3040 exactly,
    // not one millisecond before. An unchanged channel does not matter here: the frame's arrival
    // restarts the time, not a change in it.
    EXPECT_FALSE(f.lossDue(3039));
    EXPECT_TRUE(f.lossDue(3040));
    // A loss is told a single time although the fixture stays lost, so a caller that polls does
    // not act on the same loss again.
    EXPECT_FALSE(f.lossDue(5000));  // once
    EXPECT_TRUE(f.lost());
    EXPECT_EQ(f.held(DmxFixture::Dimmer), 200);  // the look is held
    // A frame shorter than the fixture leaves the channels beyond it as they were.
    changed = f.frame(std::vector<uint8_t>(10, 0), 6000);
    // Ten slots reach just address 10, the dimmer, which falls from 200 to 0. The show channel
    // would be the next slot and stays at 3, so it is not reported.
    EXPECT_EQ(changed, std::vector<DmxFixture::Channel>{DmxFixture::Dimmer});
    // Any frame that arrives ends the loss, after which a new one can be told.
    EXPECT_FALSE(f.lost());
    // A sender's own goodbye puts the fixture into the lost state without waiting for the time;
    // like a timed loss it is told once.
    EXPECT_TRUE(f.terminate());
    EXPECT_FALSE(f.terminate());
}

// --- Commands through the controls

namespace {
// A rig with five small shows in the file list and one loaded show. Messages go straight to the
// remote control's entry points, so no socket is involved. Show n consists of one point at X = Y =
// 2 * n, which lets playingShow() tell from the loaded picture which file it came from.
struct RemoteRig : SimRig {
    RemoteRig() {
        for (int n = 0; n < 5; ++n)
            files.files["/shows/s" + std::to_string(n) + ".mot"] =
                joinLines(showLines({encodeRecord(2, 2 * n, 2 * n)}, 150, 0, 10));
        form().FileListBox1.setFolder("/shows");
        // Keeps the lines the remote control reports. A test that sets its own onEvent replaces
        // this one, and events_ then stays as it was.
        app->remote.onEvent = [this](const std::string& l) { events_.push_back(l); };
        // A show of one lit point, so that Start runs the output loop.
        loadShow({encodeRecord(2, 100, 100)});
    }
    // Delivers one OSC message as if it had come over UDP; the last field, tcp, is false.
    void osc(const std::string& address, std::vector<OscArg> args = {},
             const std::string& sender = "127.0.0.1") {
        app->guarded([&] { app->remote.osc(OscMessage{address, args, sender, false}); });
    }
    // The sequence number is 0, which in Art-Net switches ordering off, so a test can send frames
    // in a row without numbering them.
    void artnet(const std::vector<uint8_t>& slots, int universe = 0,
                const std::string& sender = "127.0.0.1") {
        app->guarded([&] {
            app->remote.datagram(Datagram{artDmxPacket(universe, 0, slots), sender});
        });
    }
    // Half the X of the first record in picture 1, or -1 when that picture is empty. Show 3 has
    // its point at X 6, so 6 / 2 = 3. The rig's starting show lies at X 100 and reads as 50, which
    // is no index of the list.
    int playingShow() {
        return doc().picture(1).empty() ? -1 : decodeRecord(doc().picture(1), 0).x / 2;
    }
    std::vector<std::string> events_;
};
}  // namespace

TEST(RemoteControl, OscReachesTheHandlersAndBadMessagesAreCountedNotShown) {
    RemoteRig rig;
    RemoteSettings s;
    s.oscPort = 9000;
    rig.app->remote.setSettings(s);
    rig.osc("/lumivex/control/sb16", {i32(80)});
    EXPECT_EQ(rig.form().sb16.position(), 80);
    EXPECT_EQ(rig.form().Panel30.caption(), "80");  // sb16Change ran
    // T and an integer 1 both count as checked. The two boxes exclude each other through their
    // click handlers, so setting the second shows that a remote change runs those handlers and
    // does more than set a value.
    rig.osc("/lumivex/control/cb3", {flag('T')});
    rig.osc("/lumivex/control/cb33", {i32(1)});
    EXPECT_FALSE(rig.form().cb3.checked());  // cb33Click unchecked it
    EXPECT_TRUE(rig.form().cb33.checked());
    const size_t messagesBefore = rig.dialogs.messages.size();
    // The expected reasons are written out in full because the same text reaches three places:
    // lastBad(), the status panel and the event lines. The slider's limits come from the control
    // itself, here 1..100.
    struct Bad {
        std::string address;
        std::vector<OscArg> args;
        std::string why;
    } bads[] = {
        {"/lumivex/control/sb16", {i32(101)}, "sb16 101 out of range 1..100"},
        {"/lumivex/control/sb16", {i32(0)}, "sb16 0 out of range 1..100"},
        {"/lumivex/control/cb4", {i32(2)}, "cb4 2 out of range 0..1"},
        {"/lumivex/control/nothing", {i32(1)}, "no control named 'nothing'"},
        {"/lumivex/control/Button1",
         {i32(1)},
         "Button1 is not a slider, check box or radio button"},
        {"/lumivex/click/sb16", {}, "sb16 is not a button"},
        {"/lumivex/show", {i32(5)}, "show 5 out of range: the file list has 5 entries"},
        {"/lumivex/nothing", {}, "unknown address /lumivex/nothing"},
    };
    for (const Bad& b : bads) rig.osc(b.address, b.args);
    EXPECT_EQ(rig.app->remote.badCount(), std::size(bads));
    EXPECT_EQ(rig.app->remote.lastBad(), bads[std::size(bads) - 1].why);
    EXPECT_EQ(rig.app->remote.PanelRemote.caption(),
              "OSC 9000, 8 bad, latest: unknown address /lumivex/nothing");
    for (const Bad& b : bads)
        EXPECT_NE(std::find(rig.events_.begin(), rig.events_.end(), "bad: " + b.why),
                  rig.events_.end())
            << b.why;
    // 101 and 0 were refused and not clamped to the nearest limit, so the slider still has the
    // value set at the start.
    EXPECT_EQ(rig.form().sb16.position(), 80);
    EXPECT_EQ(rig.dialogs.messages.size(), messagesBefore);  // never a message box
}

TEST(RemoteControl, AllowedSendersAreChecked) {
    RemoteRig rig;
    RemoteSettings s;
    std::string error;
    ASSERT_TRUE(parseSenderList("10.0.0.7,127.0.0.1", s.allowedSenders, error));
    s.dmx = true;
    rig.app->remote.setSettings(s);
    rig.osc("/lumivex/control/sb16", {i32(50)}, "10.0.0.8");
    rig.artnet(levels({255}), 0, "10.0.0.8");
    // 100 is the slider's starting position and also the gain for level 255, so for the DMX frame
    // it is the count and the text below that show the refusal.
    EXPECT_EQ(rig.form().sb16.position(), 100);
    EXPECT_EQ(rig.app->remote.badCount(), 2u);
    EXPECT_EQ(rig.app->remote.lastBad(), "DMX from 10.0.0.8, not an allowed sender");
    rig.osc("/lumivex/control/sb16", {i32(50)}, "10.0.0.7");
    EXPECT_EQ(rig.form().sb16.position(), 50);
    // A leading zero, a comma at the end and an empty list are accepted. An address needs exactly
    // four numbers of 0..255, so 256 and a missing last number fail.
    struct L {
        std::string text;
        bool ok;
    } lists[] = {{"1.2.3.4", true},    {"01.2.3.4", true},   {"1.2.3", false},
                 {"1.2.3.4.5", false}, {"1.2.3.256", false}, {"a.b.c.d", false},
                 {"1.2.3.4,", true},   {"1.2.3.", false},    {"", true}};
    for (const L& l : lists) {
        std::vector<std::string> out;
        EXPECT_EQ(parseSenderList(l.text, out, error), l.ok) << l.text;
    }
}

TEST(RemoteControl, OscShowStartStopBlackoutArmAndKeys) {
    RemoteRig rig;
    // The steps are put on the virtual clock before the start, since /lumivex/start runs the
    // output loop and comes back only after the stop at 80 ms.
    rig.after(20, [&] { rig.osc("/lumivex/show", {i32(3)}); });
    rig.after(60, [&] {
        EXPECT_EQ(rig.playingShow(), 3);
        EXPECT_EQ(rig.state().running, 1);
        rig.osc("/lumivex/blackout");
    });
    rig.after(80, [&] {
        EXPECT_EQ(rig.form().PanelOutputState.caption(), "BLACKOUT");
        rig.osc("/lumivex/stop", {f32(1)});
    });
    rig.osc("/lumivex/start");
    EXPECT_EQ(rig.state().running, 0);
    // The stop does not undo the blackout: the Arm button is still enabled after the loop has
    // ended, and goes disabled again with the arm command.
    EXPECT_TRUE(rig.form().ArmButton.enabled());
    rig.osc("/lumivex/arm");
    EXPECT_FALSE(rig.form().ArmButton.enabled());
    EXPECT_EQ(rig.app->remote.badCount(), 0u);
}

TEST(RemoteControl, ShowDuringALoadWaitsForTheLoad) {
    RemoteRig rig;
    // A show change that arrives while another load holds the show-load guard is deferred,
    // as a MIDI note's is, and runs once the guard is free.
    rig.state().showLoadGuard = true;
    rig.osc("/lumivex/show", {i32(2)});
    // The command has been accepted but not carried out; the loaded picture is still the rig's
    // own.
    EXPECT_NE(rig.playingShow(), 2);
    rig.after(50, [&] { rig.form().Button2.click(); });
    rig.state().showLoadGuard = false;
    // Clearing the flag is followed by a poll, which gives the waiting command its turn; the show
    // is loaded by the time the poll returns.
    rig.events.pollOperator();
    EXPECT_EQ(rig.playingShow(), 2);
}

TEST(RemoteControl, DmxFixtureDrivesTheControlsAndBlackoutNeverArms) {
    RemoteRig rig;
    RemoteSettings s;
    // The text means universe 3, start address 5. The error string is a temporary that lives to
    // the end of this statement, long enough for the call that may write to it.
    ASSERT_TRUE(parseDmxSetting("artnet:3:5", s, *std::make_unique<std::string>()));
    rig.app->remote.setSettings(s);
    std::vector<uint8_t> slots(4, 0);  // slots 1..4 before the fixture
    // Puts the four foreign slots before the given channels. The lists below have 11 channels, so
    // the twelfth, the colour, lies beyond the frame and is left as it was.
    auto frame = [&](std::vector<int> channels, int universe = 3) {
        std::vector<uint8_t> f = slots;
        for (int v : channels) f.push_back(static_cast<uint8_t>(v));
        rig.artnet(f, universe);
    };
    //      dim  show bo   rate rot  spd  pump mir  x    y    size
    frame({51, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 4);  // another universe: nothing
    EXPECT_EQ(rig.form().sb16.position(), 100);
    // The dimmer 51 gives gain 20, rotation 100 falls in the range of cb3, and mirror 192 sets
    // both boxes. The last three zeros are position and size.
    frame({51, 0, 0, 255, 100, 255, 255, 192, 0, 0, 0});
    EXPECT_EQ(rig.form().sb16.position(), 20);
    EXPECT_EQ(rig.form().Panel30.caption(), "20");
    EXPECT_EQ(rig.form().sb2.position(), 2000);
    EXPECT_TRUE(rig.form().cb3.checked());
    EXPECT_EQ(rig.form().sb6.position(), 33);
    EXPECT_EQ(rig.form().sb17.position(), 30);
    EXPECT_TRUE(rig.form().cb4.checked());
    EXPECT_TRUE(rig.form().cb5.checked());
    // Position and size move the zone of the converter in use; 0 left it alone.
    const std::string key = rig.app->converters.zoneKey();
    EXPECT_EQ(rig.app->converters.zone(key), ZoneSettings{});
    // Rotation 200 moves to the other direction, and mirror 64 leaves horizontal alone checked.
    // Position 255 gives an offset of 255 in X and 128 the centre in Y; size 64 gives 50 percent.
    frame({51, 0, 0, 255, 200, 255, 255, 64, 255, 128, 64});
    EXPECT_TRUE(rig.form().cb33.checked());
    EXPECT_FALSE(rig.form().cb3.checked());
    EXPECT_FALSE(rig.form().cb5.checked());
    EXPECT_EQ(rig.app->converters.zone(key).offsetX, 255);
    EXPECT_EQ(rig.app->converters.zone(key).offsetY, 0);
    EXPECT_EQ(rig.app->converters.zone(key).sizeX, 50);
    // The blackout channel: rising to 128 blacks out; going below does not arm.
    frame({51, 0, 127, 255, 200, 255, 255, 64, 255, 128, 64});
    // 127 is one below the threshold and must not trip the blackout.
    EXPECT_NE(rig.form().PanelOutputState.caption(), "BLACKOUT");
    frame({51, 0, 200, 255, 200, 255, 255, 64, 255, 128, 64});
    EXPECT_EQ(rig.form().PanelOutputState.caption(), "BLACKOUT");
    // Back to 0, yet the output stays black: a fader pulled down, or a desk that starts sending
    // zeros, must not bring the beam back. That is left to the Arm button or command.
    frame({51, 0, 0, 255, 200, 255, 255, 64, 255, 128, 64});
    EXPECT_EQ(rig.form().PanelOutputState.caption(), "BLACKOUT");
    EXPECT_TRUE(rig.form().ArmButton.enabled());
    // A fader resting at 51/52 does not move the gain.
    frame({52, 0, 0, 255, 200, 255, 255, 64, 255, 128, 64});
    EXPECT_EQ(rig.form().sb16.position(), 20);
    EXPECT_EQ(rig.app->remote.badCount(), 0u);
}

TEST(RemoteControl, DmxShowChannelLoadsOnceEachChange) {
    RemoteRig rig;
    RemoteSettings s;
    s.dmx = true;
    rig.app->remote.setSettings(s);
    int loads = 0;
    // Show levels count from 1 because 0 means hold, so level 3 is entry 2 of the list, which
    // counts from 0.
    rig.after(20, [&] { rig.artnet(levels({255, 3})); });  // entry 2
    rig.after(60, [&] {
        EXPECT_EQ(rig.playingShow(), 2);
        // Counted inside the run, before the repeated level is sent, and compared after it; the
        // total at the end then shows whether the repeat caused a load.
        loads = static_cast<int>(std::count(rig.events_.begin(), rig.events_.end(), "show 2"));
        rig.artnet(levels({255, 3}));  // the same level: nothing
        rig.artnet(levels({255, 0}));  // hold
    });
    rig.after(100, [&] {
        EXPECT_EQ(rig.playingShow(), 2);
        // The 0 in between changed the held level, so 3 is a change once more. A desk can load the
        // same show again this way.
        rig.artnet(levels({255, 3}));  // changed to 3 again: loads again
    });
    rig.after(140, [&] { rig.form().Button2.click(); });
    // The click runs the output loop and returns after the stop at 140 ms, so the steps above have
    // all happened before the checks below.
    rig.form().Button1.click();
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(std::count(rig.events_.begin(), rig.events_.end(), "show 2"), 2);
}

// Runs the same loss twice, with and without the blackout, to show that the action is optional
// while the held look and the status are the same in both.
TEST(RemoteControl, DmxLossHoldsThenBlacksOutOnTheVirtualClock) {
    for (bool blackout : {false, true}) {
        SCOPED_TRACE(blackout);
        RemoteRig rig;
        RemoteSettings s;
        s.dmx = true;
        s.fixture.lossMs = 2000;
        s.blackoutOnLoss = blackout;
        rig.app->remote.setSettings(s);
        int64_t lostAt = -1;
        // Takes the place of the rig's own collector and notes the virtual time of the line that
        // starts with "DMX lost".
        rig.app->remote.onEvent = [&](const std::string& l) {
            if (l.rfind("DMX lost", 0) == 0) lostAt = rig.clock.nowMs();
        };
        const int64_t t0 = rig.clock.nowMs();
        // Ten frames 23 ms apart, at 0, 23 and so on up to 9 * 23 = 207 ms. After that the desk is
        // silent while the loop runs on to 5000 ms.
        for (int i = 0; i < 10; ++i) rig.after(i * 23, [&] { rig.artnet(levels({128})); });
        rig.after(5000, [&] { rig.form().Button2.click(); });
        rig.form().Button1.click();
        // The last frame came at 207 ms; the check runs every 100 ms.
        ASSERT_GE(lostAt, t0 + 207 + 2000);
        // The loss falls due at 207 + 2000 = 2207 ms after the start; a check every 100 ms can
        // notice it up to 100 ms late, and 5 ms are allowed for the loop's own steps.
        EXPECT_LT(lostAt, t0 + 207 + 2000 + 100 + 5);
        EXPECT_EQ(rig.form().sb16.position(), 50);  // the look held
        // An enabled Arm button is the sign of a blackout, so it must match the setting.
        EXPECT_EQ(rig.form().ArmButton.enabled(), blackout);
        EXPECT_EQ(rig.app->remote.PanelRemote.caption(), "Art-Net 0:1 lost");
    }
}

// The desk's colour reaches the converters through the output: on the Switch-PCB wiring every
// lit point carries the chosen code (inverted with "Invert Blank"), blank and dark points keep
// theirs; on the normal wiring, which carries only the blanking line, the writes are the same
// as without it. The colour stays through a loss and ends when DMX is switched off.
TEST(RemoteControl, DmxColourRecoloursEveryLitPointAtTheConverter) {
    // A level chooses a code as in the colour table: 50 gives 4, 120 gives 8 and 255 gives 14.
    // Records with code 1 or 0 keep theirs. With the inversion the byte is 255 minus the code, so
    // 8 becomes 247, 1 becomes 254 and 0 becomes 255.
    struct Case {
        const char* name;
        bool switchBoard, invert;
        int level;
        std::vector<int> want;  // the colour byte of each record, X 10, 20 ... 50
    } cases[] = {
        {"own colours", true, false, 0, {2, 1, 6, 0, 14}},
        {"green", true, false, 50, {4, 1, 4, 0, 4}},
        {"white", true, false, 255, {14, 1, 14, 0, 14}},
        {"blue, inverted", true, true, 120, {247, 254, 247, 255, 247}},
    };
    const std::string show = encodeRecord(2, 10, 10) + encodeRecord(1, 20, 20) +
                             encodeRecord(6, 30, 30) + encodeRecord(0, 40, 40) +
                             encodeRecord(14, 50, 50);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteRig rig;
        rig.loadShow({show}, 150, 0);
        rig.form().cb38.setChecked(c.switchBoard);
        rig.form().cb37.setChecked(c.invert);
        RemoteSettings s;
        s.dmx = true;
        rig.app->remote.setSettings(s);
        std::vector<uint8_t> slots(DmxFixture::kChannels, 0);
        // The first frame reports all channels as changed, so the dimmer has to be set along with
        // the colour: left at 0 it would ask for gain 0 in place of 100.
        slots[DmxFixture::Dimmer] = 255;
        slots[DmxFixture::Colour] = static_cast<uint8_t>(c.level);
        rig.artnet(slots);
        // Drops what was written during the setup, so that the points decoded below come from the
        // run alone.
        rig.port.writes.clear();
        rig.startAndStopAfter(100);
        // Each record by its X (10, 20 ... 50); the park at the end is centred (128).
        std::vector<int> seen(c.want.size(), 0);
        for (const BeamPoint& p : decode(rig.port.writes)) {
            // The parked beam is no record. This works because none of the records lies at X 128.
            if (p.x == 128) continue;
            // X 30 gives 30 / 10 - 1 = 2, the third record. An X below 10 gives -1, which becomes
            // a huge size_t and is caught by the check that follows.
            const size_t record = static_cast<size_t>(p.x / 10 - 1);
            ASSERT_LT(record, c.want.size()) << p.x;
            EXPECT_EQ(p.colour, c.want[record]) << "record " << record;
            ++seen[record];
        }
        // The picture is repeated during the run, so each record must turn up at least twice; a
        // record that was never output would otherwise pass unnoticed.
        for (int n : seen) EXPECT_GE(n, 2);
    }
    // The normal wiring: the same writes with the colour as without it.
    std::vector<RecordingPort::Write> runs[2];
    // cb38 is left alone here, which is the normal wiring. The two runs differ in nothing but the
    // colour level, so their writes can be compared one by one.
    for (int level : {0, 50}) {
        RemoteRig rig;
        rig.loadShow({show}, 150, 0);
        RemoteSettings s;
        s.dmx = true;
        rig.app->remote.setSettings(s);
        std::vector<uint8_t> slots(DmxFixture::kChannels, 0);
        slots[DmxFixture::Dimmer] = 255;
        slots[DmxFixture::Colour] = static_cast<uint8_t>(level);
        rig.artnet(slots);
        rig.port.writes.clear();
        rig.startAndStopAfter(100);
        runs[level ? 1 : 0] = rig.port.writes;
    }
    // Without this, two runs that wrote nothing would count as equal.
    EXPECT_FALSE(runs[0].empty());
    EXPECT_EQ(runs[0], runs[1]);
    // Held through a loss, shown in the status, gone once DMX is off.
    RemoteRig rig;
    RemoteSettings s;
    s.dmx = true;
    rig.app->remote.setSettings(s);
    std::vector<uint8_t> slots(DmxFixture::kChannels, 0);
    // 200 lies in 181..216, so the code is 12, shown by name as Aqua. The 12 in the event line is
    // the channel number, which happens to be the same.
    slots[DmxFixture::Colour] = 200;
    rig.artnet(slots);
    EXPECT_EQ(rig.state().colourOverride, 12);
    EXPECT_EQ(rig.events_.back(), "DMX 12=200: colour Aqua");
    // The loop runs on past the loss time without a frame, so the fixture is lost by the end while
    // the colour stays in force.
    rig.after(3000, [&] { rig.app->remote.checkLoss(); });
    rig.after(3100, [&] { rig.form().Button2.click(); });
    rig.form().Button1.click();
    EXPECT_TRUE(rig.app->remote.fixture().lost());
    EXPECT_EQ(rig.state().colourOverride, 12);
    EXPECT_EQ(rig.app->remote.PanelRemote.caption(), "Art-Net 0:1 lost, colour Aqua");
    s.dmx = false;
    // Switching DMX off is what ends the override: 0 means the show's own colours.
    rig.app->remote.setSettings(s);
    EXPECT_EQ(rig.state().colourOverride, 0);
}

TEST(RemoteControl, DmxSpecs) {
    struct Case {
        std::string text;
        bool ok;
        DmxProtocol protocol;
        // Without numbers the universe is the protocol's first, 0 for Art-Net and 1 for sACN, and
        // the address is 1. Universe 32767 is the largest that fits Art-Net's 15 bits. Address 501
        // is the last at which the 12 channels fit, 501 + 11 = 512. The numbers of a refused text
        // are not compared.
        int universe, address;
    } cases[] = {{"artnet", true, DmxProtocol::ArtNet, 0, 1},
                 {"sacn", true, DmxProtocol::Sacn, 1, 1},
                 {"sacn:7:100", true, DmxProtocol::Sacn, 7, 100},
                 {"artnet:32767:501", true, DmxProtocol::ArtNet, 32767, 501},
                 {"artnet:32768", false, DmxProtocol::ArtNet, 0, 0},
                 {"sacn:0", false, DmxProtocol::Sacn, 0, 0},
                 {"artnet:0:502", false, DmxProtocol::ArtNet, 0, 0},
                 {"artnet:0:0", false, DmxProtocol::ArtNet, 0, 0},
                 {"dmx", false, DmxProtocol::ArtNet, 0, 0},
                 {"artnet:-1", false, DmxProtocol::ArtNet, 0, 0},
                 {"artnet:1:2:3", false, DmxProtocol::ArtNet, 0, 0}};
    for (const Case& c : cases) {
        RemoteSettings s;
        std::string error;
        EXPECT_EQ(parseDmxSetting(c.text, s, error), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(s.protocol, c.protocol) << c.text;
        EXPECT_EQ(s.universe, c.universe) << c.text;
        EXPECT_EQ(s.fixture.address, c.address) << c.text;
    }
}

TEST(RemoteControl, SacnTerminationAndOrder) {
    RemoteRig rig;
    RemoteSettings s;
    ASSERT_TRUE(parseDmxSetting("sacn:2", s, *std::make_unique<std::string>()));
    // Makes the loss visible as a blackout, so the termination below can be told from an ordinary
    // frame.
    s.blackoutOnLoss = true;
    rig.app->remote.setSettings(s);
    // One level at start address 1, so it is the dimmer; the options byte is 0 unless a test sets
    // a bit.
    auto send = [&](int seq, int level, uint8_t options = 0) {
        rig.app->guarded([&] {
            rig.app->remote.datagram(
                Datagram{sacnPacket(2, seq, levels({level}), 100, options), "127.0.0.1"});
        });
    };
    send(10, 255);
    // The step from 10 to 9 is -1, within the range that counts as late. Had it been taken, the
    // gain would drop to 20.
    send(9, 51);  // out of order: dropped
    EXPECT_EQ(rig.form().sb16.position(), 100);
    send(11, 51);
    EXPECT_EQ(rig.form().sb16.position(), 20);
    // The terminated bit causes the loss at once; no time passes on the clock between this frame
    // and the checks.
    send(12, 51, 0x40);
    EXPECT_EQ(rig.form().PanelOutputState.caption(), "BLACKOUT");
    EXPECT_EQ(rig.app->remote.PanelRemote.caption(), "sACN 2:1 lost");
}

// --- OSC packets read by liblo

TEST(RemoteListeners, OscPacketsAndBundles) {
    // /lumivex/control/sb16 ,if 80 0.5 as a sender writes it.
    std::vector<uint8_t> msg = {'/', 'l', 'u', 'm', 'i', 'v', 'e', 'x', '/',  'c', 'o', 'n',
                                't', 'r', 'o', 'l', '/', 's', 'b', '1', '6',  0,   0,   0,
                                ',', 'i', 'f', 0,   0,   0,   0,   80,  0x3f, 0,   0,   0};
    std::vector<OscMessage> out;
    std::string why;
    // ASSERT here and on the sizes, because the lines below index into the result.
    ASSERT_TRUE(readOscPacket(msg.data(), msg.size(), "127.0.0.1", out, why)) << why;
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].address, "/lumivex/control/sb16");
    ASSERT_EQ(out[0].args.size(), 2u);
    EXPECT_EQ(out[0].args[0].type, 'i');
    EXPECT_EQ(out[0].args[0].i, 80);
    EXPECT_EQ(out[0].args[1].type, 'f');
    EXPECT_EQ(out[0].args[1].f, 0.5);
    // Builds an OSC bundle: the marker, the time tag 1, which stands for "immediately", then the
    // elements, each behind its length in 4 bytes, high byte first. A bundle may itself be an
    // element. With extra the length claims more bytes than follow.
    auto bundle = [](std::vector<std::vector<uint8_t>> parts, int extra = 0) {
        std::vector<uint8_t> b = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 1};
        for (auto& p : parts) {
            const uint32_t n = static_cast<uint32_t>(p.size()) + static_cast<uint32_t>(extra);
            b.insert(b.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
            b.insert(b.end(), p.begin(), p.end());
        }
        return b;
    };
    out.clear();
    // The data and the size come from two bundles of equal content; both temporaries live until
    // the call is over, so the pointer stays valid while it is read.
    ASSERT_TRUE(readOscPacket(bundle({msg, bundle({msg})}).data(),
                              bundle({msg, bundle({msg})}).size(), "127.0.0.1", out, why))
        << why;
    // One message directly in the bundle and one in the bundle within it: nesting is unfolded into
    // a single list.
    EXPECT_EQ(out.size(), 2u);
    struct Case {
        std::string what;
        std::vector<uint8_t> bytes;
    };
    auto cut = [&](size_t n) { return std::vector<uint8_t>(msg.begin(), msg.begin() + n); };
    std::vector<uint8_t> deep = msg;
    // Ten bundles around one message. Each layer is well formed, so the depth is the sole reason
    // to refuse it.
    for (int i = 0; i < 10; ++i) deep = bundle({deep});
    auto noTags = cut(24);
    auto badTag = msg;
    // Byte 26 is the second type tag, 'f': the address with its padding takes 24 bytes, then come
    // the comma and 'i'.
    badTag[26] = 'Q';
    // The cut at 20 ends inside the address, before its closing zero, and the cut at 34 leaves two
    // of the float's four bytes. The oversized element claims 36 + 4 = 40 bytes where 36 follow.
    const std::vector<Case> bad = {
        {"empty", {}},
        {"no slash", {'x', 0, 0, 0}},
        {"unended address", cut(20)},
        {"arguments cut off", cut(34)},
        {"unknown type", badTag},
        {"element beyond the bundle", bundle({msg}, 4)},
        {"bundle without time tag",
         cut(0).empty() ? std::vector<uint8_t>{'#', 'b', 'u', 'n', 'd', 'l', 'e', 0} : msg},
        {"nested too deep", deep},
    };
    for (const Case& c : bad) {
        out.clear();
        EXPECT_FALSE(readOscPacket(c.bytes.data(), c.bytes.size(), "x", out, why)) << c.what;
        // A refused packet hands over no messages at all, so a caller never acts on part of one.
        EXPECT_TRUE(out.empty()) << c.what;
    }
    (void)noTags;
}

// --- What remote control may reach

TEST(RemoteReach, EveryListedControlExistsAndTakesWhatItsEntrySays) {
    RemoteRig rig;
    for (const RemoteReach& r : remoteReachList()) {
        SCOPED_TRACE(r.control);
        Control* c = rig.form().find(r.control);
        ASSERT_NE(c, nullptr);
        if (r.use == RemoteReach::Use::Click) {
            EXPECT_NE(dynamic_cast<Button*>(c), nullptr);
        } else {
            EXPECT_TRUE(dynamic_cast<Slider*>(c) || dynamic_cast<UpDown*>(c) ||
                        dynamic_cast<CheckBox*>(c) || dynamic_cast<RadioButton*>(c));
        }
        EXPECT_TRUE(rig.app->midiLearn.learnable(r.control));
        EXPECT_EQ(remoteReach(r.control), &r);
    }
}

// The guide's table of what remote control may reach names every control of the list, and
// the ones that wait for Start while parked as "running".
TEST(RemoteReach, TheGuideListsEveryControl) {
    std::ifstream in(std::string(FIXTURES_DIR) + "/../../docs/hilfe.html");
    ASSERT_TRUE(in);
    const std::string guide((std::istreambuf_iterator<char>(in)), {});
    const size_t from = guide.find("<h3>What remote control may reach</h3>");
    const size_t to = guide.find("</table>", from);
    ASSERT_NE(from, std::string::npos);
    const std::string table = guide.substr(from, to - from);
    for (const RemoteReach& r : remoteReachList()) {
        const std::string code = std::string("<code>") + r.control + "</code>";
        const bool banks = std::string(r.control).size() == 3 && r.control[0] == 'b' &&
                           r.control[1] == 's' && r.control[2] > '1' && r.control[2] < '8';
        if (banks) continue;  // bs2 .. bs7 stand behind "bs1 ... bs8"
        const size_t at = table.find(code);
        ASSERT_NE(at, std::string::npos) << r.control;
        const size_t rowEnd = table.find("</tr>", at);
        const bool running = table.substr(at, rowEnd - at).find("running") != std::string::npos;
        EXPECT_EQ(running, r.startsOutput) << r.control;
    }
}

TEST(RemoteReach, OscReachesTheListAndRefusesTheRestCountedWithItsReason) {
    RemoteRig rig;
    RemoteSettings s;
    s.oscPort = 9000;
    rig.app->remote.setSettings(s);
    const std::string networkFile = rig.app->settings.startDirectory() + "/3.1-network.dat";
    rig.files.files[networkFile] = "etherdream 10.0.0.5\r\n";
    const std::string picture = rig.doc().picture(1);
    const std::string port = rig.form().Panel8.caption();
    const size_t messagesBefore = rig.dialogs.messages.size();
    struct Refused {
        std::string address;
        std::vector<OscArg> args;
        std::string control;
    } refused[] = {
        {"/lumivex/click/Hex3781", {}, "Hex3781"},
        {"/lumivex/click/NetworkConverter1", {}, "NetworkConverter1"},
        {"/lumivex/click/Beenden1", {i32(1)}, "Beenden1"},
        {"/lumivex/click/Neu1", {}, "Neu1"},
        {"/lumivex/click/DeletefromFilelist1", {}, "DeletefromFilelist1"},
        {"/lumivex/click/EasyLaseUSB1", {}, "EasyLaseUSB1"},
        {"/lumivex/click/Sequenzspeichern1", {}, "Sequenzspeichern1"},
        {"/lumivex/click/Button29", {}, "Button29"},  // Monitor OFF: a box
        {"/lumivex/click/Button19", {}, "Button19"},  // Load Motlist: a file dialog
        {"/lumivex/click/Button21", {}, "Button21"},  // Clear Motlist
        {"/lumivex/control/cb14", {i32(0)}, "cb14"},  // Enable Output
        {"/lumivex/control/cb37", {i32(1)}, "cb37"},  // Invert Blank
        {"/lumivex/control/rb2", {i32(1)}, "rb2"},    // the editor's colour
        {"/lumivex/control/midikeyoffset", {i32(0)}, "midikeyoffset"},
    };
    rig.form().FileListBox1.setItemIndex(2);
    for (size_t i = 0; i < std::size(refused); ++i) {
        const Refused& r = refused[i];
        SCOPED_TRACE(r.address);
        rig.osc(r.address, r.args);
        const std::string why = r.control + " may not be reached by remote control";
        EXPECT_EQ(rig.app->remote.badCount(), i + 1);
        EXPECT_EQ(rig.app->remote.lastBad(), why);
        EXPECT_EQ(rig.events_.back(), "bad: " + why);
    }
    // None of them acted: the port, the network choice, the show, the file list, the program.
    EXPECT_EQ(rig.form().Panel8.caption(), port);
    EXPECT_EQ(rig.files.files[networkFile], "etherdream 10.0.0.5\r\n");
    EXPECT_EQ(rig.doc().picture(1), picture);
    EXPECT_EQ(rig.form().FileListBox1.count(), 5);
    EXPECT_TRUE(rig.files.exists("/shows/s2.mot"));
    EXPECT_FALSE(rig.events.quitRequested());
    EXPECT_TRUE(rig.form().cb14.checked());
    EXPECT_FALSE(rig.form().cb37.checked());
    EXPECT_EQ(rig.dialogs.messages.size(), messagesBefore);  // never a box
    EXPECT_EQ(rig.app->remote.PanelRemote.caption(),
              "OSC 9000, 14 bad, latest: midikeyoffset may not be reached by remote control");

    // What the list holds is carried out: the gain, an effect, a bank switch, Start, Stop, a live
    // key, BLACKOUT and Arm output.
    rig.osc("/lumivex/control/sb16", {i32(70)});
    rig.osc("/lumivex/control/cb4", {flag('T')});
    rig.osc("/lumivex/control/bs3", {i32(1)});
    EXPECT_EQ(rig.form().sb16.position(), 70);
    EXPECT_TRUE(rig.form().cb4.checked());
    EXPECT_TRUE(rig.form().bs3.checked());
    bool ran = false;
    rig.after(30, [&] {
        ran = rig.state().running == 1;
        rig.osc("/lumivex/click/Button2");
    });
    rig.osc("/lumivex/click/Button1");
    EXPECT_TRUE(ran);
    EXPECT_EQ(rig.state().running, 0);
    rig.form().FileListBox1.setItemIndex(4);
    rig.app->guarded([&] { rig.form().FileListBox1.click(); });  // binds the live key Q
    rig.form().FileListBox1.setItemIndex(0);
    rig.app->guarded([&] { rig.form().FileListBox1.click(); });
    rig.port.writes.clear();
    rig.osc("/lumivex/key", {str("q")});
    EXPECT_EQ(rig.playingShow(), 4);
    EXPECT_EQ(rig.form().PanelOutputState.caption(), "Parked");  // a live key starts nothing
    EXPECT_FALSE(litFrom(latched(rig.port.writes), 0));
    rig.osc("/lumivex/click/BlackoutButton");
    EXPECT_EQ(rig.form().PanelOutputState.caption(), "BLACKOUT");
    rig.osc("/lumivex/click/ArmButton");
    EXPECT_EQ(rig.form().PanelOutputState.caption(), "Armed");
    EXPECT_EQ(rig.app->remote.badCount(), std::size(refused));
}

TEST(RemoteReach, TheDmxFixtureReachesOnlyListedControls) {
    RemoteRig rig;
    RemoteSettings s;
    s.dmx = true;
    rig.app->remote.setSettings(s);
    //             dim  show bo   rate rot  spd  pump mir
    rig.artnet(levels({51, 0, 0, 255, 100, 255, 255, 192}));
    rig.artnet(levels({51, 0, 0, 255, 200, 255, 255, 0}));
    rig.artnet(levels({51, 0, 0, 255, 0, 255, 255, 0}));
    EXPECT_EQ(rig.app->remote.badCount(), 0u);
    int sets = 0;
    for (const std::string& e : rig.events_) {
        const size_t at = e.find(": set ");
        if (at == std::string::npos) continue;
        ++sets;
        const std::string name = e.substr(at + 6, e.find(' ', at + 6) - at - 6);
        EXPECT_NE(remoteReach(name), nullptr) << e;
    }
    EXPECT_GE(sets, 8);  // sb16 sb2 cb3 cb33 sb6 sb17 cb4 cb5
}

// A remote's show change loads the show and leaves the output as it was: parked stays parked
// and dark, a running output plays the new show; only Start lights a parked beam.
TEST(RemoteReach, ARemoteShowChangeLeavesAParkedOutputParked) {
    struct Road {
        const char* name;
        std::function<void(RemoteRig&, int)> show;
    } roads[] = {
        {"OSC", [](RemoteRig& r, int n) { r.osc("/lumivex/show", {i32(n)}); }},
        {"DMX",
         [](RemoteRig& r, int n) {
             r.artnet(levels({255, static_cast<uint8_t>(n + 1)}));
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        RemoteRig rig;
        RemoteSettings s;
        s.dmx = true;
        rig.app->remote.setSettings(s);
        rig.port.writes.clear();
        // Should the change start the output, this ends it, and the checks below fail.
        bool parkedPhase = true, litWhileParked = false;
        rig.after(40, [&] {
            if (!parkedPhase) return;
            litWhileParked = litFrom(latched(rig.port.writes), 0);
            rig.osc("/lumivex/stop");
        });
        road.show(rig, 3);
        parkedPhase = false;
        EXPECT_FALSE(litWhileParked);
        EXPECT_EQ(rig.playingShow(), 3);
        EXPECT_EQ(rig.state().running, 0);
        EXPECT_EQ(rig.form().PanelOutputState.caption(), "Parked");
        EXPECT_FALSE(litFrom(latched(rig.port.writes), 0));
        EXPECT_TRUE(rig.form().FileListBox1.enabled());
        // While it runs, a show change plays the new show at once (checked within the scan
        // guard's 25 ms: the shows are one point each).
        bool lit = false, second = false;
        rig.after(20, [&] {
            lit = litFrom(latched(rig.port.writes), 0);
            rig.port.writes.clear();
            rig.after(10, [&] {
                second = rig.playingShow() == 1 && rig.state().running == 1 &&
                         litFrom(latched(rig.port.writes), 0);
                rig.osc("/lumivex/stop");
            });
            road.show(rig, 1);
        });
        rig.osc("/lumivex/start");
        EXPECT_TRUE(lit);
        EXPECT_TRUE(second);
        EXPECT_EQ(rig.app->remote.badCount(), 0u);
    }
}

// What would light a parked output by itself (the Lissajous figure, the Motlist, the song that
// resumes it) is refused while it is parked, through OSC and MIDI bindings alike, and taken
// while the output runs; switching it off is always taken.
TEST(RemoteReach, WhatWouldLightAParkedOutputWaitsForStart) {
    RemoteRig rig;
    rig.port.writes.clear();
    // Should the figure start while parked, this ends it, and the checks below fail.
    bool parkedPhase = true, figureWhileParked = false;
    std::function<void()> endFigure = [&] {
        if (!parkedPhase) return;
        figureWhileParked = figureWhileParked || rig.app->lissajous.running();
        rig.form().cb12.setChecked(false);
        rig.after(500, endFigure);
    };
    rig.after(500, endFigure);
    rig.osc("/lumivex/control/cb12", {flag('T')});
    rig.osc("/lumivex/click/Button17");
    rig.osc("/lumivex/click/Button10");
    EXPECT_FALSE(rig.form().cb12.checked());
    EXPECT_EQ(rig.app->remote.badCount(), 3u);
    EXPECT_EQ(rig.app->remote.lastBad(),
              "Button10 would light the parked output: press Start first");
    rig.osc("/lumivex/control/cb12", {flag('F')});  // off: taken
    EXPECT_EQ(rig.app->remote.badCount(), 3u);
    // A MIDI binding of the figure's box is refused the same way while parked.
    MidiLearn& learn = rig.app->midiLearn;
    learn.learn("cb12");
    learn.message(0x90, 50, 100);
    learn.message(0x90, 50, 100);
    EXPECT_FALSE(rig.form().cb12.checked());
    EXPECT_EQ(rig.app->remote.badCount(), 4u);
    EXPECT_EQ(rig.app->remote.lastBad(),
              "MIDI Note 50 on channel 1 -> cb12: cb12 would light the parked output: press "
              "Start first");
    EXPECT_EQ(rig.state().running, 0);
    EXPECT_FALSE(litFrom(latched(rig.port.writes), 0));
    parkedPhase = false;
    EXPECT_FALSE(figureWhileParked);
    // Running: the figure is taken (and ended again by unchecking it).
    bool figure = false;
    rig.after(30, [&] {
        rig.after(30, [&] {
            figure = rig.app->lissajous.running();
            rig.osc("/lumivex/control/cb12", {i32(0)});
        });
        rig.osc("/lumivex/control/cb12", {i32(1)});
        rig.osc("/lumivex/stop");
    });
    rig.osc("/lumivex/start");
    EXPECT_TRUE(figure);
    EXPECT_FALSE(rig.app->lissajous.running());
    EXPECT_EQ(rig.app->remote.badCount(), 4u);
}

// The Lissajous figure runs as a loop of its own on the window thread: the remote's next
// messages are carried out at once inside it, whatever starts it.
TEST(RemoteReach, MessagesDuringTheLissajousFigureAreCarriedOutAtOnce) {
    RemoteRig rig;
    std::string stateInFigure, stateAfterBlackout;
    bool figureAfterBlackout = true, litAfterBlackout = true, figureAfterUncheck = true;
    int gainInFigure = 0;
    size_t writesAtBlackout = 0;
    // Should a message not reach the figure, this ends it, and the checks below fail.
    bool ended = false;
    rig.after(1000, [&] {
        ended = rig.form().cb12.checked();
        rig.form().cb12.setChecked(false);
        rig.form().Button2.click();
    });
    rig.after(30, [&] {
        rig.after(20, [&] {
            stateInFigure = rig.form().PanelOutputState.caption();
            rig.osc("/lumivex/control/sb16", {i32(40)});
            gainInFigure = rig.form().sb16.position();
            rig.osc("/lumivex/blackout");
            stateAfterBlackout = rig.form().PanelOutputState.caption();
            writesAtBlackout = rig.port.writes.size();
        });
        rig.osc("/lumivex/control/cb12", {i32(1)});  // returns when the figure ends
        figureAfterBlackout = rig.app->lissajous.running() || rig.form().cb12.checked();
    });
    rig.osc("/lumivex/start");
    const std::vector<RecordingPort::Write> before(
        rig.port.writes.begin(), rig.port.writes.begin() + static_cast<long>(writesAtBlackout));
    litAfterBlackout = litFrom(latched(rig.port.writes), latched(before).size());
    // Again, ended by unchecking the box from the remote.
    rig.osc("/lumivex/arm");
    rig.after(20, [&] {
        rig.after(20, [&] { rig.osc("/lumivex/control/cb12", {flag('F')}); });
        rig.osc("/lumivex/control/cb12", {flag('T')});
        figureAfterUncheck = rig.app->lissajous.running();
        rig.osc("/lumivex/stop");
    });
    rig.osc("/lumivex/start");
    EXPECT_EQ(stateInFigure, "Running");
    EXPECT_EQ(gainInFigure, 40);
    EXPECT_EQ(stateAfterBlackout, "BLACKOUT");
    EXPECT_FALSE(figureAfterBlackout);
    EXPECT_FALSE(litAfterBlackout);
    EXPECT_FALSE(figureAfterUncheck);
    EXPECT_FALSE(ended);
    EXPECT_EQ(rig.app->remote.badCount(), 0u);
}

// The fuzzers' rig: its stand-in operator ends whatever an input starts, the Lissajous figure
// (which Stop does not end) included, so that no input can hang a fuzzing run.
TEST(RemoteFuzzRig, WhateverAnInputStartsReturns) {
    RemoteFuzzRig rig(DmxProtocol::ArtNet);
    auto osc = [&](const std::string& address, std::vector<OscArg> args = {}) {
        rig.app.guarded([&] { rig.app.remote.osc(OscMessage{address, args, "127.0.0.1", false}); });
        rig.settle();
    };
    osc("/lumivex/start");
    osc("/lumivex/show", {i32(0)});
    osc("/lumivex/click/Button1");
    osc("/lumivex/control/cb12", {flag('T')});  // parked: refused
    // The figure itself, started from the window (a remote may not start it while parked).
    rig.app.guarded([&] { rig.app.form.cb12.setChecked(true); });
    rig.settle();
    EXPECT_FALSE(rig.app.lissajous.running());
    rig.app.guarded([&] {
        rig.app.form.Button1.click();
        rig.app.form.cb12.setChecked(true);
    });
    rig.settle();
    EXPECT_FALSE(rig.app.lissajous.running());
    EXPECT_FALSE(rig.app.form.cb12.checked());
    EXPECT_EQ(rig.app.state.running, 0);
    EXPECT_FALSE(rig.events.quitRequested());
}

TEST(RemoteReach, MidiBindingsNamingWhatARemoteMayNotReachAreLeftOutAndNamed) {
    RemoteRig rig;
    MidiLearn& learn = rig.app->midiLearn;
    const auto leftOut = learn.load(
        "note 0 60 Hex3781\r\ncc 0 7 sb16\r\nnote 0 61 Beenden1\r\nnote 1 62 Button1\r\n"
        "cc 2 3 NetworkConverter1\r\nnote 0 63 nothing\r\ncc 0 1\r\n");
    ASSERT_EQ(learn.bindings().size(), 2u);
    EXPECT_EQ(learn.bindings()[0].describe(), "CC 7 on channel 1 -> sb16");
    EXPECT_EQ(learn.bindings()[1].describe(), "Note 62 on channel 2 -> Button1");
    const std::vector<std::string> want = {
        "'note 0 60 Hex3781' left out: Hex3781 may not be reached by remote control",
        "'note 0 61 Beenden1' left out: Beenden1 may not be reached by remote control",
        "'cc 2 3 NetworkConverter1' left out: NetworkConverter1 may not be reached by remote "
        "control",
        "'note 0 63 nothing' left out: nothing may not be reached by remote control",
        "'cc 0 1' left out",
    };
    EXPECT_EQ(leftOut, want);
    learn.message(0xB0, 7, 0);
    EXPECT_EQ(rig.form().sb16.position(), 1);
}

// --- Text from a remote, as it is shown and logged

TEST(RemoteText, UnprintableBytesAreEscapedAndLongTextCut) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"/lumivex/start", "/lumivex/start"},
        {std::string("/lumivex/\x07") + "bell", "/lumivex/\\x07bell"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"tab\there\r\n", "tab\\x09here\\x0D\\x0A"},
        {"back\\slash", "back\\\\slash"},
        {"\xC3\xA9\x7F\xFF", "\\xC3\\xA9\\x7F\\xFF"},
        {std::string(80, 'x'), std::string(80, 'x')},
        {std::string(81, 'x'), std::string(80, 'x') + "\u2026"},
    };
    for (const Case& c : cases) EXPECT_EQ(remoteText(c.in), c.out) << c.out;
    RemoteRig rig;
    RemoteSettings s;
    s.oscPort = 9000;
    rig.app->remote.setSettings(s);
    rig.osc(std::string("/lumivex/st\x1B[2Jop"));
    EXPECT_EQ(rig.app->remote.lastBad(), "unknown address /lumivex/st\\x1B[2Jop");
    rig.osc("/lumivex/show" + std::string(200, '\x01'));
    EXPECT_EQ(
        rig.app->remote.lastBad(), "unknown address /lumivex/show" + [] {
            std::string e;
            for (int i = 0; i < 67; ++i) e += "\\x01";
            return e + "\u2026";
        }());
    rig.osc("/lumivex/show", {flag('\x02')});
    EXPECT_EQ(rig.app->remote.lastBad(), "/lumivex/show: argument of type '\\x02'");
    EXPECT_EQ(rig.app->remote.PanelRemote.caption(),
              "OSC 9000, 3 bad, latest: /lumivex/show: argument of type '\\x02'");
    rig.app->remote.badPacket(std::string("odd \x05 bytes"), "127.0.0.1");
    EXPECT_EQ(rig.app->remote.lastBad(), "OSC packet from 127.0.0.1: odd \\x05 bytes");
}

// --- BLACKOUT and Stop at once, on the listeners' threads

// What the listeners' threads act on at once, and what they leave to the window thread: BLACKOUT
// and Stop by OSC, the DMX blackout channel as it turns on (not while a desk holds it on, so
// that Arm holds), from allowed senders, on the universe and address set.
TEST(RemoteEmergency, ActsOnBlackoutAndStopFromAllowedSendersOnly) {
    RemoteEmergency e;
    std::vector<RemoteEmergency::Act> acts;
    e.act = [&](RemoteEmergency::Act a) { acts.push_back(a); };
    e.setSettings(true, DmxProtocol::ArtNet, 3, 10, SenderList{{"10.0.0.5"}, false});
    using A = RemoteEmergency::Act;
    struct Osc {
        const char* address;
        std::vector<OscArg> args;
        const char* sender;
        std::vector<A> want;
    };
    const Osc oscCases[] = {
        {"/lumivex/blackout", {}, "10.0.0.5", {A::Blackout}},
        {"/lumivex/stop", {}, "10.0.0.5", {A::Stop}},
        {"/lumivex/stop", {f32(1.0)}, "10.0.0.5", {A::Stop}},
        {"/lumivex/stop", {f32(0.0)}, "10.0.0.5", {}},  // a button's release does nothing
        {"/lumivex/blackout", {}, "10.0.0.6", {}},      // not an allowed sender
        {"/lumivex/start", {}, "10.0.0.5", {}},
        {"/lumivex/arm", {}, "10.0.0.5", {}},
        {"/lumivex/blackout", {str("x")}, "10.0.0.5", {}},  // bad: the window thread says why
        {"/lumivex/click/BlackoutButton", {}, "10.0.0.5", {A::Blackout}},
        {"/lumivex/click/Button2", {}, "10.0.0.5", {A::Stop}},
        {"/lumivex/click/Button2", {f32(0.0)}, "10.0.0.5", {}},
        {"/lumivex/click/BlackoutButton", {}, "10.0.0.6", {}},
        {"/lumivex/click/Button1", {}, "10.0.0.5", {}},
    };
    for (const Osc& c : oscCases) {
        SCOPED_TRACE(c.address);
        acts.clear();
        e.osc(OscMessage{c.address, c.args, c.sender, false});
        EXPECT_EQ(acts, c.want);
    }
    // DMX: channel 10 + 2 (the fixture's blackout channel) of universe 3.
    const auto frame = [](int universe, int level) {
        std::vector<uint8_t> slots(20, 0);
        slots[9 + DmxFixture::Blackout] = static_cast<uint8_t>(level);
        return artDmxPacket(universe, 0, slots);
    };
    struct Dmx {
        int universe, level;
        const char* sender;
        bool blackout;
    };
    const Dmx dmxCases[] = {
        {3, 0, "10.0.0.5", false},   {3, 255, "10.0.0.5", true},  {3, 255, "10.0.0.5", false},
        {3, 200, "10.0.0.5", false}, {3, 100, "10.0.0.5", false}, {3, 128, "10.0.0.5", true},
        {4, 0, "10.0.0.5", false},   {4, 255, "10.0.0.5", false}, {3, 0, "10.0.0.6", false},
        {3, 0, "10.0.0.5", false},   {3, 255, "10.0.0.6", false}, {3, 255, "10.0.0.5", true},
    };
    int k = 0;
    for (const Dmx& c : dmxCases) {
        SCOPED_TRACE("frame " + std::to_string(k++));
        acts.clear();
        e.datagram(Datagram{frame(c.universe, c.level), c.sender});
        EXPECT_EQ(acts, c.blackout ? std::vector<A>{A::Blackout} : std::vector<A>{});
    }
    // DMX off: the channel is not heard.
    e.setSettings(false, DmxProtocol::ArtNet, 3, 10, {});
    acts.clear();
    e.datagram(Datagram{frame(3, 0), "10.0.0.5"});
    e.datagram(Datagram{frame(3, 255), "10.0.0.5"});
    EXPECT_TRUE(acts.empty());
    // A damaged list of allowed senders hears nobody here either, as on the window thread.
    e.setSettings(true, DmxProtocol::ArtNet, 3, 10, SenderList{{}, true});
    e.osc(OscMessage{"/lumivex/blackout", {}, "10.0.0.5", false});
    e.osc(OscMessage{"/lumivex/stop", {}, "127.0.0.1", false});
    e.datagram(Datagram{frame(3, 255), "10.0.0.5"});
    EXPECT_TRUE(acts.empty());
}

// --- sACN sources, each known by its CID

namespace {
struct SacnRig : RemoteRig {
    explicit SacnRig(bool blackoutOnLoss = false, int64_t lossMs = 2000) {
        RemoteSettings s;
        std::string error;
        parseDmxSetting("sacn:2", s, error);
        s.blackoutOnLoss = blackoutOnLoss;
        s.fixture.lossMs = lossMs;
        app->remote.setSettings(s);
    }
    // One packet of source src (its CID's last byte) with these levels of slot 1 on.
    void send(uint8_t src, int seq, std::vector<uint8_t> slots, int priority = 100,
              uint8_t options = 0) {
        app->guarded([&] {
            app->remote.datagram(
                Datagram{sacnPacket(2, seq, slots, priority, options, src), "127.0.0.1"});
        });
    }
    int count(const std::string& prefix) const {
        return static_cast<int>(std::count_if(events_.begin(), events_.end(),
                                              [&](auto& e) { return e.rfind(prefix, 0) == 0; }));
    }
};
}  // namespace

// The highest priority holds the universe: a source of lower priority beside it is never heard,
// whatever order their packets come in; it takes over when the higher one terminates. Sources
// of the same priority merge highest-takes-precedence, so neither flips the other's channels.
TEST(RemoteSacnSources, HighestPriorityWinsAndEqualPrioritiesMergeHighestLevel) {
    SacnRig rig;
    for (int i = 0; i < 30; ++i) {
        rig.send(1, i, levels({255, 0, 0, 0, 0, 0, 0, 0}), 100);
        rig.send(2, 100 + i, levels({51, 0, 0, 0, 0, 0, 0, 255}), 50);
    }
    EXPECT_EQ(rig.form().sb16.position(), 100);
    EXPECT_EQ(rig.count("DMX 1="), 1);       // set once, never flipped
    EXPECT_FALSE(rig.form().cb4.checked());  // the lower source's mirrors never acted
    EXPECT_EQ(rig.app->remote.PanelRemote.caption(), "sACN 2:1 receiving (2 sources)");
    rig.send(1, 30, levels({255}), 100, 0x40);  // the desk at 100 ends its stream
    EXPECT_EQ(rig.form().sb16.position(), 20);  // the one at 50 takes over at once
    EXPECT_TRUE(rig.form().cb4.checked());
    EXPECT_NE(rig.form().PanelOutputState.caption(), "BLACKOUT");

    SacnRig same;
    for (int i = 0; i < 20; ++i) {
        same.send(1, i, levels({51, 0, 0, 0, 0, 0, 0, 0}), 100);
        same.send(2, i, levels({255, 0, 0, 0, 0, 0, 0, 0}), 100);
    }
    EXPECT_EQ(same.form().sb16.position(), 100);
    EXPECT_EQ(same.count("DMX 1="), 2);  // the first alone, then the merge: never back
    same.send(2, 20, levels({0}), 100);  // the higher level let go: the other's holds
    EXPECT_EQ(same.form().sb16.position(), 20);
}

// Each source's sequence numbers are its own: a second source counting 5 ahead does not make
// the first one's packets look out of order, and each still drops its own stale packets.
TEST(RemoteSacnSources, SequenceNumbersAreCheckedPerSource) {
    SacnRig rig;
    int level = 60;
    for (int i = 0; i < 10; ++i, level += 10) {
        rig.send(1, 10 + i, levels({static_cast<uint8_t>(level)}));
        rig.send(2, 15 + i, levels({0}));
        EXPECT_EQ(rig.form().sb16.position(), DmxFixture::gain(level)) << i;
    }
    rig.send(1, 15, levels({255}));  // 4 behind its own last: out of order
    EXPECT_EQ(rig.form().sb16.position(), DmxFixture::gain(150));
    rig.send(1, 20, levels({255}));
    EXPECT_EQ(rig.form().sb16.position(), 100);
}

// A terminate ends only its own source's stream: under --dmx-loss ...:blackout a second
// source's terminate neither blacks out nor stops the first; the first's own terminate does.
TEST(RemoteSacnSources, ATerminateEndsOnlyItsOwnStream) {
    SacnRig rig(true);
    rig.form().ArmButton.click();
    rig.send(1, 1, levels({255}));
    rig.send(2, 1, levels({0}));
    rig.send(2, 2, levels({0}), 100, 0x40);
    EXPECT_NE(rig.form().PanelOutputState.caption(), "BLACKOUT");
    EXPECT_EQ(rig.count("blackout"), 0);
    EXPECT_EQ(rig.app->remote.PanelRemote.caption(), "sACN 2:1 receiving");
    rig.send(2, 3, levels({0}), 100, 0x40);  // again: nothing left of it to end
    rig.send(1, 2, levels({51}));
    EXPECT_EQ(rig.form().sb16.position(), 20);
    rig.send(1, 3, levels({51}), 100, 0x40);
    EXPECT_EQ(rig.form().PanelOutputState.caption(), "BLACKOUT");
    EXPECT_EQ(rig.app->remote.PanelRemote.caption(), "sACN 2:1 lost");
}

// A source that falls silent is dropped 2.5 s after its last packet (on the virtual clock,
// checked every 100 ms): the lower one beside it then holds the universe.
TEST(RemoteSacnSources, ASilentSourceIsDroppedAfterTwoAndAHalfSeconds) {
    SacnRig rig(false, 10000);
    int64_t droppedAt = -1;
    rig.app->remote.onEvent = [&](const std::string& l) {
        rig.events_.push_back(l);
        if (l.rfind("sACN source silent", 0) == 0) droppedAt = rig.clock.nowMs();
    };
    const int64_t t0 = rig.clock.nowMs();
    for (int i = 0; i < 60; ++i)
        rig.after(i * 50, [&rig, i] {
            if (i < 10) rig.send(1, i, levels({255}), 100);  // silent from 450 ms on
            rig.send(2, i, levels({51}), 50);
        });
    rig.startAndStopAfter(3500);
    ASSERT_GE(droppedAt, t0 + 450 + 2500);
    EXPECT_LT(droppedAt, t0 + 450 + 2500 + 100 + 5);
    EXPECT_EQ(rig.form().sb16.position(), 20);
    EXPECT_EQ(rig.app->remote.sacnSources().count(), 1u);
}

// No more than 16 sources are kept: a flood of made-up CIDs is refused and counted, and the
// desk's own source keeps the universe.
TEST(RemoteSacnSources, AFloodOfSourcesIsBounded) {
    SacnRig rig;
    rig.send(0, 1, levels({51}), 200);
    for (int src = 1; src < 100; ++src) rig.send(static_cast<uint8_t>(src), 1, levels({255}), 10);
    EXPECT_EQ(rig.app->remote.sacnSources().count(), SacnSources::kMaxSources);
    EXPECT_EQ(rig.app->remote.badCount(), 100u - SacnSources::kMaxSources);
    EXPECT_EQ(rig.app->remote.lastBad(), "sACN from 127.0.0.1: more than 16 sources");
    rig.send(0, 2, levels({102}), 200);
    EXPECT_EQ(rig.form().sb16.position(), 40);
}

// --- A damaged list of allowed senders hears nobody

TEST(RemoteSetup, ADamagedAllowLineHearsNobodyUntilMended) {
    RemoteSettings s;
    const std::vector<std::string> bad =
        RemoteSetup::read("osc 9000\ndmx artnet:0:1\nallow 127.0.0.2,10.0.0.300\n", s);
    EXPECT_EQ(bad, std::vector<std::string>{"allow 127.0.0.2,10.0.0.300"});
    EXPECT_EQ(s.damagedAllow, "127.0.0.2,10.0.0.300");
    EXPECT_EQ(s.damagedAllowWhy, "'10.0.0.300' is not a numeric IPv4 address");
    EXPECT_TRUE(allowedSenders(s).nobody);
    // Written back as it was: a save of the other settings does not open it.
    EXPECT_NE(RemoteSetup::text(s).find("\nallow 127.0.0.2,10.0.0.300\n"), std::string::npos);

    RemoteRig rig;
    rig.app->remote.setSettings(s);
    const int gain = rig.form().sb16.position();
    for (const char* sender : {"127.0.0.1", "127.0.0.2"}) {
        rig.osc("/lumivex/control/sb16", {i32(50)}, sender);
        rig.artnet(levels({51}), 0, sender);
    }
    EXPECT_EQ(rig.form().sb16.position(), gain);
    EXPECT_EQ(rig.app->remote.badCount(), 4u);
    EXPECT_EQ(rig.app->remote.PanelRemote.caption(),
              "hearing nobody: the allowed senders are damaged ('10.0.0.300' is not a numeric "
              "IPv4 address), OSC 9000, Art-Net 0:1 waiting, 4 bad, latest: DMX from 127.0.0.2, "
              "not an allowed sender");
    rig.app->remote.tcpRefused("127.0.0.1", "not an allowed sender");
    EXPECT_EQ(rig.app->remote.badCount(), 5u);

    // The command line's own list stands in for the damaged one.
    RemoteSettings line;
    line.allowedSenders = {"127.0.0.2"};
    const RemoteSettings mended = RemoteSetup::withOptions(s, line, {"--remote-allow"});
    EXPECT_TRUE(mended.damagedAllow.empty());
    EXPECT_TRUE(allowedSenders(mended).admits("127.0.0.2"));
    EXPECT_FALSE(allowedSenders(mended).admits("127.0.0.1"));
    rig.app->remote.setSettings(mended);
    rig.osc("/lumivex/control/sb16", {i32(50)}, "127.0.0.2");
    EXPECT_EQ(rig.form().sb16.position(), 50);
    // An empty allow line is every sender, as it always was.
    RemoteSettings open;
    EXPECT_TRUE(RemoteSetup::read("allow\n", open).empty());
    EXPECT_TRUE(allowedSenders(open).admits("10.1.2.3"));
}

// What the OSC queue dropped is counted and stays in the status field.
TEST(RemoteControl, QueueDropsAreCountedInTheStatus) {
    RemoteRig rig;
    RemoteSettings s;
    s.oscPort = 9000;
    rig.app->remote.setSettings(s);
    rig.app->remote.oscQueueFull(904);
    rig.app->remote.oscQueueFull(96);
    EXPECT_EQ(rig.app->remote.queueDropCount(), 1000u);
    EXPECT_EQ(rig.app->remote.PanelRemote.caption(), "OSC 9000, 1000 dropped (queue full)");
    EXPECT_EQ(rig.events_.back(), "OSC queue full: 96 messages dropped");
}
