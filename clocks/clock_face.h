#pragma once
// The analogue clock of the three clock programs: dial, hands that follow a shown time, the
// ticking update loop and the digital readout.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/clock/clock.h"

namespace clocks {

// Screen colours of the clock screen.
inline constexpr int kBackground = 12, kDialColour = 6, kFaceColour = 7, kTextColour = 14,
                     kHelpColour = 15;
// The hour and minute hands are drawn with this value, passed to the library unchanged.
inline constexpr int kHandColour = 22;
inline constexpr int kTickHz = 999;

// Window 1 holds clockhands' key help and verdicts, or the digital readout of the others.
inline constexpr int kWholeScreen = 0, kInfoWindow = 1, kSentenceWindow = 2;

struct Point {
  std::int16_t x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

// A time as the hands show it; values are 16-bit words, as the programs compute them.
struct ClockTime {
  std::uint16_t hour = 0, minute = 0, second = 0;
  bool operator==(const ClockTime&) const = default;
};

struct ClockFace {
  // Geometry, recomputed by every drawClockScreen.
  std::int16_t centreX = 0, centreY = 0, dialRadiusX = 0, dialRadiusY = 0, handLength = 0;
  double aspectRatio = 1.0;
  Point hourHandEnd, minuteHandEnd, secondHandEnd;
  // The time the hands show, and the minute and second of the previous pass.
  ClockTime shown;
  std::uint16_t lastMinute = 0, lastSecond = 0;
  // clockset and clockread keep a digital readout in window 1.
  bool hasReadout = false;
};

extern ClockFace clockFace;

// Opens graphics, loads the stroked fonts from driverDirectory (empty: the current
// directory, else the font folder installed with the program) and defines windows 0 to 2.
// Ends the program with exit code 1 and one line on standard error when no screen opens.
void startClockGraphics(const std::string& driverDirectory, bool withReadout);
// The directory the fonts are loaded from for driverDirectory.
std::string fontDirectory(const std::string& driverDirectory);

// Clears the screen, lets the program draw its key help, draws the dial, puts the hands
// to the centre and clears window 1.
void drawClockScreen(const std::function<void()>& drawKeyHelp);
void placeHands(std::uint16_t hour, std::uint16_t minute, std::uint16_t second);
// Draws the hands in their colours, or erases those whose time changed (with the tick).
void drawHands();

// Brings a shifted 12-hour time back onto the dial; words above 50000 are negative numbers.
void normaliseClockTime(std::uint16_t& hour, std::uint16_t& minute);
// Decimal, with a 0 in front of a single digit.
std::string twoDigitText(std::uint16_t value);
// The shown time as "hh : mm : ss" in window 1.
void drawDigitalTime();
// lead + the words of hour + " Uhr und " + the words of minute + " Minuten." in window 2;
// minute 1 ends in " Uhr und eine Minute.".
void drawTimeSentence(std::string_view lead, int hour, int minute);

// The program's two steps of the update loop: the shown time from the real one, and its texts.
struct ClockSteps {
  std::function<ClockTime(const pc::Time& real)> shownTime;
  std::function<void()> drawTexts;
};
// Runs the clock until a key is waiting.
void runClock(const ClockSteps& steps);

// Draws text at a fraction of the screen size, relative to the current window.
void textAt(double fx, double fy, std::string_view text);

}  // namespace clocks
