#pragma once
// The parallel port's byte sequences in both wirings: a point, the park, centre, stop and blank
// sequences, and the Lissajous figure's point. The converters of ParallelConverters.h use them.
#include <cstdint>

#include "form/OutputState.h"
#include "form/TForm1.h"
#include "output/TickClock.h"
#include "platform/Platform.h"

namespace lumivex {

class PortDriver {
public:
    PortDriver(TForm1& form, OutputState& state, TickClock& tick, PortOutput& port,
               SystemClock& clock)
        : form_(form), state_(state), tick_(tick), port_(port), clock_(clock) {}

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
    bool invertedInputs() const { return form_.cb37.checked(); }

    // Whether the last thing written may have left the beam lit (a lit point, not yet parked).
    bool beamMayBeLit() const { return mayBeLit_; }

private:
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

    TForm1& form_;
    OutputState& state_;
    TickClock& tick_;
    PortOutput& port_;
    SystemClock& clock_;
    bool mayBeLit_ = false;
    static thread_local std::uint64_t settles_;
    static int settleSteps_;
};

}  // namespace lumivex
