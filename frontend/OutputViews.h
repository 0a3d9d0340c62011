#pragma once
// The outputs as their projectors draw them: a window of laser displays, one tile for each
// output beside the port menu's choice, each fed the points its converter receives (after the
// output's own zone), so that the operator sees what every projector draws. A tile is made when
// its output's first point comes, and the tiles are laid out in a square grid in the order the
// outputs first played; the window shows itself then, titled "Laser displays", below the main
// window's output strip (Start, Stop, BLACKOUT stay uncovered at every screen size) at the
// bottom right of the main window, where its own laser display is docked.
//
// Fed from the beam tap (setTap), each tile draws its output's channel at the screen's rate on a
// thread of its own, and a tile is made when its output's channel first appears.
#include <QPointer>
#include <QWidget>
#include <map>
#include <string>
#include <vector>

#include "frontend/LaserDisplayWidget.h"

class QGridLayout;
class QGroupBox;

namespace lumivex {

class BeamTap;

class OutputViews : public QWidget {
    Q_OBJECT
public:
    explicit OutputViews(QWidget* parent = nullptr);

    // A point of the named output (x, y 0..255, y downwards).
    void point(const std::string& output, int x, int y, QColor colour, bool lit);
    // The tile of an output, or nullptr before its first point.
    LaserDisplayWidget* view(const std::string& output) const;
    // The tile of an output, made (and the window opened) when it has none yet: its zone is
    // edited there before the output has played.
    LaserDisplayWidget* tile(const std::string& output) { return tileFor(output); }
    int tiles() const { return static_cast<int>(views_.size()); }
    // The tiles draw the outputs' channels of the tap (nullptr: the points handed over).
    void setTap(BeamTap* tap);
    // The event loop's refresh: makes the tiles of outputs new in the tap and wakes each tile.
    void wake();
    // The widget the window never covers when it opens (the main window's output strip).
    void keepClearOf(QWidget* strip) { keepClear_ = strip; }

    // Where the window opens (its frame, title bar included): within area (the main window),
    // below keepClear (the strip) by a margin, at area's bottom right, at most wanted in size.
    static QRect placement(const QRect& area, const QRect& keepClear, QSize wanted);

private:
    LaserDisplayWidget* tileFor(const std::string& output);
    // Opens the window at its placement, and moves it down should the window manager's frame
    // prove taller than allowed for.
    void openClear();

    QGridLayout* grid_;
    std::map<std::string, LaserDisplayWidget*> views_;
    std::vector<QGroupBox*> boxes_;  // in the order the outputs first played
    QPointer<QWidget> keepClear_;
    BeamTap* tap_ = nullptr;
    std::size_t known_ = 0;  // the tap's outputs that have a tile
};

}  // namespace lumivex
