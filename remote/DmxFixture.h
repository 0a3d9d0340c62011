#pragma once
// Lumivex as a DMX fixture: the channels a lighting desk drives, from the start address on.
//
//   ch  what                 levels
//    1  master dimmer        0..255 -> "Mastergain" sb16 0..100 % (the slider holds 1 at least)
//    2  show                 0 holds; N > 0 loads file list entry N - 1, once each time the
//                            level changes to N (no deadband: each level is a show)
//    3  blackout             128..255 blacks out when the level rises there; going below 128
//                            does not arm (arming stays a deliberate act)
//    4  point rate           0 leaves it; 1..255 -> sb2 1..2000 (level x 2000 / 255)
//    5  rotation             0..84 none, 85..169 left (cb3), 170..255 right (cb33)
//    6  rotation speed       0 leaves it; 1..255 -> sb6 1..33
//    7  pumping              0..255 -> sb17 0..30
//    8  mirrors              0..63 none, 64..127 horizontal (cb4), 128..191 vertical (cb5),
//                            192..255 both
//    9  position X           0 leaves it; 1..255 -> zone offset X -255..255 (128 centre)
//   10  position Y           0 leaves it; 1..255 -> zone offset Y -255..255 (128 centre)
//   11  size                 0 leaves it; 1..255 -> zone size 1..199 % (128 is 100 %)
//   12  colour               0 the show's own colours; else one colour for every lit point:
//                            1..36 red, 37..72 green, 73..108 yellow, 109..144 blue,
//                            145..180 purple, 181..216 aqua, 217..255 white (blank and dark
//                            points stay as they are)
//
// Deadbands: a level moves only when it is two steps or more from the held one, or reaches an
// end (0 or 255) exactly, so a fader resting anywhere (at an end too: 0/1, 254/255) does not
// flicker between neighbouring levels. Scaled values are rounded half to even.
//
// Loss: when no frame came for lossMs the fixture is lost (once): it holds its last look, and
// the owner blacks out when the setting says so. Frames arriving again carry on from the held
// levels; they never arm the output.
#include <array>
#include <cstdint>
#include <vector>

namespace lumivex {

class DmxFixture {
public:
    enum Channel {
        Dimmer,
        Show,
        Blackout,
        PointRate,
        Rotation,
        RotationSpeed,
        Pumping,
        Mirrors,
        PositionX,
        PositionY,
        Size,
        Colour,
        kChannels
    };
    static constexpr int64_t kDefaultLossMs = 2000;

    struct Settings {
        int address = 1;  // the first channel, 1..512
        int64_t lossMs = kDefaultLossMs;
    };

    DmxFixture() : settings_(Settings()) {}
    explicit DmxFixture(Settings s) : settings_(s) {}
    const Settings& settings() const { return settings_; }

    // One frame's levels (slot 1 first) at nowMs: the channels whose held level changed. A
    // channel beyond the frame's slots keeps its level.
    std::vector<Channel> frame(const std::vector<uint8_t>& slots, int64_t nowMs);
    // True once when frames have been missing for lossMs (counted from the last frame).
    bool lossDue(int64_t nowMs);
    // The source said it stops (sACN's stream terminated): lost at once.
    bool terminate();
    bool lost() const { return lost_; }
    bool receiving() const { return everReceived_ && !lost_; }
    // The held level of a channel, or -1 before any frame reached it.
    int held(Channel c) const { return held_[c]; }

    // The deadband: the level held after raw arrives while held is held (-1: none yet).
    static int deadband(int held, int raw);
    // The scalings of the table above.
    static int gain(int level);           // 0..100
    static int pointRate(int level);      // 1..2000, level 1..255
    static int rotationSpeed(int level);  // 1..33, level 1..255
    static int pumping(int level);        // 0..30
    static int offset(int level);         // -255..255, level 1..255
    static int size(int level);           // 1..199, level 1..255
    static int rotation(int level);       // 0 none, 1 left, 2 right
    // The colour code a level gives every lit point: 0 (the show's own) or 2, 4 ... 14.
    static int colour(int level);
    static bool mirrorH(int level) { return (level / 64) % 2 == 1; }
    static bool mirrorV(int level) { return level >= 128; }
    static bool blackoutOn(int level) { return level >= 128; }

private:
    Settings settings_;
    std::array<int, kChannels> held_ = [] {
        std::array<int, kChannels> a{};
        a.fill(-1);
        return a;
    }();
    bool everReceived_ = false;
    bool lost_ = false;
    int64_t lastFrameMs_ = 0;
};

// round(num / den) with halves to the even neighbour, for den > 0.
int64_t roundHalfEven(int64_t num, int64_t den);

}  // namespace lumivex
