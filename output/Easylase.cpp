#include "output/Easylase.h"

#include <cstring>

namespace lumivex {

void Easylase::check() {
    const int n = library_.EasyLaseGetCardNum();
    form_.Panel8.setColour(n > 0 && state_.portBase == kUsbPortBase ? colours::kFace
                                                                    : colours::kRed);
}

std::array<uint8_t, 8> Easylase::record(int x, int y, int colour) {
    const int x16 = x * 16, y16 = y * 16;
    auto bit = [colour](int mask) { return static_cast<uint8_t>((colour & mask) ? 255 : 0); };
    return {static_cast<uint8_t>(x16 & 0xFF),
            static_cast<uint8_t>((x16 >> 8) & 0xFF),
            static_cast<uint8_t>(y16 & 0xFF),
            static_cast<uint8_t>((y16 >> 8) & 0xFF),
            bit(2),
            bit(4),
            bit(8),
            bit(16)};
}

bool Easylase::appendPoint(int x, int y, int colour) {
    if (frameLength + kRecordBytes > kFrameBytes) {
        ++droppedRecords;
        return false;
    }
    const auto r = record(x, y, colour);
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
