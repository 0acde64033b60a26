/*
 * Draws BGI-style shapes and text into the colour-number page of the host's screen, driven by one
 * set of settings that the calls share. Shapes are shifted from viewport to absolute coordinates
 * and passed with a clip rectangle to helpers that end in plot or span, which write the pixels.
 * Text goes through drawTextAt, which traces and justifies it before drawText renders bitmap or
 * stroke glyphs. initGraph belongs before any drawing: it opens the video backend, resets the
 * settings and saves the BIOS mode byte that closeGraph puts back.
 */
#include "platform/graphics/graphics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/graphics/bios.h"
#include "platform/graphics/stroke_font.h"
#include "platform/runtime/host.h"
#include "platform/runtime/message.h"
#include "platform/text/font8x16.h"

namespace pc::gfx {

namespace {

constexpr int kMaxX = Framebuffer::kWidth - 1, kMaxY = Framebuffer::kHeight - 1;

// The initial values here are the defaults of a graphics session, because initGraph assigns a
// fresh State.
struct State {
  bool open = false;
  // Absolute corners, both inclusive, stored as the caller gave them; clipRect cuts them to the
  // screen.
  ViewportSettings viewport{0, 0, kMaxX, kMaxY, true};
  // Kept unmasked so that the getters return what was set; plot and span reduce colours to 0..15.
  int colour = 15, background = 0;
  int fillPattern = kSolidFill, fillColour = 15;
  int thickness = kNormWidth;
  // Relative to the viewport's origin, so 0, 0 is its top left corner and not the screen's.
  int cpX = 0, cpY = 0;
  int font = kDefaultFont, size = 1;
  int hJustify = kLeftText, vJustify = kTopText;
  std::uint8_t savedMode = bios::kColourText;
};

State state;
// Fonts read from a directory replace the built-in ones for the rest of the run.
std::array<std::unique_ptr<StrokeFont>, 3> loadedFonts;

// Indexed by font number for the trace, so the order must follow the font constants.
constexpr std::array<const char*, 4> kFontNames = {"default", "triplex", "small", "sans"};

// Absolute corners, both inclusive; a rectangle with x1 > x2 or y1 > y2 holds no pixel.
struct Rect {
  int x1, y1, x2, y2;
};

Framebuffer& fb() { return host().screen().graphics; }
// Public calls that alter pixels or the screen mode finish with this; the drawing helpers leave it
// out, so one call reports one change.
void changed() { host().screen().touch(); }

// The result never reaches past the page, even with clipping off. Plot and span rely on that, as
// the clip test is their only bounds check. A viewport wholly off the screen gives an empty
// rectangle.
Rect clipRect() {
  if (!state.viewport.clip) return {0, 0, kMaxX, kMaxY};
  return {std::max(0, state.viewport.x1), std::max(0, state.viewport.y1),
          std::min(kMaxX, state.viewport.x2), std::min(kMaxY, state.viewport.y2)};
}

// Plots in absolute coordinates, cut at the clip rectangle.
void plot(const Rect& clip, int x, int y, int colour) {
  if (x < clip.x1 || x > clip.x2 || y < clip.y1 || y > clip.y2) return;
  fb().pixels[static_cast<std::size_t>(y * Framebuffer::kWidth + x)] =
      static_cast<std::uint8_t>(colour & 15);
}

void span(const Rect& clip, int x1, int x2, int y, int colour) {
  if (y < clip.y1 || y > clip.y2) return;
  // Cutting the ends first keeps the fill inside its row; without it a long span would run on into
  // the neighbouring rows.
  x1 = std::max(x1, clip.x1);
  x2 = std::min(x2, clip.x2);
  if (x1 > x2) return;
  auto* row = &fb().pixels[static_cast<std::size_t>(y * Framebuffer::kWidth)];
  std::fill(row + x1, row + x2 + 1, static_cast<std::uint8_t>(colour & 15));
}

void fillRect(const Rect& clip, int x1, int y1, int x2, int y2, int colour) {
  // Corners may come in any order. Rows are cut here and columns in span.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  for (int y = std::max(y1, clip.y1); y <= std::min(y2, clip.y2); ++y)
    span(clip, x1, x2, y, colour);
}

// Bresenham in absolute coordinates, 1 pixel wide.
void thinLine(const Rect& clip, int x1, int y1, int x2, int y2, int colour) {
  // dx is positive and dy negative, so err = dx + dy weighs both axes. From (0,0) to (3,1) it
  // starts at 2 and the pixels are (0,0), (1,0), (2,1), (3,1).
  int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
  int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    // Clipping works pixel by pixel, so the part of a line that stays visible has the same pixels
    // as the unclipped line.
    plot(clip, x1, y1, colour);
    if (x1 == x2 && y1 == y2) break;
    int e2 = 2 * err;
    // Both tests use the same e2, taken before err changes; when both hold, the step is diagonal.
    if (e2 >= dy) {
      err += dy;
      x1 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y1 += sy;
    }
  }
}

// A thick line is three thin ones side by side, shifted across the main direction.
void absLine(const Rect& clip, int x1, int y1, int x2, int y2, int colour, int thickness) {
  if (thickness < kThickWidth) {
    thinLine(clip, x1, y1, x2, y2, colour);
    return;
  }
  // An exact diagonal counts as flat and is shifted vertically.
  bool flat = std::abs(x2 - x1) >= std::abs(y2 - y1);
  for (int d = -1; d <= 1; ++d) {
    if (flat)
      thinLine(clip, x1, y1 + d, x2, y2 + d, colour);
    else
      thinLine(clip, x1 + d, y1, x2 + d, y2, colour);
  }
}

void circleOutline(const Rect& clip, int cx, int cy, int r, int colour) {
  // A thick circle of radius 0 asks for a ring of radius -1, which draws nothing.
  if (r < 0) return;
  int x = r, y = 0, err = 1 - r;
  // Walks one eighth of the circle, from (r, 0) to the diagonal, and mirrors each point into the
  // other seven. The sign of err tells whether x must step inwards with the next y.
  while (x >= y) {
    for (auto [px, py] : std::array<std::pair<int, int>, 8>{
             {{x, y}, {y, x}, {-y, x}, {-x, y}, {-x, -y}, {-y, -x}, {y, -x}, {x, -y}}})
      plot(clip, cx + px, cy + py, colour);
    ++y;
    if (err < 0) {
      err += 2 * y + 1;
    } else {
      --x;
      err += 2 * (y - x) + 1;
    }
  }
}

// The half width of each row of an ellipse: rows -ry..ry, index dy + ry. A row reaches as
// far as the ellipse does within its band of one pixel, so flat ellipses keep flat ends.
std::vector<int> ellipseRows(int rx, int ry) {
  std::vector<int> rows(static_cast<std::size_t>(2 * ry + 1), 0);
  for (int dy = -ry; dy <= ry; ++dy) {
    // Half a pixel is taken off the row distance to reach the band's inner edge. With rx 10 and ry
    // 2, rows -2..2 get half widths 7, 10, 10, 10, 7. A flat ellipse with ry 0 skips the division
    // and becomes one row of half width rx.
    double t = ry == 0 ? 0.0 : std::max(0.0, std::abs(dy) - 0.5) / ry;
    rows[static_cast<std::size_t>(dy + ry)] =
        static_cast<int>(std::lround(rx * std::sqrt(std::max(0.0, 1.0 - t * t))));
  }
  return rows;
}

const StrokeFont& strokeFont(int font) {
  // Font numbers 1..3 map to slots 0..2; numbers outside that range take the nearest font.
  auto i = static_cast<std::size_t>(std::clamp(font, 1, 3) - 1);
  return loadedFonts[i] ? *loadedFonts[i] : builtinFont(font);
}

// Pixels per font unit. Size 0 is the user-scaled size, which no program changes: it draws
// at the scale of size 3.
double strokeScale(int font, int size) {
  static constexpr std::array<double, 3> kPerSize = {0.16, 0.075, 0.16};
  // Sizes scale linearly and stop at 10: the small font at size 0 gets 0.075 * 3 = 0.225 pixels
  // per unit.
  int n = size <= 0 ? 3 : std::min(size, 10);
  return kPerSize[static_cast<std::size_t>(std::clamp(font, 1, 3) - 1)] * n;
}

// Here size 0 counts as 1, unlike the stroked fonts, where it counts as 3. The cell side runs from
// 8 to 80 pixels.
int defaultCell() { return 8 * std::clamp(state.size, 1, 10); }

double strokeAdvance(const StrokeFont& f, std::string_view text) {
  double units = 0;
  // The unsigned type keeps codes above 127, such as the umlauts, from becoming negative indexes.
  for (unsigned char c : text) units += f.glyphs[c].right - f.glyphs[c].left;
  return units;
}

// Draws text with the top left of its cell at absolute (x, y).
void drawText(int x, int y, std::string_view text) {
  Rect clip = clipRect();
  int colour = state.colour;
  if (state.font == kDefaultFont) {
    int k = std::clamp(state.size, 1, 10);
    for (std::size_t i = 0; i < text.size(); ++i) {
      // The 8 x 16 glyphs of the text screen, every second row: the 8 x 8 cell.
      const auto& rows = glyph8x16(static_cast<std::uint8_t>(text[i]));
      int left = x + static_cast<int>(i) * 8 * k;
      // The top bit is the leftmost pixel, and each set bit becomes a square of k by k pixels. At
      // size 2, row 3 and bit 1 fill columns left + 2 to left + 3 and rows y + 6 to y + 7.
      for (int r = 0; r < 8; ++r)
        for (int b = 0; b < 8; ++b)
          if (rows[static_cast<std::size_t>(2 * r)] & (0x80 >> b))
            fillRect(clip, left + b * k, y + r * k, left + b * k + k - 1, y + r * k + k - 1,
                     colour);
    }
    return;
  }
  const StrokeFont& f = strokeFont(state.font);
  double s = strokeScale(state.font, state.size);
  double cursor = 0;  // font units from x
  int cellHeight = static_cast<int>(std::lround((kCellBottom - kCellTop) * s));
  // Strokes stay left of the last pixel column of the text's width, as a glyph's right
  // bearing would keep them: whatever starts in that column (the trainer's answer field,
  // right after an odd-width question) never takes a piece of the text.
  int right = x + static_cast<int>(std::lround(strokeAdvance(f, text) * s)) - 2;
  for (unsigned char c : text) {
    const Glyph& g = f.glyphs[c];
    if (g.block) {
      // Both edges are rounded from the running cursor, and the right one stops a pixel before the
      // next glyph's start, so neighbouring blocks meet without gap or overlap.
      int x1 = x + static_cast<int>(std::lround(cursor * s));
      int x2 = x + static_cast<int>(std::lround((cursor + g.right - g.left) * s)) - 1;
      fillRect(clip, x1, y, x2, y + cellHeight - 1, colour);
    }
    auto toPixel = [&](FontPoint p) {
      // The position is rounded once from the sum in font units, so rounding errors don't add up
      // along the text.
      int px = x + static_cast<int>(std::lround((cursor + p.x - g.left) * s));
      int py = y + static_cast<int>(std::lround((p.y - kCellTop) * s));
      // For very narrow text, right can lie left of x; the max keeps the clamp's bounds in order,
      // which std::clamp requires.
      return std::pair<int, int>{std::clamp(px, x, std::max(x, right)),
                                 std::clamp(py, y, y + std::max(0, cellHeight - 1))};
    };
    for (const auto& path : g.paths) {
      // A path of one point has no segment for the loop below to draw, so it is plotted as a
      // single pixel.
      if (path.size() == 1) {
        auto [ax, ay] = toPixel(path[0]);
        plot(clip, ax, ay, colour);
      }
      for (std::size_t i = 1; i < path.size(); ++i) {
        auto [ax, ay] = toPixel(path[i - 1]);
        auto [bx, by] = toPixel(path[i]);
        thinLine(clip, ax, ay, bx, by, colour);
      }
    }
    // Half a pixel comes off because the centre pixel already adds to the width. Radius 2 at scale
    // 0.64 gives 0.78, rounded to 1, a dot three pixels high; a small scale still leaves one
    // pixel.
    int dotRadius = static_cast<int>(std::lround(g.dotRadius * s - 0.5));
    for (FontPoint d : g.dots) {
      auto [cx, cy] = toPixel(d);
      for (int dy = -dotRadius; dy <= dotRadius; ++dy) {
        int half = static_cast<int>(std::lround(std::sqrt(dotRadius * dotRadius - dy * dy)));
        span(clip, cx - half, cx + half, cy + dy, colour);
      }
    }
    cursor += g.right - g.left;
  }
}

void drawTextAt(int x, int y, std::string_view text) {
  int absX = state.viewport.x1 + x, absY = state.viewport.y1 + y;
  // The trace gets the anchor point as requested, before justification moves it, and the colour as
  // it will be shown. The name lookup relies on setTextStyle keeping the font within 0..3.
  host().trace().text(absX, absY, state.colour & 15,
                      kFontNames[static_cast<std::size_t>(state.font)], state.size, text);
  int w = textWidth(text), h = textHeight(text);
  // Integer halves: a text 25 pixels wide moves 12 to the left. Left and top justification need no
  // shift, since drawText starts from the top left corner.
  if (state.hJustify == kCenterText) absX -= w / 2;
  if (state.hJustify == kRightText) absX -= w;
  if (state.vJustify == 1) absY -= h / 2;
  if (state.vJustify == kBottomText) absY -= h;
  drawText(absX, absY, text);
  changed();
}

// Plain stdio: the streams would bring the whole locale machinery into the browser edition.
bool readFile(const std::string& path, std::string& out) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!f) return false;
  out.clear();
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0;)
    out.append(buffer, n);
  // fread returns 0 both at the end and on an error, so only ferror tells a complete file from a
  // broken read.
  return !std::ferror(f.get());
}

}  // namespace

