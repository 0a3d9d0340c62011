#pragma once
// MIDI learn in the window: a right click on a slider, check box, radio button or button offers
// "MIDI learn" (the next controller moved or pad pressed is bound to it) and "MIDI bindings...",
// the window that lists every binding, each of which can be removed.
#include <QDialog>
#include <functional>

class QListWidget;
class QPushButton;
class QLabel;

namespace lumivex {

class MidiLearn;

class MidiBindingsWindow : public QDialog {
    Q_OBJECT
public:
    using Guard = std::function<void(const std::function<void()>&)>;
    // Removing a binding writes the file; guard reports a failure as any operation's.
    MidiBindingsWindow(MidiLearn& learn, Guard guard, QWidget* parent);
    // Shows the bindings as they are now.
    void refresh();

private:
    MidiLearn& learn_;
    Guard guard_;
    QListWidget* list_;
    QPushButton* remove_;
    QLabel* learning_;
};

// Gives every control widget under root the right-click menu; bindings opens the window.
void installMidiLearnMenus(QWidget* root, MidiLearn& learn, MidiBindingsWindow* bindings);

}  // namespace lumivex
