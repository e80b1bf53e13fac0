/*
 * Turns a band bitmap into a one-bit PCX image: a header, then lines that are turned upright and
 * run-length coded one by one. pcxFile builds the whole file in memory, while Graphics::exportPcx
 * writes the same pieces line by line, so a change to them affects both.
 */
#include "graphics/pcx.h"

namespace tv {

namespace {

void putWord(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t value) {
  out[at] = static_cast<std::uint8_t>(value);
  out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint8_t reversed(std::uint8_t b) {
  std::uint8_t r = 0;
  for (int i = 0; i < 8; ++i) r = static_cast<std::uint8_t>(r | (((b >> i) & 1) << (7 - i)));
  return r;
}

}  // namespace

std::vector<std::uint8_t> pcxHeader() {
  std::vector<std::uint8_t> h(PCX_HEADER_BYTES, 0);
  h[0] = 0x0A;  // signature
  h[1] = 3;     // version
  h[2] = 1;     // run-length coded
  h[3] = 1;     // bits per pixel
  putWord(h, 8, PCX_WIDTH - 1);
  putWord(h, 10, PCX_HEIGHT - 1);
  putWord(h, 12, 75);
  putWord(h, 14, 75);
  h[65] = 1;  // planes
  putWord(h, 66, PCX_LINE_BYTES);
  return h;
}

std::array<std::uint8_t, 81> pcxLineBytes(const BandBitmap& bitmap, int r) {
  std::array<std::uint8_t, 81> line{};
  for (int k = 0; k <= 80; ++k)
    line[k] = static_cast<std::uint8_t>(~reversed(bitmap.byte(80 - k, r)));
  return line;
}

void encodePcxLine(std::span<const std::uint8_t> line, std::vector<std::uint8_t>& out) {
  std::size_t i = 0;
  while (i < line.size()) {
    const std::uint8_t b = line[i];
    std::size_t n = 1;
    while (i + n < line.size() && line[i + n] == b && n < 63) ++n;
    // A byte of 0xC0 or more would be read as a count, so it needs one even alone. Eighty 0xFF
    // bytes become FF FF D1 FF, runs of 63 and 17.
    if (n > 1 || b >= 0xC0) out.push_back(static_cast<std::uint8_t>(0xC0 | n));
    out.push_back(b);
    i += n;
  }
}

std::vector<std::uint8_t> pcxFile(const BandBitmap& bitmap) {
  std::vector<std::uint8_t> out = pcxHeader();
  for (int r = 0; r < PCX_HEIGHT; ++r) {
    const auto line = pcxLineBytes(bitmap, r);
    encodePcxLine(std::span<const std::uint8_t>(line.data(), PCX_LINE_BYTES), out);
  }
  return out;
}

}  // namespace tv
