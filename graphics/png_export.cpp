/*
 * Encodes the card's current picture as PNG and saves it to a host file.
 */
#include "graphics/png_export.h"

#include <fstream>

#include "platform/png_writer.h"

namespace tv {

std::vector<std::uint8_t> screenPng(const VideoCard& video) { return encodePng(video.picture()); }

ErrorCode exportScreenPng(const VideoCard& video, const std::string& hostPath) {
  const std::vector<std::uint8_t> bytes = screenPng(video);
  if (bytes.empty()) return DOS_INVALID_FUNCTION;
  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  if (!out) return DOS_ACCESS_DENIED;
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes, so the test after it also catches a write that fails only
  // then.
  out.close();
  return out ? OK : DOS_DISK_FULL;
}

}  // namespace tv
