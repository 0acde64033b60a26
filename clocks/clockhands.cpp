/*
 * Runs an exercise in which a learner turns the hands of a running clock to a random target time.
 * clockhandsMain shows the introduction in text mode, opens graphics, and then repeats three
 * steps: draw the screen, run the clock until a key waits, handle that key. The setting is held as
 * two offsets, which handsTime adds to the real time and moveHands changes, so the clock keeps
 * running while it is being set. Enter leads to judge, which compares clockFace.shown with the
 * target; a wrong setting keeps both target and offsets.
 */
#include "clocks/clockhands.h"

#include <array>
#include <cstdint>
#include <random>

#include "clocks/text_page.h"
#include "common/graphics_start.h"
#include "lernstand/recorder.h"
#include "common/window_table.h"
#include "platform/clock/clock.h"
#include "platform/cp437/cp437.h"
#include "platform/graphics/graphics.h"
#include "platform/keyboard/keyboard.h"
#include "platform/keyboard/keys.h"
#include "platform/sound/sound.h"

namespace clocks {

using pc::operator""_cp;

namespace {

struct Tone {
  int hz, ms;
};

struct VerdictShown {
  std::string_view text;
  std::array<Tone, 3> tones;
  int waitMs;
};

// By Verdict: too late, right, too early.
const std::array<VerdictShown, 3> kVerdicts = {{
    {"Das ist zu spät."_cp, {{{800, 100}, {400, 100}, {200, 300}}}, 1000},
    {"Das ist richtig.", {{{500, 50}, {800, 150}, {500, 100}}}, 3000},
    {"Das ist zu früh."_cp, {{{200, 100}, {400, 100}, {800, 300}}}, 1000},
}};

// Uses the enumerator as an index, so kVerdicts must keep the order of Verdict.
const VerdictShown& shownFor(Verdict v) { return kVerdicts[static_cast<std::size_t>(v)]; }

// The learner's shift of the clock; it survives tasks and redraws.
std::int16_t hourOffset = 0, minuteOffset = 0;
// File-wide because the capture-free text lambda in clockhandsMain reads them; newTarget sets both
// before the first screen is drawn.
int targetHour = 1, targetMinute = 1;
std::minstd_rand random;

void showIntroduction() {
  // Every text below is padded to this width, so that the box has a straight right edge.
  const std::string blank(52, ' ');
  clearTextPage();
  boxColours();
  for (int row : {4, 7, 10, 13, 16, 20}) writeLine(row, blank);
  writeLine(5, "       U H R Z E I G E R   e i n s t e l l e n      ");
  writeLine(6, std::string(52, '_'));
  writeLine(8, " Du hast nun schon ein wenig die Zeigeruhr mit dem  ");
  writeLine(9, " großen und dem kleinen Zeiger kennengelernt.       "_cp);
  writeLine(11, " Ich werde dir nun eine Uhrzeit nennen, auf die du  ");
  writeLine(12, " die beiden Zeiger einstellen sollst.               ");
  writeLine(14, " Den kleinen Zeiger für die Stunden kannst du mit   "_cp);
  writeLine(15, " den Tasten F1 und F2 vor- oder rückwärts bewegen.  "_cp);
  writeLine(17, " Den Minutenzeiger kannst du mit F5 und F6 in gro-  ");
  writeLine(18, " ßen Schritten verstellen, mit F7 und F8 in kleinen."_cp);
  writeLine(19, " Dein Vati weiß bestimmt Bescheid!                  "_cp);
  writeLine(23, "              Weiter mit der Leertaste              ");
}

// Packs the time into the seed, hour and minute in the low 16 bits, second and hundredths in the
// high ones: 14:05:09.50 gives 3589 low and 2354 high. The hour comes out as 1 to 11 and the
// minute as 1 to 59; judgeSetting relies on the hour staying below 12.
void newTarget() {
  pc::Time t = pc::getTime();
  random.seed(static_cast<std::uint32_t>(t.hour * 256 + t.minute) |
              static_cast<std::uint32_t>(t.second * 256 + t.hundredths) << 16);
  targetHour = 1 + static_cast<int>(random() % 11);
  targetMinute = 1 + static_cast<int>(random() % 59);
}

void drawKeyHelp() {
  pc::gfx::setColor(kHelpColour);
  common::smallText(5);
  textAt(0.01, 0.90, "Taste F1 und F2");
  textAt(0.21, 0.90, " =  STUNDEN einstellen.");
  textAt(0.01, 0.93, "Taste F5 und F6");
  textAt(0.21, 0.93, " =  MINUTEN grob einstellen.");
  textAt(0.01, 0.96, "Taste F7 und F8");
  textAt(0.21, 0.96, " =  MINUTEN fein einstellen.");
}

// Has to run after drawClockScreen, which ends by clearing window 1.
void drawEnterHelp() {
  pc::gfx::setColor(kHelpColour);
  common::smallText(4);
  textAt(0.005, 0.005, "<Enter> - Taste");
  textAt(0.15, 0.005, " =  Bestätigung"_cp);
  textAt(0.005, 0.04, "< ESC > - Taste");
  textAt(0.15, 0.04, " =  E N D E");
}

// Shows the verdict on the shown time and sounds it; true when it was right.
bool judge() {
  common::selectWindow(kWholeScreen);
  common::smallText(7);
  Verdict v = judgeSetting(clockFace.shown, targetHour, targetMinute);
  // Recorded before the tones and the wait, for wrong settings as well as right ones.
  lernstand::settingJudged(targetHour, targetMinute, v == Verdict::Right);
  const VerdictShown& shown = shownFor(v);
  common::clearWindow(kInfoWindow, kDialColour);
  pc::gfx::setColor(kTextColour);
  pc::gfx::outTextXY(common::fractionX(0.01), common::fractionY(0.01), shown.text);
  for (const Tone& t : shown.tones) {
    pc::sound(t.hz);
    pc::delay(t.ms);
    pc::noSound();
  }
  pc::delay(shown.waitMs);
  return v == Verdict::Right;
}

}  // namespace

// Adds the step to one offset, then folds both. With both offsets 0, F7 makes the minutes -1,
// which folds to 59 and takes one from the hours; -1 folds to 11, and the clock shows one minute
// less.
void moveHands(int scan, std::int16_t& hourOffsetNow, std::int16_t& minuteOffsetNow) {
  struct Step {
    int scan;
    std::int16_t* offset;
    int by;
  };
  using pc::scan::F1;
  const Step steps[] = {{F1, &hourOffsetNow, -1},       {F1 + 1, &hourOffsetNow, 1},
                        {F1 + 4, &minuteOffsetNow, -5}, {F1 + 5, &minuteOffsetNow, 5},
                        {F1 + 6, &minuteOffsetNow, -1}, {F1 + 7, &minuteOffsetNow, 1}};
  for (const Step& s : steps)
    if (s.scan == scan) *s.offset = static_cast<std::int16_t>(*s.offset + s.by);
  // Folded, the shifted minute lies below 120 and the shifted hour below 24, so the one hour
  // that normaliseClockTime carries is always enough: the hands move by exactly the step.
  auto floorMod = [](int v, int n) { return (v % n + n) % n; };
  // Needs the unfolded minutes, so it must come before the next line. Subtracting the remainder
  // first makes the division exact, where a plain -1 / 60 would give 0 and lose the borrow.
  const int hours = hourOffsetNow + (minuteOffsetNow - floorMod(minuteOffsetNow, 60)) / 60;
  minuteOffsetNow = static_cast<std::int16_t>(floorMod(minuteOffsetNow, 60));
  hourOffsetNow = static_cast<std::int16_t>(floorMod(hours, 12));
}

ClockTime handsTime(const pc::Time& real, std::int16_t hourOffsetNow,
                    std::int16_t minuteOffsetNow) {
  // With folded offsets the sums reach at most 22 hours and 118 minutes. At 15:50 with offsets 11
  // and 20 they are 14 and 70, which normaliseClockTime then brings back onto the dial.
  ClockTime t{static_cast<std::uint16_t>(real.hour % 12 + hourOffsetNow),
              static_cast<std::uint16_t>(real.minute + minuteOffsetNow),
              static_cast<std::uint16_t>(real.second)};
  normaliseClockTime(t.hour, t.minute);
  return t;
}

Verdict judgeSetting(const ClockTime& shown, int targetHourNow, int targetMinuteNow) {
  // A shown 12 counts as 0, so 12:05 is 5 minutes and lies before a target of 11:50, which is 710.
  // Seconds play no part.
  int shownMinutes = shown.hour % 12 * 60 + shown.minute;
  int target = targetHourNow * 60 + targetMinuteNow;
  if (target < shownMinutes) return Verdict::TooLate;
  if (target == shownMinutes) return Verdict::Right;
  return Verdict::TooEarly;
}

std::string_view verdictText(Verdict v) { return shownFor(v).text; }

int clockhandsMain() {
  common::initWindows();
  showIntroduction();
  waitForSpace();
  startClockGraphics("", false);
  for (;;) {
    newTarget();
    for (bool solved = false; !solved;) {
      drawClockScreen(drawKeyHelp);
      drawEnterHelp();
      // The offsets are read afresh at each call, and the loop ends with a key waiting, so the
      // readKey below has one to fetch.
      runClock({[](const pc::Time& real) { return handsTime(real, hourOffset, minuteOffset); },
                [] { drawTimeSentence(" Stelle die Zeiger auf ", targetHour, targetMinute); }});
      int key = pc::readKey();
      if (key == pc::key::Enter) {
        solved = judge();
        if (solved) common::selectWindow(kWholeScreen);
      } else if (key == pc::key::Esc) {
        pc::gfx::closeGraph();
        // An extended key arrives as 0 followed by its scan code, which the second readKey fetches
        // for moveHands. Any other key just leads to a redraw.
        return 0;
      } else if (key == 0) {
        moveHands(pc::readKey(), hourOffset, minuteOffset);
      }
    }
  }
}

}  // namespace clocks
