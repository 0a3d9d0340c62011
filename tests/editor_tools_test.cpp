// Drawing with the mouse: snapping, the Lines tool with interpolation, the Circle tool, Undo
// and the background bitmap.
#include <gtest/gtest.h>

#include "SimRig.h"
#include "show/PointRecord.h"

using namespace lumivex;
using namespace lumivex::test;

namespace {
// Decodes a picture line into its coordinates in stored order and leaves the colour out. An empty
// line gives an empty vector.
std::vector<std::pair<int, int>> points(const std::string& line) {
    std::vector<std::pair<int, int>> out;
    for (int k = 0; k < pointCount(line); ++k) {
        auto r = decodeRecord(line, k);
        out.push_back({r.x, r.y});
    }
    return out;
}
// Starts from a new, empty show. pic looks up the picture at sb1's position on each call and
// returns a reference into the document, so copy it if it must outlive the next edit. Button 1
// draws in the chosen colour and 2 adds a blank point.
struct Editor : SimRig {
    Editor() { app->showFiles.Neu1Click(); }
    const std::string& pic() { return doc().picture(form().sb1.position()); }
    void click(int x, int y, int button = 1) { app->i1MouseDown(x, y, button); }
};
}  // namespace

// With a snap grid of 16, x 250 rounds to 256 and is clamped to 255 (FF), while y 7 rounds down to
// 0. A record is three hex bytes, colour, x and y, so the white point reads 0E FF 00.
TEST(EditorTools, SnappedClickNearTheEdgeIsClampedInTheLastColour) {
    Editor e;
    e.form().rb14.click();  // white becomes the last colour
    e.click(250, 7, 2);     // a blank point first
    e.click(250, 7, 1);
    EXPECT_EQ(e.pic(),
              "01FF00"
              "0EFF00");
    EXPECT_EQ(e.doc().line(2), "2");
    EXPECT_EQ(e.form().Panel29.caption(), "2");
    EXPECT_TRUE(e.form().rb14.checked());
}

// The first click stores one record. The second adds seven points in steps of (8, 2) and then its
// own corner twice, which makes ten.
TEST(EditorTools, InterpolationAddsEvenlySpacedPointsThenCornerPoints) {
    Editor e;
    e.form().cb39.setChecked(true);
    e.click(0, 0);
    e.click(64, 16);
    EXPECT_EQ(points(e.pic()), (std::vector<std::pair<int, int>>{{0, 0},
                                                                 {8, 2},
                                                                 {16, 4},
                                                                 {24, 6},
                                                                 {32, 8},
                                                                 {40, 10},
                                                                 {48, 12},
                                                                 {56, 14},
                                                                 {64, 16},
                                                                 {64, 16}}));
    // Snapping off, a click 3 pixels away: no interpolated points, only the corner points.
    e.form().cb1.setChecked(false);
    // Without snapping, x stays 67 where the grid would pull it back to 64. The two corner records
    // take the count from 10 to 12.
    e.click(67, 16);
    EXPECT_EQ(pointCount(e.pic()), 12);
}

TEST(EditorTools, CircleOf41PointsWithBlankLeadIn) {
    Editor e;
    e.form().rb10.click();
    EXPECT_EQ(e.form().Label57.caption(), "Click Circle-Center");
    e.click(128, 128);
    EXPECT_EQ(e.form().Label57.caption(), "Click Radius");
    EXPECT_TRUE(e.pic().empty());
    e.click(128, 176);
    const std::string line = e.pic();
    // Eighteen characters are three records of blank (01) at x 80 and y AF in hex, which is 128
    // and 175: the beam reaches the start of the circle dark.
    EXPECT_EQ(line.substr(0, 18), "0180AF0180AF0180AF");
    const auto p = points(line);
    ASSERT_EQ(p.size(), 43u);  // three blank records, then points 1 to 40
    EXPECT_EQ(p[0], std::make_pair(128, 175));
    // The extremes lie 47 from the centre, although the radius click was 48 away: 128 + 47 = 175
    // and 128 - 47 = 81.
    EXPECT_NE(std::find(p.begin(), p.end(), std::make_pair(175, 127)), p.end());
    EXPECT_NE(std::find(p.begin(), p.end(), std::make_pair(126, 81)), p.end());
    EXPECT_EQ(p.back(), std::make_pair(132, 175));
    EXPECT_TRUE(e.form().rb9.checked());
    EXPECT_EQ(e.doc().line(0), "150");
    e.form().Button3.click();  // Undo removes one point
    EXPECT_EQ(pointCount(e.pic()), 42);
}

