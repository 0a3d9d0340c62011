#pragma once
// Binds a control of the model and a Qt widget both ways: the operator's change goes to the
// model once, through the program's guard; a change from code reaches the widget with its
// signals blocked, so it never echoes back.
#include <functional>

class QAbstractSlider;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QObject;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTreeWidget;

namespace lumivex {

class Button;
class CheckBox;
class ComboBox;
class FileList;
class FolderList;
class LineList;
class PageControl;
class Panel;
class RadioButton;
class Slider;
class UpDown;

// Runs an operator's action the way the event loop runs every event.
using Guard = std::function<void(const std::function<void()>&)>;

// The property that holds, on the widget of a slider, arrows, check box, radio button or button,
// the name of the control it shows.
inline constexpr const char* kControlProperty = "lumivexControl";

// A view's update of a control's change, run on the window's thread: a change made on the
// show's thread (the show lock held, see ShowLock.h) reaches the widget through the toolkit's
// queue, which reads the control when it comes to it. Every listener that touches a widget
// is added through this.
std::function<void()> onWindowThread(QObject* w, std::function<void()> sync);

void bindControl(Slider& s, QAbstractSlider* w, const Guard& g);
void bindControl(CheckBox& c, QCheckBox* w, const Guard& g);
void bindControl(RadioButton& r, QRadioButton* w, const Guard& g);
void bindControl(Button& b, QPushButton* w, const Guard& g);
void bindControl(Button& b, QAction* w, const Guard& g);
void bindControl(Panel& p, QLabel* w, const Guard& g);
void bindControl(UpDown& u, QSpinBox* w, const Guard& g);
void bindControl(ComboBox& c, QComboBox* w, const Guard& g);
void bindControl(PageControl& p, QTabWidget* w, const Guard& g);
void bindControl(FileList& f, QListWidget* w, const Guard& g);
// The folder list as a tree of the file system: the chosen folder is opened down from the root
// and selected; an item's folders are read when it is first opened.
void bindControl(FolderList& d, QTreeWidget* w, const Guard& g);
void bindControl(LineList& l, QPlainTextEdit* w);

}  // namespace lumivex
