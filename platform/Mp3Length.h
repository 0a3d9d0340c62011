#pragma once
// The length of an MP3 song, from its frame headers: the samples of every MPEG audio frame
// added up, divided by the sample rate. Used by the simulated media player.
#include <cstdint>
#include <optional>
#include <string>

namespace lumivex {

// Length in whole milliseconds, or nullopt when the bytes hold no MPEG audio frames.
std::optional<int64_t> mp3LengthMs(const std::string& bytes);

}  // namespace lumivex
