#pragma once
// The show file commands: New, Load Sequenz, the file-list load, Save Sequenz, deleting a show
// file, and inserting and deleting pictures.
#include <functional>
#include <string>

#include "commands/ShowOperations.h"
#include "editor/CanvasPainter.h"
#include "editor/EditorTools.h"
#include "form/OutputState.h"
#include "form/TForm1.h"
#include "output/Converters.h"
#include "output/OutputEngine.h"
#include "platform/Platform.h"
#include "show/FileFilters.h"
#include "show/ShowDocument.h"

namespace lumivex {

class ShowFiles {
public:
    struct Services {
        Dialogs& dialogs;
        FileSystem& files;
        EventPump& events;
    };
    ShowFiles(TForm1& form, ShowDocument& doc, OutputState& state, CanvasPainter& painter,
              ShowOperations& shows, OutputEngine& engine, Converters& converters,
              EditorTools& editor, Services services)
        : form_(form),
          doc_(doc),
          state_(state),
          painter_(painter),
          shows_(shows),
          engine_(engine),
          converters_(converters),
          editor_(editor),
          s_(services) {}

    void Neu1Click();
    void Sequenzladen1Click();
    void FileListBox1Click();
    void Sequenzspeichern1Click();
    void DeletefromFilelist1Click();
    void menuClick() { DeletefromFilelist1Click(); }
    void Button27Click();  // Insert Pic
    void Button26Click();  // Delete Pic

    // The file list highlights the show file at path, or nothing when the show now loaded is
    // not one of its files (an import, the test pattern, a file of another folder).
    void highlightInList(const std::string& path);

    // Writes the twenty header lines from the controls.
    void writeHeader();

    // The Motlist records a show loaded from the file list while a song is open.
    std::function<void(const std::string& fileName)> recordMotlist;
    // The live key bank binds a show loaded from the file list to its next free key.
    std::function<void(const std::string& path)> appendLiveKey;

    int openFilterIndex = 1;

private:
    TForm1& form_;
    ShowDocument& doc_;
    OutputState& state_;
    CanvasPainter& painter_;
    ShowOperations& shows_;
    OutputEngine& engine_;
    Converters& converters_;
    EditorTools& editor_;
    Services s_;
};

}  // namespace lumivex
