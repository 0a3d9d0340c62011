#include "music/ShowSwitching.h"

#include "platform/Numbers.h"
#include "platform/ScopeExit.h"

namespace lumivex {

std::optional<int> bpmInterval(int bpm) {
    if (bpm <= 0) return std::nullopt;
    return static_cast<int>(roundHalfEven(60.0 / bpm * 1000.0));
}

void ShowSwitching::setRandomInterval() {
    if (form_.cb31.checked()) {
        // A session that gives the beat times each change to its next beat.
        if (beatDelay)
            if (auto ms = beatDelay()) {
                form_.Timer1.setInterval(*ms);
                return;
            }
        // A BPM of 0 has no interval: the previous one is kept.
        if (auto ms = bpmInterval(parseInteger(form_.Panel28.caption())))
            form_.Timer1.setInterval(*ms);
    } else {
        form_.Timer1.setInterval(form_.sb14.position() * 1000);
    }
}

void ShowSwitching::cb13Click() {
    if (form_.cb13.checked()) {
        if (form_.FileListBox1.count() > 1) form_.Timer1.start();
    } else {
        form_.Timer1.setActive(false);
    }
}

void ShowSwitching::sb14Change() {
    form_.Timer1.setInterval(form_.sb14.position() * 1000);
    form_.Panel27.setCaption(std::to_string(form_.sb14.position()) + " sec");
}

void ShowSwitching::UpDown2Click() { showPosition(form_.Panel28, form_.UpDown2); }

void ShowSwitching::cb31Click() { setRandomInterval(); }

void ShowSwitching::Timer1Timer() {
    setRandomInterval();
    form_.Panel28.setColour(colours::kRed);
    const int n = form_.FileListBox1.count();
    int r = random.draw(n);
    if (r == 0) r = 1;
    form_.Panel28.setColour(colours::kFace);
    // A list that shrank below two entries has no entry 1: nothing is picked.
    if (r >= n) return;
    form_.FileListBox1.setItemIndex(r);
    // A timer cannot ask: edits of the show it replaces are kept aside first.
    if (s_.files.exists(form_.FileListBox1.fileName()) && !mayReplace(false)) return;
    files_.FileListBox1Click();
}

bool ShowSwitching::mayReplace(bool canAsk) { return !mayReplaceShow || mayReplaceShow(canAsk); }

void ShowSwitching::resetEffects() {
    AnimationState& a = state_.anim;
    a.rotationAngle = a.horMirrorAngle = a.vertMirrorAngle = 180;
    a.rotationRadians = a.horMirrorRadians = a.vertMirrorRadians = 180.0;
}

void ShowSwitching::motlistSwitch(const std::string& path, const std::function<void()>& afterLoad,
                                  bool positionTimer) {
    // The song plays on and cannot wait for an answer: the edits are kept aside.
    if (!mayReplace(false)) return;
    if (positionTimer) form_.Timer2.setActive(false);
    engine_.Button2Click();
    shows_.LoadShowFile(path);
    if (afterLoad) afterLoad();
    if (positionTimer) form_.Timer2.setActive(true);
    engine_.Button1Click();
}

void ShowSwitching::liveKeySwitch(const std::string& path) {
    bool stopped = false;
    if (state_.running == 1) {
        s_.desktop.focusPageControl();
        s_.events.processMessages();
        engine_.Button2Click();
        stopped = true;
        s_.events.processMessages();
    }
    while (state_.running != 0) {
        s_.clock.sleepMs(10);
        s_.events.processMessages();
    }
    if (path.empty() || !s_.files.exists(path)) return;
    // A key pressed during a show gives no time to ask: the edits are kept aside. Without a
    // show the operator is asked, and may keep the show.
    if (!mayReplace(!stopped)) return;
    resetEffects();
    shows_.LoadShowFile(path);
    if (stopped) {
        engine_.Button1Click();
        s_.events.processMessages();
        s_.events.processMessages();
    }
}

void ShowSwitching::midiSwitch(const std::string& path, const MidiHooks& midi) {
    if (!s_.files.exists(path)) return;
    // As with a live key: asked without a show, kept aside during one.
    if (!mayReplace(state_.running != 1)) return;
    if (midi.stopAndReset) midi.stopAndReset();
    engine_.Button2Click();
    form_.FileListBox1.setEnabled(false);
    {
        // MIDI input and the file list come back whether the load succeeds or fails: a damaged
        // show must not leave the operator without either for the rest of the night.
        const ScopeExit restore{[&] {
            if (midi.resetAndStart) midi.resetAndStart();
            form_.FileListBox1.setEnabled(true);
        }};
        resetEffects();
        shows_.LoadShowFile(path);
    }
    engine_.Button1Click();
}

void ShowSwitching::remoteSwitch(const std::string& path) {
    if (state_.running == 1) return midiSwitch(path, {});
    if (!s_.files.exists(path) || !mayReplace(true)) return;
    form_.FileListBox1.setEnabled(false);
    const ScopeExit restore{[&] { form_.FileListBox1.setEnabled(true); }};
    resetEffects();
    shows_.LoadShowFile(path);
}

}  // namespace lumivex
