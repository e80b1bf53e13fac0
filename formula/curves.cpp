/*
 * Evaluates a list of formulas at each date of a period for one stock and prepares the outcome for
 * a chart or a text table. computeCurveValues fills a CurveSet; chartSeriesOf and describeCurves
 * ready it for drawing, while curveValuesHeader and curveValuesLine lay it out in columns. Date
 * indexes start at 1, and a date without a value is marked absent rather than counted as zero.
 */
#include "formula/curves.h"

#include "formula/hit_parade.h"
#include "chart/chart_settings.h"
#include "stockfile/dates.h"
#include "stockfile/number_text.h"

namespace tv {

namespace {

constexpr std::size_t FIRST_CELL = 11;  // 0-based position of the first cell

}  // namespace

int sixMonthsBefore(const FormulaSource& source, int end) {
  std::vector<DayNumber> dates;
  for (int i = 1; i <= source.dateCount(); ++i) dates.push_back(source.date(i));
  return sixMonthsEndingAt(dates, end).start;
}

// The series is built aside and moved out last, so a curve that cannot be had leaves the optional
// empty, not half filled.
ErrorCode chartSeriesOf(const CurveSet& set, Memory& memory, std::optional<ChartSeries>& series) {
  series.reset();
  ChartSeries built = newChartSeries(set.start, set.end);
  for (const FormulaCurve& curve : set.curves) {
    int number = 0;
    if (ErrorCode error = built.addCurve(memory, number); error != OK) return error;
    for (int d = set.start; d <= set.end; ++d)
      if (curve.has(d)) built.curve(number).set(d, curve.at(d));
  }
  series = std::move(built);
  return OK;
}

void describeCurves(const CurveSet& set, const ChartSeries& series, Cp437View stockName,
                    const std::vector<DayNumber>& dates, ChartDescriptor& d) {
  d.autoScale = true;
  std::size_t end = stockName.find_last_not_of(' ');
  d.title = end == Cp437View::npos ? Cp437String() : Cp437String(stockName.substr(0, end + 1));
  // Slots past the last curve are emptied, so a reused descriptor keeps no legend from an earlier
  // set.
  for (std::size_t c = 0; c < d.legends.size(); ++c)
    d.legends[c] = c < set.curves.size() ? set.titles[c].substr(0, MAX_TITLE_LENGTH) : Cp437String();
  d.signalText.clear();
  // Only addresses are kept: series and dates must outlive the descriptor's use.
  d.series = &series;
  d.dates = &dates;
}

ErrorCode computeCurveValues(FormulaEvaluator& evaluator, const FormulaList& list, int start,
                             int end, int stock, const CurveProgress& progress, CurveSet& set,
                             Memory* memory) {
  set = CurveSet{};
  CurveSet built;
  built.start = start;
  built.end = end;
  std::size_t count = std::min<std::size_t>(list.entries.size(), MAX_CURVES);
  for (std::size_t i = 0; i < count; ++i) built.titles[i] = list.entries[i].title;
  // The evaluator's stock and date are overwritten here and not restored on return.
  evaluator.evaluationStock = stock;
  evaluator.evaluationDate = start;
  for (int d = start; d <= end; ++d) {
    if (progress.dateStarted) progress.dateStarted(d);
    evaluator.evaluationDate = d;
    for (std::size_t i = 0; i < count; ++i) {
      // Curves are created on the first date only; when end lies before start the loop never runs
      // and the result is OK with titles but no curves.
      if (d == start) {
        if (memory && memory->maxAvail() < CURVE_BYTES) return ERR_NO_MEMORY;
        built.curves.emplace_back();
      }
      FormulaValue value;
      if (ErrorCode error = evaluator.evaluateFormula(list.entries[i].code, value); error != OK)
        return error;
      if (value.type == ValueType::MISSING) continue;
      if (value.type != ValueType::NUMBER) return EVAL_TYPE;
      if (d >= 1 && d <= MAX_DATES) {
        built.curves[i].values[d - 1] = value.value;
        built.curves[i].present[d - 1] = true;
      }
    }
    // Asked once the date's formulas are all done, so a yes after the last date still discards the
    // finished curves.
    if (progress.abandonRequested && progress.abandonRequested()) return ERR_ABANDONED;
  }
  set = std::move(built);
  return OK;
}

std::array<Cp437String, 4> curveValuesHeader(const CurveSet& set) {
  std::array<Cp437String, 4> fields;
  int count = static_cast<int>(set.curves.size());
  for (int c = 0; c < count; ++c) {
    Cp437View title = set.titles[c];
    // With cells of 17, a 40-character title gives characters 0 to 16, 17 to 33 and 34 to 39;
    // anything from 51 on is dropped. Curve 1 starts at 11 + 18 = 29, its separator at 28.
    for (std::size_t piece = 0; piece < 3; ++piece) {
      Cp437View part = piece * RESULT_CELL_WIDTH < title.size()
                           ? title.substr(piece * RESULT_CELL_WIDTH, RESULT_CELL_WIDTH)
                           : Cp437View();
      // Left-aligned pieces: pad to the cell so that the separator still lands.
      Cp437String cell(part);
      cell.resize(RESULT_CELL_WIDTH, ' ');
      std::size_t at = FIRST_CELL + 18 * static_cast<std::size_t>(c);
      Cp437String& field = fields[piece];
      if (field.size() < at + RESULT_CELL_WIDTH) field.resize(at + RESULT_CELL_WIDTH, ' ');
      field.replace(at, RESULT_CELL_WIDTH, cell);
      field[at - 1] = COLUMN_SEPARATOR;
    }
    Cp437String& rule = fields[3];
    if (rule.size() < FIRST_CELL + 18 * static_cast<std::size_t>(c)) rule.resize(FIRST_CELL + 18 * c, ' ');
    rule[FIRST_CELL - 1 + 18 * c] = COLUMN_SEPARATOR;
  }
  for (Cp437String& field : fields) {
    // Separators are not blanks, so trimming stops at the last one even where a title piece is
    // empty.
    std::size_t last = field.find_last_not_of(' ');
    field.resize(last == Cp437String::npos ? 0 : last + 1);
    if (field.size() > RESULT_LINE_LENGTH) field.resize(RESULT_LINE_LENGTH);
  }
  return fields;
}

Cp437String curveValuesLine(const CurveSet& set, int d, Cp437View dateText) {
  Cp437String line(dateText.substr(0, 8));
  line.resize(8, ' ');
  for (std::size_t c = 0; c < set.curves.size(); ++c) {
    const FormulaCurve& curve = set.curves[c];
    // The has test must come first: at reads the element without checking range or presence.
    Cp437String shown = curve.has(d) ? formatNumber(curve.at(d), RESULT_CELL_WIDTH, 2) : Cp437String("?");
    placeInCell(line, FIRST_CELL, static_cast<int>(c), shown, RESULT_LINE_LENGTH);
  }
  return line;
}

}  // namespace tv
