// The school server on loopback: 1,000 simulated devices sending 200 events a second in all
// (the p99 of a push, no event lost), a week at home (750 events) in one sync, and the bytes
// each stored event takes; the desktop's side: a week at home from the Lernstand's SQLite
// file, and how soon a solved task is on the server while the sync client runs.
// KZ_BENCH_SECONDS sets how long the devices push (60 s).
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "klassenzimmer/sync/identity.h"
#include "klassenzimmer/sync/store_record.h"
#include "lernstand/sqlite_store.h"
#include "tests/klassenzimmer/server/harness.h"
#include "tests/support/run_process.h"

namespace {

using Clock = std::chrono::steady_clock;

// Measures the server through the sync client, with each benchmark starting its own server on a
// fresh database or skipping if it gets none. Children are joined first, then events are put into
// a record, and a sync carries them over. Three benchmarks keep their records in memory; the two
// built on Desk write to the SQLite store as the desktop does. The load and size benchmarks give
// their results as counters, while for the others the iteration time is the result.
constexpr int kDevices = 1000;
constexpr double kEventsPerSecond = 200;
// Thread 0 drives devices 0, 50, 100 up to 950. With 20 devices per thread and 5 s between a
// device's events, a thread has a sync due every 250 ms; syncs slower than that make it fall
// behind its timetable.
constexpr int kSenders = 50;  // threads, each driving kDevices / kSenders devices

// "K17": GCC 12 warns falsely about "K" + std::to_string(17).
std::string named(const char* prefix, int n) {
  std::string s = prefix;
  s += std::to_string(n);
  return s;
}

int seconds() {
  const char* s = std::getenv("KZ_BENCH_SECONDS");
  // A value that is not a number, zero or negative becomes 1 s.
  return s ? std::max(1, std::atoi(s)) : 60;
}

// Sorts its own copy and reads the value at index q * size, rounded down: 0.99 of 12,000 values is
// index 11,880, with 119 values after it. The clamp keeps q = 1 inside the vector.
double quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(q * v.size()))];
}

// An empty result means the benchmark is already marked as skipped, and the caller must return
// before it starts a server.
std::string databaseOf(const std::string& backend, benchmark::State& state) {
  std::string skipped;
  const std::string db = kz_test::freshDatabase(backend, skipped);
  if (db.empty()) state.SkipWithError(skipped.c_str());
  return db;
}

