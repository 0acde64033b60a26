// The desktop's side of the school server, on loopback: a week at home (750 events) recorded
// in the SQLite file and sent in one sync, and how soon a solved task is on the server while
// the program runs (the client syncs a few seconds after a task). On SQLite and on a
// PostgreSQL the benchmark starts itself.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "klassenzimmer/sync/store_record.h"
#include "lernstand/sqlite_store.h"
#include "tests/klassenzimmer/server/harness.h"
#include "tests/support/run_process.h"

namespace {

std::string databaseOf(const std::string& backend, benchmark::State& state) {
  std::string skipped;
  const std::string db = kz_test::freshDatabase(backend, skipped);
  if (db.empty()) state.SkipWithError(skipped.c_str());
  return db;
}

// A record file with one child joined to a new child of class 3a.
struct Desk {
  Desk(kz_test::RunningServer& s, const std::string& name)
      : store(testing_support::tempDir() + "/lernstand.sqlite", lernstand::OpenMode::Create) {
    try {
      s.school().addClass("3a", "");
    } catch (const kz::AdminError&) {
    }
    child = store.addChild("Kind");
    const kz::JoinResult j = kz::joinClass(s.url(), s.school().addChild("3a", name), "");
    uuid = j.child.id;
    store.linkChild(child, {s.url(), j.child.id, "3a", ""}, j.token);
  }
  lernstand::SqliteStore store;
  std::mutex lock;
  kz::StoreRecord record{store, lock};
  lernstand::Id child = 0;
  std::string uuid;
};

lernstand::SolvedTask task(int n) {
  return {"2026-03-04 10:00:05",
          203,
          std::to_string(n) + " + 1 =",
          std::to_string(n + 1),
          0,
          true,
          3,
          {}};
}

void weekAtHome(benchmark::State& state, const std::string& backend) {
  const std::string db = databaseOf(backend, state);
  if (db.empty()) return;
  kz_test::RunningServer s(db);
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Desk d(s, std::to_string(++n));
    // 50 runs of 13 tasks, with their starts and ends: 750 events.
    for (int r = 0; r < 50; ++r) {
      const lernstand::Id run = d.store.beginRun(d.child, {"trainer", 203, "2026-03-04 10:00:00"});
      for (int t = 0; t < 13; ++t) d.store.addTask(run, task(r * 13 + t));
      d.store.endRun(run, "2026-03-04 10:10:00");
    }
    state.ResumeTiming();
    const kz::SyncResult r = kz::SyncClient(d.record, {.url = s.url()}).syncNow();
    if (!r.ok || r.sent != 750) state.SkipWithError("sync failed");
  }
}

void taskReachesServer(benchmark::State& state, const std::string& backend) {
  const std::string db = databaseOf(backend, state);
  if (db.empty()) return;
  kz_test::RunningServer s(db);
  Desk d(s, "T");
  const lernstand::Id run = d.store.beginRun(d.child, {"trainer", 203, "2026-03-04 10:00:00"});
  kz::SyncClient client(d.record, {.url = s.url()});
  client.start();
  std::size_t solved = 0;
  for (auto _ : state) {
    {
      std::lock_guard l(d.lock);
      d.store.addTask(run, task(static_cast<int>(++solved)));
    }
    client.nudge();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (s.school().activity(d.uuid).tasks.size() < solved &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (s.school().activity(d.uuid).tasks.size() < solved) state.SkipWithError("not arrived");
  }
  client.stop();
}

}  // namespace

BENCHMARK_CAPTURE(weekAtHome, sqlite, std::string("sqlite"))
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(weekAtHome, postgres, std::string("postgres"))
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(taskReachesServer, sqlite, std::string("sqlite"))
    ->Iterations(3)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(taskReachesServer, postgres, std::string("postgres"))
    ->Iterations(3)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
