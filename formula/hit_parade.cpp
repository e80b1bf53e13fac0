#include "formula/hit_parade.h"

#include <algorithm>
#include <cmath>

#include "stockfile/dates.h"
#include "stockfile/number_text.h"

namespace tv {

namespace {

using namespace tv::literals;

constexpr std::size_t NAME_CELLS = 21;  // 0-based position of the first cell

std::size_t cellStart(int c) { return NAME_CELLS + 18 * static_cast<std::size_t>(c); }

void putAt(Cp437String& line, std::size_t position, Cp437View text) {
  if (line.size() < position + text.size()) line.resize(position + text.size(), ' ');
  line.replace(position, text.size(), text);
}

void cut(Cp437String& line) {
  if (line.size() > RESULT_LINE_LENGTH) line.resize(RESULT_LINE_LENGTH);
}

Cp437String separators(int columnCount) {
  Cp437String line;
  for (int c = 0; c < columnCount; ++c) putAt(line, cellStart(c) - 1, Cp437View(&COLUMN_SEPARATOR, 1));
  cut(line);
  return line;
}

Cp437String dateTextOf(const FormulaSource& source, double index) {
  int i = static_cast<int>(std::lround(index));
  return dayToText(i >= 1 && i <= source.dateCount() ? source.date(i) : 0);
}

}  // namespace

HitParadeHeader hitParadeHeader(const FormulaList& list, int dateIndex, Cp437View dateText) {
  HitParadeHeader h;
  if (list.entries.empty()) return h;
  h.criterion = list.entries[0].type == ValueType::BOOLEAN;
  std::size_t first = h.criterion ? 1 : 0;
  h.columnCount = static_cast<int>(list.entries.size() - first);
  if (h.criterion) {
    h.header = "Actions "_cp + list.entries[0].title;
    if (dateIndex != 0) h.header += " au "_cp + Cp437String(dateText);
  } else if (dateIndex != 0) {
    h.header = "Evaluation de la formule au "_cp + Cp437String(dateText);
  }
  Cp437String rule = separators(h.columnCount);
  h.titles1 = rule;
  h.titles2 = rule;
  for (int c = 0; c < h.columnCount; ++c) {
    Cp437View title = list.entries[first + c].title;
    putAt(h.titles1, cellStart(c), title.substr(0, RESULT_CELL_WIDTH));
    if (title.size() > RESULT_CELL_WIDTH)
      putAt(h.titles2, cellStart(c), title.substr(RESULT_CELL_WIDTH, RESULT_CELL_WIDTH));
  }
  cut(h.titles1);
  cut(h.titles2);
  return h;
}

Cp437String hitParadeSortLine(int columnCount, int sortColumn) {
  Cp437String line = separators(columnCount);
  if (sortColumn >= 1) {
    putAt(line, 11 + 18 * static_cast<std::size_t>(sortColumn), Cp437View(&SORT_MARK, 1));
    cut(line);
  }
  return line;
}

void placeInCell(Cp437String& line, std::size_t firstCell, int c, Cp437View text,
                 std::size_t maxLength) {
  std::size_t start = firstCell + 18 * static_cast<std::size_t>(c);
  std::size_t shown = std::min(text.size(), RESULT_CELL_WIDTH);
  putAt(line, start + (RESULT_CELL_WIDTH - shown) / 2, text.substr(0, shown));
  putAt(line, start - 1, Cp437View(&COLUMN_SEPARATOR, 1));
  if (line.size() > maxLength) line.resize(maxLength);
}

HitParadeResult evaluateHitParade(FormulaEvaluator& evaluator, const FormulaList& list,
                                  int dateIndex, bool single, const HitParadeProgress& progress,
                                  Memory* memory, int singleStock) {
  HitParadeResult result;
  if (list.entries.empty()) return result;
  FormulaSource& source = evaluator.source();
  bool criterion = list.entries[0].type == ValueType::BOOLEAN;
  // One line for a stock; false ends the run.
  auto evaluateLine = [&](int stock) {
    Cp437String line(STOCK_NAME_LENGTH, ' ');
    if (!single) {
      line = Cp437String(source.stockName(stock));
      if (progress.stockStarted) progress.stockStarted(line);
    }
    evaluator.evaluationStock = stock;
    evaluator.evaluationDate = dateIndex;
    bool dropped = false;
    int cell = 0;
    for (std::size_t k = 0; k < list.entries.size() && !dropped; ++k) {
      FormulaValue value;
      if (ErrorCode error = evaluator.evaluateFormula(list.entries[k].code, value); error != OK) {
        result.error = error;
        return false;
      }
      Cp437String shown;
      switch (value.type) {
        case ValueType::NONE: result.error = EVAL_TYPE; return false;
        case ValueType::MISSING:
          if (k == 0 && criterion) dropped = true;
          else shown = "?";
          break;
        case ValueType::NUMBER: shown = formatNumber(value.value, RESULT_CELL_WIDTH, 2); break;
        case ValueType::BOOLEAN:
          if (k == 0) dropped = value.value == 0;
          else shown = value.value != 0 ? "Vrai" : "Faux";
          break;
        case ValueType::DATE: shown = dateTextOf(source, value.value); break;
        case ValueType::STOCK: break;  // takes no cell
      }
      if (!shown.empty()) placeInCell(line, NAME_CELLS, cell++, shown, RESULT_LINE_LENGTH);
    }
    if (dropped && !single) return true;
    if ((memory && memory->maxAvail() < RESULT_LINE_LENGTH + 1) ||
        (progress.lineAdded && !progress.lineAdded(line))) {
      result.outOfMemory = true;
      return false;
    }
    result.lines.push_back(std::move(line));
    return true;
  };
  if (single) {
    evaluateLine(singleStock);
    return result;
  }
  for (int stock = 1; stock <= source.stockCount(); ++stock) {
    if (!source.stockLive(stock)) continue;
    if (!evaluateLine(stock)) break;
    if (progress.stopRequested && progress.stopRequested()) {
      result.stopped = true;
      break;
    }
  }
  return result;
}

double hitParadeCellValue(Cp437View cell) {
  if (cell.find('?') != Cp437View::npos) return 0;
  if (cell.find('V') != Cp437View::npos) return 1;
  if (cell.find('F') != Cp437View::npos) return 0;
  if (std::optional<double> number = parseNumber(cell)) return *number;
  return cell.size() >= 12 ? textToDay(cell.substr(4, 8)) : 0;
}

void sortHitParadeLines(std::vector<Cp437String>& lines, int column) {
  if (column <= 0) {
    std::stable_sort(lines.begin(), lines.end());
    return;
  }
  std::size_t start = cellStart(column - 1);
  auto value = [start](const Cp437String& line) {
    return hitParadeCellValue(start < line.size() ? Cp437View(line).substr(start, RESULT_CELL_WIDTH)
                                                  : Cp437View());
  };
  std::vector<std::pair<double, Cp437String>> keyed;
  keyed.reserve(lines.size());
  for (Cp437String& line : lines) keyed.emplace_back(value(line), std::move(line));
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  for (std::size_t i = 0; i < lines.size(); ++i) lines[i] = std::move(keyed[i].second);
}

}  // namespace tv
