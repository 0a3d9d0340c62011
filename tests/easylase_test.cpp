// The USB converter: record bytes, the frame of a pass, its sending and the library loader.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "SimRig.h"
#include "platform/linux/EasyLaseLoader.h"
#include "show/PointRecord.h"

using namespace lumivex;
using namespace lumivex::test;

namespace {
// A converter library fake that records calls in order, with a scripted status.
struct CallLog : EasyLaseLibrary {
    std::vector<std::string> calls;
    std::vector<int> statuses;  // consumed by EasyLaseGetStatus; 1 once empty
    int cards = 1;
    int EasyLaseGetCardNum() override { return cards; }
    int EasyLaseGetStatus(int* card) override {
        calls.push_back("status " + std::to_string(*card));
        if (statuses.empty()) return 1;
        int s = statuses.front();
        statuses.erase(statuses.begin());
        return s;
    }
    void EasyLaseWriteFrame(int* card, const uint8_t*, int32_t bytes, uint16_t rate) override {
        calls.push_back("frame " + std::to_string(*card) + " " + std::to_string(bytes) + " " +
                        std::to_string(rate));
    }
    void EasyLaseWriteTTL(int*, uint16_t* ttl) override {
        calls.push_back("ttl " + std::to_string(*ttl));
    }
    void EasyLaseStop(int32_t* card) override { calls.push_back("stop " + std::to_string(*card)); }
};
}  // namespace

TEST(Easylase, RecordBytes) {
    using A = std::array<uint8_t, 8>;
    EXPECT_EQ(Easylase::record(255, 0, 6), (A{0xF0, 0x0F, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00}));
    EXPECT_EQ(Easylase::record(1, 2, 1), (A{16, 0, 32, 0, 0, 0, 0, 0}));  // blank: all colours off
    EXPECT_EQ(Easylase::record(0, 0, 254), (A{0, 0, 0, 0, 255, 255, 255, 255}));
    EXPECT_EQ(Easylase::record(128, 255, 14 | 16), (A{0x00, 0x08, 0xF0, 0x0F, 255, 255, 255, 255}));
}

TEST(Easylase, RecordBytesWithCalibratedLevels) {
    // The colour bits alone light a channel (the blank bit is not sent), each at the high byte
    // of its own level; the fourth byte keeps bit 16 as it is.
    using A = std::array<uint8_t, 8>;
    const ColourLevels levels{{0xA1B2, 0xC3D4, 0x0506}, {0x0708, 0x090A, 0x0B0C}};
    EXPECT_EQ(Easylase::record(1, 2, 2 | 8, levels), (A{16, 0, 32, 0, 0xA1, 0x09, 0x05, 0}));
    EXPECT_EQ(Easylase::record(1, 2, 1, levels), (A{16, 0, 32, 0, 0x07, 0x09, 0x0B, 0}));
    EXPECT_EQ(Easylase::record(1, 2, 4 | 16, levels), (A{16, 0, 32, 0, 0x07, 0xC3, 0x0B, 255}));
    EXPECT_EQ(Easylase::record(1, 2, 2 | 8, ColourLevels{}), (A{16, 0, 32, 0, 255, 0, 255, 0}));
}

TEST(Easylase, SendOrderAndStatusTests) {
    TForm1 form;
    OutputState state;
    CallLog lib;
    Easylase usb(form, state, lib);
    state.portBase = 999;
    state.switchValue = 4;
    usb.check();
    EXPECT_EQ(form.Panel8.colour(), colours::kFace);
    usb.frameRate = 1500;
    usb.emptyFrame();
    for (int i = 0; i < 100; ++i) usb.appendPoint(i, i, 2);
    usb.sendFrame();
    EXPECT_EQ(lib.calls,
              (std::vector<std::string>{"status 0", "status 0", "frame 0 800 1500", "ttl 4"}));

    lib.calls.clear();
    lib.statuses = {0};  // busy: the frame is dropped
    usb.sendFrame();
    EXPECT_EQ(lib.calls, (std::vector<std::string>{"status 0"}));

    lib.calls.clear();
    lib.statuses = {1, 0};  // busy at the second test
    usb.sendFrame();
    EXPECT_EQ(lib.calls, (std::vector<std::string>{"status 0", "status 0"}));

    lib.calls.clear();
    state.portBase = 956;  // parallel port selected: built, then dropped at the port test
    usb.sendFrame();
    usb.stop();
    EXPECT_EQ(lib.calls, (std::vector<std::string>{"status 0", "stop 0", "ttl 0"}));
}