void thousandDevices(benchmark::State& state, const std::string& backend) {
  const std::string db = databaseOf(backend, state);
  if (db.empty()) return;
  for (auto _ : state) {
    kz_test::RunningServer s(db);
    std::vector<std::unique_ptr<kz::MemoryRecord>> records;
    std::vector<std::string> children;
    for (int d = 0; d < kDevices; ++d) {
      records.push_back(std::make_unique<kz::MemoryRecord>());
      children.push_back(kz_test::joinNewChild(s, *records.back(), named("K", d)).uuid);
    }
    // Each device sends one event every kDevices / kEventsPerSecond seconds, on a connection
    // of its own, as a tablet after a solved task.
    const auto period = std::chrono::duration<double>(kDevices / kEventsPerSecond);
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(seconds());
    // One list per sender, so the threads append without a lock; the lists are merged after the
    // join. The failure count is shared by the threads and therefore atomic.
    std::vector<std::vector<double>> latencies(kSenders);
    std::atomic<int> failures{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < kSenders; ++t)
      senders.emplace_back([&, t] {
        std::int64_t round = 0;
        for (;;) {
          for (int d = t; d < kDevices; d += kSenders) {
            // Reckoned from the common start and not from the last send, so a slow sync does not
            // shift the later ones. Device 250 in round 2 is due at 5 s * (2 + 0.25) = 11.25 s.
            // Spreading the devices over the period also keeps them from all sending at once.
            const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                         period * (round + static_cast<double>(d) / kDevices));
            // Due times only rise within a thread, so the first one past the end finishes it.
            if (due >= end) return;
            // Returns at once when the time has passed, so a late sender catches up without
            // pausing. The latency is taken from t0, after this wait.
            std::this_thread::sleep_until(due);
            // No lock is needed: the steps of kSenders give each record to exactly one thread, and
            // the main thread reads it again after the join.
            kz::MemoryRecord& r = *records[d];
            r.add(kz_test::taskEvent(children[d], static_cast<int>(round)));
            const auto t0 = Clock::now();
            const kz::SyncResult res = kz::SyncClient(r, {.url = s.url()}).syncNow();
            latencies[t].push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            // A failed sync is counted here, and its time stays among the latencies.
            if (!res.ok) ++failures;
          }
          ++round;
        }
      });
    for (auto& t : senders) t.join();
    std::vector<double> all;
    for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
    // Compares what each device recorded with what the server holds for its child, whatever the
    // syncs reported. The sizes are made signed first, so a child with more events on the server
    // gives a negative number and does not wrap round.
    std::int64_t lost = 0;
    for (int d = 0; d < kDevices; ++d)
      lost += static_cast<std::int64_t>(records[d]->recorded(children[d]).size()) -
              static_cast<std::int64_t>(kz_test::serverEvents(s.school(), children[d]).size());
    state.counters["syncs"] = static_cast<double>(all.size());
    state.counters["p50_ms"] = quantile(all, 0.50);
    state.counters["p99_ms"] = quantile(all, 0.99);
    state.counters["failed"] = failures.load();
    state.counters["lost"] = static_cast<double>(lost);
  }
}

// One server serves all rounds, but each round joins a new child with a record of its own, so 750
// new events are sent every time. Joining and recording happen while the timer is paused.
void weekAtHome(benchmark::State& state, const std::string& backend) {
  const std::string db = databaseOf(backend, state);
  if (db.empty()) return;
  kz_test::RunningServer s(db);
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    kz::MemoryRecord r;
    const std::string child = kz_test::joinNewChild(s, r, named("W", ++n)).uuid;
    for (int e = 0; e < 750; ++e) r.add(kz_test::taskEvent(child, e));
    state.ResumeTiming();
    if (!kz::SyncClient(r, {.url = s.url()}).syncNow().ok) state.SkipWithError("sync failed");
  }
}

// Bytes per event with the indexes, over 100,000 events of 20 children: on PostgreSQL the
// events table with its indexes, on SQLite the whole file.
void bytesPerEvent(benchmark::State& state, const std::string& backend) {
  const std::string db = databaseOf(backend, state);
  if (db.empty()) return;
  constexpr int kEvents = 100000;
  for (auto _ : state) {
    kz_test::RunningServer s(db);
    std::vector<std::unique_ptr<kz::MemoryRecord>> records;
    // 20 children with 5,000 events each, every child in a sync of its own.
    for (int d = 0; d < 20; ++d) {
      records.push_back(std::make_unique<kz::MemoryRecord>());
      const std::string child = kz_test::joinNewChild(s, *records.back(), named("B", d)).uuid;
      for (int e = 0; e < kEvents / 20; ++e) records.back()->add(kz_test::taskEvent(child, e));
      if (!kz::SyncClient(*records.back(), {.url = s.url()}).syncNow().ok)
        state.SkipWithError("sync failed");
    }
    double bytes = 0;
    s.school().database().transaction([&](kz::Connection& c) {
      if (c.postgres()) {
        // PostgreSQL counts the table, its indexes and its out-of-line storage here.
        bytes = std::stod(*c.query("SELECT pg_total_relation_size('events')")[0][0]);
      } else {
        // The whole file, the roster and the indexes included.
        bytes =
            std::stod(*c.query("SELECT page_count * page_size FROM pragma_page_count(), "
                               "pragma_page_size()")[0][0]);
      }
    });
    // 25,000,000 bytes over 100,000 events would be 250 bytes each.
    state.counters["bytes_per_event"] = bytes / kEvents;
  }
}

