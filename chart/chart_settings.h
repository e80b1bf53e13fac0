#pragma once
// What the standard chart keeps for the whole run: its period, the two moving averages, and
// the descriptor of each chart (scale, grid, legends, the plot rectangle). The period is
// set back to the last six months whenever a stock file is opened or an update of received
// quotes ends; the menu texts of the chart menu follow every change.
#include <array>
#include <vector>

#include "chart/series.h"
#include "platform/cp437.h"
#include "stockfile/dates.h"

namespace tv {

inline constexpr int SIX_MONTHS_DAYS = 185;
inline constexpr int MAX_AVERAGE = 999;

struct ChartSettings {
  int periodStart = 0;  // date indexes; 0 and 0 when the file holds no date
  int periodEnd = 0;
  int firstAverage = 50;
  int secondAverage = 0;  // 0: "sans"

  // A second average never exists without a first.
  void setAverages(int first, int second);
};

struct ChartPeriod {
  int start = 0;
  int end = 0;
};
// The period ending at date index end and starting at the first date not before (its date
// − 185 days); 0 and 0 when there is no date.
ChartPeriod sixMonthsEndingAt(const std::vector<DayNumber>& dates, int end);
// The last six months of the file.
void resetChartPeriod(ChartSettings& settings, const std::vector<DayNumber>& dates);

// The text of dialog 1021 read as an average length: 1 to 999, anything else 0 ("sans").
int averageFromText(Cp437View text);

struct ChartDescriptor {
  bool autoScale = true;
  double scaleHigh = 0;
  double scaleLow = 0;
  double plotHigh = 0;
  double plotLow = 0;
  Cp437String title;
  std::array<Cp437String, MAX_CURVES> legends;
  Cp437String signalText;
  bool grid = true;
  int axisColour = 1;
  std::array<int, MAX_CURVES> curveColours{2, 3, 4};
  const ChartSeries* series = nullptr;
  // The dates of the series' indexes (dates[i - 1] is index i), for the date scale.
  const std::vector<DayNumber>* dates = nullptr;
  int plotLeft = 0;
  int plotRight = 0;
  int plotTop = 0;
  int plotBottom = 0;
};

// Parallel strokes of each curve: quotes 3, first average 1, second average 2.
inline constexpr std::array<int, MAX_CURVES> CURVE_LINE_WIDTHS{3, 1, 2};

// Menu 1 items 3 to 6.
inline constexpr int PERIOD_ITEM = 3;
inline constexpr int FIRST_AVERAGE_ITEM = 4;
inline constexpr int SECOND_AVERAGE_ITEM = 5;
inline constexpr int SCALE_ITEM = 6;
Cp437String periodItemText(const ChartSettings& settings, const std::vector<DayNumber>& dates);
Cp437String averageItemText(int which, int length);  // which: 1 or 2; hot letter = which
Cp437String scaleItemText(const ChartDescriptor& descriptor);

// "Moyenne mobile : 50 bourses".
Cp437String averageLegend(int length);

}  // namespace tv
