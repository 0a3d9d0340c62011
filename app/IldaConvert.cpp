#include "app/IldaConvert.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

#include "app/ParamBinding.h"
#include "commands/ShowFiles.h"
#include "commands/ShowOperations.h"
#include "editor/CanvasPainter.h"
#include "editor/EditorTools.h"
#include "form/OutputState.h"
#include "form/TForm1.h"
#include "output/Easylase.h"
#include "output/OutputEngine.h"
#include "output/PortDriver.h"
#include "output/TickClock.h"
#include "output/TransformChain.h"
#include "params/Catalogue.h"
#include "platform/Errors.h"
#include "platform/RasterCanvas.h"
#include "show/Ilda.h"
#include "show/ShowDocument.h"
#include "show/TextLines.h"

namespace lumivex {

namespace {

// Devices that do nothing: the conversion runs the show file commands, which never reach them
// for New, the header and a read, but the modules are built on them.
struct QuietEvents : EventPump {
    void processMessages() override {}
    void pollOperator() override {}
};
struct StillClock : SystemClock {
    int64_t counterFrequency() override { return 10'000'000; }
    int64_t readCounter() override { return 0; }
    void sleepMs(int) override {}
    int64_t nowMs() override { return 0; }
};
struct NoPort : PortOutput {
    void PortOut(uint16_t, uint8_t) override {}
    std::string describe() const override { return "none"; }
};
struct NoEasyLase : EasyLaseLibrary {
    int EasyLaseGetCardNum() override { return 0; }
    int EasyLaseGetStatus(int*) override { return 0; }
    void EasyLaseWriteFrame(int*, const uint8_t*, int32_t, uint16_t) override {}
    void EasyLaseWriteTTL(int*, uint16_t*) override {}
    void EasyLaseStop(int32_t*) override {}
};
struct NoDialogs : Dialogs {
    Answer messageBox(const std::string&, MessageKind, Buttons) override { return Answer::No; }
    std::optional<std::string> openFile(const std::string&, int) override { return std::nullopt; }
    std::optional<std::string> saveFile(const std::string&, int, const std::string&,
                                        const std::string&) override {
        return std::nullopt;
    }
};

// The window's controls at their start-up values and the show modules on them, so that the
// header and the show's lines come from the same code as the operator's New and Save.
struct ShowDesk {
    explicit ShowDesk(FileSystem& fs) : files(fs) {}

    QuietEvents events;
    StillClock clock;
    NoPort portOutput;
    NoEasyLase easylase;
    RasterCanvas canvas{257, 257};
    NoDialogs dialogs;
    FileSystem& files;
    TForm1 form;
    ParamSet params = lumivexParams();
    ParamBinding paramBinding{form, params};
    ShowDocument doc;
    OutputState state;
    TickClock tick{clock, events};
    PortDriver port{params, state, tick, portOutput, clock};
    TransformChain chain{params, state, tick};
    Easylase usb{form, state, easylase};
    Converters converters{form, state, port, usb};
    CanvasPainter painter{form, doc, state, canvas, events};
    ShowOperations shows{form, doc, state, painter, files};
    OutputEngine engine{form, params, doc, state, tick, converters, chain, painter, events};
    EditorTools editor{form, doc, state, painter, {dialogs, files, events}};
    ShowFiles showFiles{
        form, doc, state, painter, shows, engine, converters, editor, {dialogs, files, events}};
};

std::string lowerExtension(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

void ildaToShow(const std::string& in, const std::string& out, FileSystem& fs, std::ostream& err) {
    const IldaImport frames = importIlda(fs.readFile(in), in);
    for (const auto& w : frames.warnings) err << in << ": " << w << '\n';
    auto desk = std::make_unique<ShowDesk>(fs);
    desk->showFiles.Neu1Click();
    desk->showFiles.writeHeader();
    for (size_t i = 0; i < frames.pictures.size(); ++i)
        desk->doc.setLine(ShowDocument::pictureLine(static_cast<int>(i) + 1), frames.pictures[i]);
    fs.writeFileSafely(out, joinLines(desk->doc.lines()));
}

void showToIlda(const std::string& in, const std::string& out, int format, FileSystem& fs,
                std::ostream& err) {
    auto desk = std::make_unique<ShowDesk>(fs);
    desk->shows.readShow(in);
    const std::vector<std::string> pictures = playedPictures(desk->doc);
    if (pictures.empty()) throw OperatorError("picture 1 is empty: the show plays no picture");
    // Pictures after the first empty one are kept in the show but never played; say so.
    for (int n = static_cast<int>(pictures.size()) + 2; n <= kIldaMaxPictures; ++n) {
        const int line = ShowDocument::pictureLine(n);
        if (desk->doc.holds(line) && !desk->doc.line(line).empty()) {
            err << in << ": picture " << pictures.size() + 1
                << " is empty, so the pictures after it are not played"
                << " and were not converted.\n";
            break;
        }
    }
    fs.writeFileSafely(out, exportIlda(pictures, in, format));
}

}  // namespace

int convertFile(const std::string& in, const std::string& out, int ildaFormat, FileSystem& fs,
                std::ostream& err) {
    const std::string from = lowerExtension(in), to = lowerExtension(out);
    const bool toShow = from == ".ild" && to == ".mot";
    const bool toIlda = from == ".mot" && to == ".ild";
    if (!toShow && !toIlda) {
        err << "--convert: cannot convert \"" << in << "\" to \"" << out
            << "\": one name must end in .ild and the other in .mot\n";
        return 2;
    }
    if (ildaFormat != 1 && ildaFormat != 5) {
        err << "--ilda-format is 1 or 5, not " << ildaFormat << '\n';
        return 2;
    }
    try {
        if (toShow)
            ildaToShow(in, out, fs, err);
        else
            showToIlda(in, out, ildaFormat, fs, err);
        return 0;
    } catch (const IldaError& e) {
        err << e.what() << '\n';  // names the file and the byte offset
    } catch (const SystemError& e) {
        err << e.what() << '\n';  // names the file
    } catch (const OperatorError& e) {
        err << in << ": " << e.what() << '\n';
    }
    return 1;
}

}  // namespace lumivex
