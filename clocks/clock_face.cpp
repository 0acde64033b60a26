#include "clocks/clock_face.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <system_error>

#include "clocks/number_words.h"
#include "common/graphics_start.h"
#include "common/window_table.h"
#include "platform/graphics/graphics.h"
#include "platform/keyboard/keyboard.h"
#include "platform/runtime/host.h"
#include "platform/sound/sound.h"

namespace clocks {

ClockFace clockFace;

namespace gfx = pc::gfx;
using common::clearWindow;
using common::defineWindow;
using common::fractionX;
using common::fractionY;
using common::selectWindow;

namespace {

constexpr std::uint16_t kNegative = 50000;  // words from here on stand for negative numbers

std::int16_t rounded(double v) { return static_cast<std::int16_t>(std::lround(v)); }

// The point at angle theta (clockwise from 12) on the ellipse with radii scaled by f.
Point onDial(double theta, double f) {
  const ClockFace& c = clockFace;
  return {static_cast<std::int16_t>(c.centreX + rounded(f * (c.dialRadiusX * std::sin(theta)))),
          static_cast<std::int16_t>(c.centreY - rounded(f * (c.dialRadiusY * std::cos(theta))))};
}

void lineTo(Point from, Point to) { gfx::line(from.x, from.y, to.x, to.y); }

void drawDial() {
  const ClockFace& c = clockFace;
  gfx::setColor(kDialColour);
  gfx::setLineStyle(gfx::kSolidLine, 0, gfx::kNormWidth);
  gfx::setFillStyle(gfx::kSolidFill, kFaceColour);
  gfx::fillEllipse(c.centreX, c.centreY, c.dialRadiusX, c.dialRadiusY);

  gfx::setLineStyle(gfx::kSolidLine, 0, gfx::kThickWidth);
  for (int k = 0; k < 12; ++k) {
    double theta = k * std::numbers::pi / 6;
    lineTo(onDial(theta, 7.0 / 8), onDial(theta, 1.0));
  }

  gfx::setColor(kTextColour);
  common::triplexText(4);
  for (int k = 1; k <= 4; ++k) {
    Point p = onDial(k * std::numbers::pi / 2, 8.0 / 7);
    const std::string number = std::to_string(3 * k);
    // Just outside the rim the 12 would reach above the screen: it comes down as far as
    // its strokes would be cut off.
    const int y = std::max(p.y - gfx::getMaxY() / 25, -gfx::textInkTop(number));
    gfx::outTextXY(p.x - gfx::getMaxX() / 50, y, number);
  }

  gfx::setColor(kDialColour);
  gfx::setLineStyle(gfx::kSolidLine, 0, gfx::kNormWidth);
  for (int k = 0; k < 60; ++k) {
    double theta = k * std::numbers::pi / 30;
    lineTo(onDial(theta, 17.0 / 18), onDial(theta, 1.0));
  }
}

// The end of a hand of factor times handLength at angle theta; the vertical part is scaled
// by the aspect ratio so that the hand keeps its length on screens with non-square pixels.
Point handEnd(double theta, double factor) {
  const ClockFace& c = clockFace;
  return {static_cast<std::int16_t>(c.centreX + rounded(c.handLength * (factor * std::sin(theta)))),
          static_cast<std::int16_t>(
              c.centreY - rounded(c.handLength * (factor * std::cos(theta)) * c.aspectRatio))};
}

// The geometry from the screen size and aspect ratio.
void computeGeometry() {
  ClockFace& c = clockFace;
  int xasp = 0, yasp = 0;
  gfx::getAspectRatio(xasp, yasp);
  c.centreX = static_cast<std::int16_t>(gfx::getMaxX() / 2);
  c.centreY = static_cast<std::int16_t>(gfx::getMaxY() / 100 * 49);
  c.aspectRatio = static_cast<double>(xasp) / yasp;
  c.dialRadiusY = static_cast<std::int16_t>(gfx::getMaxY() / 3);
  c.dialRadiusX = rounded(c.dialRadiusY / c.aspectRatio);
}

bool hasFonts(const std::filesystem::path& dir) {
  std::error_code ec;
  return std::filesystem::is_regular_file(dir / "triplex.jhf", ec);
}

}  // namespace

std::string fontDirectory(const std::string& driverDirectory) {
  if (!driverDirectory.empty() || hasFonts(".")) return driverDirectory;
  // Started from elsewhere: the fonts installed next to the program, or in its data folder.
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return driverDirectory;
  for (const auto& dir : {exe.parent_path(), exe.parent_path() / "../share/wobbel/fonts"})
    if (hasFonts(dir)) return dir.lexically_normal().string();
  return driverDirectory;
}

void startClockGraphics(const std::string& driverDirectory, bool withReadout) {
  // The fonts are read once per run; clockset opens graphics again for every typed time.
  static bool fontsLoaded = false;
  if (!fontsLoaded) {
    gfx::loadFonts(fontDirectory(driverDirectory));
    fontsLoaded = true;
  }
  std::string error;
  if (!gfx::initGraph(error)) {
    std::fprintf(stderr, "%s: %s\n", pc::host().program().name.c_str(), error.c_str());
    pc::exitProgram(1);
  }
  clockFace.hasReadout = withReadout;
  defineWindow(kWholeScreen, 0, 0, gfx::getMaxX(), gfx::getMaxY());
  if (withReadout)
    defineWindow(kInfoWindow, fractionX(0.01), fractionY(0.91), fractionX(0.30), fractionY(0.99));
  else
    defineWindow(kInfoWindow, fractionX(0.66), fractionY(0.92), fractionX(0.95), fractionY(0.99));
  defineWindow(kSentenceWindow, 0, fractionY(0.85), gfx::getMaxX(), fractionY(0.90));
}

void drawClockScreen(const std::function<void()>& drawKeyHelp) {
  clearWindow(kWholeScreen, kBackground);
  drawKeyHelp();
  computeGeometry();
  drawDial();
  ClockFace& c = clockFace;
  c.handLength = static_cast<std::int16_t>(c.dialRadiusX / 9 * 7);
  c.hourHandEnd = c.minuteHandEnd = c.secondHandEnd = Point{c.centreX, c.centreY};
  clearWindow(kInfoWindow, kDialColour);
}

void placeHands(std::uint16_t hour, std::uint16_t minute, std::uint16_t second) {
  constexpr double pi = std::numbers::pi;
  clockFace.hourHandEnd = handEnd((hour + minute / 60.0) * pi / 6, 0.6);
  clockFace.minuteHandEnd = handEnd(minute * pi / 30, 1.0);
  clockFace.secondHandEnd = handEnd(second * pi / 30, 1.0);
}

void drawHands() {
  const ClockFace& c = clockFace;
  Point centre{c.centreX, c.centreY};
  gfx::setColor(c.shown.minute == c.lastMinute ? kHandColour : kFaceColour);
  gfx::setLineStyle(gfx::kSolidLine, 0, gfx::kThickWidth);
  lineTo(centre, c.hourHandEnd);
  lineTo(centre, c.minuteHandEnd);
  if (c.shown.second != c.lastSecond) pc::sound(kTickHz);
  gfx::setColor(c.shown.second == c.lastSecond ? kTextColour : kFaceColour);
  gfx::setLineStyle(gfx::kSolidLine, 0, gfx::kNormWidth);
  lineTo(centre, c.secondHandEnd);
}

void normaliseClockTime(std::uint16_t& hour, std::uint16_t& minute) {
  auto word = [](int v) { return static_cast<std::uint16_t>(v); };
  auto signedValue = [](std::uint16_t w) { return static_cast<int>(static_cast<std::int16_t>(w)); };
  if (hour >= 12 && hour < kNegative) hour = word(hour % 12);
  // The remainder of a negative number is negative or zero: -1 gives 11, -12 gives 12.
  if (hour >= kNegative) hour = word(12 + signedValue(hour) % 12);
  if (minute >= 60 && minute < kNegative) {
    minute = word(minute % 60);
    hour = word(hour + 1);
  }
  if (minute >= kNegative) {
    minute = word(60 + signedValue(minute) % 60);
    hour = hour == 0 ? word(11) : word(hour - 1);
  }
}

std::string twoDigitText(std::uint16_t value) {
  std::string text(value < 10 ? 1 : 0, '0');
  return text += std::to_string(value);
}

void drawDigitalTime() {
  const ClockTime& t = clockFace.shown;
  selectWindow(kInfoWindow);
  gfx::setColor(kTextColour);
  common::triplexText(4);
  gfx::outTextXY(
      fractionX(0.005), 0,
      twoDigitText(t.hour) + " : " + twoDigitText(t.minute) + " : " + twoDigitText(t.second));
}

void drawTimeSentence(std::string_view lead, int hour, int minute) {
  selectWindow(kSentenceWindow);
  gfx::moveTo(0, 0);
  gfx::setColor(kTextColour);
  common::smallText(6);
  gfx::outText(lead);
  drawNumberWords(std::to_string(hour));
  gfx::outText(" Uhr und ");
  // The number word of 1 is "ein"; the sentence needs the article.
  if (minute == 1) {
    gfx::outText("eine");
    gfx::outText(" Minute.");
    return;
  }
  drawNumberWords(std::to_string(minute));
  gfx::outText(" Minuten.");
}

void runClock(const ClockSteps& steps) {
  ClockFace& c = clockFace;
  // Drawing again what already stands on the screen changes no pixel, and it is nearly all
  // the work of a pass: the hands are drawn when they have moved or an erased hand has cut
  // them, the texts when their window has been cleared under them.
  bool handsStand = false, textsStand = false;
  do {
    selectWindow(kWholeScreen);
    if (!handsStand) drawHands();
    c.shown = steps.shownTime(pc::getTime());
    bool newMinute = c.shown.minute != c.lastMinute, newSecond = c.shown.second != c.lastSecond;
    if (newMinute || newSecond) drawHands();
    if (newMinute) clearWindow(kSentenceWindow, kDialColour);
    if (c.hasReadout && newSecond) clearWindow(kInfoWindow, kDialColour);
    textsStand = textsStand && !newMinute && !(c.hasReadout && newSecond);
    c.lastSecond = c.shown.second;
    c.lastMinute = c.shown.minute;
    // The tick lasts from the erasing of the second hand to here; the speaker keeps it audible.
    if (newSecond) pc::noSound();
    if (!textsStand) steps.drawTexts();
    textsStand = true;
    const ClockFace before = c;
    placeHands(c.shown.hour, c.shown.minute, c.shown.second);
    handsStand = !newMinute && !newSecond && c.hourHandEnd == before.hourHandEnd &&
                 c.minuteHandEnd == before.minuteHandEnd && c.secondHandEnd == before.secondHandEnd;
    // Hands placed anew are drawn at once, in the same frame as their erasing; once they
    // stand, nothing changes before the next whole second.
  } while (!(handsStand ? pc::keyPressedBeforeNextSecond() : pc::keyPressedWithoutRest()));
}

void textAt(double fx, double fy, std::string_view text) {
  gfx::outTextXY(fractionX(fx), fractionY(fy), text);
}

}  // namespace clocks
