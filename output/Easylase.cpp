#include "output/Easylase.h"

#include <cstring>
#include <vector>

#include "output/ColourCalibration.h"

namespace lumivex {

void Easylase::check() {
    const int n = library_.EasyLaseGetCardNum();
    form_.Panel8.setColour(n > 0 && state_.portBase == kUsbPortBase ? colours::kFace
                                                                    : colours::kRed);
}

void Easylase::shiftColours(int shift) {
    constexpr std::size_t kColourAt = 4, kColourBytes = 4;
    const std::size_t n = frameLength / kRecordBytes;
    // The empty test must come first, as it guards the modulo. The signed cast keeps negative
    // shifts right: -5 with five records leaves 0.
    if (n == 0 || shift % static_cast<long long>(n) == 0) return;
    // Colours are read from a copy, because the loop below overwrites records that later ones may
    // still need.
    std::vector<uint8_t> colours(n * kColourBytes);
    for (std::size_t i = 0; i < n; ++i)
        std::memcpy(&colours[i * kColourBytes], &frame[i * kRecordBytes + kColourAt], kColourBytes);
    for (std::size_t i = 0; i < n; ++i)
        std::memcpy(&frame[i * kRecordBytes + kColourAt],
                    &colours[shiftedIndex(i, n, shift) * kColourBytes], kColourBytes);
}

bool Easylase::appendPoint(int x, int y, int colour) {
    // At length 9992 one more record fits exactly; at 10000 the next is only counted.
    if (frameLength + kRecordBytes > kFrameBytes) {
        ++droppedRecords;
        return false;
    }
    const auto r = record(x, y, colour, levels);
    std::memcpy(frame.data() + frameLength, r.data(), r.size());
    frameLength = static_cast<uint16_t>(frameLength + kRecordBytes);
    return true;
}

void Easylase::sendFrame() {
    if (library_.EasyLaseGetStatus(&cardNumber) != 1) return;
    if (state_.portBase != kUsbPortBase) return;
    if (!(form_.Panel8.colour() == colours::kFace)) return;
    ttl = static_cast<uint16_t>(ttlWord());
    const int32_t bytes = frameLength;
    if (library_.EasyLaseGetStatus(&cardNumber) != 1) return;
    library_.EasyLaseWriteFrame(&cardNumber, frame.data(), bytes, frameRate);
    library_.EasyLaseWriteTTL(&cardNumber, &ttl);
}

// Ignores the port choice and panel colour, and queries the card count afresh.
bool Easylase::sendFrameAsOutput() {
    if (library_.EasyLaseGetCardNum() <= 0 || library_.EasyLaseGetStatus(&cardNumber) != 1)
        return false;
    ttl = static_cast<uint16_t>(ttlWord());
    library_.EasyLaseWriteFrame(&cardNumber, frame.data(), frameLength, frameRate);
    library_.EasyLaseWriteTTL(&cardNumber, &ttl);
    return true;
}

bool Easylase::maySend() const {
    return state_.portBase == kUsbPortBase && form_.Panel8.colour() == colours::kFace;
}

void Easylase::stop() {
    int32_t zero = 0;
    library_.EasyLaseStop(&zero);
    uint16_t off = 0;
    library_.EasyLaseWriteTTL(&cardNumber, &off);
}

}  // namespace lumivex
