// The show document, point records, the header forms and the .mot text format.
#include <gtest/gtest.h>

#include "platform/Errors.h"
#include "platform/Numbers.h"
#include "show/PointRecord.h"
#include "show/ShowDocument.h"
#include "show/ShowHeader.h"
#include "show/TextLines.h"

using namespace lumivex;

TEST(ShowDocument, KeepsExactlyItsLinesAndNamesTheMissingLine) {
    ShowDocument doc;
    doc.clearAndFill(150);
    EXPECT_EQ(doc.count(), 150);
    doc.setLine(149, "x");
    try {
        doc.setLine(150, "y");
        FAIL();
    } catch (const IndexError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (150)");
    }
    EXPECT_THROW(doc.line(-1), IndexError);
    EXPECT_EQ(doc.count(), 150);
    EXPECT_EQ(ShowDocument::pictureLine(1), 21);
    EXPECT_EQ(ShowDocument::pictureLine(100), 120);
}

TEST(ShowDocument, InsertAndDeleteShiftLaterLines) {
    ShowDocument doc;
    doc.assign({"h", "p1", "p2", "p3"});
    // The insert puts an empty line at index 2 and moves p2 to index 3; the delete at the same
    // index undoes it exactly.
    doc.insertLine(2);
    EXPECT_EQ(doc.lines(), (std::vector<std::string>{"h", "p1", "", "p2", "p3"}));
    doc.deleteLine(2);
    EXPECT_EQ(doc.lines(), (std::vector<std::string>{"h", "p1", "p2", "p3"}));
    // Four lines are left, so 4 is one past the last valid index.
    EXPECT_THROW(doc.deleteLine(4), IndexError);
}

TEST(PointRecord, DecodesEitherCaseAndEncodesUpperCase) {
    // A record is six hex digits, three fields of two. Record 0 is 0a 10 ff, read as 10, 16, 255;
    // record 1 starts at character 6 with 02 10 20, read as 2, 16, 32.
    const std::string line = "0a10ff021020";
    EXPECT_EQ(decodeRecord(line, 0), (PointRecord{10, 16, 255}));
    EXPECT_EQ(decodeRecord(line, 1), (PointRecord{2, 16, 32}));
    EXPECT_EQ(encodeRecord(2, 16, 32), "021020");
    EXPECT_EQ(encodeRecord(1, 255, 0), "01FF00");
    EXPECT_EQ(encodeRecord(10, 16, 255), "0A10FF");
    std::string p;
    appendRecord(p, 14, 1, 2);
    appendRecord(p, 6, 3, 4);
    // Removing a record drops the last six characters, so 0E0102060304 becomes 0E0102.
    removeLastRecord(p);
    EXPECT_EQ(p, "0E0102");
}

TEST(PointRecord, CountsWholeRecordsOnly) {
    EXPECT_EQ(pointCount(""), 0);
    EXPECT_EQ(pointCount(std::string(60, '0')), 10);
    // 13 characters make two records with one digit over. Record 2 would need characters 12 to 17,
    // so decoding it throws instead of using the stray digit.
    EXPECT_EQ(pointCount(std::string(13, '0')), 2);
    EXPECT_FALSE(hasRecord(std::string(13, '0'), 2));
    EXPECT_THROW(decodeRecord(std::string(13, '0'), 2), IndexError);
}

TEST(PointRecord, ANonHexFieldIsAConversionErrorQuotingIt) {
    try {
        // The fields are 02, G0 and 20. The error quotes just the failing field, not the whole
        // record.
        decodeRecord("02G020", 0);
        FAIL();
    } catch (const ConversionError& e) {
        EXPECT_STREQ(e.what(), "'G0' is not a valid integer value");
    }
}

TEST(Numbers, RoundHalfEven) {
    // A tie goes to the even neighbour: 2.5 gives 2, but 937.5 gives 938 because 937 is odd. The
    // ties are exact in binary, so they do reach the tie rule; 2.4999 and 2.5001 lie just beside
    // one and go to the nearest number.
    const std::pair<double, long long> cases[] = {
        {0.5, 0},       {1.5, 2},       {2.5, 2},    {-0.5, 0},   {-1.5, -2}, {191.5, 192},
        {1000.5, 1000}, {1001.5, 1002}, {2.4999, 2}, {2.5001, 3}, {-2.6, -3}, {937.5, 938}};
    for (auto [v, want] : cases) EXPECT_EQ(roundHalfEven(v), want) << v;
}

