/*
 * Turns beam positions from three kinds of converter into one glowing picture. Each input is
 * reduced to a position, a colour and a lit flag for stroke(), which adds light to a shared buffer
 * of three floats per pixel. Light fades only when render() is called, just before the buffer is
 * turned into colours.
 */
#include "output/LaserDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace lumivex {

void LaserDisplay::beam(const BeamPoint& p, bool inverted) {
    if (!p.switchBoard) {
        const bool lit = (p.blankLine == 0) != inverted;
        stroke(p.x, p.y, Rgb{255, 255, 255}, lit);
        return;
    }
    // Inverted inputs flip the whole byte first: 253 becomes 2, which is lit red.
    const int code = inverted ? (p.colour ^ 255) : p.colour;
    const Rgb c{(code & 2) ? 255 : 0, (code & 4) ? 255 : 0, (code & 8) ? 255 : 0};
    stroke(p.x, p.y, c, code != 1 && (code & 14) != 0);
}

void LaserDisplay::usbFrame(const uint8_t* b, int32_t length) {
    // Records are 8 bytes long; an incomplete one at the end is ignored.
    for (int32_t i = 0; i + 8 <= length; i += 8) {
        const int x = (b[i] | (b[i + 1] << 8)) / 16;
        const int y = (b[i + 2] | (b[i + 3] << 8)) / 16;
        const Rgb c{b[i + 4], b[i + 5], b[i + 6]};
        stroke(x, y, c, c.r || c.g || c.b);
    }
}

void LaserDisplay::netPoint(const NetPoint& p) {
    const auto on = [&p](std::uint8_t bit) { return channelOn(p.colour, bit) ? 255 : 0; };
    stroke(p.x, p.y, Rgb{on(netcolour::kRed), on(netcolour::kGreen), on(netcolour::kBlue)},
           isLit(p.colour));
}

void LaserDisplay::stroke(int x, int y, Rgb colour, bool lit) {
    x = std::clamp(x, 0, kSize - 1);
    y = std::clamp(y, 0, kSize - 1);
    ++strokes_;
    if (lit) {
        // A line of glowing light from the previous beam position.
        const int dx = x - lastX_, dy = y - lastY_;
        // At least 1, so that a resting beam does not divide by zero.
        const int steps = std::max({std::abs(dx), std::abs(dy), 1});
        for (int s = 0; s <= steps; ++s) {
            const int px = lastX_ + dx * s / steps, py = lastY_ + dy * s / steps;
            float* l = &light_[static_cast<size_t>((py * kSize + px) * 3)];
            l[0] = std::min(1.0f, l[0] + colour.r / 255.0f * 0.6f);
            l[1] = std::min(1.0f, l[1] + colour.g / 255.0f * 0.6f);
            l[2] = std::min(1.0f, l[2] + colour.b / 255.0f * 0.6f);
        }
    }
    // Dark moves update the position too, so the next lit stroke starts where the beam really is.
    lastX_ = x;
    lastY_ = y;
}

void LaserDisplay::decay() {
    const int64_t now = nowMs_();
    const int64_t dt = now - lastDecayMs_;
    if (dt <= 0) return;
    lastDecayMs_ = now;
    // Being exponential, the fade doesn't depend on how often it runs: at 40 ms persistence, 40 ms
    // leave about 37%, in one step or several.
    const float k = static_cast<float>(std::exp(-static_cast<double>(dt) / persistenceMs_));
    for (float& v : light_) v *= k;
}

std::vector<Rgb> LaserDisplay::render() {
    decay();
    std::vector<Rgb> out(static_cast<size_t>(kSize * kSize));
    for (size_t i = 0; i < out.size(); ++i) {
        const float* l = &light_[i * 3];
        out[i] = Rgb{static_cast<int>(l[0] * 255), static_cast<int>(l[1] * 255),
                     static_cast<int>(l[2] * 255)};
    }
    return out;
}

}  // namespace lumivex
