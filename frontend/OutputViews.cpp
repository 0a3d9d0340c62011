/*
 * Sorts incoming points by output name onto laser displays: point() asks tileFor() for the tile,
 * which on a name not met before builds one, lays the whole grid out again and shows the window if
 * it is hidden.
 */
#include "frontend/OutputViews.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QVBoxLayout>
#include <cmath>

namespace lumivex {

OutputViews::OutputViews(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle("Outputs");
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
    layout->addWidget(display);
    boxes_.push_back(box);
    views_[output] = display;
    // A square grid: as many columns as the square root of the tiles, rounded up.
    const int n = static_cast<int>(boxes_.size());
    // Five tiles give a root of about 2.24 and so 3 columns: tile 3 sits at row 1, column 0. With
    // four tiles it sat at row 1, column 1, which is why every box is placed again.
    const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    for (int i = 0; i < n; ++i) {
        grid_->removeWidget(boxes_[static_cast<std::size_t>(i)]);
        grid_->addWidget(boxes_[static_cast<std::size_t>(i)], i / columns, i % columns);
    }
    if (!isVisible()) show();
    return display;
}

void OutputViews::point(const std::string& output, int x, int y, QColor colour, bool lit) {
    tileFor(output)->point(x, y, colour, lit);
}

}  // namespace lumivex
