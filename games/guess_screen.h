#pragma once
// What the two guessing games share: the page and box colours, rows written at column 14,
// tones, the clock-seeded random generator and the key reading with Esc as the way out.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace games {

inline constexpr int kColumn = 14;
inline constexpr int kBoxWidth = 55;

void pageColours();  // black on light grey
void boxColours();   // yellow on brown

// Opens the terminal (or window) at once, so the screen shows before the first key is
// asked for; ends the program with exit code 1 when it cannot be opened.
void openScreen();

// Light grey page, cleared, black text.
void clearPage();
void writeAt(int row, std::string_view cp437, int col = kColumn);
void blankRows(std::initializer_list<int> rows, int width = kBoxWidth);
// A number in the box: white, then yellow again.
void writeNumber(int n, int width = 0);

// A tone of hz for ms milliseconds.
void tone(int hz, int ms);

// The clock-seeded generator: seed := seed * 134775813 + 1 (mod 2^32).
class ClockRandom {
 public:
  // Low 16 bits hour * 256 + minute, high 16 bits second * 256 + hundredths.
  void seedFromClock();
  // A number from 0 to n - 1, each equally likely.
  int below(int n);

 private:
  std::uint32_t seed_ = 0;
};

// A key read as a character; Esc ends the program at once. An extended key (both of its
// bytes read) comes back as 0, so that its scan code is never taken for a character.
int readKeyOrEnd();

// Waits for the space bar and ends the program on Esc; other keys are ignored.
void waitForSpaceOrEnd();

// The main of a game: --help and --version, else the screen and one game after another,
// recorded, until Esc. name is the program's, "playerguess100".
int gameMain(const std::string& name, const std::string& title, const std::string& purpose,
             void (*playGame)(), int argc, char** argv);

}  // namespace games
