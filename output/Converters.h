#pragma once
// The converters of the program and the one choice among them: a network converter when one is
// in use, else the port menu's choice of the parallel port (at one of its addresses) or the USB
// converter, with "Switch Board" picking the parallel port's wiring. Everything that writes to
// the beam asks current(); nothing else knows which converter is in use.
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "form/OutputState.h"
#include "form/TForm1.h"
#include "output/Converter.h"
#include "output/Easylase.h"
#include "output/NetworkConverter.h"
#include "output/Output.h"
#include "output/ParallelConverters.h"
#include "output/PortDriver.h"
#include "output/ProjectionZone.h"
#include "output/ScanGuard.h"
#include "output/ShowClock.h"
#include "output/UsbConverter.h"
#include "output/Watchdog.h"
#include "output/ZoneCut.h"

namespace lumivex {

// A pointer that other threads read while the window thread may put its object aside: the
// watchdog's checker, the listeners' emergency parks, a signal handler. A reader is counted in
// while it holds the object (two lock-free atomics, no reference count: a signal handler may be
// the reader); the window thread's replace() returns once no reader can hold what the slot held
// before, so that the object's last owner may then let it go at once.
template <class T>
class ReaderSlot {
    static_assert(std::atomic<T*>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

public:
    // Any thread, a signal handler too: fn(object) while the slot holds one.
    template <class F>
    void visit(F&& fn) noexcept {
        // Sequentially consistent, with replace(): a reader that finds the object has been
        // counted before replace() looks at the count.
        readers_.fetch_add(1);
        if (T* object = object_.load()) fn(*object);
        readers_.fetch_sub(1);
    }
    // The window thread: the object from now on (the slot's object stays owned elsewhere).
    void store(T* object) noexcept { object_.store(object, std::memory_order_release); }
    T* load() const noexcept { return object_.load(std::memory_order_relaxed); }
    // The window thread: the object from now on, once no reader holds the one before.
    void replace(T* object) noexcept {
        object_.store(object);
        while (readers_.load() != 0) std::this_thread::yield();
    }

private:
    std::atomic<T*> object_{nullptr};
    std::atomic<int> readers_{0};
};

class Converters {
public:
    Converters(TForm1& form, OutputState& state, PortDriver& port, Easylase& usb)
        : form_(form),
          state_(state),
          port_(port),
          normal_(port),
          switchPcb_(port, state),
          usb_(usb),
          guarded_(*this) {
        choice_.setDarkness([this] { return darkFor(choice_); });
    }

    // The converter in use, behind the scan guard.
    Converter& current() { return guarded_; }
    // The converter in use itself.
    Converter& selected();
    ScanGuard& scanGuard() { return choice_.scanGuard(); }
    // Reads the time for the Lissajous figure's points, which the point rate does not pace.
    void setClock(std::function<std::int64_t()> nowUs) { guarded_.nowUs = std::move(nowUs); }
    // The output watchdog: every point passes it; its checker runs outside the output loop.
    Watchdog& watchdog() { return choice_.pointWatchdog(); }

