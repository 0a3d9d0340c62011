// The script console: lines whose numbers lie outside what the program can do are refused when
// the script is read, before anything runs, naming the line, the number and its range.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "SimRig.h"
#include "app/ScriptRunner.h"

using namespace lumivex;
using namespace lumivex::test;

// Only parsing is exercised here: no runner is built, so no command takes effect. An accepted row
// must yield its commands without an exception; a refused row must throw ScriptError, whose text
// is then matched by its start and by a fragment.
TEST(ScriptRunner, WaitAndCanvasNumbersAreCheckedWhenTheScriptIsRead) {
    struct Case {
        const char* line;
        const char* error;  // nullptr: the line is taken
    };
    // Both ends of a range belong to it: 86400000 (24 * 60 * 60 * 1000) passes and 86400001 does
    // not; 256 passes and 257 does not. Whether the text is a number is settled before its size:
    // 99999999999999999999 does not fit 64 bits yet is reported as out of range with its digits
    // intact, while the same digits followed by x are not a number.
    const Case cases[] = {
        {"wait 0", nullptr},
        {"wait 86400000", nullptr},  // a whole day
        {"wait 0x10", nullptr},
        {"wait 86400001", "the wait 86400001 is out of range: it must lie in 0..86400000 ms"},
        {"wait 10000000000000",
         "the wait 10000000000000 is out of range: it must lie in 0..86400000 ms"},
        {"wait 9223372036854775807", "the wait 9223372036854775807 is out of range"},
        {"wait 99999999999999999999",
         "the wait 99999999999999999999 is out of range"},  // beyond 64 bits
        {"wait -1", "the wait -1 is out of range: it must lie in 0..86400000 ms"},
        {"wait 1x", "'1x' is not a number"},
        {"wait 99999999999999999999x", "'99999999999999999999x' is not a number"},
        {"mouse 0 0 left", nullptr},
        {"mouse 256 256 right", nullptr},
        {"mouse 257 10 left",
         "the X coordinate 257 is out of range: it must lie in 0..256 (the canvas)"},
        {"mouse 10 -1 none",
         "the Y coordinate -1 is out of range: it must lie in 0..256 (the canvas)"},
        {"mouse 10000000000000 5 left", "the X coordinate 10000000000000 is out of range"},
        {"mouse 5 99999999999999999999 left",
         "the Y coordinate 99999999999999999999 is out of range"},
        {"mouse 5 5 middle", "the mouse button is left, right or none"},
        {"move 128 0", nullptr},
        {"move 0 300", "the Y coordinate 300 is out of range: it must lie in 0..256 (the canvas)"},
    };
    // One form serves all rows: parsing needs it to look up names such as Button1, and no command
    // is run that could change it.
    TForm1 form;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The line under test is the script's second; the first would run without it.
        std::istringstream script(std::string("click Button1\n") + c.line + "\nquit\n");
        if (!c.error) {
            std::vector<ScriptCommand> commands;
            ASSERT_NO_THROW(commands = ScriptRunner::parse(script, form));
            // Each script line becomes one command: the click, the line under test and quit.
            EXPECT_EQ(commands.size(), 3u);
            continue;
        }
        // Caught by hand because the message is examined below; ADD_FAILURE records a line that
        // was wrongly taken and lets the remaining rows run.
        try {
            ScriptRunner::parse(script, form);
            ADD_FAILURE() << "the line was taken";
        } catch (const ScriptError& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.rfind("script line 2: ", 0), 0u) << what;
            EXPECT_NE(what.find(c.error), std::string::npos) << what;
        }
    }
}

