#pragma once
// clockread: a running clock with a digital readout and the time in words; Enter jumps to
// another time.
#include <random>
#include <string>

#include "clocks/clock_face.h"

namespace clocks {

// The real time shifted by the offsets, hours 0 to 23: a minute carry past 23 o'clock
// goes on to 0 o'clock.
ClockTime readTime(const pc::Time& real, int hourOffset, int minuteOffset);

// The offsets of the Enters: hours 1 to 23, minutes 1 to 59, the same sequence in every run.
class ShiftSequence {
 public:
  struct Shift {
    int hours, minutes;
  };
  Shift next();

 private:
  std::minstd_rand random_;
};

int clockreadMain(const std::string& driverDirectory);

}  // namespace clocks
