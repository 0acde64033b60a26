/*
 * Runs a guessing game as a separate process and keeps its final screen and its trace for the
 * tests to query. play removes old output, starts the program with scripted keys and a simulated
 * clock, and loads both files into a GameRun. The methods then read only that object: text looks
 * at the screen rows, the others filter the trace.
 */
#include "tests/games/game_run.h"

#include <filesystem>
#include <sstream>

#include "tests/support/run_process.h"

namespace games_test {

std::string GameRun::text(int row, int col) const {
  // Row 0 is a placeholder, and a row that the snapshot does not have reads as empty.
  if (row < 1 || row >= static_cast<int>(rows.size())) return {};
  // Columns count characters; the games' texts are one byte per character but for the umlauts.
  const std::string& line = rows[static_cast<std::size_t>(row)];
  std::size_t pos = 0;
  for (int c = 1; c < col && pos < line.size(); ++c) {
    // One step passes a whole character: bytes of the form 10xxxxxx continue the one before, so
    // the two bytes of an umlaut count as one column. pos stops at the end of the line at the
    // latest, where substr gives an empty string.
    ++pos;
    while (pos < line.size() && (static_cast<unsigned char>(line[pos]) & 0xC0) == 0x80) ++pos;
  }
  std::string out = line.substr(pos);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::vector<TraceLine> GameRun::screenLines() const {
  std::vector<TraceLine> out;
  for (const auto& t : trace)
    if (t.fields[0] == "screen") out.push_back(t);
  return out;
}

std::vector<std::string> GameRun::tones() const {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < trace.size(); ++i) {
    if (trace[i].fields[0] != "tone") continue;
    std::string t = trace[i].fields[1];
    if (i + 1 < trace.size() && trace[i + 1].fields[0] == "delay")
      t += "/" + trace[i + 1].fields[1];
    out.push_back(t);
  }
  return out;
}

std::vector<int> GameRun::whiteNumbers(int row) const {
  std::vector<int> out;
  // Colour 15 picks out the numbers. White text on this row that does not start with a number
  // would make stoi throw.
  for (const auto& s : screenLines())
    if (s.fields.size() == 6 && s.fields[2] == std::to_string(row) && s.fields[3] == "15")
      out.push_back(std::stoi(s.fields[5]));
  return out;
}

GameRun play(const std::string& program, const std::string& keys, const std::string& clock) {
  static const std::string dir = testing_support::tempDir();
  const std::string snapshot = dir + "/screen.txt", tracePath = dir + "/trace.txt";
  // Both paths are reused by later runs in this process, so files left by an earlier run must not
  // be taken for this one's.
  std::filesystem::remove(snapshot);
  std::filesystem::remove(tracePath);
  auto r = testing_support::runProcess(testing_support::builtProgram("games/" + program), {},
                                       {{"PC_VIDEO", "headless"},
                                        {"PC_CLOCK", clock},
                                        {"PC_KEYS", keys},
                                        {"PC_SNAPSHOT", snapshot},
                                        {"PC_TRACE", tracePath},
                                        {"PC_AUDIO", "off"}},
                                       20000);
  GameRun run;
  run.exitCode = r.exitCode;
  run.err = r.err;
  run.rows = testing_support::splitText(testing_support::readFile(snapshot), '\n');
  // The empty row in front shifts the rest by one, so that screen row 1 is rows[1].
  run.rows.insert(run.rows.begin(), std::string());
  for (auto& fields : testing_support::readTrace(tracePath))
    run.trace.push_back({std::move(fields)});
  return run;
}

}  // namespace games_test
