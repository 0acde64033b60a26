#pragma once
// The text-mode pages of the clock programs: a light grey screen with red boxes of yellow
// lines from column 15.
#include <string_view>

namespace clocks {

inline constexpr int kBoxColumn = 15;

// The whole screen light grey, cleared.
void clearTextPage();
void boxColours();   // yellow on red
void pageColours();  // black on light grey
// text at column 15 of row, in the current colours.
void writeLine(int row, std::string_view cp437);
// Reads a key; an extended key is read with its scan code and comes back as 0, so that the
// scan code is never taken for a character.
int readCharacter();
// Waits for the space bar; every other key is read and ignored.
void waitForSpace();

}  // namespace clocks
