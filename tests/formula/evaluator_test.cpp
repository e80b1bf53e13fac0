// Running formulas on the fixture's stock file: operators and missing values, every
// built-in with its argument conventions and error codes, RSI and VOL against values worked
// out by hand, the RSI cache, and the portfolio functions on a real portfolio file.
#include <gtest/gtest.h>

#include <cmath>

#include "portfolio/portfolio.h"
#include "tests/formula/formula_fixture.h"

namespace tv::test {
namespace {

constexpr ValueType MISSING = ValueType::MISSING;
constexpr ValueType NUMBER = ValueType::NUMBER;
constexpr ValueType DATE = ValueType::DATE;
constexpr ValueType BOOLEAN = ValueType::BOOLEAN;
constexpr ValueType STOCK = ValueType::STOCK;

struct Outcome {
  ErrorCode error = OK;
  FormulaValue value;
};

struct ValueCase {
  const char* text;
  const char* stock;  // the evaluation stock; the evaluation date is index 10 (16/01/90)
  ValueType type;
  double value;  // not checked for missing
};

class EvaluatorTest : public ::testing::Test {
 protected:
  FormulaWorld world;
  FormulaEvaluator evaluator{world.source, nullptr, nullptr};

  Outcome run(const std::string& text, const std::string& stock = "ALPHA", int date = 10) {
    FormulaCode code;
    ValueType type;
    FormulaFlags flags;
    ErrorCode parse = compileFormula(world.source, asCp437(text), code, type, flags);
    EXPECT_EQ(parse, OK) << text;
    evaluator.evaluationDate = date;
    evaluator.evaluationStock = stock.empty() ? 0 : world.stock(stock);
    Outcome outcome;
    outcome.error = evaluator.evaluateFormula(code, outcome.value);
    return outcome;
  }

