#pragma once
// The laser display: the beam as the audience sees it on a wall. Every point that reaches the
// converter draws a bright, anti-aliased stroke from the previous one, in the colour that reaches
// the projector, with a soft glow; strokes fade with the persistence of a real scanner's image.
// Blanked moves are dark, or faint when the operator asks to see them. The picture scales to the
// widget. While no point arrives the display does nothing at all: it repaints only while there
// is light to show or to fade out.
//
// Fed from the beam tap (setSource), the display takes the newest frame of its channel at the
// screen's refresh rate on its drawing thread and draws it there whole; the frames before it
// fade out. The window's thread only ticks the timer and copies the finished picture, and a
// frame that shows what the last one showed draws nothing.
#include <QColor>
#include <QImage>
#include <QLineF>
#include <QList>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

#include "frontend/ZoneOverlay.h"

class QPainter;

namespace lumivex {

struct BeamPoint;
class TapChannel;

class LaserDisplayWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 256;  // the converter's coordinates run 0..255
    // nowMs: the clock the strokes fade on (the system's monotonic clock when empty).
    explicit LaserDisplayWidget(QWidget* parent = nullptr, std::function<int64_t()> nowMs = {});
    ~LaserDisplayWidget() override;
    QSize sizeHint() const override { return {512, 512}; }
    QSize minimumSizeHint() const override { return {160, 160}; }

    // A point as the parallel converter latched it. invertedInputs: the laser's blanking and
    // colour inputs are inverted ("Invert Blank"). The normal wiring carries no colour: its lit
    // points show in the beam colour; the Switch-PCB wiring's colour code (2 red, 4 green,
    // 8 blue) gives the colour.
    void beam(const BeamPoint& p, bool invertedInputs);
    // A frame played by the USB converter: 8 bytes a point (X, Y as 12-bit values times 16, then
    // red, green, blue).
    void usbFrame(const uint8_t* bytes, int32_t length);
    // One point at x, y (0..255, y downwards) in the given colour; lit false is a blanked move.
    void point(int x, int y, QColor colour, bool lit);

    // The colour of a converter that carries no colour code (red unless chosen otherwise).
    QColor beamColour() const { return beamColour_; }
    void setBeamColour(const QColor& c);
    // Blanked moves drawn faintly.
    bool showBlanked() const { return showBlanked_; }
    void setShowBlanked(bool on);
    bool glow() const { return glow_; }
    void setGlow(bool on);
    // How long a stroke stays visible after it was drawn, in milliseconds.
    static constexpr int kVisibleMs = 120;
    // Stops the display's clock while on: a picture of the window, whose painting may take longer
    // than a stroke stays visible, shows the beam as it was when the picture was asked for.
    void holdTime(bool on);
    // Draws the pictures on a thread of its own: painting the beam takes milliseconds, and in the
    // window's thread, where the output loop runs, it would hold up the points for as long. The
    // window's paint then only copies the last picture finished (a picture of the held clock is
    // still drawn at once). Off, the default, each paint draws its picture itself.
    void setBackgroundDrawing(bool on);
    // Draws the frames of a beam tap's channel (nullptr: the points handed over, as before).
    // Drawing then happens on the display's own thread.
    void setSource(TapChannel* channel);
    TapChannel* source() const { return source_; }
    // Looks at the channel (cheaply: one atomic load) and starts the display's clock when a new
    // frame is there; the event loop calls it at each refresh.
    void wake();
    // Pictures the drawing thread has finished (for tests: frames do get drawn, and not again
    // while nothing changed).
    long picturesDrawn() const;

    // Editing a projection zone: the zone is drawn over the picture (ZoneOverlay), and the left
    // mouse button drags its keystone corners and mask points; each move is told to
    // onZoneDragged with the whole zone as it now is. setZone while a drag goes on keeps the
    // drag. endZoneEditing removes the overlay.
    void editZone(const ZoneSettings& zone);
    void endZoneEditing();
    bool editingZone() const { return overlay_ != nullptr; }
    // The zone the overlay shows (the identity zone when none is edited).
    ZoneSettings editedZone() const;
    std::function<void(const ZoneSettings&)> onZoneDragged;
    // Where grid point (x, y) lies on the widget, and which grid point lies under a widget point.
    QPointF toWidget(QPointF grid) const;
    QPointF toGrid(QPointF widget) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    struct Stroke {
        float x0, y0, x1, y1;
        QRgb colour;
        bool lit;
        int64_t ms;
    };
    // The strokes of one paint, drawn together by colour and step of brightness.
    struct GroupKey {
        QRgb colour;
        bool lit;
        int level;
        bool operator<(const GroupKey& o) const {
            return std::tie(colour, lit, level) < std::tie(o.colour, o.lit, o.level);
        }
    };
    using StrokeGroups = std::map<GroupKey, QList<QLineF>>;
    // What one picture shows.
    struct Picture {
        std::deque<Stroke> strokes;
        int64_t now;
        QSize size;
        bool showBlanked, glow;
    };
    class Drawer;
    // What the drawing thread needs for a picture of the source's frames.
    struct TapJob {
        TapChannel* channel;
        int64_t now;
        QSize size;
        bool showBlanked, glow;
        QRgb beamColour;
    };
    int64_t now() const { return held_ ? *held_ : nowMs_(); }
    void frame();
    // The frame timer's tick with a source.
    void tapFrame();
    void startTicking();
    // Blanked moves, glow or beam colour changed: the picture is drawn again.
    void optionsChanged();
    void prune(int64_t now);
    // Takes the picture the drawing thread finished, if any, and shows it.
    void takeDrawn();
    // A picture of the given size on the painter, the strokes faded to the moment now.
    static void draw(QPainter& painter, const std::deque<Stroke>& strokes, int64_t now, QSize size,
                     bool showBlanked, bool glow);
    // The halo around the lit strokes, width pixels broad, on the converter's square.
    static void paintGlow(QPainter& painter, const StrokeGroups& paths, const QRectF& square,
                          double width);

    std::function<int64_t()> nowMs_;
    QTimer frameTimer_;
    std::deque<Stroke> strokes_;
    int lastX_ = kSize / 2, lastY_ = kSize / 2;
    QColor beamColour_{255, 0, 0};
    bool showBlanked_ = false;
    bool glow_ = true;
    bool ticking_ = false;
    bool shownLight_ = false;         // the last paint showed strokes
    std::optional<int64_t> held_;     // the time the clock stands at, while held
    std::unique_ptr<Drawer> drawer_;  // while drawing in the background
    QImage drawn_;                    // the last picture it finished
    TapChannel* source_ = nullptr;
    uint64_t askedFor_ = 0;                       // the newest frame number seen by the timer
    bool dirty_ = false;                          // a picture of the source is due anyway
    std::unique_ptr<ZoneOverlay> overlay_;        // while a zone is edited
    std::optional<ZoneOverlay::Handle> dragged_;  // the handle the mouse holds
};

}  // namespace lumivex
