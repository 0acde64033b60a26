/*
 * Shows a running clock with hands, digits and a sentence, and jumps to another time on Enter.
 * clockreadMain starts with a shift of zero, the real time; each Enter takes the next pair from
 * ShiftSequence, and readTime adds it to the real time while the clock runs.
 */
#include "clocks/clockread.h"

#include "common/graphics_start.h"
#include "common/window_table.h"
#include "platform/clock/clock.h"
#include "platform/graphics/graphics.h"
#include "platform/keyboard/keyboard.h"
#include "platform/keyboard/keys.h"

namespace clocks {

namespace {

void drawKeyHelp() {
  pc::gfx::setColor(kHelpColour);
  common::smallText(5);
  textAt(0.45, 0.92, "<Enter> - Taste = Ich zeige eine andere Zeit.");
  textAt(0.45, 0.955, "beliebige Taste =  E N D E");
}

}  // namespace

// Expects offsets of 0 to 23 hours and 0 to 59 minutes, so one subtraction per field is enough. At
// 22:50 a shift of 1:20 gives hour 23 and minute 70, which becomes 0:10.
ClockTime readTime(const pc::Time& real, int hourOffset, int minuteOffset) {
  int hour = real.hour + hourOffset;
  if (hour > 23) hour -= 24;
  int minute = real.minute + minuteOffset;
  if (minute > 59) {
    minute -= 60;
    // 23 o'clock and a carried hour is 0 o'clock, not 24.
    hour = (hour + 1) % 24;
  }
  return {static_cast<std::uint16_t>(hour), static_cast<std::uint16_t>(minute),
          static_cast<std::uint16_t>(real.second)};
}

ShiftSequence::Shift ShiftSequence::next() {
  // Neither part can be 0, so both hour and minute offsets are real shifts. Hours are drawn first;
  // swapping the two lines would change the sequence.
  int hours = 1 + static_cast<int>(random_() % 23);
  int minutes = 1 + static_cast<int>(random_() % 59);
  return {hours, minutes};
}

int clockreadMain(const std::string& driverDirectory) {
  common::initWindows();
  startClockGraphics(driverDirectory, true);
  ShiftSequence shifts;
  ShiftSequence::Shift shift{0, 0};
  for (;;) {
    drawClockScreen(drawKeyHelp);
    runClock({[&shift](const pc::Time& real) { return readTime(real, shift.hours, shift.minutes); },
              [] {
                drawDigitalTime();
                drawTimeSentence(" Die Uhr zeigt jetzt: ", clockFace.shown.hour,
                                 clockFace.shown.minute);
              }});
    if (pc::readKey() != pc::key::Enter) {
      pc::gfx::closeGraph();
      return 0;
    }
    // Replaces the old shift instead of adding to it, which keeps the offsets within the range
    // readTime expects.
    shift = shifts.next();
  }
}

}  // namespace clocks
