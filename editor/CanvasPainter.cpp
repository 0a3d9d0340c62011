#include "editor/CanvasPainter.h"

#include "show/Colours.h"
#include "show/PointRecord.h"

namespace lumivex {

std::optional<Rgb> CanvasPainter::editorColour(int code) {
    if (const ColourEntry* e = colourEntry(code)) return e->pen;
    return std::nullopt;
}

std::optional<Rgb> CanvasPainter::previewColour(int code) {
    if (const ColourEntry* e = colourEntry(code)) return e->preview;
    return std::nullopt;
}

RadioButton* CanvasPainter::colourButton(int code) {
    for (const ColourButton& c : kColourButtons)
        if (c.code == code) return &(form_.*c.button);
    return nullptr;
}

void CanvasPainter::setPreviewSink(PreviewSink* sink) {
    settlePreview();
    sink_ = sink;
}

void CanvasPainter::settlePreview() {
    if (!held_) return;
    held_ = false;
    sink_->settle(canvas_);
}

void CanvasPainter::ClearCanvas() {
    if (sink_) {
        sink_->clear();
        held_ = true;
        return;
    }
    canvas_.setBrush(colours::kFace);
    canvas_.fillRect(0, 0, 258, 258);
}

void CanvasPainter::DrawGrid() {
    settlePreview();
    canvas_.setBrush(colours::kFace);
    canvas_.fillRect(0, 0, 258, 258);
    canvas_.setPen(kGridColour, 1);
    for (int k = 0; k <= 8; ++k) {
        canvas_.moveTo(0, 32 * k);
        canvas_.lineTo(256, 32 * k);
    }
    for (int k = 0; k <= 8; ++k) {
        canvas_.moveTo(32 * k, 0);
        canvas_.lineTo(32 * k, 256);
    }
    canvas_.setPen(Rgb{255, 0, 0}, 2);
}

void CanvasPainter::DrawPicture() {
    settlePreview();
    const int lineNo = ShowDocument::pictureLine(form_.sb1.position());
    const std::string* line = &doc_.line(lineNo);
    int lastCode = -1;
    if (hasRecord(*line, 0)) {
        const PointRecord r = decodeRecord(*line, 0);
        state_.colour = r.colour;
        lastCode = r.colour;
        canvas_.moveTo(r.x, r.y);
        state_.pointIndex = 1;
        // Events run between points, so the line is looked up afresh for every record.
        for (int k = 1;; ++k) {
            line = &doc_.line(lineNo);
            if (!hasRecord(*line, k)) break;
            const PointRecord p = decodeRecord(*line, k);
            if (auto c = editorColour(p.colour)) canvas_.setPenColour(*c);
            state_.colour = p.colour;
            lastCode = p.colour;
            canvas_.lineTo(p.x, p.y);
            state_.pointIndex = k + 1;
            events_.processMessages();
        }
    }
    if (RadioButton* b = colourButton(lastCode)) b->setChecked(true);
    if (form_.cb34.checked()) DrawPreviousPicture();
    form_.Panel29.setCaption(std::to_string(pointCount(doc_.line(lineNo))));
}

void CanvasPainter::DrawPreviousPicture() {
    settlePreview();
    const int n = form_.sb1.position();
    canvas_.setPenColour(kGhostColour);
    if (n > 1) {
        const int prevNo = ShowDocument::pictureLine(n) - 1;
        const std::string* prev = &doc_.line(prevNo);
        if (hasRecord(*prev, 0)) {
            const PointRecord first = decodeRecord(*prev, 0);
            canvas_.moveTo(first.x, first.y);
            for (int k = 0;; ++k) {
                prev = &doc_.line(prevNo);
                if (!hasRecord(*prev, k)) break;
                const PointRecord p = decodeRecord(*prev, k);
                canvas_.setPenColour(p.colour == colour::kBlank ? kGhostBlankColour : kGhostColour);
                canvas_.lineTo(p.x, p.y);
                events_.processMessages();
            }
        }
    }
    state_.pointIndex = pointCount(doc_.line(ShowDocument::pictureLine(n)));
}

void CanvasPainter::PreviewPoint(int code, int x, int y, bool first) {
    if (held_) {
        sink_->point(previewColour(code), x, y, first);
        return;
    }
    if (auto c = previewColour(code)) canvas_.setPenColour(*c);
    if (first)
        canvas_.moveTo(x, y);
    else
        canvas_.lineTo(x, y);
}

void CanvasPainter::FigurePoint(int x, int y, bool first) {
    if (held_) {
        sink_->point(std::nullopt, x, y, first);
        return;
    }
    if (first)
        canvas_.moveTo(x, y);
    else
        canvas_.lineTo(x, y);
}

}  // namespace lumivex
