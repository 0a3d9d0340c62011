#include "output/PortDriver.h"

#include <utility>

namespace lumivex {

thread_local std::uint64_t PortDriver::settles_ = 0;
int PortDriver::settleSteps_ = PortDriver::kSettleSteps;

void PortDriver::settle() {
    ++settles_;
    // A counter the optimiser must keep: each step is a volatile read and write.
    const int steps = settleSteps_;
    volatile int i = 0;
    while (i < steps) {
        const int next = i + 1;
        i = next;
    }
}

void PortDriver::normalPointWrite(int x, int y, int colour) {
    remember();
    if (!enabled_.value() != 0) {
        controlS(1);
    } else {
        const uint8_t b = colour == 1 ? 1 : 0;
        controlS(static_cast<uint8_t>(4 + b));
        dataS(static_cast<uint8_t>(x));
        controlS(static_cast<uint8_t>(6 + b));
        controlS(static_cast<uint8_t>(4 + b));
        dataS(static_cast<uint8_t>(y));
        controlS(b);
        // The blanking line low means lit (or, with "Invert Blank", a laser whose input is
        // inverted may be lit with it high): only a park makes the beam certainly dark.
        mayBeLit_ = true;
    }
    settle();
    tick_.pace();
}

void PortDriver::switchPcbPointWrite(int x, int y, int colour, int switchValue) {
    remember();
    if (!enabled_.value() != 0) return;
    controlS(13);
    dataS(static_cast<uint8_t>(colour));
    controlS(5);
    controlS(13);
    dataS(static_cast<uint8_t>(switchValue));
    controlS(12);
    control(13);
    controlS(13);
    dataS(static_cast<uint8_t>(x));
    controlS(15);
    controlS(13);
    dataS(static_cast<uint8_t>(y));
    controlS(9);
    mayBeLit_ = true;
    tick_.pace();
}

void PortDriver::beamPark() {
    remember();
    if (!switchPcbParam_.value() != 0) {
        control(invertBlank_.value() != 0 ? 0 : 1);
    } else {
        dataS(1);
        controlS(5);
        controlS(13);
        dataS(0);
        controlS(8);
        controlS(13);
    }
    mayBeLit_ = false;
}

void PortDriver::emergencyPark() {
    // owner_ is the thread that constructed the driver. Any other thread must not touch the form,
    // so it goes on to the stored copies.
    if (std::this_thread::get_id() == owner_) {
        beamPark();
        return;
    }
    // The same bytes as beamPark(), from the atomics.
    const std::int32_t base = base_.load(std::memory_order_relaxed);
    const auto out = [this, base](int offset, std::uint8_t v) {
        port_.emergencyOut(static_cast<std::uint16_t>(base + offset), v);
    };
    const bool inverted = inverted_.load(std::memory_order_relaxed);
    if (!switchPcb_.load(std::memory_order_relaxed)) {
        out(2, inverted ? 0 : 1);
    } else {
        for (const auto& [offset, v] : {std::pair{0, 1}, std::pair{2, 5}, std::pair{2, 13},
                                        std::pair{0, 0}, std::pair{2, 8}, std::pair{2, 13}}) {
            out(offset, static_cast<std::uint8_t>(v));
            settle();
        }
    }
    mayBeLit_.store(false, std::memory_order_relaxed);
}

void PortDriver::centreAndPark() {
    const bool pcb = switchPcbParam_.value() != 0;
    const uint8_t seq[6][2] = {
        {1, pcb ? uint8_t{13} : uint8_t{1}}, {0, 128}, {1, pcb ? uint8_t{15} : uint8_t{7}},
        {1, pcb ? uint8_t{13} : uint8_t{5}}, {0, 128}, {1, pcb ? uint8_t{9} : uint8_t{1}}};
    for (const auto& w : seq) {
        if (w[0])
            control(w[1]);
        else
            data(w[1]);
        clock_.sleepMs(10);
    }
    beamPark();
}

void PortDriver::switchPcbStopWrite() {
    const uint8_t b = invertBlank_.value() != 0 ? 254 : 1;
    controlS(13);
    dataS(b);
    controlS(5);
    controlS(13);
    dataS(static_cast<uint8_t>(state_.switchValue));
    controlS(12);
    controlS(13);
    controlS(13);
    dataS(128);
    controlS(15);
    controlS(13);
    dataS(128);
    controlS(9);
    mayBeLit_ = false;
}

void PortDriver::switchPcbBlankWrite() {
    const uint8_t b = invertBlank_.value() != 0 ? 254 : 1;
    dataS(b);
    controlS(5);
    controlS(13);
    dataS(0);
    controlS(8);
    controlS(13);
    mayBeLit_ = false;
}

// c is added to the control bytes unchecked, so it must be 0 or 1: a 2 would turn the opening 4
// into 6. Unlike normalPointWrite, this neither tests cb14 nor paces.
void PortDriver::lissajousPointWrite(int x, int y, int c) {
    remember();
    controlS(static_cast<uint8_t>(4 + c));
    dataS(static_cast<uint8_t>(x));
    controlS(static_cast<uint8_t>(6 + c));
    controlS(static_cast<uint8_t>(4 + c));
    dataS(static_cast<uint8_t>(y));
    controlS(static_cast<uint8_t>(0 + c));
    mayBeLit_ = true;
}

}  // namespace lumivex
