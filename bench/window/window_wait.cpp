// Waits in the window the way the programs do, until Esc:
//   key    the graphics page drawn once, then a blocking key read (trainer between keys)
//   text   the text page with its blinking cursor, a blocking key read (clock text pages)
//   clock  a clock-like loop: redraws the same picture on every pass, key test in between,
//          a tick each second (the clock programs' update loop)
#include <cmath>
#include <cstring>
#include <string>

#include "platform/clock/clock.h"
#include "platform/graphics/graphics.h"
#include "platform/keyboard/keyboard.h"
#include "platform/runtime/host.h"
#include "platform/sound/sound.h"
#include "platform/text/console.h"

namespace gfx = pc::gfx;

namespace {

constexpr int kCx = 320, kCy = 235;

void drawDial() {
  gfx::setColor(6);
  gfx::setFillStyle(gfx::kSolidFill, 7);
  gfx::fillEllipse(kCx, kCy, 160, 160);
}

// The hands and the readout, as the clock programs draw them on every pass.
void drawHands(int second, int colour) {
  auto hand = [&](double turns, int length) {
    const double a = turns * 2 * M_PI;
    gfx::line(kCx, kCy, kCx + static_cast<int>(std::lround(length * std::sin(a))),
              kCy - static_cast<int>(std::lround(length * std::cos(a))));
  };
  gfx::setColor(colour);
  gfx::setLineStyle(gfx::kSolidLine, 0, gfx::kThickWidth);
  hand(0.25, 75);
  hand(0.5, 125);
  gfx::setLineStyle(gfx::kSolidLine, 0, gfx::kNormWidth);
  hand(second / 60.0, 125);
  gfx::setColor(14);
  gfx::setTextStyle(gfx::kTriplexFont, gfx::kHorizDir, 4);
  gfx::outTextXY(10, 440, "10 : 15 : " + std::to_string(second));
  gfx::setTextStyle(gfx::kSmallFont, gfx::kHorizDir, 5);
  gfx::outTextXY(10, 410, "zehn Uhr und f\x81nfzehn Minuten");
}

int run(const std::string& mode) {
  std::string error;
  if (mode == "text") {
    pc::con::textMode();
    pc::con::clearScreen();
    pc::con::gotoXY(10, 12);
    pc::con::write("Bitte eine Taste: ");
    while (pc::readKey() != 27) {
    }
    return 0;
  }
  if (!gfx::initGraph(error)) return 1;
  gfx::setBkColor(12);
  gfx::clearDevice();
  drawDial();
  if (mode == "key") {
    drawHands(0, 14);
    while (pc::readKey() != 27) {
    }
    return 0;
  }
  int last = -1;
  for (;;) {
    drawHands(last, 14);
    const pc::Time t = pc::getTime();
    if (t.second != last) {
      drawHands(last, 7);  // erased, with the tick
      pc::sound(999);
    }
    last = t.second;
    pc::noSound();
    if (pc::keyPressed() && pc::readKey() == 27) return 0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "key";
  return pc::runProgram({"window_wait", pc::VideoKind::Window}, [&] { return run(mode); });
}
