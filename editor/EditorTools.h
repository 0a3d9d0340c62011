#pragma once
// The editor's state and the handlers of its colour, tool and grid buttons.
#include <string>

#include "app/TForm1.h"
#include "output/OutputState.h"

namespace lumivex {

struct EditorState {
    int lastColour = 2;
    std::string tool = "lines";
    bool awaitingCentre = false;
    int snapGrid = 16;
    bool backgroundFlag = false;
};

class EditorTools {
public:
    EditorTools(TForm1& form, OutputState& state) : form_(form), state_(state) {}

    // A colour button selected: Blank only sets the current colour; the others also become the
    // last colour, which a left click restores.
    void colourClick(int code) {
        state_.colour = code;
        if (code != 1) editor.lastColour = code;
    }
    void gridClick(int size) { editor.snapGrid = size; }
    void rb9Click() {
        editor.tool = "lines";
        form_.Label57.setCaption("Click Points with left Mouskey, Blank with right");
    }
    void rb10Click() {
        editor.tool = "circle";
        editor.awaitingCentre = true;
        form_.Label57.setCaption("Click Circle-Center");
    }
    void tb3Change() { form_.Panel54.setCaption(std::to_string(form_.tb3.position())); }

    EditorState editor;

private:
    TForm1& form_;
    OutputState& state_;
};

}  // namespace lumivex
