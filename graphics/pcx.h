#pragma once
// The PCX file of a band bitmap: 640 x 340, one plane of one bit, run-length coded line by
// line. A set bit of the file is white paper, a clear bit a drawn dot; file line r shows dot
// row r - 15 of the PCX drawing area, so lines 0-14 and 326-339 stay blank.
#include <cstdint>
#include <span>
#include <vector>

#include "graphics/graphics.h"

namespace tv {

inline constexpr int PCX_WIDTH = 640;
inline constexpr int PCX_HEIGHT = 340;
inline constexpr int PCX_LINE_BYTES = 80;
inline constexpr std::size_t PCX_HEADER_BYTES = 128;
// The encoder's work buffer, which the program took from the heap.
inline constexpr std::size_t PCX_WORK_BUFFER_BYTES = 200;

std::vector<std::uint8_t> pcxHeader();
// Line r before encoding: 81 bytes, byte k the byte of band 80 - k at column r, its bits
// reversed and inverted. The first 80 are the line.
std::array<std::uint8_t, 81> pcxLineBytes(const BandBitmap& bitmap, int r);
// Runs of 2-63 equal bytes as C0h|n and the byte; a single byte of C0h or more as C1h and it.
void encodePcxLine(std::span<const std::uint8_t> line, std::vector<std::uint8_t>& out);
// The whole file: header and 340 encoded lines.
std::vector<std::uint8_t> pcxFile(const BandBitmap& bitmap);

}  // namespace tv
