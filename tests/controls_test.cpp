// The toolkit semantics the whole program relies on.
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "form/TForm1.h"
#include "platform/TimerScheduler.h"
#include "platform/controls/LineList.h"

using namespace lumivex;

// The limits asserted here put sb2 between 1 and 2000. A request of 5000 is stored as 2000 and
// runs the handler once, and -4 is stored as 1 and runs it again.
TEST(Slider, ClampsAndRunsItsHandlerOnlyOnARealChange) {
    TForm1 form;
    int runs = 0;
    form.sb2.onChange = [&] { ++runs; };
    form.sb2.setPosition(5000);
    EXPECT_EQ(form.sb2.position(), 2000);
    EXPECT_EQ(runs, 1);
    form.sb2.setPosition(2000);
    // The comparison with the old position has to come after the clamping: 99999 differs from 2000
    // as asked but not once clamped, so counting it would make runs 2.
    form.sb2.setPosition(99999);
    EXPECT_EQ(runs, 1);
    form.sb2.setPosition(-4);
    EXPECT_EQ(form.sb2.position(), 1);
    EXPECT_EQ(runs, 2);
}

// A slider stores its position first, then tells the changed observers, then runs onChange. A
// handler can therefore count on views that already show the new value, here 7 and not the initial
// 5.
TEST(Slider, ObserversSeeTheNewPositionBeforeTheHandlerRuns) {
    Slider s("s", 0, 10, 5);
    std::vector<std::string> order;
    s.changed.add([&] { order.push_back("view " + std::to_string(s.position())); });
    s.onChange = [&] { order.push_back("handler"); };
    s.setPosition(7);
    EXPECT_EQ(order, (std::vector<std::string>{"view 7", "handler"}));
}

// cb14 starts checked, so setting it to true is no change. The click turns it off and gives the
// one run, and setting false afterwards finds it already off.
TEST(CheckBox, ClickHandlerRunsOnlyWhenTheStateChanges) {
    TForm1 form;
    int runs = 0;
    form.cb14.onClick = [&] { ++runs; };
    form.cb14.setChecked(true);  // checked at design time
    EXPECT_EQ(runs, 0);
    form.cb14.click();
    EXPECT_FALSE(form.cb14.checked());
    form.cb14.setChecked(false);
    EXPECT_EQ(runs, 1);
}

// Three selections leave two entries. Losing the selection runs nothing, so neither bs9 nor bs3
// logs when another button takes over, while setChecked from program code runs the new button's
// handler just as a click does.
TEST(RadioButton, SelectingOneDeselectsTheGroupAndRunsOnlyItsOwnHandler) {
    TForm1 form;
    std::vector<std::string> clicks;
    // Each handler copies the pointer b, because the loop variable no longer exists when the
    // clicks come. The vector is captured by reference and outlives the clicks.
    for (RadioButton* b : form.bankGroup.buttons())
        b->onClick = [&clicks, b] { clicks.push_back(b->name()); };
    EXPECT_TRUE(form.bs9.checked());
    form.bs3.click();
    form.bs3.click();  // already selected: nothing runs
    form.bs5.setChecked(true);
    EXPECT_EQ(clicks, (std::vector<std::string>{"bs3", "bs5"}));
    EXPECT_FALSE(form.bs3.checked());
    EXPECT_FALSE(form.bs9.checked());
    EXPECT_EQ(form.bankGroup.selected(), &form.bs5);
}

// click is the operator's path: it tests the enabled state and returns false when the button
// ignores it. press runs the handler whatever that state is, so program code can still use a
// disabled button.
TEST(Button, DisabledButtonIgnoresTheOperatorButNotProgramCode) {
    TForm1 form;
    int runs = 0;
    form.Button2.onClick = [&] { ++runs; };
    EXPECT_FALSE(form.Button2.enabled());
    EXPECT_FALSE(form.Button2.click());
    form.Button2.press();
    EXPECT_EQ(runs, 1);
}

