#pragma once
// A network converter (Ether Dream or IDN) behind the converter interface. A picture pass is
// collected point by point and handed over whole at its end; the streamer keeps the converter
// fed from its buffer state (Ether Dream) or the frame timing (IDN) and plays the last pass
// again until the next one comes, so the host never paces single points. The end of a pass
// waits, letting events run, until the streamer has started on the pass before: the output
// loop thus runs at the converter's own point rate without a busy wait (each poll waits on the
// socket for up to a millisecond).
//
// A failure of the converter (no answer, a refusal, an emergency stop, an underflow, a lost
// connection) ends the stream once: onFailed is told the error in words, and from then on the
// converter writes nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "output/Converter.h"
#include "output/net/NetPoint.h"
#include "platform/Platform.h"

namespace lumivex {

// The streamers' common face, so that one converter serves both protocols.
class NetStream {
public:
    virtual ~NetStream() = default;
    virtual bool open(const std::string& host, std::uint16_t port) = 0;
    virtual void setPointRate(std::uint32_t pointsPerSecond) = 0;
    virtual bool submit(const std::vector<NetPoint>& pass) = 0;
    virtual bool needsMore() const = 0;
    virtual bool poll(std::int64_t nowUs) = 0;
    virtual void stop() = 0;
    virtual void close() = 0;
    virtual const std::string& error() const = 0;
    virtual void setOnError(std::function<void(const std::string&)> fn) = 0;
};

template <class Streamer>
class NetStreamOf final : public NetStream {
public:
    template <class... Args>
    explicit NetStreamOf(Args&&... args) : s_(std::forward<Args>(args)...) {}
    bool open(const std::string& host, std::uint16_t port) override { return s_.open(host, port); }
    void setPointRate(std::uint32_t pps) override { s_.setPointRate(pps); }
    bool submit(const std::vector<NetPoint>& pass) override { return s_.submit(pass); }
    bool needsMore() const override { return s_.needsMore(); }
    bool poll(std::int64_t nowUs) override { return s_.poll(nowUs); }
    void stop() override { s_.stop(); }
    void close() override { s_.close(); }
    const std::string& error() const override { return s_.error(); }
    void setOnError(std::function<void(const std::string&)> fn) override {
        s_.onError = std::move(fn);
    }
    Streamer& streamer() { return s_; }

private:
    Streamer s_;
};

class NetworkConverter final : public Converter {
public:
    // name: how the operator knows the converter ("Ether Dream 10.0.0.5:7765").
    NetworkConverter(std::unique_ptr<NetStream> stream, std::string name, SystemClock& clock,
                     EventPump& events);
    ~NetworkConverter() override;

    // Starts the connection; false (with error()) when it cannot even begin.
    bool open(const std::string& host, std::uint16_t port);
    const std::string& name() const { return name_; }
    // The key of its projection zone: the device as the command line names it.
    const std::string& zoneKey() const { return zoneKey_; }
    void setZoneKey(std::string key) { zoneKey_ = std::move(key); }
    bool failed() const { return failed_; }
    const std::string& error() const { return stream_->error(); }
    // Does the stream's due input and output; called at every round of event processing.
    void poll();
    // Whether a call of it is running (the end of a pass waiting for room).
    bool busy() const { return waiting_; }

    void beginPass() override;
    void point(int x, int y, int colour) override;
    void endPass() override;
    // The figure is collected in chunks and handed over whenever the streamer asks for more.
    void figurePoint(int x, int y, int blankBit) override;
    void park() override;
    void halt() override { park(); }
    // The stream stops (the converter blanks); the pass being collected is left to the window
    // thread, which clears it when it goes on.
    void emergencyPark() override;
    void stop() override { park(); }
    void setPointRate(int ppsPosition) override;
    bool mayBeLit() const override { return playing_; }
    bool lights(int colour) const override { return isLit(static_cast<std::uint8_t>(colour)); }

    // Told once when the converter fails, with the error in words.
    std::function<void(const std::string&)> onFailed;
    // Told every point handed to the converter, for the laser display.
    std::function<void(const NetPoint&)> onPoint;

private:
    std::int64_t nowUs();
    void fail(const std::string& why);

    std::unique_ptr<NetStream> stream_;
    std::string name_;
    SystemClock& clock_;
    EventPump& events_;
    std::vector<NetPoint> pass_;
    bool playing_ = false;
    bool failed_ = false;
    std::string zoneKey_;
    bool parkedDuringWait_ = false;
    bool waiting_ = false;
};

}  // namespace lumivex
