#include "clocks/clock_face.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "clocks/clockhands.h"
#include "clocks/clockread.h"
#include "clocks/clockset.h"
#include "common/graphics_start.h"
#include "common/window_table.h"
#include "platform/graphics/graphics.h"
#include "platform/keyboard/keys.h"
#include "tests/support/headless.h"

using clocks::ClockTime;
using clocks::Point;

namespace {

std::uint16_t word(int v) { return static_cast<std::uint16_t>(v); }

// A headless screen with the clock of clockread drawn, its hands at the centre.
class ClockScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(pc::gfx::initGraph(error)) << error;
    common::initWindows();
    clocks::startClockGraphics("", true);
    clocks::drawClockScreen([] {});
  }
  // As the update loop does: on the whole screen.
  void drawHands() {
    common::selectWindow(clocks::kWholeScreen);
    clocks::drawHands();
  }
  int pixel(Point p) {
    common::selectWindow(clocks::kWholeScreen);
    return pc::gfx::getPixel(p.x, p.y);
  }
  testing_support::HeadlessSession session_;
};

}  // namespace

TEST(NormaliseClockTime, BringsShiftedTimesBackOntoTheDial) {
  struct Case {
    int hour, minute, wantHour, wantMinute;
  } cases[] = {
      {5, 30, 5, 30},     // on the dial already
      {0, -5, 11, 55},    // borrowing from hour 0 gives 11
      {11, 65, 12, 5},    // carrying into 12, which the hands show as 12 o'clock
      {-12, 0, 12, 0},    // the remainder of -12 is 0: 12
      {-1, 0, 11, 0},     //
      {-13, 10, 11, 10},  //
      {12, 0, 0, 0},      //
      {27, 0, 3, 0},      //
      {3, 130, 4, 10},    // one hour carried, however many the minutes hold
      {3, -60, 2, 60},    // the remainder of -60 is 0: minute 60
      {4, 60, 5, 0},      //
  };
  for (const auto& c : cases) {
    std::uint16_t hour = word(c.hour), minute = word(c.minute);
    clocks::normaliseClockTime(hour, minute);
    EXPECT_EQ(hour, c.wantHour) << c.hour << ":" << c.minute;
    EXPECT_EQ(minute, c.wantMinute) << c.hour << ":" << c.minute;
  }
}

TEST(TwoDigitText, PutsAZeroInFrontOfOneDigitOnly) {
  struct Case {
    std::uint16_t value;
    const char* text;
  } cases[] = {{0, "00"},  {7, "07"},    {9, "09"},       {12, "12"},
               {59, "59"}, {100, "100"}, {65535, "65535"}};
  for (const auto& c : cases) EXPECT_EQ(clocks::twoDigitText(c.value), c.text) << c.value;
}

TEST_F(ClockScreen, GeometryFollowsTheScreenSize) {
  const clocks::ClockFace& f = clocks::clockFace;
  // 640 x 480 with square pixels: MaxX 639, MaxY 479.
  EXPECT_EQ(f.centreX, 319);
  EXPECT_EQ(f.centreY, 4 * 49);
  EXPECT_EQ(f.dialRadiusY, 159);
  EXPECT_EQ(f.dialRadiusX, 159);
  EXPECT_EQ(f.handLength, 17 * 7);
  EXPECT_EQ(f.hourHandEnd, (Point{319, 196}));
  EXPECT_EQ(f.secondHandEnd, (Point{319, 196}));
}

