#pragma once
// The point-level converter interface: the output engine, the Lissajous generator and the
// commands that park the beam speak only to this; each converter turns points into its own
// writes (port bytes, USB frames, network packets).
//
// Contract
// - Every call runs under the show lock: on the window thread, or on the show's own thread on a
//   real run (ShowLock.h), never on two threads at once.
// - point() may block until the point's time has come (the parallel port paces each point on the
//   tick clock; a network converter waits for room in the converter's buffer). While it blocks
//   it lets events run, so a handler (Stop, a show change) can run inside it. No other call
//   waits for the operator; stop() and centre() may sleep for the settle times of the hardware.
// - park() leaves the beam dark at once: after it returns, no lit point is written until the
//   next point() or figurePoint(). It is safe to call at any time, also twice, also when the
//   converter was never used.
// - halt() is sent to every converter, selected or not, when output stops: one that plays on by
//   itself (a frame buffer, a network converter's queue) stops playing now.
// - A device error never throws out of these calls: the converter reports it through its own
//   channel (a message once, a fallback) and from then on writes nothing.
#include <cstdint>

namespace lumivex {

struct ColourCalibration;

class Converter {
public:
    virtual ~Converter() = default;

    // A picture pass begins: the points that follow belong to one frame.
    virtual void beginPass() {}
    // One point of the pass: X and Y 0..255, the colour code (1 blank).
    virtual void point(int x, int y, int colour) = 0;
    // The pass is complete (an interrupted pass never ends): a frame converter sends its frame.
    virtual void endPass() {}
    // One point of the Lissajous figure; blankBit is the "Invert Blank" level of the line.
    virtual void figurePoint(int x, int y, int blankBit) { point(x, y, blankBit ? 1 : 2); }

    virtual void park() = 0;
    // The park from outside the window thread: the output watchdog's checker while the window
    // thread is stalled, or a crash signal's handler. It writes only what leaves the beam dark
    // and touches no state the window thread may be using; what a signal handler calls must be
    // async-signal-safe (port writes and plain system calls).
    virtual void emergencyPark() { park(); }
    // The park of a dying program, from a signal handler: as emergencyPark(), but a converter
    // with a device of its own sends its stop before returning (a frame converter's player
    // takes no further round).
    virtual void lastWord() { emergencyPark(); }
    // Centres the beam on the way to the park (output enabled or disabled).
    virtual void centre() { park(); }
    virtual void halt() {}
    // The closing sequence of a Stop, after halt(): the beam ends parked.
    virtual void stop() { park(); }
    // A run loop has ended after a Stop.
    virtual void runEnded() {}
    // Start-up, after the first park: a converter that needs more than the park to be in a known,
    // dark state does it here.
    virtual void reset() {}

    // The "PPS" slider's position, whenever Start or the slider sets the rate.
    virtual void setPointRate(int ppsPosition) { (void)ppsPosition; }
    // The output's colour calibration (levels, shift and power limit; see ColourCalibration.h),
    // from the next pass on. A converter without colour levels (the parallel port's bytes)
    // ignores it.
    virtual void setCalibration(const ColourCalibration& calibration) { (void)calibration; }
    // Whether the host paces each point (the points-per-second display counts them then).
    virtual bool hostPaced() const { return true; }
    // Whether the converter plays whole frames from a thread of its own, which repeats the last
    // frame for a hold time and then blanks by itself: a stall of the window thread then leaves
    // no beam standing, and the output watchdog need not watch it.
    virtual bool playsFrames() const { return false; }
    // Whether the last thing written may have left the beam lit.
    virtual bool mayBeLit() const { return false; }
    // Whether a point of this colour code lights the beam, and a code that writes it dark (the
    // scan guard writes a point it must not light with that code).
    virtual bool lights(int colour) const { return colour != 1; }
    virtual int darkColour() const { return 1; }
    // For the watchdog of an output (any thread): how many frames the converter has begun to
    // play, repeats included, where it can tell (0 where it cannot), and the length of the frame
    // playing. The points per second it plays at, for the Outputs window.
    virtual std::uint64_t framesPlayed() const { return 0; }
    virtual std::int64_t frameLengthUs() const { return 0; }
    virtual int pointsPerSecond() const { return 0; }
    // The figure's point written dark.
    virtual void darkFigurePoint(int x, int y, int blankBit) {
        (void)blankBit;
        point(x, y, darkColour());
    }
};

}  // namespace lumivex
