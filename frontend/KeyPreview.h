#pragma once
// "Key Preview": while it is on, the main window sees every key before the control that has the
// focus, and the key dispatcher acts on it (Enter starts, Esc stops, the letters switch shows).
// A key pressed while a drop-down list or a menu is open stays with it: Esc there closes the
// list and nothing else.
#include <QObject>
#include <functional>

class QWidget;

namespace lumivex {

class KeyPreview : public QObject {
public:
    // on tells whether key preview is on; dispatch hands a virtual-key code to the dispatcher.
    KeyPreview(std::function<QWidget*()> window, std::function<bool()> on,
               std::function<void(int code)> dispatch)
        : window_(std::move(window)), on_(std::move(on)), dispatch_(std::move(dispatch)) {}
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    std::function<QWidget*()> window_;
    std::function<bool()> on_;
    std::function<void(int)> dispatch_;
};

}  // namespace lumivex
