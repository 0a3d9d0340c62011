#pragma once
// The drawing operations of the editor canvas: the grid, the current picture in its colours,
// the previous picture as a ghost, and the live preview of the output.
#include <optional>

#include "form/TForm1.h"
#include "form/OutputState.h"
#include "platform/Platform.h"
#include "show/ShowDocument.h"

namespace lumivex {

class CanvasPainter {
public:
    static constexpr Rgb kGridColour{152, 164, 152};
    static constexpr Rgb kGhostColour{0, 128, 128};

    CanvasPainter(TForm1& form, ShowDocument& doc, OutputState& state, Canvas& canvas, EventPump& events)
        : form_(form), doc_(doc), state_(state), canvas_(canvas), events_(events) {}

    void ClearCanvas();
    void DrawGrid();
    void DrawPicture();
    void DrawPreviousPicture();
    void PreviewPoint(int code, int x, int y, bool first);
    void i1Paint() { DrawGrid(); }

    // Pen colours of a colour code; nullopt leaves the pen as it is.
    static std::optional<Rgb> editorColour(int code);
    static std::optional<Rgb> previewColour(int code);
    // The colour radio button of one of the eight editor codes, or nullptr.
    RadioButton* colourButton(int code);

    Canvas& canvas() { return canvas_; }

private:
    TForm1& form_;
    ShowDocument& doc_;
    OutputState& state_;
    Canvas& canvas_;
    EventPump& events_;
};

}  // namespace lumivex
