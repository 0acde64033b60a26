/*
 * Tells the date and time from one of two sources: the operating system, or a count of
 * milliseconds from a given start. Dates pass through day numbers counted from 1970-01-01, so
 * midnight, month ends and leap years come out of two conversions that undo each other. The
 * simulated count moves only through readTime and advance. The free functions at the end work on
 * the host's clock.
 */
#include "platform/clock/clock.h"

#include <cctype>
#include <chrono>
#include <ctime>

#include "platform/clock/scan_numbers.h"
#include "platform/runtime/host.h"
#include "platform/trace/trace.h"

namespace pc {

namespace {
// Days from 1970-01-01 for a civil date, and back (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
  // The year is counted from March, so that the leap day is its last day and the months before it
  // follow one formula.
  y -= m <= 2;
  // Division truncates towards zero, so negative years are shifted first to round down: year -1
  // falls in era -1 with yoe 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy =
      (153 * static_cast<unsigned>(m + (m > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(d) - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

Date civilFromDays(std::int64_t z) {
  Date out;
  // z % 7 lies from -6 to 6, and adding 11 keeps the sum positive: day 0 gives 4, day -1 gives 3.
  out.weekday = static_cast<int>(((z % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  out.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  out.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  out.year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (out.month <= 2));
  return out;
}

std::int64_t realNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

Time timeOfDay(std::int64_t msOfDay) {
  Time t;
  t.hour = static_cast<int>(msOfDay / 3600000);
  t.minute = static_cast<int>(msOfDay / 60000 % 60);
  t.second = static_cast<int>(msOfDay / 1000 % 60);
  t.hundredths = static_cast<int>(msOfDay / 10 % 100);
  return t;
}

// Local wall-clock time as (days since epoch, ms of day).
std::pair<std::int64_t, std::int64_t> realLocalNow() {
  std::int64_t ns = realNowNs();
  std::time_t secs = static_cast<std::time_t>(ns / 1000000000);
  std::tm tm{};
  localtime_r(&secs, &tm);
  std::int64_t day = daysFromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  std::int64_t ms = (tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) * 1000LL + ns / 1000000 % 1000;
  return {day, ms};
}
}  // namespace

std::optional<Clock::Start> Clock::parseStart(const std::string& text) {
  Start s{};
  const Scanned read = scanNumbers(text, "%4d-%2d-%2dT%2d:%2d:%2d",
                                   {&s.year, &s.month, &s.day, &s.hour, &s.minute, &s.second});
  if (read.numbers != 6) return std::nullopt;
  // After the six numbers the text may end or go on with exactly a point and two digits; ".5" is
  // refused.
  const std::string_view rest = std::string_view(text).substr(read.used);
  if (!rest.empty()) {
    if (rest.size() != 3 || rest[0] != '.' || !std::isdigit(static_cast<unsigned char>(rest[1])) ||
        !std::isdigit(static_cast<unsigned char>(rest[2])))
      return std::nullopt;
    s.hundredths = (rest[1] - '0') * 10 + (rest[2] - '0');
  }
  if (s.month < 1 || s.month > 12 || s.day < 1 || s.day > 31 || s.hour > 23 || s.minute > 59 ||
      s.second > 59 || s.hour < 0 || s.minute < 0 || s.second < 0)
    return std::nullopt;
  // A day past the end of its month comes back as a different one: 2023-02-30 returns as 2 March.
  if (civilFromDays(daysFromCivil(s.year, s.month, s.day)).day != s.day) return std::nullopt;
  return s;
}

// Started on a whole millisecond, so that elapsed milliseconds tick together with the
// wall clock's and a rest until its next hundredth ends in that hundredth.
Clock::Clock() : simulated_(false), realStartNs_(realNowNs() / 1000000 * 1000000) {}

Clock::Clock(const Start& s)
    : simulated_(true),
      startDay_(daysFromCivil(s.year, s.month, s.day)),
      startMsOfDay_((s.hour * 3600LL + s.minute * 60 + s.second) * 1000 + s.hundredths * 10) {}

std::int64_t Clock::elapsedMs() const {
  if (simulated_) return simElapsed_;
  return (realNowNs() - realStartNs_) / 1000000;
}

Date Clock::date() const {
  // Milliseconds past midnight carry into the day number, while peekTime keeps the remainder of
  // the same division.
  if (simulated_) return civilFromDays(startDay_ + (startMsOfDay_ + simElapsed_) / 86400000);
  return civilFromDays(realLocalNow().first);
}

Time Clock::peekTime() const {
  if (simulated_) return timeOfDay((startMsOfDay_ + simElapsed_) % 86400000);
  return timeOfDay(realLocalNow().second);
}

Time Clock::readTime() {
  Time t = peekTime();
  // The step follows the reading, so ten readings in a row move the simulated hundredths by one.
  if (simulated_) simElapsed_ += 1;
  return t;
}

void Clock::advance(std::int64_t ms) {
  // Zero and negative amounts are ignored, so simulated time cannot run backwards.
  if (simulated_ && ms > 0) simElapsed_ += ms;
}

std::int64_t Clock::msToNextHundredth() const {
  // Local time lies whole seconds from UTC, so their hundredths tick together.
  const std::int64_t ms = simulated_ ? startMsOfDay_ + simElapsed_ : realNowNs() / 1000000;
  // The result is 1 to 10, never 0: at 1237 ms it is 3, at 1240 ms a full 10.
  return 10 - ms % 10;
}

std::int64_t Clock::msToNextSecond() const {
  const std::int64_t ms = simulated_ ? startMsOfDay_ + simElapsed_ : realNowNs() / 1000000;
  return 1000 - ms % 1000;
}

Date getDate() { return host().clock().date(); }

Time getTime() { return host().clock().readTime(); }

void delay(int ms) {
  host().trace().line("delay", std::to_string(ms));
  host().waitFor(ms);
}

void waitForClockChange(const Time& seen) {
  // Uses peekTime, since readTime would move a simulated clock with each test. Times are compared
  // for equality only, so a reading that already differs returns at once.
  Clock& c = host().clock();
  while (c.peekTime() == seen) host().waitFor(c.msToNextHundredth());
}

}  // namespace pc