TEST(TimerScheduler, FiresOncePerPeriodAndRestartsOnAChangedInterval) {
    int64_t now = 0;
    // The scheduler asks this function for the time, so assigning to now is all it takes to move
    // the clock, and the test never waits.
    TimerScheduler sched([&] { return now; });
    Timer t("t", 100);
    int fired = 0;
    t.onTimer = [&] { ++fired; };
    sched.add(t);
    auto run = [&](const std::function<void()>& fn) { fn(); };
    t.setActive(true);  // period from 0
    now = 99;
    sched.fireDue(run);
    EXPECT_EQ(fired, 0);
    now = 100;
    sched.fireDue(run);
    // A second call at the same time must find nothing due, because the firing at 100 has already
    // moved the timer on by a full period.
    sched.fireDue(run);
    EXPECT_EQ(fired, 1);
    now = 150;
    // The due time of 200 left from the old interval is dropped. The new one is 150 + 200 = 350,
    // which is why 349 is still too early.
    t.setInterval(200);  // the period starts afresh at 150
    now = 349;
    sched.fireDue(run);
    EXPECT_EQ(fired, 1);
    now = 350;
    sched.fireDue(run);
    EXPECT_EQ(fired, 2);
    t.setInterval(200);  // the same value changes nothing
    EXPECT_EQ(sched.nextDue(), 550);
    // The timer stays active here, with 550 pending from the last firing. That due time must not
    // survive the change, or the call at 10000 would fire it.
    t.setInterval(0);  // an interval of 0 never fires
    now = 10000;
    sched.fireDue(run);
    EXPECT_EQ(fired, 2);
}

// The first firing at 10 moves the clock to 60, so the 10 ms timer is overdue again while its
// handler is still running. The nested fireDue has to pass it over; otherwise each level would add
// another 50 and the recursion would never end.
TEST(TimerScheduler, ATimerIsNotFiredInsideItsOwnHandler) {
    int64_t now = 0;
    TimerScheduler sched([&] { return now; });
    Timer t("t", 10, true);
    sched.add(t);
    int depth = 0, maxDepth = 0;
    std::function<void(const std::function<void()>&)> run = [&](const std::function<void()>& fn) {
        fn();
    };
    t.onTimer = [&] {
        // depth is the number of handler calls now on the stack, and maxDepth keeps its peak,
        // since depth itself is back at 0 by the time the test looks.
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        now += 50;  // the handler takes long and lets events through
        sched.fireDue(run);
        --depth;
    };
    now = 10;
    sched.fireDue(run);
    EXPECT_EQ(maxDepth, 1);
}

// Reading or writing outside the list is harmless by contract: get gives an empty string, and set
// does nothing for an index past the end or below zero. It does not grow the list, so count stays
// 1.
TEST(LineList, ReadsPastTheEndAsEmptyAndStoresNothingThere) {
    LineList l("Memo4");
    l.append("a");
    EXPECT_EQ(l.get(5), "");
    l.set(5, "x");
    l.set(-1, "x");
    EXPECT_EQ(l.count(), 1);
    l.set(0, "b");
    EXPECT_EQ(l.get(0), "b");
}

TEST(TForm1, FindsControlsByTheirNames) {
    TForm1 form;
    for (const char* name :
         {"Button1", "sb2", "cb14", "Panel8", "Hex3781", "bs3", "Timer5", "FileListBox1", "pg2"})
        EXPECT_NE(form.find(name), nullptr) << name;
    EXPECT_EQ(form.find("sb2"), &form.sb2);
    EXPECT_EQ(form.find("nothing"), nullptr);
    // The trailing spaces belong to the captions, one after the first and two after the second,
    // and the comparison is exact.
    EXPECT_EQ(form.Sequenzladen1.caption(), "Load Sequenz ");
    EXPECT_EQ(form.Sequenzspeichern1.caption(), "Save Sequenz  ");
    EXPECT_EQ(form.N1.caption(), std::string(31, '-'));
    EXPECT_EQ(form.sb2.hint(), "PPS, \"1\" means 10 PPs, \"2\" means 20 PPs");
}

