#pragma once
// The screen picture as a PNG file: the adapter's resolution and palette, one pixel a dot.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/error_code.h"
#include "platform/video.h"

namespace tv {

// The PNG bytes of what the card shows now; empty in text mode.
std::vector<std::uint8_t> screenPng(const VideoCard& video);
// Writes them to a host file; DOS_ACCESS_DENIED (or another DOS number) when it cannot be
// written, DOS_INVALID_FUNCTION in text mode.
ErrorCode exportScreenPng(const VideoCard& video, const std::string& hostPath);

}  // namespace tv
