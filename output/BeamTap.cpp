#include "output/BeamTap.h"

#include <algorithm>

namespace lumivex {

void TapChannel::addGrid(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                         std::uint8_t flags) {
    constexpr int kTop = static_cast<int>(TapFrame::kGrid) - 1;
    add({static_cast<std::int16_t>(std::clamp(x, 0, kTop)),
         static_cast<std::int16_t>(std::clamp(y, 0, kTop)), r, g, b, flags});
}

void TapChannel::handOver(std::uint32_t rate, std::uint32_t range) {
    TapFrame& slot = slots_[producerSlot_];
    slot.rate = rate;
    slot.range = range;
    slot.number = ++count_;
    // The slot goes to the middle; the producer takes whichever slot was there (never the one a
    // reader holds).
    producerSlot_ = middle_.exchange(producerSlot_ | kFresh, std::memory_order_acq_rel) & kIndex;
    published_.store(count_, std::memory_order_release);
}

void TapChannel::publish(std::uint32_t rate, std::uint32_t range) {
    if (making_.points.empty()) return;
    // The frame's buffer changes hands with the slot's: nothing is copied, nothing allocated.
    std::swap(slots_[producerSlot_].points, making_.points);
    making_.points.clear();
    handOver(rate, range);
}

void TapChannel::publishCopy(std::uint32_t rate, std::uint32_t range) {
    slots_[producerSlot_].points.assign(making_.points.begin(), making_.points.end());
    handOver(rate, range);
}

bool TapChannel::take(TapFrame& into, std::uint64_t after) {
    std::lock_guard<std::mutex> lock(readers_);
    if (middle_.load(std::memory_order_acquire) & kFresh)
        readerSlot_ = middle_.exchange(readerSlot_, std::memory_order_acq_rel) & kIndex;
    const TapFrame& f = slots_[readerSlot_];
    if (f.number <= after) return false;
    into.points.assign(f.points.begin(), f.points.end());
    into.range = f.range;
    into.rate = f.rate;
    into.number = f.number;
    return true;
}

TapChannel& BeamTap::output(const std::string& name) {
    if (const auto it = byName_.find(name); it != byName_.end()) return *it->second;
    auto channel = std::make_unique<TapChannel>(name);
    TapChannel* c = channel.get();
    {
        std::lock_guard<std::mutex> lock(list_);
        outputs_.push_back(std::move(channel));
        outputCount_.store(outputs_.size(), std::memory_order_release);
    }
    byName_.emplace(name, c);
    return *c;
}

std::vector<TapChannel*> BeamTap::outputs() const {
    std::lock_guard<std::mutex> lock(list_);
    std::vector<TapChannel*> list;
    list.reserve(outputs_.size());
    for (const auto& c : outputs_) list.push_back(c.get());
    return list;
}

}  // namespace lumivex
