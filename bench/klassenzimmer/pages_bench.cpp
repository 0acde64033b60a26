// The teachers' pages rendered on the server: a class of 30 children with a school year of
// events (150,000 solved tasks over 190 days, 12 topics), on SQLite and on PostgreSQL; and the
// class page of a whole school in one class, 400 children with 12 million events
// (KZ_BENCH_SCHOOL_EVENTS sets how many), with the bytes each stored event takes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "klassenzimmer/server/pages.h"
#include "lernstand/summary.h"
#include "tests/klassenzimmer/server/harness.h"

namespace {

// Fills a database with a school year that ends on a fixed day, then times the rendering of the
// teachers' pages from it. Rows are written with SQL directly, bypassing the sync, so the code
// must itself keep what belongs together: a device, an epoch and a link per child, sequence
// numbers without gaps, and an acked value equal to the last of them. The fill runs before the
// timed loop, and a null school means the benchmark was skipped.
constexpr int kChildren = 30, kEachChild = 5000, kDays = 190;
constexpr const char* kToday = "2026-06-30";

// GCC 12 warns falsely about "t" + std::to_string(17).
std::string named(const char* prefix, int n) {
  std::string s = prefix;
  s += std::to_string(n);
  return s;
}

std::unique_ptr<kz::School> schoolYear(const std::string& backend, benchmark::State& state) {
  std::string skipped;
  const std::string db = kz_test::freshDatabase(backend, skipped);
  if (db.empty()) {
    state.SkipWithError(skipped.c_str());
    return nullptr;
  }
  auto school = std::make_unique<kz::School>(db);
  school->addTeacher("Frau Berg", "richtig-geheim");
  school->addClass("3a", "Frau Berg");
  for (int c = 0; c < kChildren; ++c) school->addChild("3a", named("Kind ", c));
  // One transaction for all 150,000 events, so the fill does not pay for a commit per row.
  school->database().transaction([&](kz::Connection& sql) {
    const auto children = sql.query("SELECT id FROM children ORDER BY id");
    for (int c = 0; c < kChildren; ++c) {
      const std::int64_t child = kz::toInt(children[c][0]);
      const std::int64_t device =
          kz::toInt(sql.query("INSERT INTO devices (token_hash, made, seen, clock_offset) "
                              "VALUES (?, 0, 0, 0) RETURNING id",
                              {named("t", c)})[0][0]);
      // acked is set at once to the last sequence number, as the loop below writes 1 to kEachChild
      // without a gap.
      const std::int64_t epoch = kz::toInt(
          sql.query("INSERT INTO epochs (epoch, device_id, acked) VALUES (?, ?, ?) RETURNING id",
                    {named("e", c), device, kEachChild})[0][0]);
      sql.query("INSERT INTO links (device_id, child_id, code, version) VALUES (?, ?, 'X', 1)",
                {device, child});
      for (int n = 1; n <= kEachChild; ++n) {
        // Spreads the tasks evenly, oldest first. The division cuts toward zero: n = 5000 gives 0,
        // which is kToday, and n = 1 gives -944,811 / 5000 = -188 days. That makes about 26 tasks
        // a day.
        const std::string day =
            lernstand::addDays(kToday, -(kDays - 1) * (kEachChild - n) / kEachChild);
        // The body as the server stores it, without what the columns hold.
        const int topic = 101 + (n % 12) * 3;
        // Twenty tasks share a run number: n = 20 to 39 are run 1.
        const nlohmann::json body = {{"s", 6.5}, {"run", n / 20}};
        // Every column follows from n, so each fill gives the same rows. For n = 8 the topic is
        // 101 + 8 * 3 = 125, the task is wrong at first because 8 is divisible by 4, and the
        // question "8 + 7" expects 15.
        sql.query(
            "INSERT INTO events (epoch_id, seq, child_id, kind, at, received, hash, body, topic, "
            "first_try, wrong, seconds, day, question, expected) "
            "VALUES (?, ?, ?, 3, ?, ?, 0, ?, ?, ?, ?, '6.5', ?, ?, ?)",
            {epoch, n, child, day + "T10:00:00+02:00", n, body.dump(), std::int64_t{topic},
             std::int64_t{n % 4 != 0}, std::int64_t{n % 4 == 0}, day,
             std::to_string(n % 50) + " + 7", std::to_string(n % 50 + 7)});
      }
    }
  });
  // A year's events on PostgreSQL have been vacuumed and analysed by its autovacuum long since.
  if (school->database().postgres())
    school->database().transaction([](kz::Connection& sql) {
      // Ends the transaction that the helper opened; the BEGIN below gives it a new one to finish,
      // as it expects.
      sql.query("COMMIT");  // VACUUM runs outside a transaction
      sql.query("VACUUM ANALYZE");
      sql.query("BEGIN");
    });
  return school;
}

void classPage(benchmark::State& state, const std::string& backend) {
  const auto school = schoolYear(backend, state);
  if (!school) return;
  // The same fixed day as in the fill, so the page does not depend on when the benchmark runs.
  for (auto _ : state) benchmark::DoNotOptimize(kz::classTableHtml(*school, "3a", kToday));
}

void topicsPage(benchmark::State& state, const std::string& backend) {
  const auto school = schoolYear(backend, state);
  if (!school) return;
  for (auto _ : state) benchmark::DoNotOptimize(kz::topicsHtml(*school, "3a"));
}

constexpr int kSchoolChildren = 400;

// At least 400 * 190 = 76,000 events, one per child and day. The fill relies on this: its
// recursive query yields a row even for a count of 0, and the sequence number would then not move
// on. Text that is not a number ends at this minimum too.
std::int64_t schoolEvents() {
  const char* n = std::getenv("KZ_BENCH_SCHOOL_EVENTS");
  return n ? std::max<std::int64_t>(kSchoolChildren * kDays, std::atoll(n)) : 12'000'000;
}

// A school year of 400 children day by day, as the events arrive: each day's tasks of every
// child made by the database itself in one statement per child, a day per transaction.
std::unique_ptr<kz::School> wholeSchool(const std::string& backend, benchmark::State& state) {
  std::string skipped;
  const std::string db = kz_test::freshDatabase(backend, skipped);
  if (db.empty()) {
    state.SkipWithError(skipped.c_str());
    return nullptr;
  }
  const auto start = std::chrono::steady_clock::now();
  auto school = std::make_unique<kz::School>(db);
  school->addClass("Schule", "");
  std::vector<std::int64_t> children, epochs;
  school->database().transaction([&](kz::Connection& sql) {
    for (int c = 0; c < kSchoolChildren; ++c) {
      const std::int64_t child = kz::toInt(
          sql.query("INSERT INTO children (uuid, class_id, name, deleted, version) "
                    "SELECT ?, id, ?, 0, 1 FROM classes WHERE name = 'Schule' RETURNING id",
                    {named("u", c), named("Kind ", c)})[0][0]);
      const std::int64_t device =
          kz::toInt(sql.query("INSERT INTO devices (token_hash, made, seen, clock_offset) "
                              "VALUES (?, 0, 0, 0) RETURNING id",
                              {named("t", c)})[0][0]);
      // acked starts at 0 and is set once after the fill, when the last sequence number is known.
      epochs.push_back(kz::toInt(
          sql.query("INSERT INTO epochs (epoch, device_id, acked) VALUES (?, ?, 0) RETURNING id",
                    {named("e", c), device})[0][0]));
      sql.query("INSERT INTO links (device_id, child_id, code, version) VALUES (?, ?, 'X', 1)",
                {device, child});
      children.push_back(child);
    }
  });
  // SQLite without waiting for the disk while it is filled only (PRAGMA synchronous is set
  // outside a transaction), with a page cache that holds the indexes.
  auto fillMode = [&](const char* synchronous) {
    if (!school->database().postgres())
      school->database().transaction([&](kz::Connection& sql) {
        sql.query("COMMIT");
        sql.query(std::string("PRAGMA synchronous=") + synchronous);
        // A negative cache size is in KiB, so this is about 1 GB.
        sql.query("PRAGMA cache_size=-1000000");
        sql.query("BEGIN");
      });
  };
  fillMode("OFF");
  const std::int64_t total = schoolEvents();
  // 12,000,000 events over 76,000 child-days are 157 each, with 68,000 left over.
  const std::int64_t perDay = total / (kSchoolChildren * kDays);
  const std::int64_t rest = total % (kSchoolChildren * kDays);
  // The last sequence number given to each child; the next day's rows go on from it.
  std::vector<std::int64_t> seq(kSchoolChildren, 0);
  std::int64_t made = 0;
  for (int d = 0; d < kDays; ++d) {
    // Day 0 is 189 days before kToday and day 189 is kToday itself.
    const std::string day = lernstand::addDays(kToday, d - (kDays - 1));
    school->database().transaction([&](kz::Connection& sql) {
      for (int c = 0; c < kSchoolChildren; ++c) {
        // Numbers the child-days in order and gives the first rest of them one more task, so the
        // sum is exactly the total. With 68,000 left over, days 0 to 169 get 158 tasks per child
        // and the last 20 days 157.
        const std::int64_t n = perDay + (d * kSchoolChildren + c < rest ? 1 : 0);
        // The query counts i from 0 to n - 1 and makes one event of each. The values below fill
        // the question marks in the order of the text: the count, epoch, first sequence number,
        // child, time, first received value, first run number and day. Changing a column means
        // keeping the two lists in step.
        sql.query(
            "WITH RECURSIVE n (i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?) "
            "INSERT INTO events (epoch_id, seq, child_id, kind, at, received, hash, body, topic, "
            "first_try, wrong, seconds, day, question, expected) "
            "SELECT ?, ? + i, ?, 3, ?, ? + i, 0, '{\"run\":' || (? + i / 20) || ',\"s\":6.5}', "
            "101 + i % 12 * 3, CASE WHEN i % 4 = 0 THEN 0 ELSE 1 END, "
            "CASE WHEN i % 4 = 0 THEN 1 ELSE 0 END, 6.5, ?, (i % 50) || ' + 7', "
            "CAST(i % 50 + 7 AS TEXT) FROM n",
            {n, epochs[c], seq[c] + 1, children[c], day + "T10:00:00+02:00",
             std::int64_t{1'750'000'000} + d * 86400 + c * 1000, seq[c] / 20, day});
        // Moved on after the insert, so a child's numbers stay unique and unbroken from day to
        // day.
        seq[c] += n;
        made += n;
      }
    });
  }
  school->database().transaction([&](kz::Connection& sql) {
    for (int c = 0; c < kSchoolChildren; ++c)
      sql.query("UPDATE epochs SET acked = ? WHERE id = ?", {seq[c], epochs[c]});
  });
  // Back to full syncing before the pages are timed.
  fillMode("FULL");
  if (school->database().postgres())
    school->database().transaction([](kz::Connection& sql) {
      sql.query("COMMIT");
      sql.query("VACUUM ANALYZE");
      sql.query("BEGIN");
    });
  state.counters["events"] = static_cast<double>(made);
  // Covers creating the school, the fill and the vacuum, but not the size query below.
  state.counters["fill_s"] =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double bytes = 0;
  school->database().transaction([&](kz::Connection& c) {
    bytes = std::stod(*c.query(c.postgres() ? "SELECT pg_total_relation_size('events')"
                                            : "SELECT page_count * page_size FROM "
                                              "pragma_page_count(), pragma_page_size()")[0][0]);
  });
  state.counters["bytes_per_event"] = bytes / static_cast<double>(made);
  return school;
}

void schoolClassPage(benchmark::State& state, const std::string& backend) {
  const auto school = wholeSchool(backend, state);
  if (!school) return;
  for (auto _ : state) benchmark::DoNotOptimize(kz::classTableHtml(*school, "Schule", kToday));
}

}  // namespace

// A fixed count keeps the library from calling the function again and again to find one, which
// would fill the whole school each time.
BENCHMARK_CAPTURE(schoolClassPage, sqlite, std::string("sqlite"))
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(schoolClassPage, postgres, std::string("postgres"))
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// No fixed count here: the library may call the function several times with growing counts, and
// each call builds its own school year outside the timed loop.
BENCHMARK_CAPTURE(classPage, sqlite, std::string("sqlite"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(classPage, postgres, std::string("postgres"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(topicsPage, sqlite, std::string("sqlite"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(topicsPage, postgres, std::string("postgres"))->Unit(benchmark::kMillisecond);
