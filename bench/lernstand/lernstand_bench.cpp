// The Lernstand's costs: recording a task on the task's path (the trainer's one call, with
// its commit synced to the disk), also while another program holds the record's write lock;
// opening the Lernstand tab and running `mathe --report` on records of 100,000 and 1,000,000
// tasks. The record is a real SQLite file in a data folder of its own.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "chooser/catalogue.h"
#include "chooser/lernstand_page.h"
#include "chooser/record.h"
#include "lernstand/recorder.h"
#include "lernstand/sqlite_store.h"
#include "platform/runtime/host.h"

extern char** environ;

namespace {

constexpr const char* kClock = "2024-03-04T18:00:00";

std::string dataFolder(const std::string& name) {
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("wobbel-bench-" + name)).string();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
  return dir;
}

pc::Settings headless() {
  pc::Settings s;
  s.video = pc::VideoKind::Headless;
  s.audio = false;
  s.clock = kClock;
  return s;
}

double medianMs(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Arg 1: another connection holds the write lock all along (an SQLite browser left open);
// what is not written waits in memory, so each answer costs the store's brief wait.
void recordTask(benchmark::State& state) {
  dataFolder("record");
  { lernstand::SqliteStore made(lernstand::recordPath(), lernstand::OpenMode::Create); }
  sqlite3* other = nullptr;
  if (state.range(0) == 1) {
    sqlite3_open(lernstand::recordPath().c_str(), &other);
    sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
  }
  {
    pc::Session session({"trainer", pc::VideoKind::Headless}, headless());
    lernstand::beginRun(203);
    std::vector<double> each;
    for (auto _ : state) {
      const auto t0 = std::chrono::steady_clock::now();
      lernstand::taskSolved({"3 + 4 = ", "7", 1, false, 0});
      each.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    state.counters["median_ms"] = medianMs(each);
    state.counters["max_ms"] = *std::max_element(each.begin(), each.end());
  }
  if (other) {
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
  }
}

// tasks of one child at about 275 a day: runs of 25 tasks of one of 40 topics, three in
// four at the first try (100,000 are a year).
void makeBigRecord(int kTasks) {
  dataFolder("big");
  { lernstand::SqliteStore made(lernstand::recordPath(), lernstand::OpenMode::Create); }
  sqlite3* db = nullptr;
  sqlite3_open(lernstand::recordPath().c_str(), &db);
  sqlite3_exec(db, "BEGIN; INSERT INTO children(name) VALUES ('Anna');", nullptr, nullptr, nullptr);
  sqlite3_stmt *run = nullptr, *task = nullptr;
  sqlite3_prepare_v2(
      db, "INSERT INTO runs(child, program, topic, started, ended) VALUES (1, 'trainer', ?, ?, ?)",
      -1, &run, nullptr);
  sqlite3_prepare_v2(db,
                     "INSERT INTO tasks(run, at, topic, question, expected, wrong_tries, "
                     "first_try, seconds) VALUES (?, ?, ?, '34 + 58 =', '92', ?, ?, 7.5)",
                     -1, &task, nullptr);
  std::uint32_t seed = 1;
  auto next = [&] { return (seed = seed * 134775813u + 1u) >> 16; };
  for (int i = 0; i < kTasks; i += 25) {
    const int day = i / 275;  // about eleven runs a day, up to the benchmark's today
    char at[32];
    std::snprintf(at, sizeof at, "%s %02d:%02d:00",
                  lernstand::addDays("2024-03-04", day - kTasks / 275).c_str(), 8 + (i / 25) % 11,
                  0);
    const int topic = 201 + static_cast<int>(next() % 40);
    sqlite3_bind_int(run, 1, topic);
    sqlite3_bind_text(run, 2, at, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(run, 3, at, -1, SQLITE_TRANSIENT);
    sqlite3_step(run);
    sqlite3_reset(run);
    const sqlite3_int64 id = sqlite3_last_insert_rowid(db);
    for (int k = 0; k < 25; ++k) {
      std::snprintf(at + 14, sizeof at - 14, "%02d:%02d", k, k);
      const bool first = next() % 4 != 0;
      sqlite3_bind_int64(task, 1, id);
      sqlite3_bind_text(task, 2, at, -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(task, 3, topic);
      sqlite3_bind_int(task, 4, first ? 0 : 1);
      sqlite3_bind_int(task, 5, first);
      sqlite3_step(task);
      sqlite3_reset(task);
    }
  }
  sqlite3_finalize(run);
  sqlite3_finalize(task);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// Iterations open the tab anew; switched reads it as switching back to it does.
void openTab(benchmark::State& state) {
  const int kTasks = static_cast<int>(state.range(0));
  makeBigRecord(kTasks);
  pc::Session session({"mathe", pc::VideoKind::Headless}, headless());
  const std::vector<chooser::Group> groups = chooser::menuGroups();
  chooser::Record record;
  record.open();
  chooser::LernstandPage page(record, groups);
  pc::tui::Canvas canvas(pc::host().screen().text, 0, 0);
  chooser::Placed in{canvas, 2, 2};
  for (auto _ : state) {
    page.refresh();  // the record read anew, as the first time the tab is chosen
    page.draw(in, 76);
  }
  // Switching back to the tab with nothing written since.
  std::vector<double> each;
  for (int i = 0; i < 20; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    page.opened();
    page.draw(in, 76);
    each.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  state.counters["switch_ms"] = medianMs(each);
  state.counters["tasks"] = static_cast<double>(page.rows().empty() ? 0 : kTasks);
  state.counters["topics"] = static_cast<double>(page.rows().size());
}

void report(benchmark::State& state) {
  makeBigRecord(static_cast<int>(state.range(0)));
  ::setenv("PC_CLOCK", kClock, 1);
  const std::string out = std::string(std::getenv("XDG_DATA_HOME")) + "/report.txt";
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char* argv[] = {const_cast<char*>(MATHE_PATH), const_cast<char*>("--report"), nullptr};
    pid_t pid = 0;
    posix_spawn(&pid, MATHE_PATH, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      state.SkipWithError("mathe --report failed");
  }
}

}  // namespace

BENCHMARK(recordTask)->Unit(benchmark::kMillisecond)->Iterations(500)->Arg(0);
BENCHMARK(recordTask)->Unit(benchmark::kMillisecond)->Iterations(40)->Arg(1);
BENCHMARK(openTab)->Unit(benchmark::kMillisecond)->Iterations(10)->Arg(100000);
BENCHMARK(openTab)->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(1000000);
BENCHMARK(report)->Unit(benchmark::kMillisecond)->Iterations(10)->Arg(100000);
BENCHMARK(report)->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(1000000);
