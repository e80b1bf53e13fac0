#pragma once
// The hit parade without its screen: the header and column titles of the result list, the
// evaluation of a formula list over every stock of the file into result lines, and the order
// the lines take when sorted on a column. formula/commands/ shows them in dialog 1075.
//
// A result line: the stock name in characters 1-20, then up to three 17-character cells at
// 22 + 18c, each preceded by "│" at 21 + 18c (positions counted from 1); 77 characters at most.
#include <functional>
#include <vector>

#include "formula/evaluator.h"
#include "formula/formula.h"
#include "platform/cp437.h"
#include "platform/memory.h"

namespace tv {

inline constexpr std::size_t RESULT_LINE_LENGTH = 77;
inline constexpr std::size_t RESULT_CELL_WIDTH = 17;
inline constexpr char COLUMN_SEPARATOR = '\xB3';  // │
inline constexpr char SORT_MARK = '\x1F';         // ▼

// The three header texts of dialog 1075 (text fields 10, 11, 13) and what they were made of.
struct HitParadeHeader {
  bool criterion = false;  // the first formula is boolean: it chooses the stocks
  int columnCount = 0;     // the formulas shown in columns
  Cp437String header;
  Cp437String titles1;  // characters 1-17 of each column's title
  Cp437String titles2;  // characters 18-34
};

// dateIndex 0: no date in the header (and without a criterion no header at all).
HitParadeHeader hitParadeHeader(const FormulaList& list, int dateIndex, Cp437View dateText);
// Text field 14: the separators of columnCount columns and, for sortColumn >= 1, ▼ over it.
Cp437String hitParadeSortLine(int columnCount, int sortColumn);

// Places text centred in 17-character cell c (0-based) of a line whose cells start at
// firstCell (0-based), widening the line as needed and cutting it at maxLength.
void placeInCell(Cp437String& line, std::size_t firstCell, int c, Cp437View text,
                 std::size_t maxLength);

struct HitParadeProgress {
  std::function<void(Cp437View name)> stockStarted;  // the progress on the hint line
  std::function<bool()> stopRequested;                // " Stop" or Esc, asked after each stock
  // Each line as it is made, for the list on the screen; false when there is no room for
  // it (the run then stops as out of memory).
  std::function<bool(const Cp437String& line)> lineAdded;
};

struct HitParadeResult {
  std::vector<Cp437String> lines;
  ErrorCode error = OK;      // an evaluation error, or EVAL_TYPE for a result of type none
  bool outOfMemory = false;  // the lines so far are kept
  bool stopped = false;
};

// Evaluates the list at dateIndex for every live stock; when single, once, for singleStock
// (the graph's stock, or 0), into one line without a name.
HitParadeResult evaluateHitParade(FormulaEvaluator& evaluator, const FormulaList& list,
                                  int dateIndex, bool single, const HitParadeProgress& progress,
                                  Memory* memory = nullptr, int singleStock = 0);

// The value a cell sorts by: "?" and "Faux" 0, "Vrai" 1, a number, else the day of the date
// in characters 5-12 of the cell.
double hitParadeCellValue(Cp437View cell);
// column 0: by line text; column c >= 1: by the value of cell c, largest first. Stable, so
// equal values keep their order.
void sortHitParadeLines(std::vector<Cp437String>& lines, int column);

}  // namespace tv