// Every driver is part of the library, so each can be made known.
bool registerDriver(Driver) { return true; }

bool initGraph(std::string& error) {
  // A failure returns before any setting, the mode byte or the page is touched.
  if (!host().openVideo(error)) return false;
  state = State{};
  state.open = true;
  // The byte must be read before it is overwritten below, and after the reset above, which would
  // wipe the saved value.
  state.savedMode = bios::videoModeByte();
  bios::setVideoModeByte(bios::kVga640x480);
  Screen& screen = host().screen();
  // The page is cleared before the mode switches, so graphics mode starts without an earlier
  // picture.
  std::fill(screen.graphics.pixels.begin(), screen.graphics.pixels.end(), 0);
  screen.mode = ScreenMode::Graphics;
  changed();
  return true;
}

void closeGraph() {
  // Without an open session the byte stays as it is, so a second call does not write an old mode
  // over it.
  if (state.open) bios::setVideoModeByte(state.savedMode);
  state.open = false;
  host().screen().mode = ScreenMode::Text;
  changed();
}

bool graphOpen() { return state.open; }

int getMaxX() { return kMaxX; }
int getMaxY() { return kMaxY; }
int getMaxColor() { return 15; }

void getAspectRatio(int& x, int& y) { x = y = 10000; }

void setViewport(int x1, int y1, int x2, int y2, bool clip) {
  // The corners are not checked or ordered here; only drawing cuts them to the screen.
  state.viewport = {x1, y1, x2, y2, clip};
  state.cpX = state.cpY = 0;
}

