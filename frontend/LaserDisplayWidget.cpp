#include "frontend/LaserDisplayWidget.h"

#include <QImage>
#include <QPainter>

#include "output/LaserDisplay.h"

namespace lumivex {

LaserDisplayWidget::LaserDisplayWidget(LaserDisplay& display, QWidget* parent) : QWidget(parent), display_(display) {
    setWindowTitle("Lumivex - virtual laser");
    setMinimumSize(256, 256);
    connect(&refresh_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    refresh_.start(33);
}

void LaserDisplayWidget::paintEvent(QPaintEvent*) {
    const auto pixels = display_.render();
    QImage image(LaserDisplay::kSize, LaserDisplay::kSize, QImage::Format_RGB32);
    for (int y = 0; y < LaserDisplay::kSize; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < LaserDisplay::kSize; ++x) {
            const Rgb& p = pixels[static_cast<size_t>(y * LaserDisplay::kSize + x)];
            line[x] = qRgb(p.r, p.g, p.b);
        }
    }
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const int side = std::min(width(), height());
    painter.drawImage(QRect((width() - side) / 2, (height() - side) / 2, side, side), image);
}

}  // namespace lumivex