TEST(Numbers, ParseIntegerAcceptsWhatTheFilesHoldAndQuotesTheRest) {
    EXPECT_EQ(parseInteger("150"), 150);
    // A leading blank is accepted, while the trailing one in "12 " below is refused.
    EXPECT_EQ(parseInteger(" 12"), 12);
    EXPECT_EQ(parseInteger("-7"), -7);
    EXPECT_EQ(parseInteger("2147483647"), 2147483647);
    // The smallest int is written as a subtraction because 2147483648 does not fit an int literal.
    EXPECT_EQ(parseInteger("-2147483648"), -2147483647 - 1);
    // Only decimal numbers: hexadecimal forms are texts like any other.
    for (const char* bad : {"", " ", "12x", "1 2", "12 ", "x", "99999999999", "2147483648", "$FF",
                            "$10", "0x20", "0X1F", "-", "+"}) {
        SCOPED_TRACE(bad);
        try {
            parseInteger(bad);
            FAIL() << bad;
        } catch (const ConversionError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "'" + std::string(bad) + "' is not a valid integer value");
        }
    }
}

TEST(ShowHeader, EffectLineFlagsAndPumping) {
    // A flag is the character at its position, so 1001000000 sets flags 0 and 3. The pumping
    // number follows the ten characters and a blank.
    EXPECT_TRUE(effectFlag("1001000000 12", 0));
    EXPECT_FALSE(effectFlag("1001000000 12", 1));
    EXPECT_TRUE(effectFlag("1001000000 12", 3));
    EXPECT_FALSE(effectFlag("10", 3));             // a short line clears the box
    EXPECT_EQ(pumpingValue("0000999999 12"), 12);  // reserved characters are never read
    EXPECT_EQ(pumpingValue("0000000000 30"), 30);
    // The text ends before the number, and that is an error, whereas a missing flag simply reads
    // as clear.
    EXPECT_THROW(pumpingValue("0000"), ConversionError);
    // The four flags give 1010, the six reserved places are filled with zeros, then come a blank
    // and the number.
    EXPECT_EQ(effectLine(effectFlags(true, false, true, false), 7), "1010000000 7");
}

TEST(ShowHeader, BankSwitchLine) {
    // The value 2 to the power n - 1 selects switch n, so 16 gives 5; nullopt means the text
    // selects none. Converting the text to a number first would change results: "1280" gives 8
    // just as "128" does, and "1 " is not taken as 1.
    const std::pair<const char*, std::optional<int>> cases[] = {{"0", 0},
                                                                {"1", 1},
                                                                {"2", 2},
                                                                {"4", 3},
                                                                {"8", 4},
                                                                {"16", 5},
                                                                {"32", 6},
                                                                {"64", 7},
                                                                {"128", 8},
                                                                {"", 0},
                                                                {"100", std::nullopt},
                                                                {"3", std::nullopt},
                                                                {"1280", 8},
                                                                {"1 ", std::nullopt}};
    for (auto [text, want] : cases)
        EXPECT_EQ(bankSwitchFromHeader(text), want) << '"' << text << '"';
}

TEST(TextLines, SplitsOnEveryLineEndAndKeepsEveryOtherByte) {
    std::string bytes = "a\r\nb\rc\nd";
    // The length is passed because the first byte is zero and would otherwise end the string at
    // once.
    bytes += std::string("\x00\x7f\x80\xff", 4);
    bytes += "\r\n\r\n\n";
    const auto lines = splitLines(bytes);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[3], std::string("d\x00\x7f\x80\xff", 5));
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], "");
    // Joining writes CR LF after each line, the last one included, so mixed line ends come back
    // uniform.
    EXPECT_EQ(joinLines(lines), std::string("a\r\nb\r\nc\r\nd\x00\x7f\x80\xff\r\n\r\n\r\n", 20));
    EXPECT_TRUE(splitLines("").empty());
    EXPECT_EQ(splitLines("last"), (std::vector<std::string>{"last"}));
    // The first CR ends one empty line; the second belongs to the LF and ends another.
    EXPECT_EQ(splitLines("\r\r\n"), (std::vector<std::string>{"", ""}));
}