ViewportSettings getViewport() { return state.viewport; }

void setColor(int colour) { state.colour = colour; }
int getColor() { return state.colour; }
void setBkColor(int colour) { state.background = colour; }
int getBkColor() { return state.background; }

void setFillStyle(int pattern, int colour) {
  state.fillPattern = pattern;
  state.fillColour = colour;
}

void setLineStyle(int, unsigned, int thickness) {
  // Thickness 2 falls back to 1, and anything from 3 up becomes 3. Style and pattern are ignored,
  // so lines come out solid.
  state.thickness = thickness >= kThickWidth ? kThickWidth : kNormWidth;
}

void putPixel(int x, int y, int colour) {
  plot(clipRect(), state.viewport.x1 + x, state.viewport.y1 + y, colour);
  changed();
}

int getPixel(int x, int y) {
  int ax = state.viewport.x1 + x, ay = state.viewport.y1 + y;
  // Reading is bounded by the screen and not by the viewport's clipping. A result of 0 can
  // therefore mean either colour 0 or a point off the page.
  if (ax < 0 || ay < 0 || ax > kMaxX || ay > kMaxY) return 0;
  return fb().at(ax, ay);
}

void bar(int x1, int y1, int x2, int y2) {
  // The empty pattern looks up the background when drawing, so a later setBkColor still affects
  // it.
  int colour = state.fillPattern == kEmptyFill ? state.background : state.fillColour;
  int ox = state.viewport.x1, oy = state.viewport.y1;
  fillRect(clipRect(), ox + x1, oy + y1, ox + x2, oy + y2, colour);
  changed();
}

