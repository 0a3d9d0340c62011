// The named parameters: the registry, the program's catalogue against the window and the
// settings file, the binding to the controls both ways, the script console's "param",
// /lumivex/param/NAME, and the table of parameters in docs/parameters.md.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "SimRig.h"
#include "app/ParamBinding.h"
#include "app/ScriptRunner.h"
#include "form/RemoteReach.h"
#include "params/Catalogue.h"

using namespace lumivex;
using namespace lumivex::test;

// --- The registry

TEST(Param, SetClampsStoresThenTellsTheObserversOnce) {
    Param p("effects.masterGain", "sb16", 1, 100, 100, true);
    std::vector<std::pair<int, int>> told;  // the value told, and value() when told
    const int id = p.observe([&](int v) { told.emplace_back(v, p.value()); });
    EXPECT_FALSE(p.set(100));  // unchanged: nobody is told
    EXPECT_TRUE(p.set(50));
    EXPECT_TRUE(p.set(500));  // clamped to the top
    EXPECT_FALSE(p.set(101));
    EXPECT_TRUE(p.set(-7));  // and to the bottom
    EXPECT_EQ(p.value(), 1);
    const std::vector<std::pair<int, int>> want{{50, 50}, {100, 100}, {1, 1}};
    EXPECT_EQ(told, want);
    p.unobserve(id);
    p.set(60);
    EXPECT_EQ(told.size(), 3u);
    EXPECT_THROW(Param("x", "", 5, 4, 5, false), std::invalid_argument);
    EXPECT_THROW(Param("x", "", 0, 4, 5, false), std::invalid_argument);
    EXPECT_THROW(Param("", "", 0, 4, 0, false), std::invalid_argument);
}

// An observer that sets the parameter again (a handler snapping a value) supersedes the
// notification under way: nobody hears the older value after the newer one. Observers removed
// or added while the observers run are handled without skipping the others.
TEST(Param, ANestedSetSupersedesAndTheListMayChangeWhileItRuns) {
    Param p("effects.rotationArc", "tb2", 0, 360, 360, false);
    std::vector<std::string> heard;
    int second = 0, late = 0;
    p.observe([&](int v) {
        heard.push_back("snap " + std::to_string(v));
        p.set(v / 5 * 5);
    });
    second = p.observe([&](int v) { heard.push_back("second " + std::to_string(v)); });
    p.observe([&](int v) {
        heard.push_back("third " + std::to_string(v));
        if (v == 20) {
            p.unobserve(second);
            late = p.observe([&](int w) { heard.push_back("late " + std::to_string(w)); });
        }
    });
    p.set(7);
    const std::vector<std::string> want{"snap 7", "snap 5", "second 5", "third 5"};
    EXPECT_EQ(heard, want);
    heard.clear();
    p.set(20);  // third removes second (already run) and adds late (first told next time)
    EXPECT_EQ(heard, (std::vector<std::string>{"snap 20", "second 20", "third 20"}));
    heard.clear();
    p.set(30);
    EXPECT_EQ(heard, (std::vector<std::string>{"snap 30", "third 30", "late 30"}));
    EXPECT_NE(late, 0);
}

// value() on another thread while the window thread sets: every value read was stored, in the
// order stored (the values rise, so a reader never sees one go back), up to the last.
TEST(Param, AnotherThreadReadsTheValuesInTheOrderStored) {
    Param p("output.pointRate", "sb2", 1, 2000, 1, true);
    std::vector<int> seen;
    std::thread reader([&] {
        for (int last = 0; last != 2000;) {
            const int v = p.value();
            if (v != last) seen.push_back(v);
            last = v;
        }
    });
    for (int v = 2; v <= 2000; ++v) p.set(v);
    reader.join();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 2000);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

TEST(ParamSet, FindsByNameThenByAliasAndRefusesTakenNames) {
    ParamSet set;
    Param& gain = set.add("effects.masterGain", "sb16", 1, 100, 100, true);
    Param& odd = set.add("sb2", "oddAlias", 0, 1, 0, false);  // a name that is also an alias
    EXPECT_EQ(set.find("effects.masterGain"), &gain);
    EXPECT_EQ(set.find("sb16"), &gain);
    EXPECT_EQ(set.find("oddAlias"), &odd);
    EXPECT_EQ(set.find("sb2"), &odd);
    EXPECT_EQ(set.find(""), nullptr);
    EXPECT_EQ(set.find("effects"), nullptr);
    EXPECT_THROW(set.add("effects.masterGain", "x", 0, 1, 0, false), std::invalid_argument);
    EXPECT_THROW(set.add("y", "sb16", 0, 1, 0, false), std::invalid_argument);
    EXPECT_THROW(set.add("sb16", "z", 0, 1, 0, false), std::invalid_argument);
    EXPECT_THROW(set.add("w", "effects.masterGain", 0, 1, 0, false), std::invalid_argument);
    EXPECT_EQ(set.all().size(), 2u);
    const ParamSet& constSet = set;
    EXPECT_EQ(constSet.find("sb16"), &gain);
}

