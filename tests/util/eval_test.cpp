// tickervue-util eval, run as a real process on real stock and portfolio files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/wait.h>

#include "portfolio/portfolio_file.h"
#include "tests/formula/formula_fixture.h"

namespace tv::test {
namespace {

struct ProcessRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

std::string shellQuoted(const std::string& arg) {
  std::string q = "'";
  for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class EvalCommandTest : public ::testing::Test {
 protected:
  FormulaWorld world;
  std::string stockFile = world.dir.path() + "/TEST.BRS";

  // Runs eval from a directory (that of the stock file unless told), with no settings file of
  // the user's: C: is that directory unless its TICKERVUE.INI says otherwise.
  ProcessRun util(const std::vector<std::string>& args, std::string from = {}) {
    if (from.empty()) from = world.dir.path();
    std::string command = "cd " + shellQuoted(from) + " && env -u TICKERVUE_INI XDG_CONFIG_HOME=" +
                          shellQuoted(world.dir.path() + "/.config") + " " +
                          shellQuoted(TICKERVUE_UTIL) + " eval";
    for (const auto& a : args) command += " " + shellQuoted(a);
    std::string out = world.dir.path() + "/out.txt";
    std::string err = world.dir.path() + "/err.txt";
    command += " >" + shellQuoted(out) + " 2>" + shellQuoted(err);
    int status = std::system(command.c_str());
    ProcessRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = slurp(out);
    run.err = slurp(err);
    return run;
  }
};

TEST_F(EvalCommandTest, PrintsEachResultWithItsType) {
  // Typed in lower case, upper-cased as the formula editor does.
  ProcessRun run = util({stockFile,
                  "cours(-1);varia(02/01/90,0)>50;dplh(04/01/90,09/01/90);\"alto\"",
                  "--stock", "ALPHA"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "number 15\tboolean 1\tdate 08/01/90\tstock ALTO\n");

  run = util({stockFile, "COURS;MOYM(3.4,0)", "--stock", "ALPHA", "--date", "10/01/90"});
  EXPECT_EQ(run.out, "number 14\tnumber 11.764705882352942\n");
  // A date between trading days goes to the nearer one.
  run = util({stockFile, "COURS", "--stock", "ALTO", "--date", "11/01/90"});
  EXPECT_EQ(run.out, "missing\n");
  run = util({stockFile, "1>2;3>2", "--date", "01/01/86"});
  EXPECT_EQ(run.out, "boolean 0\tboolean 1\n");
  // The dates import reads, in both spellings.
  run = util({stockFile, "COURS", "--stock", "ALPHA", "--date", "1990-01-10"});
  EXPECT_EQ(run.out, "number 14\n");
  // The extension is added as the program adds it.
  run = util({"TEST", "COURS", "--stock", "ALPHA", "--date", "10/01/90"});
  EXPECT_EQ(run.out, "number 14\n");
}

TEST_F(EvalCommandTest, WalksEveryStockOrEveryDate) {
  ProcessRun run = util({stockFile, "COURS;INPRF", "--each-stock"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            "ALPHA\tnumber 16\tboolean 0\n"
            "ALTO\tmissing\tboolean 0\n"
            "BETA\tnumber 55\tboolean 0\n"
            "EMPTY\tmissing\tboolean 0\n");

  run = util({stockFile, "COURS;RSI(4,0)", "--each-date", "--stock", "ALPHA"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::istringstream lines(run.out);
  std::vector<std::string> all;
  for (std::string line; std::getline(lines, line);) all.push_back(line);
  ASSERT_EQ(all.size(), 10u);
  EXPECT_EQ(all[0], "02/01/90\tnumber 10\tmissing");
  char last[80];
  std::snprintf(last, sizeof last, "16/01/90\tnumber 16\tnumber %.17g", 570400.0 / 7585.0);
  EXPECT_EQ(all[9], last);
}

TEST_F(EvalCommandTest, ParseAndEvaluationErrors) {
  ProcessRun run = util({stockFile, "COURS;3+*4"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "parse-error -1 Erreur de syntaxe\n");
  run = util({stockFile, "(3"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "parse-error -3 Parenthése attendue\n");

  // No evaluation stock: its quotes cannot be read.
  run = util({stockFile, "1+1;COURS"});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.out, "number 2\teval-error -2 Erreur de lecture sur le fichier\n");

  // A formula nested too deep is the evaluator's to refuse, at its 41st value.
  std::string deep = "1";
  for (int i = 1; i < 41; ++i) deep = "1+(" + deep + ")";
  run = util({stockFile, deep});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.out, "eval-error -10 Expression trop complexe\n");
  run = util({stockFile, deep.substr(3, deep.size() - 4)});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(run.out, "number 40\n");

  // The error ends the run on the line where it happens.
  run = util({stockFile, "VALPRF(COURS(0))", "--each-stock"});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.out, "ALPHA\tmissing\nALTO\teval-error -9 type de donnée invalide\n");
}

TEST_F(EvalCommandTest, UsageAndFileErrors) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{stockFile}, "usage"},
      {{stockFile, "COURS", "--each-stock", "--each-date"}, "s'excluent"},
      {{stockFile, "COURS", "--stock", "GAMMA"}, "Nom d'Action inconnue"},
      {{stockFile, "COURS", "--date", "xx/01/90"}, "Date incorrecte : xx/01/90"},
      // Days that do not exist are refused, not moved to another (31/02 would be 03/03).
      {{stockFile, "COURS", "--date", "31/02/90"}, "Date incorrecte : 31/02/90"},
      {{stockFile, "COURS", "--date", "32/01/90"}, "Date incorrecte : 32/01/90"},
      {{stockFile, "COURS", "--date", "00/01/90"}, "Date incorrecte : 00/01/90"},
      {{stockFile, "COURS", "--date", "15/13/90"}, "Date incorrecte : 15/13/90"},
      {{stockFile, "COURS", "--date", "01/01/1990"}, "Date incorrecte : 01/01/1990"},
      {{stockFile, "COURS", "--date", "1990-02-30"}, "Date incorrecte : 1990-02-30"},
      {{stockFile, "COURS", "--frobnicate"}, "option inconnue"},
      {{world.dir.path() + "/NONE.BRS", "COURS"}, "Impossible de trouver le fichier"},
      {{world.dir.path() + "/err.txt", "COURS"}, "Ce fichier n'est pas lisible par Tickervue"},
      {{stockFile, "COURS", "--portfolio", stockFile},
       "Ce fichier n'est pas lisible par Tickervue"},
  };
  std::ofstream(world.dir.path() + "/err.txt") << "not a stock file at all";
  for (const auto& c : cases) {
    ProcessRun run = util(c.args);
    EXPECT_EQ(run.exitCode, 1) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << c.message;
  }
}

// A portfolio made in the program names its stock files on the program's drives; the tool
// maps the same drives, so it finds them where the program would.
TEST_F(EvalCommandTest, PortfolioFunctionsOnTheProgramsDrives) {
  world.dir.mkdir("sub");
  auto portfolioNaming = [&](const char* source) {
    PortfolioHeader header;
    header.sourceFiles[0] = asCp437(source);
    header.stocks[0].name = paddedName("ALPHA");
    header.stocks[0].source = 1;
    header.stocks[0].shares = 10;
    header.stockCount = 1;
    auto bytes = encodePortfolioHeader(header);
    world.dir.write("MON.PRF", std::string(bytes.begin(), bytes.end()));
  };
  const std::string valued =
      "ALPHA\tboolean 1\tnumber 160\tnumber 100\n"
      "ALTO\tboolean 0\tnumber 160\tnumber 100\n"
      "BETA\tboolean 0\tnumber 160\tnumber 100\n"
      "EMPTY\tboolean 0\tnumber 160\tnumber 100\n";
  struct Case {
    const char* what;
    const char* source;    // the portfolio's stock file, as the program wrote it
    const char* settings;  // sub/TICKERVUE.INI, when run from sub
    bool fromSub;
  };
  const Case cases[] = {
      {"C: is the directory the tool runs in", "C:\\TEST.BRS", nullptr, false},
      {"the settings move C:", "C:\\TEST.BRS", "[drives]\nC = ..\n", true},
      {"the settings add a drive", "D:\\TEST.BRS", "[drives]\nD = ..\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    portfolioNaming(c.source);
    std::filesystem::remove(world.dir / "sub/TICKERVUE.INI");
    if (c.settings) world.dir.write("sub/TICKERVUE.INI", c.settings);
    std::string from = c.fromSub ? world.dir / "sub" : world.dir.path();
    std::string prefix = c.fromSub ? "../" : "";
    ProcessRun run = util({prefix + "TEST.BRS", "INPRF;VALPRF;VALPRF(02/01/90)", "--portfolio",
                           prefix + "MON.PRF", "--each-stock"},
                          from);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, valued);
  }
}

TEST_F(EvalCommandTest, APathOutsideEveryDriveIsRefused) {
  world.dir.mkdir("sub");
  ProcessRun run = util({"../TEST.BRS", "COURS"}, world.dir / "sub");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err.rfind("eval: ../TEST.BRS : hors des lecteurs du programme (C: = ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find("[drives]"), std::string::npos) << run.err;

  run = util({"TEST.BRS", "COURS", "--portfolio", "/etc/passwd"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err.rfind("eval: /etc/passwd : hors des lecteurs du programme", 0), 0u) << run.err;
}

}  // namespace
}  // namespace tv::test
