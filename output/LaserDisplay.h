#pragma once
// The virtual laser display: draws the beam decoded from the converter's bytes (or the USB
// converter's frames) the way a projector shows it on a wall, each stroke glowing and fading
// with a short persistence. Blanked moves draw nothing.
#include <cstdint>
#include <functional>
#include <vector>

#include "output/VirtualConverter.h"
#include "output/net/NetPoint.h"
#include "platform/controls/Control.h"

namespace lumivex {

class LaserDisplay {
public:
    static constexpr int kSize = 256;
    explicit LaserDisplay(std::function<int64_t()> nowMs, double persistenceMs = 40.0)
        : nowMs_(std::move(nowMs)),
          persistenceMs_(persistenceMs),
          light_(kSize * kSize * 3, 0.0f) {}

    // A point latched by the parallel converter. invertedInputs: the laser's blanking and
    // colour inputs are inverted ("Invert Blank" is set to match it).
    void beam(const BeamPoint& p, bool invertedInputs);
    // A frame played by the USB converter.
    void usbFrame(const uint8_t* bytes, int32_t length);
    // A point handed to a network converter.
    void netPoint(const NetPoint& p);
    // The picture as it glows now.
    std::vector<Rgb> render();
    unsigned long long strokes() const { return strokes_; }

private:
    void stroke(int x, int y, Rgb colour, bool lit);
    void decay();
    std::function<int64_t()> nowMs_;
    double persistenceMs_;
    std::vector<float> light_;
    int lastX_ = 128, lastY_ = 128;
    int64_t lastDecayMs_ = 0;
    unsigned long long strokes_ = 0;
};

}  // namespace lumivex
