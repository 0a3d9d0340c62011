#pragma once
// The virtual laser display in a window: the beam as the audience would see it.
#include <QTimer>
#include <QWidget>

namespace lumivex {

class LaserDisplay;

class LaserDisplayWidget : public QWidget {
    Q_OBJECT
public:
    explicit LaserDisplayWidget(LaserDisplay& display, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {512, 512}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    LaserDisplay& display_;
    QTimer refresh_;
};

}  // namespace lumivex