TEST_F(ClockScreen, HandsPointWhereTheTimeSays) {
  const clocks::ClockFace& f = clocks::clockFace;
  // The hour hand is 0.6 of 119 pixels long, 71.4 rounded to 71.
  struct Case {
    int hour, minute, second;
    Point hourEnd, minuteEnd, secondEnd;
  } cases[] = {
      {12, 0, 0, {319, 125}, {319, 77}, {319, 77}},
      {0, 0, 0, {319, 125}, {319, 77}, {319, 77}},      // 0 o'clock is 12 o'clock
      {3, 0, 15, {390, 196}, {319, 77}, {438, 196}},    // right, up, right
      {6, 30, 45, {301, 265}, {319, 315}, {200, 196}},  // 195 degrees: 71.4 sin, cos
  };
  for (const auto& c : cases) {
    clocks::placeHands(word(c.hour), word(c.minute), word(c.second));
    EXPECT_EQ(f.hourHandEnd, c.hourEnd) << c.hour << ":" << c.minute;
    EXPECT_EQ(f.minuteHandEnd, c.minuteEnd) << c.hour << ":" << c.minute;
    EXPECT_EQ(f.secondHandEnd, c.secondEnd) << c.hour << ":" << c.minute;
  }
}

TEST_F(ClockScreen, HandsAreDrawnInTheirColoursAndErasedWithTheFace) {
  clocks::ClockFace& f = clocks::clockFace;
  f.shown = {3, 0, 15};
  f.lastMinute = 0;
  f.lastSecond = 15;
  clocks::placeHands(3, 0, 15);
  drawHands();
  // Colour 22 is shown as 22 mod 16, the dial's brown.
  EXPECT_EQ(pixel({370, 195}), 22 % 16);  // hour hand, towards 3, beside the second hand
  EXPECT_EQ(pixel({319, 100}), 22 % 16);  // minute hand, towards 12
  EXPECT_EQ(pixel({430, 196}), 14);       // second hand beyond the hour hand's end
  f.shown.second = 16;                    // a new second erases the second hand only
  drawHands();
  EXPECT_EQ(pixel({430, 196}), clocks::kFaceColour);
  EXPECT_EQ(pixel({319, 100}), 22 % 16);
  f.shown.minute = 1;  // a new minute erases the other two
  drawHands();
  EXPECT_EQ(pixel({370, 195}), clocks::kFaceColour);
  EXPECT_EQ(pixel({319, 100}), clocks::kFaceColour);
}

TEST_F(ClockScreen, DialHasItsMarksNumbersAndFace) {
  EXPECT_EQ(pixel({319, 196 - 150}), clocks::kDialColour);  // the mark at 12, inside the rim
  EXPECT_EQ(pixel({319 + 150, 196}), clocks::kDialColour);  // the mark at 3
  EXPECT_EQ(pixel({319 + 60, 196 + 60}), clocks::kFaceColour);
  EXPECT_EQ(pixel({5, 5}), clocks::kBackground);
  EXPECT_EQ(pixel({static_cast<std::int16_t>(common::fractionX(0.1)),
                   static_cast<std::int16_t>(common::fractionY(0.95))}),
            clocks::kDialColour);  // the readout window
}

namespace {
struct Box {
  int left = 640, top = 480, right = -1, bottom = -1;  // inclusive
  void add(int x, int y) {
    left = std::min(left, x), top = std::min(top, y);
    right = std::max(right, x), bottom = std::max(bottom, y);
  }
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};
}  // namespace