    // The projection zone of each converter: "parallel" (both wirings share the port), "usb",
    // or the network converter's own key ("etherdream:HOST:PORT", "idn:HOST:PORT"). The zone
    // of the converter in use maps every point after the effects, before the scan guard; a point
    // inside a mask is written dark, and a lit move across a mask's edge is cut there
    // (ZoneCut.h: the cut's points go through the scan guard like every point).
    std::string zoneKey() const;
    // The converter in use as the operator knows it: the network converter's name, "USB
    // EasyLase", or "the parallel port (Hex 3BC)" with the port menu's address.
    std::string inUseName() const;
    const ZoneSettings& zone(const std::string& key) { return zoneOf(key).settings(); }
    // New settings; a zone kept dark by damage stays dark (see clearZoneDamage).
    void setZone(const std::string& key, const ZoneSettings& settings) {
        zoneOf(key).set(settings);
    }
    // A zone whose file block was damaged keeps its converter dark, for the reason given, until
    // the operator mends it (clearZoneDamage, after the mended zone was kept). Damage of every
    // zone also reaches the zones of converters first named later.
    void setZoneDamage(const std::string& key, const std::string& why) {
        zoneOf(key).setDamage(why);
    }
    void setZoneDamageEverywhere(const std::string& why);
    void clearZoneDamage(const std::string& key) { zoneOf(key).setDamage(std::string()); }
    // Why the zone of a converter keeps it dark (damage, masks beyond the limits), or empty.
    std::string zoneBlocked(const std::string& key) { return zoneOf(key).blocked(); }
    // The same for the converter in use, without building its key (asked at every round of
    // events by the safety panel).
    const std::string& zoneInUseBlocked() const {
        static const std::string none;
        const ProjectionZone* zone = networkInUse_                     ? networkZone_
                                     : state_.portBase == kUsbPortBase ? usbZone_
                                                                       : parallelZone_;
        return zone ? zone->blocked() : none;
    }

    // Blackout: parks every converter at once; from then on every point is written dark until
    // arm() (the operator's deliberate second action). Stopping the output is the caller's.
    void blackout();
    void arm() { blackedOut_.store(false, std::memory_order_release); }
    bool blackedOut() const { return blackedOut_.load(std::memory_order_acquire); }
    // BLACKOUT from any thread (a remote listener's, the MIDI input's), whatever the window
    // thread is doing (a dialog open, say): the latch holds from here, so that no point is lit
    // until arm(), and every converter parks at once through the emergency path (atomics
    // only). The window thread then carries out blackout() for the controls and the states.
    void emergencyBlackout() {
        blackedOut_.store(true, std::memory_order_release);
        emergencies_.fetch_add(1, std::memory_order_acq_rel);
        emergencyPark();
    }
    // Stop from any thread, the same way: every converter parks at once, and every point is
    // written dark until the window thread has carried out a Stop or a Start (stopCarriedOut).
    void emergencyStop() {
        stopHeld_.store(true, std::memory_order_release);
        emergencies_.fetch_add(1, std::memory_order_acq_rel);
        emergencyPark();
    }
    // How many BLACKOUTs and Stops came from other threads: the show's own thread ends its run
    // loop at the next point when this grows, without waiting for the window thread.
    std::uint64_t emergencies() const { return emergencies_.load(std::memory_order_acquire); }
    void stopCarriedOut() { stopHeld_.store(false, std::memory_order_release); }

    // Parks the beam from outside the window thread (the watchdog's checker, a crash signal)
    // while that thread is stalled or dying: only the converter in use hears it, through
    // Converter::emergencyPark(), which touches atomics and its own device only.
    void emergencyPark() {
        inUse_.visit([](Converter& c) { c.emergencyPark(); });
        for (ReaderSlot<Output>& slot : outputSlots_)
            slot.visit([](Output& o) { o.emergencyPark(); });
    }
    // The park of a dying program, from a signal handler (a crash, an end the window thread
    // does not answer): every converter sends its stop before the handler goes on (a network
    // converter on its socket, after the data command it was writing, Converter::lastWord).
    void crashPark() {
        inUse_.visit([](Converter& c) { c.lastWord(); });
        for (ReaderSlot<Output>& slot : outputSlots_) slot.visit([](Output& o) { o.lastWord(); });
    }
    // Every converter, for what all of them must hear (halt, the point rate).
    void forEach(const std::function<void(Converter&)>& fn);

