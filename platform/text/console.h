#pragma once
// The 80 x 25 text screen of the console library: colours, cursor, writing.
#include <string_view>

namespace pc::con {

// Switches the screen to the text page (graphics closed).
void textMode();
void clearScreen();                  // in the background colour; cursor to 1, 1
void textColor(int fg);              // 0..15
void textBackground(int bg);         // 0..15 (values above 7 are shown as given)
void gotoXY(int col, int row);       // counted from 1
void write(std::string_view cp437);  // at the cursor, which moves on; wraps at column 80
void clearToEol();                   // from the cursor to the end of the line, in the background colour
void showCursor(bool visible);
int cursorCol();
int cursorRow();
int currentAttr();

}  // namespace pc::con
