// Series, moving averages, scale bounds and the signal, on quotes made here: each case says
// which rule it holds to.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <optional>
#include <vector>

#include "chart/chart_settings.h"
#include "chart/series.h"
#include "chart/signal.h"
#include "messages/error_codes.h"
#include "stockfile/dates.h"
#include "stockfile/number_text.h"

namespace tv {
namespace {

using namespace tv::literals;

StockSeries quotesOf(std::initializer_list<double> values) {
  StockSeries s;
  int i = 0;
  for (double v : values) s.quotes[i++] = v;
  return s;
}

StockSeries ramp(int count, double first = 100, double step = 1) {
  StockSeries s;
  for (int i = 0; i < count; ++i) s.quotes[i] = first + step * i;
  return s;
}

// The plain mean of the n last non-zero quotes up to j, or none, as the rule reads.
std::optional<double> referenceAverage(const StockSeries& s, int j, int n) {
  if (s.quotes[j - 1] == 0) return std::nullopt;
  double sum = 0;
  int found = 0;
  for (int i = j; i >= 1 && found < n; --i)
    if (s.quotes[i - 1] != 0) {
      sum += s.quotes[i - 1];
      ++found;
    }
  if (found < n) return std::nullopt;
  return sum / n;
}

// The series gives its curves' memory back when it goes: the memory outlives every series.
Memory& sharedMemory() {
  static Memory memory;
  return memory;
}

ChartSeries averageOver(const StockSeries& s, int start, int end, int n) {
  Memory& memory = sharedMemory();
  ChartSeries series(start, end);
  int curve = 0;
  EXPECT_EQ(series.addCurve(memory, curve), OK);
  fillMovingAverage(series, curve, s, n);
  return series;
}

TEST(MovingAverage, MatchesThePlainMeanEverywhere) {
  // Gaps before, at and inside the period, and a period starting before and after n quotes.
  StockSeries s = ramp(300, 50, 0.5);
  for (int gap : {3, 10, 11, 40, 90, 91, 150, 151, 152, 299}) s.quotes[gap - 1] = 0;
  struct Case {
    int start, end, n;
  };
  for (Case c : {Case{1, 300, 1}, Case{1, 300, 50}, Case{60, 200, 50}, Case{30, 120, 50}, Case{5, 300, 7},
                 Case{150, 160, 20}, Case{1, 300, 290}}) {
    ChartSeries series = averageOver(s, c.start, c.end, c.n);
    for (int j = c.start; j <= c.end; ++j) {
      auto want = referenceAverage(s, j, c.n);
      ASSERT_EQ(series.curve(1).has(j), want.has_value()) << "j=" << j << " n=" << c.n << " start=" << c.start;
      if (want) {
        EXPECT_NEAR(series.curve(1).value(j), *want, 1e-9) << "j=" << j << " n=" << c.n;
      }
    }
  }
}

TEST(MovingAverage, QuotesBeforeThePeriodCount) {
  StockSeries s = ramp(120);
  ChartSeries series = averageOver(s, 50, 120, 50);  // 49 quotes precede the period
  EXPECT_TRUE(series.curve(1).has(50));
  EXPECT_DOUBLE_EQ(series.curve(1).value(50), (100.0 + 149.0) / 2);
}

TEST(MovingAverage, FiftyQuotesGiveOneValue) {
  ChartSeries series = averageOver(ramp(50), 1, 50, 50);
  for (int j = 1; j < 50; ++j) EXPECT_FALSE(series.curve(1).has(j)) << j;
  EXPECT_TRUE(series.curve(1).has(50));
}

TEST(MovingAverage, ADayWithoutQuoteHasNoAverageAndIsSkipped) {
  StockSeries s = quotesOf({1, 2, 3, 0, 5, 6});
  ChartSeries series = averageOver(s, 1, 6, 3);
  EXPECT_FALSE(series.curve(1).has(4));
  EXPECT_DOUBLE_EQ(series.curve(1).value(5), (2 + 3 + 5) / 3.0);
  EXPECT_DOUBLE_EQ(series.curve(1).value(6), (3 + 5 + 6) / 3.0);
}

TEST(MovingAverage, TooFewQuotesAndZeroLength) {
  ChartSeries few = averageOver(ramp(10), 1, 10, 11);
  for (int j = 1; j <= 10; ++j) EXPECT_FALSE(few.curve(1).has(j));
  ChartSeries none = averageOver(ramp(10), 1, 10, 0);  // left as it was: no value
  for (int j = 1; j <= 10; ++j) EXPECT_FALSE(none.curve(1).has(j));
}

TEST(StandardSeries, CurvesFollowTheAverages) {
  Memory memory;
  StockSeries s = ramp(100);
  struct Case {
    int a, b, curves;
  };
  for (Case c : {Case{0, 0, 1}, Case{50, 0, 2}, Case{0, 20, 2}, Case{50, 20, 3}}) {
    std::optional<ChartSeries> series;
    ASSERT_EQ(buildStandardSeries(s, memory, 1, 100, c.a, c.b, series), OK);
    EXPECT_EQ(series->curveCount(), c.curves) << c.a << "," << c.b;
    EXPECT_DOUBLE_EQ(series->curve(1).value(7), 106);
  }
  // b alone stands in curve 2.
  std::optional<ChartSeries> only;
  ASSERT_EQ(buildStandardSeries(s, memory, 1, 100, 0, 20, only), OK);
  EXPECT_TRUE(only->curve(2).has(20));
  EXPECT_FALSE(only->curve(2).has(19));
}

TEST(StandardSeries, ShortMemoryFreesEverything) {
  Memory memory;
  memory.setBudget(2 * CURVE_BYTES + 1);  // room for two curves only
  std::optional<ChartSeries> series;
  EXPECT_EQ(buildStandardSeries(ramp(100), memory, 1, 100, 10, 20, series), ERR_NO_MEMORY);
  EXPECT_FALSE(series);
  EXPECT_EQ(memory.maxAvail(), 2 * CURVE_BYTES + 1);
  ASSERT_EQ(buildStandardSeries(ramp(100), memory, 1, 100, 10, 0, series), OK);
  series.reset();
  EXPECT_EQ(memory.maxAvail(), 2 * CURVE_BYTES + 1);
}

TEST(RoundScaleBound, Table) {
  struct Case {
    double v;
    double down, up;
  };
  for (Case c : {Case{12345, 12000, 13000}, Case{987.6, 980, 990}, Case{9.87, 9.8, 9.9}, Case{45.2, 45, 46},
                 Case{500, 500, 510}, Case{9999, 9900, 10000}, Case{99.5, 99, 100}, Case{10000, 10000, 11000},
                 Case{0.05, 0, 0.1}, Case{0, 0, 0.1},
                 // Outward below zero too.
                 Case{-3.45, -3.5, -3.4}, Case{-120, -120, -119.9}}) {
    EXPECT_NEAR(roundScaleBound(c.v, false), c.down, 1e-9) << c.v;
    EXPECT_NEAR(roundScaleBound(c.v, true), c.up, 1e-9) << c.v;
  }
}

TEST(Ranges, CurveAndSeries) {
  Memory memory;
  StockSeries s = quotesOf({0, 152.3, 148.1, 0, 171.9, 160});
  std::optional<ChartSeries> series;
  ASSERT_EQ(buildStandardSeries(s, memory, 1, 6, 2, 0, series), OK);
  auto quotes = curveRange(*series, 1);
  ASSERT_TRUE(quotes);
  EXPECT_DOUBLE_EQ(quotes->low, 140);
  EXPECT_DOUBLE_EQ(quotes->high, 180);
  auto all = seriesRange(*series);
  ASSERT_TRUE(all);
  EXPECT_DOUBLE_EQ(all->low, 140);
  EXPECT_DOUBLE_EQ(all->high, 180);
  // Only the period is looked at: nothing there, no range.
  series->periodStart = series->periodEnd = 4;
  EXPECT_FALSE(curveRange(*series, 1));
  EXPECT_FALSE(seriesRange(*series));
}

std::vector<DayNumber> weekdays(int count, DayNumber first = 1000) {
  std::vector<DayNumber> d;
  for (DayNumber day = first; static_cast<int>(d.size()) < count; ++day)
    if (day % 7 != 5 && day % 7 != 6) d.push_back(day);
  return d;
}

Cp437String signalOf(const StockSeries& s, int start, int end, int a, int b) {
  Memory memory;
  std::optional<ChartSeries> series;
  EXPECT_EQ(buildStandardSeries(s, memory, start, end, a, b, series), OK);
  return computeSignal(*series, a, b, weekdays(end));
}

TEST(Signal, QuotesCrossingTheAverageOnceGiveABuy) {
  // Falling, then rising: the quotes cross above their 5-day average once.
  StockSeries s;
  for (int i = 0; i < 40; ++i) s.quotes[i] = i < 20 ? 200 - i : 180 + 2 * (i - 20);
  Cp437String text = signalOf(s, 1, 40, 5, 0);
  int crossing = 0;
  {
    Memory memory;
    std::optional<ChartSeries> series;
    ASSERT_EQ(buildStandardSeries(s, memory, 1, 40, 5, 0, series), OK);
    for (int j = 6; j <= 40 && !crossing; ++j)
      if (series->curve(1).value(j) > series->curve(2).value(j)) crossing = j;
  }
  ASSERT_GT(crossing, 0);
  EXPECT_EQ(text, "Signal d'achat le "_cp + dayToText(weekdays(40)[crossing - 1]) + " :"_cp +
                      formatNumber(s.quotes[crossing - 1], 10, 2) + "F."_cp);
  EXPECT_LE(text.size(), SIGNAL_TEXT_MAX);
}

TEST(Signal, WhenThereIsNone) {
  StockSeries rising = ramp(100);
  EXPECT_EQ(signalOf(rising, 1, 100, 0, 0), Cp437String());  // no average
  EXPECT_EQ(signalOf(rising, 1, 100, 10, 10), Cp437String());  // equal averages: always sell
  EXPECT_EQ(signalOf(rising, 1, 100, 10, 0), Cp437String());  // one state only
}

TEST(Signal, TwoAveragesTheShorterIsFast) {
  // Up then down: the 3-day average falls under the 10-day one at the end: sell, whichever
  // average is the first.
  StockSeries s;
  for (int i = 0; i < 60; ++i) s.quotes[i] = i < 15 ? 300 - 5 * i : i < 40 ? 225 + 4 * (i - 15) : 325 - 6 * (i - 40);
  Cp437String ab = signalOf(s, 1, 60, 3, 10);
  Cp437String ba = signalOf(s, 1, 60, 10, 3);
  EXPECT_EQ(ab.substr(0, 19), "Signal de vente le "_cp);
  EXPECT_EQ(ab, ba);
}

TEST(ChartSettings, AveragesAndPeriod) {
  ChartSettings s;
  s.setAverages(0, 20);
  EXPECT_EQ(s.firstAverage, 20);
  EXPECT_EQ(s.secondAverage, 0);
  s.setAverages(0, 0);
  EXPECT_EQ(s.firstAverage, 0);

  for (auto [text, want] : {std::pair{"50", 50}, {" 999 ", 999}, {"1000", 0}, {"0", 0}, {"-3", 0}, {"abc", 0},
                            {"", 0}, {"12.5", 0}})
    EXPECT_EQ(averageFromText(asCp437(text)), want) << text;

  std::vector<DayNumber> dates = weekdays(300);
  resetChartPeriod(s, dates);
  EXPECT_EQ(s.periodEnd, 300);
  EXPECT_GE(dates[s.periodStart - 1], dates[299] - 185);
  EXPECT_LT(dates[s.periodStart - 2], dates[299] - 185);
  resetChartPeriod(s, {});
  EXPECT_EQ(s.periodStart, 0);
  EXPECT_EQ(s.periodEnd, 0);
  ChartPeriod one = sixMonthsEndingAt({500}, 1);
  EXPECT_EQ(one.start, 1);
  EXPECT_EQ(one.end, 1);
}

TEST(ChartSettings, MenuTexts) {
  ChartSettings s;
  EXPECT_EQ(periodItemText(s, {}), "Choisir une autre période (6 derniers mois)"_cp);
  s.periodStart = 1;
  s.periodEnd = 2;
  EXPECT_EQ(periodItemText(s, {textToDay("02/01/26"_cp), textToDay("30/06/26"_cp)}),
            "Choisir une autre période (02/01/26->30/06/26)"_cp);
  EXPECT_EQ(averageItemText(1, 50), "Modifier la première moyenne mobile (50)"_cp);
  EXPECT_EQ(averageItemText(2, 0), "mOdifier la deuxième moyenne mobile (sans)"_cp);
  ChartDescriptor d;
  EXPECT_EQ(scaleItemText(d), "Définir une autre échelle (automatique)"_cp);
  d.autoScale = false;
  d.scaleLow = 100;
  d.scaleHigh = 150;
  EXPECT_EQ(scaleItemText(d), "Définir une autre échelle (100->150)"_cp);
  d.scaleLow = 9.5;
  d.scaleHigh = 12;
  EXPECT_EQ(scaleItemText(d), "Définir une autre échelle (9.5->12.0)"_cp);
}

}  // namespace
}  // namespace tv
