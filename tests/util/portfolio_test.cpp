// tickervue-util portfolio, run as the real program on real files: a portfolio made, stocks
// brought in from a stock file and by hand, operations with the dialogs' checks, the two
// listings and the refresh from the stock files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_directory.h"
#include "tests/util/tool_run.h"

namespace tv {
namespace {

using test::Outcome;

class PortfolioCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.empty());
    // ALPHA's last date has no quote; BETA has none at all.
    std::ofstream(dir_ + "/cotes.csv") << "date,ALPHA,BETA\n02/01/90,10,\n03/01/90,11.5,\n04/01/90,,\n";
    ASSERT_EQ(run("import COTES.BRS cotes.csv").status, 0);
    ASSERT_EQ(run("portfolio MON create").status, 0);
  }
  Outcome run(const std::string& args) const { return test::runIn(dir_, "'" TICKERVUE_UTIL "' " + args); }
  void ok(const std::string& args) const {
    const Outcome r = run(args);
    EXPECT_EQ(r.status, 0) << args << "\n" << r.err;
  }

  TempDirectory scratch_{"tv-cli-portfolio"};
  const std::string& dir_ = scratch_.path();
};

TEST_F(PortfolioCliTest, CreateRefusesToReplaceAPortfolio) {
  EXPECT_EQ(std::filesystem::file_size(dir_ + "/MON.PRF"), 5743u);
  ok("portfolio MON add MANUELLE");
  const Outcome again = run("portfolio MON create");
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("existe déjà"), std::string::npos) << again.err;
  EXPECT_NE(run("portfolio MON").out.find("MANUELLE"), std::string::npos);
  ok("portfolio MON create --force");
  EXPECT_EQ(run("portfolio MON").out.find("MANUELLE"), std::string::npos);
}

TEST_F(PortfolioCliTest, OperationsAndTheTwoListings) {
  ok("portfolio MON add alpha --stock-file COTES.BRS");
  ok("portfolio MON add Zeta");  // by hand
  ok("portfolio MON record achat ALPHA 02/01/90 10000 100");
  ok("portfolio MON record dividende zeta 01/01/00 300");
  ok("portfolio MON record vente alpha 31/12/99 12000 100");
  ok("portfolio MON refresh");

  struct Refused {
    const char* args;
    const char* message;
  } const refused[] = {
      {"add ALPHA", "Cette action existe déja dans le portefeuille"},
      {"record achat ALPHA 02/01/90 1000000 1", "Nombre incorrect"},
      {"record vente ALPHA 02/01/90 -1000000 1", "Nombre incorrect"},
      {"record achat ALPHA 02/01/90 100 40000", "Nombre incorrect"},
      {"record achat ALPHA 02/01/90 100 20000", "Nombre incorrect"},  // 20000 + 20000 held
      {"record achat ALPHA 31/02/90 100 1", "Date incorrecte"},
      {"record achat ALPHA 02/01/90 100", "usage"},  // a purchase needs its number
      {"record achat OMEGA 02/01/90 100 1", "pas dans le portefeuille"},
  };
  ok("portfolio MON record achat ALPHA 05/01/90 20000 20000");
  for (const Refused& r : refused) {
    const Outcome out = run(std::string("portfolio MON ") + r.args);
    EXPECT_EQ(out.status, 1) << r.args;
    EXPECT_NE(out.err.find(r.message), std::string::npos) << r.args << ": " << out.err;
  }

  const Outcome show = run("portfolio MON show");
  EXPECT_EQ(show.status, 0);
  EXPECT_EQ(show.out,
            "ALPHA          │ 20000   -18000 │03/01/90    11.50   230000│  212000 707%  \n"
            "ZETA           │     0      300 │             ?        ?   │               \n"
            "                                │                          │               \n"
            "                 Total   -17700 │                    230000│  212000 707%\n");
  // By date, 01/01/00 after 31/12/99; by name, a name's operations by date.
  const Outcome journal = run("portfolio MON journal");
  EXPECT_EQ(journal.out,
            "ALPHA             │02/01/90│  100  100.00  10000│            │          \n"
            "ALPHA             │05/01/90│20000    1.00  20000│            │          \n"
            "ALPHA             │31/12/99│                    │  100  12000│          \n"
            "ZETA              │01/01/00│                    │            │    300   \n");
  EXPECT_EQ(run("portfolio MON journal --alpha").out, journal.out);
}

TEST_F(PortfolioCliTest, RefreshKeepsWhatItCannotFind) {
  ok("portfolio MON add ALPHA --stock-file COTES.BRS");
  ok("portfolio MON add BETA --stock-file COTES.BRS");
  ok("portfolio MON add HAND");
  // The path stored is the program's: C: is the directory both start in.
  std::ifstream in(dir_ + "/MON.PRF", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(bytes.find("\x0C" "C:\\COTES.BRS"), std::string::npos);

  Outcome r = run("portfolio MON refresh");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("HAND : action manuelle"), std::string::npos) << r.err;
  const std::string shown = run("portfolio MON").out;
  EXPECT_NE(shown.find("03/01/90    11.50"), std::string::npos) << shown;
  EXPECT_NE(shown.find("BETA           │     0        0 │             ?"), std::string::npos) << shown;

  std::filesystem::rename(dir_ + "/COTES.BRS", dir_ + "/AILLEURS.BRS");
  r = run("portfolio MON refresh");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("C:\\COTES.BRS"), std::string::npos) << r.err;
  EXPECT_EQ(run("portfolio MON").out, shown);
}

}  // namespace
}  // namespace tv
