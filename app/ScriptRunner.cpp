#include "app/ScriptRunner.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/OutputsSetup.h"
#include "app/ZoneSettings.h"
#include "params/Catalogue.h"

namespace lumivex {

namespace {

// An output the script names, with the settings every output starts with.
OutputSettings outputNamed(const std::string& name, const std::string& device) {
    OutputSettings s;
    s.name = name;
    s.device = device;
    return s;
}

// The longest wait, a day: far beyond any show, and short enough that the virtual clock's
// nanoseconds cannot overflow however many waits a script holds.
constexpr long long kMaxWaitMs = 24LL * 60 * 60 * 1000;
// The canvas is 257 pixels square (points 0 to 255 and the grid's closing line), so a click on
// it lies in 0..256 in both directions.
constexpr long long kCanvasMax = 256;

// A decimal or 0x hexadecimal number; tooLarge tells a number that long long cannot hold from
// text that is no number at all.
std::optional<long long> number(const std::string& s, bool* tooLarge = nullptr) {
    if (s.empty()) return std::nullopt;
    const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    const std::string digits = hex ? s.substr(2) : s;
    try {
        size_t used = 0;
        const long long v = std::stoll(digits, &used, hex ? 16 : 10);
        if (used != digits.size()) return std::nullopt;
        return v;
    } catch (const std::out_of_range&) {
        const size_t first = !hex && (digits[0] == '-' || digits[0] == '+') ? 1 : 0;
        const char* allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
        if (tooLarge) *tooLarge = digits.find_first_not_of(allowed, first) == std::string::npos;
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

long long needNumber(const ScriptCommand& c, size_t i) {
    auto v = number(c.args[i]);
    if (!v) throw ScriptError(c.line, "'" + c.args[i] + "' is not a number");
    return *v;
}

// A number in lo..hi; what names it in the message, unit follows the range.
long long needNumberIn(const ScriptCommand& c, size_t i, const std::string& what, long long lo,
                       long long hi, const std::string& unit) {
    bool tooLarge = false;
    auto v = number(c.args[i], &tooLarge);
    if (!v && !tooLarge) throw ScriptError(c.line, "'" + c.args[i] + "' is not a number");
    if (!v || *v < lo || *v > hi)
        throw ScriptError(c.line, what + " " + c.args[i] + " is out of range: it must lie in " +
                                      std::to_string(lo) + ".." + std::to_string(hi) + unit);
    return *v;
}

void needArgs(const ScriptCommand& c, size_t n);

// The timecode label and rate of "mtc run" and "mtc locate".
void needLabelAndRate(const ScriptCommand& c, SimTimingSender::Label& label, int& rate) {
    needArgs(c, 3);
    if (!SimTimingSender::parseLabel(c.args[1], label))
        throw ScriptError(c.line, "'" + c.args[1] + "' is no timecode (HH:MM:SS:FF)");
    rate = SimTimingSender::parseRate(c.args[2]);
    if (rate < 0) throw ScriptError(c.line, "the frame rate is 24, 25, 29.97 or 30");
    const int fps = rate == 0 ? 24 : rate == 1 ? 25 : 30;
    if (label.frames >= fps)
        throw ScriptError(c.line, "frame " + std::to_string(label.frames) + " does not exist at " +
                                      c.args[2] + " fps");
}

double needBpm(const ScriptCommand& c) {
    needArgs(c, 2);
    double bpm = 0;
    try {
        size_t used = 0;
        bpm = std::stod(c.args[1], &used);
        if (used != c.args[1].size()) bpm = 0;
    } catch (...) {
    }
    if (!(bpm >= 1 && bpm <= 300)) throw ScriptError(c.line, "the tempo lies in 1..300 BPM");
    return bpm;
}

void needCanvasPoint(const ScriptCommand& c) {
    needNumberIn(c, 0, "the X coordinate", 0, kCanvasMax, " (the canvas)");
    needNumberIn(c, 1, "the Y coordinate", 0, kCanvasMax, " (the canvas)");
}

void needArgs(const ScriptCommand& c, size_t n) {
    if (c.args.size() != n)
        throw ScriptError(c.line, "'" + c.verb + "' takes " + std::to_string(n) + " argument" +
                                      (n == 1 ? "" : "s"));
}

const Control& needControl(const ScriptCommand& c, const TForm1& form, const std::string& name) {
    const Control* ctl = form.find(name);
    if (!ctl) throw ScriptError(c.line, "no control named '" + name + "'");
    return *ctl;
}

// The parameter a "param" line names (by name or alias): the catalogue's names are checked when
// the script is read, as control names are checked against the window.
const Param& needParam(const ScriptCommand& c) {
    static const ParamSet catalogue = lumivexParams();
    const Param* p = catalogue.find(c.args[0]);
    if (!p) throw ScriptError(c.line, "no parameter named '" + c.args[0] + "'");
    return *p;
}

// The value of "param NAME VALUE": a whole number (decimal or 0x hexadecimal), clamped to the
// parameter's range as its control clamps "set"; one too large for any range is clamped too.
int paramValue(const ScriptCommand& c, const Param& p) {
    bool tooLarge = false;
    auto v = number(c.args[1], &tooLarge);
    if (!v && !tooLarge) throw ScriptError(c.line, "'" + c.args[1] + "' is not a whole number");
    const long long whole = v ? *v : c.args[1][0] == '-' ? LLONG_MIN : LLONG_MAX;
    return static_cast<int>(std::clamp<long long>(whole, p.min(), p.max()));
}

// A number the script's check has already taken.
long long num(const ScriptCommand& c, size_t i) { return *number(c.args[i]); }

// What a verb's run may touch: the program, and when the next command falls due.
struct Run {
    ScriptRunner::Targets& t;
    int64_t nowMs;
    int64_t& due;
    ScriptRunner::Desk& desk;
    TForm1& form() { return t.app.form; }
};

SimTimingSender& needSender(const ScriptCommand& c, Run& r) {
    if (!r.t.timing)
        throw ScriptError(c.line, "no simulated MIDI timing here (run with --simulate)");
    return *r.t.timing;
}

// How a line's words after the verb become its arguments.
enum class Words {
    Each,          // one argument a word
    RestOfLine,    // the rest of the line, a path or file, as one argument (none if empty)
    KindThenRest,  // one word, then the rest of the line as one argument
    TwoThenRest,   // two words, then the rest of the line as one argument
};

// The verbs of the script console, one row each: how the line is split, how many arguments it
// takes (kCheckedByVerb: the check counts them), what is checked when the script is read
// (throws ScriptError) and what the verb does when it runs.
constexpr int kCheckedByVerb = -1;
struct Verb {
    const char* name;
    Words words;
    int arity;
    void (*check)(const ScriptCommand& c, const TForm1& form);  // nullptr: nothing beyond the count
    void (*run)(const ScriptCommand& c, Run& r);
};

const Verb kVerbs[] = {
    {"set", Words::Each, 2,
     [](const ScriptCommand& c, const TForm1& form) {
         const Control& ctl = needControl(c, form, c.args[0]);
         if (auto refused = ctl.refuseScriptValue(needNumber(c, 1)))
             throw ScriptError(c.line, *refused);
     },
     [](const ScriptCommand& c, Run& r) {
         r.form().find(c.args[0])->scriptSet(static_cast<int>(num(c, 1)));
     }},
    // A named parameter by its name or alias: "param NAME VALUE" sets it (its control follows,
    // and the control's handler runs as when the operator moves it); "param NAME" prints it.
    // A check box's or radio button's parameter takes 1 or 0, as "set" of its control does.
    {"param", Words::Each, kCheckedByVerb,
     [](const ScriptCommand& c, const TForm1& form) {
         if (c.args.size() != 1 && c.args.size() != 2)
             throw ScriptError(c.line, "'param' takes a name and a value, or a name to print");
         const Param& p = needParam(c);
         if (c.args.size() == 1) return;
         paramValue(c, p);
         // The control decides as for "set": a check box or radio button takes 1 or 0.
         const auto raw = number(c.args[1]);
         const Control* ctl = form.find(p.alias());
         if (auto refused = ctl ? ctl->refuseScriptValue(raw ? *raw : LLONG_MAX) : std::nullopt)
             throw ScriptError(c.line, p.name() + ": " + *refused);
     },
     [](const ScriptCommand& c, Run& r) {
         Param* p = r.t.app.params.find(c.args[0]);
         if (!p) throw ScriptError(c.line, "no parameter named '" + c.args[0] + "'");
         if (c.args.size() == 1)
             r.t.print.print(p->name(), std::to_string(p->value()));
         else
             p->set(paramValue(c, *p));
     }},
    {"click", Words::Each, 1,
     [](const ScriptCommand& c, const TForm1& form) {
         if (auto refused = needControl(c, form, c.args[0]).refuseScriptClick())
             throw ScriptError(c.line, *refused);
     },
     [](const ScriptCommand& c, Run& r) { r.form().find(c.args[0])->scriptClick(); }},
    {"print", Words::Each, 1,
     [](const ScriptCommand& c, const TForm1& form) { needControl(c, form, c.args[0]); },
     [](const ScriptCommand& c, Run& r) {
         const Control* ctl = r.form().find(c.args[0]);
         r.t.print.print(c.args[0], ctl ? ctl->scriptValue() : std::string());
     }},
    {"key", Words::Each, 1, [](const ScriptCommand& c, const TForm1&) { needNumber(c, 0); },
     [](const ScriptCommand& c, Run& r) {
         if (r.t.key) r.t.key(static_cast<int>(num(c, 0)));
     }},
    {"mouse", Words::Each, 3,
     [](const ScriptCommand& c, const TForm1&) {
         needCanvasPoint(c);
         if (c.args[2] != "left" && c.args[2] != "right" && c.args[2] != "none")
             throw ScriptError(c.line, "the mouse button is left, right or none");
     },
     [](const ScriptCommand& c, Run& r) {
         const int button = c.args[2] == "left" ? 1 : c.args[2] == "right" ? 2 : 0;
         if (r.t.mouseDown)
             r.t.mouseDown(static_cast<int>(num(c, 0)), static_cast<int>(num(c, 1)), button);
     }},
    {"move", Words::Each, 2, [](const ScriptCommand& c, const TForm1&) { needCanvasPoint(c); },
     [](const ScriptCommand& c, Run& r) {
         if (r.t.mouseMove) r.t.mouseMove(static_cast<int>(num(c, 0)), static_cast<int>(num(c, 1)));
     }},
    {"midi", Words::Each, 3,
     [](const ScriptCommand& c, const TForm1&) {
         for (size_t i = 0; i < 3; ++i) {
             const long long b = needNumber(c, i);
             if (b < 0 || b > 255) throw ScriptError(c.line, "a MIDI byte lies in 0..255");
         }
     },
     [](const ScriptCommand& c, Run& r) {
         const uint32_t msg =
             static_cast<uint32_t>(num(c, 0) | (num(c, 1) << 8) | (num(c, 2) << 16));
         if (r.t.midi) r.t.midi(msg);
     }},
    // The simulated timecode master: "mtc run HH:MM:SS:FF RATE" sends running MIDI timecode from
    // that label, "mtc locate HH:MM:SS:FF RATE" a full frame (running timecode goes on from
    // there), "mtc stop" ends the quarter frames.
    {"mtc", Words::Each, kCheckedByVerb,
     [](const ScriptCommand& c, const TForm1&) {
         SimTimingSender::Label label;
         int rate = 0;
         if (!c.args.empty() && (c.args[0] == "run" || c.args[0] == "locate"))
             needLabelAndRate(c, label, rate);
         else if (!c.args.empty() && c.args[0] == "stop")
             needArgs(c, 1);
         else
             throw ScriptError(c.line, "mtc is run, locate or stop");
     },
     [](const ScriptCommand& c, Run& r) {
         SimTimingSender& sender = needSender(c, r);
         SimTimingSender::Label label;
         int rate = 0;
         if (c.args[0] == "stop") return sender.mtcStop();
         needLabelAndRate(c, label, rate);
         if (c.args[0] == "run")
             sender.mtcRun(label, rate);
         else
             sender.mtcLocate(label, rate);
     }},
    // The simulated MIDI clock: "clock start BPM" (Start, then pulses), "clock continue BPM",
    // "clock stop" (the Stop message) and "clock silence" (the pulses end without a word).
    {"clock", Words::Each, kCheckedByVerb,
     [](const ScriptCommand& c, const TForm1&) {
         if (!c.args.empty() && (c.args[0] == "start" || c.args[0] == "continue"))
             needBpm(c);
         else if (!c.args.empty() && (c.args[0] == "stop" || c.args[0] == "silence"))
             needArgs(c, 1);
         else
             throw ScriptError(c.line, "clock is start, continue, stop or silence");
     },
     [](const ScriptCommand& c, Run& r) {
         SimTimingSender& sender = needSender(c, r);
         if (c.args[0] == "stop" || c.args[0] == "silence")
             sender.clockStop(c.args[0] == "stop");
         else
             sender.clockRun(needBpm(c), c.args[0] == "start");
     }},
    // The simulated Link session: "link tempo BPM" (its tempo), "link peers N" (the other
    // programs in it; 0 when they are gone).
    {"link", Words::Each, 2,
     [](const ScriptCommand& c, const TForm1&) {
         if (c.args[0] == "tempo")
             needBpm(c);
         else if (c.args[0] == "peers")
             needNumberIn(c, 1, "the peers", 0, 100, "");
         else
             throw ScriptError(c.line, "link is tempo or peers");
     },
     [](const ScriptCommand& c, Run& r) {
         if (!r.t.link)
             throw ScriptError(c.line, "no simulated Link session here (run with --simulate)");
         if (c.args[0] == "tempo")
             r.t.link->setTempo(needBpm(c));
         else
             r.t.link->setPeers(static_cast<int>(num(c, 1)));
     }},
    // The operator typing a line of a text box by hand: "type Memo4 0 1000" (one word).
    {"type", Words::Each, 3,
     [](const ScriptCommand& c, const TForm1& form) {
         if (!dynamic_cast<const LineList*>(&needControl(c, form, c.args[0])))
             throw ScriptError(c.line, "'" + c.args[0] + "' is no text box");
         needNumberIn(c, 1, "the line", 0, 1'000'000, "");
     },
     [](const ScriptCommand& c, Run& r) {
         static_cast<LineList*>(r.form().find(c.args[0]))
             ->set(static_cast<int>(num(c, 1)), c.args[2]);
     }},
    {"select", Words::Each, 2,
     [](const ScriptCommand& c, const TForm1&) {
         if (c.args[0] != "FileListBox1")
             throw ScriptError(c.line, "only FileListBox1 can be selected");
         needNumber(c, 1);
     },
     [](const ScriptCommand& c, Run& r) {
         r.form().FileListBox1.setItemIndex(static_cast<int>(num(c, 1)));
     }},
    {"folder", Words::RestOfLine, 1, nullptr,
     [](const ScriptCommand& c, Run& r) {
         if (!std::filesystem::is_directory(c.args[0]))
             throw ScriptError(c.line, "no folder '" + c.args[0] + "'");
         r.form().dlb1.setDirectory(
             std::filesystem::absolute(c.args[0]).lexically_normal().string());
     }},
    {"answer", Words::KindThenRest, kCheckedByVerb,
     [](const ScriptCommand& c, const TForm1&) {
         if (c.args.empty()) throw ScriptError(c.line, "answer what?");
         const std::string& k = c.args[0];
         if (k == "open" || k == "save") {
             needArgs(c, 2);
         } else if (k == "yes" || k == "no" || k == "ok" || k == "cancel") {
             needArgs(c, 1);
         } else {
             throw ScriptError(c.line, "answer is open, save, yes, no, ok or cancel");
         }
     },
     [](const ScriptCommand& c, Run& r) {
         const std::string& k = c.args[0];
         if (k == "yes")
             r.t.dialogs.queueAnswer(Answer::Yes);
         else if (k == "no")
             r.t.dialogs.queueAnswer(Answer::No);
         else if (k == "ok")
             r.t.dialogs.queueAnswer(Answer::Ok);
         else if (k == "cancel")
             r.t.dialogs.queueAnswer(Answer::Cancel);
         else {
             std::optional<std::string> path;
             if (c.args[1] != "cancel") path = c.args[1];
             if (k == "open")
                 r.t.dialogs.queueOpen(path);
             else
                 r.t.dialogs.queueSave(path);
         }
     }},
    {"blackout", Words::Each, 0, nullptr, [](const ScriptCommand&, Run& r) { r.t.app.blackout(); }},
    {"arm", Words::Each, 0, nullptr, [](const ScriptCommand&, Run& r) { r.t.app.arm(); }},
    // A handler that blocks the window thread (what the output watchdog is for).
    {"stall", Words::Each, 1,
     [](const ScriptCommand& c, const TForm1&) {
         needNumberIn(c, 0, "the stall", 1, 60000, " ms (at most a minute)");
     },
     [](const ScriptCommand& c, Run& r) {
         r.t.app.services.clock.sleepMs(static_cast<int>(num(c, 0)));
     }},
    // One field of the projection zone of the converter in use, for this run only (a script
    // never writes 3.1-zones.dat). A value out of range is refused like any other bad value.
    {"zone", Words::KindThenRest, 2,
     [](const ScriptCommand& c, const TForm1&) {
         ZoneSettings scratch;
         bool clamped = false;
         const std::string problem = setZoneField(scratch, c.args[0], c.args[1], clamped);
         if (!problem.empty()) throw ScriptError(c.line, problem);
     },
     [](const ScriptCommand& c, Run& r) {
         // The zone of the converter in use, one field changed.
         Converters& converters = r.t.app.converters;
         const std::string key = converters.zoneKey();
         ZoneSettings zone = converters.zone(key);
         bool clamped = false;
         const std::string problem = setZoneField(zone, c.args[0], c.args[1], clamped);
         if (!problem.empty()) throw ScriptError(c.line, problem);  // a 65th mask
         converters.setZone(key, zone);
     }},
    // An output beside the port menu's choice, for this run: "output NAME DEVICE" (a script
    // never writes the outputs file).
    {"output", Words::Each, 2,
     [](const ScriptCommand& c, const TForm1&) {
         if (const std::string why = checkOutputDevice(c.args[1]); !why.empty())
             throw ScriptError(c.line, why);
     },
     [](const ScriptCommand& c, Run& r) {
         std::string why;
         if (!r.t.outputs || !r.t.outputs->add(outputNamed(c.args[0], c.args[1]), why))
             throw ScriptError(c.line, why.empty() ? "no outputs here" : why);
     }},
    // One field of an output's projection zone, for this run ("output-zone NAME FIELD VALUE";
    // a mask's value is its points, "x,y x,y x,y ...").
    {"output-zone", Words::TwoThenRest, 3,
     [](const ScriptCommand& c, const TForm1&) {
         ZoneSettings scratch;
         bool clamped = false;
         const std::string problem = setZoneField(scratch, c.args[1], c.args[2], clamped);
         if (!problem.empty()) throw ScriptError(c.line, problem);
     },
     [](const ScriptCommand& c, Run& r) {
         Converters& converters = r.t.app.converters;
         const Output* o = converters.output(c.args[0]);
         if (!o) throw ScriptError(c.line, "no output named " + c.args[0]);
         ZoneSettings zone = converters.zone(o->zoneKey());
         bool clamped = false;
         const std::string problem = setZoneField(zone, c.args[1], c.args[2], clamped);
         if (!problem.empty()) throw ScriptError(c.line, problem);
         converters.setZone(o->zoneKey(), zone);
     }},
    // Turns an output on (1) or off (0).
    {"output-enable", Words::Each, 2,
     [](const ScriptCommand& c, const TForm1&) { needNumberIn(c, 1, "enabled", 0, 1, ""); },
     [](const ScriptCommand& c, Run& r) {
         Output* o = r.t.app.converters.output(c.args[0]);
         if (!o) throw ScriptError(c.line, "no output named " + c.args[0]);
         OutputSettings s = o->settings();
         s.enabled = num(c, 1) == 1;
         o->setSettings(s);
     }},
    // A virtual output's converter hangs: it takes nothing for the time given.
    {"output-hang", Words::Each, 2,
     [](const ScriptCommand& c, const TForm1&) {
         needNumberIn(c, 1, "the hang", 1, 60000, " ms (at most a minute)");
     },
     [](const ScriptCommand& c, Run& r) {
         if (!r.t.outputs || !r.t.outputs->hang(c.args[0], num(c, 1)))
             throw ScriptError(c.line, "no virtual output named " + c.args[0]);
     }},
    // Only the named output lights ("none": all again), for aiming one projector.
    {"output-solo", Words::Each, 1, nullptr,
     [](const ScriptCommand& c, Run& r) {
         if (!r.t.app.converters.solo(c.args[0] == "none" ? std::string() : c.args[0]))
             throw ScriptError(c.line, "no output named " + c.args[0]);
     }},
    // The output's frame border flashes for the time given.
    {"output-identify", Words::Each, 2,
     [](const ScriptCommand& c, const TForm1&) {
         needNumberIn(c, 1, "the time", 1, 60000, " ms (at most a minute)");
     },
     [](const ScriptCommand& c, Run& r) {
         if (!r.t.app.converters.identify(c.args[0], num(c, 1)))
             throw ScriptError(c.line, "no output named " + c.args[0]);
     }},
    // What an output is doing: "output NAME: STATE".
    {"output-state", Words::Each, 1, nullptr,
     [](const ScriptCommand& c, Run& r) {
         const Output* o = r.t.app.converters.output(c.args[0]);
         if (!o) throw ScriptError(c.line, "no output named " + c.args[0]);
         r.t.print.line("output " + o->name() + ": " + o->stateText());
     }},
    {"wait", Words::Each, 1,
     [](const ScriptCommand& c, const TForm1&) {
         needNumberIn(c, 0, "the wait", 0, kMaxWaitMs, " ms (at most 24 hours)");
     },
     [](const ScriptCommand& c, Run& r) { r.due = r.nowMs + num(c, 0); }},
    {"snapshot", Words::RestOfLine, 1, nullptr,
     [](const ScriptCommand& c, Run& r) {
         if (!r.t.canvas) throw ScriptError(c.line, "no canvas to take a snapshot of");
         std::ofstream out(c.args[0], std::ios::binary);
         const std::string png =
             encodePng(r.t.canvas->width(), r.t.canvas->height(), r.t.canvas->pixels());
         out.write(png.data(), static_cast<std::streamsize>(png.size()));
         if (!out) throw ScriptError(c.line, "cannot write '" + c.args[0] + "'");
     }},
    {"screenshot", Words::RestOfLine, 1, nullptr,
     [](const ScriptCommand& c, Run& r) {
         if (!r.t.screenshot) throw ScriptError(c.line, "no window to take a screenshot of");
         if (!r.t.screenshot(c.args[0]))
             throw ScriptError(c.line, "cannot write '" + c.args[0] + "'");
     }},
    // Remote control as from the network (the sender 127.0.0.1): an OSC message, with its
    // arguments typed as a sender types them (whole numbers int32, numbers with a point float32,
    // T and F, anything else text); a TCP client that drops; and a lighting desk's frame.
    {"osc", Words::Each, kCheckedByVerb,
     [](const ScriptCommand& c, const TForm1&) {
         if (c.args.empty()) throw ScriptError(c.line, "osc takes an address and its arguments");
     },
     [](const ScriptCommand& c, Run& r) {
         OscMessage m{c.args[0], {}, "127.0.0.1", false};
         for (size_t i = 1; i < c.args.size(); ++i) {
             const std::string& w = c.args[i];
             OscArg a;
             if (w == "T" || w == "F") {
                 a.type = w[0];
             } else if (auto v = number(w); v && w.find('.') == std::string::npos) {
                 a.type = 'i', a.i = *v;
             } else if (char* end = nullptr; (a.f = std::strtod(w.c_str(), &end)), end && !*end) {
                 a.type = 'f';
             } else {
                 a.type = 's', a.s = w;
             }
             m.args.push_back(a);
         }
         r.t.app.remote.osc(m);
     }},
    {"osc-drop", Words::Each, 0, nullptr,
     [](const ScriptCommand&, Run& r) { r.t.app.remote.tcpDropped("127.0.0.1"); }},
    // dmx-setup artnet|sacn[:UNIVERSE[:ADDRESS]] LOSS_MS hold|blackout: DMX input on.
    {"dmx-setup", Words::Each, 3,
     [](const ScriptCommand& c, const TForm1&) {
         RemoteSettings s;
         std::string error;
         if (!parseDmxSetting(c.args[0], s, error)) throw ScriptError(c.line, error);
         needNumberIn(c, 1, "the loss time", 100, 60000, " ms");
         if (c.args[2] != "hold" && c.args[2] != "blackout")
             throw ScriptError(c.line, "after a loss the fixture holds or blacks out");
     },
     [](const ScriptCommand& c, Run& r) {
         RemoteSettings s = r.t.app.remote.settings();
         std::string error;
         parseDmxSetting(c.args[0], s, error);
         s.fixture.lossMs = num(c, 1);
         s.blackoutOnLoss = c.args[2] == "blackout";
         r.t.app.remote.setSettings(s);
     }},
    // dmx artnet|sacn UNIVERSE SLOT=LEVEL...: one frame of the desk, whose other slots keep the
    // levels its last frame of that universe gave them.
    {"dmx", Words::Each, kCheckedByVerb,
     [](const ScriptCommand& c, const TForm1&) {
         if (c.args.size() < 2 || (c.args[0] != "artnet" && c.args[0] != "sacn"))
             throw ScriptError(c.line, "dmx artnet|sacn UNIVERSE SLOT=LEVEL...");
         needNumberIn(c, 1, "the universe", 0, 63999, "");
         for (size_t i = 2; i < c.args.size(); ++i) {
             const auto eq = c.args[i].find('=');
             auto slot = number(c.args[i].substr(0, eq));
             auto level = eq == std::string::npos ? std::nullopt : number(c.args[i].substr(eq + 1));
             if (!slot || !level || *slot < 1 || *slot > kMaxDmxSlots || *level < 0 || *level > 255)
                 throw ScriptError(c.line,
                                   "'" + c.args[i] + "' is not SLOT=LEVEL (1..512, 0..255)");
         }
     },
     [](const ScriptCommand& c, Run& r) {
         auto& desk = r.desk[c.args[0] + " " + c.args[1]];
         for (size_t i = 2; i < c.args.size(); ++i) {
             const auto eq = c.args[i].find('=');
             const auto slot = static_cast<size_t>(*number(c.args[i].substr(0, eq)));
             if (desk.levels.size() < slot) desk.levels.resize(slot);
             desk.levels[slot - 1] = static_cast<uint8_t>(*number(c.args[i].substr(eq + 1)));
         }
         const int universe = static_cast<int>(num(c, 1));
         const int seq = ++desk.sequence & 0xff;
         Datagram d{c.args[0] == "artnet" ? artDmxPacket(universe, seq, desk.levels)
                                          : sacnPacket(universe, seq, desk.levels),
                    "127.0.0.1"};
         r.t.app.remote.datagram(d);
     }},
    {"remote-status", Words::Each, 0, nullptr,
     [](const ScriptCommand&,
        Run& r) { r.t.print.print("PanelRemote", r.t.app.remote.PanelRemote.caption()); }},
    {"quit", Words::Each, 0, nullptr,
     [](const ScriptCommand&, Run& r) { r.t.app.Beenden1Click(); }},
};

const Verb* findVerb(const std::string& name) {
    for (const Verb& v : kVerbs)
        if (name == v.name) return &v;
    return nullptr;
}

// The line's words after the verb, split as the verb takes them.
void readArgs(std::istringstream& words, Words how, std::vector<std::string>& args) {
    std::string rest;
    switch (how) {
        case Words::Each:
            for (std::string w; words >> w;) args.push_back(w);
            return;
        case Words::TwoThenRest:
            if (std::string name; words >> name) args.push_back(name);
            [[fallthrough]];
        case Words::KindThenRest:
            if (std::string kind; words >> kind) args.push_back(kind);
            [[fallthrough]];
        case Words::RestOfLine:
            std::getline(words >> std::ws, rest);
            if (!rest.empty()) args.push_back(rest);
            return;
    }
}

}  // namespace

std::vector<ScriptCommand> ScriptRunner::parse(std::istream& in, const TForm1& form) {
    std::vector<ScriptCommand> out;
    std::string text;
    int lineNo = 0;
    while (std::getline(in, text)) {
        ++lineNo;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        std::istringstream words(text);
        ScriptCommand c;
        c.line = lineNo;
        if (!(words >> c.verb) || c.verb[0] == '#') continue;
        const Verb* verb = findVerb(c.verb);
        if (!verb) throw ScriptError(c.line, "unknown command '" + c.verb + "'");
        readArgs(words, verb->words, c.args);
        if (verb->arity != kCheckedByVerb) needArgs(c, static_cast<size_t>(verb->arity));
        if (verb->check) verb->check(c, form);
        out.push_back(std::move(c));
    }
    return out;
}

ScriptRunner::ScriptRunner(std::vector<ScriptCommand> commands, Targets targets)
    : commands_(std::move(commands)), t_(std::move(targets)) {}

std::optional<int64_t> ScriptRunner::nextDue() const {
    if (finished()) return ended_ ? std::nullopt : std::optional<int64_t>(due_);
    return due_;
}

bool ScriptRunner::deliverDue(int64_t nowMs) {
    if (!failure_.empty() || nowMs < due_) return false;
    if (finished()) {
        if (!ended_) {
            ended_ = true;
            if (onEnd) onEnd();
        }
        return false;
    }
    const ScriptCommand& c = commands_[next_++];
    due_ = nowMs;
    try {
        execute(c, nowMs);
    } catch (const ScriptError& e) {
        failure_ = e.what();
        if (onFailure) onFailure();
    }
    return true;
}

void ScriptRunner::execute(const ScriptCommand& c, int64_t nowMs) {
    Run run{t_, nowMs, due_, desk_};
    findVerb(c.verb)->run(c, run);
}

}  // namespace lumivex
