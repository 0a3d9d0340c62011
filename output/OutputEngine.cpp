#include "output/OutputEngine.h"

#include <chrono>

#include "platform/ScopeExit.h"
#include "show/PointRecord.h"

namespace lumivex {

void OutputEngine::setRunningControls(bool running) {
    form_.datei.setEnabled(!running);
    form_.About1.setEnabled(!running);
    form_.Shortcuts1.setEnabled(!running);
}

void OutputEngine::Button1Click() {
    converters_.stopCarriedOut();
    const int ppsPosition = form_.sb2.position();
    converters_.forEach([ppsPosition](Converter& c) { c.setPointRate(ppsPosition); });
    state_.showLoadGuard = false;
    form_.cb34.setChecked(false);
    tick_.pointDeadline = 0;
    state_.pointCounter = 0;
    if (converters_.current().hostPaced()) form_.Timer4.setActive(true);
    form_.Button1.setEnabled(false);
    form_.Button2.setEnabled(true);
    state_.anim.rotationAngle = 0;
    form_.sb1.setPosition(1);
    state_.pointIndex = 0;
    state_.anim.pumpGain = 100;
    state_.currentPicture = 1;
    state_.previewRedraw = 1;
    state_.advance = 0;
    setRunningControls(true);
    form_.sb1.setEnabled(false);
    form_.Timer5.start();
    // A document shorter than a show (left by a failed load) has empty pictures where it ends.
    if (doc_.pictureEmpty(2)) form_.Timer5.setActive(false);

    if (!doc_.pictureEmpty(1)) {
        state_.running = 1;
        if (loopActive_) {
            restartPass_ = true;  // the running loop starts afresh from picture 1
            return;
        }
        if (threaded() && !onShowThread()) {
            // The show's thread runs the loop: when idle, or nested in a loop of its own that
            // plays instead of the show (serveShowThread), in the order of the requests.
            request(nullptr);
            return;
        }
        runLoop();
    } else if (loopActive_) {
        restartPass_ = true;
    }
    if (state_.running == 0) converters_.current().runEnded();
}

void OutputEngine::runLoop() {
    LoopScope scope(*this, true);
    emergenciesSeen_ = converters_.emergencies();
    // Real-time scheduling is given back as the outermost run loop ends.
    ++realTimeLoops_;
    ScopeExit dropRealTime([this] {
        if (--realTimeLoops_ == 0) holdRealTime(false);
    });
    while (state_.running == 1) {
        if (restartPass_) {
            // The restarted pass begins with the first record, whatever the interrupted
            // pass had reached.
            restartPass_ = false;
            state_.pointIndex = 0;
        }
        // The rate may have changed since the last pass.
        holdRealTime(tick_.pointRate <= kRealTimeMaxRate);
        picturePass();
    }
}

bool OutputEngine::endedByEmergency() {
    const std::uint64_t now = converters_.emergencies();
    if (now == emergenciesSeen_) return false;
    // A BLACKOUT or Stop from another thread: the loop ends here, dark; the window thread
    // carries out the rest when it comes to it.
    emergenciesSeen_ = now;
    state_.running = 0;
    converters_.current().park();
    return true;
}

namespace {
std::int64_t steadyUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

void OutputEngine::frameDelayOnShowClock() {
    const Timer& t = form_.Timer5;
    const std::int64_t now = steadyUs();
    if (!t.active() || t.interval() <= 0 || now < advanceDueUs_.load()) return;
    // As the timer fires: once, and the next period starts from now.
    state_.advance = 1;
    advanceDueUs_.store(now + std::int64_t{t.interval()} * 1000);
}

void OutputEngine::runOnThread(ShowLock& lock) {
    if (thread_.joinable()) return;
    showLock_ = &lock;
    // Whenever the frame delay's timer starts afresh (Start, a new frame delay), so does its
    // period on the show's thread.
    form_.Timer5.changed.add(
        [this] { advanceDueUs_.store(steadyUs() + std::int64_t{form_.Timer5.interval()} * 1000); });
    thread_ = std::thread([this] { showThread(); });
}

void OutputEngine::request(std::function<void()> r) {
    {
        std::lock_guard<std::mutex> l(runMutex_);
        requests_.push_back(std::move(r));
        requested_.store(true, std::memory_order_release);
    }
    runCv_.notify_one();
}

bool OutputEngine::playOnShowThread(std::function<void()> job) {
    if (!threaded() || onShowThread()) return false;
    request(std::move(job));
    return true;
}

bool OutputEngine::takeRequest(std::function<void()>& r) {
    std::lock_guard<std::mutex> l(runMutex_);
    if (requests_.empty()) return false;
    r = std::move(requests_.front());
    requests_.pop_front();
    requested_.store(!requests_.empty(), std::memory_order_release);
    return true;
}

void OutputEngine::carryOut(const std::function<void()>& r) {
    if (r) {
        r();
        return;
    }
    // Inside a running loop a Start begins the pass afresh, as its handler does there.
    if (loopActive_) {
        restartPass_ = true;
        return;
    }
    // A Start followed by a Stop before the thread came to it has nothing left to start.
    if (state_.running == 1) runLoop();
    if (state_.running == 0) converters_.current().runEnded();
}

void OutputEngine::serveShowThread() {
    if (!requested_.load(std::memory_order_acquire) || !onShowThread()) return;
    std::function<void()> r;
    while (takeRequest(r)) carryOut(r);
}

void OutputEngine::endThread() {
    if (!thread_.joinable()) return;
    {
        const ShowLockScope held(showLock_);
        ending_.store(true, std::memory_order_release);
        state_.running = 0;
        // A pass waiting for room in a converter ends with the park.
        converters_.current().park();
    }
    {
        std::lock_guard<std::mutex> l(runMutex_);
        quit_ = true;
    }
    runCv_.notify_one();
    thread_.join();
}

void OutputEngine::showThread() {
    ShowLock::setOfThisThread(showLock_);
    std::unique_lock<std::mutex> l(runMutex_);
    for (;;) {
        runCv_.wait(l, [this] { return !requests_.empty() || quit_; });
        if (quit_) break;
        l.unlock();
        showLock_->lockForShow();
        // One request at a time: a job that plays a loop of its own (the figure) finds the
        // requests after it in its own rounds, as its handler would have found their events.
        std::function<void()> r;
        while (takeRequest(r)) {
            try {
                carryOut(r);
            } catch (const std::exception& e) {
                state_.running = 0;
                converters_.current().park();
                if (onThreadError) onThreadError(e.what());
                if (!r) converters_.current().runEnded();
            }
        }
        showLock_->unlock();
        l.lock();
    }
    ShowLock::setOfThisThread(nullptr);
}

void OutputEngine::Button2Click() {
    state_.running = 0;
    converters_.stopCarriedOut();
    converters_.forEach([](Converter& c) { c.halt(); });
    form_.Button1.setEnabled(true);
    form_.sb1.setEnabled(true);
    form_.Timer1.setActive(false);
    state_.anim.rotationAngle = 0;
    form_.Timer4.setActive(false);
    events_.processMessages();
    setRunningControls(false);
    form_.cb13.setChecked(false);
    events_.processMessages();
    form_.Panel52.setCaption("0");
    events_.processMessages();
    // A document that does not reach picture 1 has nothing to redraw; the park follows anyway.
    if (doc_.holds(ShowDocument::pictureLine(1)) && doc_.line(ShowDocument::kReservedLine) != " " &&
        state_.running == 0) {
        painter_.DrawGrid();
        events_.processMessages();
        state_.pointIndex = 0;
        form_.sb1.setPosition(1);
        state_.currentPicture = 1;
        state_.pointIndex = 0;
        painter_.DrawPicture();
        events_.processMessages();
    }
    if (state_.running == 0 && !form_.cb38.checked()) {
        converters_.current().park();
        form_.Timer4.setActive(false);
        form_.Timer5.setActive(false);
    }
    state_.pointIndex = 0;
    if (state_.running == 0) converters_.current().stop();
}

void OutputEngine::holdRealTime(bool hold) {
    if (!realTime_ || hold == realTimeHeld_ || (hold && realTimeRefused_)) return;
    if (!hold) {
        tick_.setRealTimeNapper(nullptr);
        realTime_->leave();
        realTimeHeld_ = false;
        return;
    }
    realTimeHeld_ = realTime_->enter();
    realTimeRefused_ = !realTimeHeld_;
    if (realTimeHeld_) tick_.setRealTimeNapper(realTime_);
    if (!realTimeTold_ && onRealTimeNotice) {
        realTimeTold_ = true;
        onRealTimeNotice(realTimeHeld_ ? realTime_->granted() : realTime_->refusal());
    }
}

OutputEngine::LoopScope::LoopScope(OutputEngine& engine, bool active)
    : engine_(engine),
      outerActive_(engine.loopActive_),
      outerRestart_(engine.restartPass_),
      active_(active) {
    engine_.loopActive_ = active;
    engine_.restartPass_ = false;
    if (!active_) {
        // A loop of the window thread's own keeps the show's thread from taking the lock back;
        // one on the show's thread is that thread's.
        suspends_ = engine_.showLock_ && !engine_.onShowThread();
        if (suspends_) engine_.showLock_->suspendShow(true);
    }
}

OutputEngine::LoopScope::~LoopScope() {
    engine_.loopActive_ = outerActive_;
    engine_.restartPass_ = outerRestart_;
    if (suspends_) engine_.showLock_->suspendShow(false);
}

void OutputEngine::Timer4Timer() {
    form_.Panel52.setCaption(std::to_string(state_.pointCounter / 3) + " pps");
    state_.pointCounter = 0;
}

void OutputEngine::picturePass() {
    // Every converter begins the pass; each point goes to the one in use at that moment, so a
    // choice in the port menu or of the wiring takes effect at the next point.
    converters_.forEach([](Converter& c) { c.beginPass(); });
    const int pictureLine = ShowDocument::pictureLine(state_.currentPicture);
    state_.pointCount = pointCount(doc_.line(pictureLine));

    // A pass over a picture without points still lets events run, so that Stop, the timers and
    // show changes can act while such a picture is current.
    if (state_.pointCount == 0) {
        events_.pollOperator();
        serveShowThread();
    }

    for (int k = 1; k <= state_.pointCount; ++k) {
        if (state_.running == 0 || restartPass_) return;
        events_.pollOperator();
        // A job handed to the show's thread runs here, as a handler runs inside the events.
        serveShowThread();
        if (restartPass_) return;
        if (threaded() && endedByEmergency()) return;
        // The record is read afresh at every point; a line shortened meanwhile ends the pass.
        const std::string& line = doc_.line(ShowDocument::pictureLine(state_.currentPicture));
        if (!hasRecord(line, state_.pointIndex)) break;
        const PointRecord r = decodeRecord(line, state_.pointIndex);
        state_.colour = r.colour;
        state_.x = r.x;
        state_.y = r.y;
        if (k == 1) chain_.animationStep();
        chain_.firstHalf();

        if (previewOn_->value() != 0) {
            if (previewEveryPass_->value() != 0) {
                if (k == 1) painter_.ClearCanvas();
                painter_.PreviewPoint(state_.colour, state_.x, state_.y, state_.pointIndex == 0);
            } else if (state_.previewRedraw == 1) {
                if (k == 1) painter_.ClearCanvas();
                painter_.PreviewPoint(state_.colour, state_.x, state_.y, state_.pointIndex == 0);
                if (k == state_.pointCount) state_.previewRedraw = 0;
            }
        }

        chain_.secondHalf();
        // The point's own values: handlers that run while it is paced (Stop's redraw of picture
        // 1 among them) change the shared colour code, and a blank repetition must never be
        // written lit because of that.
        const int x = state_.x, y = state_.y, colour = state_.colour;
        converters_.current().point(x, y, colour);
        // The number of repetitions is fixed as they begin, so that a "Blank rep." move while
        // they are paced does not change their count.
        const int repeats = colour == 1 && state_.blankRepeat >= 0 ? state_.blankRepeat + 1 : 0;
        for (int i = 0; i < repeats && !restartPass_; ++i)
            converters_.current().point(x, y, colour);
        // A show change (Start) while this point was paced abandons it: the restarted pass
        // begins with record 0 of the new show, and the old point is not counted.
        if (restartPass_) return;
        ++state_.pointIndex;
        ++state_.pointCounter;
    }

    // A Stop (or a restart) that came while the last point was paced ends the pass here too:
    // the frame of an interrupted pass is never sent and the picture does not change.
    if (state_.running == 0 || restartPass_) return;
    converters_.current().endPass();
    state_.pointIndex = 0;
    if (threaded()) frameDelayOnShowClock();
    if (state_.advance == 1) {
        const int next = ShowDocument::pictureLine(state_.currentPicture + 1);
        // The next picture plays when its line holds at least one character.
        if (doc_.holds(next) && !doc_.line(next).empty())
            ++state_.currentPicture;
        else
            state_.currentPicture = 1;
        state_.pointIndex = 0;
        state_.previewRedraw = 1;
        state_.advance = 0;
    }
}

}  // namespace lumivex
