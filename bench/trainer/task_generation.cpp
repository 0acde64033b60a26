// Generating tasks under the real clock: a retry whose pool cannot change sleeps until the
// clock moves, so CPU time stays a small part of wall time.
#include <benchmark/benchmark.h>

#include "platform/runtime/host.h"
#include "trainer/core/entry.h"
#include "trainer/core/task.h"
#include "trainer/core/topics.h"

namespace {
void generate(benchmark::State& state) {
  pc::Settings settings;
  settings.video = pc::VideoKind::Headless;
  settings.audio = false;
  pc::Session session({"bench", pc::VideoKind::Headless}, settings);
  trainer::resetRunState();
  trainer::topicCode = trainer::applyTableCode(static_cast<std::int16_t>(state.range(0)));
  for (auto _ : state) {
    trainer::runTopic();
    benchmark::DoNotOptimize(trainer::task.expectedNumber);
  }
}
}  // namespace

BENCHMARK(generate)
    ->DenseRange(201, 212)
    ->Arg(107)
    ->Arg(121)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60)
    ->UseRealTime();
