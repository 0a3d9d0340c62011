#pragma once
// The parallel port's byte sequences in both wirings: a point, the park, centre, stop and blank
// sequences, and the Lissajous figure's point. The converters of ParallelConverters.h use them.
#include <atomic>
#include <cstdint>
#include <thread>

#include "form/OutputState.h"
#include "output/TickClock.h"
#include "params/Param.h"
#include "platform/Platform.h"

namespace lumivex {

class PortDriver {
public:
    // The wiring, "Invert Blank" and "Enable Output" are read from their parameters at every
    // write (output.switchPcb, output.invertBlank, output.enabled).
    PortDriver(const ParamSet& params, OutputState& state, TickClock& tick, PortOutput& port,
               SystemClock& clock)
        : enabled_(params.at("output.enabled")),
          switchPcbParam_(params.at("output.switchPcb")),
          invertBlank_(params.at("output.invertBlank")),
          state_(state),
          tick_(tick),
          port_(port),
          clock_(clock) {}

    // A short fixed busy delay between writes that the optimiser cannot remove.
    static void settle();
    // How many settle delays this thread has waited (the benchmark counts their share of a
    // point's time).
    static std::uint64_t settles() { return settles_; }
    // The steps of a settle delay (kSettleSteps). Only the benchmark changes it, to measure the
    // engine's own cost without the delays.
    static constexpr int kSettleSteps = 2000;
    static void setSettleSteps(int steps) { settleSteps_ = steps; }

    void normalPointWrite(int x, int y, int colour);
    void switchPcbPointWrite(int x, int y, int colour, int switchValue);
    void beamPark();
    void centreAndPark();
    void switchPcbStopWrite();
    void switchPcbBlankWrite();
    void lissajousPointWrite(int x, int y, int blankBit);

    // "Invert Blank": the laser's blanking (and the board's colour) inputs are inverted.
    bool invertedInputs() const { return invertBlank_.value() != 0; }
    // Whether the port is wired to the switch board ("Switch-PCB").
    bool switchPcbWiring() const { return switchPcbParam_.value() != 0; }

    // Whether the last thing written may have left the beam lit (a lit point, not yet parked).
    bool beamMayBeLit() const { return mayBeLit_.load(std::memory_order_relaxed); }
    // The park from any thread. On the window thread it is beamPark(); from another (the output
    // watchdog's thread, a signal handler) it reads no control and no shared state, only what
    // the window thread's last write left in atomics (the port, the wiring, "Invert Blank"), and
    // writes through PortOutput::emergencyOut.
    void emergencyPark();

private:
    // What an emergency park from another thread needs, as the last write left it.
    void remember() {
        base_.store(state_.portBase, std::memory_order_relaxed);
        switchPcb_.store(switchPcbParam_.value() != 0, std::memory_order_relaxed);
        inverted_.store(invertBlank_.value() != 0, std::memory_order_relaxed);
    }
    void control(uint8_t v) { port_.PortOut(static_cast<uint16_t>(state_.portBase + 2), v); }
    void data(uint8_t v) { port_.PortOut(static_cast<uint16_t>(state_.portBase), v); }
    void controlS(uint8_t v) {
        control(v);
        settle();
    }
    void dataS(uint8_t v) {
        data(v);
        settle();
    }

    const Param& enabled_;
    const Param& switchPcbParam_;
    const Param& invertBlank_;
    OutputState& state_;
    TickClock& tick_;
    PortOutput& port_;
    SystemClock& clock_;
    std::atomic<bool> mayBeLit_{false};
    std::atomic<std::int32_t> base_{0};
    std::atomic<bool> switchPcb_{false}, inverted_{false};
    const std::thread::id owner_ = std::this_thread::get_id();
    static thread_local std::uint64_t settles_;
    static int settleSteps_;
};

}  // namespace lumivex