void line(int x1, int y1, int x2, int y2) {
  int ox = state.viewport.x1, oy = state.viewport.y1;
  absLine(clipRect(), ox + x1, oy + y1, ox + x2, oy + y2, state.colour, state.thickness);
  changed();
}

void circle(int x, int y, int radius) {
  Rect clip = clipRect();
  int cx = state.viewport.x1 + x, cy = state.viewport.y1 + y;
  if (state.thickness >= kThickWidth) {
    for (int r = radius - 1; r <= radius + 1; ++r) circleOutline(clip, cx, cy, r, state.colour);
  } else {
    circleOutline(clip, cx, cy, radius, state.colour);
  }
  changed();
}

void fillEllipse(int x, int y, int rx, int ry) {
  Rect clip = clipRect();
  int cx = state.viewport.x1 + x, cy = state.viewport.y1 + y;
  // The row table has 2 * ry + 1 entries, so a negative radius must lose its sign before it is
  // built.
  rx = std::abs(rx);
  ry = std::abs(ry);
  int fill = state.fillPattern == kEmptyFill ? state.background : state.fillColour;
  std::vector<int> rows = ellipseRows(rx, ry);
  auto half = [&](int dy) { return rows[static_cast<std::size_t>(dy + ry)]; };
  for (int dy = -ry; dy <= ry; ++dy) span(clip, cx - half(dy), cx + half(dy), cy + dy, fill);
  // The outline: the ends of each row, joined to the next row so that no gap opens where
  // the rows change width quickly (near the top and bottom).
  for (int dy = -ry; dy <= ry; ++dy) {
    // Each side is painted from inner to w. With half widths 7, 10, 10, 10, 7, row -1 has w 10 and
    // inner 7 + 1 = 8, so columns 8..10 connect to the row above; row 0 needs only column 10. The
    // first and last rows use inner 0 and are drawn right across, closing the curve.
    int w = half(dy);
    int inner = w;
    if (dy > -ry) inner = std::min(inner, half(dy - 1) + 1);
    if (dy < ry) inner = std::min(inner, half(dy + 1) + 1);
    if (dy == -ry || dy == ry) inner = 0;
    span(clip, cx - w, cx - inner, cy + dy, state.colour);
    span(clip, cx + inner, cx + w, cy + dy, state.colour);
  }
  changed();
}

