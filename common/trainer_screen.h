#pragma once
// The trainer's screen layout and the drawing routines of its status regions.
#include <cstdint>
#include <string_view>

namespace common {

// The trainer's windows.
inline constexpr int kWholeScreen = 0, kTitleBand = 1, kTopicLine = 2, kHelpLines = 3,
                     kCounterLine = 4, kTaskArea = 5, kFirstMistake = 6, kFurtherMistake = 7,
                     kAnswerField = 8;
// Colours of the palette the layout uses.
inline constexpr int kBlue = 1, kRed = 4, kBrown = 6, kLightGrey = 7, kYellow = 14, kWhite = 15;

// Windows 0 to 7 from the screen size, in that order; window 8 follows each task's question.
void defineTrainerWindows();

// The topic title in window 2.
void showTopicTitle(std::string_view topicTitle);
// The two help lines in window 3.
void showPromptLines(std::string_view helpLine1, std::string_view helpLine2);
// "N Aufgaben" and "M Fehler" centred in window 4.
void showCounters(std::uint16_t taskCount, std::uint16_t errorCount);

}  // namespace common
