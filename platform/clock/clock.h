#pragma once
// The date and time service, real or simulated (PC_CLOCK).
#include <cstdint>
#include <optional>
#include <string>

namespace pc {

struct Date {
  int year = 0, month = 0, day = 0, weekday = 0;  // weekday 0 = Sunday
  bool operator==(const Date&) const = default;
};

struct Time {
  int hour = 0, minute = 0, second = 0, hundredths = 0;
  bool operator==(const Time&) const = default;
};

// The program's calls.
Date getDate();
Time getTime();      // a reading; the simulated clock moves 1 ms after it
void delay(int ms);  // the screen is shown and events handled meanwhile

// Waits until a reading of the clock differs from `seen` (the next hundredth).
void waitForClockChange(const Time& seen);

class Clock {
 public:
  struct Start {
    int year, month, day, hour, minute, second, hundredths;
  };
  // "YYYY-MM-DDTHH:MM:SS" with optional ".cc"; nullopt when malformed.
  static std::optional<Start> parseStart(const std::string& text);

  Clock();                         // the operating system's clock
  explicit Clock(const Start& s);  // a simulated clock that starts at s

  bool simulated() const { return simulated_; }
  // Milliseconds since the clock was made; does not move the clock.
  std::int64_t elapsedMs() const;
  Date date() const;
  Time peekTime() const;          // the time now, without counting as a reading
  Time readTime();                // a reading: the simulated clock advances by 1 ms afterwards
  void advance(std::int64_t ms);  // simulated clock only
  // Milliseconds from now until the hundredths value changes.
  std::int64_t msToNextHundredth() const;
  // Milliseconds from now until the seconds value changes.
  std::int64_t msToNextSecond() const;

 private:
  bool simulated_;
  std::int64_t startDay_ = 0;  // days since 1970-01-01 (simulated)
  std::int64_t startMsOfDay_ = 0;
  std::int64_t simElapsed_ = 0;
  std::int64_t realStartNs_ = 0;
};

}  // namespace pc