// Each number whole: as large as the same text drawn alone in the middle of the screen. The
// 3, 6 and 9 stand where the rim puts them; the 12, which the rim puts partly above the
// screen, comes down to the top row and no further.
TEST_F(ClockScreen, EveryNumberLiesWhollyInsideThePicture) {
  const clocks::ClockFace& f = clocks::clockFace;
  common::selectWindow(clocks::kWholeScreen);
  // The face's yellow, by the quarter of the dial it lies in.
  std::map<int, Box> inFace;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      if (pc::gfx::getPixel(x, y) != clocks::kTextColour) continue;
      const int dx = x - f.centreX, dy = y - f.centreY;
      const int number = std::abs(dx) > std::abs(dy) ? (dx > 0 ? 3 : 9) : (dy > 0 ? 6 : 12);
      inFace[number].add(x, y);
    }
  ASSERT_EQ(inFace.size(), 4u);
  common::triplexText(4);
  for (int k = 1; k <= 4; ++k) {
    const std::string text = std::to_string(3 * k);
    pc::gfx::clearDevice();
    pc::gfx::setColor(clocks::kTextColour);
    pc::gfx::outTextXY(300, 200, text);
    Box alone;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        if (pc::gfx::getPixel(x, y) == clocks::kTextColour) alone.add(x, y);
    const Box& b = inFace[3 * k];
    EXPECT_EQ(b.width(), alone.width()) << text;
    EXPECT_EQ(b.height(), alone.height()) << text;
    // Where the rim puts the number's cell: 8/7 of the radii out, less 12 and 19 pixels.
    const double theta = k * std::numbers::pi / 2;
    const int cellX =
        f.centreX + static_cast<int>(std::lround(8.0 / 7 * f.dialRadiusX * std::sin(theta))) - 12;
    const int cellY =
        f.centreY - static_cast<int>(std::lround(8.0 / 7 * f.dialRadiusY * std::cos(theta))) - 19;
    EXPECT_EQ(b.left, cellX + alone.left - 300) << text;
    EXPECT_EQ(b.top, std::max(0, cellY + alone.top - 200)) << text;
  }
  EXPECT_EQ(inFace[12].top, 0);  // the rim's place lies above the screen
}

// With the real clock the update loop rests until the next whole second once the hands
// stand, instead of waking every hundredth: a few passes a second, and every second shown.
TEST(ClockLoop, WakesOnlyWhenThePictureChanges) {
  testing_support::HeadlessOptions options;
  options.clock = "";  // the real clock
  options.keys = "{wait 2500}x";
  testing_support::HeadlessSession session(options);
  std::string error;
  ASSERT_TRUE(pc::gfx::initGraph(error)) << error;
  common::initWindows();
  clocks::startClockGraphics("", true);
  clocks::drawClockScreen([] {});
  int passes = 0;
  std::vector<int> seconds;
  clocks::runClock({[&](const pc::Time& t) {
                      ++passes;
                      if (seconds.empty() || seconds.back() != t.second)
                        seconds.push_back(t.second);
                      return ClockTime{word(t.hour), word(t.minute), word(t.second)};
                    },
                    [] {}});
  // Two passes for each new second (erasing, then drawing the hands) and the first ones;
  // a loop waking every hundredth makes about 250.
  EXPECT_LE(passes, 2 * 4 + 3);
  ASSERT_GE(seconds.size(), 2u);
  for (std::size_t i = 1; i < seconds.size(); ++i)
    EXPECT_EQ(seconds[i], (seconds[i - 1] + 1) % 60) << "a second left out";
}

