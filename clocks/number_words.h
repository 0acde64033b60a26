#pragma once
// German number words for the clock programs: "einundzwanzig", "zweitausendeinundzwanzig".
#include <string>
#include <string_view>

namespace clocks {

// The result of the last conversion (code page 437, lower case, at most 255 characters).
extern std::string numberWordsText;

void appendDigitWord(int d);
// The words of a three-digit group value (1..999), without a scale word.
void appendGroupWords(int v);
// Converts a text of decimal digits (up to 18 read) into numberWordsText.
void buildNumberWords(std::string_view digits);
// Converts, then draws the words at the current graphics position in colour 14, small font 6.
void drawNumberWords(std::string_view digits);

}  // namespace clocks
