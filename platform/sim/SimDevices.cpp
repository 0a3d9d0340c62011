/*
 * Wires the devices to one virtual clock, or the converter and the player to a time line passed
 * in; easylase is built from nowNs, so nowNs must stay declared before it.
 */
#include "platform/sim/SimDevices.h"

#include <optional>
#include <string>
#include <utility>

namespace lumivex {

SimDevices::SimDevices(SimDeviceOptions o)
    : clock(vclock, o.counterReadNs),
      events(clock),
      nowNs(o.nowNs ? std::move(o.nowNs)
                    : std::function<int64_t()>([this] { return vclock.ns(); })),
      easylase(nowNs),
      player([this] { return nowNs() / 1'000'000; },
             o.songLength ? std::move(o.songLength) : SimMediaPlayer::Probe([](const std::string&) {
                 return std::optional<int64_t>{};
             })) {}

}  // namespace lumivex
