#include "platform/linux/AbletonLinkSession.h"

#include <ableton/Link.hpp>

namespace lumivex {

AbletonLinkSession::AbletonLinkSession() = default;

AbletonLinkSession::~AbletonLinkSession() {
    if (link_) link_->enable(false);
}

void AbletonLinkSession::join(double bpm) {
    if (!link_) {
        link_ = std::make_unique<ableton::Link>(bpm);
    } else {
        auto state = link_->captureAppSessionState();
        state.setTempo(bpm, link_->clock().micros());
        link_->commitAppSessionState(state);
    }
    link_->enable(true);
}

void AbletonLinkSession::leave() {
    if (link_) link_->enable(false);
}

LinkSession::State AbletonLinkSession::capture(double quantum) {
    State st;
    if (!link_) return st;
    const auto session = link_->captureAppSessionState();
    st.bpm = session.tempo();
    st.beat = session.beatAtTime(link_->clock().micros(), quantum);
    st.peers = static_cast<int>(link_->numPeers());
    return st;
}

}  // namespace lumivex
