// The network converters' byte layouts: the point mapping, the Ether Dream's commands, responses
// and announcements, the IDN packets, pinned byte for byte; and decoding of every kind of
// broken input giving an error instead of a crash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/net/EtherDreamProtocol.h"
#include "output/net/IdnProtocol.h"
#include "output/net/NetPoint.h"

using namespace lumivex;
using Bytes = std::vector<std::uint8_t>;

TEST(NetPoint, DeflectionAtTheEdgesAndTheMiddle) {
    struct Case {
        std::uint8_t v;
        std::int16_t x, y;
    };
    const Case cases[] = {
        {0, -32768, 32767}, {1, -32511, 32510},   {127, -129, 128},
        {128, 128, -129},   {254, 32510, -32511}, {255, 32767, -32768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.v));
        EXPECT_EQ(model::gridX(c.v), c.x);
        EXPECT_EQ(model::gridY(c.v), c.y);
    }
}

TEST(NetPoint, EveryColourCodeOnBothConverters) {
    // code: red, green, blue channel on; lit
    struct Case {
        std::uint8_t code;
        bool r, g, b, lit;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0},  {1, 0, 0, 0, 0},  {2, 1, 0, 0, 1},  {3, 0, 0, 0, 0},  {4, 0, 1, 0, 1},
        {5, 0, 0, 0, 0},  {6, 1, 1, 0, 1},  {7, 0, 0, 0, 0},  {8, 0, 0, 1, 1},  {9, 0, 0, 0, 0},
        {10, 1, 0, 1, 1}, {11, 0, 0, 0, 0}, {12, 0, 1, 1, 1}, {13, 0, 0, 0, 0}, {14, 1, 1, 1, 1},
        {15, 0, 0, 0, 0}, {16, 0, 0, 0, 0}, {18, 1, 0, 0, 1},  // bits above 8 mean nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("colour " + std::to_string(c.code));
        const NetPoint p{10, 20, c.code};
        const etherdream::DacPoint d = etherdream::toDacPoint(model::fromGrid(p));
        EXPECT_EQ(d.r, c.r ? 65535 : 0);
        EXPECT_EQ(d.g, c.g ? 65535 : 0);
        EXPECT_EQ(d.b, c.b ? 65535 : 0);
        EXPECT_EQ(d.i, c.lit ? 65535 : 0);
        EXPECT_EQ(d.u1, 0);
        EXPECT_EQ(d.u2, 0);
        EXPECT_EQ(d.control, 0);
        EXPECT_EQ(d.x, model::gridX(10));
        EXPECT_EQ(d.y, model::gridY(20));
        const idn::Sample s = idn::toSample(model::fromGrid(p));
        EXPECT_EQ(s.r, c.r ? 255 : 0);
        EXPECT_EQ(s.g, c.g ? 255 : 0);
        EXPECT_EQ(s.b, c.b ? 255 : 0);
        EXPECT_EQ(s.x, model::gridX(10));
        EXPECT_EQ(s.y, model::gridY(20));
    }
}

