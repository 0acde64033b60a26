/*
 * Starts a clock program as a separate process with scripted keys and a simulated clock, then
 * turns the trace it leaves into strings that tests can compare. runClock fills a ClockRun once;
 * the query methods only filter its stored trace afterwards. texts feeds sentences, readouts and
 * verdicts, while tones and screenText read the raw trace lines.
 */
#include "tests/clocks/clock_run.h"

#include <filesystem>
#include <map>
#include <sstream>

#include "clocks/number_words.h"
#include "platform/cp437/cp437.h"
#include "tests/support/run_process.h"

namespace clocks_test {

namespace {
bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }
}  // namespace

std::vector<std::string> ClockRun::texts() const {
  std::vector<std::string> out;
  for (const auto& t : trace)
    if (t[0] == "text" && t.size() == 7) out.push_back(t[6]);
  return out;
}

std::vector<std::string> ClockRun::sentences() const {
  std::vector<std::string> all = texts(), out;
  // Five parts must follow from i on, so a sentence cut short by the end of the run is left out.
  for (std::size_t i = 0; i + 4 < all.size(); ++i) {
    if (all[i] != " Stelle die Zeiger auf " && all[i] != " Die Uhr zeigt jetzt: ") continue;
    std::string s;
    for (std::size_t k = i; k < i + 5; ++k) s += all[k];
    // Both openings begin with a blank, which is dropped here.
    out.push_back(s.substr(1));
  }
  return out;
}

std::vector<std::string> ClockRun::readouts() const {
  std::vector<std::string> out;
  for (const auto& s : texts())
    if (s.size() == 12 && s[2] == ' ' && s[3] == ':' && s[8] == ':') out.push_back(s);
  return out;
}

std::vector<std::string> ClockRun::verdicts() const {
  std::vector<std::string> out;
  for (const auto& s : texts())
    if (startsWith(s, "Das ist")) out.push_back(s);
  return out;
}

std::vector<std::string> ClockRun::tones() const {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < trace.size(); ++i) {
    if (trace[i][0] != "tone") continue;
    std::string t = trace[i][1];
    // Only a delay on the very next trace line counts as the length of the tone.
    if (i + 1 < trace.size() && trace[i + 1][0] == "delay") t += "/" + trace[i + 1][1];
    out.push_back(t);
  }
  return out;
}

// Later matches overwrite earlier ones, so the last write wins; the result is empty if nothing was
// written there.
std::string ClockRun::screenText(int col, int row) const {
  std::string out;
  for (const auto& t : trace)
    if (t[0] == "screen" && t.size() == 6 && t[1] == std::to_string(col) &&
        t[2] == std::to_string(row))
      out = t[5];
  return out;
}

ClockRun runClock(const std::string& program, const std::string& keys, const std::string& clock,
                  const std::vector<std::string>& args) {
  static const std::string dir = testing_support::tempDir();
  const std::string tracePath = dir + "/trace.txt";
  // The path is the same for each run in this process, so an old trace must go first or a run that
  // writes none would seem to have produced it.
  std::filesystem::remove(tracePath);
  auto r = testing_support::runProcess(testing_support::builtProgram("clocks/" + program), args,
                                       {{"PC_VIDEO", "headless"},
                                        {"PC_CLOCK", clock},
                                        {"PC_KEYS", keys},
                                        {"PC_TRACE", tracePath},
                                        {"PC_AUDIO", "off"}},
                                       30000);
  ClockRun run;
  run.exitCode = r.exitCode;
  run.err = r.err;
  run.trace = testing_support::readTrace(tracePath);
  return run;
}

int numberOf(const std::string& words) {
  // The table is built once by running the word builder for 0 to 59 and inverting the results.
  // Each step overwrites the shared numberWordsText, so the text must be copied into the map
  // before the next number. The builder gives "ein" for 1, so "eins" yields -1.
  static const std::map<std::string, int> numbers = [] {
    std::map<std::string, int> m;
    for (int n = 0; n < 60; ++n) {
      clocks::buildNumberWords(std::to_string(n));
      m[pc::toUtf8(clocks::numberWordsText)] = n;
    }
    return m;
  }();
  auto it = numbers.find(words);
  return it == numbers.end() ? -1 : it->second;
}

}  // namespace clocks_test
