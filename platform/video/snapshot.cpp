/*
 * Turns the current screen into a file. A text page becomes either UTF-8 lines or, through colour
 * numbers and the palette, RGB pixels; a graphics page goes straight through the palette.
 * writeSnapshot chooses the path from the screen mode and the file name, and returns false when
 * the file cannot be opened.
 */
#include "platform/video/snapshot.h"

#include <cstdio>
#include <memory>

#include "platform/cp437/cp437.h"
#include "platform/runtime/message.h"
#include "platform/text/font8x16.h"

namespace pc {

std::string snapshotFailed(const std::string& file) {
  return withDetail("Das Bild des Bildschirms lässt sich nicht speichern", file);
}

std::string textPageUtf8(const TextPage& page) {
  std::string out;
  for (int row = 1; row <= TextPage::kRows; ++row) {
    std::string line;
    for (int col = 1; col <= TextPage::kCols; ++col) line += static_cast<char>(page.at(col, row).ch);
    // The row is gathered as code page 437 bytes first, so the conversion sees a whole line.
    out += glyphsToUtf8(line);
    out += '\n';
  }
  return out;
}

std::vector<std::uint8_t> textPageColours(const TextPage& page) {
  constexpr int w = TextPage::kCols * 8, h = TextPage::kRows * 16;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w * h));
  for (int row = 1; row <= TextPage::kRows; ++row)
    for (int col = 1; col <= TextPage::kCols; ++col) {
      const TextCell& cell = page.at(col, row);
      const auto& glyph = glyph8x16(cell.ch);
      for (int gy = 0; gy < 16; ++gy)
        for (int gx = 0; gx < 8; ++gx) {
          // Bit 7 is the leftmost pixel of a glyph row.
          bool on = (glyph[static_cast<std::size_t>(gy)] >> (7 - gx)) & 1;
          // Cells count from 1, pixels from 0: row 2, col 3, gy 5, gx 1 gives 21 * 640 + 17 =
          // 13457. Attribute 0x1E draws colour 14 on 1.
          out[static_cast<std::size_t>(((row - 1) * 16 + gy) * w + (col - 1) * 8 + gx)] =
              static_cast<std::uint8_t>(on ? (cell.attr & 15) : ((cell.attr >> 4) & 15));
        }
    }
  return out;
}

std::vector<std::uint8_t> renderTextPage(const TextPage& page) {
  const std::vector<std::uint8_t> colours = textPageColours(page);
  std::vector<std::uint8_t> rgb(colours.size() * 3);
  for (std::size_t i = 0; i < colours.size(); ++i) {
    // No mask is needed here: textPageColours yields only 0 to 15.
    const Rgb& c = kPalette[colours[i]];
    rgb[i * 3] = c.r;
    rgb[i * 3 + 1] = c.g;
    rgb[i * 3 + 2] = c.b;
  }
  return rgb;
}

std::vector<std::uint8_t> renderGraphics(const Framebuffer& fb) {
  std::vector<std::uint8_t> rgb(fb.pixels.size() * 3);
  for (std::size_t i = 0; i < fb.pixels.size(); ++i) {
    const Rgb& c = kPalette[fb.pixels[i] & 15];
    rgb[i * 3] = c.r;
    rgb[i * 3 + 1] = c.g;
    rgb[i * 3 + 2] = c.b;
  }
  return rgb;
}

bool writeSnapshot(const Screen& screen, const std::string& file) {
  bool isText = screen.mode == ScreenMode::Text;
  // The size test comes first, as size() - 4 would wrap around for shorter names. The match is
  // case-sensitive, so ".TXT" gives a PNG, as does a graphics page named ".txt".
  if (isText && file.size() >= 4 && file.compare(file.size() - 4, 4, ".txt") == 0) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(file.c_str(), "w"), std::fclose);
    if (!f) return false;
    std::string text = textPageUtf8(screen.text);
    return std::fwrite(text.data(), 1, text.size(), f.get()) == text.size();
  }
  if (isText) return writePng(file, TextPage::kCols * 8, TextPage::kRows * 16, renderTextPage(screen.text));
  return writePng(file, Framebuffer::kWidth, Framebuffer::kHeight, renderGraphics(screen.graphics));
}

}  // namespace pc
