/*
 * Turns stroke font text into glyphs made of pen paths. parseJhf gives each non-empty line to the
 * next character code from the space upwards, and parseGlyph decodes it into bearings and strokes.
 * Once the plain letters are there, addOwnGlyphs builds the umlauts, sharp s and block from them.
 * builtinFont runs the embedded fonts through the same parser on first use and keeps them.
 */
#include "platform/graphics/stroke_font.h"

#include <algorithm>
#include <cstdlib>

namespace pc::gfx {

namespace {

// One glyph record: five digits of number, three of vertex count, then the vertex pairs as
// letters offset from 'R'; " R" lifts the pen.
bool parseGlyph(std::string_view line, Glyph& g) {
  // Eight characters of header and at least one pair, which holds the bearings.
  if (line.size() < 10) return false;
  // Text that is no number yields 0 and is refused below. The count includes the bearing pair, so
  // the vertex loop starts at 1.
  int count = std::atoi(std::string(line.substr(5, 3)).c_str());
  std::string_view pairs = line.substr(8);
  if (count < 1 || pairs.size() < 2) return false;
  g = Glyph{};
  // The distance from 'R' is the coordinate: 'H' gives -10 and 'Z' gives 8.
  g.left = pairs[0] - 'R';
  g.right = pairs[1] - 'R';
  std::vector<FontPoint> path;
  // Stops at the count or at the end of the text, whichever comes first, so a short line never
  // reads out of range.
  for (std::size_t i = 1; i < static_cast<std::size_t>(count) && 2 * i + 1 < pairs.size(); ++i) {
    char a = pairs[2 * i], b = pairs[2 * i + 1];
    if (a == ' ' && b == 'R') {
      // Empty paths are dropped, so a stored path has at least one point.
      if (!path.empty()) g.paths.push_back(std::move(path));
      path.clear();
      continue;
    }
    path.push_back({static_cast<std::int8_t>(a - 'R'), static_cast<std::int8_t>(b - 'R')});
  }
  // The last stroke has no pen lift after it and is stored here.
  if (!path.empty()) g.paths.push_back(std::move(path));
  return true;
}

// The base letter with two dots above it.
Glyph umlaut(const Glyph& base, int dotRadius) {
  Glyph g = base;
  int minX = 127, maxX = -128, top = 127;
  for (const auto& path : base.paths)
    for (auto pt : path) {
      minX = std::min<int>(minX, pt.x);
      maxX = std::max<int>(maxX, pt.x);
      top = std::min<int>(top, pt.y);
    }
  // Nothing was drawn in the base glyph, so there is no place to put dots.
  if (top == 127) return g;
  int centre = (minX + maxX) / 2;
  // A letter from -6 to 6 with its top at -5 gets dots at x -3 and 3; with radius 1 they sit at y
  // -9, unless the cell's top forces them lower.
  int gap = std::max(2, (maxX - minX) / 4);
  int y = std::max(top - 3 - dotRadius, kCellTop + dotRadius);
  g.dotRadius = dotRadius;
  g.dots.push_back({static_cast<std::int8_t>(centre - gap), static_cast<std::int8_t>(y)});
  g.dots.push_back({static_cast<std::int8_t>(centre + gap), static_cast<std::int8_t>(y)});
  return g;
}

// The sharp s: a stem with two bows on the right, as tall as the ascenders.
Glyph sharpS(bool heavy) {
  auto pts = [](std::initializer_list<std::pair<int, int>> list, int dx) {
    std::vector<FontPoint> out;
    for (auto [x, y] : list)
      out.push_back({static_cast<std::int8_t>(x + dx), static_cast<std::int8_t>(y)});
    return out;
  };
  Glyph g;
  g.left = -9;
  g.right = 10;
  // Heavy fonts get a second copy one unit to the right, which thickens the strokes.
  for (int dx = 0; dx <= (heavy ? 1 : 0); ++dx) {
    g.paths.push_back(pts({{-5, 9},
                           {-5, -7},
                           {-4, -10},
                           {-2, -12},
                           {1, -12},
                           {3, -11},
                           {4, -9},
                           {4, -7},
                           {3, -5},
                           {0, -4}},
                          dx));
    g.paths.push_back(
        pts({{0, -4}, {3, -3}, {5, -1}, {6, 2}, {6, 4}, {5, 7}, {3, 9}, {0, 9}, {-2, 8}}, dx));
  }
  return g;
}

// Runs after parsing, as it copies finished letters; glyphs already at these codes are replaced.
void addOwnGlyphs(StrokeFont& font) {
  auto& g = font.glyphs;
  bool heavy = g['H'].paths.size() > 6;  // the serif fonts draw with several strokes
  int r = heavy ? 2 : 1;
  g[0x84] = umlaut(g['a'], r);  // ä
  g[0x94] = umlaut(g['o'], r);  // ö
  g[0x81] = umlaut(g['u'], r);  // ü
  g[0x8E] = umlaut(g['A'], r);  // Ä
  g[0x99] = umlaut(g['O'], r);  // Ö
  g[0x9A] = umlaut(g['U'], r);  // Ü
  g[0xE1] = sharpS(heavy);      // ß
  // Takes its width from M and has no paths; drawText fills its whole cell instead.
  Glyph block;
  block.left = g['M'].left;
  block.right = g['M'].right;
  block.block = true;
  g[0xDB] = block;
}

}  // namespace

bool parseJhf(std::string_view text, StrokeFont& font) {
  // The target is reset first and may be left partly filled on failure.
  font = StrokeFont{};
  int c = ' ';
  std::size_t pos = 0;
  while (pos < text.size() && c < 256) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (!parseGlyph(line, font.glyphs[static_cast<std::size_t>(c)])) return false;
    ++c;
  }
  // c is one past the last code read, so a font needs at least the 91 records from space to 'z'.
  if (c <= 'z') return false;
  addOwnGlyphs(font);
  return true;
}

const StrokeFont& builtinFont(int font) {
  // Built once on the first call, so the returned references stay valid between calls.
  static const std::array<StrokeFont, 3> fonts = [] {
    std::array<StrokeFont, 3> f;
    parseJhf(data::kTriplexJhf, f[0]);
    parseJhf(data::kSmallJhf, f[1]);
    parseJhf(data::kSansJhf, f[2]);
    return f;
  }();
  return fonts[static_cast<std::size_t>(std::clamp(font, 1, 3) - 1)];
}

}  // namespace pc::gfx
