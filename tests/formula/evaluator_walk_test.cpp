// Walks over dates and stocks that take up where the last evaluation stopped (period
// functions over a fixed start, RSI per stock and period) give the very numbers that a fresh
// evaluation gives.
#include <gtest/gtest.h>

#include "tests/formula/formula_fixture.h"

namespace tv::test {
namespace {

struct EvaluatorWalkTest : ::testing::Test {
  FormulaWorld world;

  FormulaList compile(const std::string& text) {
    FormulaList list;
    EXPECT_EQ(compileFormulaList(world.source, asCp437(text), {}, list), OK) << text;
    return list;
  }
  // Every formula of the list at every date for every stock, in the walk's order: dates
  // within a stock (a curve) or stocks within a date (a hit parade).
  std::vector<FormulaValue> walk(FormulaEvaluator& evaluator, const FormulaList& list,
                                 bool datesInside) {
    std::vector<FormulaValue> values;
    for (int outer = 1; outer <= (datesInside ? 4 : 10); ++outer) {
      for (int inner = 1; inner <= (datesInside ? 10 : 4); ++inner) {
        evaluator.evaluationStock = datesInside ? outer : inner;
        evaluator.evaluationDate = datesInside ? inner : outer;
        for (const CompiledFormula& entry : list.entries) {
          FormulaValue v;
          EXPECT_EQ(evaluator.evaluateFormula(entry.code, v), OK);
          values.push_back(v);
        }
      }
    }
    return values;
  }
  // The same values, each from an evaluator that has seen nothing before.
  std::vector<FormulaValue> fresh(const FormulaList& list, bool datesInside) {
    std::vector<FormulaValue> values;
    for (int outer = 1; outer <= (datesInside ? 4 : 10); ++outer) {
      for (int inner = 1; inner <= (datesInside ? 10 : 4); ++inner) {
        for (const CompiledFormula& entry : list.entries) {
          FormulaEvaluator alone(world.source, nullptr, nullptr);
          alone.evaluationStock = datesInside ? outer : inner;
          alone.evaluationDate = datesInside ? inner : outer;
          FormulaValue v;
          EXPECT_EQ(alone.evaluateFormula(entry.code, v), OK);
          values.push_back(v);
        }
      }
    }
    return values;
  }
};

void expectSame(const std::vector<FormulaValue>& a, const std::vector<FormulaValue>& b,
                const std::string& text) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].type, b[i].type) << text << " at " << i;
    EXPECT_EQ(a[i].value, b[i].value) << text << " at " << i;  // bit for bit
  }
}

TEST_F(EvaluatorWalkTest, PeriodWalksGiveTheFreshValues) {
  const std::vector<std::string> texts = {
      "MOY(02/01/90,0);PLH(02/01/90,0);DPLB(02/01/90,0);PLB(03/01/90,0)",
      "MOY(02/01/90,0,MOY(02/01/90,0))",
      // Periods that start after the first dates: nothing to take up before the start.
      "MOY(08/01/90,0);DPLH(09/01/90,0);MOY(02/01/90,0,PLB(05/01/90,0))",
      "PLH(02/01/90,0,COURS*2-MOY(02/01/90,0));DPLH(1,0,COURS(\"ALTO\"))",
      "MOY(02/01/90,0,RSI(2,0));DINTER(02/01/90,0,MOY(02/01/90,0))",
      // More calls than the table keeps, inside one walk.
      "PLH(02/01/90,0,MOY(02/01/90,0)+MOY(03/01/90,0)+MOY(04/01/90,0)+MOY(05/01/90,0)+"
      "MOY(08/01/90,0)+MOY(09/01/90,0)+MOY(10/01/90,0)+MOY(12/01/90,0)+MOY(15/01/90,0)+"
      "PLB(-1)+PLB(-2)+PLB(-3)+PLB(-4)+PLB(-5)+PLB(-6)+PLB(-7)+PLB(-8))",
  };
  for (const std::string& text : texts) {
    FormulaList list = compile(text);
    for (bool datesInside : {true, false}) {
      FormulaEvaluator evaluator(world.source, nullptr, nullptr);
      std::vector<FormulaValue> walked = walk(evaluator, list, datesInside);
      // RSI's own continuation is history by design: compare what does not hold one.
      if (text.find("RSI") != std::string::npos) {
        FormulaEvaluator again(world.source, nullptr, nullptr);
        expectSame(walked, walk(again, list, datesInside), text);
      } else {
        expectSame(walked, fresh(list, datesInside), text);
      }
    }
  }
}

