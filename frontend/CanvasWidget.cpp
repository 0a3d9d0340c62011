/*
 * Copies the raster canvas into an image and paints it, one canvas pixel to one widget pixel, so
 * mouse positions pass on as canvas coordinates.
 */
#include "frontend/CanvasWidget.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include "platform/RasterCanvas.h"

namespace lumivex {

CanvasWidget::CanvasWidget(RasterCanvas& canvas, QWidget* parent)
    : QWidget(parent), canvas_(canvas) {
    setFixedSize(canvas.width(), canvas.height());
    // Without tracking, Qt reports moves only while a button is held.
    setMouseTracking(true);
}

void CanvasWidget::refresh() {
    if (canvas_.revision() != shown_) update();
}

void CanvasWidget::paintEvent(QPaintEvent*) {
    // Noted here and not in refresh, so refresh keeps asking until a paint has really happened.
    shown_ = canvas_.revision();
    const int w = canvas_.width(), h = canvas_.height();
    if (image_.width() != w || image_.height() != h) image_ = QImage(w, h, QImage::Format_RGB32);
    // The pointer runs on across rows, so the pixels must lie row by row without gaps.
    const Rgb* p = canvas_.pixels().data();
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
        for (int x = 0; x < w; ++x, ++p) line[x] = qRgb(p->r, p->g, p->b);
    }
    QPainter(this).drawImage(0, 0, image_);
}

void CanvasWidget::mousePressEvent(QMouseEvent* e) {
    const int button = e->button() == Qt::LeftButton ? 1 : e->button() == Qt::RightButton ? 2 : 0;
    if (mouseDown)
        mouseDown(static_cast<int>(e->position().x()), static_cast<int>(e->position().y()), button);
}

void CanvasWidget::mouseMoveEvent(QMouseEvent* e) {
    if (mouseMove)
        mouseMove(static_cast<int>(e->position().x()), static_cast<int>(e->position().y()));
}

}  // namespace lumivex
