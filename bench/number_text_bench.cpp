// formatNumber on what dump writes: stored quotes are a 16-bit count of the stock's unit, so
// every value is k × 0.01, 0.1, 1 or 10, written with 2, 1, 0 and 0 decimals.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "stockfile/number_text.h"

namespace {

struct Sample {
  double value;
  int decimals;
};

std::vector<Sample> dumpMix(int unitType) {
  constexpr double UNITS[] = {0.01, 0.1, 1, 10};
  constexpr int DECIMALS[] = {2, 1, 0, 0};
  std::mt19937 random(1990);
  std::uniform_int_distribution<int> count(1, 65535);
  std::uniform_int_distribution<int> unit(0, 3);
  std::vector<Sample> samples(4096);
  for (auto& s : samples) {
    int u = unitType < 0 ? unit(random) : unitType;
    // Multiplied as the store decodes a quote, so the doubles are the ones dump sees.
    s = {static_cast<std::uint16_t>(count(random)) * UNITS[u], DECIMALS[u]};
  }
  return samples;
}

void formatSamples(benchmark::State& state, const std::vector<Sample>& samples) {
  std::size_t i = 0;
  for (auto _ : state) {
    const Sample& s = samples[i++ & (samples.size() - 1)];
    auto text = tv::formatNumber(s.value, 0, s.decimals);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_formatDumpMix(benchmark::State& state) { formatSamples(state, dumpMix(-1)); }
BENCHMARK(BM_formatDumpMix);

// One unit at a time: 0 = 0.01, 1 = 0.1, 2 = 1, 3 = 10.
void BM_formatUnit(benchmark::State& state) {
  formatSamples(state, dumpMix(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_formatUnit)->DenseRange(0, 3);

// A value outside the quick range, which keeps the long way.
void BM_formatHuge(benchmark::State& state) {
  for (auto _ : state) {
    auto text = tv::formatNumber(1.2345e22, 0, 2);
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_formatHuge);

}  // namespace

BENCHMARK_MAIN();
