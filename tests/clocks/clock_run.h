#pragma once
// One headless run of a clock program with a key script and the simulated clock, read back
// from its trace.
#include <string>
#include <vector>

namespace clocks_test {

struct ClockRun {
  int exitCode = -1;
  std::string err;
  std::vector<std::vector<std::string>> trace;  // the fields of each line, kind first

  // The strings of the `text` lines, in the order drawn.
  std::vector<std::string> texts() const;
  // The sentences of window 2, each joined from its five parts: "Stelle die Zeiger auf ...".
  std::vector<std::string> sentences() const;
  // The digital readouts drawn: "12 : 05 : 00".
  std::vector<std::string> readouts() const;
  // The texts that begin with "Das ist".
  std::vector<std::string> verdicts() const;
  // The tones in order: "800/100" for 800 Hz for 100 ms, "999" for a tone stopped at once.
  std::vector<std::string> tones() const;
  // The text of the last `screen` line written at column col, row row.
  std::string screenText(int col, int row) const;
};

// Runs "clocks/<program>" headless; clock is the simulated clock's start.
ClockRun runClock(const std::string& program, const std::string& keys, const std::string& clock,
                  const std::vector<std::string>& args = {});

// The number that German words of 0 to 59 stand for ("siebenunddreißig" 37), -1 if none.
int numberOf(const std::string& words);

}  // namespace clocks_test
