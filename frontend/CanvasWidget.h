#pragma once
// The editor canvas i1 on screen: shows the raster canvas the program draws into, and passes
// the mouse on.
#include <QImage>
#include <QWidget>
#include <functional>

namespace lumivex {

class RasterCanvas;

class CanvasWidget : public QWidget {
    Q_OBJECT
public:
    CanvasWidget(RasterCanvas& canvas, QWidget* parent);
    // Repaints when the program has drawn into the canvas since the last paint. The event loop
    // calls it before it sleeps and, while it runs without sleeping, about 30 times a second, so
    // the canvas needs no timer of its own to wake an idle program.
    void refresh();
    std::function<void(int x, int y, int button)> mouseDown;  // button: 0 none, 1 left, 2 right
    std::function<void(int x, int y)> mouseMove;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    RasterCanvas& canvas_;
    unsigned long long shown_ = ~0ull;
    QImage image_;  // the last picture shown, kept for the next (the preview repaints often)
};

}  // namespace lumivex
