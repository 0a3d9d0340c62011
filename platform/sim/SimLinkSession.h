#pragma once
// A Link session on the virtual clock, for tests and --simulate: its beat runs at its tempo
// from where the last change of tempo left it; the other programs in it are a number a script
// sets.
#include <cstdint>

#include "platform/LinkSession.h"
#include "platform/sim/VirtualClock.h"

namespace lumivex {

class SimLinkSession : public LinkSession {
public:
    explicit SimLinkSession(VirtualClock& clock) : clock_(clock) {}
    void join(double bpm) override {
        // Alone, the session takes the joining program's tempo.
        if (peers_ == 0) setTempo(bpm);
        joined_ = true;
    }
    void leave() override { joined_ = false; }
    State capture(double) override { return {bpm_, beat(), joined_ ? peers_ : 0}; }
    void setTempo(double bpm) {
        beat0_ = beat();
        since_ = clock_.ns();
        bpm_ = bpm;
    }
    void setPeers(int n) { peers_ = n < 0 ? 0 : n; }
    bool joined() const { return joined_; }

private:
    double beat() const { return beat0_ + static_cast<double>(clock_.ns() - since_) / 60e9 * bpm_; }
    VirtualClock& clock_;
    bool joined_ = false;
    int peers_ = 0;
    double bpm_ = 120, beat0_ = 0;
    int64_t since_ = 0;
};

}  // namespace lumivex
