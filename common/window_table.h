#pragma once
// The window table: numbered screen rectangles, defined once from the screen size, then
// cleared and selected by number. Selecting a window makes it the clipping viewport.
#include <array>
#include <cstdint>

namespace common {

struct Window {
  std::int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // absolute, corners included
  bool operator==(const Window&) const = default;
};

struct WindowTable {
  static constexpr int kCount = 9;  // windows 0 to 8
  std::array<Window, kCount> windows{};
  int currentWindow = 0;
  Window selected{};
};

extern WindowTable windowTable;

// Every window (0, 0, 0, 0), window 0 selected.
void initWindows();
void defineWindow(int n, int x1, int y1, int x2, int y2);
// The viewport becomes window n with clipping on.
void selectWindow(int n);
// Fills window n with colour c, drawn on the whole screen without clipping, then selects it.
void clearWindow(int n, int c);

// A fraction of the largest x or y, rounded to the nearest pixel (halves away from zero).
int fractionX(double f);
int fractionY(double f);

}  // namespace common
