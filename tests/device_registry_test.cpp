// The registry of the frame converters' kinds: every file of devices/kinds/ is a kind, each kind
// parses, writes, names and makes its converters, and the program's lists and messages that name
// the kinds are composed from it, word for word as the program has always said them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "SimRig.h"
#include "app/NetworkChoice.h"
#include "app/NetworkDevices.h"
#include "app/OutputsFile.h"
#include "app/OutputsSetup.h"
#include "devices/DeviceRegistry.h"
#include "platform/linux/PosixNetTransport.h"

using namespace lumivex;
using namespace lumivex::test;

TEST(DeviceRegistry, EveryFileOfTheKindsFolderIsAKindInItsOrder) {
    // A kind is its file: devices/kinds/EtherDream.cpp is the kind "etherdream".
    std::vector<std::string> files;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(FIXTURES_DIR) + "/../../devices/kinds")) {
        std::string name = entry.path().stem().string();
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        files.push_back(name);
    }
    std::vector<std::string> kinds;
    for (const DeviceKind& k : deviceRegistry().kinds()) kinds.push_back(k.name);
    std::vector<std::string> sortedKinds = kinds;
    std::sort(files.begin(), files.end());
    std::sort(sortedKinds.begin(), sortedKinds.end());
    EXPECT_EQ(sortedKinds, files);
    // In the order the menus and messages list them.
    EXPECT_EQ(kinds,
              (std::vector<std::string>{"etherdream", "idn", "helios", "lasercube", "virtual"}));
}

TEST(DeviceRegistry, EachKindParsesNamesAndMakesItsConverter) {
    struct Case {
        const char* text;
        DeviceFeed feed;
        DeviceBus bus;
        bool outputOnly;
        const char* written;
        const char* shown;  // as the port panel names it; for an output "Stage"
        const char* zone;   // of the output "Stage"
    };
    const Case cases[] = {
        {"etherdream:10.0.0.5", DeviceFeed::Fifo, DeviceBus::Network, false,
         "etherdream:10.0.0.5:7765", "Ether Dream 10.0.0.5:7765", "etherdream:10.0.0.5:7765"},
        {"idn:[::1]:9000", DeviceFeed::TimedPackets, DeviceBus::Network, false, "idn:[::1]:9000",
         "IDN [::1]:9000", "idn:[::1]:9000"},
        {"helios:Stage A", DeviceFeed::FrameSwap, DeviceBus::Usb, false, "helios:Stage A",
         "Helios Stage A", "helios:Stage A"},
        {"lasercube", DeviceFeed::Fifo, DeviceBus::Usb, false, "lasercube", "LaserCube",
         "lasercube"},
        // The virtual frame converter takes the output's name and zone.
        {"virtual:left", DeviceFeed::FrameSwap, DeviceBus::None, true, "virtual:left",
         "Virtual Stage", "virtual:Stage"},
    };
    SimRig rig;
    PosixNetTransport net;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const DeviceRegistry& registry = deviceRegistry();
        const DeviceKind* k = registry.claiming(c.text);
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->feed, c.feed);
        EXPECT_EQ(k->bus, c.bus);
        EXPECT_EQ(k->outputOnly, c.outputOnly);
        std::string error;
        // The command line and the port menu take every kind with hardware; outputs take all.
        EXPECT_EQ(parseNetworkDevice(c.text, error).has_value(), !c.outputOnly);
        const auto d = registry.parse(c.text, error, true);
        ASSERT_TRUE(d) << error;
        EXPECT_EQ(d->kind.name(), k->name);
        EXPECT_EQ(d->text(), c.written);
        EXPECT_EQ(d->usb(), c.bus == DeviceBus::Usb);
        EXPECT_EQ(k->zoneKey(*d, "Stage"), c.zone);
        // Its converter, made as an output's; a USB kind has none without the bus.
        DeviceReach reach{net, rig.clock, rig.events, false, nullptr, {}, {}};
        MadeDevice made = registry.make(*d, reach, "Stage");
        if (c.bus == DeviceBus::Usb) {
            EXPECT_EQ(made.converter, nullptr);
            continue;
        }
        ASSERT_NE(made.converter, nullptr);
        if (c.outputOnly) {
            EXPECT_EQ(made.converter->name(), c.shown);
        } else {
            EXPECT_EQ(made.converter->name(), c.shown);
            EXPECT_EQ(d->displayName(), c.shown);
        }
        EXPECT_EQ(made.converter->zoneKey(), c.zone);
        // Only a converter without hardware can be made to hang (the script console's).
        EXPECT_EQ(static_cast<bool>(made.hangUntil), c.bus == DeviceBus::None);
    }
}

TEST(DeviceRegistry, TheKindsAreListedInTheProgramsOwnWords) {
    // The command line's (tests/devices_option.sh runs the program for those of --device).
    std::string error;
    EXPECT_FALSE(parseNetworkDevice("laserbox", error));
    EXPECT_EQ(error,
              "'laserbox' names no network or USB converter (etherdream:HOST[:PORT], "
              "idn:HOST[:PORT], helios[:NAME] or lasercube[:SERIAL])");
    EXPECT_FALSE(parseOutputDevice("laserbox", error));
    EXPECT_EQ(error,
              "'laserbox' names no converter (etherdream:HOST[:PORT], idn:HOST[:PORT], "
              "helios[:NAME], lasercube[:SERIAL], usb or virtual[:NAME])");
    EXPECT_FALSE(parseOutputDevice("virtual:a b", error));
    EXPECT_EQ(error,
              "'virtual:a b' is not virtual[:NAME] (a name of up to 31 printable characters, no "
              "blanks)");
    EXPECT_FALSE(parseNetworkDevice("helios:", error));
    EXPECT_EQ(error, "'helios:' is not helios[:NAME] (a name of up to 31 printable characters)");
    EXPECT_EQ(NetworkChoice::question(true),
              "An Ether Dream (etherdream:HOST[:PORT]), an IDN projector (idn:HOST[:PORT]), a "
              "Helios (helios[:NAME]) or a LaserCube (lasercube[:SERIAL]):");
    EXPECT_EQ(NetworkChoice::question(false),
              "An Ether Dream (etherdream:HOST[:PORT]) or an IDN projector (idn:HOST[:PORT]):");
}

