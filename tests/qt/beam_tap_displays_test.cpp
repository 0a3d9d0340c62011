// The displays fed from the beam tap: the laser display and the outputs' tiles draw the frames
// published there on threads of their own, and draw nothing again while nothing changed; the
// canvas's preview goes to the window's sink during a run (no point drawn on the canvas by the
// window thread) and reaches the canvas exactly as if drawn point by point.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <algorithm>
#include <functional>
#include <sstream>

#include "SimRig.h"
#include "WindowRig.h"
#include "editor/CanvasPainter.h"
#include "frontend/CanvasWidget.h"
#include "frontend/LaserDisplayWidget.h"
#include "frontend/OutputViews.h"
#include "output/BeamTap.h"
#include "output/VirtualConverter.h"
#include "platform/RasterCanvas.h"
#include "show/PointRecord.h"

using namespace lumivex;

namespace {

// How long a test waits for a drawing thread before it fails: far longer than it needs on an idle
// machine, so that a busy one only makes the test slower.
constexpr int kPatienceMs = 10000;

bool runUntil(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < kPatienceMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Runs events for a while (the display's ticks happen in it).
void runFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A square's lit outline from (40, 40) to (216, 216), as a pass of the show's grid.
void publishSquare(TapChannel& c, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    const int corners[5][2] = {{40, 40}, {216, 40}, {216, 216}, {40, 216}, {40, 40}};
    c.addGrid(40, 40, 0, 0, 0, 0);
    for (const auto& p : corners) c.addGrid(p[0], p[1], r, g, b, TapPoint::kLit);
    c.publish(20000);
}

bool lit(const QImage& image, QPoint at, QRgb colour) {
    // Near the point (the stroke is a pixel or two wide): the colour's channels bright, and none
    // of the others brighter (light adds up: a stroke drawn over itself turns whitish).
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const QColor c = image.pixelColor(at + QPoint(dx, dy));
            const int have[3] = {c.red(), c.green(), c.blue()};
            const bool want[3] = {qRed(colour) > 0, qGreen(colour) > 0, qBlue(colour) > 0};
            int dimmest = 255, brightestOther = 0;
            for (int k = 0; k < 3; ++k)
                if (want[k])
                    dimmest = std::min(dimmest, have[k]);
                else
                    brightestOther = std::max(brightestOther, have[k]);
            if (dimmest > 150 && brightestOther <= dimmest - 8) return true;
        }
    return false;
}

bool dark(const QImage& image, QPoint at) {
    const QColor c = image.pixelColor(at);
    return c.red() + c.green() + c.blue() < 30;
}

}  // namespace

TEST(BeamTapDisplays, TheLaserDisplayDrawsTheNewestFrameAndNothingWhileNothingChanges) {
    TapChannel channel;
    int64_t nowMs = 1000;
    LaserDisplayWidget display(nullptr, [&nowMs] { return nowMs; });
    display.setGlow(false);
    display.resize(256, 256);
    display.setSource(&channel);
    display.show();
    ASSERT_TRUE(runUntil([&] { return display.picturesDrawn() >= 1; })) << "the first, dark";
    const long dark0 = display.picturesDrawn();

    publishSquare(channel, 0, 255, 0);
    display.wake();
    ASSERT_TRUE(runUntil([&] { return display.picturesDrawn() > dark0; }));
    runFor(50);
    QImage image = display.grab().toImage();
    // The square's edges at their middles (a grid point lies in the middle of its cell).
    for (const QPoint at : {QPoint(128, 40), QPoint(216, 128), QPoint(128, 216), QPoint(40, 128)})
        EXPECT_TRUE(lit(image, at, qRgb(0, 255, 0))) << at.x() << "," << at.y();
    EXPECT_TRUE(dark(image, {128, 128}));
    const long drawn = display.picturesDrawn();

    // The same picture played again and again: taken each time, drawn no more.
    for (int i = 0; i < 5; ++i) {
        publishSquare(channel, 0, 255, 0);
        display.wake();
        runFor(40);
    }
    EXPECT_EQ(display.picturesDrawn(), drawn);

    // A new picture replaces it.
    channel.addGrid(128, 60, 0, 0, 0, 0);
    channel.addGrid(128, 200, 255, 0, 0, TapPoint::kLit);
    channel.publish(20000);
    display.wake();
    ASSERT_TRUE(runUntil([&] { return display.picturesDrawn() > drawn; }));
    runFor(50);
    EXPECT_TRUE(lit(display.grab().toImage(), {128, 128}, qRgb(255, 0, 0)));

    // No new frame for longer than a stroke stays visible: the beam is off, the display goes
    // dark and then rests.
    nowMs += 500;
    ASSERT_TRUE(runUntil([&] {
        const QImage i = display.grab().toImage();
        return dark(i, {128, 128}) && dark(i, {128, 40});
    }));
    const long rested = display.picturesDrawn();
    runFor(200);
    EXPECT_EQ(display.picturesDrawn(), rested);
}

TEST(BeamTapDisplays, APassOfTheParallelPortShowsOnTheDisplayInItsWiringsColours) {
    // The port's bytes of a real pass, latched as the converter hardware does (the window's
    // decoder), to the tap; the pass's end publishes it.
    test::SimRig rig;
    BeamTap tap;
    BeamTap::Installed installed(tap);
    VirtualConverter decoder;
    decoder.onPoint = [&](const BeamPoint& p) { tap.beam().add(tapPoint(p, false)); };
    rig.loadShow({encodeRecord(1, 40, 128) + encodeRecord(2, 216, 128)}, 150, 0);
    std::size_t seen = 0;
    for (int ms = 10; ms <= 200; ms += 10)
        rig.after(ms, [&] {
            for (; seen < rig.port.writes.size(); ++seen)
                decoder.PortOut(rig.port.writes[seen].port, rig.port.writes[seen].value);
        });
    rig.startAndStopAfter(250);
    ASSERT_GT(tap.beam().newest(), 0u) << "the passes' ends published frames";

    LaserDisplayWidget display(nullptr, [] { return int64_t{1000}; });  // the beam stays lit
    display.setGlow(false);
    display.setBeamColour(QColor(0, 0, 255));
    display.resize(256, 256);
    display.setSource(&tap.beam());
    display.show();
    ASSERT_TRUE(runUntil([&] {
        return lit(display.grab().toImage(), {128, 128}, qRgb(0, 0, 255));
    })) << "the normal wiring's lit line, in the beam colour";
}

TEST(BeamTapDisplays, EachOutputsTileDrawsItsOwnChannel) {
    BeamTap tap;
    OutputViews views;
    views.setTap(&tap);
    views.wake();
    EXPECT_EQ(views.tiles(), 0);
    publishSquare(tap.output("left"), 255, 0, 0);
    tap.output("right").addGrid(128, 60, 0, 0, 0, 0);
    tap.output("right").addGrid(128, 200, 0, 0, 255, TapPoint::kLit);
    tap.output("right").publish(20000);
    views.wake();
    ASSERT_EQ(views.tiles(), 2);
    LaserDisplayWidget* left = views.view("left");
    LaserDisplayWidget* right = views.view("right");
    ASSERT_TRUE(left && right);
    EXPECT_EQ(left->source(), &tap.output("left"));
    for (LaserDisplayWidget* d : {left, right}) d->setGlow(false);
    const auto at = [](LaserDisplayWidget* d, QPointF grid) { return d->toWidget(grid).toPoint(); };
    ASSERT_TRUE(runUntil([&] {
        views.wake();
        return lit(left->grab().toImage(), at(left, {128, 40}), qRgb(255, 0, 0)) &&
               lit(right->grab().toImage(), at(right, {128, 128}), qRgb(0, 0, 255));
    }));
    EXPECT_TRUE(dark(left->grab().toImage(), at(left, {128, 128})));
    EXPECT_TRUE(dark(right->grab().toImage(), at(right, {128, 40})));
}

namespace {

// The show of a square with long lines played with the preview on ("Output to Screen"), Every
// Pic on or off; with the window's preview sink or without. During the run, the canvas calls
// made between 100 and 300 ms are counted, and the canvas widget's picture is taken at 300 ms.
struct PreviewRun {
    std::vector<std::string> calls;
    // The calls when, at 300 ms, something else draws on the canvas (as the editor's tools do).
    std::vector<std::string> callsAtCover;
    long callsDuringRun = 0;
    QImage shown;
};

// The canvas a recorded list of calls draws.
RasterCanvas replay(const std::vector<std::string>& calls) {
    RasterCanvas c(258, 258);
    for (const std::string& call : calls) {
        std::istringstream in(call);
        std::string what;
        in >> what;
        const auto rgb = [&in] {
            int r = 0, g = 0, b = 0;
            char comma = 0;
            in >> r >> comma >> g >> comma >> b;
            return Rgb{r, g, b};
        };
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (what == "pen") {
            const Rgb colour = rgb();
            int width = 0;
            if (in >> width)
                c.setPen(colour, width);
            else
                c.setPenColour(colour);
        } else if (what == "brush") {
            c.setBrush(rgb());
        } else if (what == "move" && in >> x1 >> y1) {
            c.moveTo(x1, y1);
        } else if (what == "line" && in >> x1 >> y1) {
            c.lineTo(x1, y1);
        } else if (what == "fill" && in >> x1 >> y1 >> x2 >> y2) {
            c.fillRect(x1, y1, x2, y2);
        } else {
            ADD_FAILURE() << "a call the replay does not know: " << call;
        }
    }
    return c;
}

PreviewRun playWithPreview(bool everyPic, bool sink) {
    BeamTap tap;  // outlives the window that reads it, as the front end's does
    test::WindowRig w;
    if (sink) w.window.readBeamTap(tap);
    test::SimRig& rig = w.rig;
    const int corners[5][2] = {{20, 20}, {230, 20}, {230, 230}, {20, 230}, {20, 20}};
    std::string picture;
    for (const auto& p : corners) picture += encodeRecord(2, p[0], p[1]);
    rig.loadShow({picture}, 150, 0);
    rig.form().cb2.setChecked(true);
    rig.form().cb6.setChecked(everyPic);
    PreviewRun run;
    std::size_t from = 0;
    rig.after(100, [&] { from = rig.canvas.calls.size(); });
    rig.after(300, [&] {
        run.callsDuringRun = static_cast<long>(rig.canvas.calls.size() - from);
        if (sink) {
            // The window's refresh hands the preview to its drawing thread.
            CanvasWidget* canvas = w.window.canvasWidget();
            const long before = canvas->previewPicturesDrawn();
            canvas->refresh();
            runUntil([&] { return canvas->previewPicturesDrawn() > before; });
            runFor(20);
            run.shown = canvas->grab().toImage();
        }
        rig.app->painter.canvas();
        run.callsAtCover = rig.canvas.calls;
    });
    rig.startAndStopAfter(400);
    run.calls = rig.canvas.calls;
    return run;
}

}  // namespace

TEST(BeamTapDisplays, ThePreviewIsNotDrawnPointByPointOnTheWindowThreadAndLandsExactly) {
    for (const bool everyPic : {true, false}) {
        SCOPED_TRACE(everyPic ? "Every Pic on" : "Every Pic off");
        const PreviewRun direct = playWithPreview(everyPic, false);
        const PreviewRun windowed = playWithPreview(everyPic, true);
        if (everyPic) {
            EXPECT_GT(direct.callsDuringRun, 0) << "without the sink: drawn per point";
        }
        EXPECT_EQ(windowed.callsDuringRun, 0) << "the window thread drew on the canvas";
        // Once something else draws (the editor in the middle of a pass, Stop's grid), what the
        // sink held reaches the canvas first: the canvas stands as if the preview had been
        // drawn point by point (its pixels, its pen).
        for (const auto& [a, b] :
             {std::pair{replay(windowed.callsAtCover), replay(direct.callsAtCover)},
              std::pair{replay(windowed.calls), replay(direct.calls)}}) {
            EXPECT_TRUE(a.pixels() == b.pixels());
            EXPECT_EQ(a.pen(), b.pen());
            EXPECT_EQ(a.penWidth(), b.penWidth());
            EXPECT_EQ(a.penX(), b.penX());
            EXPECT_EQ(a.penY(), b.penY());
        }
        EXPECT_NE(windowed.callsAtCover.size(), 0u);
        // The picture the window showed meanwhile: the square's edges in the preview's colour.
        const std::optional<Rgb> red = CanvasPainter::previewColour(2);
        ASSERT_TRUE(red.has_value());
        ASSERT_FALSE(windowed.shown.isNull());
        // (The run stops within a pass: its first edges are there.)
        for (const QPoint at : {QPoint(125, 20), QPoint(230, 125)}) {
            const QColor c = windowed.shown.pixelColor(at);
            EXPECT_EQ(qRgb(c.red(), c.green(), c.blue()), qRgb(red->r, red->g, red->b))
                << at.x() << "," << at.y();
        }
        const QColor inside = windowed.shown.pixelColor(125, 125);
        EXPECT_EQ(qRgb(inside.red(), inside.green(), inside.blue()),
                  qRgb(colours::kFace.r, colours::kFace.g, colours::kFace.b));
    }
}
