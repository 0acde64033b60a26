#pragma once
// Praise and encouragement after a solved task, and the two tones of success and error.
#include <array>
#include <string_view>

namespace trainer {

// Number k of the lists is index k - 1. Praise 28 and 86 are the same text.
extern const std::array<std::string_view, 211> kPraise;
extern const std::array<std::string_view, 50> kEncouragement;

// A random praise (first try) or encouragement (after a mistake), centred near the top of
// the selected window.
void showPraise();
void showEncouragement();

// 500, 800, 500 Hz: a task solved, the next one started, the spiral, the pause.
void blipTone();
// 300 Hz for half a second: a wrong answer.
void errorTone();

}  // namespace trainer
