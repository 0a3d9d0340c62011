// The toolkit semantics the whole program relies on.
#include <gtest/gtest.h>

#include "form/TForm1.h"
#include "platform/TimerScheduler.h"
#include "platform/controls/LineList.h"

using namespace lumivex;

TEST(Slider, ClampsAndRunsItsHandlerOnlyOnARealChange) {
    TForm1 form;
    int runs = 0;
    form.sb2.onChange = [&] { ++runs; };
    form.sb2.setPosition(5000);
    EXPECT_EQ(form.sb2.position(), 2000);
    EXPECT_EQ(runs, 1);
    form.sb2.setPosition(2000);
    form.sb2.setPosition(99999);
    EXPECT_EQ(runs, 1);
    form.sb2.setPosition(-4);
    EXPECT_EQ(form.sb2.position(), 1);
    EXPECT_EQ(runs, 2);
}

TEST(Slider, ObserversSeeTheNewPositionBeforeTheHandlerRuns) {
    Slider s("s", 0, 10, 5);
    std::vector<std::string> order;
    s.changed.add([&] { order.push_back("view " + std::to_string(s.position())); });
    s.onChange = [&] { order.push_back("handler"); };
    s.setPosition(7);
    EXPECT_EQ(order, (std::vector<std::string>{"view 7", "handler"}));
}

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

TEST(RadioButton, SelectingOneDeselectsTheGroupAndRunsOnlyItsOwnHandler) {
    TForm1 form;
    std::vector<std::string> clicks;
    for (RadioButton* b : form.bankGroup.buttons()) b->onClick = [&clicks, b] { clicks.push_back(b->name()); };
    EXPECT_TRUE(form.bs9.checked());
    form.bs3.click();
    form.bs3.click();  // already selected: nothing runs
    form.bs5.setChecked(true);
    EXPECT_EQ(clicks, (std::vector<std::string>{"bs3", "bs5"}));
    EXPECT_FALSE(form.bs3.checked());
    EXPECT_FALSE(form.bs9.checked());
    EXPECT_EQ(form.bankGroup.selected(), &form.bs5);
}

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
    sched.fireDue(run);
    EXPECT_EQ(fired, 1);
    now = 150;
    t.setInterval(200);  // the period starts afresh at 150
    now = 349;
    sched.fireDue(run);
    EXPECT_EQ(fired, 1);
    now = 350;
    sched.fireDue(run);
    EXPECT_EQ(fired, 2);
    t.setInterval(200);  // the same value changes nothing
    EXPECT_EQ(sched.nextDue(), 550);
    t.setInterval(0);  // an interval of 0 never fires
    now = 10000;
    sched.fireDue(run);
    EXPECT_EQ(fired, 2);
}

TEST(TimerScheduler, ATimerIsNotFiredInsideItsOwnHandler) {
    int64_t now = 0;
    TimerScheduler sched([&] { return now; });
    Timer t("t", 10, true);
    sched.add(t);
    int depth = 0, maxDepth = 0;
    std::function<void(const std::function<void()>&)> run = [&](const std::function<void()>& fn) { fn(); };
    t.onTimer = [&] {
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
    for (const char* name : {"Button1", "sb2", "cb14", "Panel8", "Hex3781", "bs3", "Timer5", "FileListBox1", "pg2"})
        EXPECT_NE(form.find(name), nullptr) << name;
    EXPECT_EQ(form.find("sb2"), &form.sb2);
    EXPECT_EQ(form.find("nothing"), nullptr);
    EXPECT_EQ(form.Sequenzladen1.caption(), "Load Sequenz ");
    EXPECT_EQ(form.Sequenzspeichern1.caption(), "Save Sequenz  ");
    EXPECT_EQ(form.N1.caption(), std::string(31, '-'));
    EXPECT_EQ(form.sb2.hint(), "PPS, \"1\" means 10 PPs, \"2\" means 20 PPs");
}
