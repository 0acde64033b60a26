/*
 * Draws text into the current host's text page, a grid of character cells with a 1-based cursor
 * and current colours. Writing and clearing stamp those colours into the cells, so a later colour
 * change affects only what is drawn afterwards. Changes to cells, cursor or mode end with touch()
 * on the screen.
 */
#include "platform/text/console.h"

#include "platform/runtime/host.h"

namespace pc::con {

namespace {
TextPage& page() { return host().screen().text; }
// Foreground in the low four bits, background in the high four: 7 on 1 gives 0x17.
std::uint8_t attr() { return static_cast<std::uint8_t>((page().fg & 15) | ((page().bg & 15) << 4)); }
}  // namespace

void textMode() {
  Screen& s = host().screen();
  s.mode = ScreenMode::Text;
  s.touch();
}

void clearScreen() {
  TextPage& p = page();
  for (auto& c : p.cells) c = TextCell{' ', attr()};
  p.cursorCol = 1;
  p.cursorRow = 1;
  host().screen().touch();
}

void textColor(int fg) { page().fg = fg & 15; }
void textBackground(int bg) { page().bg = bg & 15; }
int currentAttr() { return attr(); }

void gotoXY(int col, int row) {
  // A position off the page is ignored and the cursor stays put.
  if (col < 1 || col > TextPage::kCols || row < 1 || row > TextPage::kRows) return;
  page().cursorCol = col;
  page().cursorRow = row;
  host().screen().touch();
}

void write(std::string_view cp437) {
  TextPage& p = page();
  host().trace().screen(p.cursorCol, p.cursorRow, p.fg, p.bg, cp437);
  for (char ch : cp437) {
    if (ch == '\r') {
      p.cursorCol = 1;
      continue;
    }
    // Keeps the column, so starting a fresh line takes "\r\n".
    if (ch == '\n') {
      if (p.cursorRow < TextPage::kRows) ++p.cursorRow;
      continue;
    }
    p.at(p.cursorCol, p.cursorRow) = TextCell{static_cast<std::uint8_t>(ch), attr()};
    // Nothing scrolls: after the last column of the bottom row, text goes on over that same row.
    if (++p.cursorCol > TextPage::kCols) {
      p.cursorCol = 1;
      if (p.cursorRow < TextPage::kRows) ++p.cursorRow;
    }
  }
  host().screen().touch();
}

void clearToEol() {
  TextPage& p = page();
  for (int col = p.cursorCol; col <= TextPage::kCols; ++col) p.at(col, p.cursorRow) = TextCell{' ', attr()};
  host().screen().touch();
}

void showCursor(bool visible) {
  page().cursorVisible = visible;
  host().screen().touch();
}

int cursorCol() { return page().cursorCol; }
int cursorRow() { return page().cursorRow; }

}  // namespace pc::con
