#pragma once
// Start, Stop and the run loop: Start's handler runs the picture output pass again and again
// while the output-running flag is 1, and every other handler runs inside the pass's event
// processing.
#include "editor/CanvasPainter.h"
#include "form/OutputState.h"
#include "form/TForm1.h"
#include "output/Converters.h"
#include "output/TickClock.h"
#include "output/TransformChain.h"
#include "platform/Platform.h"
#include "platform/RealTime.h"
#include "show/ShowDocument.h"

namespace lumivex {

class OutputEngine {
public:
    OutputEngine(TForm1& form, ShowDocument& doc, OutputState& state, TickClock& tick,
                 Converters& converters, TransformChain& chain, CanvasPainter& painter,
                 EventPump& events)
        : form_(form),
          doc_(doc),
          state_(state),
          tick_(tick),
          converters_(converters),
          chain_(chain),
          painter_(painter),
          events_(events) {}

    // Start. Pressed while a run loop is already running (by a show change or the start
    // shortcut), it resets the output and hands back to that loop, which goes on from picture 1:
    // run loops never pile up, however many show changes a long show makes.
    void Button1Click();
    void Button2Click();  // Stop
    void Timer4Timer();   // points-per-second display
    void Timer5Timer() { state_.advance = 1; }

    bool loopActive() const { return loopActive_; }

    // Real-time scheduling for the output: held while a run loop plays at a point rate of at
    // most kRealTimeMaxRate, dropped when the last loop ends or the rate goes above it. Above
    // it the loop has no time left to sleep, and the system then takes the processor from a
    // real-time thread for a twentieth of every second (50 ms without a point); below it the
    // loop sleeps through part of each wait. Once refused, it is not asked for again. Without
    // it (a simulation, the tests) scheduling is left alone.
    static constexpr int kRealTimeMaxRate = 10'000;
    void setRealTime(RealTime* realTime) { realTime_ = realTime; }
    // Told once what became of the first request: the scheduling granted, or why it was
    // refused (a text for the status line).
    std::function<void(const std::string&)> onRealTimeNotice;

    // Marks the run loop at the top of the stack for as long as it lives, and restores the state
    // of the loop beneath when it ends. A loop of its own (the Lissajous generator) that runs
    // inside a pass holds one with active = false: a Start pressed inside it runs a run loop
    // nested there (the show comes back at once) instead of handing back to the suspended one.
    // The generator cannot nest in itself, so the stack stays bounded.
    class LoopScope {
    public:
        LoopScope(OutputEngine& engine, bool active);
        ~LoopScope();
        LoopScope(const LoopScope&) = delete;
        LoopScope& operator=(const LoopScope&) = delete;

    private:
        OutputEngine& engine_;
        bool outerActive_, outerRestart_;
    };

private:
    void picturePass();
    void setRunningControls(bool running);
    // Takes or gives back the real-time scheduling.
    void holdRealTime(bool hold);

    TForm1& form_;
    ShowDocument& doc_;
    OutputState& state_;
    TickClock& tick_;
    Converters& converters_;
    TransformChain& chain_;
    CanvasPainter& painter_;
    EventPump& events_;
    bool loopActive_ = false;
    bool restartPass_ = false;
    RealTime* realTime_ = nullptr;
    int realTimeLoops_ = 0;  // run loops on the stack
    bool realTimeHeld_ = false;
    bool realTimeRefused_ = false;
    bool realTimeTold_ = false;
};

}  // namespace lumivex
