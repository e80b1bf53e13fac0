#pragma once
// The buy or sell signal of the standard chart: the last crossing of a fast curve over a slow
// one. The slow curve is the longer average; the fast one the shorter average, or the quotes
// when there is a single average. A signal needs at least two changes of state in the period
// (the first state counts as one), so a lone first state says nothing.
#include <vector>

#include "chart/series.h"
#include "platform/cp437.h"
#include "stockfile/dates.h"

namespace tv {

inline constexpr std::size_t SIGNAL_TEXT_MAX = 40;

// "Signal d'achat le JJ/MM/AA :   1234.56F." or "Signal de vente le ...", empty when none.
// dates[i - 1] is the date of index i; the quote is curve 1's.
Cp437String computeSignal(const ChartSeries& series, int firstAverage, int secondAverage,
                          const std::vector<DayNumber>& dates);

}  // namespace tv