// The script console's operator: every kind of control prints its value as the console writes
// it, takes a scripted value or click as the operator's, or refuses it with the console's message.
TEST(ScriptedOperator, EachKindOfControlPrintsItsValue) {
    Slider slider("s", 0, 10, 5);
    CheckBox box("c", "Box", true);
    RadioGroup group;
    RadioButton on("r1", "One", group, true), off("r2", "Two", group);
    ComboBox combo("cb");
    // Page indexes count from 0, so 2 is the last of the three pages.
    PageControl pages("pg", {"A", "B", "C"}, 2);
    UpDown updown("ud", 0, 9, 4);
    Panel panel("p", "Port= 956");
    LineList lines("l");
    FileList files("f", "*.mot");
    Timer timer("t", 250);
    Button menu("m", "File"), item("i", "Open");
    // This link makes the item depend on its menu's enabled state as well as its own, which the
    // disabled case below relies on.
    item.menu = &menu;
    Control plain("x");
    EXPECT_EQ(slider.scriptValue(), "5");
    EXPECT_EQ(box.scriptValue(), "1");
    EXPECT_EQ(on.scriptValue(), "1");
    EXPECT_EQ(off.scriptValue(), "0");
    EXPECT_EQ(combo.scriptValue(), "-1");
    EXPECT_EQ(pages.scriptValue(), "2");
    EXPECT_EQ(updown.scriptValue(), "4");
    EXPECT_EQ(panel.scriptValue(), "Port= 956");
    EXPECT_EQ(lines.scriptValue(), "");
    lines.assign({"a", "", "b c"});
    // The empty middle line shows as two breaks in a row, and no break follows the last line.
    EXPECT_EQ(lines.scriptValue(), "a\\n\\nb c");  // each break as the two characters \n
    EXPECT_EQ(files.scriptValue(), "-1");
    // The interval is already 250, but an inactive timer prints off instead; the number appears
    // only once the timer is active.
    EXPECT_EQ(timer.scriptValue(), "off");
    timer.setActive(true);
    EXPECT_EQ(timer.scriptValue(), "250");
    EXPECT_EQ(item.scriptValue(), "enabled");
    menu.setEnabled(false);  // a disabled menu's item cannot be chosen
    EXPECT_EQ(item.scriptValue(), "disabled");
    EXPECT_EQ(menu.scriptValue(), "disabled");
    EXPECT_EQ(plain.scriptValue(), "");
}