// --- The catalogue against the window

namespace {
struct ControlRange {
    bool found = false;
    int min = 0, max = 0, start = 0;
};
ControlRange rangeOf(const Control* c) {
    if (auto* s = dynamic_cast<const Slider*>(c)) return {true, s->min(), s->max(), s->position()};
    if (auto* u = dynamic_cast<const UpDown*>(c)) return {true, u->min(), u->max(), u->position()};
    if (auto* b = dynamic_cast<const CheckBox*>(c)) return {true, 0, 1, b->checked() ? 1 : 0};
    if (auto* r = dynamic_cast<const RadioButton*>(c)) return {true, 0, 1, r->checked() ? 1 : 0};
    return {};
}
}  // namespace

TEST(ParamCatalogue, EachParameterIsItsControlsRangeAndStartValue) {
    const TForm1 fresh;
    const ParamSet params = lumivexParams();
    ASSERT_EQ(params.all().size(), lumivexParamCatalogue().size());
    for (const auto& p : params.all()) {
        SCOPED_TRACE(p->name());
        const ControlRange c = rangeOf(fresh.find(p->alias()));
        ASSERT_TRUE(c.found) << p->alias() << " is no slider, arrows, check box or radio button";
        EXPECT_EQ(p->min(), c.min);
        EXPECT_EQ(p->max(), c.max);
        EXPECT_EQ(p->defaultValue(), c.start);
        EXPECT_EQ(p->value(), p->defaultValue());
        // A short dotted name: a group, a dot, a word of letters and digits.
        const auto dot = p->name().find('.');
        EXPECT_TRUE(dot != std::string::npos && dot > 0 && dot + 1 < p->name().size() &&
                    p->name().find('.', dot + 1) == std::string::npos &&
                    p->name().find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                                                "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.") ==
                        std::string::npos)
            << p->name();
    }
}

// Every control a remote may set, and every one the output code reads, has its parameter.
TEST(ParamCatalogue, CoversWhatTheRemotesAndTheOutputsRead) {
    const ParamSet params = lumivexParams();
    for (const RemoteReach& r : remoteReachList()) {
        if (r.use == RemoteReach::Use::Set) {
            EXPECT_NE(params.find(r.control), nullptr) << r.control << " has no parameter";
        }
    }
    for (const char* alias :
         {"cb2",  "cb3",  "cb4",  "cb5",  "cb6",  "cb9",  "cb10", "cb11", "cb12",
          "cb14", "cb33", "cb37", "cb38", "sb2",  "sb3",  "sb4",  "sb6",  "sb7",
          "sb8",  "sb9",  "sb10", "sb11", "sb12", "sb13", "sb16", "sb17", "tb2"}) {
        const Param* p = params.find(alias);
        ASSERT_NE(p, nullptr) << alias << " has no parameter";
        EXPECT_EQ(p->alias(), alias);
    }
}

// The parameters marked persist are exactly the controls Save Settings writes: for each one, a
// value other than its start value changes the file written, and for every other one it does not.
TEST(ParamCatalogue, PersistMarksWhatTheSettingsFileKeeps) {
    SimRig rig;
    const auto save = [&rig] {
        rig.dialogs.queueAnswer(Answer::Yes);
        rig.form().SaveSettings1.click();
        return rig.files.files.at("/work/3.1.dat");
    };
    const std::string baseline = save();
    for (const auto& p : rig.app->params.all()) {
        SCOPED_TRACE(p->name());
        // The figure plays inside its handler until it is switched off; nothing keeps it.
        if (p->name() == "lissajous.enabled") {
            EXPECT_FALSE(p->persist());
            continue;
        }
        const int before = p->value();
        p->set(before == p->max() ? p->min() : p->max());
        ASSERT_NE(p->value(), before);
        EXPECT_EQ(save() != baseline, p->persist());
        p->set(before);
        ASSERT_EQ(save(), baseline) << "not restored";
    }
}

// --- The binding to the window's controls

