// tickervue-util chart, run as the real program on a stock file that import made: the
// period, scale and signal lines, the values, the argument rules, and the files it writes
// read back by netpbm (pcxtoppm, pngtopnm) or taken apart as the printer would.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "stockfile/dates.h"
#include "tests/support/temp_directory.h"
#include "tests/util/tool_run.h"

namespace tv {
namespace {

using test::Outcome;

constexpr int DAYS = 300;

// Weekdays from 06/01/25: ACME falls for 150 days then rises (one crossing of its 50-day
// average upward); EMPTY has one quote, on the first date.
struct Quotes {
  std::vector<DayNumber> days;
  std::vector<double> acme;
};

Quotes makeQuotes() {
  Quotes q;
  for (DayNumber d = textToDay(asCp437("06/01/25")); static_cast<int>(q.days.size()) < DAYS; ++d)
    if ((d + 1) % 7 < 5) q.days.push_back(d);  // day 1 (01/01/86) was a Wednesday
  for (int i = 0; i < DAYS; ++i) q.acme.push_back(i < 150 ? 400 - i : 250 + 2 * (i - 150));
  return q;
}

std::string text(DayNumber d) { return asBytes(dayToText(d)); }

class ChartCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.empty());
    std::string csv = "date,ACME,EMPTY\n";
    for (int i = 0; i < DAYS; ++i) {
      char line[64];
      std::snprintf(line, sizeof line, "%s,%g,%s\n", text(q_.days[i]).c_str(), q_.acme[i], i == 0 ? "12" : "");
      csv += line;
    }
    std::ofstream(path("quotes.csv"), std::ios::binary) << csv;
    Outcome imported = run("import COTES.BRS quotes.csv");
    ASSERT_EQ(imported.status, 0) << imported.err;
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::string read(const std::string& name) const { return test::readWhole(path(name)); }
  Outcome run(const std::string& args) const { return test::runIn(dir_, "'" TICKERVUE_UTIL "' " + args); }
  Outcome shell(const std::string& command) const { return test::runIn(dir_, command); }

  // The index (0-based) of the first date not before the day 185 days before days[end].
  int sixMonthsBefore(int end) const {
    int start = 0;
    while (q_.days[start] < q_.days[end] - 185) ++start;
    return start;
  }

  Quotes q_ = makeQuotes();
  TempDirectory scratch_{"tv-chart-cli"};
  const std::string& dir_ = scratch_.path();
};

std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

TEST_F(ChartCliTest, DefaultsThePeriodTheScaleAndTheSignal) {
  Outcome r = run("chart COTES acme --ma1 0");  // upper-cased and padded to match
  ASSERT_EQ(r.status, 0) << r.err;
  const int start = sixMonthsBefore(DAYS - 1);
  // The quotes of the period and their 50-day average, rounded outward.
  double low = 1e9, high = 0;
  for (int i = start; i < DAYS; ++i) {
    low = std::min(low, q_.acme[i]);
    high = std::max(high, q_.acme[i]);
  }
  ASSERT_GE(low, 100);
  ASSERT_LT(high, 1000);
  std::vector<std::string> want = {"period " + text(q_.days[start]) + " " + text(q_.days[DAYS - 1]),
                                   "scale " + std::to_string(static_cast<int>(std::trunc(low / 10) * 10)) + " " +
                                       std::to_string(static_cast<int>((std::trunc(high / 10) + 1) * 10))};
  std::vector<std::string> got = lines(r.out);
  ASSERT_EQ(got.size(), 3u) << r.out;
  EXPECT_EQ(got[0], want[0]);
  EXPECT_EQ(got[1], want[1]);
  EXPECT_EQ(got[2], "signal ");  // no average
  // Over the turn the rise crosses the 50-day average once, upward: the first state (sell)
  // and the crossing make the two changes a signal needs.
  Outcome turn = run("chart COTES ACME --from " + text(q_.days[100]));
  ASSERT_EQ(turn.status, 0) << turn.err;
  int crossing = 0;
  for (int i = 150; i < DAYS && !crossing; ++i) {
    double sum = 0;
    for (int k = i - 49; k <= i; ++k) sum += q_.acme[k];
    if (q_.acme[i] > sum / 50) crossing = i;
  }
  char quote[32];
  std::snprintf(quote, sizeof quote, "%10.2f", q_.acme[crossing]);
  EXPECT_EQ(lines(turn.out)[2], "signal Signal d'achat le " + text(q_.days[crossing]) + " :" + quote + "F.");
  // The last six months hold the rise only: one state, no signal.
  EXPECT_EQ(lines(run("chart COTES ACME").out)[2], "signal ");
}

