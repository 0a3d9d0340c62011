#include "platform/RasterCanvas.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace lumivex {

RasterCanvas::RasterCanvas(int width, int height, Rgb background)
    : w_(width), h_(height), px_(static_cast<size_t>(width * height), background) {}

void RasterCanvas::plot(int x, int y) {
    // A wide pen covers a square of its width whose top-left corner is the point.
    const int lo = -(penWidth_ - 1) / 2;
    for (int dy = lo; dy < lo + penWidth_; ++dy)
        for (int dx = lo; dx < lo + penWidth_; ++dx) {
            int px = x + dx, py = y + dy;
            if (px >= 0 && py >= 0 && px < w_ && py < h_)
                px_[static_cast<size_t>(py * w_ + px)] = pen_;
        }
}

void RasterCanvas::lineTo(int x, int y) {
    int x0 = x_, y0 = y_;
    const int dx = std::abs(x - x0), sx = x0 < x ? 1 : -1;
    const int dy = -std::abs(y - y0), sy = y0 < y ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        plot(x0, y0);
        if (x0 == x && y0 == y) break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
    x_ = x;
    y_ = y;
    ++revision_;
}

void RasterCanvas::fillRect(int x1, int y1, int x2, int y2) {
    x1 = std::max(0, x1);
    y1 = std::max(0, y1);
    x2 = std::min(w_, x2);
    y2 = std::min(h_, y2);
    if (x1 < x2 && y1 < y2) {
        // The first row point by point, the others copied from it (the preview clears the
        // whole canvas at every picture pass).
        Rgb* first = px_.data() + static_cast<size_t>(y1 * w_ + x1);
        std::fill(first, first + (x2 - x1), brush_);
        for (int y = y1 + 1; y < y2; ++y)
            std::memcpy(px_.data() + static_cast<size_t>(y * w_ + x1), first,
                        static_cast<size_t>(x2 - x1) * sizeof(Rgb));
    }
    ++revision_;
}

void RasterCanvas::stretchDraw(const Bitmap& bm, int x1, int y1, int x2, int y2) {
    if (bm.empty() || x2 <= x1 || y2 <= y1) return;
    for (int y = std::max(0, y1); y < std::min(h_, y2); ++y)
        for (int x = std::max(0, x1); x < std::min(w_, x2); ++x) {
            const int sx = (x - x1) * bm.width / (x2 - x1);
            const int sy = (y - y1) * bm.height / (y2 - y1);
            px_[static_cast<size_t>(y * w_ + x)] =
                bm.pixels[static_cast<size_t>(sy * bm.width + sx)];
        }
    ++revision_;
}

namespace {
uint32_t crc32(const uint8_t* data, size_t n, uint32_t crc = 0) {
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void put32(std::string& s, uint32_t v) {
    for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void chunk(std::string& out, const char* type, const std::string& data) {
    put32(out, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    put32(out, crc32(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
}
}  // namespace

std::string encodePng(int width, int height, const std::vector<Rgb>& pixels) {
    std::string raw;
    raw.reserve(static_cast<size_t>(height * (1 + width * 3)));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < width; ++x) {
            const Rgb& p = pixels[static_cast<size_t>(y * width + x)];
            raw.push_back(static_cast<char>(p.r));
            raw.push_back(static_cast<char>(p.g));
            raw.push_back(static_cast<char>(p.b));
        }
    }
    // zlib stream of stored (uncompressed) deflate blocks.
    std::string z = "\x78\x01";
    size_t pos = 0;
    do {
        const size_t n = std::min<size_t>(65535, raw.size() - pos);
        const bool last = pos + n == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<char>(n & 0xFF));
        z.push_back(static_cast<char>(n >> 8));
        z.push_back(static_cast<char>(~n & 0xFF));
        z.push_back(static_cast<char>((~n >> 8) & 0xFF));
        z.append(raw, pos, n);
        pos += n;
    } while (pos < raw.size());
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, (b << 16) | a);

    std::string out = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    put32(ihdr, static_cast<uint32_t>(width));
    put32(ihdr, static_cast<uint32_t>(height));
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", "");
    return out;
}

}  // namespace lumivex
