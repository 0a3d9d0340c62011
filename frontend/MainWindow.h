#pragma once
// The main window TForm1: a fixed layout of 1024 x 740 whose widgets mirror the controls of the
// model, with the menu bar, the canvas and the file list.
#include <QMainWindow>
#include <functional>

#include "frontend/Binding.h"

namespace lumivex {

class Application;
class RasterCanvas;
class CanvasWidget;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(Application& app, RasterCanvas& canvas, Guard guard);
    CanvasWidget* canvasWidget() const { return canvas_; }
    QWidget* pageControl() const { return pages_; }

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    Application& app_;
    Guard guard_;
    CanvasWidget* canvas_ = nullptr;
    QWidget* pages_ = nullptr;
    bool closing_ = false;
};

}  // namespace lumivex
