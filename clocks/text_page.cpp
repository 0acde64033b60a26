/*
 * Draws the text-mode pages and reads their keys; the colour functions set the state that later
 * writeLine calls use, so they must be called first.
 */
#include "clocks/text_page.h"

#include "platform/keyboard/keyboard.h"
#include "platform/keyboard/keys.h"
#include "platform/text/console.h"

namespace clocks {

namespace {
constexpr int kRed = 4, kLightGrey = 7, kBlack = 0, kYellow = 14;
}

void clearTextPage() {
  pc::con::textMode();
  // Set before clearing, so that the cleared screen takes this background.
  pc::con::textBackground(kLightGrey);
  pc::con::clearScreen();
}

void boxColours() {
  pc::con::textBackground(kRed);
  pc::con::textColor(kYellow);
}

void pageColours() {
  pc::con::textBackground(kLightGrey);
  pc::con::textColor(kBlack);
}

void writeLine(int row, std::string_view cp437) {
  pc::con::gotoXY(kBoxColumn, row);
  pc::con::write(cp437);
}

int readCharacter() {
  int k = pc::readKey();
  if (k == 0) pc::readKey();
  return k;
}

void waitForSpace() {
  while (readCharacter() != pc::key::Space) {
  }
}

}  // namespace clocks
