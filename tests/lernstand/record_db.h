#pragma once
// The Lernstand as the tests see it: a data folder of the test's own, the record's file in it
// read with SQLite directly, and keys with which the trainer answers tasks.
#include <map>
#include <string>
#include <vector>

#include "tests/support/run_process.h"

namespace lernstand_test {

using Env = std::map<std::string, std::string>;
using Rows = std::vector<std::vector<std::string>>;

inline constexpr const char* kClock = "2024-03-04T10:00:00";  // a Monday

// A data folder (XDG_DATA_HOME) of one test, its home too (for the documents folder).
struct DataHome {
  std::string dir = testing_support::tempDir();
  std::string record() const { return dir + "/wobbel/lernstand.sqlite"; }
  // Where PDFs go without a printer.
  std::string printed() const { return dir + "/Dokumente/Dr. Wobbel"; }
  // The environment of a headless run on the simulated clock, with extra added.
  Env env(const Env& extra = {}) const;
};

// Every row of the query, each column as text ("" for NULL). Fails the test on an error.
Rows query(const std::string& db, const std::string& sql);
// PRAGMA integrity_check: "ok" for a sound file.
std::string integrity(const std::string& db);

// The keys with which the trainer answers tasks of topic 203 one after the other: for task
// i first wrongBefore[i] wrong answers, then the right one, then Enter for the next task.
// The value of "a + b - c = ", the right answer of topic 203's tasks.
int sumOf(const std::string& question);

// Each question is read from the trace of a run with the keys so far, in the same video
// mode and on the same clock as env says.
std::string answeringKeys(const std::vector<int>& wrongBefore, const Env& env);
// The questions the trainer shows in a trace, in order.
std::vector<std::string> questions(const std::string& tracePath);

}  // namespace lernstand_test
