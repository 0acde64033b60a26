/*
 * Gives the Lernstand tests an environment of their own, direct SQL reads of the record and the
 * keys that answer tasks. answeringKeys() finds those keys by replay: it runs the trainer with the
 * keys so far, takes the newest question from the trace through questions(), gets the answer from
 * sumOf() and appends it for the next run. This holds only while a repeated run shows the same
 * tasks, so the env passed in must pin the clock, as DataHome::env() does.
 */
#include "tests/lernstand/record_db.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace lernstand_test {

using testing_support::builtProgram;
using testing_support::runProcess;

Env DataHome::env(const Env& extra) const {
  Env e = {{"XDG_DATA_HOME", dir},
           {"HOME", dir},
           {"PC_VIDEO", "headless"},
           {"PC_CLOCK", kClock},
           {"PC_AUDIO", "off"}};
  for (const auto& [k, v] : extra) e[k] = v;
  return e;
}

Rows query(const std::string& db, const std::string& sql) {
  Rows rows;
  sqlite3* h = nullptr;
  // Without SQLITE_OPEN_CREATE a missing file is an error, not a new empty database. A failed open
  // can still leave a handle, hence the close.
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << db << ": " << sqlite3_errmsg(h);
    sqlite3_close(h);
    return rows;
  }
  sqlite3_busy_timeout(h, 5000);
  char* error = nullptr;
  auto collect = [](void* out, int n, char** values, char**) {
    auto& r = *static_cast<Rows*>(out);
    r.emplace_back();
    for (int i = 0; i < n; ++i) r.back().push_back(values[i] ? values[i] : "");
    return 0;
  };
  if (sqlite3_exec(h, sql.c_str(), collect, &rows, &error) != SQLITE_OK)
    ADD_FAILURE() << sql << ": " << (error ? error : "?");
  sqlite3_free(error);
  sqlite3_close(h);
  return rows;
}

std::string integrity(const std::string& db) {
  const Rows r = query(db, "PRAGMA integrity_check");
  return r.empty() || r[0].empty() ? "" : r[0][0];
}

std::vector<std::string> questions(const std::string& tracePath) {
  std::vector<std::string> out;
  for (const auto& f : testing_support::readTrace(tracePath))
    if (f.size() == 7 && f[0] == "text" && f[2] == "187" && f[4] == "sans" && f[5] == "4" &&
        f[6].find('=') != std::string::npos)
      out.push_back(f[6]);
  return out;
}

int sumOf(const std::string& question) {
  int total = 0, sign = 1;
  for (std::size_t i = 0; i < question.size(); ++i) {
    const char c = question[i];
    if (c == '+') sign = 1;
    if (c == '-') sign = -1;
    if (c >= '0' && c <= '9') {
      int n = 0;
      // "2 + 3 - 4 =" gives 2, then 5, then 1. This loop stops behind the number and the for steps
      // over one more character, so a blank must stand between a number and the next sign.
      while (i < question.size() && question[i] >= '0' && question[i] <= '9')
        n = n * 10 + (question[i++] - '0');
      total += sign * n;
    }
  }
  return total;
}

std::string answeringKeys(const std::vector<int>& wrongBefore, const Env& env) {
  const std::string trace = testing_support::tempDir() + "/trace";
  std::string keys;
  for (std::size_t task = 0; task < wrongBefore.size(); ++task) {
    Env e = env;
    e["PC_LERNSTAND"] = "off";
    e["PC_TRACE"] = trace;
    // The Esc ends this trial run only and stays out of keys, which the next run replays from the
    // start.
    e["PC_KEYS"] = keys + "{wait 200}{Esc}";
    testing_support::writeFile(trace, "");
    const auto r = runProcess(builtProgram("trainer/trainer"), {"203"}, e);
    const auto shown = questions(trace);
    // After n answered tasks the trace must show n + 1 questions, the last being the one still to
    // answer.
    if (r.exitCode != 0 || shown.size() != task + 1) {
      ADD_FAILURE() << "task " << task << ": exit " << r.exitCode << ", " << shown.size()
                    << " questions; " << r.err;
      return keys;
    }
    for (int w = 0; w < wrongBefore[task]; ++w) keys += "{wait 200}9{Enter}";
    keys += "{wait 200}" + std::to_string(sumOf(shown.back())) + "{Enter}{wait 200}{Enter}";
  }
  return keys;
}

}  // namespace lernstand_test