void clearDevice() {
  // Uses the full screen as clip rectangle, so the viewport does not limit clearing; the viewport
  // itself stays set.
  fillRect({0, 0, kMaxX, kMaxY}, 0, 0, kMaxX, kMaxY, state.background);
  state.cpX = state.cpY = 0;
  changed();
}

void moveTo(int x, int y) {
  state.cpX = x;
  state.cpY = y;
}
int getX() { return state.cpX; }
int getY() { return state.cpY; }

void setTextStyle(int font, int, int size) {
  // The clamp keeps the font usable as an index in drawTextAt. The direction is ignored and text
  // runs horizontally.
  state.font = std::clamp(font, 0, 3);
  state.size = std::clamp(size, 0, 10);
}

void setTextJustify(int horizontal, int vertical) {
  state.hJustify = std::clamp(horizontal, 0, 2);
  state.vJustify = std::clamp(vertical, 0, 2);
}

void outText(std::string_view text) {
  drawTextAt(state.cpX, state.cpY, text);
  // As with the BGI, only left-justified text moves the current position.
  if (state.hJustify == kLeftText) state.cpX += textWidth(text);
}

void outTextXY(int x, int y, std::string_view text) { drawTextAt(x, y, text); }

// Measures in the current style, so setTextStyle has to come first. The sum is rounded once: 22
// units at scale 0.16 give 4 pixels, but 44 units give 7, so widths of pieces need not add up to
// the width of the whole.
int textWidth(std::string_view text) {
  if (state.font == kDefaultFont) return defaultCell() * static_cast<int>(text.size());
  return static_cast<int>(std::lround(strokeAdvance(strokeFont(state.font), text) *
                                      strokeScale(state.font, state.size)));
}

