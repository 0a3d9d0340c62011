#pragma once
// The scan guard: a lit beam that stays within a small area (a cell of cell × cell grid units)
// for longer than a set time burns what it hits, so from then on its points are written dark
// until the beam leaves the area. Only lit time counts: a beam that comes back to the same
// spot again and again between blanked moves elsewhere adds up as long as it stays inside.
#include <cstdint>
#include <functional>

namespace lumivex {

class ScanGuard {
public:
    static constexpr int kDefaultCell = 4;
    static constexpr std::int64_t kDefaultLimitUs = 25000;

    // One point at x,y that would light the beam (lit) for durationUs; returns whether it may
    // stay lit.
    bool admit(int x, int y, bool lit, std::int64_t durationUs);
    // Forgets where the beam was (output stopped, the beam parked).
    void reset();

    // A limit of 0 turns the guard off.
    void setLimitUs(std::int64_t us) { limitUs_ = us; }
    std::int64_t limitUs() const { return limitUs_; }
    void setCell(int cell) { cell_ = cell; }

    bool blanking() const { return blanking_; }
    long acted() const { return acted_; }  // how many times it began to blank
    // Told when the guard begins and ends blanking.
    std::function<void(bool blanking)> onChange;

private:
    void setBlanking(bool on);
    int cell_ = kDefaultCell;
    std::int64_t limitUs_ = kDefaultLimitUs;
    bool inside_ = false;
    int minX_ = 0, maxX_ = 0, minY_ = 0, maxY_ = 0;
    std::int64_t litUs_ = 0;
    bool blanking_ = false;
    long acted_ = 0;
};

}  // namespace lumivex
