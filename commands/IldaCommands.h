#pragma once
// The File menu's ILDA commands: importing an ILDA frame file as a new show, exporting the
// current show's played pictures as one, and opening the built-in scanner test pattern.
#include "commands/ShowFiles.h"
#include "editor/CanvasPainter.h"
#include "form/OutputState.h"
#include "form/TForm1.h"
#include "output/OutputEngine.h"
#include "platform/Platform.h"
#include "show/ShowDocument.h"

namespace lumivex {

inline constexpr const char* kIldaFilter = "ILDA Files ( *.ild )|*.ild|All Files |*.*";

class IldaCommands {
public:
    struct Services {
        Dialogs& dialogs;
        FileSystem& files;
    };
    IldaCommands(TForm1& form, ShowDocument& doc, OutputState& state, OutputEngine& engine,
                 ShowFiles& showFiles, CanvasPainter& painter, Services services)
        : form_(form),
          doc_(doc),
          state_(state),
          engine_(engine),
          showFiles_(showFiles),
          painter_(painter),
          s_(services) {}

    void ImportILDA1Click();
    void ExportILDA1Click() { exportShow(5); }         // true colour
    void ExportILDAIndexed1Click() { exportShow(1); }  // the default palette's colours
    void ScannerTestPattern1Click();

private:
    // Replaces the show with the pictures as a new show, in no file yet, whose header carries
    // the controls' current values, and draws picture 1. It counts as unchanged until edited.
    void showPictures(const std::vector<std::string>& pictures);
    void exportShow(int format);

    TForm1& form_;
    ShowDocument& doc_;
    OutputState& state_;
    OutputEngine& engine_;
    ShowFiles& showFiles_;
    CanvasPainter& painter_;
    Services s_;
};

}  // namespace lumivex
