#pragma once
// The stock file most formula tests run on, and a readable form of compiled code.
//
// Ten trading days in January 1990 (11/01 is missing, so 11/01 lies halfway between index
// 7 and 8) and four stocks, in name order:
//   1 ALPHA  quotes every day
//   2 ALTO   gaps, no quote on the last day
//   3 BETA   no quote on the first three days
//   4 EMPTY  no quote at all
#include <cstdio>
#include <string>

#include "formula/evaluator.h"
#include "formula/formula.h"
#include "tests/support/scratch_store.h"

namespace tv::test {

inline const std::vector<std::string> FIXTURE_DAYS = {
    "02/01/90", "03/01/90", "04/01/90", "05/01/90", "08/01/90",
    "09/01/90", "10/01/90", "12/01/90", "15/01/90", "16/01/90"};

inline const std::vector<StockQuotes> FIXTURE_STOCKS = {
    {"ALPHA", {10, 11, 12, 11, 13, 13, 14, 12, 15, 16}},
    {"ALTO", {100, 0, 102, 0, 104, 103, 0, 105, 106, 0}},
    {"BETA", {0, 0, 0, 50, 50, 52, 49, 50, 53, 55}},
    {"EMPTY", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
};

struct FormulaWorld : ScratchStore {
  StoreFormulaSource source{store};
  FormulaWorld() : ScratchStore("tv-formula", DosDate{1990, 6, 1}) {
    build(daysOf(FIXTURE_DAYS), FIXTURE_STOCKS);
  }
};

inline std::string numberText(double v) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%g", v);
  return buffer;
}

// Postfix code as text: n3 (number), d5 (date index), s2 (stock index), operator symbols,
// and calls as NAME/arguments with their sub-formulas in brackets.
inline std::string describe(const FormulaCode& code) {
  static const char* const OPERATORS[] = {"?", "ET", "OU", "<=", "<",   ">",   ">=",  "<>",
                                          "=", "+",  "-",  "*",  "/",   "neg", "LOG", "ABS"};
  std::string out;
  for (const CodeElement& e : code.elements) {
    if (!out.empty()) out += ' ';
    switch (e.kind) {
      case ElementKind::NUMBER_CONSTANT: out += "n" + numberText(e.value); break;
      case ElementKind::DATE_CONSTANT: out += "d" + numberText(e.value); break;
      case ElementKind::STOCK_CONSTANT: out += "s" + numberText(e.value); break;
      case ElementKind::OPERATOR:
        out += OPERATORS[static_cast<int>(e.op)];
        break;
      case ElementKind::CALL:
        out += BUILTIN_TABLE[static_cast<int>(e.function)].name;
        out += "/" + std::to_string(e.argumentCount);
        for (const FormulaCode& sub : e.subFormulas) out += "[" + describe(sub) + "]";
        break;
      case ElementKind::RETURN: out += "ret"; break;
    }
  }
  return out;
}

}  // namespace tv::test
