// The standard chart in the real program on a pty: F3 with [display] graphics = sixel writes a
// sixel frame that libsixel's sixel2png decodes, Esc gives the text screen back cell for
// cell, and F4 from the chart prints the IBM bands into the capture file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/e2e/harness/pty_session.h"

namespace tv::e2e {
namespace {

std::string runIn(const TempDir& dir, const std::string& command) {
  const std::string line = "cd '" + dir.path() + "' && " + command + " >out.txt 2>err.txt </dev/null";
  EXPECT_EQ(std::system(line.c_str()), 0) << command << ": " << dir.read("err.txt");
  return dir.read("out.txt");
}

// Every cell's text and colours, as one string to compare.
std::string cellsOf(const PtySession& s) {
  std::string all;
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) {
      CellView c = s.cell(column, row);
      all += c.text + "|" + std::to_string(c.foreground) + "," + std::to_string(c.background) +
             (c.bold ? "b" : "") + (c.blink ? "k" : "") + (c.reverse ? "r" : "") + ";";
    }
  return all;
}

struct ChartRun {
  ChartRun() {
    dir.write("TICKERVUE.INI", "[display]\ngraphics = sixel\n[printer]\ntype = ibm\nLPT1 = LPT1.PRN\n");
    runIn(dir, "'" + programPath("tickervue-util") + "' demo .");
    PtyOptions o;
    o.argv = {programPath("ZAREVA.PGM"), "DEMO"};
    o.workingDirectory = dir.path();
    o.environment["TICKERVUE_INI"] = dir.file("TICKERVUE.INI");
    session = std::make_unique<PtySession>(o);
  }
  // F10 and the first stock.
  bool selectFirstStock() {
    PtySession& s = *session;
    if (!s.waitForText("Actions")) return false;
    s.sendKey(Key::F10);
    if (!s.waitForText("Sélectionner une action :")) return false;
    s.sendKey(Key::ENTER);
    return s.waitFor([&] { return s.screenText().find("Sélectionner une action :") == std::string::npos; }) &&
           s.waitQuiet();
  }
  TempDir dir;
  std::unique_ptr<PtySession> session;
};

TEST(ChartScreen, F3ShowsASixelFrameAndEscGivesTheTextScreenBack) {
  ChartRun run;
  PtySession& s = *run.session;
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(run.selectFirstStock()) << s.screenText();
  const std::string before = cellsOf(s);
  s.takeOutput();

  s.sendKey(Key::F3);
  std::string frame;
  ASSERT_TRUE(s.waitFor([&] {
    frame += s.takeOutput();
    const std::size_t start = frame.find("\x1bP");
    return start != std::string::npos && frame.find("\x1b\\", start) != std::string::npos;
  })) << frame.size();
  const std::size_t start = frame.find("\x1bP");
  const std::size_t end = frame.find("\x1b\\", start) + 2;
  run.dir.write("frame.six", frame.substr(start, end - start));
  runIn(run.dir, "sixel2png -i frame.six -o frame.png");
  const std::string png = run.dir.read("frame.png");
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_LT(end - start, 150u * 1024u);  // a frame a terminal takes at once

  s.sendKey(Key::ESC);
  EXPECT_TRUE(s.waitFor([&] { return cellsOf(s) == before; })) << s.screenText();
  s.send("\x11");
  EXPECT_EQ(s.waitExit(), 0);
}

TEST(ChartScreen, F4OnTheChartPrintsTheIbmBands) {
  ChartRun run;
  PtySession& s = *run.session;
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(run.selectFirstStock()) << s.screenText();
  s.sendKey(Key::F3);
  ASSERT_TRUE(s.waitFor([&] { return s.takeOutput().find("\x1bP") != std::string::npos; }));
  s.sendKey(Key::F4);
  ASSERT_TRUE(s.waitForText("Impression d'un graphique")) << s.screenText();
  s.sendText("g");
  ASSERT_TRUE(s.waitFor([&] { return run.dir.read("LPT1.PRN").size() >= 7 + 81u * 486u; }, std::chrono::seconds(10)))
      << s.screenText() << run.dir.read("LPT1.PRN").size();
  ASSERT_TRUE(s.waitFor([&] { return s.screenText().find("Impression") == std::string::npos; })) << s.screenText();
  const std::string out = run.dir.read("LPT1.PRN");
  EXPECT_EQ(out.substr(0, 7), "\x1b" "A\x08\x1b" "2\r\n");
  std::size_t bands = 0;
  for (std::size_t at = 7; out.compare(at, 4, "\x1bK\xE0\x01") == 0; at += 486) ++bands;
  EXPECT_EQ(bands, 81u);
  s.send("\x11");
  EXPECT_EQ(s.waitExit(), 0);
}

}  // namespace
}  // namespace tv::e2e
