#pragma once
// The output engine's module-wide state, shared with the editor, the show loads and the
// switching outputs. One instance lives for the whole program.
#include <cstdint>
#include <functional>

#include "engine/Animation.h"

namespace lumivex {

struct OutputState {
    // The current point. The colour code is also the editor's current colour code.
    int32_t x = 0, y = 0, colour = 0;
    int32_t currentPicture = 0;
    // Index of the record to decode next; the editor uses the same variable as its point count.
    int32_t pointIndex = 0;
    int32_t pointCount = 0;
    int running = 0;        // the output-running flag
    int advance = 0;        // set by the frame-delay timer
    int previewRedraw = 0;  // one full preview drawing is wanted when "Every Pic" is off
    int32_t blankRepeat = 7;
    int32_t pointCounter = 0;  // picture points written since the points-per-second display read it
    // A colour code (2, 4 ... 14) that every lit point takes instead of its own, or 0 for the
    // show's own colours; set by the lighting desk's colour channel.
    int colourOverride = 0;

    // I/O address of the parallel converter's data register; 999 selects the USB converter.
    static constexpr int32_t kDefaultPortBase = 956;
    int32_t portBase = kDefaultPortBase;
    // The selected bank switch: 0 or one bit of 1, 2, 4 ... 128.
    int switchValue = 0;
    // Marks a show load from the file list (or a MIDI note) in progress.
    bool showLoadGuard = false;
    // A file-list load or MIDI note that came while another load held the guard: the newest one
    // waits here and runs from the event loop once the guard is free, never nested inside the
    // load it waits for (which could not end beneath it).
    std::function<void()> deferredLoad;

    AnimationState anim;

    // Start-up's values (the editor sets its colour); the blank repeat is the blank-delay
    // slider's position.
    void resetStartValues(int32_t blankRepeatValue) {
        portBase = kDefaultPortBase;
        currentPicture = 0;
        pointIndex = 0;
        advance = 0;
        anim.rotationRadians = 10.0;
        anim.horMirrorRadians = 1.0;
        anim.vertMirrorRadians = 1.0;
        anim.rotationLimit = 360;
        anim.rotationDirection = 0;
        blankRepeat = blankRepeatValue;
        showLoadGuard = false;
    }
};

inline constexpr int32_t kUsbPortBase = 999;
// The highest base whose control register (base + 2) is still an I/O address.
inline constexpr int32_t kMaxPortBase = 65533;

// Takes the show-load guard for the length of a load and frees it however the load ends. A load
// asked for while the guard is held is deferred instead (see deferIfLoading).
class ShowLoadGuard {
public:
    explicit ShowLoadGuard(OutputState& state) : guard_(state.showLoadGuard) { guard_ = true; }
    ~ShowLoadGuard() { guard_ = false; }
    ShowLoadGuard(const ShowLoadGuard&) = delete;
    ShowLoadGuard& operator=(const ShowLoadGuard&) = delete;

private:
    bool& guard_;
};

// While a load holds the guard, keeps load as the one deferred load (replacing an older one) and
// returns true; the caller then returns at once.
inline bool deferIfLoading(OutputState& state, std::function<void()> load) {
    if (!state.showLoadGuard) return false;
    state.deferredLoad = std::move(load);
    return true;
}

// Runs the deferred load once the guard is free; called at every round of event processing.
inline void runDeferredLoad(OutputState& state) {
    if (state.showLoadGuard || !state.deferredLoad) return;
    auto load = std::move(state.deferredLoad);
    state.deferredLoad = nullptr;
    load();
}

}  // namespace lumivex