TEST(DeviceRegistry, EachIdentityKeyBelongsToItsKindInTheOutputsFile) {
    // mac= is the Ether Dream's, unit= the IDN unit's: on another converter each is left out and
    // told, and a value that is none is damage.
    const OutputsFile read = parseOutputs(
        "output=A\ndevice=idn:10.0.0.6\nmac=02:00:5e:10:20:30\n"
        "output=B\ndevice=virtual:b\nunit=01-02005e405061\n"
        "output=C\ndevice=etherdream:10.0.0.7\nmac=02:00:5E:10:20:31\n"
        "output=D\ndevice=idn:10.0.0.8\nunit=01-zz\n");
    ASSERT_EQ(read.outputs.size(), 3u);
    EXPECT_EQ(read.outputs[0].mac, "");
    EXPECT_EQ(read.outputs[1].unit, "");
    EXPECT_EQ(read.outputs[2].mac, "02:00:5e:10:20:31");
    const std::vector<std::string> problems = {
        "3.1-outputs.dat line 12: unit: '01-zz' is not an IDN unit ID (01-0a1b2c3d4e5f); the "
        "output 'D' is skipped",
        "3.1-outputs.dat line 1: the output 'A' is no Ether Dream: its mac= is left out",
        "3.1-outputs.dat line 4: the output 'B' is no IDN unit: its unit= is left out",
    };
    std::vector<std::string> got = read.problems;
    std::sort(got.begin(), got.end());
    std::vector<std::string> want = problems;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    OutputSettings o;
    o.name = "E";
    o.device = "helios";
    o.mac = "02:00:5e:10:20:30";
    EXPECT_EQ(outputProblem(o),
              "the output 'E': '02:00:5e:10:20:30' is not an Ether Dream's MAC address in lower "
              "case");
    o.mac.clear();
    o.unit = "01-02005e405061";
    EXPECT_EQ(outputProblem(o),
              "the output 'E': '01-02005e405061' is not an IDN unit's ID in lower case");
}

TEST(DeviceRegistry, AKindOfItsOwnIsClaimedParsedAndOrdered) {
    // The registry's own rules, on a registry of two made-up kinds: the name alone names a
    // device only where the kind says so, a prefix must end at a colon, and the order given
    // is the order listed whatever the order added.
    DeviceRegistry r;
    auto kind = [](const char* name, int order, bool alone) {
        DeviceKind k;
        k.name = name;
        k.order = order;
        k.nameAlone = alone;
        k.form = std::string(name) + ":X";
        k.parse = [](const std::string& text, const std::string&, std::string&) {
            Device d;
            d.host =
                text.substr(text.find(':') == std::string::npos ? text.size() : text.find(':') + 1);
            return std::optional<Device>(d);
        };
        return k;
    };
    r.add(kind("late", 20, true));
    r.add(kind("early", 10, false));
    ASSERT_EQ(r.kinds().size(), 2u);
    EXPECT_EQ(r.kinds()[0].name, "early");
    EXPECT_EQ(alternatives(r.forms(false)), "early:X or late:X");
    EXPECT_EQ(r.claiming("late"), r.find("late"));
    EXPECT_EQ(r.claiming("early"), nullptr);
    EXPECT_EQ(r.claiming("earlyx:1"), nullptr);
    std::string error;
    const auto d = r.parse("early:here", error, false);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->kind.name(), "early");
    EXPECT_EQ(d->host, "here");
    EXPECT_FALSE(r.parse("lately:x", error, false));
}

TEST(DeviceRegistry, AVirtualOutputIsMadeThroughTheRegistryAndHangsOnRequest) {
    SimRig rig;
    PosixNetTransport net;
    OutputsSetup outputs{*rig.app, net, false, nullptr};
    std::vector<std::string> frames;
    outputs.onVirtualFrame = [&](const std::string& name, const std::vector<NetPoint>&,
                                 std::uint32_t) { frames.push_back(name); };
    OutputSettings s;
    s.name = "Stage";
    s.device = "virtual:left";
    std::string why;
    ASSERT_TRUE(outputs.add(s, why)) << why;
    const Output* o = rig.app->converters.output("Stage");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->zoneKey(), "virtual:Stage");
    EXPECT_EQ(o->network()->name(), "Virtual Stage");
    EXPECT_TRUE(outputs.hang("Stage", 100));
    // A USB kind in a simulation is refused with the reason; so is a name the kind refuses.
    s.name = "Cube";
    s.device = "lasercube";
    EXPECT_FALSE(outputs.add(s, why));
    EXPECT_EQ(why, "LaserCube is a USB converter: it is not simulated.");
    s.device = "virtual:";
    EXPECT_FALSE(outputs.add(s, why));
    EXPECT_EQ(why,
              "Cube: 'virtual:' is not virtual[:NAME] (a name of up to 31 printable characters, "
              "no blanks)");
}