TEST(NetPoint, CalibratedLevelsOnBothConvertersByteForByte) {
    // Each channel's own level, lit and unlit, so that a channel mixed up shows. Red and blue
    // are lit on the lit point; green is not; the blank point takes every channel's off level.
    const ColourLevels levels{{0xA1B2, 0xC3D4, 0x0506}, {0x0708, 0x090A, 0x0B0C}};
    struct Case {
        const char* what;
        NetPoint p;
        ColourLevels levels;
        Bytes etherDream;      // the 18 bytes of the point
        std::uint8_t r, g, b;  // the IDN sample's colours
    };
    const Case cases[] = {
        {"lit, calibrated",
         {0, 255, netcolour::kRed | netcolour::kBlue},
         levels,
         {0, 0, 0x00, 0x80, 0x00, 0x80, 0xB2, 0xA1, 0x0A, 0x09, 0x06, 0x05, 0xB2, 0xA1, 0, 0, 0, 0},
         0xA1,
         0x09,
         0x05},
        {"blank, calibrated: the blank levels, intensity the greatest of them",
         {0, 255, netcolour::kBlank | netcolour::kRed | netcolour::kBlue},
         levels,
         {0, 0, 0x00, 0x80, 0x00, 0x80, 0x08, 0x07, 0x0A, 0x09, 0x0C, 0x0B, 0x0C, 0x0B, 0, 0, 0, 0},
         0x07,
         0x09,
         0x0B},
        {"lit, uncalibrated",
         {0, 255, netcolour::kRed | netcolour::kBlue},
         ColourLevels{},
         {0, 0, 0x00, 0x80, 0x00, 0x80, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},
         255,
         0,
         255},
        {"blank, uncalibrated",
         {0, 255, netcolour::kBlank | netcolour::kRed},
         ColourLevels{},
         {0, 0, 0x00, 0x80, 0x00, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         0,
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out(etherdream::kPointSize);
        etherdream::encodePoint(etherdream::toDacPoint(model::fromGrid(c.p), c.levels), out.data());
        EXPECT_EQ(out, c.etherDream);
        const idn::Sample s = idn::toSample(model::fromGrid(c.p), c.levels);
        EXPECT_EQ((Bytes{s.r, s.g, s.b}), (Bytes{c.r, c.g, c.b}));
        EXPECT_EQ(s.x, model::gridX(0));
        EXPECT_EQ(s.y, model::gridY(255));
    }
}

// Multi-byte numbers go out low byte first. A begin command carries the low water mark before the
// rate: 100000 is 0x000186A0, sent as A0 86 01 00 after the mark 02 01. When the mark is left out
// it goes out as zero, so the command keeps its 7 bytes.
TEST(EtherDreamProtocol, CommandsPinnedByteForByte) {
    // The fields hold signed extremes and values whose two bytes differ, so that a swapped byte
    // order or two exchanged fields change the expected bytes.
    etherdream::DacPoint p;
    p.control = 0x8000;
    p.x = -32768;
    p.y = 32767;
    p.r = 0xFFFF;
    p.g = 0x1234;
    p.b = 0;
    p.i = 0xABCD;
    p.u1 = 1;
    p.u2 = 0x0200;
    // The second point is value-initialised and must come out as 18 zero bytes straight after the
    // first, which pins both the count and the spacing of the points.
    const etherdream::DacPoint two[2] = {p, {}};
    struct Case {
        const char* name;
        Bytes got, want;
    };
    const Case cases[] = {
        {"ping", etherdream::encodePing(), {0x3F}},
        {"prepare", etherdream::encodePrepare(), {0x70}},
        {"begin", etherdream::encodeBegin(30000), {0x62, 0x00, 0x00, 0x30, 0x75, 0x00, 0x00}},
        {"begin with low water",
         etherdream::encodeBegin(100000, 0x0102),
         {0x62, 0x02, 0x01, 0xA0, 0x86, 0x01, 0x00}},
        {"queue rate", etherdream::encodeQueueRate(100000), {0x71, 0xA0, 0x86, 0x01, 0x00}},
        {"stop", etherdream::encodeStop(), {0x73}},
        {"emergency stop", etherdream::encodeEmergencyStop(), {0xFF}},
        {"clear emergency stop", etherdream::encodeClearEmergencyStop(), {0x63}},
        {"no points", etherdream::encodeData(nullptr, 0), {0x64, 0x00, 0x00}},
        {"two points",
         etherdream::encodeData(two, 2),
         {0x64, 0x02, 0x00,                                //
          0x00, 0x80, 0x00, 0x80, 0xFF, 0x7F, 0xFF, 0xFF,  // control, x, y, r
          0x34, 0x12, 0x00, 0x00, 0xCD, 0xAB, 0x01, 0x00,  // g, b, i, u1
          0x00, 0x02,                                      // u2
          0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.want);
    }
    // Index 3 skips the command byte and the 16-bit count. The temporary vector lives until the
    // end of the full expression, so the pointer into it stays valid while decodePoint runs.
    EXPECT_EQ(etherdream::decodePoint(&etherdream::encodeData(two, 2)[3]), p);
}

// A response is 22 bytes: the answer, the command it answers, then a 20-byte status. Numbers are
// low byte first, so 2C 01 reads as 0x012C = 300 and 20 4E 00 00 as 0x4E20 = 20000.
TEST(EtherDreamProtocol, ResponseDecodedFromPinnedBytes) {
    const Bytes bytes = {'a',  'd',                // ACK to a data command
                         0x00, 0x00, 0x02, 0x00,   // protocol, light engine, playback, source
                         0x03, 0x00, 0x05, 0x00,   // light engine flags, playback flags
                         0x00, 0x01, 0x2C, 0x01,   // source flags, buffer fullness 300
                         0x20, 0x4E, 0x00, 0x00,   // point rate 20000
                         0x40, 0x42, 0x0F, 0x00};  // point count 1000000
    const auto d = etherdream::decodeResponse(bytes.data(), bytes.size());
    // An ASSERT and not an EXPECT: the checks below read d.value, which means nothing after a
    // failed decode.
    ASSERT_TRUE(d.ok()) << d.error;
    EXPECT_EQ(d.value.response, 'a');
    EXPECT_EQ(d.value.command, 'd');
    const etherdream::Status& s = d.value.status;
    EXPECT_EQ(s.lightEngine, etherdream::LightEngine::Ready);
    EXPECT_EQ(s.playback, etherdream::Playback::Playing);
    EXPECT_EQ(s.lightEngineFlags, 3);
    EXPECT_EQ(s.playbackFlags, 5);
    EXPECT_EQ(s.sourceFlags, 0x100);
    EXPECT_EQ(s.bufferFullness, 300);
    EXPECT_EQ(s.pointRate, 20000u);
    EXPECT_EQ(s.pointCount, 1000000u);
    // Encoding the decoded value back must give the same 22 bytes, which also covers the protocol
    // and source bytes not compared above.
    EXPECT_EQ(etherdream::encodeResponse(d.value), bytes);
}

// Each broken input must be refused with text naming what was wrong, including the number found.
// The checks look for a part of the message, so the wording around it may change, but these
// phrases may not.
TEST(EtherDreamProtocol, BrokenResponsesGiveErrorsInWords) {
    Bytes good = etherdream::encodeResponse({'a', '?', {}});
    // The helper below writes by index without a bounds check, so the length has to be certain
    // first.
    ASSERT_EQ(good.size(), 22u);
    // Copies the good response and changes one byte, so a refusal can come only from that byte.
    // Index 0 is the answer, 3 the light engine state and 4 the playback state.
    auto with = [&](int at, std::uint8_t v) {
        Bytes b = good;
        b[static_cast<std::size_t>(at)] = v;
        return b;
    };
    struct Case {
        const char* name;
        Bytes bytes;
        const char* words;
    };
    const Case cases[] = {
        {"empty", {}, "too short: 0 of 22"},
        {"one byte", {'a'}, "too short: 1 of 22"},
        {"21 bytes", Bytes(good.begin(), good.end() - 1), "too short: 21 of 22"},
        {"unknown response byte", with(0, 'x'), "unknown response byte 0x78"},
        {"zero response byte", with(0, 0), "unknown response byte 0x00"},
        {"light engine state 4", with(3, 4), "unknown light engine state 4"},
        {"playback state 3", with(4, 3), "unknown playback state 3"},
        {"playback state 255", with(4, 255), "unknown playback state 255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For the empty case data() may be a null pointer, so the decoder has to settle on the
        // length before it reads a byte.
        const auto d = etherdream::decodeResponse(c.bytes.data(), c.bytes.size());
        EXPECT_FALSE(d.ok());
        EXPECT_NE(d.error.find(c.words), std::string::npos) << d.error;
    }
    // A null pointer with a full length passes a check on length alone, so it needs a refusal of
    // its own.
    EXPECT_FALSE(etherdream::decodeResponse(nullptr, 22).ok());
    // The counterpart to the refusals: these four answer bytes are all accepted, so a refusal such
    // as '!' or 'F' decodes as a normal response and is not reported as broken input.
    for (const std::uint8_t r : {'a', 'F', 'I', '!'})
        EXPECT_TRUE(etherdream::decodeResponse(with(0, r).data(), 22).ok());
}

// An announcement is 36 bytes: 16 about the device, then the same 20-byte status that ends a
// response. Decoding, encoding back, a short length and a bad state inside the status are checked
// in turn.
TEST(EtherDreamProtocol, AnnouncementPinnedAndCutShort) {
    const Bytes bytes = {0x00, 0x04, 0xA3, 0x11, 0x22, 0x33,  // MAC
                         0x02, 0x00, 0x03, 0x00,              // hardware, software revision
                         0x07, 0x07,                          // buffer capacity 1799
                         0xA0, 0x86, 0x01, 0x00,              // max point rate 100000
                         0x00, 0x03, 0x00, 0x01,              // status: E-stop, idle, from the card
                         0x02, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00,
                         0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    ASSERT_EQ(bytes.size(), etherdream::kBroadcastSize);
    const auto d = etherdream::decodeBroadcast(bytes.data(), bytes.size());
    ASSERT_TRUE(d.ok()) << d.error;
    EXPECT_EQ(d.value.mac, (std::array<std::uint8_t, 6>{0x00, 0x04, 0xA3, 0x11, 0x22, 0x33}));
    EXPECT_EQ(d.value.hardwareRevision, 2);
    EXPECT_EQ(d.value.softwareRevision, 3);
    EXPECT_EQ(d.value.bufferCapacity, 1799);
    EXPECT_EQ(d.value.maxPointRate, 100000u);
    EXPECT_EQ(d.value.status.lightEngine, etherdream::LightEngine::EmergencyStop);
    EXPECT_EQ(d.value.status.source, 1);
    EXPECT_EQ(d.value.status.lightEngineFlags, 2);
    EXPECT_EQ(d.value.status.playbackFlags, 4);
    EXPECT_EQ(etherdream::encodeBroadcast(d.value), bytes);

    // The buffer is still whole; only the length passed is one short, so the decoder must trust
    // the length and not the contents.
    const auto cut = etherdream::decodeBroadcast(bytes.data(), 35);
    EXPECT_FALSE(cut.ok());
    EXPECT_NE(cut.error.find("35 of 36"), std::string::npos) << cut.error;
    Bytes badState = bytes;
    // The status starts at offset 16 with its protocol byte, so offset 17 is the light engine
    // state. State 9 must make the whole announcement fail, not just its status.
    badState[17] = 9;
    EXPECT_FALSE(etherdream::decodeBroadcast(badState.data(), badState.size()).ok());
}

// Finds where a command ends in a byte stream. Three kinds of result matter to a caller: a
// positive length, 0 when more bytes are needed to tell, and -1 for a first byte that starts no
// command.
TEST(EtherDreamProtocol, CommandLengthsFromTheirFirstBytes) {
    struct Case {
        Bytes bytes;
        long length;
    };
    // Fixed-size commands are known from one byte, so 'b' alone already gives 7. Data needs its
    // 16-bit count as well, low byte first: 'd', 2, 0 is two points, 3 + 2 * 18 = 39 bytes, while
    // 'd', 0, 1 is 256 points, 3 + 4608 = 4611. With one count byte missing the answer is still 0.
    const Case cases[] = {
        {{}, 0},
        {{'?'}, 1},
        {{'p'}, 1},
        {{'s'}, 1},
        {{0xFF}, 1},
        {{0x00}, 1},
        {{'c'}, 1},
        {{'b'}, 7},
        {{'q'}, 5},
        {{'d'}, 0},
        {{'d', 2}, 0},
        {{'d', 2, 0}, 3 + 36},
        {{'d', 0, 1}, 3 + 256 * 18},
        {{'x'}, -1},
        {{'a'}, -1},
    };
    for (const Case& c : cases) {
        // The cases have no names, so the bytes themselves label a failure.
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(etherdream::commandLength(c.bytes.data(), c.bytes.size()), c.length);
    }
}

// IDN numbers go out high byte first, the opposite of the Ether Dream: sequence 0x0105 becomes 01
// 05. The four header bytes are the command, a zero and the sequence; a ping's payload follows
// unchanged.
TEST(IdnProtocol, DiscoveryRequestsPinned) {
    EXPECT_EQ(idn::encodeScanRequest(0x0105), (Bytes{0x10, 0x00, 0x01, 0x05}));
    EXPECT_EQ(idn::encodeServiceMapRequest(0xFFFF), (Bytes{0x12, 0x00, 0xFF, 0xFF}));
    EXPECT_EQ(idn::encodePingRequest(2, {9, 8}), (Bytes{0x08, 0x00, 0x00, 0x02, 9, 8}));
    EXPECT_EQ(idn::encodeSessionClose(3), (Bytes{0x44, 0x00, 0x00, 0x03}));
}

// The 44 bytes are a 4-byte header and a 40-byte body. The unit id's length byte, 7, counts its
// category and the six bytes after it, so the decoded id leaves the category out. The host name
// fills a 20-byte field padded with zeros, which the decoder drops.
TEST(IdnProtocol, ScanResponsePinnedAndBroken) {
    Bytes bytes = {0x11, 0x00, 0x00, 0x07,  // header
                   40,   0x10, 0x11, 0x00,  // size, version 1.0, status occupied + realtime
                   7,    1,    0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 'P', 'r',
                   'o',  'j',  0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0,   0};
    ASSERT_EQ(bytes.size(), 44u);
    const auto d = idn::decodeScanResponse(bytes.data(), bytes.size());
    ASSERT_TRUE(d.ok()) << d.error;
    EXPECT_EQ(d.value.protocolVersion, 0x10);
    EXPECT_EQ(d.value.status, idn::unitstatus::kOccupied | idn::unitstatus::kRealtime);
    EXPECT_EQ(d.value.unitIdCategory, 1);
    EXPECT_EQ(d.value.unitId, (Bytes{0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}));
    EXPECT_EQ(d.value.hostName, "Proj");
    // The sequence number is passed in separately as 7. The rest, zero padding included, must be
    // rebuilt from the decoded value.
    EXPECT_EQ(idn::encodeScanResponse(7, d.value), bytes);

    auto with = [&](std::size_t at, std::uint8_t v) {
        Bytes b = bytes;
        b[at] = v;
        return b;
    };
    struct Case {
        const char* name;
        Bytes bytes;
        const char* words;
    };
    // Offset 4 is the size the body claims: 60 exceeds the 40 bytes that arrived, and 20 is below
    // the least allowed. Offset 8 is the id length: 16 is one more than the 15 bytes that follow
    // it in the field. Three bytes do not even make a header, so that case gets a different
    // message.
    const Case cases[] = {
        {"header only", Bytes(bytes.begin(), bytes.begin() + 4), "too short"},
        {"three bytes", Bytes(bytes.begin(), bytes.begin() + 3), "packet too short"},
        {"cut short", Bytes(bytes.begin(), bytes.end() - 1), "too short"},
        {"struct size beyond the datagram", with(4, 60), "too short"},
        {"struct size under 40", with(4, 20), "too short"},
        {"unit id too long", with(8, 16), "unit id longer"},
        {"another command", with(0, 0x13), "not a scan response"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = idn::decodeScanResponse(c.bytes.data(), c.bytes.size());
        EXPECT_FALSE(r.ok());
        EXPECT_NE(r.error.find(c.words), std::string::npos) << r.error;
    }
}

// After the packet header come four bytes: the size of this block, the size of one entry, the
// number of relays and the number of services. An entry is 24 bytes, 4 of numbers and a 20-byte
// name padded with zeros.
TEST(IdnProtocol, ServiceMapPinnedAndBroken) {
    Bytes bytes = {0x13, 0x00, 0x00, 0x02, 4, 24, 1, 1};
    const Bytes relay = {0, 0, 0, 1, 'R', 'e', 'l', 'a', 'y', 0, 0, 0,
                         0, 0, 0, 0, 0,   0,   0,   0,   0,   0, 0, 0};
    const Bytes laser = {5, 0x80, 0, 1, 'L', 'a', 's', 'e', 'r', 0, 0, 0,
                         0, 0,    0, 0, 0,   0,   0,   0,   0,   0, 0, 0};
    // Relays go before services. The entries carry no mark of their kind, so the counts and this
    // order alone tell them apart.
    bytes.insert(bytes.end(), relay.begin(), relay.end());
    bytes.insert(bytes.end(), laser.begin(), laser.end());
    const auto d = idn::decodeServiceMapResponse(bytes.data(), bytes.size());
    ASSERT_TRUE(d.ok()) << d.error;
    // The sizes are asserted before indexing, since reading element 0 of an empty vector is
    // undefined.
    ASSERT_EQ(d.value.relays.size(), 1u);
    ASSERT_EQ(d.value.services.size(), 1u);
    EXPECT_EQ(d.value.relays[0].relayNumber, 1);
    EXPECT_EQ(d.value.relays[0].name, "Relay");
    EXPECT_EQ(d.value.services[0].serviceId, 5);
    EXPECT_EQ(d.value.services[0].serviceType, idn::kLaserProjectorService);
    EXPECT_EQ(d.value.services[0].name, "Laser");
    EXPECT_EQ(idn::encodeServiceMapResponse(2, d.value), bytes);

    auto with = [&](std::size_t at, std::uint8_t v) {
        Bytes b = bytes;
        b[at] = v;
        return b;
    };
    struct Case {
        const char* name;
        Bytes bytes;
        const char* words;
    };
    // Offset 7 is the service count: three services and one relay need 4 * 24 = 96 bytes where 48
    // were sent. Offset 5 is the entry size, and 20 cannot hold the 24 bytes of an entry. Offset 4
    // set to 100 puts the entries past the end of the datagram.
    const Case cases[] = {
        {"no body", Bytes(bytes.begin(), bytes.begin() + 4), "too short"},
        {"entries cut", Bytes(bytes.begin(), bytes.end() - 1), "cut short"},
        {"more services than sent", with(7, 3), "cut short"},
        {"entries too small", with(5, 20), "entries of 20 bytes"},
        {"header size beyond the datagram", with(4, 100), "too short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = idn::decodeServiceMapResponse(c.bytes.data(), c.bytes.size());
        EXPECT_FALSE(r.ok());
        EXPECT_NE(r.error.find(c.words), std::string::npos) << r.error;
    }
}

// The same two samples are encoded with the configuration and then without it. The size field
// leaves out the 4-byte packet header: 50 bytes in all give 46, or 0x2E.
TEST(IdnProtocol, OneFramePinnedByteForByte) {
    idn::FrameParams params;
    params.channelId = 0;
    params.serviceId = 1;
    params.timestampUs = 0x01020304;
    params.durationUs = 100;
    // Passed by reference: encodeFrame uses it for the first datagram and leaves it at the next
    // unused number, so consecutive frames continue the count.
    std::uint16_t sequence = 7;
    const std::vector<idn::Sample> samples = {{-32768, 32767, 255, 0, 128}, {128, -129, 0, 255, 0}};
    const auto datagrams = idn::encodeFrame(samples, params, sequence);
    ASSERT_EQ(datagrams.size(), 1u);
    const Bytes want = {
        0x40, 0x00, 0x00, 0x07,                          // channel message, sequence 7
        0x00, 0x2E, 0xC0, 0x02, 0x01, 0x02, 0x03, 0x04,  // size 46, CNL: config + channel 0, frame
        0x04, 0x11, 0x01, 0x02,  // 4 words, data match 1 + routing, service 1, discrete
        0x42, 0x00, 0x40, 0x10, 0x42, 0x10, 0x40, 0x10,  // X 16 bit, Y 16 bit
        0x52, 0x7E, 0x52, 0x14, 0x51, 0xCC, 0x00, 0x00,  // red 638, green 532, blue 460, void
        0x10, 0x00, 0x00, 0x64,                          // data match 1, duration 100 µs
        0x80, 0x00, 0x7F, 0xFF, 0xFF, 0x00, 0x80,        // samples
        0x00, 0x80, 0xFF, 0x7F, 0x00, 0xFF, 0x00,
    };
    EXPECT_EQ(datagrams[0], want);
    EXPECT_EQ(sequence, 8);

    // Dropping the configuration removes 20 bytes, 4 of header and 16 of channel tags, so the size
    // falls from 46 to 26 (0x1A). The flag byte goes from C0 to 80, as the configuration bit
    // clears and the channel message bit stays.
    params.includeConfig = false;
    const auto plain = idn::encodeFrame(samples, params, sequence);
    ASSERT_EQ(plain.size(), 1u);
    const Bytes wantPlain = {0x40, 0x00, 0x00, 0x08, 0x00, 0x1A, 0x80, 0x02, 0x01, 0x02,
                             0x03, 0x04, 0x10, 0x00, 0x00, 0x64, 0x80, 0x00, 0x7F, 0xFF,
                             0xFF, 0x00, 0x80, 0x00, 0x80, 0xFF, 0x7F, 0x00, 0xFF, 0x00};
    EXPECT_EQ(plain[0], wantPlain);
}

// A close is a channel message with a configuration header and no tags, chunk or samples. The size
// is 12, the 16 bytes less the packet header. Sequence 9, service 1 and timestamp 0x10 can each be
// found in the bytes.
TEST(IdnProtocol, ChannelClosePinned) {
    EXPECT_EQ(idn::encodeChannelClose(9, 0, 1, 0x10),
              (Bytes{0x40, 0x00, 0x00, 0x09, 0x00, 0x0C, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                     0x02, 0x01, 0x00}));
}

namespace {
// Builds samples that differ from one another, so a lost, repeated or misplaced one shows after
// joining. Red and green hold the low and high byte of k; sample 300 has red 44 and green 1. The x
// ramp wraps around 16 bits from k = 886, as 886 * 37 = 32782, which exercises negative values
// too.
std::vector<idn::Sample> rampSamples(std::size_t n) {
    std::vector<idn::Sample> v;
    for (std::size_t k = 0; k < n; ++k)
        v.push_back({static_cast<std::int16_t>(k * 37),
                     static_cast<std::int16_t>(-static_cast<int>(k)), static_cast<std::uint8_t>(k),
                     static_cast<std::uint8_t>(k >> 8), 7});
    return v;
}
}  // namespace

TEST(IdnProtocol, BigFramesSplitIntoFragmentsThatFitAndJoinAgain) {
    // With the configuration a first datagram holds (1454 - 36) / 7 = 202 samples, without it
    // (1454 - 16) / 7 = 205; a sequel holds (1454 - 12) / 7 = 206.
    struct Case {
        std::size_t samples;
        bool config;
        std::size_t datagrams;
    };
    // The sizes sit on both sides of each limit: 202 samples fit one datagram and 203 need two,
    // 408 fit two and 409 need three. For 5000 the first takes 202 and the other 4798 need 24
    // more, rounded up by adding 205 before dividing by 206, which makes 25.
    const Case cases[] = {
        {1, true, 1},         {202, true, 1},
        {203, true, 2},       {205, false, 1},
        {206, false, 2},      {202 + 206, true, 2},
        {202 + 207, true, 3}, {5000, true, 1 + (5000 - 202 + 205) / 206},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.samples) + (c.config ? " with configuration" : ""));
        idn::FrameParams params;
        params.includeConfig = c.config;
        params.timestampUs = 5000;
        params.durationUs = 777;
        std::uint16_t sequence = 65534;  // wraps past 65535
        const auto samples = rampSamples(c.samples);
        const auto datagrams = idn::encodeFrame(samples, params, sequence);
        ASSERT_EQ(datagrams.size(), c.datagrams);
        // The cast wraps the expected number as the counter does: two datagrams from 65534 leave
        // it at 0, and 25 leave it at 23.
        EXPECT_EQ(sequence, static_cast<std::uint16_t>(65534 + c.datagrams));

        // Sequels carry no configuration, so the layout to decode them by has to come from outside
        // the datagram.
        std::vector<std::uint16_t> tags(std::begin(idn::kLayout), std::end(idn::kLayout));
        std::vector<idn::Sample> joined;
        for (std::size_t k = 0; k < datagrams.size(); ++k) {
            const Bytes& d = datagrams[k];
            EXPECT_LE(d.size(), idn::kMaxPayload);
            const auto m = idn::decodeChannelMessage(d.data(), d.size());
            ASSERT_TRUE(m.ok()) << m.error;
            EXPECT_EQ(m.value.header.sequence, static_cast<std::uint16_t>(65534 + k));
            // The message's own size does not count the 4-byte packet header.
            EXPECT_EQ(m.value.totalSize, d.size() - 4);
            EXPECT_EQ(m.value.timestampUs, 5000u);
            if (k == 0) {
                // A frame that fits one datagram has its own chunk type; the first-fragment type
                // is used only when sequels follow.
                EXPECT_EQ(m.value.chunkType, c.datagrams == 1 ? idn::chunk::kFrameSamples
                                                              : idn::chunk::kFrameFirstFragment);
                EXPECT_EQ(m.value.hasConfig, c.config);
                EXPECT_EQ(m.value.durationUs, 777u);  // the whole frame's
            } else {
                // A sequel has no chunk header and so no duration. That is why its overhead is 12
                // bytes, the packet and message headers alone, and why the last one has to be
                // flagged as the end of the frame.
                EXPECT_EQ(m.value.chunkType, idn::chunk::kFrameSequelFragment);
                EXPECT_EQ(m.value.lastFragment, k + 1 == datagrams.size());
                EXPECT_FALSE(m.value.hasChunkHeader);
            }
            // A datagram short of full only at the end of the frame.
            if (k + 1 < datagrams.size()) {
                // Full means that one more 7-byte sample would not fit. A first datagram with
                // configuration is 36 + 202 * 7 = 1450 bytes, and 1457 would pass the limit of
                // 1454.
                EXPECT_GT(d.size() + idn::kSampleSize, idn::kMaxPayload);
            }
            const auto s = idn::decodeSamples(tags, m.value.samples, m.value.sampleBytes);
            ASSERT_TRUE(s.ok()) << s.error;
            joined.insert(joined.end(), s.value.begin(), s.value.end());
        }
        // Equality covers order as well as content, so fragments joined in sending order must give
        // back the frame exactly.
        EXPECT_EQ(joined, samples);
    }
}

// With 100 bytes the first datagram holds (100 - 36) / 7 = 9 samples and a sequel (100 - 12) / 7 =
// 12, so 50 samples are split.
TEST(IdnProtocol, SmallerPayloadLimitIsKept) {
    idn::FrameParams params;
    params.maxPayload = 100;
    std::uint16_t sequence = 0;
    const auto datagrams = idn::encodeFrame(rampSamples(50), params, sequence);
    ASSERT_GT(datagrams.size(), 1u);
    for (const Bytes& d : datagrams) EXPECT_LE(d.size(), 100u);
    // The first datagram needs 36 bytes of headers and 7 for a sample, 43 in all. With a limit of
    // 40 the result is empty, not a datagram over the limit.
    params.maxPayload = 40;  // not even one sample beside the headers
    EXPECT_TRUE(idn::encodeFrame(rampSamples(5), params, sequence).empty());
}

TEST(IdnProtocol, BrokenChannelMessagesGiveErrorsInWords) {
    idn::FrameParams params;
    std::uint16_t sequence = 0;
    // Three samples with the configuration make 36 + 21 = 57 bytes. Copying element 0 matters,
    // because the vector it comes from is gone after this statement.
    const Bytes good = idn::encodeFrame(rampSamples(3), params, sequence)[0];
    // The unpatched message must decode, or the refusals below would prove nothing about the
    // patched byte.
    ASSERT_TRUE(idn::decodeChannelMessage(good.data(), good.size()).ok());
    auto with = [&](std::size_t at, std::uint8_t v) {
        Bytes b = good;
        b[at] = v;
        return b;
    };
    struct Case {
        const char* name;
        Bytes bytes;
        const char* words;
    };
    // Offset 5 is the low byte of the size: 53 is right here, 54 runs past the datagram and 7 is
    // less than the 8-byte message header. Offset 12 counts configuration words, and 40 of them
    // are 160 bytes. The two messages written out by hand claim 10 bytes, which leaves 2 after the
    // message header where a 4-byte configuration or chunk header must start.
    const Case cases[] = {
        {"empty", {}, "packet too short"},
        {"header only", Bytes(good.begin(), good.begin() + 4), "channel message too short"},
        {"not a channel message", with(0, 0x10), "not a channel message"},
        {"size beyond the datagram", with(5, static_cast<std::uint8_t>(good.size() - 4 + 1)),
         "does not fit"},
        {"size under the header", with(5, 7), "does not fit"},
        {"CNL without its top bit", with(6, 0x40), "without the channel message bit"},
        {"configuration words beyond the message", with(12, 40), "cut short"},
        {"configuration cut", Bytes{0x40, 0, 0, 0, 0x00, 0x0A, 0xC0, 0x02, 0, 0, 0, 0, 4, 0},
         "configuration cut short"},
        {"chunk header cut", Bytes{0x40, 0, 0, 0, 0x00, 0x0A, 0x80, 0x02, 0, 0, 0, 0, 0x10, 0},
         "chunk header cut short"},
        {"unknown chunk type", with(7, 0x55), "unknown chunk type 0x55"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto d = idn::decodeChannelMessage(c.bytes.data(), c.bytes.size());
        EXPECT_FALSE(d.ok());
        EXPECT_NE(d.error.find(c.words), std::string::npos) << d.error;
    }
}

// The decoder reads a sample by walking the tags, not by a fixed layout. A precision tag adds a
// low byte to the channel before it: FE DC gives -292. An 8-bit coordinate becomes the high byte,
// so 0x40 turns into 0x4000, while 16-bit colour is cut to its high byte, 0xAB.
TEST(IdnProtocol, SampleLayoutsDecodedByTheirTags) {
    using namespace idn::tag;
    struct Case {
        const char* name;
        std::vector<std::uint16_t> tags;
        Bytes bytes;
        std::vector<idn::Sample> want;
        // Null means the bytes must decode to want; otherwise it is the phrase the error must
        // contain and want is not looked at.
        const char* error;
    };
    // The intensity byte 9 is read past and appears in no field. Tag 0x0001 cancels the red tag
    // after it, so neither takes a byte and the second byte goes to Y. Three bytes do not divide
    // by a 2-byte sample, and a precision tag in first place has no channel to extend.
    const Case cases[] = {
        {"the layout sent here",
         {kX, kPrecision, kY, kPrecision, kRed, kGreen, kBlue, kVoid},
         {0x12, 0x34, 0xFE, 0xDC, 1, 2, 3},
         {{0x1234, -292, 1, 2, 3}},
         nullptr},
        {"8-bit coordinates, intensity and 16-bit colour",
         {kX, kY, kIntensity, kRed, kPrecision, kGreen, kBlue},
         {0x40, 0xC0, 9, 0xAB, 0xCD, 5, 6},
         {{0x4000, -16384, 0xAB, 5, 6}},
         nullptr},
        {"void tag voiding the one after it",
         {kX, 0x0001, kRed, kY},
         {1, 2},
         {{0x0100, 0x0200, 0, 0, 0}},
         nullptr},
        {"no Y", {kX, kPrecision, kRed}, {0, 0, 0}, {}, "without X and Y"},
        {"bytes not a whole sample", {kX, kY}, {1, 2, 3}, {}, "no whole number"},
        {"precision first", {kPrecision, kX, kY}, {1, 2}, {}, "precision tag before"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto d = idn::decodeSamples(c.tags, c.bytes.data(), c.bytes.size());
        if (c.error) {
            EXPECT_FALSE(d.ok());
            EXPECT_NE(d.error.find(c.error), std::string::npos) << d.error;
        } else {
            ASSERT_TRUE(d.ok()) << d.error;
            EXPECT_EQ(d.value, c.want);
        }
    }
}
