/*
 * Lets a learner type an hour and a minute and then runs the clock from there. clocksetMain
 * alternates between a text page, where readField fills typedHour and typedMinute, and the
 * graphics screen, where typedTime adds the minutes passed since startHour:startMinute. Enter goes
 * back to the text page, Esc ends, and another key redraws the screen and starts again from the
 * typed time.
 */
#include "clocks/clockset.h"

#include <string>

#include "clocks/text_page.h"
#include "common/graphics_start.h"
#include "common/window_table.h"
#include "platform/clock/clock.h"
#include "platform/graphics/graphics.h"
#include "platform/keyboard/keyboard.h"
#include "platform/keyboard/keys.h"
#include "platform/runtime/message.h"
#include "platform/text/console.h"

namespace clocks {

namespace {

// The prompts are 17 characters long from column 15, so they end at column 31 and the digits at 33
// stand clear of them.
constexpr int kFieldColumn = 33, kHourRow = 12, kMinuteRow = 14, kBoxWidth = 54;

// The last accepted values; they count as typed until new digits come.
std::int16_t typedHour = 0, typedMinute = 0;
// The real time at the latest redraw, from which typedTime counts.
int startHour = 0, startMinute = 0;

void showInputPage() {
  const std::string blank(kBoxWidth, ' ');
  clearTextPage();
  boxColours();
  for (int row : {4, 7, 10}) writeLine(row, blank);
  writeLine(5, "     Wir wollen die Uhr auf eine Zeit einstellen.     ");
  writeLine(6, std::string(kBoxWidth, '_'));
  writeLine(8, "     Bitte gib unten die Stunden und Minuten ein.     ");
  writeLine(9, "     (Beende jede Eingabe mit der <Enter>-Taste!)     ");
  pageColours();
  writeLine(kHourRow, " Stunde (0..11): ");
  writeLine(kMinuteRow, " Minute (0..59): ");
}

// Reads digits up to Enter into value until it lies within 0..largest. Only the first three
// digits count; Enter without a digit keeps the value from before.
void readField(int row, std::int16_t& value, int largest) {
  // Each digit is stored at once, so a rejected value stays in place: after 12 in the hour field,
  // a bare Enter still fails and the field is asked again.
  do {
    pc::con::gotoXY(kFieldColumn, row);
    pc::con::clearToEol();
    std::string typedText;
    for (int key = readCharacter(); key != pc::key::Enter; key = readCharacter()) {
      if (key < '0' || key > '9') continue;
      pc::con::write(std::string(1, static_cast<char>(key)));
      // Three digits keep the number at 999 or less, which fits the 16-bit value; further digits
      // are echoed but not counted.
      if (typedText.size() < 3) typedText += static_cast<char>(key);
      value = static_cast<std::int16_t>(std::stoi(typedText));
    }
  } while (value < 0 || value > largest);
}

void showSummary() {
  const std::string blank(kBoxWidth, ' ');
  boxColours();
  // Blanked first, because the sentence varies in length and does not fill the box.
  for (int row : {16, 17}) writeLine(row, blank);
  writeLine(17, "  Ich stelle also die Uhr auf " + std::to_string(typedHour) + " Uhr und " +
                    pc::counted(typedMinute, "Minute.", "Minuten."));
  for (int row : {18, 19, 20, 21}) writeLine(row, blank);
  writeLine(20, "               Weiter mit der Leertaste");
}

void drawKeyHelp() {
  pc::gfx::setColor(kHelpColour);
  common::smallText(5);
  textAt(0.45, 0.92, "<Enter> - Taste = Eine andere Zeit eingeben.");
  textAt(0.45, 0.955, "< ESC > - Taste =  E N D E");
}

}  // namespace

ClockTime typedTime(int hour, int minute, int fromHour, int fromMinute, const pc::Time& real) {
  constexpr int kDay = 24 * 60;
  // Adding a day before the remainder carries the count over midnight: from 23:50 to 0:10 the
  // difference is -1420, which becomes 20.
  const int passed = ((real.hour - fromHour) * 60 + real.minute - fromMinute + kDay) % kDay;
  // Typed 11:50 at 14:05, the clock at 16:20 has 135 minutes passed and 845 in all, so it shows
  // 2:05.
  const int minutes = hour * 60 + minute + passed;
  // On the dial after 11 comes 12 and after 12 comes 1; only a typed 0 shows 0, for its hour.
  const int shownHour = minutes < 60 ? 0 : (minutes / 60 - 1) % 12 + 1;
  return {static_cast<std::uint16_t>(shownHour), static_cast<std::uint16_t>(minutes % 60),
          static_cast<std::uint16_t>(real.second)};
}

int clocksetMain() {
  common::initWindows();
  for (;;) {
    showInputPage();
    readField(kHourRow, typedHour, 11);
    readField(kMinuteRow, typedMinute, 59);
    showSummary();
    waitForSpace();
    startClockGraphics("", true);
    for (;;) {
      drawClockScreen(drawKeyHelp);
      // Every redraw starts the clock from the typed time again.
      pc::Time start = pc::getTime();
      // Taken after the drawing, so the time spent on it does not move the clock on.
      startHour = start.hour;
      startMinute = start.minute;
      runClock({[](const pc::Time& real) {
                  return typedTime(typedHour, typedMinute, startHour, startMinute, real);
                },
                [] {
                  drawDigitalTime();
                  drawTimeSentence(" Die Uhr zeigt jetzt: ", clockFace.shown.hour,
                                   clockFace.shown.minute);
                }});
      int key = pc::readKey();
      if (key == pc::key::Enter || key == pc::key::Esc) {
        // Graphics must be closed on both paths, since Enter returns to the text-mode page. The
        // typed values stay and serve as defaults there.
        pc::gfx::closeGraph();
        if (key == pc::key::Esc) return 0;
        break;
      }
    }
  }
}

}  // namespace clocks
