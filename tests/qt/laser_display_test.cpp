// The laser display: the colour that reaches the projector, blanked moves, the fading of the
// beam, and no repaint at all while no point arrives.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <memory>

#include "frontend/LaserDisplayWidget.h"
#include "output/VirtualConverter.h"

using namespace lumivex;

namespace {

class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Lets the event loop run for a while (the display's frame timer fires in it).
void runEvents(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// How long a test waits for a paint or for rest before it fails: far longer than the display
// needs on an idle machine, so that a busy one only makes the test slower.
constexpr int kPatienceMs = 10000;

// Runs events until the display has painted.
bool runUntilPainted(const PaintCounter& counter) {
    QElapsedTimer t;
    t.start();
    while (counter.paints == 0 && t.elapsed() < kPatienceMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return counter.paints > 0;
}

// Runs events until the display rests: no paint for 200 ms and as many rounds of event
// processing (so that a paint already asked for has been delivered, however late).
bool runUntilResting(const PaintCounter& counter) {
    QElapsedTimer t, quiet;
    t.start();
    quiet.start();
    int seen = counter.paints, rounds = 0;
    while (t.elapsed() < kPatienceMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (counter.paints != seen) {
            seen = counter.paints;
            rounds = 0;
            quiet.restart();
        } else if (++rounds >= 200 && quiet.elapsed() >= 200) {
            return true;
        }
    }
    return false;
}

BeamPoint normalPoint(int x, int y, int blankLine) {
    BeamPoint p;
    p.x = x;
    p.y = y;
    p.blankLine = blankLine;
    return p;
}

BeamPoint boardPoint(int x, int y, int colour) {
    BeamPoint p = normalPoint(x, y, 0);
    p.switchBoard = true;
    p.colour = colour;
    return p;
}

struct Shade {
    int r, g, b;
};

Shade pixelAt(LaserDisplayWidget& w, int x, int y) {
    const QImage image = w.grab().toImage();
    const QColor c = image.pixelColor(x, y);
    return {c.red(), c.green(), c.blue()};
}

}  // namespace

TEST(LaserDisplay, DrawsTheColourThatReachesTheProjector) {
    enum Expect { Red, Green, Blue, Purple, Aqua, Dark, Faint };
    struct Case {
        const char* name;
        std::function<void(LaserDisplayWidget&)> draw;  // a line at y 64 from x 40 to 216
        Expect expect;
    };
    const auto normal = [](int blankLine, bool inverted) {
        return [=](LaserDisplayWidget& w) {
            w.beam(normalPoint(40, 64, 1), false);
            w.beam(normalPoint(216, 64, blankLine), inverted);
        };
    };
    const auto board = [](int colour, bool inverted) {
        return [=](LaserDisplayWidget& w) {
            w.beam(boardPoint(40, 64, 1), false);
            w.beam(boardPoint(216, 64, colour), inverted);
        };
    };
    const Case cases[] = {
        {"normal wiring: the default beam colour is red", normal(0, false), Red},
        {"normal wiring: blanking line set is dark", normal(1, false), Dark},
        {"normal wiring, inverted inputs: blanking line set is lit", normal(1, true), Red},
        {"normal wiring in a chosen beam colour",
         [&](LaserDisplayWidget& w) {
             w.setBeamColour(QColor(0, 255, 0));
             normal(0, false)(w);
         },
         Green},
        {"normal wiring: a blanked move shown faintly",
         [&](LaserDisplayWidget& w) {
             w.setShowBlanked(true);
             normal(1, false)(w);
         },
         Faint},
        {"Switch-PCB code 4 is green", board(4, false), Green},
        {"Switch-PCB code 8 is blue", board(8, false), Blue},
        {"Switch-PCB code 10 is red and blue", board(10, false), Purple},
        {"Switch-PCB code 1 is dark", board(1, false), Dark},
        {"Switch-PCB code 2 with inverted inputs is green and blue", board(2, true), Aqua},
        {"USB frame in blue",
         [](LaserDisplayWidget& w) {
             const uint8_t frame[16] = {40 * 16 % 256,
                                        40 * 16 / 256,
                                        64 * 16 % 256,
                                        64 * 16 / 256,
                                        0,
                                        0,
                                        0,
                                        0,
                                        static_cast<uint8_t>(216 * 16 % 256),
                                        216 * 16 / 256,
                                        64 * 16 % 256,
                                        64 * 16 / 256,
                                        0,
                                        0,
                                        255,
                                        0};
             w.usbFrame(frame, 16);
         },
         Blue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LaserDisplayWidget w(nullptr, [] { return int64_t{1000}; });
        w.setGlow(false);
        w.resize(256, 256);
        c.draw(w);
        const Shade s = pixelAt(w, 128, 64);
        SCOPED_TRACE(::testing::Message() << "pixel " << s.r << "," << s.g << "," << s.b);
        const auto high = [](int v) { return v > 150; };
        const auto low = [](int v) { return v < 110; };
        switch (c.expect) {
            case Red:
                EXPECT_TRUE(high(s.r) && low(s.g) && low(s.b));
                break;
            case Green:
                EXPECT_TRUE(low(s.r) && high(s.g) && low(s.b));
                break;
            case Blue:
                EXPECT_TRUE(low(s.r) && low(s.g) && high(s.b));
                break;
            case Purple:
                EXPECT_TRUE(high(s.r) && low(s.g) && high(s.b));
                break;
            case Aqua:
                EXPECT_TRUE(low(s.r) && high(s.g) && high(s.b));
                break;
            case Dark:
                EXPECT_TRUE(s.r < 10 && s.g < 10 && s.b < 10);
                break;
            case Faint:
                EXPECT_TRUE(std::max({s.r, s.g, s.b}) >= 10 && std::max({s.r, s.g, s.b}) < 110);
                break;
        }
    }
}

TEST(LaserDisplay, TheBeamFadesAndScalesWithTheWindow) {
    int64_t now = 1000;
    LaserDisplayWidget w(nullptr, [&now] { return now; });
    w.setGlow(false);
    w.resize(512, 300);  // the converter's square: 300 pixels, centred
    w.beam(normalPoint(0, 128, 1), false);
    w.beam(normalPoint(255, 128, 0), false);
    const int left = (512 - 300) / 2, y = 150;
    EXPECT_GT(pixelAt(w, left + 150, y).r, 150);
    EXPECT_GT(pixelAt(w, left + 295, y).r, 150);  // the line spans the square's width
    EXPECT_LT(pixelAt(w, left - 6, y).r, 10);     // and not beyond it
    const int fresh = pixelAt(w, left + 150, y).r;
    now += 40;
    const int faded = pixelAt(w, left + 150, y).r;
    EXPECT_GT(faded, 20);
    EXPECT_LT(faded, fresh - 30);
    now += LaserDisplayWidget::kVisibleMs;
    EXPECT_LT(pixelAt(w, left + 150, y).r, 10);
}

TEST(LaserDisplay, RepaintsOnlyWhilePointsArriveOrFade) {
    int64_t now = 1000;
    LaserDisplayWidget w(nullptr, [&now] { return now; });
    w.resize(256, 256);
    PaintCounter counter;
    w.installEventFilter(&counter);
    w.show();
    ASSERT_TRUE(runUntilPainted(counter)) << "the new window was never painted";
    ASSERT_TRUE(runUntilResting(counter)) << "the display repaints while no point arrives";
    counter.paints = 0;
    runEvents(400);
    EXPECT_EQ(counter.paints, 0) << "the display repaints while no point arrives";

    w.beam(normalPoint(10, 10, 0), false);
    w.beam(normalPoint(200, 200, 0), false);
    EXPECT_TRUE(runUntilPainted(counter)) << "the display did not repaint when points arrived";

    // The points fade out; once dark, the display rests again.
    now += LaserDisplayWidget::kVisibleMs + 1;
    ASSERT_TRUE(runUntilResting(counter))
        << "the display goes on repainting after the beam has faded";
    counter.paints = 0;
    runEvents(400);
    EXPECT_EQ(counter.paints, 0) << "the display goes on repainting after the beam has faded";
    const QImage image = w.grab().toImage();
    EXPECT_LT(qRed(image.pixel(100, 100)), 10) << "the faded beam is still shown";
}

TEST(LaserDisplay, DrawnInTheBackgroundTheWindowShowsTheFinishedPictureAndRestsWhenDark) {
    int64_t now = 1000;
    LaserDisplayWidget w(nullptr, [&now] { return now; });
    w.setBackgroundDrawing(true);
    w.resize(256, 256);
    PaintCounter counter;
    w.installEventFilter(&counter);
    w.show();
    ASSERT_TRUE(runUntilPainted(counter)) << "the new window was never painted";
    w.beam(normalPoint(40, 64, 1), false);
    w.beam(normalPoint(216, 64, 0), false);
    // The window's paint does not draw: until the drawing thread has finished a picture it
    // shows black.
    EXPECT_LT(pixelAt(w, 128, 64).r, 10);
    QElapsedTimer t;
    t.start();
    while (pixelAt(w, 128, 64).r < 150 && t.elapsed() < kPatienceMs) runEvents(20);
    EXPECT_GT(pixelAt(w, 128, 64).r, 150) << "no picture came from the drawing thread";
    // A held clock (a screenshot) is drawn at once, with the strokes of that moment.
    w.beam(normalPoint(40, 192, 1), false);
    w.beam(normalPoint(216, 192, 0), false);
    w.holdTime(true);
    EXPECT_GT(pixelAt(w, 128, 192).r, 150);
    w.holdTime(false);
    // Faded, the display rests.
    now += LaserDisplayWidget::kVisibleMs + 1;
    ASSERT_TRUE(runUntilResting(counter))
        << "the display goes on repainting after the beam has faded";
    counter.paints = 0;
    runEvents(400);
    EXPECT_EQ(counter.paints, 0) << "the display goes on repainting after the beam has faded";
    EXPECT_LT(pixelAt(w, 128, 64).r, 10) << "the faded beam is still shown";
}

TEST(LaserDisplay, ADisplayDrawingInTheBackgroundCanCloseAtAnyMoment) {
    // Closed while a picture is being drawn or about to be taken: nothing outlives the widget.
    for (int round = 0; round < 20; ++round) {
        auto w = std::make_unique<LaserDisplayWidget>();
        w->setBackgroundDrawing(true);
        w->resize(512, 512);
        w->show();
        for (int i = 0; i < 2000; ++i) w->point(i % 256, (i * 7) % 256, QColor(255, 0, 0), true);
        runEvents(round % 5 * 10);
        w.reset();
        runEvents(5);
    }
}
