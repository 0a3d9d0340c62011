#pragma once
// The drawing operations of the editor canvas: the grid, the current picture in its colours,
// the previous picture as a ghost, and the live preview of the output.
#include <optional>

#include "form/OutputState.h"
#include "form/TForm1.h"
#include "platform/Platform.h"
#include "show/PointRecord.h"
#include "show/ShowDocument.h"

namespace lumivex {

// The editor's colour buttons, one for each code of the colour table (show/Colours.h).
struct ColourButton {
    RadioButton TForm1::*button;
    int code;
};
inline constexpr ColourButton kColourButtons[] = {
    {&TForm1::rb1, colour::kBlank},   {&TForm1::rb2, colour::kRed},
    {&TForm1::rb3, colour::kGreen},   {&TForm1::rb4, colour::kBlue},
    {&TForm1::rb11, colour::kYellow}, {&TForm1::rb12, colour::kPurple},
    {&TForm1::rb13, colour::kAqua},   {&TForm1::rb14, colour::kWhite}};

// Where the preview goes instead of the canvas while a display draws it at its own rate (the
// window, on a thread of its own): from a clear of the canvas on, the painter hands the sink the
// preview's points instead of drawing them, and before anything else is drawn there it asks the
// sink to draw what it holds onto the canvas, so that the canvas stands as if drawn point by
// point. Without a sink (a simulation, a test) the painter draws every point itself.
class PreviewSink {
public:
    virtual ~PreviewSink() = default;
    // The canvas cleared to the face colour: what the sink held is gone.
    virtual void clear() = 0;
    // A point of the preview: colour is the pen's new colour (none: it stays); first moves the
    // pen there, otherwise a line is drawn to it.
    virtual void point(std::optional<Rgb> colour, int x, int y, bool first) = 0;
    // Draws the clear and the points held onto the canvas, and holds nothing more.
    virtual void settle(Canvas& canvas) = 0;
};

class CanvasPainter {
public:
    static constexpr Rgb kGridColour{152, 164, 152};
    static constexpr Rgb kGhostColour{0, 128, 128};
    static constexpr Rgb kGhostBlankColour{255, 255, 255};  // a blank stroke of the ghost

    CanvasPainter(TForm1& form, ShowDocument& doc, OutputState& state, Canvas& canvas,
                  EventPump& events)
        : form_(form), doc_(doc), state_(state), canvas_(canvas), events_(events) {}

    void ClearCanvas();
    void DrawGrid();
    void DrawPicture();
    void DrawPreviousPicture();
    void PreviewPoint(int code, int x, int y, bool first);
    // A point of the Lissajous figure on the canvas, in the pen's colour.
    void FigurePoint(int x, int y, bool first);
    void i1Paint() { DrawGrid(); }

    // The preview to a sink from the next clear on (nullptr: drawn here again). What a sink
    // holds is drawn onto the canvas first.
    void setPreviewSink(PreviewSink* sink);
    // Puts what the sink holds on the canvas (every other drawing does so first).
    void settlePreview();

    // Pen colours of a colour code (the colour table's); nullopt leaves the pen as it is.
    static std::optional<Rgb> editorColour(int code);
    static std::optional<Rgb> previewColour(int code);
    // The colour radio button of one of the eight colour codes, or nullptr.
    RadioButton* colourButton(int code);

    Canvas& canvas() {
        settlePreview();
        return canvas_;
    }

private:
    TForm1& form_;
    ShowDocument& doc_;
    OutputState& state_;
    Canvas& canvas_;
    EventPump& events_;
    PreviewSink* sink_ = nullptr;
    bool held_ = false;  // the sink holds the canvas since a clear
};

}  // namespace lumivex
