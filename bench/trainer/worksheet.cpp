// Printing a worksheet under the real clock. Its lower bound is the tones (600 ms) plus a
// new clock reading for each of the twenty tasks (10 ms apart); the CPU is idle meanwhile.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include "platform/runtime/host.h"
#include "trainer/core/entry.h"
#include "trainer/core/printing.h"
#include "trainer/core/task.h"
#include "trainer/core/topics.h"

namespace {
void worksheet(benchmark::State& state) {
  const std::string file = (std::filesystem::temp_directory_path() / "wobbel-bench-lpt1").string();
  pc::Settings settings;
  settings.video = pc::VideoKind::Headless;
  settings.audio = false;
  settings.lpt1 = "file:" + file;
  pc::Session session({"bench", pc::VideoKind::Headless}, settings);
  trainer::resetRunState();
  trainer::topicCode = trainer::applyTableCode(static_cast<std::int16_t>(state.range(0)));
  trainer::runTopic();
  for (auto _ : state) trainer::printWorksheet();
  state.counters["lower_bound_ms"] = 600 + 20 * 10;
  std::remove(file.c_str());
}
}  // namespace

BENCHMARK(worksheet)->Arg(204)->Arg(107)->Arg(419)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
