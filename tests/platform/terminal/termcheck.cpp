// A small program for the terminal tests: the 16 colours, some code page 437 characters, the
// code of the last key and the place of the last mouse click on the text page; ends on Esc,
// crashes on "!" and overflows its stack on "~".
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/cp437/cp437.h"
#include "platform/keyboard/keyboard.h"
#include "platform/runtime/host.h"
#include "platform/text/console.h"

namespace {

// Deeper and deeper until the stack is gone; the frame is used after the call, so that no
// compiler turns it into a loop.
volatile long gDepthLimit = 1L << 40;  // never reached: the stack ends first

long overflow(long depth) {
  if (depth == gDepthLimit) return 0;
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  return overflow(depth + 1) + frame[0];
}

}  // namespace

int main() {
  using namespace pc;
  return runProgram({"termcheck", VideoKind::Terminal}, [] {
    std::string error;
    if (!host().openVideo(error)) {
      std::fprintf(stderr, "termcheck: %s\n", error.c_str());
      return 1;
    }
    reportMouse(true);
    con::textBackground(0);
    con::clearScreen();
    for (int c = 0; c < 16; ++c) {
      con::gotoXY(1, 3 + c);
      con::textColor(c);
      con::textBackground(c == 0 ? 7 : 0);
      con::write("Farbe " + std::to_string(c));
    }
    con::textColor(7);
    con::textBackground(0);
    con::gotoXY(1, 20);
    con::write("äöüß ÄÖÜ ░▒▓█ ─│┌┐ "_cp);
    con::write("\x01\x03");  // shown as their PC glyphs
    con::gotoXY(80, 25);
    con::write("X");
    con::gotoXY(1, 1);
    con::write("Taste: ");
    for (;;) {
      const int k = readKey();
      con::gotoXY(1, 1);
      con::write("Taste: " + std::to_string(k) + "   ");
      if (k == 27) return 0;
      if (k == '!') std::abort();  // a crash, for the test that the terminal survives it
      if (k == '~') return static_cast<int>(overflow(0));
      if (k == 0 && readKey() == scan::MouseClick) {
        con::gotoXY(1, 2);
        con::write("Klick: " + std::to_string(lastClick().col) + "," +
                   std::to_string(lastClick().row) + "  ");
      }
    }
  });
}
