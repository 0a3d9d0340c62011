#pragma once
// The point editing tools: clicks on the canvas add points to the current picture (Lines, with
// or without interpolated and corner points, and Circle), the colour, tool and grid buttons,
// Undo, and the background bitmap to trace over.
#include <string>

#include "editor/CanvasPainter.h"
#include "form/OutputState.h"
#include "form/TForm1.h"
#include "platform/Platform.h"
#include "show/PointRecord.h"
#include "show/ShowDocument.h"

namespace lumivex {

struct EditorState {
    int lastColour = colour::kRed;
    std::string tool = "lines";
    bool awaitingCentre = false;
    int centreX = 0, centreY = 0;
    double previousX = 0, previousY = 0;
    int snapGrid = 16;
    bool backgroundFlag = false;
    Bitmap background;
};

class EditorTools {
public:
    struct Services {
        Dialogs& dialogs;
        FileSystem& files;
        EventPump& events;
    };
    EditorTools(TForm1& form, ShowDocument& doc, OutputState& state, CanvasPainter& painter,
                Services services)
        : form_(form), doc_(doc), state_(state), painter_(painter), s_(services) {}

    // A colour button selected: Blank only sets the current colour; the others also become the
    // last colour, which a left click restores.
    void colourClick(int code) {
        state_.colour = code;
        if (code != colour::kBlank) editor.lastColour = code;
    }
    void gridClick(int size) { editor.snapGrid = size; }
    void rb9Click();
    void rb10Click();
    void tb3Change() { showPosition(form_.Panel54, form_.tb3); }

    // button: 0 none, 1 left, 2 right.
    void i1MouseDown(int x, int y, int button);
    void i1MouseMove(int x, int y) {
        form_.Panel5.setCaption(std::to_string(x) + " / " + std::to_string(y));
    }
    void AddPoint(int x, int y);
    void AddInterpolatedPoints(int x, int y);
    void AddCirclePoints(int x, int y);
    void Button3Click();  // Undo
    void Button4Click();  // Load Image
    void Button5Click();  // Clear Image

    // The code of the selected colour button (Red when none is selected).
    int selectedColour() const;

    // Start-up's values: Red as the current colour and selected, and a fresh editor state
    // (Lines, grid 16, no background).
    void resetStartValues();

    EditorState editor;

private:
    int pictureLineNo() const { return ShowDocument::pictureLine(form_.sb1.position()); }
    void append(int colour, int x, int y);
    void setPenFromSelection();

    TForm1& form_;
    ShowDocument& doc_;
    OutputState& state_;
    CanvasPainter& painter_;
    Services s_;
};

}  // namespace lumivex