namespace {
// Every parameter equal to its control.
::testing::AssertionResult allEqual(Application& app) {
    for (const auto& p : app.params.all()) {
        const ControlRange c = rangeOf(app.paramBinding.control(*p));
        if (!c.found) return ::testing::AssertionFailure() << p->name() << " is not bound";
        if (c.start != p->value())
            return ::testing::AssertionFailure()
                   << p->name() << " " << p->value() << ", its control " << c.start;
    }
    return ::testing::AssertionSuccess();
}
}  // namespace

TEST(ParamBinding, TheControlSetsTheParameterAndTheParameterTheControlWithItsHandler) {
    SimRig rig;
    Param& gain = *rig.app->params.find("effects.masterGain");
    std::vector<int> told;
    gain.observe([&](int v) { told.push_back(v); });
    int repaints = 0;
    rig.form().sb16.changed.add([&] { ++repaints; });

    rig.form().sb16.setPosition(40);  // the operator
    EXPECT_EQ(gain.value(), 40);
    EXPECT_EQ(told, std::vector<int>{40});
    EXPECT_EQ(repaints, 1);

    EXPECT_TRUE(gain.set(70));  // the console, a remote
    EXPECT_EQ(rig.form().sb16.position(), 70);
    EXPECT_EQ(rig.form().Panel30.caption(), "70");  // sb16Change ran
    EXPECT_EQ(told, (std::vector<int>{40, 70}));
    EXPECT_EQ(repaints, 2);  // the control changed once: no echo

    // The rotation arc's handler snaps to steps of 5: the parameter ends where the control does,
    // and its observers never hear 7 after 5.
    Param& arc = *rig.app->params.find("tb2");
    std::vector<int> arcTold;
    arc.observe([&](int v) { arcTold.push_back(v); });
    arc.set(7);
    EXPECT_EQ(rig.form().tb2.position(), 5);
    EXPECT_EQ(arc.value(), 5);
    ASSERT_FALSE(arcTold.empty());
    EXPECT_EQ(arcTold.back(), 5);
    EXPECT_EQ(rig.form().Panel51.caption(), "5");

    // Handlers that move other controls move their parameters: Rotate right unchecks left.
    rig.app->params.find("effects.rotateLeft")->set(1);
    rig.app->params.find("effects.rotateRight")->set(1);
    EXPECT_FALSE(rig.form().cb3.checked());
    EXPECT_EQ(rig.app->params.find("cb3")->value(), 0);
    // A radio button turns the others of its group off.
    rig.app->params.find("switches.bank3")->set(1);
    EXPECT_TRUE(rig.form().bs3.checked());
    EXPECT_EQ(rig.app->params.find("switches.none")->value(), 0);
    rig.form().bs5.click();
    EXPECT_EQ(rig.app->params.find("switches.bank3")->value(), 0);
    EXPECT_EQ(rig.app->params.find("switches.bank5")->value(), 1);
    EXPECT_TRUE(allEqual(*rig.app));
}

// Any mixture of the operator's moves and parameters set from elsewhere leaves every parameter
// equal to its control (fixed seed; the Lissajous figure, which plays inside its handler until
// it is switched off, is left out).
TEST(ParamBinding, ParametersAndControlsStayEqualWhateverSetsThem) {
    SimRig rig;
    std::mt19937 random(35);
    std::vector<Param*> params;
    for (const auto& p : rig.app->params.all())
        if (p->name() != "lissajous.enabled") params.push_back(p.get());
    ASSERT_TRUE(allEqual(*rig.app));
    for (int step = 0; step < 3000; ++step) {
        Param& p = *params[random() % params.size()];
        const int v = p.min() - 3 + static_cast<int>(random() % (p.max() - p.min() + 7u));
        Control& c = *rig.app->paramBinding.control(p);
        if (random() % 2) {
            p.set(v);
        } else if (auto* s = dynamic_cast<Slider*>(&c)) {
            s->setPosition(v);
        } else if (auto* u = dynamic_cast<UpDown*>(&c)) {
            u->setPosition(v);
        } else if (auto* b = dynamic_cast<CheckBox*>(&c)) {
            b->click();
        } else if (auto* r = dynamic_cast<RadioButton*>(&c)) {
            r->click();
        }
        ASSERT_TRUE(allEqual(*rig.app)) << "step " << step << ": " << p.name() << " " << v;
    }
}

