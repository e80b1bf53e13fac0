#pragma once
// The 8 x 8 character cells that chart texts are drawn with, codes 0-127: a plain PC-style
// face drawn for this program and given to the public domain. Row 0 is the top; bit 7 of a
// row is its leftmost dot.
#include <array>
#include <cstdint>

namespace tv {

using Glyph8x8 = std::array<std::uint8_t, 8>;
inline constexpr int FONT_GLYPHS = 128;

const std::array<Glyph8x8, FONT_GLYPHS>& chartFont();

}  // namespace tv