namespace {
// The script read and checked against a fresh form: the message of its refusal, or empty text.
std::string refusal(const std::string& script) {
    TForm1 form;
    std::istringstream in(script);
    try {
        ScriptRunner::parse(in, form);
        return {};
    } catch (const ScriptError& e) {
        return e.what();
    }
}

// Runs the script on the rig to its end and returns the trace it wrote.
std::string runScript(SimRig& rig, const std::string& script) {
    std::istringstream in(script);
    // Parsed against the rig's own form, the one the program under test works with. A refused
    // script throws out of this helper and fails the calling test.
    auto commands = ScriptRunner::parse(in, rig.form());
    // The process id keeps test processes running side by side from sharing a file. Within one
    // process the name is the same for each call, so two runs must not overlap.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("lumivex-script-" + std::to_string(::getpid()) + ".trace"))
                                 .string();
    {
        // The inner block destroys the runner first and then the trace, so nothing is still
        // writing the file when it is read back below.
        Trace trace(path);
        ScriptRunner runner(std::move(commands),
                            {*rig.app, rig.dialogs, trace, nullptr, {}, {}, {}, {}, {}});
        // The scripts passed to this helper hold no quit line, so this hook is what ends run()
        // once the last command is done.
        runner.onEnd = [&] { rig.events.quit(); };
        rig.events.setOperatorSource(&runner);
        rig.events.run();
        // The rig outlives the runner, so the pointer to it is taken back before the runner goes
        // out of scope.
        rig.events.setOperatorSource(nullptr);
        EXPECT_TRUE(runner.failure().empty()) << runner.failure();
    }
    std::ifstream file(path);
    std::stringstream traced;
    traced << file.rdbuf();
    std::filesystem::remove(path);
    return traced.str();
}
}  // namespace

// The longest wait a script may hold runs its whole length on the virtual clock and the script
// goes on after it.
TEST(ScriptRunner, TheLongestWaitEndsOnTheVirtualClock) {
    SimRig rig;
    const int64_t start = rig.clock.nowMs();
    const std::string traced = runScript(rig, "wait 86400000\nprint sb2\n");
    // The wait may not end early, and may overshoot by less than 100 ms of virtual time. No real
    // day passes, since both readings come from the rig's simulated clock.
    EXPECT_GE(rig.clock.nowMs() - start, 86400000);
    EXPECT_LT(rig.clock.nowMs() - start, 86400000 + 100);
    EXPECT_EQ(traced, "sb2=" + std::to_string(rig.form().sb2.position()) + "\n");
}

