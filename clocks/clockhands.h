#pragma once
// clockhands: the child sets the hands of a running clock to a time named in words.
#include <cstdint>
#include <string_view>

#include "clocks/clock_face.h"

namespace clocks {

// The real time (hours counted 0 to 11) shifted by the learner's offsets, on the dial.
ClockTime handsTime(const pc::Time& real, std::int16_t hourOffset, std::int16_t minuteOffset);

enum class Verdict { TooLate, Right, TooEarly };
// Compares the shown time with the target, both as minutes after 12 o'clock.
Verdict judgeSetting(const ClockTime& shown, int targetHour, int targetMinute);
// "Das ist zu spät." and the others (code page 437).
std::string_view verdictText(Verdict v);

int clockhandsMain();

}  // namespace clocks
