#pragma once
// Start, Stop and the run loop: Start's handler runs the picture output pass again and again
// while the output-running flag is 1, and every other handler runs inside the pass's event
// processing (on a real run the loop runs on the show's thread instead, see runOnThread).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "editor/CanvasPainter.h"
#include "form/OutputState.h"
#include "form/TForm1.h"
#include "output/Converters.h"
#include "output/TickClock.h"
#include "output/TransformChain.h"
#include "params/Param.h"
#include "platform/Platform.h"
#include "platform/RealTime.h"
#include "platform/ShowLock.h"
#include "show/ShowDocument.h"

namespace lumivex {

class OutputEngine {
public:
    // The picture pass reads the preview's parameters (preview.enabled, preview.everyPicture)
    // from params at every point; the handlers work on the form's controls.
    OutputEngine(TForm1& form, const ParamSet& params, ShowDocument& doc, OutputState& state,
                 TickClock& tick, Converters& converters, TransformChain& chain,
                 CanvasPainter& painter, EventPump& events)
        : form_(form),
          previewOn_(&params.at("preview.enabled")),
          previewEveryPass_(&params.at("preview.everyPicture")),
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
    // The frame delay. With the show on its own thread, that thread keeps the frame delay's
    // time itself (the same period, started afresh whenever the timer is), so that pictures
    // change on time while the window thread is held by a box.
    void Timer5Timer() {
        if (!threaded()) state_.advance = 1;
    }

    bool loopActive() const { return loopActive_; }

    // A real run makes the show on a thread of its own (the show's thread), so that no box,
    // dialog or busy window holds it: Start hands the run loop to that thread and returns, and
    // the loop runs there under the show lock (ShowLock.h), which the window thread takes for
    // each event it delivers. Between two points the thread lets a waiting event in, so a
    // control changed reaches the next point as before. A loop that plays instead of the show
    // (the Lissajous figure) is handed to the thread too (playOnShowThread): it runs there
    // nested in the show's pass, as its handler would have run nested in the pass's events, and
    // a Start pressed while it runs plays the show in a loop nested in it, as without the
    // thread. Without this call (a simulation, the tests) every run loop runs inside Start's
    // handler.
    void runOnThread(ShowLock& lock);
    // On a real run, from the window thread: job runs on the show's thread under the lock, at
    // the next point of the show playing there (after that point's events) or at once when
    // none plays. False without a show's thread: the caller runs it itself.
    bool playOnShowThread(std::function<void()> job);
    // The show's thread, after the events of each point of a pass or of a loop of its own: runs
    // the jobs handed over, and a Start pressed inside a loop of its own plays the show nested
    // there. Elsewhere nothing.
    void serveShowThread();
    // Whether the show's thread is being ended (a loop of its own ends at its next point).
    bool ending() const { return ending_.load(std::memory_order_acquire); }
    // Ends the show's thread: the output stops, and the thread is joined. Call on the window
    // thread without holding the lock.
    void endThread();
    ~OutputEngine() { endThread(); }
    bool threaded() const { return showLock_ != nullptr; }
    // Told on the show's thread, under the lock, when an error ended its run loop (the window
    // thread shows it).
    std::function<void(const std::string&)> onThreadError;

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
        bool active_;
        bool suspends_ = false;
    };

private:
    // The run loop: picture passes while the output-running flag is 1.
    void runLoop();
    void showThread();
    // On the show's thread: whether a BLACKOUT or Stop from another thread ended the loop.
    bool endedByEmergency();
    std::uint64_t emergenciesSeen_ = 0;
    // The frame delay on the show's thread: when the next picture is due (steady clock, µs).
    void frameDelayOnShowClock();
    std::atomic<std::int64_t> advanceDueUs_{0};
    void picturePass();
    void setRunningControls(bool running);
    // Takes or gives back the real-time scheduling.
    void holdRealTime(bool hold);

    TForm1& form_;
    const Param* previewOn_;
    const Param* previewEveryPass_;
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
    // The show's thread (threaded()): asked to run the loop, or to end.
    ShowLock* showLock_ = nullptr;
    std::mutex runMutex_;
    std::condition_variable runCv_;
    bool quit_ = false;
    // What the window thread handed to the show's thread, in the order it came (under
    // runMutex_): a job (playOnShowThread), or an empty one for a Start.
    std::deque<std::function<void()>> requests_;
    // Whether requests_ holds any (read per point without the mutex).
    std::atomic<bool> requested_{false};
    std::atomic<bool> ending_{false};
    bool onShowThread() const { return threaded() && ShowLock::ofThisThread() == showLock_; }
    void request(std::function<void()> r);
    // The first request, taken out of requests_; false when there is none.
    bool takeRequest(std::function<void()>& r);
    // Carries a request out on the show's thread, under the lock; a Start as its handler would
    // have carried it out: inside a running loop the pass starts afresh, otherwise the loop
    // runs here (nested in a loop of the thread's own when one runs).
    void carryOut(const std::function<void()>& r);
    std::thread thread_;
};

}  // namespace lumivex
