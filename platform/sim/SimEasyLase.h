#pragma once
// A built-in simulated EasyLase converter: present as card 0, takes a frame and plays it at
// the frame's rate; while it plays, its status is not 1 (busy). It keeps the TTL word and
// hands every call to an observer (the trace, the virtual laser display).
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Platform.h"

namespace lumivex {

class SimEasyLase : public EasyLaseLibrary {
public:
    struct Observer {
        std::function<void(const uint8_t* buffer, int32_t bytes, uint16_t rate)> frame;
        std::function<void(uint16_t ttl)> ttl;
        std::function<void()> stop;
    };
    // nowNs: the clock the converter plays on (virtual in tests and simulation, real otherwise).
    explicit SimEasyLase(std::function<int64_t()> nowNs, int cards = 1)
        : nowNs_(std::move(nowNs)), cards_(cards) {}

    int EasyLaseGetCardNum() override { return cards_; }
    int EasyLaseGetStatus(int* card) override;
    void EasyLaseWriteFrame(int* card, const uint8_t* buffer, int32_t bytes,
                            uint16_t rate) override;
    void EasyLaseWriteTTL(int* card, uint16_t* ttl) override;
    void EasyLaseStop(int32_t* card) override;

    void addObserver(Observer o) { observers_.push_back(std::move(o)); }
    uint16_t ttl() const { return ttl_; }
    int framesWritten() const { return frames_; }
    const std::vector<uint8_t>& lastFrame() const { return last_; }

private:
    std::function<int64_t()> nowNs_;
    int cards_;
    int64_t busyUntilNs_ = 0;
    uint16_t ttl_ = 0;
    int frames_ = 0;
    std::vector<uint8_t> last_;
    std::vector<Observer> observers_;
};

}  // namespace lumivex
