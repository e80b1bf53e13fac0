// Compiling formulas against a real stock file: tokens, grammar, types, flags, name and date
// resolution, and every parse error the rules can raise.
#include <gtest/gtest.h>

#include "tests/formula/formula_fixture.h"

namespace tv::test {
namespace {

struct Compiled {
  ErrorCode error = OK;
  std::string code;
  ValueType type = ValueType::NONE;
  FormulaFlags flags;
};

class ParserTest : public ::testing::Test {
 protected:
  FormulaWorld world;
  Compiled compile(const std::string& text, Memory* memory = nullptr) {
    Compiled c;
    FormulaCode code;
    c.error = compileFormula(world.source, asCp437(text), code, c.type, c.flags, memory);
    c.code = describe(code);
    return c;
  }
};

struct CodeCase {
  const char* text;
  const char* code;
  ValueType type;
};

TEST_F(ParserTest, CompilesToPostfixCode) {
  const CodeCase cases[] = {
      // A call without parentheses, or with empty ones, has no arguments.
      {"COURS", "COURS/0", ValueType::NUMBER},
      {"COURS()", "COURS/0", ValueType::NUMBER},
      // -1 is a negated number: an offset in an x position.
      {"COURS(-1)", "n1 neg COURS/1", ValueType::NUMBER},
      {"+3", "n3", ValueType::NUMBER},
      // Dates need two-digit day and month; otherwise the slashes divide.
      {"1/2/90", "n1 n2 / n90 /", ValueType::NUMBER},
      {"02/01/90", "d1", ValueType::DATE},
      // Nearest trading day: before the file, after it, nearer neighbour, earlier on a tie.
      {"01/01/86", "d1", ValueType::DATE},
      {"01/02/90", "d10", ValueType::DATE},
      {"06/01/90", "d4", ValueType::DATE},
      {"07/01/90", "d5", ValueType::DATE},
      {"11/01/90", "d7", ValueType::DATE},
      // OU and ET share one precedence and group from the left; comparisons chain.
      {"1>0 OU 1>2 ET 3>4", "n1 n0 > n1 n2 > OU n3 n4 > ET", ValueType::BOOLEAN},
      {"1<2<3", "n1 n2 < n3 <", ValueType::BOOLEAN},
      {"1<=2<>3>=4=5", "n1 n2 <= n3 <> n4 >= n5 =", ValueType::BOOLEAN},
      {"1+2*3-4/5", "n1 n2 n3 * + n4 n5 / -", ValueType::NUMBER},
      {"-(1+2)*-3", "n1 n2 + neg n3 neg *", ValueType::NUMBER},
      {"ABS(02/01/90)+LOG(2)", "d1 ABS n2 LOG +", ValueType::NUMBER},
      // The parse type of a sum is the larger type; a stock is the largest.
      {"02/01/90+5", "d1 n5 +", ValueType::NUMBER},
      {"\"ALPHA\"+1", "s1 n1 +", ValueType::STOCK},
      {"1.5E2", "n150", ValueType::NUMBER},
      // Text after the first complete expression is not examined.
      {"3>2 4", "n3 n2 >", ValueType::BOOLEAN},
      // Quoted names: the first stock, in name order, not less than the padded name.
      {"\"AL\"", "s1", ValueType::STOCK},
      {"\"ALQ\"", "s2", ValueType::STOCK},
      {"\"ALTO", "s2", ValueType::STOCK},
      {"\"B\"", "s3", ValueType::STOCK},
      // MOY's f position takes a quoted name as a stock constant; DINTER's compiles it apart.
      {"MOY(02/01/90,0,\"ALTO\")", "d1 n0 s2 MOY/3", ValueType::NUMBER},
      {"DINTER(02/01/90,0,\"ALTO\")", "d1 n0 DINTER/3[s2]", ValueType::DATE},
      {"MOY(02/01/90,0,COURS+1)", "d1 n0 MOY/3[COURS/0 n1 +]", ValueType::NUMBER},
      {"DINTER(02/01/90,0,COURS,MOYM(20))", "d1 n0 DINTER/4[COURS/0][n20 MOYM/1]",
       ValueType::DATE},
      {"MOY(01/01/90)", "d1 MOY/1", ValueType::NUMBER},
      {"MOY()", "MOY/0", ValueType::NUMBER},
      {"MOY", "MOY/0", ValueType::NUMBER},
      // Arguments beyond the declared ones are compiled; the built-in refuses them later.
      {"COURS(1,2,3)", "n1 n2 n3 COURS/3", ValueType::NUMBER},
      {"INPRF(\"BETA\")", "s3 INPRF/1", ValueType::BOOLEAN},
      {"DPLH(02/01/90,0)", "d1 n0 DPLH/2", ValueType::DATE},
  };
  for (const auto& c : cases) {
    Compiled result = compile(c.text);
    EXPECT_EQ(result.error, OK) << c.text;
    EXPECT_EQ(result.code, c.code) << c.text;
    EXPECT_EQ(result.type, c.type) << c.text;
  }
}

struct ErrorCase {
  const char* text;
  ErrorCode error;
};

TEST_F(ParserTest, RefusesWithTheRightCode) {
  const ErrorCase cases[] = {
      {"", PARSE_EXPRESSION_EXPECTED},
      {"   ", PARSE_EXPRESSION_EXPECTED},
      {"#", PARSE_EXPRESSION_EXPECTED},
      {"(#)", PARSE_EXPRESSION_EXPECTED},
      {"3+#", PARSE_SYNTAX},
      {"3+", PARSE_SYNTAX},
      {"3+*4", PARSE_SYNTAX},  // an operator where an operand belongs
      {"()", PARSE_SYNTAX},
      {"ET", PARSE_SYNTAX},
      {"1A/01/90", PARSE_SYNTAX},
      {"1.5.2", PARSE_SYNTAX},
      {"1.", PARSE_SYNTAX},
      {"1E+5", PARSE_SYNTAX},  // the sign ends the number: "1E" does not convert
      {"1E999", PARSE_SYNTAX},
      {"(3", PARSE_PARENTHESIS_EXPECTED},
      {"(3 4)", PARSE_PARENTHESIS_EXPECTED},
      {"ABS 3", PARSE_PARENTHESIS_EXPECTED},
      {"ABS(3", PARSE_PARENTHESIS_EXPECTED},
      {"FOO(1)", PARSE_UNKNOWN_FUNCTION},
      {"cours(0)", PARSE_UNKNOWN_FUNCTION},
      // OU and ET are taken before identifiers, even with letters after them.
      {"1>0 OUVERT", PARSE_UNKNOWN_FUNCTION},
      {"1>0 ETAT", PARSE_UNKNOWN_FUNCTION},
      {"COURS(0)>10 OU 3", PARSE_TYPE},
      {"3 ET 1>0", PARSE_TYPE},
      {"COURS(1>0)", PARSE_TYPE},
      {"MOYM(02/01/90)", PARSE_TYPE},
      {"RSI(14,0,3)", PARSE_TYPE},
      {"MOY(\"ALPHA\")", PARSE_TYPE},
      {"\"ZZZ\"", PARSE_BAD_STOCK_NAME},
      // An argument list left open at the end of the text.
      {"VARIA(01/01/90,01/06/90,COURS", PARSE_EXPRESSION_EXPECTED},
      {"COURS(", PARSE_EXPRESSION_EXPECTED},
      {"COURS(1,", PARSE_EXPRESSION_EXPECTED},
      {"MOY(1,2,", PARSE_EXPRESSION_EXPECTED},
      {"MOY(1,2,FOO)", PARSE_UNKNOWN_FUNCTION},  // errors come back from sub-formulas
      // Tokens hold 22 characters: longer names, numbers and identifiers are refused.
      {"\"ABCDEFGHIJKLMNOPQRSTU\"", PARSE_SYNTAX},
      {"12345678901234567890123", PARSE_SYNTAX},
      {"ABCDEFGHIJKLMNOPQRSTUVW", PARSE_SYNTAX},
  };
  for (const auto& c : cases) EXPECT_EQ(compile(c.text).error, c.error) << c.text;

  // The longest quoted name, number and identifier that fit still compile as usual.
  EXPECT_EQ(compile("\"ZYXWVUTSRQPONMLKJIHG\"").error, PARSE_BAD_STOCK_NAME);
  EXPECT_EQ(compile("1234567890123456789012").error, OK);
  EXPECT_EQ(compile("ABCDEFGHIJKLMNOPQRSTUV").error, PARSE_UNKNOWN_FUNCTION);
}

TEST_F(ParserTest, RefusesCodeBeyondItsLimits) {
  auto ones = [](int n) {
    std::string text = "1";
    for (int i = 1; i < n; ++i) text += "+1";
    return text;
  };
  EXPECT_EQ(compile(ones(50)).error, OK);  // 99 elements
  EXPECT_EQ(compile(ones(51)).error, PARSE_TOO_COMPLEX);
  // A sub-formula has a buffer of its own.
  EXPECT_EQ(compile("MOY(1,2," + ones(50) + ")+" + ones(47)).error, OK);

  // Nesting is no limit of the parser's: the 255-character text bounds it, and the evaluator
  // refuses what does not fit on its stack.
  auto nested = [](int depth) { return std::string(depth, '(') + "1" + std::string(depth, ')'); };
  EXPECT_EQ(compile(nested(39)).error, OK);
  EXPECT_EQ(compile(nested(40)).error, OK);
  EXPECT_EQ(compile(nested(127)).error, OK);  // 255 characters
  // Nor through calls and sub-formulas.
  std::string calls;
  for (int i = 0; i < 45; ++i) calls += "ABS(";
  EXPECT_EQ(compile(calls + "1" + std::string(45, ')')).error, OK);
  // Sub-formulas are parsed apart and add no depth either: 35 ABS around five nested
  // sub-formulas compile as 35 ABS alone do.
  auto abs35 = [](const std::string& inner) {
    std::string text = inner;
    for (int i = 0; i < 35; ++i) text = "ABS(" + text + ")";
    return text;
  };
  std::string subs = "1";
  for (int i = 0; i < 5; ++i) subs = "MOY(0,0," + subs + ")";
  EXPECT_EQ(compile(abs35("1")).error, OK);
  EXPECT_EQ(compile(abs35(subs)).error, OK);
  // A deep text without its closing parentheses stops at the end of the text, where an
  // expression is still expected.
  EXPECT_EQ(compile(std::string(250, '(')).error, PARSE_EXPRESSION_EXPECTED);
  EXPECT_EQ(compile(std::string(255, '(')).error, PARSE_EXPRESSION_EXPECTED);
  EXPECT_EQ(compile(std::string(127, '(') + "1").error, PARSE_PARENTHESIS_EXPECTED);

  EXPECT_EQ(compile(std::string(255, ' ') + "").error, PARSE_EXPRESSION_EXPECTED);
  EXPECT_EQ(compile("1" + std::string(255, ' ')).error, PARSE_TOO_COMPLEX);
}

struct FlagCase {
  const char* text;
  bool usesPortfolio;
  bool dependsOnStock;
  bool dependsOnDate;
};

TEST_F(ParserTest, SetsTheDependencyFlags) {
  const FlagCase cases[] = {
      {"COURS", false, true, true},
      {"COURS()", false, true, true},
      {"COURS(-1)", false, true, true},
      {"COURS(02/01/90)", false, true, false},
      {"COURS(\"ALTO\")", false, false, true},
      {"COURS(\"ALTO\",02/01/90)", false, false, false},
      {"3>2", false, false, false},
      // An unwritten d at top level needs the date, an unwritten f or a the stock.
      {"MOY", false, true, true},
      {"MOY(01/01/90)", false, true, true},
      {"MOY(01/01/90,16/01/90)", false, true, false},
      {"MOY(01/01/90,16/01/90,\"ALTO\")", false, false, false},
      {"MOY(01/01/90,0,\"ALTO\")", false, false, true},
      // A sub-formula passes on its stock dependency, never its date dependency.
      {"MOY(01/01/90,16/01/90,COURS)", false, true, false},
      {"MOY(01/01/90,16/01/90,COURS(\"ALTO\"))", false, false, false},
      {"MOYM(20,02/01/90)", false, true, false},
      {"RSI(14)", false, true, true},
      {"RSI(14,02/01/90,\"ALTO\")", false, false, false},
      {"VOL(20,-1,\"ALTO\")", false, false, true},
      {"INPRF", true, true, false},
      {"INPRF(\"BETA\")", true, false, false},
      {"VALPRF", true, false, true},
      {"VALPRF(02/01/90)", true, false, false},
      // A portfolio function inside a sub-formula still needs the portfolio.
      {"MOY(01/01/90,16/01/90,VALPRF)", true, false, false},
      {"DINTER(02/01/90,16/01/90,\"ALTO\")", false, true, false},
  };
  for (const auto& c : cases) {
    Compiled result = compile(c.text);
    ASSERT_EQ(result.error, OK) << c.text;
    EXPECT_EQ(result.flags.usesPortfolio, c.usesPortfolio) << c.text;
    EXPECT_EQ(result.flags.dependsOnStock, c.dependsOnStock) << c.text;
    EXPECT_EQ(result.flags.dependsOnDate, c.dependsOnDate) << c.text;
  }
}

TEST_F(ParserTest, QuotedNamesSkipDeletedStocks) {
  ASSERT_EQ(world.store.deleteStock(world.stock("ALTO")), OK);
  // ALQ now falls past the deleted ALTO to the next live name.
  EXPECT_EQ(compile("\"ALQ\"").code, "s3");
  EXPECT_EQ(compile("\"ALPHA\"").code, "s1");
}

TEST_F(ParserTest, ShortMemoryRefusesTheCodeBuffer) {
  Memory memory;
  memory.setBudget(CODE_BUFFER_BYTES - 1);
  FormulaList list;
  EXPECT_EQ(compileFormulaList(world.source, asCp437("COURS"), {}, list, &memory), PARSE_NO_MEMORY);
  EXPECT_TRUE(list.entries.empty());
  EXPECT_EQ(compile("MOY(1,2,COURS)", &memory).error, PARSE_NO_MEMORY);
  memory.setBudget(CODE_BUFFER_BYTES);
  EXPECT_EQ(compileFormulaList(world.source, asCp437("COURS"), {}, list, &memory), OK);
}

TEST_F(ParserTest, CompilesListsWithTheirTitles) {
  FormulaList list;
  FormulaTitles titles = {"", asCp437("Moyenne"), "", ""};
  ASSERT_EQ(compileFormulaList(world.source, asCp437("VARIA(02/01/90,0)>3;MOY;INPRF(\"BETA\")"),
                               titles, list),
            OK);
  ASSERT_EQ(list.entries.size(), 3u);
  EXPECT_EQ(list.entries[0].title, asCp437("VARIA(02/01/90,0)>3"));
  EXPECT_EQ(list.entries[0].type, ValueType::BOOLEAN);
  EXPECT_EQ(list.entries[1].title, asCp437("Moyenne"));
  EXPECT_EQ(list.entries[1].type, ValueType::NUMBER);
  EXPECT_EQ(list.entries[2].type, ValueType::BOOLEAN);
  // Flags are OR-ed over the pieces.
  EXPECT_TRUE(list.flags.usesPortfolio);
  EXPECT_TRUE(list.flags.dependsOnStock);
  EXPECT_TRUE(list.flags.dependsOnDate);

  // A title made from a long piece is cut to 80 characters.
  std::string longPiece = "1";
  while (longPiece.size() < 95) longPiece += "+1";
  ASSERT_EQ(compileFormulaList(world.source, asCp437(longPiece), {}, list), OK);
  EXPECT_EQ(list.entries[0].title, asCp437(longPiece.substr(0, 80)));

  EXPECT_EQ(compileFormulaList(world.source, asCp437(""), {}, list), OK);
  EXPECT_TRUE(list.entries.empty());

  // The first error empties the list; an empty piece is an expression missing.
  EXPECT_EQ(compileFormulaList(world.source, asCp437("COURS;FOO"), {}, list),
            PARSE_UNKNOWN_FUNCTION);
  EXPECT_TRUE(list.entries.empty());
  EXPECT_EQ(compileFormulaList(world.source, asCp437("COURS;"), {}, list),
            PARSE_EXPRESSION_EXPECTED);
  EXPECT_EQ(compileFormulaList(world.source, asCp437("1;2;3;4"), {}, list), OK);
  EXPECT_EQ(list.entries.size(), 4u);
  EXPECT_EQ(compileFormulaList(world.source, asCp437("1;2;3;4;5"), {}, list), PARSE_TOO_COMPLEX);
  EXPECT_TRUE(list.entries.empty());
}

}  // namespace
}  // namespace tv::test