TEST_F(ChartCliTest, ValuesPerDateWithDashesWhereACurveHasNone) {
  // From the 10th date: the 50-day average has its first value at the 50th.
  Outcome r = run("chart COTES.BRS ACME --from " + text(q_.days[9]) + " --to " + text(q_.days[79]) +
                  " --ma1 50 --ma2 5 --values");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> got = lines(r.out);
  ASSERT_EQ(got.size(), 3u + 71u);
  for (int i = 9; i <= 79; ++i) {
    const std::string& line = got[3 + i - 9];
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
    ASSERT_EQ(fields.size(), 4u) << line;
    EXPECT_EQ(fields[0], text(q_.days[i]));
    EXPECT_DOUBLE_EQ(std::stod(fields[1]), q_.acme[i]);
    if (i < 49) {
      EXPECT_EQ(fields[2], "-") << line;
    } else {
      double sum = 0;
      for (int k = i - 49; k <= i; ++k) sum += q_.acme[k];
      EXPECT_NEAR(std::stod(fields[2]), sum / 50, 1e-9) << line;
    }
    EXPECT_NE(fields[3], "-") << line;  // 9 quotes precede the 10th date
  }
}

TEST_F(ChartCliTest, PeriodOptions) {
  struct Case {
    std::string args;
    int start, end;  // 0-based indexes of the dates
  };
  const std::string mid = text(q_.days[200]);
  for (const Case& c : {Case{"--to " + mid, sixMonthsBefore(200), 200},
                        Case{"--from " + mid, 200, DAYS - 1},
                        Case{"--from " + text(q_.days[10]) + " --to " + mid, 10, 200},
                        // A Saturday: the first date not before, the last not after, so none.
                        Case{"--from " + text(q_.days[4] + 1) + " --to " + text(q_.days[4] + 1), 5, 4},
                        Case{"--from " + text(q_.days[4] + 1), 5, DAYS - 1}}) {
    Outcome r = run("chart COTES ACME " + c.args);
    if (c.start > c.end) {
      EXPECT_EQ(r.status, 1) << c.args;
      EXPECT_NE(r.err.find("Pas de cours dans la période"), std::string::npos) << r.err;
      continue;
    }
    ASSERT_EQ(r.status, 0) << c.args << ": " << r.err;
    EXPECT_EQ(lines(r.out)[0], "period " + text(q_.days[c.start]) + " " + text(q_.days[c.end])) << c.args;
  }
}

TEST_F(ChartCliTest, FixedScaleAndAverages) {
  Outcome r = run("chart COTES ACME --scale 500:100.5 --ma1 0 --ma2 0");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> got = lines(r.out);
  EXPECT_EQ(got[1], "scale 100.5 500");
  EXPECT_EQ(got[2], "signal ");  // no average, no signal
  // No second without a first: --ma2 alone is the one average, and the quotes the fast curve.
  Outcome alone = run("chart COTES ACME --ma1 0 --ma2 50");
  Outcome first = run("chart COTES ACME --ma1 50");
  EXPECT_EQ(alone.out, first.out);
}

TEST_F(ChartCliTest, Refusals) {
  for (std::string args : {"chart", "chart COTES", "chart COTES ACME --ma1 1000", "chart COTES ACME --ma2 x",
                                  "chart COTES ACME --scale 12", "chart COTES ACME --adapter mda",
                                  "chart COTES ACME --from 32/01/25", "chart COTES ACME --print large",
                                  "chart COTES ACME --print huge --printer ibm --out p",
                                  "chart COTES ACME --print large --printer dot --out p", "chart COTES ACME --bogus",
                                  "chart COTES NOBODY", "chart COTES EMPTY", "chart NOFILE ACME"}) {
    Outcome r = run(args);
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_FALSE(r.err.empty()) << args;
    EXPECT_TRUE(r.out.empty()) << args;
  }
  EXPECT_NE(run("chart COTES EMPTY").err.find("Pas de cours dans la période"), std::string::npos);
}

