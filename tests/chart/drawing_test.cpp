// Charts drawn into the real graphics driver and read back from the video card's picture or
// the band bitmap: where the scales, ticks and curves land, and the cases that once divided
// by zero or counted for ever.
#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cmath>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "chart/chart_drawing.h"
#include "chart/chart_settings.h"
#include "chart/series.h"
#include "graphics/graphics.h"
#include "platform/video.h"

namespace tv {
namespace {

using namespace tv::literals;

std::vector<DayNumber> tradingDays(int count, DayNumber first = 3000) {
  std::vector<DayNumber> d;
  for (DayNumber day = first; static_cast<int>(d.size()) < count; ++day)
    if (day % 7 != 5 && day % 7 != 6) d.push_back(day);
  return d;
}

// A chart of the quotes given (and their 5-day average) over dates made here.
struct ChartRig {
  VideoCard card;
  Memory memory;
  Graphics g{card, memory};
  std::vector<DayNumber> dates;
  StockSeries quotes;
  std::optional<ChartSeries> series;
  ChartDescriptor d;

  explicit ChartRig(VideoAdapter adapter = VideoAdapter::ADAPTER_VGA) : card(adapter) {
    g.initGraphics(adapter, BuiltInSettings{});
  }

  void build(const std::vector<double>& values, int start, int end, int average = 5) {
    dates = tradingDays(static_cast<int>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) quotes.quotes[i] = values[i];
    ASSERT_EQ(buildStandardSeries(quotes, memory, start, end, average, 0, series), OK);
    d.series = &*series;
    d.dates = &dates;
    d.title = "ELF AQUITAINE       "_cp;
    d.legends = {"Cours"_cp, averageLegend(average), {}};
    if (auto r = seriesRange(*series)) {
      d.scaleLow = r->low;
      d.scaleHigh = r->high;
    }
  }

