// tickervue-util videotex run as the real program on streams written by videotex-sim's
// page encoder: the window's 25 rows of 40 columns come out in UTF-8, as the recording shows
// them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/service_pages.h"
#include "tests/support/temp_directory.h"
#include "tool_run.h"

namespace tv {
namespace {

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    out.push_back(text.substr(start, nl - start));
  return out;
}

std::size_t codePoints(const std::string& utf8) {
  std::size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

TEST(UtilVideotex, PrintsTheWindowOfTheServicesMenu) {
  TempDirectory dir("tv-util-videotex");
  sim::PageBook book = sim::defaultPageBook("BOURSE PLUS");
  dir.write("menu.vdt", sim::signOnPage() + book.find("SOMMAIRE")->videotex);
  test::Outcome r = test::runIn(dir.path(), std::string(TICKERVUE_UTIL) + " videotex menu.vdt");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> rows = lines(r.out);
  ASSERT_EQ(rows.size(), 25u);
  for (const auto& row : rows) EXPECT_EQ(codePoints(row), 40u) << row;
  EXPECT_EQ(rows[0], std::string(40, ' ')) << "the status row";
  // The banner: a full mosaic row, then upper halves.
  std::string full, upper;
  for (int i = 0; i < 40; ++i) full += "\u2588", upper += "\u2580";
  EXPECT_EQ(rows[1], full);
  EXPECT_EQ(rows[2], upper);
  EXPECT_EQ(rows[4].substr(1, 21), "B O U R S E   P L U S") << "double width";
  EXPECT_NE(rows[9].find("Indices de la s\u00e9ance"), std::string::npos) << rows[9];
  EXPECT_EQ(rows[24].substr(0, 14), "Votre choix : ");
}

TEST(UtilVideotex, MosaicAndUsageErrors) {
  TempDirectory dir("tv-util-videotex");
  dir.write("m.vdt", std::string("\x0e\x23\x38\x7f", 4));
  test::Outcome r = test::runIn(dir.path(), std::string(TICKERVUE_UTIL) + " videotex m.vdt");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lines(r.out).at(1), "\u2580\u2584" + std::string(38, ' '));
  EXPECT_EQ(test::runIn(dir.path(), std::string(TICKERVUE_UTIL) + " videotex").status, 1);
  r = test::runIn(dir.path(), std::string(TICKERVUE_UTIL) + " videotex absent.vdt");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("absent.vdt"), std::string::npos);
}

}  // namespace
}  // namespace tv
