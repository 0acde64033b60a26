#pragma once
// clockset: the child types an hour and a minute and watches the clock run from there.
#include <cstdint>

#include "clocks/clock_face.h"

namespace clocks {

// The typed time plus the whole minutes the real clock has moved on since the clock screen
// was drawn at startHour:startMinute, with the real seconds, on the 12-hour dial: the hours
// run 1 to 12, and a typed 0 shows 0 until its hour ends.
ClockTime typedTime(int typedHour, int typedMinute, int startHour, int startMinute,
                    const pc::Time& real);

int clocksetMain();

}  // namespace clocks
