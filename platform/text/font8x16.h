#pragma once
// The 8 x 16 bitmap font of the text screen, with the code page 437 glyphs.
#include <array>
#include <cstdint>

namespace pc {

// 16 rows of 8 pixels, the leftmost pixel in the highest bit.
const std::array<std::uint8_t, 16>& glyph8x16(std::uint8_t c);

}  // namespace pc