TEST(ClockhandsTime, ShiftsTheRealTimeOnTheDial) {
  struct Case {
    pc::Time real;
    int hourOffset, minuteOffset;
    ClockTime shown;
  } cases[] = {
      {{12, 10, 7}, 0, -15, {11, 55, 7}},  // F5 three times at 12:10
      {{12, 10, 0}, 0, 0, {0, 10, 0}},     // hours count from 0 to 11
      {{23, 58, 0}, -12, 5, {12, 3, 0}},  {{9, 30, 0}, 3, 30, {1, 0, 0}},
      {{9, 30, 0}, -10, 0, {11, 30, 0}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(clocks::handsTime(c.real, static_cast<std::int16_t>(c.hourOffset),
                                static_cast<std::int16_t>(c.minuteOffset)),
              c.shown)
        << c.real.hour << ":" << c.real.minute << " " << c.hourOffset << " " << c.minuteOffset;
}

namespace {

// Minutes after 12 o'clock on the dial.
int dialMinutes(int hour, int minute) { return (hour % 12 * 60 + minute) % 720; }

}  // namespace

TEST(ClockhandsTime, RunsOnMinuteByMinuteShiftedByExactlyTheStepsPressed) {
  const int f1 = pc::scan::F1, f2 = f1 + 1, f5 = f1 + 4, f6 = f1 + 5, f7 = f1 + 6, f8 = f1 + 7;
  const std::map<int, int> stepOf = {{f1, -60}, {f2, 60}, {f5, -5}, {f6, 5}, {f7, -1}, {f8, 1}};
  struct Case {
    pc::Time start;
    std::vector<std::pair<int, int>> presses;  // scan code, times
    int hour, minute;                          // shown after the presses
  } cases[] = {
      {{10, 52, 30}, {{f6, 13}}, 11, 57},  // then 11:58, 11:59, 12:00 (once 11:00)
      {{10, 10, 0}, {{f6, 21}}, 11, 55},
      {{10, 10, 0}, {{f6, 22}}, 12, 0},  // once 11:00
      {{12, 10, 0}, {{f5, 3}}, 11, 55},
      {{0, 30, 0}, {{f7, 95}, {f1, 14}}, 8, 55},
      {{23, 40, 0}, {{f2, 30}, {f8, 200}, {f5, 1}}, 8, 55},
  };
  for (const auto& c : cases) {
    std::int16_t hourOffset = 0, minuteOffset = 0;
    int shown = dialMinutes(c.start.hour, c.start.minute);
    for (const auto& [scan, times] : c.presses) {
      for (int n = 0; n < times; ++n) {
        clocks::moveHands(scan, hourOffset, minuteOffset);
        const ClockTime t = clocks::handsTime(c.start, hourOffset, minuteOffset);
        shown = (shown + stepOf.at(scan) + 720) % 720;
        ASSERT_EQ(dialMinutes(t.hour, t.minute), shown) << "press " << n + 1 << " of " << scan;
      }
    }
    ASSERT_EQ(shown, dialMinutes(c.hour, c.minute));
    // Two hours of the real clock, across the hour, noon or midnight.
    for (int passed = 1; passed <= 120; ++passed) {
      const int real = (c.start.hour * 60 + c.start.minute + passed) % 1440;
      const pc::Time now{real / 60, real % 60, c.start.second};
      const ClockTime t = clocks::handsTime(now, hourOffset, minuteOffset);
      shown = (shown + 1) % 720;
      ASSERT_EQ(dialMinutes(t.hour, t.minute), shown)
          << "at " << now.hour << ":" << now.minute << " after " << c.start.hour << ":"
          << c.start.minute;
      EXPECT_LE(t.hour, 12);
      EXPECT_LE(t.minute, 59);
    }
  }
}

TEST(ClockhandsTime, OtherScanCodesLeaveTheOffsetsAlone) {
  std::int16_t hourOffset = 3, minuteOffset = 25;
  for (int scan : {pc::scan::F1 + 2, pc::scan::F1 + 3, pc::scan::F10, pc::scan::Up, 0})
    clocks::moveHands(scan, hourOffset, minuteOffset);
  EXPECT_EQ(hourOffset, 3);
  EXPECT_EQ(minuteOffset, 25);
}

TEST(ClockhandsJudge, ComparesMinutesAfterTwelve) {
  using clocks::Verdict;
  struct Case {
    ClockTime shown;
    int targetHour, targetMinute;
    Verdict verdict;
  } cases[] = {
      {{12, 5, 0}, 11, 50, Verdict::TooEarly},  // 5 minutes against 710
      {{11, 55, 0}, 11, 50, Verdict::TooLate}, {{11, 50, 30}, 11, 50, Verdict::Right},
      {{0, 30, 0}, 1, 1, Verdict::TooEarly},   {{3, 25, 0}, 3, 24, Verdict::TooLate},
  };
  for (const auto& c : cases)
    EXPECT_EQ(clocks::judgeSetting(c.shown, c.targetHour, c.targetMinute), c.verdict)
        << c.shown.hour << ":" << c.shown.minute;
  EXPECT_EQ(clocks::verdictText(Verdict::TooLate), "Das ist zu sp\x84t.");
  EXPECT_EQ(clocks::verdictText(Verdict::TooEarly), "Das ist zu fr\x81h.");
  EXPECT_EQ(clocks::verdictText(Verdict::Right), "Das ist richtig.");
}

TEST(ClocksetTime, RunsOnFromTheTypedTime) {
  struct Case {
    int typedHour, typedMinute, startHour, startMinute;
    pc::Time real;
    ClockTime shown;
  } cases[] = {
      {11, 0, 10, 30, {11, 10, 4}, {11, 40, 4}},
      {11, 50, 10, 0, {10, 15, 0}, {12, 5, 0}},
      {5, 0, 10, 59, {11, 0, 0}, {5, 1, 0}},    // the real minute went round the hour
      {0, 50, 23, 50, {0, 15, 0}, {1, 15, 0}},  // and the real day went round
      {0, 0, 8, 0, {8, 0, 59}, {0, 0, 59}},
      // On the 12-hour dial after 11 comes 12, after 12 comes 1; a typed 0 stays 0 for its hour.
      {11, 59, 10, 0, {10, 59, 0}, {12, 58, 0}},
      {11, 59, 10, 0, {11, 0, 0}, {12, 59, 0}},  // once 00:59
      {11, 59, 10, 0, {11, 1, 0}, {1, 0, 0}},
      {11, 59, 10, 0, {23, 0, 0}, {12, 59, 0}},
      {0, 58, 10, 0, {10, 1, 0}, {0, 59, 0}},
      {0, 58, 10, 0, {10, 2, 0}, {1, 0, 0}},
      {0, 30, 10, 0, {22, 0, 0}, {12, 30, 0}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(clocks::typedTime(c.typedHour, c.typedMinute, c.startHour, c.startMinute, c.real),
              c.shown)
        << c.typedHour << ":" << c.typedMinute;
}

TEST(ClockreadTime, ShiftsTheRealTimeWithinTheDay) {
  struct Case {
    pc::Time real;
    int hourOffset, minuteOffset;
    ClockTime shown;
  } cases[] = {
      {{13, 5, 9}, 0, 0, {13, 5, 9}},
      {{23, 50, 0}, 1, 15, {1, 5, 0}},  // 24 becomes 0, then the minute carries
      {{22, 50, 0}, 1, 15, {0, 5, 0}},  // the carry into 24 o'clock gives 0 o'clock
      {{22, 10, 0}, 1, 15, {23, 25, 0}},
      {{0, 0, 0}, 23, 59, {23, 59, 0}},
      {{12, 59, 0}, 11, 1, {0, 0, 0}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(clocks::readTime(c.real, c.hourOffset, c.minuteOffset), c.shown)
        << c.real.hour << ":" << c.real.minute << " " << c.hourOffset << " " << c.minuteOffset;
}

TEST(ClockreadShifts, StayInTheirRangesAndRepeatInEveryRun) {
  clocks::ShiftSequence first, second;
  bool hourEnds[2] = {false, false}, minuteEnds[2] = {false, false};
  for (int n = 0; n < 5000; ++n) {
    auto a = first.next(), b = second.next();
    ASSERT_EQ(a.hours, b.hours);
    ASSERT_EQ(a.minutes, b.minutes);
    ASSERT_GE(a.hours, 1);
    ASSERT_LE(a.hours, 23);
    ASSERT_GE(a.minutes, 1);
    ASSERT_LE(a.minutes, 59);
    hourEnds[0] |= a.hours == 1;
    hourEnds[1] |= a.hours == 23;
    minuteEnds[0] |= a.minutes == 1;
    minuteEnds[1] |= a.minutes == 59;
  }
  EXPECT_TRUE(hourEnds[0] && hourEnds[1] && minuteEnds[0] && minuteEnds[1]);
}
