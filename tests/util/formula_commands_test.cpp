// tickervue-util hitparade and graph, run as real processes on the formula tests' stock file
// and on a formula file written by the program's own writer.
#include <gtest/gtest.h>

#include "formula/formula_file.h"
#include "tests/formula/formula_fixture.h"
#include "tests/util/tool_run.h"

namespace tv::test {
namespace {

using namespace tv::literals;

std::string quoted(const std::string& arg) {
  std::string q = "'";
  for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct FormulaCommandsTest : ::testing::Test {
  FormulaWorld world;
  Outcome util(const std::string& command, const std::vector<std::string>& args) {
    std::string line = quoted(TICKERVUE_UTIL) + " " + command + " TEST.BRS";
    for (const std::string& a : args) line += " " + quoted(a);
    return runIn(world.dir.path(), line);
  }
};

TEST_F(FormulaCommandsTest, HitParadeListsAndSorts) {
  const std::string header =
      "Actions en hausse au 15/01/90\n"
      "                    │Cours            │Date du plus bas\n"
      "                    │                 │du mois\n";
  const std::string alpha = "ALPHA               │            15.00│    02/01/90\n";
  const std::string alto = "ALTO                │           106.00│    02/01/90\n";
  const std::string beta = "BETA                │            53.00│    10/01/90\n";
  struct Case {
    const char* presses;
    std::string lines;
  };
  // Name order, the quote largest first, the latest date first, and round again.
  const std::vector<Case> cases = {
      {"0", alpha + alto + beta},
      {"1", alto + beta + alpha},
      {"2", beta + alpha + alto},
      {"3", alpha + alto + beta},
  };
  for (const Case& c : cases) {
    Outcome r = util("hitparade", {"cours(0)>0;cours(0);dplb(02/01/90,0)", "--date", "15/01/90",
                                   "--titles", "en hausse;Cours;Date du plus bas du mois",
                                   "--sort", c.presses});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, header + c.lines) << c.presses;
  }
}

TEST_F(FormulaCommandsTest, HitParadeRefusals) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* out;
  };
  const std::vector<Case> cases = {
      {{"cours(0)"}, 1, ""},                          // the date is needed
      {{"cours(0)", "--date", "11/01/90"}, 1, ""},    // not a trading day of the file
      {{"cours(0)", "--date", "32/01/90"}, 1, ""},
      {{"cours(0"}, 2, "parse-error -2 "},
      {{"moym(1,0)", "--date", "15/01/90"}, 3, "eval-error -4 "},
      {{"inprf"}, 1, ""},                             // no portfolio given
  };
  for (const Case& c : cases) {
    Outcome r = util("hitparade", c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0];
    EXPECT_EQ(r.out.substr(0, std::string(c.out).size()), c.out) << c.args[0];
  }
  // Without a date dependency there is no date to give, and one line without a name.
  Outcome r = util("hitparade", {"2*3"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "\n                    │2*3\n                    │\n                    │             6.00\n");
}

TEST_F(FormulaCommandsTest, FormulaFileGivesTextAndTitles) {
  CurrentFormula formula;
  formula.text = "COURS(0)>50"_cp;
  formula.titles[0] = "au-dessus de 50"_cp;
  ASSERT_EQ(writeFormulaFile(world.files, "C:\\CRIT.FRM"_cp, formula), OK);
  Outcome r = util("hitparade", {"--formula-file", "CRIT.FRM", "--date", "16/01/90"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Actions au-dessus de 50 au 16/01/90\n\n\nBETA\n");
}

TEST_F(FormulaCommandsTest, GraphPrintsTheValuesTable) {
  Outcome r = util("graph", {"cours;cours(0)-cours(02/01/90)", "--stock", "alto", "--from",
                             "10/01/90", "--to", "15/01/90", "--titles", "Cours;Depuis le 2"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "          │Cours            │Depuis le 2\n"
            "          │                 │\n"
            "          │                 │\n"
            "10/01/90  │        ?        │        ?\n"
            "12/01/90  │           105.00│             5.00\n"
            "15/01/90  │           106.00│             6.00\n");
  // No date dependency: the single line of the hit parade, for the stock.
  r = util("graph", {"varia(02/01/90,16/01/90)", "--stock", "alpha"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1),
            "                    │            60.00\n");
  r = util("graph", {"dplh(02/01/90,0)", "--stock", "alpha"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out.substr(0, 14), "eval-error -9 ");
  EXPECT_EQ(util("graph", {"cours"}).status, 1);  // which stock?
}

TEST_F(FormulaCommandsTest, GraphPicturesAreReadByNetpbm) {
  Outcome r = util("graph", {"cours;cours*2", "--stock", "alpha", "--from", "02/01/90", "--png",
                             "curves.png", "--pcx", "CURVES.PCX"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto size = [](const std::string& pnm) {
    int w = 0, h = 0;
    std::sscanf(pnm.c_str(), "P%*d %d %d", &w, &h);
    return std::make_pair(w, h);
  };
  Outcome pcx = runIn(world.dir.path(), "pcxtoppm CURVES.PCX");
  ASSERT_EQ(pcx.status, 0) << pcx.err;
  EXPECT_EQ(size(pcx.out), std::make_pair(640, 340));
  Outcome png = runIn(world.dir.path(), "pngtopnm curves.png");
  ASSERT_EQ(png.status, 0) << png.err;
  EXPECT_EQ(size(png.out), std::make_pair(640, 480));
  // Another curve set draws another picture.
  ASSERT_EQ(util("graph", {"cours", "--stock", "alpha", "--from", "02/01/90", "--png", "one.png"}).status, 0);
  EXPECT_NE(readWhole(world.dir.path() + "/one.png"), readWhole(world.dir.path() + "/curves.png"));
}

}  // namespace
}  // namespace tv::test
