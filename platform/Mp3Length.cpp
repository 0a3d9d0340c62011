#include "platform/Mp3Length.h"

#include <algorithm>

namespace lumivex {

namespace {
// Bit rates in kbit/s by [version is MPEG-1][layer 1..3][index].
int bitrate(bool mpeg1, int layer, int index) {
    static const int v1[3][16] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}};
    static const int v2[3][16] = {
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}};
    return mpeg1 ? v1[layer - 1][index] : v2[layer - 1][index];
}
}  // namespace

std::optional<int64_t> mp3LengthMs(const std::string& b) {
    size_t i = 0;
    // An ID3v2 tag at the start: its size is four 7-bit bytes.
    if (b.size() >= 10 && b.compare(0, 3, "ID3") == 0) {
        const size_t size =
            (static_cast<size_t>(b[6] & 0x7F) << 21) | (static_cast<size_t>(b[7] & 0x7F) << 14) |
            (static_cast<size_t>(b[8] & 0x7F) << 7) | static_cast<size_t>(b[9] & 0x7F);
        i = 10 + size + ((b[5] & 0x10) ? 10 : 0);
    }
    double seconds = 0;
    int frames = 0;
    while (i + 4 <= b.size()) {
        const auto h0 = static_cast<uint8_t>(b[i]), h1 = static_cast<uint8_t>(b[i + 1]),
                   h2 = static_cast<uint8_t>(b[i + 2]);
        if (h0 != 0xFF || (h1 & 0xE0) != 0xE0) {
            ++i;
            continue;
        }
        const int version = (h1 >> 3) & 3;  // 0: 2.5, 2: 2, 3: 1
        const int layerBits = (h1 >> 1) & 3;
        const int brIndex = (h2 >> 4) & 15, srIndex = (h2 >> 2) & 3, padding = (h2 >> 1) & 1;
        if (version == 1 || layerBits == 0 || brIndex == 0 || brIndex == 15 || srIndex == 3) {
            ++i;
            continue;
        }
        const int layer = 4 - layerBits;
        const bool mpeg1 = version == 3;
        static const int rates[3] = {44100, 48000, 32000};
        int rate = rates[srIndex];
        if (version == 2) rate /= 2;
        if (version == 0) rate /= 4;
        const int kbps = bitrate(mpeg1, layer, brIndex);
        int samples, length;
        if (layer == 1) {
            samples = 384;
            length = (12 * kbps * 1000 / rate + padding) * 4;
        } else {
            samples = (layer == 3 && !mpeg1) ? 576 : 1152;
            length = samples / 8 * kbps * 1000 / rate + padding;
        }
        if (length <= 4) {
            ++i;
            continue;
        }
        // The first frame of an encoder's header ("Xing" or "Info") carries no sound.
        const std::string head = b.substr(i, std::min<size_t>(static_cast<size_t>(length), 64));
        const bool tagFrame =
            frames == 0 && seconds == 0 &&
            (head.find("Xing") != std::string::npos || head.find("Info") != std::string::npos);
        if (!tagFrame) {
            seconds += static_cast<double>(samples) / rate;
            ++frames;
        }
        i += static_cast<size_t>(length);
    }
    if (frames == 0) return std::nullopt;
    return static_cast<int64_t>(seconds * 1000.0 + 0.5);
}

}  // namespace lumivex
