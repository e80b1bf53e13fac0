#pragma once
// A VideoPicture as PNG (libpng): an 8-bit palette image of the picture's own size.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/video.h"

namespace tv {

// Empty when the picture is empty or libpng fails.
std::vector<std::uint8_t> encodePng(const VideoPicture& picture);

}  // namespace tv
