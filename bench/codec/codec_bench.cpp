// Explode throughput and implode size and speed, ours against StormLib's, on the same data:
// German-looking text and an executable (this program).
#include <benchmark/benchmark.h>

#include <fstream>
#include <random>
#include <sstream>

#include "platform/codec/explode.h"
#include "platform/codec/implode.h"
#include "tests/platform/codec/reference.h"

namespace {

using codec_reference::Bytes;
using pc::codec::LiteralMode;

// Times packing and unpacking of two inputs that are built once per process and then shared. The
// range argument picks the input and, through modeOf, the literal mode that goes with it: 0 is the
// text in ascii mode, 1 the program's own bytes in binary mode. The explode loops pack their input
// before timing starts, and the implode loops also report the packed size. Throughput is counted
// in unpacked bytes on both sides, so the figures can be compared directly.
const Bytes& textData() {
  static const Bytes data = [] {
    static const char* words[] = {"Aufgabe", "Zahl",   "rechnen", "und",     "die",
                                  "Schule",  "Plus",   "Minus",   "richtig", "falsch",
                                  "Uhr",     "Stunde", "Minute",  "neun",    "hundert"};
    // The fixed seed and the plain modulo give the same text on every run and standard library;
    // the results of std::uniform_int_distribution may differ between libraries.
    std::mt19937 gen(11);
    std::string s;
    // The size is tested before a word is added, so the text ends at 1 MiB or at most 9 bytes past
    // it: 1,048,575 + 7 letters + 3 for the sentence end.
    while (s.size() < (1 << 20)) {
      s += words[gen() % std::size(words)];
      s += gen() % 9 == 0 ? ".\r\n" : " ";
    }
    return Bytes(s.begin(), s.end());
  }();
  return data;
}

const Bytes& programData() {
  static const Bytes data = [] {
    // On Linux this path is the running executable, so this input changes with every build.
    std::ifstream in("/proc/self/exe", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string s = ss.str();
    return Bytes(s.begin(), s.end());
  }();
  return data;
}

const Bytes& sample(int which) { return which == 0 ? textData() : programData(); }
LiteralMode modeOf(int which) { return which == 0 ? LiteralMode::ascii : LiteralMode::binary; }
void label(benchmark::State& state) { state.SetLabel(state.range(0) == 0 ? "text" : "program"); }

// Both explodes read the same stream, made by StormLib.
void BM_ExplodeOurs(benchmark::State& state) {
  const Bytes& data = sample(static_cast<int>(state.range(0)));
  const Bytes packed =
      codec_reference::stormImplode(data, modeOf(static_cast<int>(state.range(0))), 4096);
  Bytes out;
  for (auto _ : state) {
    // Emptied but not freed, so later rounds need not pay again for growing the buffer.
    out.clear();
    pc::codec::explodeBuffer(packed, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
  label(state);
}

void BM_ExplodeStormLib(benchmark::State& state) {
  const Bytes& data = sample(static_cast<int>(state.range(0)));
  const Bytes packed =
      codec_reference::stormImplode(data, modeOf(static_cast<int>(state.range(0))), 4096);
  Bytes out;
  for (auto _ : state) {
    out.clear();
    codec_reference::stormExplode(packed, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
  label(state);
}

void BM_ImplodeOurs(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const Bytes& data = sample(which);
  Bytes out;
  for (auto _ : state) {
    out.clear();
    pc::codec::implodeBuffer(data, modeOf(which), 4096, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
  // The size comes from the last round: 1,000,000 bytes packed to 400,000 give 40.
  state.counters["packed_percent"] = 100.0 * static_cast<double>(out.size()) / data.size();
  label(state);
}

void BM_ImplodeStormLib(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const Bytes& data = sample(which);
  Bytes out;
  for (auto _ : state) {
    // The result comes back as a new buffer each round, so its allocation is part of the time.
    out = codec_reference::stormImplode(data, modeOf(which), 4096);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
  state.counters["packed_percent"] = 100.0 * static_cast<double>(out.size()) / data.size();
  label(state);
}

BENCHMARK(BM_ExplodeOurs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExplodeStormLib)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImplodeOurs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImplodeStormLib)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
