#include "show/PointRecord.h"

#include "platform/Errors.h"
#include "platform/Numbers.h"

namespace lumivex {

PointRecord decodeRecord(std::string_view line, int k) {
    if (!hasRecord(line, k)) throw IndexError(k);
    const size_t at = static_cast<size_t>(k) * kRecordLength;
    return {parseHexByte(line.substr(at, 2)), parseHexByte(line.substr(at + 2, 2)),
            parseHexByte(line.substr(at + 4, 2))};
}

std::string encodeRecord(int colour, int x, int y) {
    return hexByte(colour) + hexByte(x) + hexByte(y);
}

}  // namespace lumivex
