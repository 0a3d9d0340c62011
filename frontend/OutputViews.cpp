#include "frontend/OutputViews.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "output/BeamTap.h"

namespace lumivex {

OutputViews::OutputViews(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle("Laser displays");
    grid_ = new QGridLayout(this);
    resize(640, 480);
}

LaserDisplayWidget* OutputViews::view(const std::string& output) const {
    const auto it = views_.find(output);
    return it == views_.end() ? nullptr : it->second;
}

LaserDisplayWidget* OutputViews::tileFor(const std::string& output) {
    if (LaserDisplayWidget* v = view(output)) return v;
    auto* box = new QGroupBox(QString::fromStdString(output), this);
    box->setObjectName(QString::fromStdString("output " + output));
    auto* layout = new QVBoxLayout(box);
    auto* display = new LaserDisplayWidget(box);
    if (tap_) display->setSource(&tap_->output(output));
    layout->addWidget(display);
    boxes_.push_back(box);
    views_[output] = display;
    // A square grid: as many columns as the square root of the tiles, rounded up.
    const int n = static_cast<int>(boxes_.size());
    const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    for (int i = 0; i < n; ++i) {
        grid_->removeWidget(boxes_[static_cast<std::size_t>(i)]);
        grid_->addWidget(boxes_[static_cast<std::size_t>(i)], i / columns, i % columns);
    }
    if (!isVisible()) openClear();
    return display;
}

QRect OutputViews::placement(const QRect& area, const QRect& keepClear, QSize wanted) {
    const int margin = 8;
    const int top = std::max(area.top(), keepClear.bottom() + 1 + margin);
    const int width = std::min(wanted.width(), area.width() - 2 * margin);
    const int height = std::min(wanted.height(), area.bottom() - margin - top + 1);
    return {area.right() - margin - width + 1, area.bottom() - margin - height + 1, width, height};
}

void OutputViews::openClear() {
    QWidget* strip = keepClear_.data();
    if (!strip || !strip->window()->isVisible()) {
        show();
        return;
    }
    QWidget* main = strip->window();
    const QRect stripAt(strip->mapToGlobal(QPoint(0, 0)), strip->size());
    // Grows with the desktop's font, as the main window's layout does.
    const double k = std::max(1.0, fontMetrics().height() / 16.0);
    const QSize wanted(static_cast<int>(640 * k), static_cast<int>(480 * k));
    const QRect frame = placement(main->frameGeometry(), stripAt, wanted);
    // The window manager's title bar and borders lie outside the geometry: they are allowed for
    // with the style's title bar height until the frame is known.
    const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    const int border =
        frameGeometry().width() > width() ? (frameGeometry().width() - width()) / 2 : 0;
    const QRect inner = frame.adjusted(border, title + border, -border, -border);
    resize(inner.size());
    move(frame.topLeft());
    show();
    // Once shown, the frame is known: a window whose frame reaches over the strip moves down
    // and shrinks to the room there is.
    QTimer::singleShot(200, this, [this, strip = QPointer<QWidget>(strip)] {
        if (!strip || !isVisible()) return;
        const QRect at = frameGeometry();
        const int clear = strip->mapToGlobal(QPoint(0, strip->height())).y() + 8;
        if (at.top() >= clear) return;
        const int by = clear - at.top();
        resize(width(), std::max(minimumSizeHint().height(), height() - by));
        move(at.left(), clear);
    });
}

void OutputViews::setTap(BeamTap* tap) {
    tap_ = tap;
    known_ = 0;
    for (auto& [name, view] : views_) view->setSource(tap ? &tap->output(name) : nullptr);
}

void OutputViews::wake() {
    if (!tap_) return;
    if (tap_->outputCount() != known_) {
        const std::vector<TapChannel*> channels = tap_->outputs();
        known_ = channels.size();
        for (TapChannel* c : channels) tileFor(c->name());
    }
    for (auto& [name, view] : views_) view->wake();
}

void OutputViews::point(const std::string& output, int x, int y, QColor colour, bool lit) {
    tileFor(output)->point(x, y, colour, lit);
}

}  // namespace lumivex
