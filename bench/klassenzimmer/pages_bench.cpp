// The teachers' pages rendered on the server: a class of 30 children with a school year of
// events (150,000 solved tasks over 190 days, 12 topics), on SQLite and on PostgreSQL.
#include <benchmark/benchmark.h>

#include "klassenzimmer/server/pages.h"
#include "lernstand/summary.h"
#include "tests/klassenzimmer/server/harness.h"

namespace {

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
  school->database().transaction([&](kz::Connection& sql) {
    const auto children = sql.query("SELECT id FROM children ORDER BY id");
    for (int c = 0; c < kChildren; ++c) {
      const std::int64_t child = kz::toInt(children[c][0]);
      const std::int64_t device =
          kz::toInt(sql.query("INSERT INTO devices (token_hash, made, seen, clock_offset) "
                              "VALUES (?, 0, 0, 0) RETURNING id",
                              {named("t", c)})[0][0]);
      const std::int64_t epoch = kz::toInt(
          sql.query("INSERT INTO epochs (epoch, device_id, acked) VALUES (?, ?, ?) RETURNING id",
                    {named("e", c), device, kEachChild})[0][0]);
      sql.query("INSERT INTO links (device_id, child_id, code, version) VALUES (?, ?, 'X', 1)",
                {device, child});
      for (int n = 1; n <= kEachChild; ++n) {
        const std::string day =
            lernstand::addDays(kToday, -(kDays - 1) * (kEachChild - n) / kEachChild);
        const nlohmann::json body = {{"t", 101 + (n % 12) * 3},
                                     {"q", std::to_string(n % 50) + " + 7"},
                                     {"a", std::to_string(n % 50 + 7)},
                                     {"w", n % 4 == 0},
                                     {"f", n % 4 != 0},
                                     {"s", 6.5},
                                     {"run", n / 20}};
        sql.query(
            "INSERT INTO events (epoch_id, seq, child_id, kind, at, received, hash, body, topic, "
            "first_try, wrong, seconds, day, question, expected) "
            "VALUES (?, ?, ?, 3, ?, ?, 0, ?, ?, ?, ?, '6.5', ?, ?, ?)",
            {epoch, n, child, day + "T10:00:00+02:00", n, body.dump(),
             body["t"].get<std::int64_t>(), std::int64_t{n % 4 != 0}, std::int64_t{n % 4 == 0}, day,
             body["q"].get<std::string>(), body["a"].get<std::string>()});
      }
    }
  });
  // A year's events on PostgreSQL have been vacuumed and analysed by its autovacuum long since.
  if (school->database().postgres())
    school->database().transaction([](kz::Connection& sql) {
      sql.query("COMMIT");  // VACUUM runs outside a transaction
      sql.query("VACUUM ANALYZE");
      sql.query("BEGIN");
    });
  return school;
}

void classPage(benchmark::State& state, const std::string& backend) {
  const auto school = schoolYear(backend, state);
  if (!school) return;
  for (auto _ : state) benchmark::DoNotOptimize(kz::classTableHtml(*school, "3a", kToday));
}

void topicsPage(benchmark::State& state, const std::string& backend) {
  const auto school = schoolYear(backend, state);
  if (!school) return;
  for (auto _ : state) benchmark::DoNotOptimize(kz::topicsHtml(*school, "3a"));
}

}  // namespace

BENCHMARK_CAPTURE(classPage, sqlite, std::string("sqlite"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(classPage, postgres, std::string("postgres"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(topicsPage, sqlite, std::string("sqlite"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(topicsPage, postgres, std::string("postgres"))->Unit(benchmark::kMillisecond);
