// The projection zones in 3.1-zones.dat: one block per converter; a damaged or unknown line is
// skipped and told and damages its block (every block when it lies in none), a value out of range
// clamped and told; writing one converter's zone keeps the others' blocks as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "app/ZoneSettings.h"
#include "platform/Errors.h"
#include "platform/sim/MemoryFileSystem.h"

using namespace lumivex;

namespace {

constexpr const char* kStart = "/work";
// The functions under test are given the directory alone, so this constant also pins the file name
// they add to it.
constexpr const char* kPath = "/work/3.1-zones.dat";

// Differs from a default zone in size, offset, rotation, one flip, corners and masks, so a field
// lost on the way through the file shows up in a comparison. The rotation 12.25 has an exact
// binary form and can be compared with == after its trip through decimal text.
ZoneSettings someZone() {
    ZoneSettings z;
    z.sizeX = 80;
    z.sizeY = 120;
    z.offsetX = -12;
    z.offsetY = 7;
    z.rotation = 12.25;
    z.flipHorizontal = true;
    z.corners = {{{10, 5}, {240, 0}, {255, 250}, {3, 255}}};
    z.masks = {{{0, 200}, {60, 200}, {60, 255}, {0, 255}}, {{100, 100}, {120, 90}, {110, 130}}};
    return z;
}

// Sits on the limits where someZone() does not: size 0 and offset 255 are the ends of their ranges
// and must come back without being clamped. The fields left alone check that defaults survive too.
ZoneSettings otherZone() {
    ZoneSettings z;
    z.rotation = -90;
    z.flipVertical = true;
    z.sizeX = 0;
    z.offsetX = 255;
    return z;
}

// Both texts must occur in the same problem. A line number in one message and the reason in
// another do not count as a match.
bool mentions(const std::vector<std::string>& problems, const std::string& a,
              const std::string& b) {
    for (const auto& p : problems)
        if (p.find(a) != std::string::npos && p.find(b) != std::string::npos) return true;
    return false;
}

std::string problemList(const std::vector<std::string>& problems) {
    std::string out;
    for (const auto& p : problems) out += "\n  " + p;
    return out;
}

}  // namespace

