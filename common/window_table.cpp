/*
 * Maps window numbers to rectangles in one shared table and turns a chosen rectangle into the
 * viewport. Windows are defined first; clearing one also selects it, so drawing can follow at
 * once.
 */
#include "common/window_table.h"

#include <cmath>

#include "platform/graphics/graphics.h"

namespace common {

WindowTable windowTable;

namespace {
// Numbers outside the table are ignored rather than written past its end.
bool valid(int n) { return n >= 0 && n < WindowTable::kCount; }
}  // namespace

void initWindows() { windowTable = WindowTable{}; }

void defineWindow(int n, int x1, int y1, int x2, int y2) {
  if (!valid(n)) return;
  windowTable.windows[static_cast<std::size_t>(n)] = {
      static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1), static_cast<std::int16_t>(x2),
      static_cast<std::int16_t>(y2)};
}

void selectWindow(int n) {
  if (!valid(n)) return;
  const Window& w = windowTable.windows[static_cast<std::size_t>(n)];
  windowTable.currentWindow = n;
  // A copy: redefining the window later changes neither this nor the viewport until it is selected
  // again.
  windowTable.selected = w;
  pc::gfx::setViewport(w.x1, w.y1, w.x2, w.y2, true);
}

void clearWindow(int n, int c) {
  if (!valid(n)) return;
  const Window& w = windowTable.windows[static_cast<std::size_t>(n)];
  // The rectangles are absolute, so bar needs the full-screen viewport; a previously selected
  // window would shift it.
  pc::gfx::setViewport(0, 0, pc::gfx::getMaxX(), pc::gfx::getMaxY(), false);
  pc::gfx::setFillStyle(pc::gfx::kSolidFill, c);
  pc::gfx::bar(w.x1, w.y1, w.x2, w.y2);
  selectWindow(n);
}

int fractionX(double f) { return static_cast<int>(std::lround(f * pc::gfx::getMaxX())); }
int fractionY(double f) { return static_cast<int>(std::lround(f * pc::gfx::getMaxY())); }

}  // namespace common
