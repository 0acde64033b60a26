#pragma once
// Stroked fonts in the Hershey .jhf form: each glyph is a set of polylines in font units,
// x about the glyph's centre, y downwards with the cell from -16 to 16.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pc::gfx {

struct FontPoint {
  std::int8_t x, y;
};

struct Glyph {
  int left = 0, right = 0;  // advance is right - left
  std::vector<std::vector<FontPoint>> paths;
  std::vector<FontPoint> dots;  // filled discs of radius dotRadius (the umlauts' dots)
  int dotRadius = 0;
  bool block = false;  // fills its whole cell
};

inline constexpr int kCellTop = -16, kCellBottom = 16, kBaseline = 9;

struct StrokeFont {
  std::array<Glyph, 256> glyphs;  // by code page 437 character
};

// Reads a .jhf text whose glyphs stand in character order from the blank on; adds the
// system's own glyphs (umlauts, sharp s, full block). False when nothing could be read.
bool parseJhf(std::string_view text, StrokeFont& font);

// The three fonts built into every program: 1 triplex, 2 small, 3 sans-serif.
const StrokeFont& builtinFont(int font);

// The .jhf texts of the built-in fonts, compiled into the programs.
namespace data {
extern const std::string_view kTriplexJhf, kSmallJhf, kSansJhf;
}

}  // namespace pc::gfx
