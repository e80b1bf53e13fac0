#pragma once
// The graphical analysis without its screen: up to three formulas evaluated at every date of
// a period for one stock, into curves indexed by date index, and the lines of the values
// table (dialog 1085) made from them.
#include <functional>
#include <optional>
#include <vector>

#include "chart/chart_settings.h"  // ChartDescriptor
#include "chart/series.h"          // ChartSeries, MAX_CURVES, CURVE_BYTES
#include "formula/evaluator.h"
#include "formula/formula.h"
#include "platform/cp437.h"
#include "platform/memory.h"

namespace tv {


struct FormulaCurve {
  // Element d - 1 belongs to date index d; a date without value has present false.
  std::vector<double> values = std::vector<double>(MAX_DATES, 0.0);
  std::vector<bool> present = std::vector<bool>(MAX_DATES, false);
  bool has(int d) const { return d >= 1 && d <= MAX_DATES && present[d - 1]; }
  double at(int d) const { return values[d - 1]; }
};

struct CurveSet {
  int start = 0, end = 0;  // date indexes of the period
  std::vector<FormulaCurve> curves;
  FormulaTitles titles;  // the legends, from the formulas' titles
};

struct CurveProgress {
  std::function<void(int dateIndex)> dateStarted;  // the progress on the hint line
  std::function<bool()> abandonRequested;           // Esc, asked after each date
};

// Evaluates formula i of the list at every date from start to end for stock into curve i.
// Results: OK; ERR_ABANDONED; ERR_NO_MEMORY for a curve; an evaluation error, or EVAL_TYPE
// for a result that is not a number. The set is left empty unless OK.
ErrorCode computeCurveValues(FormulaEvaluator& evaluator, const FormulaList& list, int start,
                             int end, int stock, const CurveProgress& progress, CurveSet& set,
                             Memory* memory = nullptr);

// The first date index of the last six months before date index end: the standard chart's
// period when a file is opened.
int sixMonthsBefore(const FormulaSource& source, int end);

// The curves as the chart draws them; the memory error when a curve cannot be had.
ErrorCode chartSeriesOf(const CurveSet& set, Memory& memory, std::optional<ChartSeries>& series);
// The panel chart's descriptor for them: the stock's name as title (empty for none), the
// formulas' titles as legends, the automatic scale.
void describeCurves(const CurveSet& set, const ChartSeries& series, Cp437View stockName,
                    const std::vector<DayNumber>& dates, ChartDescriptor& d);

// The four header texts of the values table (text fields 10, 11, 13, 14): the titles cut in
// pieces of 17 at 12 + 18c, with "│" at 11 + 18c.
std::array<Cp437String, 4> curveValuesHeader(const CurveSet& set);
// The table's line for date index d: the date, then each curve's value or "?" centred.
Cp437String curveValuesLine(const CurveSet& set, int d, Cp437View dateText);

}  // namespace tv
