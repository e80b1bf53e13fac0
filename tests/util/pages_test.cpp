// tickervue-util pages, run as the real program on a reception stream captured to a file.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/temp_directory.h"
#include "tests/util/tool_run.h"

namespace tv {
namespace {

std::string at(int row, int column) {
  return {'\x1F', static_cast<char>(0x40 + row), static_cast<char>(0x40 + column)};
}
std::string rep(int count) { return {'\x12', static_cast<char>(0x40 + count)}; }

class PagesCliTest : public ::testing::Test {
 protected:
  test::Outcome pages(const std::string& stream) {
    std::ofstream(dir_ + "/CAPTURE.VDT", std::ios::binary) << stream;
    return test::runIn(dir_, "'" TICKERVUE_UTIL "' pages CAPTURE.VDT");
  }
  TempDirectory scratch_{"tv-pages-cli"};
  const std::string& dir_ = scratch_.path();
};

TEST_F(PagesCliTest, TwoPagesOfAReception) {
  // A header in mosaic, a Monday's date, stock rows with repeated blanks and dot leaders, an
  // attribute sequence, the index rows, the cursor, Suite, then the end of the service.
  std::string stream = "\x0C\x0E\x21\x22\x23\x0F" + at(1, 1) + "\x1B\x44" "COURS DU 1/2/93" +
                       at(3, 1) + "ACCOR " + rep(12) + "|." + rep(2) + "512,00|." + rep(2) + "505,00|" +
                       at(4, 1) + "BIC" + " " + rep(14) + "|." + rep(3) + "81,50|." + rep(3) + "80,00|" +
                       at(5, 1) + "\x1B\x5B\x31\x32" "CAC 40:  1845,20(+0,52%)" + at(6, 1) + "\x11" +
                       "\x13\x48\x0C" + at(1, 1) + "LE 2/2/93" + at(2, 1) + "DOW JONES  3250,15(-12,30)" +
                       at(3, 1) + "\x01\x02\xFF" + at(4, 1) + "\x13\x59";
  test::Outcome r = pages(stream);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "page-date 01/02/93\n"
            "trading-date 29/01/93\n"
            "ACCOR                 505.00    512.00   1.4%\n"
            "BIC                    80.00     81.50   1.9%\n"
            "CAC 40 (PARIS)       1835.65   1845.20   0.5%\n"
            "DOW JONES (NEW-YORK) 3262.45   3250.15  -0.4%\n"
            "service-ended 1\n");
}

TEST_F(PagesCliTest, NothingFoundAndNoFile) {
  test::Outcome r = pages("\x0C" + at(1, 1) + "BIENVENUE" + at(2, 1));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "page-date\ntrading-date\nservice-ended 0\n");

  r = test::runIn(dir_, "'" TICKERVUE_UTIL "' pages ABSENT.VDT");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ABSENT.VDT"), std::string::npos) << r.err;
  EXPECT_TRUE(r.out.empty());
}

}  // namespace
}  // namespace tv