// Loading damaged show files: each loads or stops with a clear error; none crashes.
#include "SimRig.h"

TEST(ShowLoad, DamagedFilesLoadOrReportAnError) {
    using lumivex::test::SimRig;
    auto header = SimRig::showLines({"021010"});
    auto file = [](std::vector<std::string> lines) { return joinLines(lines); };
    std::string random;
    uint32_t seed = 1;
    // The seed is fixed and the arithmetic wraps at 32 bits, so each run loads the same 5000
    // bytes.
    for (int i = 0; i < 5000; ++i)
        random.push_back(static_cast<char>((seed = seed * 134775813u + 1) >> 24));
    auto badHeader = header;
    badHeader[0] = "15x";
    auto badRecord = header;
    badRecord[21] = "0210100G1020";
    auto hugeLine = header;
    // 'A' is a hex digit, so the line holds 1,747,626 whole records and four characters over, and
    // has to load.
    hugeLine[21] = std::string(10 * 1024 * 1024, 'A');
    struct Case {
        const char* what;
        std::string bytes;
        std::string message;  // empty: loads without an error
    };
    const Case cases[] = {
        {"good", file(header), ""},
        // Each message names the file and the line after the error's own text.
        {"header not a number", file(badHeader),
         "'15x' is not a valid integer value\r\n(/x.mot, line 1)"},
        {"record not hex", file(badRecord),
         "'0G' is not a valid integer value\r\n(/x.mot, line 22)"},
        {"20 lines", file(std::vector<std::string>(header.begin(), header.begin() + 20)),
         "List index out of bounds (21)\r\n(/x.mot, line 22)"},
        {"no line ends", "150", "List index out of bounds (1)\r\n(/x.mot, line 2)"},
        {"empty", "", "List index out of bounds (0)\r\n(/x.mot, line 1)"},
        {"10 MB line", file(hugeLine), ""},
        {"random bytes", random, "*"},
    };
    for (const auto& c : cases) {
        SimRig rig;
        rig.files.files["/x.mot"] = c.bytes;
        // guarded turns an exception into a dialog message, which is what the cases compare.
        rig.app->guarded([&] { rig.app->shows.LoadShowFile("/x.mot"); });
        if (c.message.empty()) {
            EXPECT_TRUE(rig.dialogs.messages.empty()) << c.what;
        } else {
            ASSERT_EQ(rig.dialogs.messages.size(), 1u) << c.what;
            // A star accepts any wording, as long as exactly one message was shown.
            if (c.message != "*") {
                EXPECT_EQ(rig.dialogs.messages[0], c.message) << c.what;
            }
        }
        // The document holds the file's lines whatever happened after reading them.
        EXPECT_EQ(rig.doc().lines(), splitLines(c.bytes)) << c.what;
    }
}

TEST(ShowLoad, MixedLineEndsAndHighBytesSaveBackByteForByte) {
    using lumivex::test::SimRig;
    SimRig rig;
    std::string bytes = "150\r\n7\r0\n100\r\n";
    bytes += std::string("caf\xe9 \x80\xff\x01", 8) + "\n";
    rig.files.files["/mixed.mot"] = bytes;
    rig.app->shows.readShow("/mixed.mot");
    EXPECT_EQ(rig.doc().count(), 5);
    rig.files.writeFileSafely("/out.mot", joinLines(rig.doc().lines()));
    // The bytes inside the lines survive unchanged, but the lone CR and lone LF ends are saved as
    // CR LF: 5 + 3 + 3 + 5 + 10 = 26 bytes.
    EXPECT_EQ(rig.files.files["/out.mot"],
              std::string("150\r\n7\r\n0\r\n100\r\ncaf\xe9 \x80\xff\x01\r\n", 26));
}
