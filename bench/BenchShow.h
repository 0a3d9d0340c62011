#pragma once
// The show the benchmarks play: one picture of 100 lit points in all seven colours, spread over
// the grid so that every point moves the beam, with the standard header.
#include <string>
#include <vector>

#include "show/PointRecord.h"
#include "show/TextLines.h"

namespace lumivex {

// The show file's text; ppsPosition is the header's "PPS" position.
inline std::string benchShowText(int ppsPosition) {
    std::string picture;
    for (int i = 0; i < 100; ++i)
        picture += encodeRecord(2 + (i % 7) * 2, (i * 37) % 256, (i * 91) % 256);
    std::vector<std::string> lines(150);
    const std::string header[] = {std::to_string(ppsPosition),
                                  "0",
                                  "0",
                                  "100",
                                  "0000000000 0",
                                  "0",
                                  "1",
                                  "1",
                                  "1",
                                  "0",
                                  "360"};
    for (int i = 0; i < 11; ++i) lines[static_cast<size_t>(i)] = header[i];
    for (int i = 11; i < 20; ++i) lines[static_cast<size_t>(i)] = "1";
    lines[21] = picture;
    return joinLines(lines);
}

}  // namespace lumivex
