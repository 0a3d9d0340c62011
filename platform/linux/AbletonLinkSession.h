#pragma once
// The Link session through the Link library. The library's threads start on the first join
// (not before Link is chosen) and its discovery is switched off again on leaving.
#include <memory>

#include "platform/LinkSession.h"

namespace ableton {
class Link;
}

namespace lumivex {

class AbletonLinkSession : public LinkSession {
public:
    AbletonLinkSession();
    ~AbletonLinkSession() override;
    void join(double bpm) override;
    void leave() override;
    State capture(double quantum) override;

private:
    std::unique_ptr<ableton::Link> link_;
};

}  // namespace lumivex