// Every line the console refuses, with the whole message, byte for byte.
TEST(ScriptRunner, RefusedLinesGiveTheirMessages) {
    // The rows also pin which check speaks first. "set Button1 x" complains about the number
    // although Button1 has no value to set, so the number is read before the kind of control is
    // looked at. Commands are case-sensitive: "Quit" is unknown.
    const std::pair<const char*, const char*> cases[] = {
        {"set Button1 1", "script line 2: Button1 has no value to set"},
        {"set Panel8 0", "script line 2: Panel8 has no value to set"},
        {"set FileListBox1 0", "script line 2: FileListBox1 has no value to set"},
        {"set Timer1 1", "script line 2: Timer1 has no value to set"},
        {"set Memo4 1", "script line 2: Memo4 has no value to set"},
        {"set cb14 2", "script line 2: cb14 takes 1 or 0"},
        {"set bs3 -1", "script line 2: bs3 takes 1 or 0"},
        {"set Button1 x", "script line 2: 'x' is not a number"},
        {"set sb99 4", "script line 2: no control named 'sb99'"},
        {"set sb2", "script line 2: 'set' takes 2 arguments"},
        {"click sb2", "script line 2: sb2 cannot be clicked"},
        {"click pg2", "script line 2: pg2 cannot be clicked"},
        {"click UpDown1", "script line 2: UpDown1 cannot be clicked"},
        {"click ComboMidiIn", "script line 2: ComboMidiIn cannot be clicked"},
        {"click Timer1", "script line 2: Timer1 cannot be clicked"},
        {"click Memo4", "script line 2: Memo4 cannot be clicked"},
        {"click", "script line 2: 'click' takes 1 argument"},
        {"print sb99", "script line 2: no control named 'sb99'"},
        {"key x", "script line 2: 'x' is not a number"},
        {"midi 1 2 256", "script line 2: a MIDI byte lies in 0..255"},
        {"select sb2 1", "script line 2: only FileListBox1 can be selected"},
        {"folder", "script line 2: 'folder' takes 1 argument"},
        {"answer", "script line 2: answer what?"},
        {"answer maybe", "script line 2: answer is open, save, yes, no, ok or cancel"},
        {"answer open", "script line 2: 'answer' takes 2 arguments"},
        {"answer yes now", "script line 2: 'answer' takes 1 argument"},
        {"quit now", "script line 2: 'quit' takes 0 arguments"},
        {"Quit", "script line 2: unknown command 'Quit'"},
    };
    for (const auto& [line, message] : cases) {
        SCOPED_TRACE(line);
        // The comment line yields no command but is counted, which puts the line under test at
        // number 2.
        EXPECT_EQ(refusal(std::string("# a comment\n") + line + "\nquit\n"), message);
    }
    // These must pass. Parsing does not hold the values of sb2 to a range, so -5 is taken, and
    // 0x10 is read as a number. The paths of "answer open" and "folder" may contain spaces without
    // being counted as further arguments.
    for (const char* line : {"set sb2 -5", "set cb14 1", "set bs3 0", "set pg2 9",
                             "set UpDown1 0x10", "set ComboMidiIn 3", "click Button1", "click cb14",
                             "click bs3", "click Panel8", "click FileListBox1", "print Timer1",
                             "print Memo4", "answer open  shows/a b.mot ", "folder  shows/a b "}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(refusal(std::string(line) + "\n"), "");
    }
}

// "print" writes each kind of control's value; "set" and "click" act as the operator does.
TEST(ScriptRunner, PrintWritesEachKindOfControlsValue) {
    SimRig rig;
    const std::string traced =
        runScript(rig,
                  "set sb2 300\n"
                  "click bs3\n"
                  "set pg2 2\n"
                  "set UpDown1 7\n"
                  "click Button2\n"  // disabled: nothing happens
                  "print sb2\nprint cb14\nprint bs3\nprint bs9\nprint pg2\n"
                  "print UpDown1\nprint ComboMidiIn\nprint Panel8\nprint Label1\n"
                  "print liveList\nprint FileListBox1\nprint Timer1\nprint Button1\n"
                  "print Button2\nprint Hilfe2\n");
    // Which text is printed depends on the control: a number for those holding a value, the
    // caption for panels and labels, on or off for the timer, enabled or disabled for buttons and
    // menu entries. The click turned bs3 from 0 to 1, while the untouched bs9 stays 0.
    EXPECT_EQ(
        traced,
        "sb2=300\ncb14=1\nbs3=1\nbs9=0\npg2=2\nUpDown1=7\nComboMidiIn=-1\nPanel8=Port= 956\n"
        "Label1=Pic Nr. 1\nliveList=Live Settings\nFileListBox1=-1\nTimer1=off\nButton1=enabled\n"
        "Button2=disabled\nHilfe2=disabled\n");
}

// Being disabled is not a script error: the lines parse, run and leave runner.failure() empty, and
// only their effect is missing. The value 300 is one sb2 accepts when enabled, so the remaining
// 150 is due to the disabling alone.
TEST(ScriptRunner, ADisabledControlIgnoresScriptedValuesAndClicks) {
    SimRig rig;
    rig.form().sb2.setPosition(150);
    rig.form().sb2.setEnabled(false);
    rig.form().cb14.setEnabled(false);
    rig.form().bs3.setEnabled(false);
    EXPECT_EQ(
        runScript(rig, "set sb2 300\nclick cb14\nset bs3 1\nprint sb2\nprint cb14\nprint bs3\n"),
        "sb2=150\ncb14=1\nbs3=0\n");
}