// Depends on the style alone; blank or empty text is as high as any other.
int textHeight(std::string_view) {
  if (state.font == kDefaultFont) return defaultCell();
  return static_cast<int>(
      std::lround((kCellBottom - kCellTop) * strokeScale(state.font, state.size)));
}

int textInkTop(std::string_view text) {
  if (state.font == kDefaultFont) return 0;
  const StrokeFont& f = strokeFont(state.font);
  // Smaller y is higher up, so the search starts at the cell's bottom, which also marks that no
  // stroke or dot was found.
  int top = kCellBottom;
  for (unsigned char c : text) {
    for (const auto& path : f.glyphs[c].paths)
      for (const FontPoint& p : path) top = std::min(top, int{p.y});
    for (const FontPoint& p : f.glyphs[c].dots) top = std::min(top, int{p.y});
  }
  if (top == kCellBottom) return 0;  // blanks only
  return static_cast<int>(std::lround((top - kCellTop) * strokeScale(state.font, state.size)));
}

void loadFonts(const std::string& directory) {
  // In the order of font numbers 1 to 3, as strokeFont picks its slot by that number.
  static constexpr std::array<const char*, 3> kFiles = {"triplex.jhf", "small.jhf", "sans.jhf"};
  std::string base = directory.empty() ? std::string(".") : directory;
  std::string missing;
  for (std::size_t i = 0; i < kFiles.size(); ++i) {
    std::string text;
    auto font = std::make_unique<StrokeFont>();
    // Parsing goes into a fresh font that is stored only on success, so a broken file leaves the
    // slot and the font in use unchanged.
    if (readFile(base + "/" + kFiles[i], text) && parseJhf(text, *font)) {
      loadedFonts[i] = std::move(font);
    } else {
      missing += missing.empty() ? "" : ", ";
      missing += kFiles[i];
    }
  }
  // Failures are gathered first, so several bad files still give a single message.
  if (!missing.empty())
    std::fprintf(
        stderr, "%s: %s\n", host().program().name.c_str(),
        withDetail("Schriften nicht gefunden, es gelten die eingebauten", base + ": " + missing)
            .c_str());
}

}  // namespace pc::gfx
