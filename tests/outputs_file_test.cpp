// The outputs in 3.1-outputs.dat: one block per output; a damaged block is skipped and named while
// the others are read, a value out of range is clamped and told, unknown keys are kept, and what
// is written reads back as it was, the blocks that could not be read kept with it.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/OutputsFile.h"
#include "platform/Errors.h"
#include "platform/sim/MemoryFileSystem.h"

using namespace lumivex;

namespace {

// The directory handed to readOutputs and writeOutputs. They find the file inside it by its fixed
// name, so kPath must stay this directory plus that name: the tests plant and inspect the file's
// bytes under kPath directly.
constexpr const char* kStart = "/work";
constexpr const char* kPath = "/work/3.1-outputs.dat";

// Sets two fields and leaves the others at their defaults. Expected values built from this
// therefore also check that a key missing from the text leaves its field alone.
OutputSettings named(const std::string& name, const std::string& device) {
    OutputSettings o;
    o.name = name;
    o.device = device;
    return o;
}

// Every field away from its default, with keys of another program.
OutputSettings leftProjector() {
    // The port is written out and the MAC address is in small letters because that is the form a
    // reading gives back. With the port left off, the comparison after a write and a read would
    // fail. WhatWouldNotReadBackIsNotWritten also relies on this device when it puts a second
    // output on the same host without a port.
    OutputSettings o = named("Stage left", "etherdream:10.0.0.5:7765");
    o.mac = "00:1a:2b:3c:4d:5e";
    o.enabled = false;
    o.colour.channels[0] = {80, 12, 3};
    o.colour.channels[1] = {100, 0, 0};
    o.colour.channels[2] = {55, 40, 7};
    o.colour.shift = -3;
    o.colour.powerLimit = 70;
    o.scanGuardUs = 12000;
    o.watchdogMs = 250;
    // The note holds an = of its own: only the first = of a line parts key from value, so the rest
    // must come back inside the value.
    o.unknown = {{"colourTemperature", "6500"}, {"note", "aimed at the balcony = high"}};
    return o;
}

// The counterpart with a unit ID in place of a MAC address. Its shift of 10 is the upper end of
// -10..10, and the two zeros are the lower ends of their ranges, so a bound that wrongly shuts out
// its own limit shows up in the write and read test.
OutputSettings rightProjector() {
    OutputSettings o = named("Stage right", "idn:10.0.0.9:7255");
    o.unit = "01-0a1b2c3d4e5f";
    o.colour.shift = 10;
    o.scanGuardUs = 0;
    o.watchdogMs = 0;
    return o;
}

// Puts each problem on a line of its own, for the message of a failed check.
std::string problemList(const std::vector<std::string>& problems) {
    std::string out;
    for (const auto& p : problems) out += "\n  " + p;
    return out;
}

// Both texts must stand in the same problem; one in each of two problems is not enough. An empty b
// is found in any string, so passing "" checks for a alone.
bool mentions(const std::vector<std::string>& problems, const std::string& a,
              const std::string& b) {
    for (const auto& p : problems)
        if (p.find(a) != std::string::npos && p.find(b) != std::string::npos) return true;
    return false;
}

}  // namespace

