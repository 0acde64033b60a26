#pragma once
// The exercise loop: one generated task after another, read key by key and checked, with
// messages, praise, tones and counters, until Esc.
#include <cstdint>

#include "trainer/core/task.h"

namespace trainer {

// Run state for the whole run.
extern std::uint16_t taskCount;        // tasks solved
extern std::uint16_t errorCount;       // tasks with at least one wrong answer
extern std::uint16_t tasksSinceBreak;  // solved since the start or the last pause
extern std::uint16_t breakInterval;    // solved tasks between two pauses
extern int lastKey;                    // the last key read by the loop or the wait
extern Text<20> answerText;            // the digits of the number answer, for the protocol
extern Text<100> helpLine1, helpLine2;

// The interactive run: opens graphics, shows task after task, and returns after Esc with
// graphics closed.
void runExercises();

// The messages after the first and after every further wrong answer.
void showFirstMistake();
void showSecondMistake();

}  // namespace trainer