TEST(ZoneSettings, TwoConvertersZonesGoThroughTheFileUnchanged) {
    MemoryFileSystem files;
    writeZone(files, kStart, "usb", someZone());
    // The converter's name holds colons and dots, so the text after "converter=" has to be taken
    // whole as the key.
    writeZone(files, kStart, "etherdream:10.0.0.5:7765", otherZone());
    ASSERT_TRUE(files.exists(kPath));
    const std::string text = files.files[kPath];
    EXPECT_NE(text.find("converter=usb\r\nsizeX=80\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("mask=0,200 60,200 60,255 0,255\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("rotation=12.25\r\n"), std::string::npos) << text;

    const ZoneFile read = readZones(files, kStart);
    EXPECT_TRUE(read.problems.empty()) << problemList(read.problems);
    EXPECT_EQ(read.zones.size(), 2u);
    EXPECT_EQ(read.zoneFor("usb"), someZone());
    EXPECT_EQ(read.zoneFor("etherdream:10.0.0.5:7765"), otherZone());
    EXPECT_EQ(read.zoneFor("parallel"), ZoneSettings{});  // no block: the identity zone
}

// A missing file is an ordinary state with nothing to tell, unlike a file that exists but cannot
// be read, which damages every converter.
TEST(ZoneSettings, NoFileMeansNoZones) {
    MemoryFileSystem files;
    const ZoneFile read = readZones(files, kStart);
    EXPECT_TRUE(read.zones.empty());
    EXPECT_TRUE(read.problems.empty());
    EXPECT_EQ(read.zoneFor("usb"), ZoneSettings{});
}

TEST(ZoneSettings, DamagedAndUnknownLinesAreSkippedAndTold) {
    struct Case {
        const char* name;
        std::string line;
        std::string told;  // a word the problem names
    };
    // Each line breaks one rule and must give the one message beside it. "nan" is listed because
    // common number parsers accept it, and a NaN would pass through range comparisons and never
    // equal itself. The garbage line still contains "=", so it fails as an unknown field and not
    // as a line without a key.
    const Case cases[] = {
        {"no key=value", "sizeX 50", "is not a key=value line"},
        {"an unknown field", "brightness=20", "'brightness' is not a field"},
        {"not a number", "sizeY=fifty", "is not a whole number"},
        {"a number with text after it", "offsetX=12px", "is not a whole number"},
        {"rotation not a number", "rotation=nan", "is not a number of degrees"},
        {"a flip that is neither", "flipHorizontal=maybe", "is not 0 or 1"},
        {"a corner without its Y", "cornerTopRight=200", "is not a point x,y"},
        {"a mask of two points", "mask=1,1 2,2", "at least three points"},
        {"a mask with a broken point", "mask=1,1 2;2 3,3", "'2;2' is not a point"},
        {"binary garbage", std::string("\x01\xff=\x7f", 4), "is not a field"},
        {"a block without its converter", "converter=", "names no converter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The damaged line sits in the middle of a block; everything around it is read.
        const std::string text = "converter=usb\r\nsizeX=50\r\n" + c.line +
                                 "\r\noffsetY=9\r\n\r\n# a comment\r\nconverter=parallel\r\n"
                                 "rotation=45\r\n";
        ZoneFile read;
        // The result is declared before the macro because ASSERT_NO_THROW runs its statement in a
        // block of its own, where a variable declared inside would be lost.
        ASSERT_NO_THROW(read = parseZones(text));
        // One damaged line gives one problem. This also holds for "converter=": the offsetY line
        // after it then has no named converter, yet it is not told a second time. The damaged line
        // is number 3, after the converter line and sizeX.
        ASSERT_EQ(read.problems.size(), 1u) << problemList(read.problems);
        EXPECT_TRUE(mentions(read.problems, "3.1-zones.dat line 3", c.told))
            << problemList(read.problems);
        EXPECT_EQ(read.zoneFor("parallel").rotation, 45);
        EXPECT_EQ(read.damaged.count("parallel"), 0u);
        if (c.line != "converter=") {
            EXPECT_EQ(read.zoneFor("usb").sizeX, 50);
            EXPECT_EQ(read.zoneFor("usb").offsetY, 9);
            // A mask with one bad point is dropped whole. Keeping its good points would cover a
            // different shape from the one written.
            EXPECT_TRUE(read.zoneFor("usb").masks.empty());
            // The block that held the line is damaged, where and why told.
            ASSERT_EQ(read.damaged.count("usb"), 1u);
            EXPECT_EQ(read.damaged.at("usb"), read.problems[0]);
            EXPECT_TRUE(read.damagedEverywhere.empty());
        } else {
            // Whose block it was is unknown: it may have been any converter's.
            EXPECT_EQ(read.damagedEverywhere, read.problems[0]);
        }
    }
}

// The lines here end in a bare \n, which is accepted as well as \r\n. The stray sizeX=50 must not
// leak into the block that follows, so usb keeps the default 100 there, while its own sizeY=60 is
// still read.
TEST(ZoneSettings, ALineOutsideEveryBlockIsTold) {
    const ZoneFile read = parseZones("sizeX=50\nconverter=usb\nsizeY=60\n");
    ASSERT_EQ(read.problems.size(), 1u) << problemList(read.problems);
    EXPECT_TRUE(mentions(read.problems, "line 1", "belongs to no converter"));
    EXPECT_EQ(read.zoneFor("usb").sizeX, 100);
    EXPECT_EQ(read.zoneFor("usb").sizeY, 60);
    EXPECT_EQ(read.damagedEverywhere, read.problems[0]);
}

TEST(ZoneSettings, ASecondBlockForTheSameConverterDamagesIt) {
    const ZoneFile read = parseZones(
        "converter=usb\nmask=0,0 50,0 50,50\nconverter=parallel\nconverter=usb\nsizeX=60\n");
    EXPECT_TRUE(mentions(read.problems, "line 4", "a second block for 'usb'"));
    EXPECT_EQ(read.damaged.count("usb"), 1u);
    EXPECT_EQ(read.damaged.count("parallel"), 0u);
}

TEST(ZoneSettings, MasksFarBeyondTheOldLimitsAreRead) {
    // A circle of 1,000 points and 300 small squares: all of them kept, none told.
    std::string text = "converter=usb\nmask=";
    // The radius is 100 around 128, so the points lie in 28..228 and none is clamped. Neighbours
    // are about 0.63 apart before rounding to whole numbers, so some repeat; the count of 1000
    // below therefore also requires that repeated points are kept.
    for (int i = 0; i < 1000; ++i) {
        const double a = i * 2 * 3.141592 / 1000;
        text += std::to_string(128 + static_cast<int>(100 * std::cos(a))) + "," +
                std::to_string(128 + static_cast<int>(100 * std::sin(a))) + " ";
    }
    text += "\n";
    for (int i = 0; i < 300; ++i) {
        // Lays the small masks out in rows of 20, 12 apart. The last one, i = 299, starts at x =
        // 19 * 12 = 228 and y = 14 * 12 = 168, so the largest coordinate is 233 and stays within
        // 0..255.
        const int x = i % 20 * 12, y = i / 20 * 12;
        text += "mask=" + std::to_string(x) + "," + std::to_string(y) + " " +
                std::to_string(x + 5) + "," + std::to_string(y) + " " + std::to_string(x + 5) +
                "," + std::to_string(y + 5) + "\n";
    }
    const ZoneFile read = parseZones(text);
    EXPECT_TRUE(read.problems.empty()) << problemList(read.problems);
    EXPECT_TRUE(read.damaged.empty());
    ASSERT_EQ(read.zoneFor("usb").masks.size(), 301u);
    EXPECT_EQ(read.zoneFor("usb").masks[0].size(), 1000u);
}

TEST(ZoneSettings, AMaskBeyondTheLimitIsNamedAndDamagesTheBlock) {
    std::string text = "converter=usb\n";
    for (std::size_t i = 0; i <= ZoneSettings::kMaxMasks; ++i) text += "mask=1,1 2,1 2,2\n";
    const ZoneFile read = parseZones(text);
    ASSERT_EQ(read.problems.size(), 1u) << problemList(read.problems);
    EXPECT_TRUE(mentions(read.problems, "line 10002", "at most 10000 masks"));
    EXPECT_EQ(read.damaged.count("usb"), 1u);

    std::string points = "converter=usb\nmask=";
    // Again one point over the limit, all in one mask. The points are identical, so the limit
    // counts points as written and not distinct ones.
    for (std::size_t i = 0; i <= ZoneSettings::kMaxMaskPoints; ++i) points += "1,1 ";
    const ZoneFile tooMany = parseZones(points);
    EXPECT_TRUE(mentions(tooMany.problems, "line 2", "at most 262144 points"));
    EXPECT_EQ(tooMany.damaged.count("usb"), 1u);
}

TEST(ZoneSettings, AMessageListsAFewProblemsAndSaysHowManyMore) {
    std::string text = "converter=usb\n";
    for (int i = 0; i < 5000; ++i) text += "mask=1,1 2,x 3,3\n";
    const ZoneFile read = parseZones(text);
    // The full list is kept for the caller; only the message built from it is shortened.
    ASSERT_EQ(read.problems.size(), 5000u);
    const std::string message = problemLines(read.problems);
    EXPECT_LT(message.size(), 1000u);
    EXPECT_NE(message.find("line 6: mask:"), std::string::npos) << message;
    EXPECT_EQ(message.find("line 7:"), std::string::npos) << message;
    EXPECT_NE(message.find("\r\n... and 4995 more"), std::string::npos) << message;
    // A short list is joined with \r\n, with no closing count and no line end after the last
    // entry.
    EXPECT_EQ(problemLines({"a", "b"}), "a\r\nb");
}

// A value out of range is still a readable one: it is moved to the nearest limit and used, and the
// problem names the value taken. That is why the block is not marked as damaged, in contrast to a
// line that cannot be read.
TEST(ZoneSettings, ValuesOutOfRangeAreClampedAndTold) {
    struct Case {
        const char* name;
        std::string line;
        std::function<bool(const ZoneSettings&)> held;
        std::string told;
    };
    // The offset of twenty nines does not fit in 64 bits. It must end at -255 and neither wrap
    // round nor be refused as no number. In the mask case two points lie off the grid, 300,0 and
    // 300,300; both are clamped, but the mask gives a single problem, which names the first.
    const Case cases[] = {
        {"size above 400 %", "sizeX=900", [](const ZoneSettings& z) { return z.sizeX == 400; },
         "sizeX 900 lies outside 0..400: 400 is used"},
        {"negative size", "sizeY=-3", [](const ZoneSettings& z) { return z.sizeY == 0; },
         "0 is used"},
        {"offset far off", "offsetY=-99999999999999999999",
         [](const ZoneSettings& z) { return z.offsetY == -255; }, "-255 is used"},
        {"rotation above a turn", "rotation=720.5",
         [](const ZoneSettings& z) { return z.rotation == 360; }, "360 is used"},
        {"a corner off the grid", "cornerBottomLeft=-4,300",
         [](const ZoneSettings& z) {
             return z.corners[ZoneSettings::BottomLeft] == ZoneSettings::Point{0, 255};
         },
         "0,255 is used"},
        {"a mask point off the grid", "mask=0,0 300,0 300,300",
         [](const ZoneSettings& z) {
             return z.masks == std::vector<ZoneSettings::Polygon>{{{0, 0}, {255, 0}, {255, 255}}};
         },
         "'300,0' lies outside the grid 0..255"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The key contains brackets and several colons, so this also checks that an IPv6 style
        // name is found again unchanged.
        const ZoneFile read = parseZones("converter=idn:[::1]:7255\n" + c.line + "\n");
        ASSERT_EQ(read.problems.size(), 1u) << problemList(read.problems);
        EXPECT_TRUE(mentions(read.problems, "line 2", c.told)) << problemList(read.problems);
        EXPECT_TRUE(c.held(read.zoneFor("idn:[::1]:7255")));
        EXPECT_TRUE(read.damaged.empty());  // held at a limit is not damage
    }
}

TEST(ZoneSettings, WritingOneConverterKeepsTheOthersBlocksAsTheyWere) {
    MemoryFileSystem files;
    // The parallel port's block, with a comment and a line of a later version, stays as it is;
    // the USB converter's block is replaced, and its second block goes with it.
    const std::string parallelBlock =
        "converter=parallel\nsizeX=90\n# hall A\nlaserType=rgb\nmask=0,0 10,0 10,10\n";
    // Mixes both line endings on purpose: the kept block uses \n and the rest \r\n. A writer that
    // evened them out would change the parallel block and fail the search for it below.
    files.files[kPath] = "# zones\r\nconverter=usb\r\nsizeX=10\r\n" + parallelBlock +
                         "converter=usb\r\nsizeY=10\r\n";
    writeZone(files, kStart, "usb", someZone());
    const std::string text = files.files[kPath];
    // rfind with position 0 can match only at the very start, so this asks whether the text begins
    // with the comment line. That line stands before the first block and belongs to no converter.
    EXPECT_EQ(text.rfind("# zones\r\n", 0), 0u) << text;
    EXPECT_NE(text.find(parallelBlock), std::string::npos) << text;
    EXPECT_EQ(text.find("sizeX=10\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("sizeY=10\r\n"), std::string::npos) << text;

    const ZoneFile read = readZones(files, kStart);
    EXPECT_EQ(read.zoneFor("usb"), someZone());
    EXPECT_EQ(read.zoneFor("parallel").sizeX, 90);
    EXPECT_EQ(read.zoneFor("parallel").masks.size(), 1u);
    // The line that cannot be understood is told on reading but is neither removed by the write
    // nor a reason to refuse it.
    EXPECT_TRUE(mentions(read.problems, "laserType", "is not a field"))
        << problemList(read.problems);

    // A new converter's block is added after the others.
    writeZone(files, kStart, "etherdream:10.0.0.5:7765", otherZone());
    const ZoneFile again = readZones(files, kStart);
    EXPECT_EQ(again.zoneFor("usb"), someZone());
    EXPECT_EQ(again.zoneFor("parallel").sizeX, 90);
    EXPECT_EQ(again.zoneFor("etherdream:10.0.0.5:7765"), otherZone());
    EXPECT_NE(files.files[kPath].find(parallelBlock), std::string::npos);
}

TEST(ZoneSettings, AFileThatCannotBeWrittenIsLeftAsItWas) {
    MemoryFileSystem files;
    files.files[kPath] = "converter=usb\nsizeX=10\n";
    files.readOnly.insert(kPath);
    EXPECT_THROW(writeZone(files, kStart, "usb", someZone()), SystemError);
    EXPECT_EQ(files.files[kPath], "converter=usb\nsizeX=10\n");
    // An empty converter name raises a different error from the failed write, although the file is
    // still read-only here.
    EXPECT_THROW(writeZone(files, kStart, "", someZone()), OperatorError);
}

TEST(ZoneSettings, AFileThatCannotBeReadIsToldAndNeverWrittenOver) {
    // Only reading fails; the rest behaves as in the memory file system. The file can therefore be
    // seen to exist, and a write would go through if writeZone did not stop at the failed read.
    struct UnreadableFiles : MemoryFileSystem {
        std::string readFile(const std::string& p) override {
            throw SystemError("Cannot open \"" + p + "\": Permission denied");
        }
    } files;
    files.files[kPath] = "converter=parallel\nsizeX=10\n";
    ZoneFile read;
    // Reading turns the failure into a problem in the result instead of letting the exception out,
    // whereas writeZone below passes it on as a SystemError.
    ASSERT_NO_THROW(read = readZones(files, kStart));
    EXPECT_TRUE(read.zones.empty());
    ASSERT_EQ(read.problems.size(), 1u);
    EXPECT_TRUE(mentions(read.problems, "could not be read", "Permission denied"))
        << problemList(read.problems);
    EXPECT_EQ(read.damagedEverywhere, read.problems[0]);  // every converter stays dark
    // Writing would lose the parallel port's block: it refuses.
    EXPECT_THROW(writeZone(files, kStart, "usb", someZone()), SystemError);
    EXPECT_EQ(files.files[kPath], "converter=parallel\nsizeX=10\n");
}

TEST(ZoneSettings, OneFieldIsSetFromItsText) {
    struct Case {
        const char* field;
        const char* value;
        bool accepted, clamped;
    };
    // The flag accepted means that the field changes, and clamped that it changes to a limit.
    // "1e3" is refused although it is a number in exponent form, and "yes" counts as a flip value.
    const Case cases[] = {
        {"sizeX", "75", true, false},          {"rotation", "-12.5", true, false},
        {"rotation", "1e3", false, false},     {"flipVertical", "yes", true, false},
        {"cornerTopLeft", "3,4", true, false}, {"mask", "1,1 5,1 5,5", true, false},
        {"offsetX", "300", true, true},        {"nonsense", "1", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.value);
        ZoneSettings z;
        // Starts as true so that the cases without clamping prove that the call itself sets it to
        // false.
        bool clamped = true;
        const std::string problem = setZoneField(z, c.field, c.value, clamped);
        // An empty answer means taken exactly as given. A clamped value such as offsetX 300 is set
        // and still returns a text, so the text alone does not tell a caller that the field was
        // refused.
        EXPECT_EQ(problem.empty(), c.accepted && !c.clamped) << problem;
        EXPECT_EQ(clamped, c.clamped);
        // A refused value must leave the zone untouched. The accepted values in the table all
        // differ from the defaults, otherwise this comparison could not tell the two apart.
        EXPECT_EQ(z == ZoneSettings{}, !c.accepted);
    }
    ZoneSettings z = someZone();
    bool clamped = false;
    // "none" empties the list; someZone() brings two masks, so there is something to remove.
    EXPECT_EQ(setZoneField(z, "mask", "none", clamped), "");
    EXPECT_TRUE(z.masks.empty());
    // Each of the four corners counts as a field of its own, and so does mask. The word converter
    // starts a block and is not a field, so it cannot be set this way.
    EXPECT_EQ(zoneFieldNames().size(), 12u);
    EXPECT_TRUE(isZoneField("cornerBottomRight"));
    EXPECT_FALSE(isZoneField("converter"));
}

TEST(ZoneSettings, AnyTextIsReadWithoutACrash) {
    // The seed is fixed and the sequence of mt19937 is laid down by the C++ standard, so a failing
    // round fails again on the next run.
    std::mt19937 random(7);
    const std::string pieces[] = {"converter=usb\n",
                                  "sizeX=",
                                  "mask=",
                                  "1,2 ",
                                  "-",
                                  "999999",
                                  "\r\n",
                                  "=",
                                  ",",
                                  " ",
                                  "\x00",
                                  "cornerTopLeft=",
                                  "rotation=",
                                  ".",
                                  "e"};
    for (int round = 0; round < 500; ++round) {
        std::string text;
        const int n = static_cast<int>(random() % 40);
        for (int i = 0; i < n; ++i) {
            // About a quarter of the steps add a raw byte and the rest a piece of real syntax.
            // Bytes alone would seldom form a known key, and the code that reads values would
            // hardly be reached.
            if (random() % 4 == 0)
                text += static_cast<char>(random() % 256);
            else
                text += pieces[random() % std::size(pieces)];
        }
        ZoneFile read;
        ASSERT_NO_THROW(read = parseZones(text)) << text;
        for (const auto& [key, zone] : read.zones) {
            ProjectionZone pz;
            // Passes each zone through ProjectionZone and compares what comes back. A value that
            // had to be altered there would show that the reader let it through outside its range.
            pz.set(zone);
            EXPECT_EQ(pz.settings(), zone) << "what the file gives lies within the ranges";
        }
    }
}

TEST(ZoneSettings, AMaskCutShortDamagesItsBlock) {
    struct Case {
        const char* name;
        std::string text;
        std::string told;  // empty: read whole, undamaged
    };
    const std::string head = "converter=parallel\r\nsizeX=50\r\n";
    const Case cases[] = {
        {"the file ends inside a mask's last point", head + "mask=0,0 255,0 255,2",
         "ends the file without its line end, so the mask may have been cut short"},
        {"the same without the carriage return's line feed", head + "mask=0,0 255,0 255,2\r",
         "may have been cut short"},
        {"the last point lacks its y", head + "mask=0,0 255,0 255,\r\n", "'255,' is not a point"},
        {"the last point lacks its y, at the file's end", head + "mask=0,0 255,0 255,",
         "'255,' is not a point"},
        {"the same mask with its line end", head + "mask=0,0 255,0 255,2\r\n", ""},
        {"no masks, at the file's end", head + "mask=none", ""},
        {"another field at the file's end", "converter=parallel\r\nmask=0,0 9,0 9,9\r\nsizeX=50",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ZoneFile read = parseZones(c.text);
        if (c.told.empty()) {
            EXPECT_TRUE(read.damaged.empty()) << problemList(read.problems);
            EXPECT_EQ(read.zoneFor("parallel").sizeX, 50);
            continue;
        }
        ASSERT_EQ(read.damaged.count("parallel"), 1u) << problemList(read.problems);
        EXPECT_TRUE(mentions(read.problems, "3.1-zones.dat line 3", c.told))
            << problemList(read.problems);
        EXPECT_TRUE(read.zoneFor("parallel").masks.empty());
    }
}

// Writing another converter's zone into a file cut short keeps the cut line damaged: ending it
// would read it next time as a smaller mask, and the beam would light where it was masked.
// Writing the damaged converter's own zone replaces its block, and so mends it.
TEST(ZoneSettings, AZoneWrittenIntoAFileCutShortKeepsTheCutMaskDamaged) {
    const std::string cut =
        "converter=usb\r\nsizeX=70\r\n\r\nconverter=parallel\r\nsizeX=50\r\n"
        "mask=0,0 255,0 255,2";
    struct Case {
        const char* name;
        std::string text;
        const char* key;  // the zone written
        bool parallelDamaged;
    };
    const Case cases[] = {
        {"an earlier block rewritten", cut, "usb", true},
        {"a new block added", cut, "idn:10.0.0.6:7255", true},
        {"the damaged block itself rewritten", cut, "parallel", false},
        {"a new block after a cut tail outside every block", "sizeX=50", "usb", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZoneSettings written;
        written.sizeX = 30;
        const std::string text = replaceZoneBlock(c.text, c.key, written);
        const ZoneFile read = parseZones(text);
        EXPECT_EQ(read.zoneFor(c.key).sizeX, 30) << text;
        EXPECT_EQ(read.damaged.count("parallel"), c.parallelDamaged ? 1u : 0u) << text;
        if (std::string(c.key) != "parallel") {
            EXPECT_TRUE(read.zoneFor("parallel").masks.empty());
        }
        if (std::string(c.key) != "usb" && c.text == cut) {
            EXPECT_EQ(read.zoneFor("usb").sizeX, 70);
        }
    }
    // A tail outside every block damages every zone, ended or not.
    EXPECT_FALSE(parseZones(replaceZoneBlock("sizeX=50", "usb", {})).damagedEverywhere.empty());
}