  void expect(const std::vector<ValueCase>& cases) {
    for (const auto& c : cases) {
      Outcome o = run(c.text, c.stock, 10);
      EXPECT_EQ(o.error, OK) << c.text;
      EXPECT_EQ(o.value.type, c.type) << c.text;
      if (c.type != ValueType::MISSING && o.value.type == c.type) {
        EXPECT_NEAR(o.value.value, c.value, 1e-9 * std::max(1.0, std::fabs(c.value))) << c.text;
      }
    }
  }
};


TEST_F(EvaluatorTest, OperatorsFollowTheTypeRules) {
  expect({
                   {"1/0", "ALPHA", MISSING, 0},
                   {"LOG(0)", "ALPHA", MISSING, 0},
                   {"LOG(-2)", "ALPHA", MISSING, 0},
                   {"LOG(1)", "ALPHA", NUMBER, 0},
                   {"-3", "ALPHA", NUMBER, -3},
                   {"-(1-1)", "ALPHA", NUMBER, 0},
                   {"ABS(-3)", "ALPHA", NUMBER, 3},
                   // ABS keeps a date a date.
                   {"ABS(03/01/90)", "ALPHA", DATE, 2},
                   // Two dates differ by trading days; a date plus a number is a date.
                   {"16/01/90-02/01/90", "ALPHA", NUMBER, 9},
                   {"02/01/90+5", "ALPHA", DATE, 6},
                   {"5+02/01/90", "ALPHA", DATE, 6},
                   {"\"BETA\"-1", "ALPHA", NUMBER, 2},
                   {"\"ALPHA\"+1", "ALPHA", NUMBER, 2},
                   {"\"ALPHA\"+\"BETA\"", "ALPHA", STOCK, 4},
                   {"7*02/01/90", "ALPHA", NUMBER, 7},
                   {"3>2 ET 2>3", "ALPHA", BOOLEAN, 0},
                   {"3>2 OU 2>3", "ALPHA", BOOLEAN, 1},
                   {"1<2<3", "ALPHA", BOOLEAN, 1},
                   {"2<=2", "ALPHA", BOOLEAN, 1},
                   {"2<>2", "ALPHA", BOOLEAN, 0},
                   {"2>=3", "ALPHA", BOOLEAN, 0},
                   {"2=2", "ALPHA", BOOLEAN, 1},
                   {"1.5E1/4", "ALPHA", NUMBER, 3.75},
                   // A missing operand makes comparisons, ET and OU missing, not false.
                   {"COURS(0)", "ALTO", MISSING, 0},
                   {"COURS(0)>10", "ALTO", MISSING, 0},
                   {"COURS(0)>10 OU 3>2", "ALTO", MISSING, 0},
                   {"-COURS(0)", "ALTO", MISSING, 0},
                   {"ABS(COURS(0))", "ALTO", MISSING, 0},
                   {"COURS(0)/0", "ALTO", MISSING, 0},
                   // Beyond what a Real48 holds there is no value, not an infinity that
                   // would turn into a NaN comparing false both ways.
                   {"1E38+1E38", "ALPHA", MISSING, 0},
                   {"0-1E38-1E38", "ALPHA", MISSING, 0},
                   {"1E38*1E38-1E38*1E38<1", "ALPHA", MISSING, 0},
                   {"1/(1/1E38/1E38)", "ALPHA", MISSING, 0},
                   {"02/01/90+1E38*2", "ALPHA", MISSING, 0},
                   {"MOY(-1,0,1E38)", "ALPHA", NUMBER, 1e38},  // only the average must fit
                   {"1E38+1E37", "ALPHA", NUMBER, 1.1e38},
               });
  // A Real48 has no negative zero, so none is ever printed or shown as "-0".
  for (const char* text : {"0*-1", "0/-2", "-0", "0*-1+0*-1"}) {
    Outcome o = run(text);
    EXPECT_EQ(o.value.type, NUMBER) << text;
    EXPECT_FALSE(std::signbit(o.value.value)) << text;
  }
}

TEST_F(EvaluatorTest, RunsHandBuiltCode) {
  // The parser never emits a return element, but the evaluator honours one; an empty code
  // leaves nothing on the stack.
  auto constant = [](double v) {
    CodeElement e;
    e.kind = ElementKind::NUMBER_CONSTANT;
    e.value = v;
    return e;
  };
  CodeElement stop;
  stop.kind = ElementKind::RETURN;
  FormulaCode code;
  code.elements.push_back(constant(1));
  code.elements.push_back(std::move(stop));
  code.elements.push_back(constant(2));
  FormulaValue value;
  ASSERT_EQ(evaluator.evaluateFormula(code, value), OK);
  EXPECT_EQ(value.type, NUMBER);
  EXPECT_EQ(value.value, 1);
  ASSERT_EQ(evaluator.evaluateFormula(FormulaCode{}, value), OK);
  EXPECT_EQ(value.type, ValueType::NONE);
  // An operator short of operands takes values of type none.
  CodeElement add;
  add.kind = ElementKind::OPERATOR;
  add.op = Operator::ADD;
  FormulaCode lone;
  lone.elements.push_back(std::move(add));
  ASSERT_EQ(evaluator.evaluateFormula(lone, value), OK);
  EXPECT_EQ(value.type, ValueType::NONE);
}

TEST_F(EvaluatorTest, QuoteFunctions) {
  expect({
          {"COURS", "ALPHA", NUMBER, 16},
          {"COURS()", "ALPHA", NUMBER, 16},
          {"COURS(-1)", "ALPHA", NUMBER, 15},
          // Offsets round half away from zero.
          {"COURS(-1.5)", "ALPHA", NUMBER, 12},
          {"COURS(-1.4)", "ALPHA", NUMBER, 15},
          {"COURS(03/01/90)", "ALPHA", NUMBER, 11},
          {"COURS(\"ALTO\",02/01/90)", "ALPHA", NUMBER, 100},
          {"COURS(02/01/90,\"ALTO\")", "ALPHA", NUMBER, 100},
          {"COURS(\"ALTO\",-1)", "ALPHA", NUMBER, 106},
          {"COURS(-10)", "ALPHA", MISSING, 0},
          {"COURS(1)", "ALPHA", MISSING, 0},
          {"COURS(02/01/90-1)", "ALPHA", MISSING, 0},
          {"COURS(COURS(0))", "ALTO", MISSING, 0},
          {"COURS(\"EMPTY\")", "ALPHA", MISSING, 0},
          // Relative price, base 100 at the start.
          {"COURR(02/01/90,0)", "ALPHA", NUMBER, 160},
          {"COURR(02/01/90)", "ALPHA", NUMBER, 160},
          {"COURR", "ALPHA", NUMBER, 160},
          {"COURR(02/01/90,-1,\"ALTO\")", "ALPHA", NUMBER, 106},
          {"COURR(02/01/90,0,\"BETA\")", "ALPHA", MISSING, 0},
          {"COURR(02/01/90,1)", "ALPHA", MISSING, 0},
      });
}

TEST_F(EvaluatorTest, PeriodFunctions) {
  expect({
          {"MOY", "ALPHA", NUMBER, 12.7},
          {"MOY(08/01/90)", "ALPHA", NUMBER, (13 + 13 + 14 + 12 + 15 + 16) / 6.0},
          {"MOY(02/01/90,-1)", "ALTO", NUMBER, 620 / 6.0},
          // The last date of the period has no quote: missing, whatever came before.
          {"MOY(02/01/90,0)", "ALTO", MISSING, 0},
          {"MOY(02/01/90,-1,\"ALTO\")", "BETA", NUMBER, 620 / 6.0},
          {"MOY(16/01/90,02/01/90)", "ALPHA", MISSING, 0},
          {"MOY(02/01/90,0)", "EMPTY", MISSING, 0},
          {"MOY(02/01/90,1)", "ALPHA", MISSING, 0},
          // A sub-formula gives the values, and the type of its last value the result's.
          {"MOY(02/01/90,0,COURS*2)", "ALPHA", NUMBER, 25.4},
          {"MOY(02/01/90,03/01/90,03/01/90+0)", "ALPHA", DATE, 2},
          // Highs and lows: the earliest date wins a tie.
          {"PLH(04/01/90,09/01/90)", "ALPHA", NUMBER, 13},
          {"DPLH(04/01/90,09/01/90)", "ALPHA", DATE, 5},
          {"PLB(03/01/90,05/01/90)", "ALPHA", NUMBER, 11},
          {"DPLB(03/01/90,05/01/90)", "ALPHA", DATE, 2},
          {"PLH", "ALTO", NUMBER, 106},
          {"DPLB", "BETA", DATE, 7},
          {"PLH(02/01/90,0)", "EMPTY", MISSING, 0},
          {"DPLH(02/01/90,0,COURS(\"BETA\"))", "ALPHA", DATE, 10},
          {"VARIA(02/01/90,0)", "ALPHA", NUMBER, 60},
          {"VARIA(02/01/90,0)", "BETA", MISSING, 0},
          {"VARIA(05/01/90,0)", "BETA", NUMBER, 10},
          {"VARIA(02/01/90,0,COURS-10)", "ALPHA", MISSING, 0},  // starts at 0
          {"VARIA(02/01/90,5)", "ALPHA", MISSING, 0},
          // MOYM divides by n as written, after adding round(n) present quotes.
          {"MOYM(3.4,0)", "ALPHA", NUMBER, (16 + 15 + 12) / 3.4},
          {"MOYM(3)", "ALTO", NUMBER, (106 + 105 + 103) / 3.0},
          {"MOYM(2,05/01/90,\"ALPHA\")", "BETA", NUMBER, 11.5},
          {"MOYM(11,0)", "ALPHA", MISSING, 0},
          {"MOYM(2,1)", "ALPHA", MISSING, 0},
          {"MOYM(2,0,COURS(\"BETA\")-COURS)", "ALPHA", NUMBER, (39 + 38) / 2.0},
      });
}

TEST_F(EvaluatorTest, CrossingDates) {
  // COURS crosses above MOYM(2) for the last time at 15/01 (index 9).
  expect({
          {"DINTER(02/01/90,0,COURS,MOYM(2,0))", "ALPHA", DATE, 9},
          // With one function, the quote plays the second: the average crossed above at 12/01.
          {"DINTER(02/01/90,0,MOYM(2,0))", "ALPHA", DATE, 8},
          {"DINTER(02/01/90,0,COURS+100,COURS)", "ALPHA", MISSING, 0},
          {"DINTER(02/01/90,0)", "ALPHA", MISSING, 0},
          {"DINTER(02/01/90)", "ALPHA", MISSING, 0},
          // Missing values are stepped over.
          {"DINTER(02/01/90,0,COURS,COURS(\"ALPHA\")*8)", "ALTO", DATE, 7},
      });
  // Dates outside the file are an error here, while VARIA just has no value.
  EXPECT_EQ(run("DINTER(02/01/90,5)").error, EVAL_BAD_DATE);
  EXPECT_EQ(run("DINTER(02/01/90-1,0)").error, EVAL_BAD_DATE);
  EXPECT_EQ(run("VARIA(02/01/90,5)").value.type, MISSING);
}

struct ErrorCase {
  const char* text;
  const char* stock;
  ErrorCode error;
};

TEST_F(EvaluatorTest, ErrorsStopTheRun) {
  const ErrorCase cases[] = {
      {"COURS(1,2,3)", "ALPHA", EVAL_ARGUMENT_COUNT},
      {"MOY(1,2,3,4)", "ALPHA", EVAL_ARGUMENT_COUNT},
      {"MOYM", "ALPHA", EVAL_ARGUMENT_COUNT},
      {"MOYM(2,0,COURS,4)", "ALPHA", EVAL_ARGUMENT_COUNT},
      {"DINTER", "ALPHA", EVAL_ARGUMENT_COUNT},
      {"DINTER(1,2,COURS,COURS,5)", "ALPHA", EVAL_ARGUMENT_COUNT},
      {"RSI", "ALPHA", EVAL_ARGUMENT_COUNT},
      {"VOL(3,0,\"ALPHA\",4)", "ALPHA", EVAL_ARGUMENT_COUNT},
      {"COURR(1,2,\"ALPHA\",4)", "ALPHA", EVAL_ARGUMENT_COUNT},
      {"INPRF(\"ALPHA\",2)", "ALPHA", EVAL_ARGUMENT_COUNT},
      {"VALPRF(1,2)", "ALPHA", EVAL_ARGUMENT_COUNT},
      {"MOYM(1,0)", "ALPHA", EVAL_BAD_DAY_COUNT},
      {"MOYM(1.4,0)", "ALPHA", EVAL_BAD_DAY_COUNT},
      {"RSI(1,0)", "ALPHA", EVAL_BAD_DAY_COUNT},
      {"VOL(2,0)", "ALPHA", EVAL_BAD_DAY_COUNT},
      {"VOL(2.4,0)", "ALPHA", EVAL_BAD_DAY_COUNT},
      // An error inside a sub-formula stops the function with it.
      {"MOY(02/01/90,0,MOYM(1,0))", "ALPHA", EVAL_BAD_DAY_COUNT},
      // A stock position whose value turns out not to be a stock.
      {"RSI(4,0,\"ALPHA\"+1-1)", "ALPHA", EVAL_TYPE},
      {"MOY(1,2,\"ALPHA\"-1)", "ALPHA", EVAL_TYPE},
      {"VALPRF(ABS(1>0))", "ALPHA", EVAL_TYPE},
      // Quotes of no stock, or of an index past the file, cannot be loaded.
      {"COURS", "", EVAL_READ_ERROR},
      {"COURS(\"EMPTY\"+\"ALPHA\")", "ALPHA", EVAL_READ_ERROR},
      {"RSI(4,0)", "", EVAL_READ_ERROR},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.text, c.stock).error, c.error) << c.text;
  // 40 values fit on the stack (the call then refuses its count), the 41st does not.
  auto arguments = [](int n) {
    std::string text = "COURS(1";
    for (int i = 1; i < n; ++i) text += ",1";
    return text + ")";
  };
  EXPECT_EQ(run(arguments(40)).error, EVAL_ARGUMENT_COUNT);
  EXPECT_EQ(run(arguments(41)).error, EVAL_TOO_COMPLEX);
  // VOL needs three returns at least, and three are enough.
  EXPECT_EQ(run("VOL(3,0)").error, OK);
  // The evaluation date comes back after a period function, even after an error.
  run("MOY(02/01/90,0,MOYM(1,0))");
  EXPECT_EQ(evaluator.evaluationDate, 10);
}

// Nesting is bounded by the stack of 40 values alone: a formula that needs a 41st is refused
// when it comes, however it was written, and a deep one that needs fewer runs.
TEST_F(EvaluatorTest, NestingIsBoundByTheStack) {
  // 1+(1+(...)) holds every 1 on the stack before the first addition.
  auto rightNested = [](int values) {
    std::string text = "1";
    for (int i = 1; i < values; ++i) text = "1+(" + text + ")";
    return text;
  };
  // ((1+1)+1)+... never holds more than two.
  auto leftNested = [](int depth) {
    std::string text = "1";
    for (int i = 0; i < depth; ++i) text = "(" + text + "+1)";
    return text;
  };
  auto wrapped = [](const char* call, int depth, const std::string& inner) {
    std::string text = inner;
    for (int i = 0; i < depth; ++i) text = call + text + ")";
    return text;
  };
  struct Case {
    std::string text;
    ErrorCode error;
    double value;  // when there is no error
  };
  const Case cases[] = {
      {rightNested(40), OK, 40},
      {rightNested(41), EVAL_TOO_COMPLEX, 0},
      {rightNested(50), EVAL_TOO_COMPLEX, 0},  // 99 code elements, the most a formula has
      {leftNested(41), OK, 42},
      {leftNested(49), OK, 50},
      {wrapped("(", 127, "1"), OK, 1},
      {wrapped("ABS(", 50, "-1"), OK, 1},
      // A sub-formula runs on a stack of its own, and its error stops the built-in.
      {"1+MOY(0,0," + rightNested(40) + ")", OK, 41},
      {"MOY(0,0," + rightNested(41) + ")", EVAL_TOO_COMPLEX, 0},
      {wrapped("MOY(0,0,", 20, "COURS"), OK, 16},
  };
  for (const Case& c : cases) {
    ASSERT_LE(c.text.size(), MAX_FORMULA_TEXT) << c.text;
    Outcome o = run(c.text);
    EXPECT_EQ(o.error, c.error) << c.text;
    if (c.error == OK) {
      EXPECT_EQ(o.value.value, c.value) << c.text;
    }
  }
}

TEST_F(EvaluatorTest, RsiMatchesWilderSmoothingByHand) {
  // RSI(4) at 16/01 over ALPHA 10 11 12 11 13 13 14 12 15 16. Seeding from index 1: the
  // changes +1 +1 -1 give U = 2, D = 1 (sums), P = 11 at index 4. Then per quote
  // U = (3U + rise) / 4, D = (3D + fall) / 4: at index 10 U = 713/512, D = 1881/4096,
  // so RSI = 100 - 100 / (1 + 5704/1881) = 570400/7585.
  Outcome o = run("RSI(4,0)");
  ASSERT_EQ(o.error, OK);
  ASSERT_EQ(o.value.type, NUMBER);
  EXPECT_NEAR(o.value.value, 570400.0 / 7585.0, 1e-9);
  EXPECT_EQ(evaluator.rsiCache().date, 10);
  EXPECT_EQ(evaluator.rsiCache().period, 4);
  EXPECT_DOUBLE_EQ(evaluator.rsiCache().averageRise, 713.0 / 512.0);
  EXPECT_DOUBLE_EQ(evaluator.rsiCache().averageFall, 1881.0 / 4096.0);
  EXPECT_DOUBLE_EQ(evaluator.rsiCache().lastQuote, 16);

  // Only rises while seeding: no average fall, no value.
  EXPECT_EQ(run("RSI(3,0)").value.type, MISSING);
  // No quote at the date, a date past the file, too few quotes.
  EXPECT_EQ(run("RSI(4,0)", "ALTO").value.type, MISSING);
  EXPECT_EQ(run("RSI(4,1)").value.type, MISSING);
  EXPECT_EQ(run("RSI(4,0)", "EMPTY").value.type, MISSING);
}

TEST_F(EvaluatorTest, RsiContinuesFromItsCache) {
  ASSERT_EQ(run("RSI(4,-1)").error, OK);  // cached at index 9
  // Change the quotes behind the cache's back: index 9 onward no longer matters to a
  // continuation from the cache, which takes one step with q(10) = 16.
  int alpha = world.stock("ALPHA");
  ASSERT_EQ(world.store.loadSeries(alpha), OK);
  world.store.mutableCurrentSeries()->quotes[0] = 30;  // would change any fresh seeding
  ASSERT_EQ(world.store.storeSeries(alpha), OK);
  Outcome continued = run("RSI(4,0)");
  EXPECT_NEAR(continued.value.value, 570400.0 / 7585.0, 1e-9);

  // Asked again at the same date it answers from the cache without reading the quotes.
  world.store.mutableCurrentSeries()->quotes[9] = 5;
  Outcome cached = run("RSI(4,0)");
  EXPECT_NEAR(cached.value.value, 570400.0 / 7585.0, 1e-9);

  // Another period or an emptied cache computes afresh.
  evaluator.clearRsiCache();
  Outcome fresh = run("RSI(4,0)");
  EXPECT_GT(std::fabs(fresh.value.value - 570400.0 / 7585.0), 1e-3);
}

TEST_F(EvaluatorTest, VolatilityByHand) {
  // VOL(3) at 16/01 on ALPHA: the returns 16/15-1, 15/12-1, 12/14-1.
  auto vol = [](std::vector<double> r) {
    double m = 0;
    for (double x : r) m += x;
    m /= r.size();
    double s = 0;
    for (double x : r) s += (std::log(1 + x) - m) * (std::log(1 + x) - m);
    return 100 * std::sqrt(240 * s / (r.size() - 1));
  };
  Outcome o = run("VOL(3,0)");
  ASSERT_EQ(o.value.type, NUMBER);
  EXPECT_NEAR(o.value.value, vol({16.0 / 15 - 1, 15.0 / 12 - 1, 12.0 / 14 - 1}), 1e-9);
  // ALTO has gaps: returns skip the days without a quote, and at 16/01 (no quote) the walk
  // starts from 15/01.
  double alto = vol({106.0 / 105 - 1, 105.0 / 103 - 1, 103.0 / 104 - 1});
  EXPECT_NEAR(run("VOL(3,0)", "ALTO").value.value, alto, 1e-9);
  EXPECT_NEAR(run("VOL(3,-1,\"ALTO\")", "BETA").value.value, alto, 1e-9);
  // BETA has seven quotes, hence six returns.
  EXPECT_EQ(run("VOL(6,0)", "BETA").value.type, NUMBER);
  EXPECT_EQ(run("VOL(7,0)", "BETA").value.type, MISSING);
  // No quote at or before the date.
  EXPECT_EQ(run("VOL(3,03/01/90)", "BETA").value.type, MISSING);
}

TEST_F(EvaluatorTest, HugeOrOddArgumentsStayInsideTheSeries) {
  const char* texts[] = {"COURS(1E30)",        "COURS(0-1E30)",      "MOYM(1E30,0)",
                         "RSI(1E30,0)",        "VOL(1E30,0)",        "MOY(0-1E30,1E30)",
                         "DINTER(1,0,COURS)",  "RSI(2,16/01/90+1E30)", "COURS(\"ALPHA\"*1E30)",
                         "MOYM(2,LOG(0))",     "COURS(1E38*1E38-1E38*1E38)"};
  for (const char* text : texts) {
    Outcome o = run(text);
    EXPECT_TRUE(o.error == OK || o.error < 0) << text;
  }
}

class PortfolioFunctionsTest : public EvaluatorTest {
 protected:
  Portfolio portfolio{world.files, world.memory, world.store};
  FormulaEvaluator withPortfolio{world.source, &portfolio, &world.memory};

