#pragma once
// Real-time scheduling for the thread that writes the output. While a run loop plays, the
// output thread may ask the system to run it ahead of ordinary processes, so that a busy machine
// does not delay its points; it drops back to ordinary scheduling when output stops. Where the
// system refuses (no permission, no limit granted to the user), output runs on as before and the
// refusal is told once.
#include <cstdint>
#include <string>

#include "platform/Napper.h"

namespace lumivex {

// While granted, the output naps through nap() (Napper's), as every run naps, and besides takes
// a short nap at least every millisecond where a point has time to spare: a real-time thread
// that never sleeps is paused by the system for a share of every second in favour of ordinary
// processes, and short sleeps hand them that share instead.
class RealTime : public Napper {
public:
    ~RealTime() override = default;
    // Asks for real-time scheduling of the calling thread; true when it was granted. Called
    // again while granted, it does nothing and returns true.
    virtual bool enter() = 0;
    // Back to the scheduling the thread had before enter(); harmless when not entered.
    virtual void leave() = 0;
    // Why the last enter() was refused (a sentence for the operator), or an empty text.
    virtual std::string refusal() const = 0;
    // What was granted (a sentence for the operator), or an empty text.
    virtual std::string granted() const = 0;
};

}  // namespace lumivex
