#pragma once
// One headless run of a guessing game with a key script and the simulated clock: what the
// screen shows at the end and what the trace recorded.
#include <string>
#include <vector>

namespace games_test {

inline constexpr const char* kClock = "2024-03-04T10:00:00";

struct TraceLine {
  std::vector<std::string> fields;  // kind first
};

struct GameRun {
  int exitCode = -1;
  std::vector<std::string> rows;  // rows[1] to rows[25], UTF-8, trailing blanks kept
  std::vector<TraceLine> trace;
  std::string err;

  // Row r from column col (counted from 1) to its end, trailing blanks removed.
  std::string text(int row, int col = 1) const;
  // The `screen` trace lines in the order written.
  std::vector<TraceLine> screenLines() const;
  // The tones in the order played: "880/50" for 880 Hz for 50 ms.
  std::vector<std::string> tones() const;
  // The white numbers written on row row.
  std::vector<int> whiteNumbers(int row) const;
};

// Runs "games/<program>" with the keys (key script syntax).
GameRun play(const std::string& program, const std::string& keys,
             const std::string& clock = kClock);

}  // namespace games_test
