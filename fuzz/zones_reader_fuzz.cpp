// Fuzz target: any bytes as the projection zones file 3.1-zones.dat. Reading must take what it
// can and tell the rest, never crash, hang or throw; every zone it gives lies within the ranges
// (the projection zone takes it unchanged) and maps every point into the grid; and writing one
// converter's zone back keeps every other block: reading the written file gives the same zones.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/ZoneSettings.h"
#include "output/ProjectionZone.h"

using namespace lumivex;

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
    // The first converter's zone written back as read (or a new converter's block added).
    const std::string key = first.zones.empty() ? "usb" : first.zones.begin()->first;
    const ZoneFile second = parseZones(replaceZoneBlock(text, key, first.zoneFor(key)));
    ZoneFile expected = first;
    expected.zones[key] = first.zoneFor(key);
    if (second.zones != expected.zones) std::abort();
    return 0;
}
