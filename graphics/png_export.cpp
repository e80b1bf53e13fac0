#include "graphics/png_export.h"

namespace tv {
std::vector<std::uint8_t> screenPng(const VideoCard&) { return {}; }
ErrorCode exportScreenPng(const VideoCard&, const std::string&) { return OK; }
}  // namespace tv
