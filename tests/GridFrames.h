#pragma once
// The tests state passes on the show's grid, as the show makes them: these make frames of them
// for the frame converters (through the program's own mapping, model/Grid.h) and read frames
// back onto the grid.
#include <cstdint>
#include <vector>

#include "model/Frame.h"
#include "model/Grid.h"
#include "output/net/NetPoint.h"

namespace lumivex::test {

inline std::vector<model::Point> pointsOf(const std::vector<NetPoint>& pass) {
    std::vector<model::Point> points;
    points.reserve(pass.size());
    for (const NetPoint& p : pass) points.push_back(model::fromGrid(p));
    return points;
}

inline model::Frame framed(const std::vector<NetPoint>& pass, std::int64_t stampUs = -1) {
    return model::Frame{pointsOf(pass), 0, stampUs};
}

inline model::FramePtr shared(const std::vector<NetPoint>& pass, std::int64_t stampUs = -1) {
    return model::makeFrame(pointsOf(pass), 0, stampUs);
}

inline std::vector<NetPoint> gridOf(const std::vector<model::Point>& points) {
    std::vector<NetPoint> pass;
    pass.reserve(points.size());
    for (const model::Point& p : points) pass.push_back(model::toGrid(p));
    return pass;
}

inline std::vector<NetPoint> gridOf(const model::Frame& frame) { return gridOf(frame.points); }

}  // namespace lumivex::test