// A record file with one child joined to a new child of class 3a.
struct Desk {
  Desk(kz_test::RunningServer& s, const std::string& name)
      : store(testing_support::tempDir() + "/lernstand.sqlite", lernstand::OpenMode::Create) {
    // desktopWeekAtHome makes a new Desk on the same server every round, so from the second on the
    // class is already there; that error is let pass.
    try {
      s.school().addClass("3a", "");
    } catch (const kz::AdminError&) {
    }
    child = store.addChild("Kind");
    // The school hands out a code for the new child, and joining with it yields the id and token
    // that linkChild stores beside the local child.
    const kz::JoinResult j = kz::joinClass(s.url(), s.school().addChild("3a", name), "");
    uuid = j.child.id;
    store.linkChild(child, {s.url(), j.child.id, "3a", ""}, j.token);
  }
  lernstand::SqliteStore store;
  std::mutex lock;
  // Holds on to the store and the mutex, so both must be declared above it. Code that touches the
  // store while a sync client runs has to take this same mutex.
  kz::StoreRecord record{store, lock};
  lernstand::Id child = 0;
  std::string uuid;
};

// The number makes the tasks differ: task(7) asks "7 + 1 =" and expects "8".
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

void desktopWeekAtHome(benchmark::State& state, const std::string& backend) {
  const std::string db = databaseOf(backend, state);
  if (db.empty()) return;
  kz_test::RunningServer s(db);
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Desk d(s, named("D", ++n));
    // 50 runs of 13 tasks, with their starts and ends: 750 events.
    for (int r = 0; r < 50; ++r) {
      const lernstand::Id run = d.store.beginRun(d.child, {"trainer", 203, "2026-03-04 10:00:00"});
      for (int t = 0; t < 13; ++t) d.store.addTask(run, task(r * 13 + t));
      d.store.endRun(run, "2026-03-04 10:10:00");
    }
    state.ResumeTiming();
    const kz::SyncResult r = kz::SyncClient(d.record, {.url = s.url()}).syncNow();
    // The count is checked too, since a store that made more or fewer events per run would have
    // the benchmark time another load.
    if (!r.ok || r.sent != 750) state.SkipWithError("sync failed");
  }
}

// Times the whole way of one task: written to the store, picked up by the running client, and
// visible in the school's activity. The run is begun before the loop and stays open, so a round
// adds nothing but its task.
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
      // Held for the write alone. The client's record shares this mutex, so keeping it during the
      // wait below could block the very sync being waited for.
      std::lock_guard l(d.lock);
      d.store.addTask(run, task(static_cast<int>(++solved)));
    }
    client.nudge();
    // The limit turns a task that never arrives into an error instead of an endless loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Earlier tasks stay on the server, so round 3 waits for three. Polling every 10 ms adds up to
    // about that much to the measured time.
    while (s.school().activity(d.uuid).tasks.size() < solved &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop ends on arrival or on timeout, so the count is asked once more to tell which it
    // was.
    if (s.school().activity(d.uuid).tasks.size() < solved) state.SkipWithError("not arrived");
  }
  client.stop();
}

// Real time is used because the work happens in other threads and in waiting, which the main
// thread's CPU time would hardly show. One iteration is enough, as it lasts the whole push time.
BENCHMARK_CAPTURE(thousandDevices, sqlite, std::string("sqlite"))
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(thousandDevices, postgres, std::string("postgres"))
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(weekAtHome, sqlite, std::string("sqlite"))
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(weekAtHome, postgres, std::string("postgres"))
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(bytesPerEvent, sqlite, std::string("sqlite"))
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(bytesPerEvent, postgres, std::string("postgres"))
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

BENCHMARK_CAPTURE(desktopWeekAtHome, sqlite, std::string("sqlite"))
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(desktopWeekAtHome, postgres, std::string("postgres"))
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

}  // namespace