    // Puts a network converter in use (the port panel names it) in place of the port menu's
    // choice. Its failures are states: the port panel shows them (red, with the reason) while
    // its player reconnects, and onNetworkStatus hears each change.
    void useNetwork(std::shared_ptr<NetworkConverter> converter);
    NetworkConverter* network() { return networkInUse_ ? network_.get() : nullptr; }
    // While a modal box holds the window thread, a network converter plays its last frame on.
    void holdForDialog(bool on) {
        if (network_) network_->player().holdForDialog(on);
        usb_.holdForDialog(on);
    }
    // On a real run the USB converter's frames go out from a thread of their own.
    void playUsbFromThread(EasyLaseLibrary& library, EventPump& events,
                           std::function<std::int64_t()> nowUs) {
        usb_.playFromThread(library, events, std::move(nowUs));
    }
    UsbConverter& usb() { return usb_; }
    // What the frame converter in use says of itself when it stopped by itself (no new frame for
    // the hold time) or takes no frames; empty otherwise.
    std::string frameConverterNote();
    // Lets the network converter tell its state (every round of event processing).
    void poll();
    std::function<void(const NetworkConverter&)> onNetworkStatus;
    // Parks the network converter and puts it aside; the port menu's choice is used again. It is
    // freed when its last user lets it go: at once, unless a call of it is on the stack (the end
    // of a pass waiting for room with events running), then when that call returns.
    void dropNetwork();

    // The outputs beside the port menu's choice (Output.h), in the order they were added. Each
    // enabled one plays every pass through its own zone and scan guard; BLACKOUT, Stop, Exit,
    // the signals and a crash park them all; each one's watchdog acts on it alone. An output on
    // the converter that is the port menu's choice (the USB EasyLase) plays as that choice.
    static constexpr std::size_t kMaxOutputs = 32;
    // Adds an output: nullptr and why when the name is empty or taken, or there are kMaxOutputs.
    Output* addOutput(std::shared_ptr<Output> output, std::string& why);
    // Parks the output and puts it aside: no other thread reaches it once this returns, and it
    // is freed when its last owner lets it go (at once, unless a caller keeps it).
    void removeOutput(const std::string& name);
    Output* output(const std::string& name);
    const std::vector<std::shared_ptr<Output>>& outputs() const { return outputs_; }
    // The outputs' watchdogs, from the checker outside the window thread.
    void checkOutputs(std::int64_t nowMs);
    // Aiming one projector: only the named output lights (with the test pattern loaded, say);
    // every other output and the port menu's choice play dark. None (or an empty name) ends it.
    // False when there is no such output.
    bool solo(const std::string& name);
    const Output* soloOutput() const { return solo_; }
    // Finding one projector: the output's frame border (the square of its grid, through its
    // zone) flashes lit, twice a second, drawn after each pass for ms milliseconds. False when
    // there is no such output.
    bool identify(const std::string& name, std::int64_t ms);
    // Whether an output's border flashes now (its time ends with the pass that passes it).
    bool identifying() const { return identifying_ != nullptr; }
    // How many times an output's watchdog has stopped its converter, all outputs together.
    long outputWatchdogActed() const;
    // Told on the window thread when an output's converter changes its state.
    std::function<void(const Output&)> onOutputStatus;

    // The port menu.
    void H2781Click() { choosePort(632, "Port=632"); }
    void Hex3781Click() { choosePort(888, "Port=888"); }
    void Hex3BC1Click() { choosePort(956, "Port=956"); }
    void Hex10001Click() { choosePort(57344, "Port=57344"); }
    void EasyLaseUSB1Click() { choosePort(kUsbPortBase, "USB EasyLase"); }

    // Told when the port base changes, so that the port back end can follow it. Choosing a port
    // puts a network converter in use aside.
    std::function<void(int32_t base)> onPortBaseChanged;

private:
    // What the program writes to: the list of outputs. Every point goes to each output that
    // plays, through its own beam path (BeamPath.h); the outputs beside the choice take it
    // first, output 0 (the port menu's choice, which paces the show) last; at a pass's end
    // output 0 first (a network converter waits there for the show clock and stamps the pass),
    // then the others with the same stamp, without waiting.
    class Guarded final : public Converter {
    public:
        explicit Guarded(Converters& owner) : owner_(owner) {}
        void point(int x, int y, int colour) override;
        void endPass() override;
        void figurePoint(int x, int y, int blankBit) override;
        void park() override;
        void centre() override { owner_.selected().centre(); }
        // The converters themselves hear halt() and the pass's beginning from forEach().
        void halt() override;
        void stop() override { owner_.selected().stop(); }
        void runEnded() override { owner_.selected().runEnded(); }
        void reset() override { owner_.selected().reset(); }
        void setPointRate(int ppsPosition) override {
            pointNs_ = ppsPosition > 0 ? 100000000 / ppsPosition : 0;
        }
        void emergencyPark() override { owner_.emergencyPark(); }
        bool hostPaced() const override { return owner_.selected().hostPaced(); }
        bool playsFrames() const override { return owner_.selected().playsFrames(); }
        bool mayBeLit() const override { return owner_.selected().mayBeLit(); }
        bool lights(int colour) const override { return owner_.selected().lights(colour); }
        int darkColour() const override { return owner_.selected().darkColour(); }