// Width and height of a netpbm file's header.
std::pair<int, int> pnmSize(const std::string& pnm) {
  int w = 0, h = 0;
  std::sscanf(pnm.c_str(), "P%*d %d %d", &w, &h);
  return {w, h};
}

TEST_F(ChartCliTest, PcxAndPngPicturesAreReadByNetpbm) {
  ASSERT_EQ(run("chart COTES ACME --pcx CHART.PCX --png grid.png --grid").status, 0);
  Outcome pcx = shell("pcxtoppm CHART.PCX");
  ASSERT_EQ(pcx.status, 0) << pcx.err;
  EXPECT_EQ(pnmSize(pcx.out), std::make_pair(640, 340));
  struct Case {
    std::string adapter;
    int width, height;
  };
  for (const Case& c : {Case{"vga", 640, 480}, Case{"ega", 640, 350}, Case{"cga", 640, 200}, Case{"hercules", 720, 348}}) {
    ASSERT_EQ(run("chart COTES ACME --png " + c.adapter + ".png --adapter " + c.adapter).status, 0) << c.adapter;
    Outcome png = shell("pngtopnm " + c.adapter + ".png");
    ASSERT_EQ(png.status, 0) << png.err;
    EXPECT_EQ(pnmSize(png.out), std::make_pair(c.width, c.height)) << c.adapter;
  }
  // The grid changes the picture; the adapter only its size.
  ASSERT_EQ(run("chart COTES ACME --png nogrid.png").status, 0);
  EXPECT_TRUE(read("nogrid.png") != read("grid.png"));
  EXPECT_TRUE(read("nogrid.png") == read("vga.png"));
}

TEST_F(ChartCliTest, PrinterStreams) {
  const std::string esc = "\x1b";
  // IBM: line spacing, 81 bands of ESC K E0h 01h and 480 bytes each, the closing sequence.
  ASSERT_EQ(run("chart COTES ACME --print large --printer ibm --out ibm.prn").status, 0);
  std::string ibm = read("ibm.prn");
  const std::string head = esc + "A\x08" + esc + "2\r\n";
  ASSERT_EQ(ibm.substr(0, head.size()), head);
  std::size_t at = head.size();
  for (int band = 0; band <= 80; ++band) {
    ASSERT_EQ(ibm.substr(at, 4), esc + "K\xE0\x01") << band;
    at += 4 + 480;
    ASSERT_EQ(ibm.substr(at, 2), "\r\n") << band;
    at += 2;
  }
  EXPECT_EQ(ibm.substr(at), esc + "A\x0C" + esc + "2\r\n\r\n");
  // Epson small: no ESC 2 after the spacing, 46 bands.
  ASSERT_EQ(run("chart COTES ACME --print small --printer epson --out epson.prn").status, 0);
  std::string epson = read("epson.prn");
  EXPECT_EQ(epson.substr(0, 5), esc + "A\x08\r\n");
  EXPECT_EQ(epson.size(), 5 + 46 * (4 + 480 + 2) + std::string(esc + "A\x0C" + esc + "2\r\n\r\n").size());
  // HP: raster rows of 60 bytes between ESC *r1A and ESC *rB, then the reset.
  ASSERT_EQ(run("chart COTES ACME --print large --printer hp --out hp.prn").status, 0);
  std::string hp = read("hp.prn");
  const std::string start = esc + "*t75R" + esc + "*r1A";
  ASSERT_EQ(hp.substr(0, start.size()), start);
  at = start.size();
  for (int row = 0; row <= 640; ++row) {
    ASSERT_EQ(hp.substr(at, 6), esc + "*b60W") << row;
    at += 6 + 60;
  }
  EXPECT_EQ(hp.substr(at), esc + "*rB" + esc + "E");
  // Something was drawn.
  EXPECT_NE(hp.find_first_not_of(std::string(1, '\0'), start.size() + 6), std::string::npos);
}

}  // namespace
}  // namespace tv
