// Drawing a chart's worth of lines into each device, and building the terminal frame of a
// 640 x 480 screen picture. A chart here is what the standard chart draws at most: a frame,
// three curves over 1000 dates (the quotes 3 strokes wide, the averages 1 and 2), a dotted
// grid of 10 lines and 30 labels.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "graphics/graphics.h"
#include "platform/terminal_frame.h"

namespace {

using namespace tv;
using namespace tv::literals;

void drawChart(Graphics& g) {
  const int w = g.maxX() + 1, h = g.maxY() + 1;
  DrawingState& s = g.state();
  s.lineWidth = 1;
  s.dotted = false;
  g.drawRectangle(0, 0, w - 1, h - 1);
  s.dotted = true;
  for (int i = 1; i <= 10; ++i) g.drawLine(1, i * h / 12 | 1, w - 60, i * h / 12 | 1);
  s.dotted = false;
  for (int i = 0; i < 30; ++i) g.drawText(w - 56, 20 + i * (h - 40) / 30, "1234.5"_cp);
  const std::int16_t widths[3] = {3, 1, 2};
  for (int c = 0; c < 3; ++c) {
    s.lineWidth = widths[c];
    s.drawColour = static_cast<std::uint8_t>(2 + c);
    int px = 1, py = h / 2;
    for (int i = 1; i < 1000; ++i) {
      const int x = 1 + i * (w - 62) / 999;
      const int y = h / 2 + static_cast<int>((h / 3) * std::sin(i / (40.0 + 30 * c)));
      g.drawLine(px, py, x, y);
      px = x;
      py = y;
    }
  }
}

void BM_DrawChart(benchmark::State& state) {
  const auto device = static_cast<GraphicsDevice>(state.range(0));
  const auto printer = static_cast<PrinterType>(state.range(1));
  Memory memory;
  VideoCard video(isScreenDevice(device) ? static_cast<VideoAdapter>(device) : VideoAdapter::ADAPTER_VGA);
  Graphics g(video, memory);
  g.initGraphics(video.adapter(), builtInSettings());
  g.setPrinterType(printer);
  for (auto _ : state) {
    g.setDevice(device);
    if (g.openGraphics() != OK) state.SkipWithError("no bitmap");
    drawChart(g);
    benchmark::DoNotOptimize(g.bandBitmap());
    g.closeGraphics();  // screens back to text; printer bitmaps freed unprinted
  }
}
BENCHMARK(BM_DrawChart)
    ->ArgNames({"device", "printer"})
    ->Args({3, 0})    // CGA
    ->Args({5, 0})    // EGA
    ->Args({7, 0})    // VGA
    ->Args({8, 0})    // Hercules
    ->Args({0, 0})    // large, dot-matrix
    ->Args({1, 2})    // small, laser
    ->Args({10, 0})   // PCX
    ->Unit(benchmark::kMillisecond);

void BM_TerminalFrame(benchmark::State& state) {
  Memory memory;
  VideoCard video(VideoAdapter::ADAPTER_VGA);
  Graphics g(video, memory);
  g.initGraphics(VideoAdapter::ADAPTER_VGA, builtInSettings());
  g.openGraphics();
  drawChart(g);
  const VideoPicture picture = video.picture();
  const auto output = static_cast<GraphicsOutput>(state.range(0));
  std::size_t bytes = 0;
  for (auto _ : state) {
    // Cells of 8 x 20: the frame is the picture's own 640 x 480.
    const std::string frame = buildTerminalFrame(picture, output, {80, 24, 8, 20});
    bytes = frame.size();
    benchmark::DoNotOptimize(frame.data());
  }
  state.counters["frame_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TerminalFrame)
    ->ArgName("output")
    ->Arg(static_cast<int>(GraphicsOutput::SIXEL))
    ->Arg(static_cast<int>(GraphicsOutput::KITTY))
    ->Arg(static_cast<int>(GraphicsOutput::SYMBOLS))
    ->Unit(benchmark::kMillisecond);

// The picture alone: what the display reads from the card before encoding.
void BM_Picture(benchmark::State& state) {
  VideoCard video(VideoAdapter::ADAPTER_VGA);
  video.setMode(VIDEO_MODE_VGA);
  for (auto _ : state) benchmark::DoNotOptimize(video.picture().pixels.data());
}
BENCHMARK(BM_Picture)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
