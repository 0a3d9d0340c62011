/*
 * Grows a bounding box around successive points, dark ones included, and adds up lit time until a
 * point no longer fits, which starts a new box and ends the blanking.
 */
#include "output/ScanGuard.h"

#include <algorithm>

namespace lumivex {

bool ScanGuard::admit(int x, int y, bool lit, std::int64_t durationUs) {
    if (limitUs_ <= 0) return true;
    const int nMinX = std::min(minX_, x), nMaxX = std::max(maxX_, x);
    const int nMinY = std::min(minY_, y), nMaxY = std::max(maxY_, y);
    // With a cell of 4, x from 10 to 13 fits (3 < 4), while 14 starts a new area.
    if (inside_ && nMaxX - nMinX < cell_ && nMaxY - nMinY < cell_) {
        minX_ = nMinX, maxX_ = nMaxX, minY_ = nMinY, maxY_ = nMaxY;
    } else {
        // The beam left the area: a new one begins at this point.
        inside_ = true;
        minX_ = maxX_ = x;
        minY_ = maxY_ = y;
        litUs_ = 0;
        setBlanking(false);
    }
    if (!lit) return true;
    litUs_ += durationUs;
    // The point that passes the limit is itself refused; exactly at the limit it stays lit.
    if (litUs_ > limitUs_) setBlanking(true);
    return !blanking_;
}

void ScanGuard::reset() {
    inside_ = false;
    litUs_ = 0;
    setBlanking(false);
}

void ScanGuard::setBlanking(bool on) {
    if (on == blanking_) return;
    blanking_ = on;
    if (on) ++acted_;
    if (onChange) onChange(on);
}

}  // namespace lumivex
