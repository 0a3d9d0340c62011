#pragma once
// The script console: operator actions read from a script, one a line, delivered whenever the
// program waits for the operator, exactly as clicks, keys and MIDI notes would arrive.
#include <cstdint>
#include <functional>
#include <istream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/Trace.h"
#include "platform/EventLoop.h"
#include "platform/RasterCanvas.h"
#include "platform/sim/ScriptedDialogs.h"
#include "platform/sim/SimLinkSession.h"
#include "platform/sim/SimTimingSender.h"

namespace lumivex {

class OutputsSetup;

struct ScriptCommand {
    int line = 0;
    std::string verb;
    std::vector<std::string> args;
};

// A script that cannot run: the message names the line.
class ScriptError : public std::runtime_error {
public:
    ScriptError(int line, const std::string& what)
        : std::runtime_error("script line " + std::to_string(line) + ": " + what) {}
    explicit ScriptError(const std::string& what) : std::runtime_error(what) {}
};

class ScriptRunner : public OperatorSource {
public:
    struct Targets {
        Application& app;
        ScriptedDialogs& dialogs;
        Trace& print;                                             // where print lines go
        RasterCanvas* canvas = nullptr;                           // for snapshots
        std::function<void(uint32_t)> midi;                       // a short MIDI message arriving
        std::function<void(int code)> key;                        // a key press reaching the window
        std::function<void(int x, int y, int button)> mouseDown;  // button 0 none, 1 left, 2 right
        std::function<void(int x, int y)> mouseMove;
        std::function<bool(const std::string& path)>
            screenshot;                     // the whole window, where there is one
        SimTimingSender* timing = nullptr;  // the simulated timecode and clock sender, if any
        SimLinkSession* link = nullptr;     // the simulated Link session, if any
        OutputsSetup* outputs = nullptr;    // the outputs beside the port menu's choice
    };

    // Reads and checks a whole script; throws ScriptError naming the first bad line.
    static std::vector<ScriptCommand> parse(std::istream& in, const TForm1& form);

    ScriptRunner(std::vector<ScriptCommand> commands, Targets targets);

    bool deliverDue(int64_t nowMs) override;
    std::optional<int64_t> nextDue() const override;
    bool finished() const override { return next_ >= commands_.size(); }

    // Set when a command failed at run time; the program then stops and exits non-zero.
    const std::string& failure() const { return failure_; }
    // Called after a failure has been recorded: stop the output, park, quit.
    std::function<void()> onFailure;
    // Called when the script has run out of commands without a quit.
    std::function<void()> onEnd;

    // The simulated lighting desk: the levels and sequence number of each protocol and universe.
    struct DeskUniverse {
        std::vector<uint8_t> levels;
        int sequence = 0;
    };
    using Desk = std::map<std::string, DeskUniverse>;

private:
    Desk desk_;
    void execute(const ScriptCommand& c, int64_t nowMs);

    std::vector<ScriptCommand> commands_;
    Targets t_;
    size_t next_ = 0;
    int64_t due_ = 0;
    bool ended_ = false;
    std::string failure_;
};

}  // namespace lumivex
