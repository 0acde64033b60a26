// Drawing one full trainer screen: graphics start, title band with its spiral, help lines,
// counters and the first task of topic 203, as the program draws it before the first key.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/runtime/host.h"
#include "trainer/core/entry.h"
#include "trainer/core/exercise_loop.h"
#include "trainer/core/topics.h"

namespace {
void fullScreen(benchmark::State& state) {
  pc::Settings settings;
  settings.video = pc::VideoKind::Headless;
  settings.audio = false;
  settings.clock = "2024-03-04T10:00:00";
  settings.keys = "{Esc}";
  for (auto _ : state) {
    state.PauseTiming();
    auto session =
        std::make_unique<pc::Session>(pc::ProgramInfo{"bench", pc::VideoKind::Headless}, settings);
    trainer::resetRunState();
    trainer::topicCode = 203;
    state.ResumeTiming();
    trainer::runExercises();
    state.PauseTiming();
    benchmark::DoNotOptimize(session->host().screen().graphics.pixels.data());
    session.reset();
    state.ResumeTiming();
  }
}
}  // namespace

BENCHMARK(fullScreen)->Unit(benchmark::kMillisecond);
