// The standard chart as F3 draws it, on a stock of 1000 dates with two averages (50 and 20):
// building the series, laying it out and drawing it into each device; and the whole way from
// the key to the terminal frame (series, drawing on the VGA card, the card's picture, the
// sixel or block-symbol frame), with the frame's size.
#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>
#include <random>
#include <vector>

#include "chart/chart_drawing.h"
#include "chart/chart_settings.h"
#include "chart/series.h"
#include "chart/signal.h"
#include "graphics/graphics.h"
#include "platform/terminal_frame.h"

namespace {

using namespace tv;
using namespace tv::literals;

struct Stock {
  StockSeries quotes;
  std::vector<DayNumber> dates;
  Stock() {
    std::mt19937 random(7);
    std::normal_distribution<double> step(0, 0.015);
    double q = 250;
    for (DayNumber d = 3000; dates.size() < 1000; ++d)
      if ((d + 1) % 7 < 5) {
        dates.push_back(d);
        q *= 1 + step(random);
        quotes.quotes[dates.size() - 1] = dates.size() % 37 == 0 ? 0 : std::round(q * 100) / 100;
      }
  }
};

const Stock& stock() {
  static const Stock s;
  return s;
}

// F3's work before the keys: the series over every date, the descriptor, the drawing.
void drawStandard(Graphics& g, Memory& memory) {
  const Stock& s = stock();
  std::optional<ChartSeries> series;
  buildStandardSeries(s.quotes, memory, 1, 1000, 50, 20, series);
  ChartDescriptor d;
  d.series = &*series;
  d.dates = &s.dates;
  d.title = "ELF AQUITAINE       "_cp;
  d.legends = {"Cours"_cp, averageLegend(50), averageLegend(20)};
  auto range = seriesRange(*series);
  d.scaleLow = range->low;
  d.scaleHigh = range->high;
  d.signalText = computeSignal(*series, 50, 20, s.dates);
  renderStandardChart(g, d);
}

void BM_StandardChart(benchmark::State& state) {
  const auto device = static_cast<GraphicsDevice>(state.range(0));
  Memory memory;
  VideoCard video(isScreenDevice(device) ? static_cast<VideoAdapter>(device) : VideoAdapter::ADAPTER_VGA);
  Graphics g(video, memory);
  g.initGraphics(video.adapter(), BuiltInSettings{});
  g.setPrinterType(static_cast<PrinterType>(state.range(1)));
  for (auto _ : state) {
    g.setDevice(device);
    if (g.openGraphics() != OK) state.SkipWithError("no bitmap");
    drawStandard(g, memory);
    benchmark::DoNotOptimize(g.bandBitmap());
    g.closeGraphics();
  }
}
BENCHMARK(BM_StandardChart)
    ->ArgNames({"device", "printer"})
    ->Args({3, 0})   // CGA
    ->Args({5, 0})   // EGA
    ->Args({7, 0})   // VGA
    ->Args({8, 0})   // Hercules
    ->Args({0, 0})   // large, dot-matrix
    ->Args({1, 2})   // small, laser
    ->Args({10, 0})  // PCX
    ->Unit(benchmark::kMillisecond);

void BM_F3ToFrame(benchmark::State& state) {
  Memory memory;
  VideoCard video(VideoAdapter::ADAPTER_VGA);
  Graphics g(video, memory);
  g.initGraphics(VideoAdapter::ADAPTER_VGA, BuiltInSettings{});
  const auto output = static_cast<GraphicsOutput>(state.range(0));
  std::size_t bytes = 0;
  for (auto _ : state) {
    g.selectScreen();
    g.openGraphics();
    drawStandard(g, memory);
    const std::string frame = buildTerminalFrame(video.picture(), output, {80, 24, 8, 20});
    bytes = frame.size();
    benchmark::DoNotOptimize(frame.data());
    g.closeGraphics();
  }
  state.counters["frame_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_F3ToFrame)
    ->ArgName("output")
    ->Arg(static_cast<int>(GraphicsOutput::SIXEL))
    ->Arg(static_cast<int>(GraphicsOutput::SYMBOLS))
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
