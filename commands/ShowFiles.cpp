#include "commands/ShowFiles.h"

#include "show/PointRecord.h"
#include "show/ShowHeader.h"
#include "show/TextLines.h"

namespace lumivex {

namespace {
std::string baseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

void ShowFiles::Neu1Click() {
    painter_.DrawGrid();
    state_.pointIndex = 0;
    state_.colour = 2;
    form_.rb2.setChecked(true);
    form_.bs9.setChecked(true);
    state_.switchValue = 0;
    doc_.clearAndFill(150);
    form_.Panel29.setCaption("0");
    editor_.editor.backgroundFlag = false;
    form_.tb2.setPosition(360);
    form_.Panel51.setCaption("360");
    form_.sb3.setPosition(0);
    form_.Panel4.setCaption("0");
    form_.cb34.setChecked(false);
    form_.sb1.setPosition(form_.sb1.min());
    // A new show carries the controls' values in its header from the start, so that playing it
    // before it is saved (Enter applies the header) plays it with them.
    writeHeader();
    doc_.markKept();  // an empty new show has nothing to lose
    doc_.setOrigin("");
    form_.FileListBox1.markLoaded("");
}

void ShowFiles::Sequenzladen1Click() {
    openFilterIndex = 1;
    engine_.Button2Click();
    auto path = s_.dialogs.openFile(kOpenFilter, openFilterIndex);
    if (!path) return;
    if (!s_.files.exists(*path)) {
        s_.dialogs.messageBox("File nicht vorhanden", MessageKind::Information, Buttons::Ok);
        return;
    }
    shows_.LoadShowFile(*path);
    highlightInList(*path);
}

void ShowFiles::highlightInList(const std::string& path) {
    FileList& list = form_.FileListBox1;
    int found = -1;
    for (int i = 0; i < list.count() && found < 0; ++i)
        if (!path.empty() && joinPath(list.folder(), list.item(i)) == path) found = i;
    list.setItemIndex(found);
    list.markLoaded(path);
}

void ShowFiles::FileListBox1Click() {
    // The processMessages calls below can deliver another click while this one is still at work.
    // deferIfLoading gets the handler itself as a callback for that case, and the guard is held
    // until this call returns by whatever path.
    if (deferIfLoading(state_, [this] { FileListBox1Click(); })) return;
    ShowLoadGuard guard(state_);

    AnimationState& a = state_.anim;
    a.rotationRadians = a.horMirrorRadians = a.vertMirrorRadians = 180.0;
    a.rotationAngle = 360;
    state_.pointIndex = 0;
    s_.events.processMessages();
    if (recordMotlist) recordMotlist(baseName(form_.FileListBox1.fileName()));
    bool wasRunning = false;
    if (state_.running == 1) {
        if (!form_.cb38.checked()) converters_.current().park();
        painter_.DrawGrid();
        if (doc_.line(ShowDocument::kReservedLine) != " ") painter_.DrawPicture();
        s_.events.processMessages();
        // Noted before the load, so that Button1Click is called afterwards only if the output was
        // running at this point.
        wasRunning = true;
    }
    const std::string path = form_.FileListBox1.fileName();
    if (!s_.files.exists(path)) {
        s_.dialogs.messageBox("File nicht vorhanden", MessageKind::Information, Buttons::Ok);
        return;
    }
    a.rotationRadians = a.horMirrorRadians = a.vertMirrorRadians = 0.0;
    // Called only for a file that exists, unlike recordMotlist above, which gets the bare name
    // before that check.
    if (appendLiveKey) appendLiveKey(path);
    shows_.LoadShowFile(path);
    if (wasRunning) {
        engine_.Button1Click();
        s_.events.processMessages();
        s_.events.processMessages();
    }
}

void ShowFiles::writeHeader() {
    doc_.setLine(header::kPointRate, std::to_string(form_.sb2.position()));
    doc_.setLine(header::kBlankRepeats, std::to_string(form_.sb3.position()));
    doc_.setLine(header::kPointCount, std::to_string(state_.pointIndex));
    doc_.setLine(header::kPictureCount, std::to_string(form_.sb1.max()));
    const std::string flags = effectFlags(form_.cb3.checked(), form_.cb4.checked(),
                                          form_.cb5.checked(), form_.cb33.checked());
    doc_.setLine(header::kEffects, flags);
    // effectLine takes the flags line stored just above together with sb17's position, so these
    // two writes cannot be swapped.
    doc_.setLine(header::kEffects, effectLine(doc_.line(header::kEffects), form_.sb17.position()));
    doc_.setLine(header::kFrameDelay, std::to_string(form_.sb4.position()));
    doc_.setLine(header::kHorMirrorSpeed, std::to_string(form_.sb8.position()));
    doc_.setLine(header::kVertMirrorSpeed, std::to_string(form_.sb9.position()));
    doc_.setLine(header::kRotationSpeed, std::to_string(form_.sb6.position()));
    doc_.setLine(header::kBankSwitch, bankSwitchText(state_.switchValue));
    doc_.setLine(header::kRotationArc, std::to_string(form_.tb2.position()));
    for (int i = 11; i < 20; ++i) doc_.setLine(i, "1");
}

void ShowFiles::Sequenzspeichern1Click() {
    const int filterIndex = 1;
    writeHeader();
    engine_.Button2Click();
    auto path = s_.dialogs.saveFile(kSaveFilter, filterIndex, form_.FileListBox1.fileName(), "mot");
    if (!path) return;
    if (s_.files.exists(*path) &&
        s_.dialogs.messageBox("File Exist\r\n\r\nOverwrite ?", MessageKind::Confirmation,
                              Buttons::YesNo) != Answer::Yes)
        return;
    s_.files.writeFileSafely(*path, joinLines(doc_.lines()));
    doc_.markKept();
    doc_.setOrigin(*path);
    form_.FileListBox1.markLoaded(*path);
    // The list shows the saved file selected, so that the next save suggests its name again.
    FileList& list = form_.FileListBox1;
    list.update();
    for (int i = 0; i < list.count(); ++i)
        if (joinPath(list.folder(), list.item(i)) == *path) list.setItemIndex(i);
}

// The conditions run left to right: a missing file brings no question, and the error appears only
// when the user agreed and the removal failed. The list is updated in every case.
void ShowFiles::DeletefromFilelist1Click() {
    const std::string path = form_.FileListBox1.fileName();
    if (s_.files.exists(path) &&
        s_.dialogs.messageBox("Are you sure you want to delete this File ?",
                              MessageKind::Confirmation, Buttons::YesNo) == Answer::Yes &&
        !s_.files.remove(path))
        s_.dialogs.messageBox("Cannot delete \"" + path + "\"", MessageKind::Error, Buttons::Ok);
    form_.FileListBox1.update();
}

// sb1 holds the picture number, counted from 1, which pictureLine turns into a document line.
void ShowFiles::Button27Click() {
    doc_.insertLine(ShowDocument::pictureLine(form_.sb1.position()));
    painter_.DrawGrid();
    state_.pointIndex = 0;
    painter_.DrawPicture();
}

// After the deletion another line can stand at this position, so the grid and picture are drawn
// afresh with pointIndex back at 0.
void ShowFiles::Button26Click() {
    doc_.deleteLine(ShowDocument::pictureLine(form_.sb1.position()));
    painter_.DrawGrid();
    state_.pointIndex = 0;
    painter_.DrawPicture();
}

}  // namespace lumivex