        std::function<std::int64_t()> nowUs;

    private:
        // Output 0 on the converter in use, with that converter's zone; the converter, for the
        // emergency park from other threads.
        Output& choice();
        Converters& owner_;
        std::int64_t pointNs_ = 0;
        std::int64_t lastFigureUs_ = -1;
    };

    void choosePort(int32_t base, const char* caption);
    // Whether the output plays beside the port menu's choice now.
    bool playsBeside(Output& o) { return o.enabled() && &o.converter() != &selected(); }
    // Whether the converter replays its frame by itself (every one but the parallel port; the
    // USB EasyLase loops its frame also when no player thread feeds it).
    bool replays(const Converter& c) { return c.playsFrames() || &c == &usb_; }
    ProjectionZone& zoneOf(const std::string& key);

    TForm1& form_;
    OutputState& state_;
    PortDriver& port_;
    NormalWiringConverter normal_;
    SwitchPcbConverter switchPcb_;
    UsbConverter usb_;
    // Output 0: the port menu's choice.
    Output choice_{"port menu's choice"};
    Guarded guarded_;
    // The network converter. A call of it that runs events (the end of a pass waiting for room)
    // holds a reference of its own, so that one put aside meanwhile lives until the call returns.
    std::shared_ptr<NetworkConverter> network_;
    std::vector<std::shared_ptr<Output>> outputs_;
    // The outputs as other threads see them (the watchdog's checker, a signal handler): a slot
    // is set once the output is in outputs_, and cleared, waiting for its readers, before it
    // leaves.
    std::array<ReaderSlot<Output>, kMaxOutputs> outputSlots_{};
    std::vector<FramePlayer::Status> outputStatus_;
    std::shared_ptr<ShowClock> showClock_ = std::make_shared<ShowClock>();
    Output* solo_ = nullptr;
    Output* identifying_ = nullptr;
    std::int64_t identifyFromUs_ = 0, identifyUntilUs_ = 0;
    // Whether an output's point is forced dark: the blackout, or another output aimed alone.
    bool darkFor(const Output& o) const { return forcedDark() || (solo_ && solo_ != &o); }
    // The blackout's latch, or a Stop from another thread not yet carried out.
    bool forcedDark() const {
        return blackedOut_.load(std::memory_order_acquire) ||
               stopHeld_.load(std::memory_order_acquire);
    }
    std::int64_t nowUs() const { return guarded_.nowUs ? guarded_.nowUs() : 0; }
    bool networkInUse_ = false;
    // The converter the window thread wrote to last, for an emergency park from another thread
    // (which must not look at the controls that choose it).
    ReaderSlot<Converter> inUse_;
    std::atomic<bool> blackedOut_{false};
    std::atomic<bool> stopHeld_{false};
    std::atomic<std::uint64_t> emergencies_{0};
    // The zones by key (a map's elements stay where they are: the pointers below hold).
    std::map<std::string, ProjectionZone> zones_;
    std::string damagedEverywhere_;
    ProjectionZone* parallelZone_ = &zones_["parallel"];
    ProjectionZone* usbZone_ = &zones_["usb"];
    ProjectionZone* networkZone_ = nullptr;
};

}  // namespace lumivex
