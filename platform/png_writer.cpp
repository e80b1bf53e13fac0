#include "platform/png_writer.h"

namespace tv {
std::vector<std::uint8_t> encodePng(const VideoPicture&) { return {}; }
}  // namespace tv
