#pragma once
// clockhands: the child sets the hands of a running clock to a time named in words.
#include <cstdint>
#include <string_view>

#include "clocks/clock_face.h"

namespace clocks {

// F1 and F2 move the hour hand by one hour, F5 and F6 the minute hand by five minutes, F7 and
// F8 by one; other scan codes change nothing. The offsets are kept folded (minutes 0 to 59,
// hours 0 to 11), so the clock shows the real time shifted by the sum of the steps.
void moveHands(int scan, std::int16_t& hourOffset, std::int16_t& minuteOffset);
// The real time (hours counted 0 to 11) shifted by the learner's offsets, on the dial.
ClockTime handsTime(const pc::Time& real, std::int16_t hourOffset, std::int16_t minuteOffset);

enum class Verdict { TooLate, Right, TooEarly };
// Compares the shown time with the target, both as minutes after 12 o'clock.
Verdict judgeSetting(const ClockTime& shown, int targetHour, int targetMinute);
// "Das ist zu spät." and the others (code page 437).
std::string_view verdictText(Verdict v);

int clockhandsMain();

}  // namespace clocks
