#include "commands/IldaCommands.h"

#include "show/Ilda.h"
#include "show/PointRecord.h"
#include "show/TestPattern.h"

namespace lumivex {

namespace {
constexpr int kShowLines = 150;  // as New makes a show

// Gives the text after the last slash, or the whole path when there is none: /shows/a.ild gives
// a.ild.
std::string baseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

void IldaCommands::showPictures(const std::vector<std::string>& pictures) {
    doc_.clearAndFill(kShowLines);
    for (size_t i = 0; i < pictures.size(); ++i)
        doc_.setLine(ShowDocument::pictureLine(static_cast<int>(i) + 1), pictures[i]);
    state_.pointIndex = pointCount(pictures.empty() ? std::string() : pictures.front());
    showFiles_.writeHeader();
    form_.sb1.setPosition(1);
    painter_.DrawGrid();
    state_.pointIndex = 0;
    painter_.DrawPicture();
    // Made from a file or built in, it can be made again: only the operator's edits after this
    // are changes that a New, a Load or Exit would lose.
    doc_.markKept();
}

void IldaCommands::ImportILDA1Click() {
    engine_.Button2Click();
    auto path = s_.dialogs.openFile(kIldaFilter, 1);
    if (!path) return;
    if (!s_.files.exists(*path)) {
        s_.dialogs.messageBox("File nicht vorhanden", MessageKind::Information, Buttons::Ok);
        return;
    }
    const std::string bytes = s_.files.readFile(*path);
    const std::string title = "Importing " + baseName(*path);
    IldaImport result;
    try {
        result = importIlda(bytes, *path, [&](int, size_t done, size_t total) {
            return s_.dialogs.progress(title, static_cast<long>(done), static_cast<long>(total));
        });
    } catch (...) {
        // The progress display is ended on the failure path too, before the exception goes on to
        // the caller.
        s_.dialogs.endProgress();
        throw;
    }
    s_.dialogs.endProgress();
    if (result.cancelled) return;  // the show stays as it was
    showPictures(result.pictures);
    doc_.setOrigin(*path + " (imported)");
    showFiles_.highlightInList("");
    if (!result.warnings.empty()) {
        std::string text = baseName(*path) + " was imported with these changes:";
        for (const auto& w : result.warnings) text += "\r\n- " + w;
        s_.dialogs.messageBox(text, MessageKind::Warning, Buttons::Ok);
    }
}

void IldaCommands::exportShow(int format) {
    engine_.Button2Click();
    const std::vector<std::string> pictures = playedPictures(doc_);
    // Everything is checked before the dialog opens: nothing to export is said at once.
    const std::string name = baseName(form_.FileListBox1.fileName());
    // Without a dot, find_last_of gives npos and substr keeps the whole name. An empty name, or
    // one like .mot, leaves an empty stem, and "show" is used.
    std::string stem = name.substr(0, name.find_last_of('.'));
    const std::string bytes = exportIlda(pictures, stem.empty() ? "show" : stem, format);
    std::string initial = form_.FileListBox1.fileName();
    if (!initial.empty()) initial = initial.substr(0, initial.find_last_of('.')) + ".ild";
    auto path = s_.dialogs.saveFile(kIldaFilter, 1, initial, "ild");
    if (!path) return;
    if (s_.files.exists(*path) &&
        s_.dialogs.messageBox("File Exist\r\n\r\nOverwrite ?", MessageKind::Confirmation,
                              Buttons::YesNo) != Answer::Yes)
        return;
    s_.files.writeFileSafely(*path, bytes);
}

void IldaCommands::ScannerTestPattern1Click() {
    engine_.Button2Click();
    showPictures({testPatternPicture()});
    doc_.setOrigin("Scanner Test Pattern");
    doc_.markTestPattern();  // it plays without the show's movements (TransformChain)
    showFiles_.highlightInList("");
}

}  // namespace lumivex