// Whole OutputSettings are compared, so a field that a line should not have touched fails the case
// as surely as one that was misread.
TEST(OutputsFile, GoodBlocksAreRead) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<OutputSettings> expected;
    };
    OutputSettings usbOff = named("Booth", "usb");
    usbOff.enabled = false;
    OutputSettings coloured = named("A", "virtual:left");
    coloured.colour.channels[2] = {90, 20, 5};
    coloured.colour.powerLimit = 0;
    // Reading brings values to one form: the MAC address goes to small letters and the device
    // gains the port 7765 that the text leaves out.
    OutputSettings macLowered = named("ED", "etherdream:10.0.0.5:7765");
    macLowered.mac = "aa:bb:cc:dd:ee:0f";
    // The address stands bare in the text, as idn:fe80::1. It comes back in brackets, which keep
    // its own colons apart from the one before the added port 7255.
    OutputSettings unitLowered = named("IDN", "idn:[fe80::1]:7255");
    unitLowered.unit = "01-abcdef";
    const Case cases[] = {
        {"the name and the device alone: every other field its default",
         "output=Main\r\ndevice=virtual\r\n",
         {named("Main", "virtual")}},
        {"comments, blank lines, blanks around keys and values, LF line ends",
         "# outputs\n\n  output = Booth  \n\tdevice= usb\n# off for now\nenabled = no\n\n",
         {usbOff}},
        {"a colour and the power limit",
         "output=A\r\ndevice=virtual:left\r\nblue=90,20,5\r\npowerLimit=0\r\n",
         {coloured}},
        {"the device as the program names it: the default port written out",
         "output=ED\r\ndevice=etherdream:10.0.0.5\r\nmac=AA:BB:CC:DD:EE:0F\r\n",
         {macLowered}},
        {"an IPv6 address and a unit ID in capitals",
         "output=IDN\r\ndevice=idn:fe80::1\r\nunit=01-ABCDEF\r\n",
         {unitLowered}},
        {"USB frame converters and a name with a blank inside",
         "output=Left side\r\ndevice=helios:Helios 12345\r\noutput=Right\r\ndevice=lasercube\r\n",
         {named("Left side", "helios:Helios 12345"), named("Right", "lasercube")}},
        {"a file without a block", "# nothing yet\r\n\r\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const OutputsFile read = parseOutputs(c.text);
        EXPECT_TRUE(read.problems.empty()) << problemList(read.problems);
        EXPECT_TRUE(read.skipped.empty());
        // Comparing vectors checks the order too: outputs come back in the order of their blocks.
        EXPECT_EQ(read.outputs, c.expected);
    }
}

