#include "commands/ShowOperations.h"

#include "platform/Errors.h"
#include "platform/Numbers.h"
#include "show/PointRecord.h"
#include "show/ShowHeader.h"
#include "show/TextLines.h"

namespace lumivex {

int ShowOperations::headerNumber(int line) {
    lineInUse_ = line;
    return parseInteger(doc_.line(line));
}

void ShowOperations::readShow(const std::string& path) {
    doc_.assign(splitLines(files_.readFile(path)));
    doc_.markKept();  // as it is on the disk
    doc_.setOrigin(path);
    // Whatever loaded it (the list, a live key, MIDI, OSC, DMX, the Motlist), the file list
    // marks the show now loaded when it is one of its files; its selection keeps its own rules.
    form_.FileListBox1.markLoaded(path);
}

void ShowOperations::LoadShowFile(const std::string& path) {
    // Stands outside the try: a file that cannot be read has no line to report.
    readShow(path);
    try {
        state_.pointIndex = 0;
        form_.sb1.setPosition(1);
        ApplyShowRates();
        painter_.DrawGrid();
        // DrawPicture does not go through headerNumber, so the line it decodes is noted by hand.
        lineInUse_ = ShowDocument::pictureLine(1);
        painter_.DrawPicture();
        form_.sb4.setPosition(headerNumber(header::kFrameDelay));
        ApplyShowSettings();
    } catch (const OperatorError& e) {
        // The document already holds the file's lines: the canvas must not go on showing the
        // previous show as if it were loaded, and the message says where the file is wrong.
        painter_.DrawGrid();
        throw OperatorError(std::string(e.what()) + "\r\n(" + path + ", line " +
                            std::to_string(lineInUse_ + 1) + ")");
    }
}

void ShowOperations::ApplyShowRates() {
    form_.sb2.setPosition(headerNumber(header::kPointRate));
    showPosition(form_.Panel3, form_.sb2);
    form_.sb3.setPosition(headerNumber(header::kBlankRepeats));
    showPosition(form_.Panel4, form_.sb3);
    form_.sb1.setPosition(1);
}

void ShowOperations::ApplyShowSettings() {
    form_.sb8.setPosition(headerNumber(header::kHorMirrorSpeed));
    showPosition(form_.Panel13, form_.sb8);
    form_.sb9.setPosition(headerNumber(header::kVertMirrorSpeed));
    showPosition(form_.Panel14, form_.sb9);
    form_.sb6.setPosition(headerNumber(header::kRotationSpeed));
    showPosition(form_.Panel9, form_.sb6);
    lineInUse_ = header::kEffects;
    const std::string effects = doc_.line(header::kEffects);
    form_.cb3.setChecked(effectFlag(effects, 0));
    form_.cb4.setChecked(effectFlag(effects, 1));
    form_.cb5.setChecked(effectFlag(effects, 2));
    form_.cb33.setChecked(effectFlag(effects, 3));
    lineInUse_ = header::kBankSwitch;
    // Without a valid bank switch in the header, the button selected before stays selected.
    if (auto b = bankSwitchFromHeader(doc_.line(header::kBankSwitch)))
        form_.bankButtons[static_cast<size_t>(*b)].button->setChecked(true);
    // The pumping value sits in the effects line too, so the error position goes back there from
    // the bank switch line.
    lineInUse_ = header::kEffects;
    form_.sb17.setPosition(pumpingValue(effects));
    showPosition(form_.Panel33, form_.sb17);
    form_.tb2.setPosition(headerNumber(header::kRotationArc));
    showPosition(form_.Panel51, form_.tb2);
    // Taken from the slider, not from the header number, so the limit agrees with what the control
    // holds.
    state_.anim.rotationLimit = form_.tb2.position();
}

void ShowOperations::sb1Change() {
    const int n = form_.sb1.position();
    form_.Label1.setCaption("Bild Nr. " + std::to_string(n));
    const bool running = state_.running == 1;
    // While the output runs, the canvas is just wiped: no grid and no editor drawing.
    if (running)
        painter_.ClearCanvas();
    else
        painter_.DrawGrid();
    const int points = pointCount(doc_.picture(n));
    form_.Panel29.setCaption(std::to_string(points));
    state_.pointIndex = 0;
    form_.rb2.setChecked(true);
    if (!running) painter_.DrawPicture();
    // DrawPicture processes events, so the slider is read again here and not taken from n.
    state_.pointIndex = pointCount(doc_.picture(form_.sb1.position()));
}

void ShowOperations::cb34Click() {
    // Starting from a bare grid also removes the previous picture's ghost when cb34 has been
    // cleared.
    painter_.DrawGrid();
    state_.pointIndex = 0;
    painter_.DrawPicture();
    state_.pointIndex = pointCount(doc_.picture(form_.sb1.position()));
    form_.Panel29.setCaption(std::to_string(state_.pointIndex));
}

}  // namespace lumivex
