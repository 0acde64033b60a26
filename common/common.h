#pragma once
// The system's shared services of trainer and the clock programs: graphics start and stop,
// text styles, and the window table.
#include "common/graphics_start.h"
#include "common/trainer_screen.h"
#include "common/window_table.h"