// Each case puts one block between two good ones and expects exactly one problem, one skipped name
// and both neighbours intact. The last two cases are sound as blocks and are skipped only because
// they clash with Left, so the earlier block wins.
TEST(OutputsFile, ADamagedBlockIsSkippedAndNamedAndTheOthersAreRead) {
    struct Case {
        const char* name;
        std::string block;  // lines 4 and on of the file, between two good blocks
        std::string skipped;
        std::string where;  // the line the problem names
        std::string told;   // words of the problem
    };
    const Case cases[] = {
        {"no device", "output=Mid\r\nenabled=1\r\n", "Mid", "line 4", "has no device= line"},
        {"a device of no kind", "output=Mid\r\ndevice=laser:1\r\n", "Mid", "line 5",
         "names no converter"},
        {"an Ether Dream without its host", "output=Mid\r\ndevice=etherdream:\r\n", "Mid", "line 5",
         "names no host"},
        {"a port that is no port", "output=Mid\r\ndevice=idn:10.0.0.1:99999\r\n", "Mid", "line 5",
         "port"},
        {"a virtual converter with an empty name", "output=Mid\r\ndevice=virtual:\r\n", "Mid",
         "line 5", "is not virtual[:NAME]"},
        {"a line without =", "output=Mid\r\ndevice=usb\r\nred 100,0,0\r\n", "Mid", "line 6",
         "is not a key=value line"},
        {"a line without a key", "output=Mid\r\ndevice=usb\r\n=5\r\n", "Mid", "line 6",
         "has no key"},
        {"enabled neither 0 nor 1", "output=Mid\r\ndevice=usb\r\nenabled=maybe\r\n", "Mid",
         "line 6", "is not 0 or 1"},
        {"a colour of two numbers", "output=Mid\r\ndevice=usb\r\nred=100,0\r\n", "Mid", "line 6",
         "is not GAIN,MINIMUM,BLANK"},
        {"a colour of four numbers", "output=Mid\r\ndevice=usb\r\ngreen=1,2,3,4\r\n", "Mid",
         "line 6", "is not GAIN,MINIMUM,BLANK"},
        {"a colour with a word", "output=Mid\r\ndevice=usb\r\nblue=50,low,0\r\n", "Mid", "line 6",
         "is not GAIN,MINIMUM,BLANK"},
        {"a shift with a unit", "output=Mid\r\ndevice=usb\r\nshift=2pt\r\n", "Mid", "line 6",
         "is not a whole number"},
        {"a MAC address of five pairs",
         "output=Mid\r\ndevice=etherdream:10.0.0.7\r\nmac=aa:bb:cc:dd:ee\r\n", "Mid", "line 6",
         "is not a MAC address"},
        {"a unit ID without its dash", "output=Mid\r\ndevice=idn:10.0.0.7\r\nunit=010a1b\r\n",
         "Mid", "line 6", "is not an IDN unit ID"},
        // Two blocks run together (an output= line lost): neither device may win.
        {"a key given twice", "output=Mid\r\ndevice=usb\r\ndevice=virtual\r\n", "Mid", "line 6",
         "device= is given a second time"},
        {"a control character in a kept key", "output=Mid\r\ndevice=usb\r\nx\x01y=1\r\n", "Mid",
         "line 6", "control character"},
        {"an empty name", "output=\r\ndevice=usb\r\n", "", "line 4", "has no name"},
        {"a name with a control character", "output=M\x1b[1mid\r\ndevice=usb\r\n", "M\x1b[1mid",
         "line 4", "control character"},
        {"a name too long", "output=" + std::string(65, 'n') + "\r\ndevice=usb\r\n",
         std::string(65, 'n'), "line 4", "longer than 64"},
        {"the name of the block before", "output=Left\r\ndevice=usb\r\n", "Left", "line 4",
         "a second output named 'Left'; the first is kept"},
        {"the converter of the block before", "output=Mid\r\ndevice=virtual:l\r\n", "Mid", "line 5",
         "the output 'Left' plays 'virtual:l' already"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The line end added after the block leaves a blank line there, which must do no harm.
        // Right carries shift=2 to show that keys after the damaged block go to the new output and
        // are not dropped with the skipped one.
        const std::string text = "# three outputs\r\noutput=Left\r\ndevice=virtual:l\r\n" +
                                 c.block + "\r\noutput=Right\r\ndevice=virtual:r\r\nshift=2\r\n";
        OutputsFile read;
        ASSERT_NO_THROW(read = parseOutputs(text));
        // One damaged block gives one problem, however many of its lines follow the damage.
        ASSERT_EQ(read.problems.size(), 1u) << problemList(read.problems);
        EXPECT_TRUE(mentions(read.problems, "3.1-outputs.dat " + c.where + ":", c.told))
            << problemList(read.problems);
        EXPECT_TRUE(mentions(read.problems, "is skipped", "")) << problemList(read.problems);
        // The name is kept as the file spells it, even when the name itself is the damage: empty,
        // too long or with a control character in it.
        EXPECT_EQ(read.skipped, std::vector<std::string>{c.skipped});
        OutputSettings right = named("Right", "virtual:r");
        right.colour.shift = 2;
        EXPECT_EQ(read.outputs, (std::vector<OutputSettings>{named("Left", "virtual:l"), right}));
    }
}

// Unlike a value that is no number, a number out of range does not cost the block: the nearest
// limit is used and the output is still read.
TEST(OutputsFile, ValuesOutOfRangeAreClampedAndTold) {
    struct Case {
        std::string line;
        // Applied to an output that is otherwise at its defaults, so each case states only what
        // its line changes.
        std::function<void(OutputSettings&)> expected;
        std::string told;
    };
    // The shift of twenty nines is larger than a 64-bit integer can hold. It must still count as a
    // number above the range and give 10, neither wrapping round nor being refused as no whole
    // number.
    const Case cases[] = {
        {"red=120,0,0", [](OutputSettings& o) { o.colour.channels[0].gain = 100; },
         "red gain 120 lies outside 0..100: 100 is used"},
        {"green=50,-4,300",
         [](OutputSettings& o) {
             // The order is gain, minimum, blank. From 50,-4,300 two values are clamped, -4 to 0
             // and 300 to 255; the whole-struct comparison checks both, while the text looked for
             // is that of the minimum alone.
             o.colour.channels[1] = {50, 0, 255};
         },
         "green minimum -4 lies outside 0..255: 0 is used"},
        {"blue=50,0,256",
         [](OutputSettings& o) {
             o.colour.channels[2] = {50, 0, 255};
         },
         "blue blank 256 lies outside 0..255: 255 is used"},
        {"shift=-11", [](OutputSettings& o) { o.colour.shift = -10; },
         "shift -11 lies outside -10..10: -10 is used"},
        {"shift=99999999999999999999", [](OutputSettings& o) { o.colour.shift = 10; },
         "lies outside -10..10: 10 is used"},
        {"powerLimit=101", [](OutputSettings& o) { o.colour.powerLimit = 100; },
         "powerLimit 101 lies outside 0..100: 100 is used"},
        {"scanGuardUs=-1", [](OutputSettings& o) { o.scanGuardUs = 0; },
         "scanGuardUs -1 lies outside 0..1000000: 0 is used"},
        {"watchdogMs=60000", [](OutputSettings& o) { o.watchdogMs = 10000; },
         "watchdogMs 60000 lies outside 0..10000: 10000 is used"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const OutputsFile read = parseOutputs("output=O\r\ndevice=usb\r\n" + c.line + "\r\n");
        ASSERT_EQ(read.outputs.size(), 1u) << problemList(read.problems);
        OutputSettings expected = named("O", "usb");
        c.expected(expected);
        EXPECT_EQ(read.outputs[0], expected);
        EXPECT_TRUE(read.skipped.empty());
        EXPECT_TRUE(mentions(read.problems, "3.1-outputs.dat line 3: ", c.told))
            << problemList(read.problems);
    }
    // A clamped value in a block that is skipped is not told: the block's damage is.
    const OutputsFile read = parseOutputs("output=O\r\nred=120,0,0\r\n");
    // Exactly one problem: the gain of 120 comes before the block is known to lack a device, yet
    // its clamping must not be told once the block is skipped.
    EXPECT_EQ(read.problems.size(), 1u) << problemList(read.problems);
    EXPECT_TRUE(mentions(read.problems, "line 1", "no device"));
}

// A mac= belongs to an Ether Dream and a unit= to an IDN unit; on the other kind the value is
// dropped and the output stays. In block B the unit= comes before the device=, so the two can be
// matched only when both are known. The problems name the output= lines, 1 and 4, not the lines of
// the keys, 3 and 5.
TEST(OutputsFile, AnIdentityOfTheWrongConverterIsLeftOutAndTold) {
    const OutputsFile read = parseOutputs(
        "output=A\r\ndevice=idn:10.0.0.1\r\nmac=aa:bb:cc:dd:ee:ff\r\n"
        "output=B\r\nunit=01-0a0b\r\ndevice=etherdream:10.0.0.2\r\n");
    EXPECT_EQ(read.outputs, (std::vector<OutputSettings>{named("A", "idn:10.0.0.1:7255"),
                                                         named("B", "etherdream:10.0.0.2:7765")}));
    EXPECT_TRUE(mentions(read.problems, "line 1: the output 'A' is no Ether Dream", "mac="))
        << problemList(read.problems);
    EXPECT_TRUE(mentions(read.problems, "line 4: the output 'B' is no IDN unit", "unit="))
        << problemList(read.problems);
}

// Goes round twice: settings to file to settings, then the settings read back to text, which must
// equal the file byte for byte. A key that is written but not read, or the reverse, breaks one of
// the two.
TEST(OutputsFile, WrittenOutputsReadBackWithTheirUnknownKeys) {
    MemoryFileSystem files;
    const std::vector<OutputSettings> outputs = {leftProjector(), rightProjector(),
                                                 named("Spare", "virtual")};
    std::string error;
    ASSERT_TRUE(writeOutputs(files, kStart, outputs, error)) << error;
    const std::string text = files.files[kPath];
    // This fixes the order at the head of a block: name, device, identity, enabled, colours. The
    // flag is written as 0 although the reader also takes words such as no.
    EXPECT_NE(text.find("output=Stage left\r\ndevice=etherdream:10.0.0.5:7765\r\n"
                        "mac=00:1a:2b:3c:4d:5e\r\nenabled=0\r\nred=80,12,3\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("colourTemperature=6500\r\nnote=aimed at the balcony = high\r\n"),
              std::string::npos)
        << text;
    // Looks at the character before each LF. The test i > 0 comes first so that an LF at the very
    // start fails the check instead of reading before the text.
    for (std::size_t i = text.find('\n'); i != std::string::npos; i = text.find('\n', i + 1))
        ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "every line ends in CR LF:\n" << text;
    const OutputsFile read = readOutputs(files, kStart);
    EXPECT_TRUE(read.problems.empty()) << problemList(read.problems);
    EXPECT_EQ(read.outputs, outputs);
    EXPECT_EQ(outputsText(read.outputs), text);

    // Unknown keys a person wrote among the known ones are kept in their order.
    const OutputsFile edited = parseOutputs(
        "output=X\r\nzeta=1\r\ndevice=usb\r\nalpha=two words\r\nshift=1\r\nzeta=3\r\n");
    // An unknown key may come twice, as zeta does here, and both are kept; a known key given twice
    // would cost the whole block. The assertion must come before outputs[0] is used, as an empty
    // list has no first element.
    ASSERT_EQ(edited.outputs.size(), 1u) << problemList(edited.problems);
    EXPECT_EQ(edited.outputs[0].unknown,
              (std::vector<std::pair<std::string, std::string>>{
                  {"zeta", "1"}, {"alpha", "two words"}, {"zeta", "3"}}));
    // Compares settings, not text: the unknown keys keep their order among themselves, but their
    // places between the known keys are not part of what is promised here.
    EXPECT_EQ(parseOutputs(outputsText(edited.outputs)).outputs, edited.outputs);
}

// writeOutputs takes a full list, yet what it cannot read in the file already there must survive.
// Old was readable and is not in the new list, so it goes; the stray line and the Broken block
// stay.
TEST(OutputsFile, WritingKeepsTheLinesThatCouldNotBeRead) {
    MemoryFileSystem files;
    // This line stands before any output= line and so belongs to no block. It is told as a problem
    // but adds no name to the skipped list, which explains two problems beside one skipped name
    // below.
    const std::string stray = "device=usb\r\n";
    const std::string damaged = "output=Broken\r\ndevice=etherdream:\r\n# mend me\r\nred=1,2,3\r\n";
    files.files[kPath] = stray + "output=Old\r\ndevice=usb\r\n\r\n" + damaged;
    const OutputsFile before = readOutputs(files, kStart);
    ASSERT_EQ(before.skipped, std::vector<std::string>{"Broken"});
    ASSERT_EQ(before.problems.size(), 2u) << problemList(before.problems);

    std::string error;
    ASSERT_TRUE(writeOutputs(files, kStart, {rightProjector()}, error)) << error;
    const std::string text = files.files[kPath];
    // The damaged block is searched for as one piece, so its comment, blank line and line order
    // must be kept exactly, not only its keys.
    EXPECT_NE(text.find(damaged), std::string::npos) << text;
    // Placed after an output= line, the stray device= would become part of that block and count as
    // its second device, which would cost a good output. If the stray line were lost, find would
    // give npos, the largest value, and the check would fail as well.
    EXPECT_LT(text.find(stray), text.find("output=")) << "still outside every block:\n" << text;
    const OutputsFile after = readOutputs(files, kStart);
    EXPECT_EQ(after.outputs, std::vector<OutputSettings>{rightProjector()});
    EXPECT_EQ(after.skipped, before.skipped);
    // The same two problems as before the write: the kept lines are neither lost nor doubled.
    EXPECT_EQ(after.problems.size(), 2u) << problemList(after.problems);
}

TEST(OutputsFile, WhatWouldNotReadBackIsNotWritten) {
    struct Case {
        const char* name;
        // Changes one thing in a list that is otherwise fit to write, with the left projector at 0
        // and the right one at 1, so a refusal can come only from that change.
        std::function<void(std::vector<OutputSettings>&)> spoil;
        std::string told;
    };
    const Case cases[] = {
        {"an empty name", [](auto& v) { v[0].name = ""; }, "has no name"},
        {"a name with a line break", [](auto& v) { v[0].name = "a\nb"; }, "control character"},
        {"a name with a blank at its end", [](auto& v) { v[0].name = "a "; }, "blank"},
        {"two of one name", [](auto& v) { v[1].name = v[0].name; }, "two are named"},
        {"two on one converter", [](auto& v) { v[1] = named("Other", "etherdream:10.0.0.5"); },
         "two play 'etherdream:10.0.0.5'"},
        {"a device that does not parse", [](auto& v) { v[0].device = "lpt1"; },
         "names no converter"},
        {"a MAC address on an IDN unit", [](auto& v) { v[1].mac = "aa:bb:cc:dd:ee:ff"; },
         "MAC address"},
        {"a MAC address in capitals", [](auto& v) { v[0].mac = "AA:BB:CC:DD:EE:FF"; },
         "MAC address"},
        {"a gain above 100", [](auto& v) { v[0].colour.channels[1].gain = 101; },
         "green gain 101 lies outside 0..100"},
        {"a shift of 11", [](auto& v) { v[1].colour.shift = 11; }, "shift 11"},
        {"a negative watchdog", [](auto& v) { v[1].watchdogMs = -1; }, "watchdogMs -1"},
        {"an unknown key that is a known one",
         [](auto& v) {
             // Written out, this would be read back as the setting shift, not as an unknown key.
             v[0].unknown = {{"shift", "1"}};
         },
         "cannot be a key"},
        {"an unknown key with =",
         [](auto& v) {
             // Written as a=b=1, this would come back as the key a with the value b=1.
             v[0].unknown = {{"a=b", "1"}};
         },
         "cannot be a key"},
        {"an unknown value over two lines",
         [](auto& v) {
             // The line break would end the value at 1 and turn b=2 into a key of its own.
             v[0].unknown = {{"a", "1\r\nb=2"}};
         },
         "control character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFileSystem files;
        // A sound file is in place beforehand, so the check at the end of the round shows that a
        // refused list leaves the old content as it was, rather than cutting it short or emptying
        // it.
        files.files[kPath] = "output=Was\r\ndevice=usb\r\n";
        std::vector<OutputSettings> outputs = {leftProjector(), rightProjector()};
        c.spoil(outputs);
        std::string error;
        EXPECT_FALSE(writeOutputs(files, kStart, outputs, error));
        EXPECT_NE(error.find(c.told), std::string::npos) << error;
        EXPECT_EQ(files.files[kPath], "output=Was\r\ndevice=usb\r\n");
    }
    // The device as the program names it is what the file keeps.
    MemoryFileSystem files;
    std::string error;
    // Leaving the port out is no ground for refusal, unlike the capitals above: the device is
    // written with :7765 and so reads back in the longer form.
    ASSERT_TRUE(writeOutputs(files, kStart, {named("E", "etherdream:10.0.0.5")}, error)) << error;
    EXPECT_NE(files.files[kPath].find("device=etherdream:10.0.0.5:7765\r\n"), std::string::npos);
    EXPECT_EQ(readOutputs(files, kStart).outputs,
              std::vector<OutputSettings>{named("E", "etherdream:10.0.0.5:7765")});
}

TEST(OutputsFile, AFileThatCannotBeReadOrWrittenIsLeftAsItWas) {
    // Only reading fails. The file is still in the map, so this stands for a file that exists but
    // may not be opened, which must not be taken for one that is absent.
    struct UnreadableFiles : MemoryFileSystem {
        std::string readFile(const std::string& p) override {
            throw SystemError("Cannot open \"" + p + "\": Permission denied");
        }
    };
    const std::string before = "output=Was\r\ndevice=usb\r\n";
    {
        UnreadableFiles files;
        files.files[kPath] = before;
        OutputsFile read;
        // The SystemError must end as an entry in problems, with its reason kept, and not reach
        // the caller.
        ASSERT_NO_THROW(read = readOutputs(files, kStart));
        EXPECT_TRUE(read.outputs.empty());
        EXPECT_TRUE(mentions(read.problems, "could not be read", "Permission denied"))
            << problemList(read.problems);
        // Its blocks could not be kept: it is not written over.
        std::string error;
        // Writing has to read the old file first to keep its damaged blocks. When that reading
        // fails it must give up: going on would lose blocks nobody has seen.
        EXPECT_FALSE(writeOutputs(files, kStart, {rightProjector()}, error));
        EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
        EXPECT_EQ(files.files[kPath], before);
    }
    {
        MemoryFileSystem files;
        files.files[kPath] = before;
        // Here the file can be read but not replaced, so the failure comes at the write itself and
        // the old bytes must still be there.
        files.readOnly.insert(kPath);
        std::string error;
        EXPECT_FALSE(writeOutputs(files, kStart, {rightProjector()}, error));
        EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
        EXPECT_EQ(files.files[kPath], before);
    }
    // An absent file is not an error: it gives no outputs and no problem, unlike the unreadable
    // one above.
    MemoryFileSystem none;
    const OutputsFile read = readOutputs(none, kStart);
    EXPECT_TRUE(read.outputs.empty());
    EXPECT_TRUE(read.problems.empty());
}

TEST(OutputsFile, ConvertersAreNamedAsTheCommandLineNamesThem) {
    struct Case {
        const char* text;
        bool ok;
        // Compared only when ok is true; the refused cases carry K::Virtual merely to fill the
        // field.
        OutputDevice::Kind kind;
        const char* written;
    };
    using K = OutputDevice::Kind;
    // The Ether Dream, IDN, Helios and LaserCube names all give the kind Network; usb alone gives
    // EasyLase. A host without a port gains its default, as 7255 for idn:projector.local. Of the
    // refused ones, usb takes nothing after it, virtual needs a colon before a name, and that name
    // may hold no blank, though a Helios name may.
    const Case cases[] = {
        {"usb", true, K::EasyLase, "usb"},
        {"virtual", true, K::Virtual, "virtual"},
        {"virtual:left", true, K::Virtual, "virtual:left"},
        {"etherdream:10.0.0.5:7000", true, K::Network, "etherdream:10.0.0.5:7000"},
        {"idn:projector.local", true, K::Network, "idn:projector.local:7255"},
        {"helios", true, K::Network, "helios"},
        {"lasercube:ABC123", true, K::Network, "lasercube:ABC123"},
        {"usb:1", false, K::Virtual, ""},
        {"virtualx", false, K::Virtual, ""},
        {"virtual:a b", false, K::Virtual, ""},
        {"ppdev", false, K::Virtual, ""},
        {"", false, K::Virtual, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const auto d = parseOutputDevice(c.text, error);
        ASSERT_EQ(d.has_value(), c.ok) << error;
        if (!d) {
            EXPECT_FALSE(error.empty());
            // A refused text leaves d empty, so its kind and text must not be looked at.
            continue;
        }
        EXPECT_EQ(d->kind, c.kind);
        EXPECT_EQ(d->text(), c.written);
    }
}

// The generator starts from a fixed seed, so a failing round comes up again on the next run.
// Damage is allowed in the text; what is checked is that whatever the reader does accept also
// meets the writer's conditions and then stays the same.
TEST(OutputsFile, AnyTextIsReadWithoutACrashAndWhatIsReadWritesBack) {
    // Lines of the file's kinds, some spoilt by a stray byte: what is read lies within the
    // ranges, and can be written and read back unchanged.
    std::mt19937 random(11);
    // The few names and devices are meant to meet often: two output=A lines or two device=usb
    // lines in one text bring up the clashes between blocks, while values such as red=120,5,300
    // and shift=-99 bring up the clamping.
    const std::string lines[] = {"output=A",
                                 "output=B",
                                 "output= C d ",
                                 "output=",
                                 "device=usb",
                                 "device=virtual:x",
                                 "device=etherdream:1.2.3.4",
                                 "device=idn:[::1]:7000",
                                 "device=helios:a:b",
                                 "mac=AA:bb:cc:dd:ee:ff",
                                 "unit=01-0A0b",
                                 "enabled=yes",
                                 "red=120,5,300",
                                 "green=1,2,3",
                                 "shift=-99",
                                 "powerLimit=50",
                                 "scanGuardUs=99999999999999",
                                 "watchdogMs=7",
                                 "x=1",
                                 "y = two  words ",
                                 "# comment",
                                 "",
                                 "=",
                                 "garbage"};
    // Counts the outputs accepted over all rounds, for the check after the loop.
    int outputsRead = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        // From 0 to 15 lines, so an empty text is among the inputs.
        const int n = static_cast<int>(random() % 16);
        for (int i = 0; i < n; ++i) {
            std::string line = lines[random() % std::size(lines)];
            // About one line in six gets a stray byte. The position runs from 0 to the line's size
            // inclusive, so the byte can also land at the end or in an empty line, where taking
            // the remainder by the bare size would divide by zero. The byte can be any value,
            // including a line feed that splits the line, an = or a zero.
            if (random() % 6 == 0)
                line.insert(random() % (line.size() + 1), 1, static_cast<char>(random() % 256));
            text += line + (random() % 3 == 0 ? "\n" : "\r\n");
        }
        OutputsFile read;
        ASSERT_NO_THROW(read = parseOutputs(text)) << text;
        outputsRead += static_cast<int>(read.outputs.size());
        // An empty result means that the writer's own check finds nothing wrong, so the reader
        // must never let through a value that the writer would refuse.
        for (const auto& o : read.outputs) EXPECT_EQ(outputProblem(o), "") << text;
        // A fresh file system for each round: with no earlier file there are no damaged lines to
        // keep, so the second reading must be free of problems even when the first one had some.
        MemoryFileSystem files;
        std::string error;
        ASSERT_TRUE(writeOutputs(files, kStart, read.outputs, error)) << error << "\n" << text;
        const OutputsFile again = readOutputs(files, kStart);
        // The first reading may change the spelling, as in adding a port or using small letters; a
        // second one must change nothing more.
        EXPECT_EQ(again.outputs, read.outputs) << text;
        EXPECT_TRUE(again.problems.empty()) << text << problemList(again.problems);
    }
    // A round that accepts no output passes the checks on outputs without testing anything. This
    // makes the test fail if the reader starts to refuse nearly everything.
    EXPECT_GT(outputsRead, 200) << "the rounds read outputs at all";
}
