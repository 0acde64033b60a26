#pragma once
// The screen model that every backend shows: a 640 x 480 graphics page and an 80 x 25 text page.
#include <array>
#include <cstdint>
#include <vector>

namespace pc {

struct Rgb {
  std::uint8_t r, g, b;
};

// The 16 standard colours of the PC.
inline constexpr std::array<Rgb, 16> kPalette = {{{0, 0, 0},       {0, 0, 170},     {0, 170, 0},
                                                  {0, 170, 170},   {170, 0, 0},     {170, 0, 170},
                                                  {170, 85, 0},    {170, 170, 170}, {85, 85, 85},
                                                  {85, 85, 255},   {85, 255, 85},   {85, 255, 255},
                                                  {255, 85, 85},   {255, 85, 255},  {255, 255, 85},
                                                  {255, 255, 255}}};

struct Framebuffer {
  static constexpr int kWidth = 640, kHeight = 480;
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kWidth * kHeight, 0);  // colour numbers
  std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * kWidth + x)]; }
  void set(int x, int y, int colour) {
    if (x >= 0 && y >= 0 && x < kWidth && y < kHeight)
      pixels[static_cast<std::size_t>(y * kWidth + x)] = static_cast<std::uint8_t>(colour & 15);
  }
};

struct TextCell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;  // foreground in the low nibble, background in the high nibble
  bool operator==(const TextCell&) const = default;
};

struct TextPage {
  static constexpr int kCols = 80, kRows = 25;
  std::array<TextCell, kCols * kRows> cells{};
  int cursorCol = 1, cursorRow = 1;  // counted from 1
  bool cursorVisible = true;
  int fg = 7, bg = 0;  // colours of the next text written
  TextCell& at(int col, int row) { return cells[static_cast<std::size_t>((row - 1) * kCols + col - 1)]; }
  const TextCell& at(int col, int row) const {
    return cells[static_cast<std::size_t>((row - 1) * kCols + col - 1)];
  }
};

enum class ScreenMode { Text, Graphics };

struct Screen {
  ScreenMode mode = ScreenMode::Text;
  Framebuffer graphics;
  TextPage text;
  std::uint64_t generation = 0;  // bumped on every change, so a backend can skip unchanged frames
  std::uint8_t biosVideoMode = 3;  // the BIOS data area's video-mode byte (0040h:0049h)
  void touch() { ++generation; }
};

}  // namespace pc
