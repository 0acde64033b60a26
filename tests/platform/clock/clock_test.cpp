#include "platform/clock/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/keyboard/keyboard.h"
#include "platform/runtime/host.h"
#include "tests/support/headless.h"

using testing_support::HeadlessOptions;
using testing_support::HeadlessSession;

TEST(ClockStart, ParsesAndRefusesMalformedStarts) {
  auto s = pc::Clock::parseStart("2024-02-29T23:59:59.95");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->hundredths, 95);
  for (const char* bad : {"", "2024-02-30T10:00:00", "2023-02-29T10:00:00", "2024-01-01 10:00:00",
                          "2024-01-01T24:00:00", "2024-01-01T10:00:00.5", "2024-01-01T10:00:00x",
                          "2024-13-01T10:00:00"})
    EXPECT_FALSE(pc::Clock::parseStart(bad)) << bad;
}

TEST(SimulatedClock, EachReadingAdvancesOneMillisecond) {
  pc::Clock c(*pc::Clock::parseStart("2024-03-04T10:00:00"));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(c.readTime().hundredths, 0);
  EXPECT_EQ(c.readTime().hundredths, 1);
  EXPECT_EQ(c.elapsedMs(), 11);
  EXPECT_EQ(c.peekTime().hundredths, 1);
  EXPECT_EQ(c.elapsedMs(), 11);
}

TEST(SimulatedClock, DateRollsOverAtMidnightWithWeekday) {
  pc::Clock c(*pc::Clock::parseStart("2024-12-31T23:59:59.99"));
  pc::Date d = c.date();
  EXPECT_EQ(d.weekday, 2);  // a Tuesday
  c.advance(10);
  d = c.date();
  EXPECT_EQ(d.year, 2025);
  EXPECT_EQ(d.month, 1);
  EXPECT_EQ(d.day, 1);
  EXPECT_EQ(d.weekday, 3);
  EXPECT_EQ(c.peekTime(), (pc::Time{0, 0, 0, 0}));
}

TEST(SimulatedClock, DelayMovesTheClockWithoutSleeping) {
  HeadlessSession s(HeadlessOptions{.clock = "2024-03-04T10:00:00"});
  pc::delay(2000);
  pc::delay(15);
  EXPECT_EQ(pc::getTime(), (pc::Time{10, 0, 2, 1}));
  pc::sound(500);  // tones take no time
  pc::noSound();
  EXPECT_EQ(s.host().clock().elapsedMs(), 2016);
}

TEST(SimulatedClock, WaitForClockChangeLandsOnTheNextHundredth) {
  HeadlessSession s(HeadlessOptions{.clock = "2024-03-04T10:00:00"});
  pc::Time t = pc::getTime();  // at 0 ms
  pc::waitForClockChange(t);
  EXPECT_EQ(s.host().clock().elapsedMs(), 10);
  EXPECT_EQ(pc::getTime().hundredths, 1);
}

TEST(RealClock, ReadsTheOperatingSystemTime) {
  pc::Clock c;
  EXPECT_FALSE(c.simulated());
  pc::Date d = c.date();
  EXPECT_GE(d.year, 2024);
  pc::Time t = c.readTime();
  EXPECT_LT(t.hour, 24);
  EXPECT_LT(t.hundredths, 100);
}

// A running clock tests for a key over and over; each test that finds none rests until the
// clock has moved on, so no pass is spent on a picture that cannot have changed.
TEST(RealClock, AKeyTestThatFindsNoKeyRestsUntilTheNextHundredth) {
  HeadlessSession s(HeadlessOptions{.clock = "", .keys = "{wait 60000}x"});
  for (int i = 0; i < 30; ++i) {
    const pc::Time before = s.host().clock().peekTime();
    ASSERT_FALSE(pc::keyPressed());
    EXPECT_NE(s.host().clock().peekTime(), before) << "test " << i;
  }
}

// Waits run to deadlines so that drawing between them does not lengthen a series; but after a
// stall (the machine busy, the program held up) the next wait is a whole one again, and no
// later wait is skipped to catch up the time lost.
TEST(RealClock, AfterAStallEveryWaitLastsItsTimeAgain) {
  HeadlessSession s(HeadlessOptions{.clock = "", .keys = "{wait 60000}x"});
  pc::Host& h = s.host();
  h.waitFor(10);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the stall
  const std::int64_t start = h.clock().elapsedMs();
  h.waitFor(40);
  EXPECT_GE(h.clock().elapsedMs() - start, 40) << "the first wait after the stall";
  h.waitFor(40);
  h.waitFor(40);
  EXPECT_GE(h.clock().elapsedMs() - start, 120) << "the series after the stall";
}