TEST(Easylase, MissingConverterMarksThePanelRedAndNothingIsEverSent) {
    TForm1 form;
    OutputState state;
    CallLog lib;
    lib.cards = 0;
    state.portBase = 999;
    Easylase usb(form, state, lib);
    usb.check();
    EXPECT_EQ(form.Panel8.colour(), colours::kRed);
    usb.appendPoint(1, 1, 2);
    usb.sendFrame();
    EXPECT_EQ(lib.calls, (std::vector<std::string>{"status 0"}));
}

TEST(Easylase, FrameNeverGrowsPastItsBuffer) {
    TForm1 form;
    OutputState state;
    CallLog lib;
    Easylase usb(form, state, lib);
    for (int i = 0; i < 1300; ++i) usb.appendPoint(i % 256, 0, 2);
    EXPECT_EQ(usb.frameLength, 10000);
    EXPECT_EQ(usb.droppedRecords, 50);
    EXPECT_EQ(usb.frame[9992], (1249 % 256) * 16 & 0xFF);
}

TEST(Easylase, PassBuildsRepeatedBlankRecordsAndSendsRateAndTtl) {
    SimRig rig;
    rig.loadShow({encodeRecord(1, 10, 10) + encodeRecord(6, 255, 0)}, 150, 7);
    rig.form().EasyLaseUSB1.click();
    rig.app->usb.check();
    rig.form().bs3.click();  // switch value 4
    std::vector<std::vector<uint8_t>> frames;
    std::vector<int> rates, ttls;
    rig.easylase.addObserver({[&](const uint8_t* b, int32_t n, uint16_t r) {
                                  frames.emplace_back(b, b + n);
                                  rates.push_back(r);
                              },
                              [&](uint16_t t) { ttls.push_back(t); }, nullptr});
    rig.startAndStopAfter(50);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0].size(), 10u * 8u);  // 9 identical blank records and the yellow point
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(std::vector<uint8_t>(frames[0].begin() + i * 8, frames[0].begin() + i * 8 + 8),
                  (std::vector<uint8_t>{160, 0, 160, 0, 0, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(frames[0].begin() + 72, frames[0].end()),
              (std::vector<uint8_t>{0xF0, 0x0F, 0, 0, 0xFF, 0xFF, 0, 0}));
    EXPECT_EQ(rates[0], 1500);
    EXPECT_EQ(ttls.front(), 4);
    EXPECT_EQ(ttls.back(), 0);                     // Stop switches the TTL outputs off
    EXPECT_EQ(rig.form().Panel52.caption(), "0");  // no points-per-second display for USB
    // The converter plays 10 points at 1500 points/s, about 6.7 ms a frame: passes that end
    // while it plays drop their frames.
    EXPECT_GE(frames.size(), 5u);
    EXPECT_LE(frames.size(), 9u);
    EXPECT_TRUE(rig.port.writes.empty());
}

TEST(EasyLaseLoader, BindsTheFiveFunctionsByName) {
    std::string error;
    auto lib = EasyLaseLoader::open(FAKE_EASYLASE, error);
    ASSERT_TRUE(lib) << error;
    EXPECT_EQ(lib->EasyLaseGetCardNum(), 1);
    int card = 0;
    EXPECT_EQ(lib->EasyLaseGetStatus(&card), 1);
    uint16_t ttl = 9;
    lib->EasyLaseWriteTTL(&card, &ttl);
    int32_t zero = 0;
    lib->EasyLaseStop(&zero);
}

TEST(EasyLaseLoader, MissingLibraryOrFunctionIsReported) {
    std::string error;
    EXPECT_FALSE(EasyLaseLoader::open("/nonexistent/libeasylase.so", error));
    EXPECT_NE(error.find("Cannot load the EasyLase library /nonexistent/libeasylase.so"),
              std::string::npos);
    EXPECT_FALSE(EasyLaseLoader::open(FAKE_EASYLASE_PARTIAL, error));
    EXPECT_NE(error.find("has no function EasyLaseStop"), std::string::npos) << error;
}
