// tickervue-util receive, run as the real program on the demo's stock file, against the
// quotes service of videotex-sim in the process (`--line sim:...`): what the service shows is
// what the file holds afterwards, and each way of failing has its exit code.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_directory.h"
#include "tests/util/tool_run.h"

namespace tv {
namespace {

using Table = std::map<std::string, std::map<std::string, std::string>>;  // date -> stock -> quote

std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, ',')) out.push_back(field);
  if (!line.empty() && line.back() == ',') out.emplace_back();
  return out;
}

Table tableOf(const std::string& csv) {
  std::stringstream in(csv);
  std::string line;
  std::getline(in, line);
  const std::vector<std::string> names = split(line);
  Table t;
  while (std::getline(in, line)) {
    const std::vector<std::string> cells = split(line);
    for (std::size_t i = 1; i < cells.size() && i < names.size(); ++i) t[cells[0]][names[i]] = cells[i];
  }
  return t;
}

// The two days after the demo's last date (22/12/26), a few of its stocks and one it lacks.
const char* const SERVICE_CSV =
    "date,ACCOR,BIC,DANONE,NOUVELLE SA\n"
    "23/12/26,37.5,150.25,62.8,12.4\n"
    "24/12/26,38.1,151,63.05,12.9\n";

class ReceiveCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(test::runIn(dir_, "'" TICKERVUE_UTIL "' demo .").status, 0);
    std::ofstream(dir_ + "/SERVICE.CSV") << SERVICE_CSV;
    before_ = dump();
  }
  test::Outcome receive(const std::string& options) {
    return test::runIn(dir_, "'" TICKERVUE_UTIL "' receive DEMO.BRS " + options);
  }
  std::string dump() { return test::runIn(dir_, "'" TICKERVUE_UTIL "' dump DEMO.BRS").out; }

  TempDirectory scratch_{"tv-receive-cli"};
  const std::string& dir_ = scratch_.path();
  std::string before_;
};

TEST_F(ReceiveCliTest, StoresWhatTheServiceShowsUnknownStocksAsTheOptionSays) {
  struct Case {
    const char* unknown;
    bool added;
  } cases[] = {{"--unknown add", true}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unknown);
    ASSERT_EQ(test::runIn(dir_, "'" TICKERVUE_UTIL "' demo . --force").status, 0);
    before_ = dump();
    test::Outcome r = receive(std::string("--yes ") + c.unknown + " --line sim:quotes=SERVICE.CSV");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Date de la page : 24/12/26"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Date des cours : 23/12/26"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Action inconnue dans le fichier : NOUVELLE SA"), std::string::npos) << r.err;
    const Table expected = tableOf(SERVICE_CSV);
    const Table now = tableOf(dump());
    for (const char* day : {"23/12/26", "24/12/26"}) {
      ASSERT_TRUE(now.count(day)) << day;
      for (const auto& [stock, quote] : expected.at(day)) {
        if (stock == "NOUVELLE SA" && !c.added) {
          EXPECT_FALSE(now.at(day).count(stock));
          continue;
        }
        ASSERT_TRUE(now.at(day).count(stock)) << stock;
        EXPECT_DOUBLE_EQ(std::stod(now.at(day).at(stock)), std::stod(quote)) << day << " " << stock;
      }
    }
    // Every date the file had keeps its quotes.
    const Table old = tableOf(before_);
    for (const auto& [day, row] : old)
      for (const auto& [stock, quote] : row) EXPECT_EQ(now.at(day).at(stock), quote) << day << " " << stock;
  }
}

TEST_F(ReceiveCliTest, WithoutYesNothingIsStored) {
  test::Outcome r = receive("--line sim:quotes=SERVICE.CSV");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("--yes"), std::string::npos);
  EXPECT_EQ(dump(), before_);
}

TEST_F(ReceiveCliTest, EachFailureHasItsExitCode) {
  struct Case {
    const char* options;
    int status;
    const char* message;
  } cases[] = {
      {"--yes --line sim:fault=no-service", 2, "impossible"},
      {"--yes --line sim:fault=silence", 3, "Aucun cours n'a été recu"},
      {"--yes --unknown keep --line sim", 1, "--unknown keep"},
      {"--yes --line tcp:nohost", 1, "--line tcp:nohost"},
      {"--bogus", 1, "usage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    test::Outcome r = receive(c.options);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(dump(), before_);
  }
  test::Outcome missing = test::runIn(dir_, "'" TICKERVUE_UTIL "' receive ABSENT.BRS --yes --line sim");
  EXPECT_EQ(missing.status, 1);
}

}  // namespace
}  // namespace tv