// The binding may go before the form: the controls' observers then do nothing.
TEST(ParamBinding, AControlChangedAfterTheBindingWentTouchesNothing) {
    TForm1 form;
    ParamSet params = lumivexParams();
    {
        ParamBinding binding(form, params);
        form.sb16.setPosition(30);
        EXPECT_EQ(params.find("sb16")->value(), 30);
    }
    form.sb16.setPosition(40);
    EXPECT_EQ(params.find("sb16")->value(), 30);
    params.find("sb16")->set(50);  // nobody observes it any more
    EXPECT_EQ(form.sb16.position(), 40);
    ParamSet wrong;
    wrong.add("effects.masterGain", "sb16", 0, 100, 100, false);
    EXPECT_THROW(ParamBinding(form, wrong), std::logic_error);  // a range not the control's
    ParamSet none;
    none.add("x.y", "Button1", 0, 1, 0, false);
    EXPECT_THROW(ParamBinding(form, none), std::logic_error);  // no value to mirror
}

// Start-up's settings reach the parameters through their controls.
TEST(ParamBinding, TheSettingsFileReachesTheParameters) {
    SimRig rig(false);
    std::vector<std::string> lines(70, " ");
    lines[9] = "321";  // P-Delay: the point rate
    lines[21] = "55";  // Gain
    lines[25] = "1";   // Invert Y
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    rig.files.files["/work/3.1.dat"] = text;
    rig.app->startUp();
    EXPECT_EQ(rig.app->params.find("output.pointRate")->value(), 321);
    EXPECT_EQ(rig.app->params.find("effects.masterGain")->value(), 55);
    EXPECT_EQ(rig.app->params.find("effects.invertY")->value(), 1);
    EXPECT_TRUE(allEqual(*rig.app));
}

// --- The script console

TEST(ParamScript, ParamIsCheckedWhenTheScriptIsRead) {
    const TForm1 form;
    struct Case {
        const char* line;
        const char* error;  // empty: accepted
    } cases[] = {
        {"param effects.masterGain 80", ""},
        {"param sb16 80", ""},
        {"param effects.masterGain 999", ""},  // clamped, as "set sb16 999"
        {"param effects.masterGain -99999999999999999999", ""},
        {"param effects.masterGain 0x20", ""},
        {"param effects.invertX 1", ""},
        {"param output.pointRate", ""},  // prints it
        {"param effects.nothing 1", "script line 1: no parameter named 'effects.nothing'"},
        {"param Button1 1", "script line 1: no parameter named 'Button1'"},
        {"param effects.masterGain 1.5", "script line 1: '1.5' is not a whole number"},
        {"param effects.masterGain loud", "script line 1: 'loud' is not a whole number"},
        {"param effects.invertX 2", "script line 1: effects.invertX: cb9 takes 1 or 0"},
        {"param cb9 99999999999999999999", "script line 1: effects.invertX: cb9 takes 1 or 0"},
        {"param", "script line 1: 'param' takes a name and a value, or a name to print"},
        {"param sb16 1 2", "script line 1: 'param' takes a name and a value, or a name to print"},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.line);
        std::string error;
        try {
            ScriptRunner::parse(in, form);
        } catch (const ScriptError& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error) << c.line;
    }
}

// --- OSC: /lumivex/param/NAME

namespace {
OscArg i32(int v) { return OscArg{'i', v, 0, {}}; }
OscArg text(const std::string& s) { return OscArg{'s', 0, 0, s}; }

struct ParamRemoteRig : SimRig {
    std::vector<std::string> events;
    ParamRemoteRig() {
        app->remote.onEvent = [this](const std::string& l) { events.push_back(l); };
        RemoteSettings s;
        s.oscPort = 9000;
        app->remote.setSettings(s);
    }
    void osc(const std::string& address, std::vector<OscArg> args) {
        app->guarded([&] { app->remote.osc(OscMessage{address, args, "127.0.0.1", false}); });
    }
};
}  // namespace

