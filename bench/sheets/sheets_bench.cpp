// What the teacher waits for: the worksheets of a class of 30 (fresh tasks of one topic, and
// a Förderblatt each drawn from five topics) and its join cards, made and written whole.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include "klassenzimmer/sheets/sheets.h"

namespace {

constexpr int kChildren = 30;

std::string benchFile() {
  return (std::filesystem::temp_directory_path() / "wobbel-bench-sheets.pdf").string();
}

void worksheets(benchmark::State& state) {
  const bool practise = state.range(0) != 0;
  sheets::Worksheets w{.day = "2026-03-04"};
  for (int i = 0; i < kChildren; ++i) {
    w.pages.push_back({"Kind " + std::to_string(i + 1), {419}});
    // The Förderblatt: five topics of different kinds, relations and yes/no among them.
    if (practise) w.pages.back() = {w.pages.back().child, {107, 433, 419, 446, 436}, true};
  }
  const std::string path = benchFile();
  std::size_t bytes = 0;
  for (auto _ : state) {
    ++w.seed;
    std::string error;
    if (!sheets::writeWorksheets(w, path, error)) state.SkipWithError(error.c_str());
    bytes = std::filesystem::file_size(path);
  }
  state.counters["pdf_kB"] = static_cast<double>(bytes) / 1000;
  std::remove(path.c_str());
}

void joinCards(benchmark::State& state) {
  sheets::JoinCards c{.address = "http://schule.lan:8080"};
  for (int i = 0; i < kChildren; ++i)
    c.cards.push_back({"Kind " + std::to_string(i + 1), "3b", "7Q2M-K9" + std::to_string(10 + i)});
  const std::string path = benchFile();
  for (auto _ : state) {
    std::string error;
    if (!sheets::writeJoinCards(c, path, error)) state.SkipWithError(error.c_str());
  }
  std::remove(path.c_str());
}

}  // namespace

BENCHMARK(worksheets)
    ->ArgName("foerderblatt")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(joinCards)->Unit(benchmark::kMillisecond)->UseRealTime();
