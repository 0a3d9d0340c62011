/*
 * Turns canvas clicks into point records at the end of the current picture's line. A click first
 * settles the colour, then snaps to the grid, then goes to the line or circle tool, and last the
 * new point count is written to the document and the display. The editor state carries what one
 * click leaves for the next: the last lit colour, the previous point and a circle's centre. Undo
 * and the background buttons redraw the canvas from the document.
 */
#include "editor/EditorTools.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/BmpReader.h"
#include "platform/Errors.h"
#include "platform/Numbers.h"
#include "show/FileFilters.h"
#include "show/PointRecord.h"

namespace lumivex {

namespace {
// Stored coordinates run from 0 to 255, but snapping can go past that: x = 250 on a grid of 16
// becomes 256 and is stored as 255.
int clampByte(long long v) { return static_cast<int>(std::clamp<long long>(v, 0, 255)); }
}  // namespace

void EditorTools::rb9Click() {
    editor.tool = "lines";
    form_.Label57.setCaption("Click Points with left Mouskey, Blank with right");
}

void EditorTools::resetStartValues() {
    state_.colour = colour::kRed;
    editor = EditorState{};
    form_.rb2.setChecked(true);
}

void EditorTools::rb10Click() {
    editor.tool = "circle";
    // Selecting the tool again drops a centre already clicked, and the next click sets a new one.
    editor.awaitingCentre = true;
    form_.Label57.setCaption("Click Circle-Center");
}

int EditorTools::selectedColour() const {
    for (const auto& c : kColourButtons)
        if ((form_.*c.button).checked()) return c.code;
    return colour::kRed;
}

void EditorTools::append(int colour, int x, int y) {
    std::string line = doc_.line(pictureLineNo());
    appendRecord(line, colour, clampByte(x), clampByte(y));
    doc_.setLine(pictureLineNo(), std::move(line));
}

void EditorTools::setPenFromSelection() {
    if (auto c = CanvasPainter::editorColour(selectedColour())) painter_.canvas().setPenColour(*c);
}

void EditorTools::i1MouseDown(int x, int y, int button) {
    const int lineNo = pictureLineNo();
    // While the output runs, a click adds nothing and just refreshes the point count.
    if (state_.running == 1) {
        form_.Panel29.setCaption(std::to_string(pointCount(doc_.line(lineNo))));
        return;
    }
    if (button == 1) {
        // Brings back the lit colour after a blank point: with green selected, a right click
        // stores green and adds a blank, and the next left click selects green again.
        if (RadioButton* b = painter_.colourButton(editor.lastColour)) b->setChecked(true);
        state_.colour = editor.lastColour;
    } else if (button == 2) {
        const int selected = selectedColour();
        // Must come before rb1 is checked, or the colour to remember would be lost. Blank is not
        // remembered, and neither is the red that selectedColour() returns when no button is
        // selected.
        if (!form_.rb1.checked() && form_.colourGroup.selected()) editor.lastColour = selected;
        state_.colour = colour::kBlank;
        form_.rb1.setChecked(true);
    }
    if (form_.cb1.checked()) {
        const int g = editor.snapGrid;
        // Rounds to the nearest grid line, halves going to the even multiple: on a grid of 16, 37
        // becomes 32, 40 (2.5 steps) also 32, and 56 (3.5 steps) 64.
        x = static_cast<int>(roundHalfEven(static_cast<double>(x) / g) * g);
        y = static_cast<int>(roundHalfEven(static_cast<double>(y) / g) * g);
    }
    if (editor.tool == "lines") {
        if (form_.cb39.checked())
            AddInterpolatedPoints(x, y);
        else
            AddPoint(x, y);
    } else {
        AddCirclePoints(x, y);
    }
    state_.pointIndex = pointCount(doc_.line(lineNo));
    doc_.setLine(2, std::to_string(state_.pointIndex));
    form_.Panel29.setCaption(std::to_string(state_.pointIndex));
}

void EditorTools::AddPoint(int x, int y) {
    setPenFromSelection();
    // Tested before append, which makes the line non-empty. A picture's first point places the
    // pen; later ones draw from where the last stroke ended.
    if (!doc_.line(pictureLineNo()).empty())
        painter_.canvas().lineTo(x, y);
    else
        painter_.canvas().moveTo(x, y);
    editor.previousX = x;
    editor.previousY = y;
    append(selectedColour(), x, y);
}

void EditorTools::AddInterpolatedPoints(int x, int y) {
    setPenFromSelection();
    Canvas& canvas = painter_.canvas();
    // There is nothing to interpolate from yet, so the first point is stored once, without corner
    // repeats.
    if (doc_.line(pictureLineNo()).empty()) {
        canvas.moveTo(x, y);
        append(state_.colour, x, y);
        editor.previousX = clampByte(x);
        editor.previousY = clampByte(y);
        return;
    }
    state_.colour = selectedColour();
    const double dx = std::abs(x - editor.previousX), dy = std::abs(y - editor.previousY);
    const double m = std::max(dx, dy);
    // Steps are about half a grid long, measured on the longer axis. On a grid of 16, going from
    // (0, 0) to (40, 20) gives 40 / 8 = 5 steps of (8, 4), so the loop adds (8, 4), (16, 8), (24,
    // 12) and (32, 16). Below two steps no point is added between.
    const long long s = roundHalfEven(m / (editor.snapGrid / 2.0));
    if (s >= 2) {
        const double sx = dx / static_cast<double>(s), sy = dy / static_cast<double>(s);
        for (long long i = 0; i < s - 1; ++i) {
            // Direction comes from these comparisons, since dx and dy hold no sign. The fractional
            // position is kept in previousX and previousY, so rounding errors do not add up.
            if (x < editor.previousX) editor.previousX -= sx;
            if (x > editor.previousX) editor.previousX += sx;
            if (y < editor.previousY) editor.previousY -= sy;
            if (y > editor.previousY) editor.previousY += sy;
            const int xi = static_cast<int>(roundHalfEven(editor.previousX));
            const int yi = static_cast<int>(roundHalfEven(editor.previousY));
            canvas.lineTo(xi, yi);
            append(state_.colour, xi, yi);
        }
    }
    // The clicked point is repeated as a corner: with tb3 at 3 it is stored three times.
    for (int i = 0; i < form_.tb3.position(); ++i) {
        append(state_.colour, x, y);
        canvas.lineTo(x, y);
    }
    // Clamped like the stored record, so the next distance is measured from the point as stored.
    editor.previousX = clampByte(x);
    editor.previousY = clampByte(y);
}

void EditorTools::AddCirclePoints(int x, int y) {
    // The first click fixes the centre and stores no points; the second one gives the radius.
    if (editor.awaitingCentre) {
        editor.centreX = x;
        editor.centreY = y;
        editor.awaitingCentre = false;
        form_.Label57.setCaption("Click Radius");
        return;
    }
    // The radius is the larger of the two axis distances, less one: centre (128, 128) and a click
    // at (168, 138) give 39. Raising 0 to 1 first keeps it from going negative.
    int r = std::max(std::abs(x - editor.centreX), std::abs(y - editor.centreY));
    if (r == 0) r = 1;
    r -= 1;
    const int corners = form_.tb3.position();
    const int lineNo = pictureLineNo();
    // The last angle, 40 / 6.283 = 6.37, lies just past a full turn of 6.28, so the circle closes
    // with a slight overlap. The first point, at angle 0, is (centreX, centreY + r).
    for (int i = 0; i <= 40; ++i) {
        const double a = i / 6.283;
        long long px = editor.centreX + roundHalfEven(std::sin(a) * r);
        long long py = editor.centreY + roundHalfEven(std::cos(a) * r);
        int code = state_.colour;
        // Must be decided before clamping: a point outside the canvas goes to the edge as a blank.
        if (px < 0 || px > 255 || py < 0 || py > 255) code = colour::kBlank;
        px = clampByte(px);
        py = clampByte(py);
        std::string line = doc_.line(lineNo);
        // Blanks lead to the start of the circle. With tb3 at 2, an empty picture gets three
        // blanks and then points 1 to 40, 43 records in all; a picture with points also gets point
        // 0 in its colour, 44 in all.
        if (line.empty()) {
            for (int k = 0; k < corners + 1; ++k)
                appendRecord(line, colour::kBlank, static_cast<int>(px), static_cast<int>(py));
        } else if (i > 0) {
            appendRecord(line, code, static_cast<int>(px), static_cast<int>(py));
        } else {
            for (int k = 0; k < corners + 1; ++k)
                appendRecord(line, colour::kBlank, static_cast<int>(px), static_cast<int>(py));
            appendRecord(line, code, static_cast<int>(px), static_cast<int>(py));
        }
        doc_.setLine(lineNo, line);
        state_.pointIndex = pointCount(line);
        doc_.setLine(2, std::to_string(state_.pointIndex));
        doc_.setLine(0, std::to_string(form_.sb2.position()));
        doc_.setLine(1, std::to_string(form_.sb3.position()));
    }
    form_.rb9.setChecked(true);
    // The loop stored records without drawing them, so the picture is now drawn from the document.
    painter_.DrawGrid();
    state_.pointIndex = 0;
    painter_.DrawPicture();
}

void EditorTools::Button3Click() {
    const int lineNo = pictureLineNo();
    std::string line = doc_.line(lineNo);
    if (line.empty()) return;
    removeLastRecord(line);
    doc_.setLine(lineNo, line);
    painter_.DrawGrid();
    // Goes between grid and picture: it covers the grid, and drawn later it would hide the
    // strokes.
    if (editor.backgroundFlag) painter_.canvas().stretchDraw(editor.background, 0, 0, 256, 256);
    state_.pointIndex = 0;
    painter_.DrawPicture();
    state_.pointIndex = pointCount(doc_.line(lineNo));
}

void EditorTools::Button4Click() {
    state_.pointIndex = 0;
    state_.colour = colour::kRed;
    form_.rb2.setChecked(true);
    auto path = s_.dialogs.openFile(kOpenFilter, 2);
    if (path) {
        auto bitmap = decodeBmp(s_.files.readFile(*path));
        // Thrown before the new bitmap is stored, so an earlier background survives a bad file.
        if (!bitmap) throw OperatorError("Bitmap image is not valid");
        editor.background = std::move(*bitmap);
    }
    // Also reached when the dialog is cancelled, which shows the bitmap already held.
    editor.backgroundFlag = true;
    painter_.canvas().stretchDraw(editor.background, 0, 0, 256, 256);
    s_.events.processMessages();
    painter_.DrawPicture();
    state_.pointIndex = pointCount(doc_.line(pictureLineNo()));
}

void EditorTools::Button5Click() {
    if (!editor.backgroundFlag) return;
    painter_.DrawGrid();
    // Just the flag is cleared; the bitmap itself stays in the editor state.
    editor.backgroundFlag = false;
    state_.pointIndex = 0;
    painter_.DrawPicture();
    state_.pointIndex = pointCount(doc_.line(pictureLineNo()));
}

}  // namespace lumivex