  void writePortfolio() {
    PortfolioHeader header;
    header.sourceFiles[0] = asCp437("C:\\TEST.BRS");
    header.stocks[0].name = paddedName("ALPHA");
    header.stocks[0].source = 1;
    header.stocks[0].shares = 10;
    header.stocks[3].name = paddedName("BETA");
    header.stocks[3].source = 1;
    header.stocks[3].shares = 2;
    header.stockCount = 2;
    auto bytes = encodePortfolioHeader(header);
    DosHandle handle = 0;
    ASSERT_EQ(world.files.create(asCp437("C:\\MON.PRF"), handle), OK);
    std::size_t done = 0;
    ASSERT_EQ(world.files.write(handle, bytes.data(), bytes.size(), done), OK);
    ASSERT_EQ(world.files.close(handle), OK);
  }

  Outcome runWith(const std::string& text, const std::string& stock, int date = 10) {
    FormulaCode code;
    ValueType type;
    FormulaFlags flags;
    EXPECT_EQ(compileFormula(world.source, asCp437(text), code, type, flags), OK) << text;
    withPortfolio.evaluationDate = date;
    withPortfolio.evaluationStock = world.stock(stock);
    Outcome outcome;
    outcome.error = withPortfolio.evaluateFormula(code, outcome.value);
    return outcome;
  }
};

TEST_F(PortfolioFunctionsTest, HeldStocksAndValueByDate) {
  // Without a portfolio nothing is held and the value is unknown.
  EXPECT_EQ(runWith("INPRF", "ALPHA").value.value, 0);
  EXPECT_EQ(runWith("VALPRF", "ALPHA").value.type, MISSING);
  withPortfolio.releaseValuationTable();

  writePortfolio();
  ASSERT_EQ(portfolio.loadPortfolio(asCp437("C:\\MON.PRF")), OK);
  Outcome held = runWith("INPRF", "ALPHA");
  EXPECT_EQ(held.value.type, BOOLEAN);
  EXPECT_EQ(held.value.value, 1);
  EXPECT_EQ(runWith("INPRF", "ALTO").value.value, 0);
  EXPECT_EQ(runWith("INPRF(\"BETA\")", "ALTO").value.value, 1);

  // 10 ALPHA + 2 BETA; before BETA's first quote its first quote (50) counts.
  EXPECT_DOUBLE_EQ(runWith("VALPRF", "ALTO").value.value, 10 * 16 + 2 * 55);
  EXPECT_DOUBLE_EQ(runWith("VALPRF(02/01/90)", "ALTO").value.value, 10 * 10 + 2 * 50);
  EXPECT_DOUBLE_EQ(runWith("VALPRF(-9)", "ALTO").value.value, 10 * 10 + 2 * 50);
  // An offset before the first date has no value.
  EXPECT_EQ(runWith("VALPRF(-10)", "ALTO").value.type, MISSING);
  EXPECT_EQ(runWith("VALPRF(02/01/90-1)", "ALTO").value.type, MISSING);

  // The table is computed once per run of formulas and kept until they are released.
  int alpha = world.stock("ALPHA");
  ASSERT_EQ(world.store.loadSeries(alpha), OK);
  world.store.mutableCurrentSeries()->quotes[9] = 20;
  ASSERT_EQ(world.store.storeSeries(alpha), OK);
  EXPECT_DOUBLE_EQ(runWith("VALPRF", "ALTO").value.value, 10 * 16 + 2 * 55);
  FormulaList list;
  withPortfolio.freeFormulaList(list);
  EXPECT_DOUBLE_EQ(runWith("VALPRF", "ALTO").value.value, 10 * 20 + 2 * 55);
}

TEST_F(PortfolioFunctionsTest, ShortMemoryOrAnUnreadablePortfolio) {
  writePortfolio();
  ASSERT_EQ(portfolio.loadPortfolio(asCp437("C:\\MON.PRF")), OK);
  world.memory.setBudget(SERIES_BUFFER_SIZE - 1);
  EXPECT_EQ(runWith("VALPRF", "ALPHA").error, EVAL_NO_MEMORY);
  // The table's memory comes back when the evaluator goes, even with the list never freed.
  world.memory.setBudget(100000);
  std::size_t during = 0;
  {
    FormulaEvaluator scoped{world.source, &portfolio, &world.memory};
    FormulaCode code;
    ValueType type;
    FormulaFlags flags;
    ASSERT_EQ(compileFormula(world.source, asCp437("VALPRF"), code, type, flags), OK);
    scoped.evaluationDate = 10;
    FormulaValue value;
    ASSERT_EQ(scoped.evaluateFormula(code, value), OK);
    during = world.memory.maxAvail();
  }
  EXPECT_EQ(world.memory.maxAvail(), during + SERIES_BUFFER_SIZE);
  world.memory.setBudget(std::nullopt);

  // The header was released and the file has gone since it was loaded.
  portfolio.releasePortfolioBuffers();
  ASSERT_EQ(world.files.remove(asCp437("C:\\MON.PRF")), OK);
  EXPECT_EQ(runWith("INPRF", "ALPHA").error, EVAL_READ_ERROR);
  EXPECT_EQ(runWith("VALPRF", "ALPHA").error, EVAL_READ_ERROR);
}

}  // namespace
}  // namespace tv::test
