// Fuzz target: bytes decoded into a projection zone (its geometry and masks: self-crossing,
// retraced, nested polygons, slivers) and pictures played through it as replayed frames, the
// cut of the beam's moves on. Aborts when a move lit under either colour convention (the colour
// of the point it leaves, or of the point it goes to) enters a mask by more than a grid unit on
// the masks' own geometry, or strays more than half a cell's diagonal from the grid points the
// zone leaves unmasked.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/ZoneCutProperty.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t at = 0;
    // The bytes in turn; zeros once they run out.
    const lumivex::test::CutScenario scenario =
        lumivex::test::scenarioFrom([&] { return at < size ? static_cast<int>(data[at++]) : 0; });
    const std::string failure = lumivex::test::checkScenario(scenario);
    if (!failure.empty()) {
        std::fprintf(stderr, "zone_cut_fuzz: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
