#pragma once
// The frame converters' streamers behind one face, so that one player serves them all: the
// network protocols (Ether Dream, IDN), the USB converters (Helios, LaserCube, the EasyLase) and
// the virtual one. Every call is made by one thread at a time. A stream takes whole frames of
// full-resolution points and converts them to its own samples when it takes them.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "model/Frame.h"
#include "output/net/ColourLevels.h"

namespace lumivex {

class NetStream {
public:
    virtual ~NetStream() = default;
    virtual bool open(const std::string& host, std::uint16_t port) = 0;
    virtual void setPointRate(std::uint32_t pointsPerSecond) = 0;
    virtual bool submit(const model::Frame& frame) = 0;
    virtual bool needsMore() const = 0;
    virtual bool poll(std::int64_t nowUs) = 0;
    virtual void stop() = 0;
    virtual void close() = 0;
    virtual const std::string& error() const = 0;
    virtual void setOnError(std::function<void(const std::string&)> fn) = 0;
    // Whether the last failure was the converter running out of points (it is there, and may
    // be begun again at once), rather than a converter that is away.
    virtual bool ranDry() const { return false; }
    // How long the stream may be left alone from nowUs before it has something to do (an answer
    // to read, a packet or a frame due). The player naps that long, so that a converter with a
    // deep buffer does not wake the machine a thousand times a second.
    virtual std::int64_t napUs(std::int64_t nowUs) const {
        (void)nowUs;
        return 1000;
    }
    // How many frames the converter has begun to play, repeats included, where the stream can
    // tell; 0 where it cannot (an output's watchdog then leaves it to the stream's own checks).
    virtual std::uint64_t played() const { return 0; }
    // A count that moves while the converter really takes what it is sent (frames it accepted,
    // points it reports played), over every connection; -1 where the stream cannot tell (the
    // player then takes a frame the stream accepted for one the converter took). The player
    // says a converter plays only once this moves, and names one that takes no frames.
    virtual std::int64_t taken() const { return -1; }
    // Whether the converter has been offered a frame it has not begun: one the stream holds, or,
    // for a stream that drops a frame its converter does not take in time (so that the show goes
    // on), one it dropped since the converter last took a frame. The player names a converter
    // offered frames this long that takes none.
    virtual bool holdsUntaken() const { return !needsMore(); }
    // The levels of the colour channels for the passes submitted from now on (the output's
    // colour calibration). A stream without colour channels ignores them.
    virtual void setColourLevels(const ColourLevels& levels) { (void)levels; }
    // Whether the streamer itself starts a pass at a given time on the converter's own clock
    // (submitAt): it knows when each point it sends will leave the converter. Otherwise the
    // player hands each pass over when it is due, and the converter starts it when it has
    // finished the one before.
    virtual bool alignsFrames() const { return false; }
    // Queues a pass whose first point is to leave the converter at dueUs (the caller's clock);
    // the pass before plays on, or again, until then. False when the queue is full.
    virtual bool submitAt(const model::Frame& frame, std::int64_t dueUs) {
        (void)dueUs;
        return submit(frame);
    }
    // From a signal handler, whatever the stream's thread is doing: the converter's stop, sent
    // with async-signal-safe calls only (see LastWord). False where the stream cannot do that.
    virtual bool sayLastWord() { return false; }
};

template <class Streamer>
class NetStreamOf final : public NetStream {
public:
    template <class... Args>
    explicit NetStreamOf(Args&&... args) : s_(std::forward<Args>(args)...) {}
    bool open(const std::string& host, std::uint16_t port) override { return s_.open(host, port); }
    void setPointRate(std::uint32_t pps) override { s_.setPointRate(pps); }
    bool submit(const model::Frame& frame) override { return s_.submit(frame); }
    bool needsMore() const override { return s_.needsMore(); }
    bool poll(std::int64_t nowUs) override { return s_.poll(nowUs); }
    void stop() override { s_.stop(); }
    void close() override { s_.close(); }
    const std::string& error() const override { return s_.error(); }
    void setOnError(std::function<void(const std::string&)> fn) override {
        s_.onError = std::move(fn);
    }
    bool ranDry() const override {
        if constexpr (requires(const Streamer& t) { t.ranDry(); })
            return s_.ranDry();
        else
            return false;
    }
    std::int64_t napUs(std::int64_t nowUs) const override {
        if constexpr (requires(const Streamer& t) { t.napUs(nowUs); })
            return s_.napUs(nowUs);
        else
            return 1000;
    }
    std::uint64_t played() const override {
        if constexpr (requires(const Streamer& t) { t.played(); })
            return s_.played();
        else
            return 0;
    }
    std::int64_t taken() const override {
        if constexpr (requires(const Streamer& t) { t.taken(); })
            return static_cast<std::int64_t>(s_.taken());
        else
            return -1;
    }
    bool holdsUntaken() const override {
        if constexpr (requires(const Streamer& t) { t.holdsUntaken(); })
            return s_.holdsUntaken();
        else
            return !s_.needsMore();
    }
    void setColourLevels(const ColourLevels& levels) override {
        if constexpr (requires(Streamer & t) { t.setColourLevels(levels); })
            s_.setColourLevels(levels);
    }
    bool alignsFrames() const override {
        return requires(Streamer & t) { t.submitAt(model::Frame{}, std::int64_t{0}); };
    }
    bool submitAt(const model::Frame& frame, std::int64_t dueUs) override {
        if constexpr (requires(Streamer & t) { t.submitAt(frame, dueUs); })
            return s_.submitAt(frame, dueUs);
        else
            return s_.submit(frame);
    }
    bool sayLastWord() override {
        if constexpr (requires(Streamer & t) { t.sayLastWord(); })
            return s_.sayLastWord();
        else
            return false;
    }
    Streamer& streamer() { return s_; }

private:
    Streamer s_;
};

}  // namespace lumivex
