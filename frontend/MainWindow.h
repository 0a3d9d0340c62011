#pragma once
// The main window TForm1: the controls' layout (scaled to the desktop's font, in a scroll area)
// whose widgets mirror the controls of the model, with the menu bar, the canvas and the file
// list; above it a strip that is never scrolled away, with Start, Stop, BLACKOUT, Arm and the
// output state; the laser display docked beside it; a status bar (WindowStatus) with the
// converter, the output state, the point rate and the picture.
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>

#include "frontend/Binding.h"

class QDockWidget;
class QPushButton;

namespace lumivex {

class Application;
class BeamTap;
class RasterCanvas;
class CanvasWidget;
class HelpWindow;
class LaserDisplayWidget;
class OutputViews;
class ProjectionZoneDialog;
class WindowStatus;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(Application& app, RasterCanvas& canvas, Guard guard);
    ~MainWindow() override;
    CanvasWidget* canvasWidget() const { return canvas_; }
    QWidget* pageControl() const { return pages_; }
    LaserDisplayWidget* laserDisplay() const { return display_; }
    QDockWidget* laserDock() const { return dock_; }
    // The help window, once "Hilfe" has opened it.
    HelpWindow* helpWindow() const;
    // The widget holding the controls' layout, and the scroll area around it.
    QWidget* controls() const { return controls_; }
    QWidget* controlsArea() const { return scroll_; }
    // The strip above the scroll area with Start, Stop, BLACKOUT, Arm and the output state.
    QWidget* outputStrip() const { return strip_; }
    // The laser displays of the outputs beside the port menu's choice, made on first use (it
    // opens clear of the output strip with its first tile).
    OutputViews* outputViews();
    // The displays draw from the beam tap at the screen's rate on threads of their own: the
    // laser display the show's beam, the tiles the outputs', the canvas the preview (which the
    // painter then hands to the canvas instead of drawing it).
    void readBeamTap(BeamTap& tap);
    // The event loop's refresh: the canvas repaints what changed, the displays look at the tap.
    void refreshDisplays();

private:
    // "LPT Port -> Projection zone...": the zone of the converter in use, modeless.
    void openProjectionZone();
    // Help -> "Hilfe": the guide of the start directory in the program's own help window.
    void showHelp();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    Application& app_;
    Guard guard_;
    CanvasWidget* canvas_ = nullptr;
    QWidget* pages_ = nullptr;
    QWidget* controls_ = nullptr;
    QWidget* scroll_ = nullptr;
    QWidget* strip_ = nullptr;
    QPushButton* blackout_ = nullptr;
    WindowStatus* status_ = nullptr;
    std::string shownTempoStatus_, shownTimecodeStatus_;  // last told in the status bar
    LaserDisplayWidget* display_ = nullptr;
    QDockWidget* dock_ = nullptr;
    QPointer<ProjectionZoneDialog> zoneDialog_;
    QPointer<HelpWindow> helpWindow_;
    std::unique_ptr<OutputViews> outputViews_;
    BeamTap* tap_ = nullptr;
    bool shown_ = false;
    bool closing_ = false;
};

}  // namespace lumivex
