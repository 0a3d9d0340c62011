// Fuzz target: any bytes as the projection zones file 3.1-zones.dat. Reading must take what it
// can and tell the rest, never crash, hang or throw; every zone it gives lies within the ranges
// (the projection zone takes it unchanged) and maps every point into the grid; writing one
// converter's zone back keeps every other block: reading the written file gives the same zones.
// And it fails closed: every mask line of a block either darkens its polygon's corners in the
// zone that is read, or damages the block (its converter stays dark); a damaged line in no block
// damages every zone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/ZoneSettings.h"
#include "output/ProjectionZone.h"

using namespace lumivex;

namespace {
std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// The file's mask lines by the converter whose block holds them, read here on their own.
void checkFailsClosed(const std::string& text, const ZoneFile& file) {
    struct Masks {
        std::vector<ZoneSettings::Polygon> polygons;
        bool unreadable = false;
    };
    std::map<std::string, Masks> blocks;
    Masks* block = nullptr;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = trimmed(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#') continue;
        const auto eq = line.find('=');
        const std::string name = eq == std::string::npos ? line : trimmed(line.substr(0, eq));
        if (eq != std::string::npos && name == "converter") {
            const std::string key = trimmed(line.substr(eq + 1));
            block = key.empty() ? nullptr : &(blocks[key] = Masks{});
            if (!block && file.damagedEverywhere.empty()) std::abort();
            continue;
        }
        if (!block) {
            // A line in no block (or in a block naming no converter) concerns every converter.
            if (file.damagedEverywhere.empty()) std::abort();
            continue;
        }
        if (name != "mask") continue;
        const std::string value = line.substr(eq + 1);
        if (trimmed(value) == "none") {
            block->polygons.clear();
            continue;
        }
        std::string error, note;
        if (const auto polygon = parsePolygon(value, error, &note))
            block->polygons.push_back(*polygon);
        else
            block->unreadable = true;
    }
    for (const auto& [key, masks] : blocks) {
        const bool damaged = file.damaged.count(key) || !file.damagedEverywhere.empty();
        if (damaged) continue;
        if (masks.unreadable) std::abort();  // a mask that could not be read left no trace
        ProjectionZone zone;
        zone.set(file.zoneFor(key));
        if (!zone.blocked().empty()) continue;
        for (const auto& polygon : masks.polygons)
            for (const auto& [x, y] : polygon)
                if (!zone.insideMask(x, y)) std::abort();  // a mask read as something else
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const ZoneFile first = parseZones(text);
    for (const auto& [key, zone] : first.zones) {
        ProjectionZone projection;
        projection.set(zone);
        if (!(projection.settings() == zone)) std::abort();
        for (int x : {0, 1, 127, 128, 254, 255})
            for (int y : {0, 77, 128, 255}) {
                const auto m = projection.map(x, y);
                if (m.x < 0 || m.x > 255 || m.y < 0 || m.y > 255) std::abort();
            }
    }
    checkFailsClosed(text, first);
    // The first converter's zone written back as read (or a new converter's block added).
    const std::string key = first.zones.empty() ? "usb" : first.zones.begin()->first;
    const ZoneFile second = parseZones(replaceZoneBlock(text, key, first.zoneFor(key)));
    ZoneFile expected = first;
    expected.zones[key] = first.zoneFor(key);
    if (second.zones != expected.zones) std::abort();
    return 0;
}
