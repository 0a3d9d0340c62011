#pragma once
// Reads a Windows bitmap (.bmp): uncompressed 1, 4, 8, 24 or 32 bits per pixel.
#include <optional>
#include <string>

#include "platform/Platform.h"

namespace lumivex {

// nullopt when the bytes are not such a bitmap.
std::optional<Bitmap> decodeBmp(const std::string& bytes);

}  // namespace lumivex
