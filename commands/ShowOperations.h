#pragma once
// Loading a show into the document and applying its header to the controls, and moving
// through the pictures.
#include <string>

#include "editor/CanvasPainter.h"
#include "form/OutputState.h"
#include "form/TForm1.h"
#include "platform/Platform.h"
#include "show/ShowDocument.h"

namespace lumivex {

class ShowOperations {
public:
    ShowOperations(TForm1& form, ShowDocument& doc, OutputState& state, CanvasPainter& painter,
                   FileSystem& files)
        : form_(form), doc_(doc), state_(state), painter_(painter), files_(files) {}

    // Replaces the document from the file, selects picture 1, applies the header and draws.
    void LoadShowFile(const std::string& path);
    void ApplyShowRates();
    void ApplyShowSettings();

    void sb1Change();
    void cb34Click();

    // Replaces the document with a file's lines (no header applied).
    void readShow(const std::string& path);

private:
    int headerNumber(int line);  // remembers the line, for the message of a failed load
    int lineInUse_ = 0;
    TForm1& form_;
    ShowDocument& doc_;
    OutputState& state_;
    CanvasPainter& painter_;
    FileSystem& files_;
};

}  // namespace lumivex