  // Draws on the screen device and answers whether it drew.
  bool draw() {
    EXPECT_EQ(g.openGraphics(), OK);
    return renderStandardChart(g, d);
  }
  VideoPicture picture() const { return card.picture(); }
};

std::vector<double> wave(int count) {
  std::vector<double> v;
  for (int i = 0; i < count; ++i) v.push_back(150 + 20 * std::sin(i / 9.0) + i * 0.1);
  return v;
}

void expectNiceSteps() {
  for (auto [v, want] : {std::pair{0.9, 1.0}, {8.0, 10.0}, {6.5, 10.0}, {65.0, 75.0}, {0.065, 0.075}, {23.0, 20.0},
                         {35.0, 50.0}, {1.5, 2.0}, {0.00004, 0.0}, {12.0, 20.0}, {7.9, 10.0}, {850.0, 1000.0},
                         {0.0, 0.0}})
    EXPECT_NEAR(niceStep(v), want, 1e-12) << v;
}

TEST(NiceStep, Table) { expectNiceSteps(); }

TEST(NiceStep, UnderADecimalCommaLocale) {
  // The terminal library sets the user's locale; the digits are read from a text with ".".
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = old ? old : "C";
  if (!std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
    GTEST_SKIP() << "no locale with a decimal comma installed";
  expectNiceSteps();
  std::setlocale(LC_NUMERIC, saved.c_str());
}

// The rows of the value ticks drawn at the plot's right edge (no grid).
std::vector<int> tickRows(const VideoPicture& p, const ChartDescriptor& d) {
  std::vector<int> rows;
  for (int y = d.plotTop + 1; y < d.plotBottom; ++y) {
    bool tick = true;
    for (int x = d.plotRight - 9; x < d.plotRight; ++x) tick = tick && p.index(x, y) == d.axisColour;
    if (tick) rows.push_back(y);
  }
  return rows;
}

TEST(ValueAxis, TicksAreAtLeastNinePixelsApart) {
  struct Case {
    VideoAdapter adapter;
    double low, high;
  };
  for (Case c : {Case{VideoAdapter::ADAPTER_CGA, 100, 170}, Case{VideoAdapter::ADAPTER_CGA, 0, 1000},
                 Case{VideoAdapter::ADAPTER_HERCULES, 12, 13}, Case{VideoAdapter::ADAPTER_EGA, 95, 176},
                 Case{VideoAdapter::ADAPTER_VGA, -5, 5}, Case{VideoAdapter::ADAPTER_CGA, 0.1, 0.9}}) {
    ChartRig rig(c.adapter);
    rig.build(wave(200), 80, 200, 0);
    rig.series->curve(1).present.fill(false);  // no curve to cross the ticks
    rig.d.autoScale = false;
    rig.d.grid = false;
    rig.d.scaleLow = c.low;
    rig.d.scaleHigh = c.high;
    ASSERT_TRUE(rig.draw());
    VideoPicture p = rig.picture();
    std::vector<int> rows = tickRows(p, rig.d);
    ASSERT_GE(rows.size(), 2u) << c.low << ":" << c.high;
    for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_GE(rows[i] - rows[i - 1], 9) << c.low << ":" << c.high;
    for (int y : rows) EXPECT_EQ(y % 2, 1);
  }
}

TEST(ValueAxis, FixedBoundsFarFromZeroDrawAtOnce) {
  ChartRig rig;
  rig.build(wave(100), 1, 100, 0);
  rig.series->curve(1).present.fill(false);
  rig.d.autoScale = false;
  rig.d.scaleLow = 999999;
  rig.d.scaleHigh = 999999.1;
  rig.d.grid = false;
  auto begin = std::chrono::steady_clock::now();
  ASSERT_TRUE(rig.draw());
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(200));
  // Step 0.02: ticks at .02, .04, .06 and .08, each where its own value lies.
  std::vector<int> want;
  const ChartDescriptor& d = rig.d;
  for (double v : {999999.08, 999999.06, 999999.04, 999999.02}) {
    int y = d.plotTop + static_cast<int>(std::round((d.plotHigh - v) * (d.plotBottom - d.plotTop) / (d.plotHigh - d.plotLow)));
    want.push_back(y | 1);
  }
  EXPECT_EQ(tickRows(rig.picture(), rig.d), want);
}

TEST(DateAxis, OneDatePeriodDrawsWithoutDateScale) {
  ChartRig rig;
  rig.build(wave(60), 60, 60, 0);
  ASSERT_TRUE(rig.draw());
  VideoPicture p = rig.picture();
  // Nothing below the plot but the frame: no flag, no label.
  for (int y = rig.d.plotBottom + 1; y < p.height - 1; ++y)
    for (int x = 1; x < p.width - 1; ++x) ASSERT_EQ(p.index(x, y), 0) << x << "," << y;
}

TEST(Curve, ClampedToThePlot) {
  // Fixed bounds 100 and 150, quotes up to 170: the curve runs along the top of the plot.
  ChartRig rig;
  std::vector<double> values(100, 120);
  for (int i = 40; i < 60; ++i) values[i] = 170;
  rig.build(values, 1, 100, 0);
  // Title and legend are written in the quotes' colour above the plot: only the sample line
  // is left, at x 8-33.
  rig.d.title.clear();
  rig.d.legends = {};
  rig.d.autoScale = false;
  rig.d.scaleLow = 100;
  rig.d.scaleHigh = 150;
  ASSERT_TRUE(rig.draw());
  VideoPicture p = rig.picture();
  const int quotes = rig.d.curveColours[0];
  int onTop = 0;
  for (int x = 40; x < rig.d.plotRight; ++x) {
    for (int y = 0; y < rig.d.plotTop - 1; ++y) ASSERT_NE(p.index(x, y), quotes) << "above the plot at " << x;
    if (p.index(x, rig.d.plotTop) == quotes || p.index(x, rig.d.plotTop + 1) == quotes) ++onTop;
  }
  EXPECT_GT(onTop, 50);
}

TEST(Curve, FollowsCalendarDays) {
  // Two quotes a week apart and one the next day: x is proportional to days, not to indexes.
  ChartRig rig;
  rig.dates = {4000, 4001, 4008};
  rig.quotes.quotes[0] = 100;
  rig.quotes.quotes[1] = 100;
  rig.quotes.quotes[2] = 100;
  ASSERT_EQ(buildStandardSeries(rig.quotes, rig.memory, 1, 3, 0, 0, rig.series), OK);
  rig.d.series = &*rig.series;
  rig.d.dates = &rig.dates;
  rig.d.autoScale = false;
  rig.d.scaleLow = 50;
  rig.d.scaleHigh = 150;
  ASSERT_TRUE(rig.draw());
  VideoPicture p = rig.picture();
  const int y = rig.d.plotTop + (rig.d.plotBottom - rig.d.plotTop) / 2;
  const int last = rig.d.plotRight;
  EXPECT_EQ(p.index(rig.d.plotLeft, y), rig.d.curveColours[0]);
  EXPECT_EQ(p.index(last - 1, y), rig.d.curveColours[0]);
  EXPECT_NE(p.index(last, y), rig.d.curveColours[0]);  // a line's end point is not plotted
}

TEST(StandardChart, NoValueInThePeriodDrawsNothing) {
  ChartRig rig;
  std::vector<double> values(50, 0);
  rig.build(values, 1, 50);
  EXPECT_FALSE(renderStandardChart(rig.g, rig.d));
}

// Keys typed at the chart.
struct TypedKeys : ChartKeys {
  std::deque<std::uint8_t> keys;
  std::vector<std::uint8_t> pushed;
  std::vector<VideoPicture> seen;
  VideoCard* card = nullptr;
  std::uint8_t waitKey() override {
    seen.push_back(card->picture());
    std::uint8_t k = keys.front();
    keys.pop_front();
    return k;
  }
  void pushBack(std::uint8_t key) override { pushed.push_back(key); }
};

TEST(StandardChart, KeysSwitchTheGridAndHandF4Back) {
  ChartRig rig;
  rig.build(wave(300), 100, 300);
  rig.d.grid = false;
  rig.d.signalText = "Signal d'achat le 01/02/26 :    150.00F."_cp;
  TypedKeys keys;
  keys.card = &rig.card;
  keys.keys = {'q', 'Q', 190};
  ASSERT_EQ(rig.g.openGraphics(), OK);
  rig.g.closeGraphics();
  ASSERT_EQ(drawStandardChart(rig.g, rig.d, &keys, true), OK);
  ASSERT_EQ(keys.seen.size(), 3u);
  EXPECT_EQ(keys.pushed, std::vector<std::uint8_t>{190});
  EXPECT_FALSE(rig.card.graphicsMode());  // closed: text mode again
  EXPECT_FALSE(rig.d.grid);               // switched twice
  // With the grid, dotted dots inside the plot that the chart without it does not have.
  auto dotsInside = [&](const VideoPicture& p) {
    int n = 0;
    for (int y = rig.d.plotTop + 12; y < rig.d.plotBottom - 12; y += 2)
      for (int x = rig.d.plotLeft + 12; x < rig.d.plotRight - 12; x += 2) n += p.index(x | 1, y | 1) == rig.d.axisColour;
    return n;
  };
  EXPECT_EQ(dotsInside(keys.seen[0]), 0);
  EXPECT_GT(dotsInside(keys.seen[1]), 50);
  EXPECT_EQ(dotsInside(keys.seen[2]), 0);
  // The bottom row carries the hint and the signal.
  int bottomDots = 0;
  const VideoPicture& p = keys.seen[0];
  for (int y = p.height - 8; y < p.height; ++y)
    for (int x = 1; x < p.width - 1; ++x) bottomDots += p.index(x, y) != 0;
  EXPECT_GT(bottomDots, 200);
}

TEST(PanelChart, SeparateRangesGetTheirOwnBands) {
  // Curve 1 near 150 and a curve near 5: two panels, the second in the lower third.
  ChartRig rig;
  rig.build(wave(200), 50, 200);
  int c2 = 0;
  ASSERT_EQ(rig.series->addCurve(rig.memory, c2), OK);  // replaces nothing: a third curve
  for (int i = 50; i <= 200; ++i) rig.series->curve(c2).set(i, 5 + (i % 7) * 0.3);
  rig.d.curveColours = {2, 3, 4};
  ASSERT_EQ(rig.g.openGraphics(), OK);
  ASSERT_TRUE(renderPanelChart(rig.g, rig.d));
  VideoPicture p = rig.picture();
  const int top = rig.d.plotTop, bottom = rig.d.plotBottom;
  const int split = top + 2 * (bottom - top) / 3;
  int upper = 0, lower = 0;
  for (int y = top; y <= bottom; ++y)
    for (int x = rig.d.plotLeft; x < rig.d.plotRight; ++x)
      if (p.index(x, y) == 4) (y < split ? upper : lower)++;
  EXPECT_EQ(upper, 0);
  EXPECT_GT(lower, 100);
  // The band's top line across the whole width.
  for (int x = 0; x < p.width - 1; ++x) ASSERT_EQ(p.index(x, split), rig.d.axisColour) << x;
}

TEST(PrinterDevices, ChartLandsInTheBandBitmap) {
  ChartRig rig;
  rig.build(wave(200), 50, 200);
  for (GraphicsDevice device : {GraphicsDevice::DEVICE_PCX, GraphicsDevice::DEVICE_PRINT_SMALL}) {
    rig.g.setDevice(device);
    ASSERT_EQ(rig.g.openGraphics(), OK);
    ASSERT_TRUE(renderStandardChart(rig.g, rig.d));
    const BandBitmap* b = rig.g.bandBitmap();
    ASSERT_NE(b, nullptr);
    // The frame's top-left corner (0, 0) of the area is set.
    if (device == GraphicsDevice::DEVICE_PRINT_SMALL)
      EXPECT_TRUE(b->dot(15, 0));
    else
      EXPECT_TRUE(b->dot(15, (b->lastBand + 1) * 8 - 1));
    rig.g.closeGraphics();
    rig.g.takeBandBitmap();
  }
}

}  // namespace
}  // namespace tv
