#include "chart/signal.h"

#include "stockfile/number_text.h"

namespace tv {

using namespace tv::literals;

Cp437String computeSignal(const ChartSeries& series, int a, int b, const std::vector<DayNumber>& dates) {
  if (a == 0 && b == 0) return {};
  const int slow = a < b ? 3 : 2;
  const int fast = (a == 0 || b == 0) ? 1 : (a < b ? 2 : 3);
  if (slow > series.curveCount() || fast > series.curveCount()) return {};
  const Curve& f = series.curve(fast);
  const Curve& s = series.curve(slow);
  int changes = 0;
  int lastChange = 0;
  bool buy = false;
  for (int i = std::max(series.periodStart, 1); i <= std::min(series.periodEnd, MAX_DATES); ++i) {
    if (!f.has(i) || !s.has(i)) continue;
    bool state = f.value(i) > s.value(i);
    if (changes == 0 || state != buy) {
      buy = state;
      lastChange = i;
      ++changes;
    }
  }
  if (changes < 2) return {};
  DayNumber day = lastChange <= static_cast<int>(dates.size()) ? dates[lastChange - 1] : 0;
  Cp437String text = buy ? "Signal d'achat le "_cp : "Signal de vente le "_cp;
  text += dayToText(day);
  text += " :"_cp;
  text += formatNumber(series.curve(1).value(lastChange), 10, 2);
  text += "F."_cp;
  if (text.size() > SIGNAL_TEXT_MAX) text.resize(SIGNAL_TEXT_MAX);
  return text;
}

}  // namespace tv