TEST(ScriptedOperator, AControlRefusesAValueOrClickItDoesNotTakeWithTheConsolesMessage) {
    Slider slider("sb2", 1, 2000, 150);
    CheckBox box("cb14", "Box");
    RadioGroup group;
    RadioButton radio("bs3", "3", group);
    ComboBox combo("ComboMidiIn");
    PageControl pages("pg2", {"A", "B"}, 0);
    UpDown updown("UpDown1", 1, 25, 5);
    Panel panel("Panel8", "");
    LineList lines("Memo4");
    FileList files("FileListBox1", "*.mot");
    Timer timer("Timer1", 1000);
    Button button("Button1", "Start");
    using Refusal = std::optional<std::string>;
    // An empty Refusal means the control accepts the request. The value lies far below each range
    // here and is still accepted, because range is not a ground for refusal: scriptSet clamps a
    // slider's value later.
    for (Control* c : std::initializer_list<Control*>{&slider, &combo, &pages, &updown}) {
        SCOPED_TRACE(c->name());
        EXPECT_EQ(c->refuseScriptValue(-99999999999), Refusal());
        EXPECT_EQ(c->refuseScriptClick(), Refusal(c->name() + " cannot be clicked"));
    }
    // Two-state controls accept exactly 0 and 1. Other numbers are refused and not read as true,
    // so both neighbours, 2 and -1, are tried.
    for (Control* c : std::initializer_list<Control*>{&box, &radio}) {
        SCOPED_TRACE(c->name());
        EXPECT_EQ(c->refuseScriptValue(0), Refusal());
        EXPECT_EQ(c->refuseScriptValue(1), Refusal());
        EXPECT_EQ(c->refuseScriptValue(2), Refusal(c->name() + " takes 1 or 0"));
        EXPECT_EQ(c->refuseScriptValue(-1), Refusal(c->name() + " takes 1 or 0"));
        EXPECT_EQ(c->refuseScriptClick(), Refusal());
    }
    for (Control* c : std::initializer_list<Control*>{&panel, &files, &button}) {
        SCOPED_TRACE(c->name());
        EXPECT_EQ(c->refuseScriptValue(0), Refusal(c->name() + " has no value to set"));
        EXPECT_EQ(c->refuseScriptClick(), Refusal());
    }
    // These two are the only controls in the test that refuse both a value and a click.
    for (Control* c : std::initializer_list<Control*>{&lines, &timer}) {
        SCOPED_TRACE(c->name());
        EXPECT_EQ(c->refuseScriptValue(1), Refusal(c->name() + " has no value to set"));
        EXPECT_EQ(c->refuseScriptClick(), Refusal(c->name() + " cannot be clicked"));
    }
}

TEST(ScriptedOperator, AScriptedValueOrClickIsTheOperatorsAndADisabledControlIgnoresIt) {
    std::vector<std::string> runs;
    Slider slider("s", 0, 10, 5);
    // The handlers log the control's printed value, so an entry such as "slider 10" also shows
    // that the new state was stored before the handler ran.
    slider.onChange = [&] { runs.push_back("slider " + slider.scriptValue()); };
    CheckBox box("c", "Box");
    box.onClick = [&] { runs.push_back("box " + box.scriptValue()); };
    RadioGroup group;
    RadioButton r1("r1", "One", group, true), r2("r2", "Two", group);
    r2.onClick = [&] { runs.push_back("r2"); };
    PageControl pages("pg", {"A", "B"}, 0);
    pages.onChange = [&] { runs.push_back("page " + pages.scriptValue()); };
    Button menu("m", "File"), item("i", "Open");
    item.menu = &menu;
    item.onClick = [&] { runs.push_back("item"); };
    Panel panel("p", "");
    panel.onClick = [&] { runs.push_back("panel"); };

    slider.scriptSet(99);  // clamped, as the operator's drag
    box.scriptSet(1);
    box.scriptClick();  // toggles
    r2.scriptSet(1);
    r2.scriptClick();    // already selected: nothing runs
    pages.scriptSet(1);  // the operator's change of tab runs the handler
    item.scriptClick();
    panel.scriptClick();
    EXPECT_EQ(runs, (std::vector<std::string>{"slider 10", "box 1", "box 0", "r2", "page 1", "item",
                                              "panel"}));

    runs.clear();
    // The first half leaves the slider at 10, the box off, r2 selected and page 1 open. Each
    // request below asks for something different, so an empty log and unchanged state show that it
    // was ignored. r2 itself stays enabled; only r1, the one clicked, is disabled.
    for (Control* c : std::initializer_list<Control*>{&slider, &box, &r1, &pages, &panel})
        c->setEnabled(false);
    menu.setEnabled(false);
    slider.scriptSet(0);
    box.scriptSet(1);
    box.scriptClick();
    r1.scriptClick();
    pages.scriptSet(0);
    item.scriptClick();  // its menu is disabled
    panel.scriptClick();
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(slider.position(), 10);
    EXPECT_FALSE(box.checked());
    EXPECT_TRUE(r2.checked());
    EXPECT_EQ(pages.activePage(), 1);
}