TEST_F(EvaluatorWalkTest, AReusedCallIsNotTakenForAnother) {
  FormulaEvaluator evaluator(world.source, nullptr, nullptr);
  evaluator.evaluationStock = world.stock("ALPHA");
  // Two formulas compiled into the same place one after the other: the second must not take
  // up the first one's sums.
  FormulaCode code;
  ValueType type;
  FormulaFlags flags;
  for (const char* text : {"MOY(02/01/90,0,COURS)", "MOY(02/01/90,0,COURS*2)"}) {
    code.elements.clear();
    ASSERT_EQ(compileFormula(world.source, asCp437(text), code, type, flags), OK);
    FormulaValue v;
    for (int d = 1; d <= 10; ++d) {
      evaluator.evaluationDate = d;
      ASSERT_EQ(evaluator.evaluateFormula(code, v), OK);
    }
    EXPECT_DOUBLE_EQ(v.value, std::string(text).find("*2") != std::string::npos ? 25.4 : 12.7)
        << text;
  }
}

TEST_F(EvaluatorWalkTest, TwoRsiPeriodsEachKeepTheirContinuation) {
  // Together over the dates, each gives what it gives alone.
  FormulaList both = compile("RSI(2,0);RSI(4,0)");
  FormulaEvaluator together(world.source, nullptr, nullptr);
  std::vector<FormulaValue> walked = walk(together, both, true);
  for (std::size_t k = 0; k < 2; ++k) {
    FormulaList one = compile(k == 0 ? "RSI(2,0)" : "RSI(4,0)");
    FormulaEvaluator alone(world.source, nullptr, nullptr);
    std::vector<FormulaValue> single = walk(alone, one, true);
    for (std::size_t i = 0; i < single.size(); ++i) {
      EXPECT_EQ(walked[2 * i + k].type, single[i].type) << k << " " << i;
      EXPECT_EQ(walked[2 * i + k].value, single[i].value) << k << " " << i;
    }
  }
}

// Each formula alone at one date and stock: its error, or its value.
struct Outcome {
  ErrorCode error = OK;
  FormulaValue value;
};

TEST_F(EvaluatorWalkTest, OnePassSubFormulasGiveTheDateByDateValues) {
  const std::vector<std::string> texts = {
      "MOY(02/01/90,0,MOY(02/01/90,0))",
      // Gaps, dates before the first quote and no quote at all (ALTO, BETA, EMPTY); no value
      // from a division by zero or the log of a negative number.
      "PLH(02/01/90,0,COURS);PLB(03/01/90,-1,COURS(-1));DPLB(02/01/90,0,LOG(COURS-12))",
      "MOY(-5,0,COURS/(COURS-11));DPLH(1,0,COURS*2-MOY(04/01/90,0))",
      // A sub-formula's period starting after the date, three levels, constants, dates.
      "MOY(02/01/90,0,MOY(16/01/90,0));MOY(02/01/90,0,PLH(05/01/90,0,MOY(02/01/90,0)))",
      "MOY(02/01/90,0,1);MOY(02/01/90,0,DPLH(02/01/90,0));PLH(02/01/90,0,COURS>11 OU COURS=12)",
      // Periods whose bounds change from date to date with the quotes.
      "MOY(02/01/90,0,MOY(DPLB(02/01/90,0),0));PLB(02/01/90,0,PLH(-2,COURS-12))",
      // What one pass does not take: another stock, loaded-stock readers, errors.
      "MOY(02/01/90,0,COURS(\"ALTO\"));MOY(02/01/90,0,MOYM(2,0))",
      "MOY(02/01/90,0,DINTER(-3))",
      "MOY(02/01/90,0,VOL(COURS-10))",
  };
  auto outcomes = [&](const FormulaList& list, bool columns, bool oneEvaluator) {
    std::vector<Outcome> all;
    FormulaEvaluator shared(world.source, nullptr, nullptr);
    for (int date = 1; date <= 10; ++date) {
      for (int stock = 1; stock <= 4; ++stock) {
        for (const CompiledFormula& entry : list.entries) {
          FormulaEvaluator alone(world.source, nullptr, nullptr);
          FormulaEvaluator& evaluator = oneEvaluator ? shared : alone;
          evaluator.columnWalks = columns;
          evaluator.evaluationStock = stock;
          evaluator.evaluationDate = date;
          Outcome o;
          o.error = evaluator.evaluateFormula(entry.code, o.value);
          all.push_back(o);
        }
      }
    }
    return all;
  };
  for (const std::string& text : texts) {
    FormulaList list = compile(text);
    const std::vector<Outcome> reference = outcomes(list, false, false);
    for (bool oneEvaluator : {false, true}) {
      const std::vector<Outcome> onePass = outcomes(list, true, oneEvaluator);
      ASSERT_EQ(onePass.size(), reference.size());
      for (std::size_t i = 0; i < reference.size(); ++i) {
        EXPECT_EQ(onePass[i].error, reference[i].error) << text << " at " << i;
        EXPECT_EQ(onePass[i].value.type, reference[i].value.type) << text << " at " << i;
        EXPECT_EQ(onePass[i].value.value, reference[i].value.value) << text << " at " << i;
      }
    }
  }
}

}  // namespace
}  // namespace tv::test
