#pragma once
// The editor canvas i1 on screen: shows the raster canvas the program draws into, and passes
// the mouse on.
//
// With a preview channel (setPreview), the output's preview is not drawn into the canvas point
// by point on the window thread: the painter hands its points to the widget's sink
// (PreviewSink), which keeps them in the beam tap's preview channel; at each refresh the widget
// publishes what came since the last one, and a thread of its own draws the preview, with the
// canvas's own drawing rules, into a picture that the widget shows over the canvas. Before
// anything else draws on the canvas the points are drawn into it (PreviewSink::settle).
#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>

namespace lumivex {

class PreviewSink;
class RasterCanvas;
class TapChannel;

class CanvasWidget : public QWidget {
    Q_OBJECT
public:
    CanvasWidget(RasterCanvas& canvas, QWidget* parent);
    ~CanvasWidget() override;
    // Repaints when the program has drawn into the canvas since the last paint. The event loop
    // calls it before it sleeps and, while it runs without sleeping, about 30 times a second, so
    // the canvas needs no timer of its own to wake an idle program.
    void refresh();
    std::function<void(int x, int y, int button)> mouseDown;  // button: 0 none, 1 left, 2 right
    std::function<void(int x, int y)> mouseMove;

    // Draws the preview from the channel on a thread of its own; the sink is what the painter
    // is handed (see CanvasPainter::setPreviewSink). nullptr: no preview of its own.
    void setPreview(TapChannel* channel);
    PreviewSink* previewSink();
    // Pictures of the preview the drawing thread has finished.
    long previewPicturesDrawn() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    class Preview;
    RasterCanvas& canvas_;
    unsigned long long shown_ = ~0ull;
    QImage image_;  // the last picture shown, kept for the next (the preview repaints often)
    std::unique_ptr<Preview> preview_;
    QImage previewImage_;  // the last picture of the preview finished
};

}  // namespace lumivex
