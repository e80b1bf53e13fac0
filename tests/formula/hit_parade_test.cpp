// The hit parade over the fixture's file: headers, the layout of result lines by value type,
// criteria that drop stocks, stopping, errors, and sorting on cells of every kind.
#include <gtest/gtest.h>

#include "formula/hit_parade.h"
#include "tests/formula/formula_fixture.h"

namespace tv::test {
namespace {

using namespace tv::literals;

struct HitParadeTest : ::testing::Test {
  FormulaWorld world;
  FormulaEvaluator evaluator{world.source, nullptr, nullptr};
  FormulaList list;

  void compile(const std::string& text, FormulaTitles titles = {}) {
    ASSERT_EQ(compileFormulaList(world.source, asCp437(text), titles, list), OK) << text;
  }
  std::vector<std::string> run(const std::string& text, int date, bool single = false) {
    compile(text);
    HitParadeResult r = evaluateHitParade(evaluator, list, date, single, {});
    EXPECT_EQ(r.error, OK) << text;
    std::vector<std::string> lines;
    for (const Cp437String& line : r.lines) lines.push_back(toUtf8(line));
    return lines;
  }
};

TEST_F(HitParadeTest, Headers) {
  struct Case {
    const char* text;
    int date;
    const char* header;
  };
  const std::vector<Case> cases = {
      {"VARIA(02/01/90,16/01/90)>3", 0, "Actions VARIA(02/01/90,16/01/90)>3"},
      {"COURS(0)>12", 10, "Actions COURS(0)>12 au 16/01/90"},
      {"COURS(0)", 10, "Evaluation de la formule au 16/01/90"},
      {"COURS(02/01/90)", 0, ""},
  };
  for (const Case& c : cases) {
    compile(c.text);
    HitParadeHeader h = hitParadeHeader(list, c.date, "16/01/90"_cp);
    EXPECT_EQ(toUtf8(h.header), c.header) << c.text;
  }
  // Titles: 17 characters on each of two lines, the criterion's title in the header only.
  compile("COURS>0;COURS;PLH(0,0)", {"crit"_cp, "abcdefghijklmnopqrstuvwxyz0123456789"_cp, ""});
  HitParadeHeader h = hitParadeHeader(list, 0, ""_cp);
  EXPECT_TRUE(h.criterion);
  EXPECT_EQ(h.columnCount, 2);
  EXPECT_EQ(toUtf8(h.titles1),
            "                    │abcdefghijklmnopq│PLH(0,0)");
  EXPECT_EQ(toUtf8(h.titles2), "                    │rstuvwxyz01234567│");
  EXPECT_EQ(toUtf8(hitParadeSortLine(2, 0)), "                    │                 │");
  Cp437String marked = hitParadeSortLine(2, 2);
  EXPECT_EQ(marked.size(), 48u);
  EXPECT_EQ(marked[47], SORT_MARK);
}

TEST_F(HitParadeTest, LinesByValueType) {
  // Number right-aligned, a date centred, a boolean as Vrai/Faux, missing as "?"; a stock
  // value takes no cell.
  EXPECT_EQ(run("COURS(0);\"ALPHA\";DPLH(02/01/90,16/01/90);COURS(0)>50", 10),
            (std::vector<std::string>{
                "ALPHA               │            16.00│    16/01/90     │      Faux",
                "ALTO                │        ?        │    15/01/90     │        ?",
                "BETA                │            55.00│    16/01/90     │      Vrai",
                "EMPTY               │        ?        │        ?        │        ?",
            }));
  // A criterion keeps the stocks where it is true; missing drops them too.
  EXPECT_EQ(run("VARIA(03/01/90,0)>3;COURS(0)*10000+1234.789", 9),
            (std::vector<std::string>{"ALPHA               │        151234.79"}));
  // A criterion alone lists the names without columns.
  EXPECT_EQ(run("COURS(0)>20", 10), (std::vector<std::string>{"BETA                "}));
  // Nothing depends on the stock: one line without a name.
  EXPECT_EQ(run("1+1", 0, true), (std::vector<std::string>{"                    │             2.00"}));
  // Four columns: the fourth is cut where the line ends.
  compile("1;2;3;4");
  HitParadeResult four = evaluateHitParade(evaluator, list, 0, true, {});
  ASSERT_EQ(four.lines.size(), 1u);
  EXPECT_EQ(four.lines[0].size(), RESULT_LINE_LENGTH);
  EXPECT_EQ(four.lines[0].substr(74), asCp437("\xB3  "));
}

TEST_F(HitParadeTest, StopErrorsAndMemory) {
  compile("COURS(0)");
  std::vector<std::string> seen;
  HitParadeProgress progress;
  progress.stockStarted = [&](Cp437View name) { seen.push_back(toUtf8(name)); };
  progress.stopRequested = [&] { return seen.size() == 2; };
  HitParadeResult r = evaluateHitParade(evaluator, list, 10, false, progress);
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(seen, (std::vector<std::string>{"ALPHA               ", "ALTO                "}));

  compile("COURS(0);MOYM(1,0)");
  r = evaluateHitParade(evaluator, list, 10, false, {});
  EXPECT_EQ(r.error, EVAL_BAD_DAY_COUNT);

  Memory memory;
  memory.setBudget(0);
  compile("COURS(0)");
  r = evaluateHitParade(evaluator, list, 10, false, {}, &memory);
  EXPECT_TRUE(r.outOfMemory);
  EXPECT_TRUE(r.lines.empty());
}

TEST_F(HitParadeTest, CellValuesAndSorting) {
  struct Cell {
    const char* text;
    double value;
  };
  const std::vector<Cell> cells = {
      {"        ?        ", 0},         {"      Vrai       ", 1},
      {"      Faux       ", 0},         {"           -12.50", -12.5},
      {"    16/01/90     ", 1477},  // day 1 is 01/01/86
  };
  for (const Cell& c : cells) EXPECT_EQ(hitParadeCellValue(asCp437(c.text)), c.value) << c.text;

  std::vector<std::string> lines = run("COURS(0);DPLB(02/01/90,16/01/90)", 9);
  auto sorted = [&](int column) {
    std::vector<Cp437String> cp;
    for (const std::string& l : lines) cp.push_back(fromUtf8(l));
    sortHitParadeLines(cp, column);
    std::vector<std::string> names;
    for (const Cp437String& l : cp) names.push_back(toUtf8(cp437Upper(l.substr(0, 5))));
    return names;
  };
  // Column 1: 106, 53, 15, then EMPTY's "?" as 0. Column 2: the latest date first.
  EXPECT_EQ(sorted(1), (std::vector<std::string>{"ALTO ", "BETA ", "ALPHA", "EMPTY"}));
  EXPECT_EQ(sorted(2), (std::vector<std::string>{"BETA ", "ALPHA", "ALTO ", "EMPTY"}));
  EXPECT_EQ(sorted(0), (std::vector<std::string>{"ALPHA", "ALTO ", "BETA ", "EMPTY"}));
  // "?" sorts between positive and negative numbers.
  lines = run("COURS(0)-50", 10);
  EXPECT_EQ(sorted(1), (std::vector<std::string>{"BETA ", "ALTO ", "EMPTY", "ALPHA"}));
}

}  // namespace
}  // namespace tv::test
