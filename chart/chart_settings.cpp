/*
 * Works out the period and averages of the standard chart and composes the menu and legend texts
 * that show them. Date indexes count from 1 throughout, and 0 stands for no period or no average,
 * so the text functions test for it before they look up a date or format a length.
 */
#include "chart/chart_settings.h"

#include "stockfile/number_text.h"

namespace tv {

using namespace tv::literals;

// A lone second average moves into first place: (0, 20) is stored as (20, 0).
void ChartSettings::setAverages(int first, int second) {
  if (first == 0 && second != 0) {
    first = second;
    second = 0;
  }
  firstAverage = first;
  secondAverage = second;
}

ChartPeriod sixMonthsEndingAt(const std::vector<DayNumber>& dates, int end) {
  if (dates.empty() || end < 1) return {};
  // An end past the last date is brought back to it.
  end = std::min<int>(end, static_cast<int>(dates.size()));
  // With days 100, 200, 300, 400 and end 4, from is 400 - 185 = 215, so the period starts at index
  // 3.
  const int from = static_cast<int>(dates[end - 1]) - SIX_MONTHS_DAYS;
  int start = 1;
  while (start < end && static_cast<int>(dates[start - 1]) < from) ++start;
  return {start, end};
}

void resetChartPeriod(ChartSettings& settings, const std::vector<DayNumber>& dates) {
  // With no dates the size passed is 0, and the period becomes 0 and 0.
  ChartPeriod p = sixMonthsEndingAt(dates, static_cast<int>(dates.size()));
  settings.periodStart = p.start;
  settings.periodEnd = p.end;
}

int averageFromText(Cp437View text) {
  auto n = parseInteger(text);
  if (!n || *n <= 0 || *n > MAX_AVERAGE) return 0;
  return static_cast<int>(*n);
}

Cp437String periodItemText(const ChartSettings& s, const std::vector<DayNumber>& dates) {
  const int count = static_cast<int>(dates.size());
  // Indexes that do not fit the dates, as after a shorter file, get the general wording instead of
  // a lookup outside the vector.
  if ((s.periodStart == 0 && s.periodEnd == 0) || s.periodStart < 1 || s.periodEnd > count)
    return "Choisir une autre période (6 derniers mois)"_cp;
  return "Choisir une autre période ("_cp + dayToText(dates[s.periodStart - 1]) + "->"_cp +
         dayToText(dates[s.periodEnd - 1]) + ")"_cp;
}

Cp437String averageItemText(int which, int length) {
  Cp437String text = which == 1 ? "Modifier la première moyenne mobile ("_cp : "mOdifier la deuxième moyenne mobile ("_cp;
  text += length == 0 ? "sans"_cp : formatInteger(length, 0);
  return text + ")"_cp;
}

Cp437String scaleItemText(const ChartDescriptor& d) {
  if (d.autoScale) return "Définir une autre échelle (automatique)"_cp;
  // The lower bound sets the decimals of both: from 100 up none, below that one.
  const int decimals = d.scaleLow >= 100 ? 0 : 1;
  return "Définir une autre échelle ("_cp + formatNumber(d.scaleLow, 3, decimals) + "->"_cp +
         formatNumber(d.scaleHigh, 3, decimals) + ")"_cp;
}

Cp437String averageLegend(int length) { return "Moyenne mobile : "_cp + formatInteger(length, 0) + " bourses"_cp; }

}  // namespace tv
