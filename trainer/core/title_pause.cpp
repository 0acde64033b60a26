#include "trainer/core/title_pause.h"

#include <cmath>
#include <cstdint>
#include <optional>

#include "common/graphics_start.h"
#include "common/trainer_screen.h"
#include "common/window_table.h"
#include "platform/clock/clock.h"
#include "platform/graphics/graphics.h"
#include "platform/keyboard/keyboard.h"
#include "platform/keyboard/keys.h"
#include "platform/runtime/host.h"
#include "platform/sound/sound.h"
#include "trainer/core/exercise_loop.h"
#include "trainer/core/feedback.h"
#include "trainer/core/task.h"

namespace trainer {

namespace gfx = pc::gfx;

namespace {

// On a real clock the spiral is drawn so that it can be watched in a window. Headless runs
// skip the wait, and so does a simulated clock, which sees the drawing as instantaneous in
// every backend alike: the same settings give the same run in a window as headless.
void letDrawingShow(int ms) {
  pc::Host& h = pc::host();
  if (!h.headless() && !h.clock().simulated()) h.waitFor(ms);
}

bool continueKey(int key) {
  if (key >= '0' && key <= '9') return true;
  switch (key) {
    case 0xE1:  // ß
    case 0x81:  // ü
    case 'q':
    case 'w':
    case 'e':
    case 'r':
    case 't':
    case 'z':
    case 'u':
    case 'i':
    case 'o':
    case 'p':
    case '+':
    case pc::key::Enter:
    case pc::key::Esc:
    case pc::key::Space:
      return true;
    default:
      return false;
  }
}

// The notes C to C of the lowest octave on the lower letter row.
std::optional<double> noteFrequency(int key) {
  switch (key) {
    case 'x':
      return 16.35;
    case 'd':
      return 17.32;
    case 'c':
      return 18.35;
    case 'f':
      return 19.45;
    case 'v':
      return 20.60;
    case 'b':
      return 21.83;
    case 'h':
      return 23.12;
    case 'n':
      return 24.50;
    case 'j':
      return 25.96;
    case 'm':
      return 27.50;
    case 'k':
      return 29.14;
    case ',':
      return 30.87;
    case '.':
      return 32.70;
    default:
      return std::nullopt;
  }
}

int r(int n) { return static_cast<int>(random.below(static_cast<std::uint32_t>(n))); }

}  // namespace

void drawSpiral() {
  blipTone();
  int cx = common::fractionX(0.89), cy = common::fractionY(0.16);
  for (int i = 0; i <= 126; ++i) {
    int x = static_cast<int>(std::lround(0.4 * i * std::cos(0.1 * i))) + cx;
    int y = static_cast<int>(std::lround(0.3 * i * std::sin(0.1 * i))) + cy;
    gfx::setLineStyle(gfx::kSolidLine, 0, gfx::kNormWidth);
    gfx::setColor(common::kYellow);
    gfx::circle(x, y, 2);
    gfx::setColor(common::kRed);
    gfx::circle(x, y, 7);
    letDrawingShow(8);
  }
}

void drawTitleText() {
  common::triplexText(0);
  gfx::setColor(common::kBrown);
  gfx::outTextXY(common::fractionX(0.8), 0, "Dr. Wobbel");
  common::sansText(0);
  gfx::outTextXY(common::fractionX(0.83), common::fractionY(0.21), "Mathe");
}

void waitForNextTask() {
  int octave = 32;
  for (;;) {
    lastKey = ' ';
    pc::noSound();
    lastKey = pc::readKey();
    if (lastKey == 0) {
      int scan = pc::readKey();
      if (scan == pc::scan::Down && octave > 1) octave /= 2;
      if (scan == pc::scan::Up && octave < 256) octave *= 2;
      continue;
    }
    if (continueKey(lastKey)) return;
    if (auto base = noteFrequency(lastKey)) {
      pc::sound(static_cast<int>(std::lround(octave * *base)));
      pc::waitKeyRelease();
    }
  }
}

void showPauseScreen() {
  seedFromClock();
  int cx = gfx::getMaxX() / 2, cy = gfx::getMaxY() / 2;
  gfx::setViewport(cx, cy, gfx::getMaxX(), gfx::getMaxY(), false);
  int steps = 1200, rounds = 0;
  while (steps > 0 && !pc::keyPressed()) {
    if (rounds == 0) {
      gfx::setBkColor(r(16));
      gfx::clearDevice();
      rounds = r(24) + 6;
    }
    int x1 = r(cx + 1), y1 = r(cy + 1), x2 = r(cx + 1), y2 = r(cy + 1);
    int dx1 = r(16) - 8, dy1 = r(16) - 8, dx2 = r(16) - 8, dy2 = r(16) - 8;
    int burst = r(120) + 5;
    gfx::setColor(r(gfx::getMaxColor()) + 1);
    while (burst > 0 && steps > 0 && !pc::keyPressed()) {
      pc::delay(15);
      x1 += dx1;
      y1 += dy1;
      x2 += dx2;
      y2 += dy2;
      gfx::line(-x1, -y1, -x2, -y2);
      gfx::line(-x1, y1, -x2, y2);
      gfx::line(x1, -y1, x2, -y2);
      gfx::line(x1, y1, x2, y2);
      --burst;
      --steps;
    }
    --rounds;
  }
  blipTone();
  int counter = 2000;
  do {
    pc::delay(10);
    --counter;
  } while (!pc::keyPressed() && counter >= 2);
  counter = 10;
  bool keyWaiting = false;
  do {
    blipTone();
    pc::delay(300);
    blipTone();
    pc::delay(600);
    --counter;
  } while (!(keyWaiting = pc::keyPressed()) && counter >= 2);
  // Also a key that came during the last double blip is swallowed, so that it never
  // answers the next task.
  if (keyWaiting && pc::readKey() == 0) pc::readKey();
  gfx::setBkColor(common::kYellow);
}

}  // namespace trainer
