#include "live/LiveKeys.h"

#include <cstring>

#include "platform/Errors.h"
#include "show/FileFilters.h"
#include "show/TextLines.h"

namespace lumivex {

int LiveKeys::lineOf(int keyCode) {
    const char* at = std::strchr(kKeyOrder, static_cast<char>(keyCode));
    return (keyCode >= kLetterA && keyCode <= kLetterZ && at) ? static_cast<int>(at - kKeyOrder) + 1
                                                              : 0;
}

void LiveKeys::refresh() {
    for (int k = 0; k < 26; ++k) {
        const std::string path = form_.liveList.get(k + 1);
        const auto slash = path.find_last_of('/');
        form_.livePanels[k]->setCaption(slash == std::string::npos ? path : path.substr(slash + 1));
    }
}

void LiveKeys::append(const std::string& path) {
    if (form_.liveList.count() >= 27) return;
    // A key is one line of the .ldt file: a CR or LF in the path would split it in two there,
    // and every later key would take the show of the key before it.
    if (path.find_first_of("\r\n") != std::string::npos) {
        dialogs_.messageBox("'" + quotedName(path) +
                                "' is not bound to a live key: its name holds a line break (CR "
                                "or LF), which a live key file cannot keep.",
                            MessageKind::Warning, Buttons::Ok);
        return;
    }
    form_.liveList.append(path);
    refresh();
}

void LiveKeys::load(const std::string& path) {
    form_.liveList.assign(splitLines(files_.readFile(path)));
    refresh();
}

void LiveKeys::Button6Click() {
    auto path = dialogs_.saveFile(kSaveFilter, 3, "", "ldt");
    if (path) files_.writeFileSafely(*path, joinLines(form_.liveList.lines()));
}

void LiveKeys::Button7Click() {
    auto path = dialogs_.openFile(kOpenFilter, 3);
    if (path) form_.liveList.assign(splitLines(files_.readFile(*path)));
    refresh();
}

void LiveKeys::Button8Click() {
    form_.liveList.assign({kHeader});
    refresh();
}

void LiveKeys::action(int keyCode) {
    const int line = lineOf(keyCode);
    if (line == 0) return;
    // The live-key policy of the direct show switch: Stop only when the output runs; an
    // unbound key or a file since removed loads nothing.
    switching_.liveKeySwitch(form_.liveList.get(line));
}

}  // namespace lumivex