TEST(ParamRemote, AParameterByNameOrAliasAsItsControlAndTheSameRefusals) {
    ParamRemoteRig rig;
    rig.osc("/lumivex/param/effects.masterGain", {i32(42)});
    EXPECT_EQ(rig.form().sb16.position(), 42);
    EXPECT_EQ(rig.form().Panel30.caption(), "42");  // the handler ran
    EXPECT_EQ(rig.app->params.find("effects.masterGain")->value(), 42);
    rig.osc("/lumivex/param/cb4", {OscArg{'T', 0, 0, {}}});  // by alias, T as 1
    EXPECT_TRUE(rig.form().cb4.checked());
    rig.osc("/lumivex/param/effects.rotationSpeed", {OscArg{'f', 0, 2.5, {}}});  // half to even
    EXPECT_EQ(rig.form().sb6.position(), 2);
    EXPECT_EQ(rig.app->remote.badCount(), 0u);
    const std::vector<std::string> done{"param effects.masterGain 42", "param effects.mirrorH 1",
                                        "param effects.rotationSpeed 2"};
    EXPECT_EQ(rig.events, done);

    const size_t messagesBefore = rig.dialogs.messages.size();
    struct Bad {
        std::string address;
        std::vector<OscArg> args;
        std::string why;
    } bads[] = {
        {"/lumivex/param/effects.nothing", {i32(1)}, "no parameter named 'effects.nothing'"},
        {"/lumivex/param/output.invertBlank",
         {i32(1)},
         "output.invertBlank: cb37 may not be reached by remote control"},
        {"/lumivex/param/cb14",
         {i32(0)},
         "output.enabled: cb14 may not be reached by remote control"},
        {"/lumivex/param/lissajous.enabled",
         {i32(1)},
         "lissajous.enabled: cb12 would light the parked output: press Start first"},
        {"/lumivex/param/effects.masterGain",
         {text("loud")},
         "/lumivex/param/effects.masterGain: argument of type 's'"},
        {"/lumivex/param/effects.masterGain",
         {i32(101)},
         "effects.masterGain 101 out of range 1..100"},
        {"/lumivex/param/effects.invertX", {i32(2)}, "effects.invertX 2 out of range 0..1"},
        {"/lumivex/param/effects.masterGain",
         {},
         "/lumivex/param/effects.masterGain: takes one value"},
        {"/lumivex/param/", {i32(1)}, "/lumivex/param/: no parameter name"},
        {"/lumivex/param/effects/masterGain",
         {i32(1)},
         "/lumivex/param/effects/masterGain: no parameter name"},
    };
    for (const Bad& b : bads) rig.osc(b.address, b.args);
    EXPECT_EQ(rig.app->remote.badCount(), std::size(bads));
    for (const Bad& b : bads)
        EXPECT_NE(std::find(rig.events.begin(), rig.events.end(), "bad: " + b.why),
                  rig.events.end())
            << b.why;
    EXPECT_EQ(rig.form().sb16.position(), 42);
    EXPECT_FALSE(rig.form().cb37.checked());
    EXPECT_TRUE(rig.form().cb14.checked());
    EXPECT_FALSE(rig.form().cb9.checked());
    EXPECT_EQ(rig.dialogs.messages.size(), messagesBefore);  // never a message box
}

// Every parameter is reached by /lumivex/param/NAME exactly when its control is reached by
// /lumivex/control/ALIAS, with the same outcome.
TEST(ParamRemote, EveryParameterReachesWhatItsControlReaches) {
    for (const ParamEntry& e : lumivexParamCatalogue()) {
        SCOPED_TRACE(e.name);
        const int v = e.def == e.max ? e.min : e.max;
        ParamRemoteRig byControl, byParam;
        byControl.osc(std::string("/lumivex/control/") + e.alias, {i32(v)});
        byParam.osc(std::string("/lumivex/param/") + e.name, {i32(v)});
        EXPECT_EQ(byControl.app->remote.badCount(), byParam.app->remote.badCount());
        EXPECT_EQ(byParam.app->remote.badCount() == 0, remoteRefusal(e.alias, v, false).empty());
        EXPECT_EQ(rangeOf(byControl.form().find(e.alias)).start,
                  rangeOf(byParam.form().find(e.alias)).start);
    }
}

// --- The table of parameters in docs/parameters.md

namespace {
std::string tableRow(const ParamEntry& e) {
    return "| `" + std::string(e.name) + "` | `" + e.alias + "` | " + std::to_string(e.min) + ".." +
           std::to_string(e.max) + " | " + std::to_string(e.def) + " | " +
           (e.persist ? "yes" : "no") + " | " + e.what + " |";
}
}  // namespace

TEST(ParamDocs, TheTableOfParametersIsTheCatalogue) {
    std::ifstream in(std::string(FIXTURES_DIR) + "/../../docs/parameters.md");
    ASSERT_TRUE(in) << "docs/parameters.md not found";
    std::vector<std::string> rows;
    bool inTable = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("| Name | Alias |", 0) == 0)
            inTable = true;
        else if (inTable && line.rfind("| `", 0) == 0)
            rows.push_back(line);
        else if (inTable && line.rfind("|", 0) != 0)
            inTable = false;
    }
    std::vector<std::string> want;
    for (const ParamEntry& e : lumivexParamCatalogue()) want.push_back(tableRow(e));
    std::string expected;
    for (const auto& r : want) expected += r + "\n";
    EXPECT_EQ(rows, want) << "the table's rows should be:\n" << expected;
}