// With the centre in the corner, much of the circle falls at negative coordinates, which are
// stored as 0 and blanked. The loop skips points on either axis, since those may be clamped ones,
// and requires red for the rest.
TEST(EditorTools, CircleOverTheEdgeIsBlankedAndClamped) {
    Editor e;
    e.form().rb10.click();
    e.click(0, 0);
    e.click(0, 64);
    for (int k = 0; k < pointCount(e.pic()); ++k) {
        auto r = decodeRecord(e.pic(), k);
        if (r.x == 0 || r.y == 0) continue;
        EXPECT_EQ(r.colour, 2);
    }
    EXPECT_NE(e.pic().find("010000"), std::string::npos);
}

// The right click stores a blank without changing the selected green, so the next left click
// writes code 04. The third Undo meets an empty picture and must leave it so.
TEST(EditorTools, RightThenLeftKeepsTheChosenColourAndUndoStopsAtEmpty) {
    Editor e;
    e.form().rb3.click();  // green
    e.click(16, 16, 2);
    e.click(32, 32, 1);
    EXPECT_EQ(e.pic(),
              "011010"
              "042020");
    e.form().Button3.click();
    e.form().Button3.click();
    e.form().Button3.click();
    EXPECT_TRUE(e.pic().empty());
}

// The click arrives at 10, while output runs until 20, so the picture set up beforehand must come
// through unchanged.
TEST(EditorTools, ClicksDuringOutputChangeNothing) {
    Editor e;
    e.doc().setLine(21, "021010");
    e.after(10, [&] { e.click(100, 100); });
    e.startAndStopAfter(20);
    EXPECT_EQ(e.pic(), "021010");
}

TEST(EditorTools, LoadImageRejectsAnInvalidBitmapAndShowsAValidOne) {
    Editor e;
    e.files.files["/bad.bmp"] = "not a bitmap";
    e.dialogs.queueOpen("/bad.bmp");
    // guarded turns the load failure into a dialog message, which is what the next line reads.
    e.app->guarded([&] { e.form().Button4.click(); });
    EXPECT_EQ(e.dialogs.messages.back(), "Bitmap image is not valid");
    EXPECT_FALSE(e.app->editorTools.editor.backgroundFlag);

    // A 2 x 1 bitmap of 24 bits: a blue and a red pixel.
    std::string bmp = "BM";
    // Appends v in n bytes, lowest byte first. Bytes from the fifth on are written as 0 without
    // shifting, because shifting a 32-bit value by 32 or more is undefined.
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            bmp.push_back(static_cast<char>(i < 4 ? (v >> (8 * i)) & 0xFF : 0));
    };
    // The file size of 62 is the 54 header bytes plus 8 pixel bytes. The pixels start at offset
    // 54, and the last call fills four unused header fields.
    put(62, 4), put(0, 4), put(54, 4), put(40, 4), put(2, 4), put(1, 4), put(1, 2), put(24, 2),
        put(0, 4), put(8, 4), put(0, 16);
    // The length is given because the data contains zero bytes. Pixels are stored blue, green,
    // red, and the 6-byte row is padded to 8.
    bmp += std::string("\xFF\x00\x00\x00\x00\xFF\x00\x00", 8);
    e.files.files["/ok.bmp"] = bmp;
    e.dialogs.queueOpen("/ok.bmp");
    e.canvas.calls.clear();
    e.form().Button4.click();
    EXPECT_TRUE(e.app->editorTools.editor.backgroundFlag);
    EXPECT_EQ(e.canvas.calls.at(0), "stretch 2x1 0 0 256 256");
    EXPECT_EQ(e.app->editorTools.editor.background.pixels[0], (Rgb{0, 0, 255}));
    e.form().Button5.click();
    EXPECT_FALSE(e.app->editorTools.editor.backgroundFlag);
}

// The display shows the raw mouse position: snapping would have turned 12 into 16.
TEST(EditorTools, MousePositionDisplay) {
    Editor e;
    e.app->i1MouseMove(12, 250);
    EXPECT_EQ(e.form().Panel5.caption(), "12 / 250");
}
