// Curves over a period of the fixture's file: values and gaps by date index, the results
// that stop the graph, Esc, and the lines of the values table.
#include <gtest/gtest.h>

#include "formula/curves.h"
#include "tests/formula/formula_fixture.h"

namespace tv::test {
namespace {

using namespace tv::literals;

struct CurvesTest : ::testing::Test {
  FormulaWorld world;
  FormulaEvaluator evaluator{world.source, nullptr, nullptr};
  FormulaList list;
  CurveSet set;

  ErrorCode compute(const std::string& text, int start, int end, const std::string& stock,
                    const CurveProgress& progress = {}, FormulaTitles titles = {}) {
    EXPECT_EQ(compileFormulaList(world.source, asCp437(text), titles, list), OK) << text;
    return computeCurveValues(evaluator, list, start, end, world.stock(stock), progress, set);
  }
};

TEST_F(CurvesTest, ValuesGapsAndTable) {
  ASSERT_EQ(compute("COURS;COURS*2", 1, 4, "ALTO", {}, {"Cours de ALTO"_cp, "Double du cours de l'action ALTO"_cp}), OK);
  ASSERT_EQ(set.curves.size(), 2u);
  EXPECT_TRUE(set.curves[0].has(1));
  EXPECT_FALSE(set.curves[0].has(2));  // no quote that day: a gap
  EXPECT_FALSE(set.curves[0].has(5));  // outside the period
  EXPECT_EQ(set.curves[1].at(3), 204);

  std::array<Cp437String, 4> header = curveValuesHeader(set);
  EXPECT_EQ(toUtf8(header[0]), "          │Cours de ALTO    │Double du cours d");
  EXPECT_EQ(toUtf8(header[1]), "          │                 │e l'action ALTO");
  EXPECT_EQ(toUtf8(header[2]), "          │                 │");
  EXPECT_EQ(toUtf8(header[3]), "          │                 │");
  EXPECT_EQ(toUtf8(curveValuesLine(set, 1, "02/01/90"_cp)),
            "02/01/90  │           100.00│           200.00");
  EXPECT_EQ(toUtf8(curveValuesLine(set, 2, "03/01/90"_cp)),
            "03/01/90  │        ?        │        ?");
}

TEST_F(CurvesTest, ResultsThatStopTheGraph) {
  EXPECT_EQ(compute("DPLH(02/01/90,0)", 1, 10, "ALPHA"), EVAL_TYPE);
  EXPECT_TRUE(set.curves.empty());
  EXPECT_EQ(compute("COURS;MOYM(1,0)", 1, 10, "ALPHA"), EVAL_BAD_DAY_COUNT);
  int dates = 0;
  CurveProgress progress;
  progress.dateStarted = [&](int) { ++dates; };
  progress.abandonRequested = [&] { return dates == 3; };
  EXPECT_EQ(compute("COURS", 1, 10, "ALPHA", progress), ERR_ABANDONED);
  EXPECT_EQ(dates, 3);
  EXPECT_TRUE(set.curves.empty());
  Memory memory;
  memory.setBudget(CURVE_BYTES - 1);
  ASSERT_EQ(compileFormulaList(world.source, "COURS;COURS"_cp, {}, list), OK);
  EXPECT_EQ(computeCurveValues(evaluator, list, 1, 10, 1, {}, set, &memory), ERR_NO_MEMORY);
}

}  // namespace
}  // namespace tv::test
