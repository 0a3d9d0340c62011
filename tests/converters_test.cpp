// The converter seam: the port menu and the wiring choose the converter for the next point, and
// the park leaves each converter dark.
#include <gtest/gtest.h>

#include "SimRig.h"
#include "show/PointRecord.h"

using namespace lumivex;
using namespace lumivex::test;

TEST(Converters, ThePortMenuMovesARunningShowToTheUsbConverterAtTheNextPoint) {
    SimRig rig;
    rig.loadShow({encodeRecord(2, 10, 10) + encodeRecord(2, 20, 20)}, 150, 7);
    int frames = 0;
    rig.easylase.addObserver(
        {[&](const uint8_t*, int32_t, uint16_t) { ++frames; }, nullptr, nullptr});
    size_t writesAtSwitch = 0, writesBeforeStop = 0;
    rig.after(40, [&] {
        rig.form().EasyLaseUSB1.click();
        writesAtSwitch = rig.port.writes.size();
    });
    rig.after(79, [&] { writesBeforeStop = rig.port.writes.size(); });
    rig.startAndStopAfter(80);
    EXPECT_GT(writesAtSwitch, 0u);
    // The point paced when the menu was used is the last one the port receives.
    EXPECT_EQ(writesBeforeStop, writesAtSwitch);
    EXPECT_GT(frames, 0);
}

TEST(Converters, ParkLeavesEveryConverterDark) {
    struct Case {
        const char* name;
        bool usb, switchBoard;
    };
    const Case cases[] = {
        {"normal wiring", false, false}, {"Switch-PCB wiring", false, true}, {"USB", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimRig rig;
        if (c.usb) rig.form().EasyLaseUSB1.click();
        rig.form().cb38.setChecked(c.switchBoard);
        Converter& conv = rig.app->converters.current();
        conv.point(10, 20, 2);
        EXPECT_EQ(conv.mayBeLit(), !c.usb);
        conv.park();
        EXPECT_FALSE(conv.mayBeLit());
        conv.park();  // twice is harmless
        EXPECT_FALSE(conv.mayBeLit());
    }
}
