// Sessions of the chart commands on the test backends: the chart on the video card while it
// waits for its keys, Esc back to the very text screen, F4 handed back to the menu and the
// printed stream, the printer, average and scale dialogs, the PCX export, and the menu texts
// that follow every choice.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "chart/commands/chart_commands.h"
#include "tests/shell/session_rig.h"

namespace tv {
namespace {

using namespace tv::literals;
using test::key;
using test::probe;
using test::ScriptStep;
using test::Session;
using test::text;

constexpr int DAYS = 300;

std::vector<DayNumber> weekdays() {
  std::vector<DayNumber> days;
  for (DayNumber d = textToDay("06/01/25"_cp); static_cast<int>(days.size()) < DAYS; ++d)
    if ((d + 1) % 7 < 5) days.push_back(d);
  return days;
}

std::vector<double> fallThenRise() {
  std::vector<double> q;
  for (int i = 0; i < DAYS; ++i) q.push_back(i < 200 ? 400 - i : 200 + 3 * (i - 200));
  return q;
}

// Polls of the printing dialog that find no key.
std::vector<ScriptStep> idle(int count) { return std::vector<ScriptStep>(static_cast<std::size_t>(count), key(0)); }

struct ChartSession {
  explicit ChartSession(std::optional<Cp437String> video = std::nullopt) {
    s.makeStockFile("DEMO.BRS", weekdays(), {{"ACME", fallThenRise()}}, DAYS);
    s.options.videoVariable = std::move(video);
    app = &s.start();
    s.play({key(KEY_F10), key(KEY_ENTER)});
    app->runOnce();
  }
  ChartCommands& charts() { return app->charts(); }
  std::string menuText(int item) const { return toUtf8(app->menus().menu(CHART_MENU_NUMBER)->items[item - 1].text); }

  Session s{{"DEMO"}};
  Application* app = nullptr;
};

TEST(ChartCommands, OpeningTheFileSetsTheLastSixMonths) {
  ChartSession c;
  const std::vector<DayNumber> days = weekdays();
  int start = 0;
  while (days[start] < days[DAYS - 1] - 185) ++start;
  EXPECT_EQ(c.charts().settings().periodStart, start + 1);
  EXPECT_EQ(c.charts().settings().periodEnd, DAYS);
  EXPECT_EQ(c.menuText(PERIOD_ITEM), "Choisir une autre période (" + toUtf8(dayToText(days[start])) + "->" +
                                         toUtf8(dayToText(days[DAYS - 1])) + ")");
}

TEST(ChartCommands, F3DrawsOnTheCardAndEscGivesTheTextScreenBack) {
  ChartSession c;
  std::vector<Cell> before, after;
  bool graphics = false, drawn = false;
  std::string hint;
  c.s.play({probe([&] { before = c.s.cells(); }), key(KEY_F3), probe([&] {
              graphics = c.app->video().graphicsMode();
              VideoPicture p = c.app->video().picture();
              int dots = 0;
              for (int x = 0; x < p.width; ++x) dots += p.index(x, 240) != 0;
              drawn = p.width == 640 && p.height == 480 && dots > 0;
            }),
            key(KEY_ESC), probe([&] { after = c.s.cells(); }), key(KEY_CTRL_Q)});
  c.s.runToEnd();
  EXPECT_TRUE(graphics);
  EXPECT_TRUE(drawn);
  EXPECT_FALSE(c.app->video().graphicsMode());
  EXPECT_EQ(before, after);
  EXPECT_FALSE(c.s.keyboard.ranDry);
}

TEST(ChartCommands, MonochromeAdapterRefusesTheChart) {
  ChartSession c("MONO"_cp);
  bool refused = false;
  c.s.play({key(KEY_F3), probe([&] { refused = c.s.screenShows("Graphique impossible sur cette machine"); }),
            key(KEY_ENTER), key(KEY_CTRL_Q)});
  c.s.runToEnd();
  EXPECT_TRUE(refused);
  EXPECT_FALSE(c.app->video().graphicsMode());
}

TEST(ChartCommands, F4OnTheChartReturnsToTheMenuAndPrintsIt) {
  ChartSession c;
  bool asked = false;
  c.s.play({key(KEY_F3), key(KEY_F4), probe([&] {
              asked = c.s.screenShows("Impression d'un graphique") && c.s.screenShows("IBM") &&
                      !c.app->video().graphicsMode();
            }),
            key('g')});
  c.s.play(idle(200));
  c.s.play({key(KEY_CTRL_Q)});
  c.s.runToEnd();
  EXPECT_TRUE(asked);
  // The IBM stream: 81 bands of ESC K E0h 01h and 480 bytes.
  const std::string& out = c.s.printer.printed(0);
  const std::string head = "\x1b" "A\x08\x1b" "2\r\n";
  ASSERT_EQ(out.substr(0, head.size()), head);
  std::size_t bands = 0;
  for (std::size_t at = head.size(); out.compare(at, 4, "\x1bK\xE0\x01") == 0; at += 4 + 480 + 2) ++bands;
  EXPECT_EQ(bands, 81u);
  EXPECT_EQ(c.app->graphics().device(), GraphicsDevice::ADAPTER_VGA);  // back to the screen
}

TEST(ChartCommands, PrinterButtonCyclesTheTypeForTheRun) {
  ChartSession c;
  std::string shown;
  c.s.play({key(KEY_F4), key('i'), key('i'), probe([&] { shown = c.s.screenText(); }), key('p')});
  c.s.play(idle(400));
  c.s.play({key(KEY_CTRL_Q)});
  c.s.runToEnd();
  EXPECT_NE(shown.find("HP laser"), std::string::npos);
  EXPECT_EQ(c.app->graphics().printerType(), PrinterType::PRINTER_HP_LASER);
  const std::string& out = c.s.printer.printed(0);
  const std::string start = "\x1b*t75R\x1b*r1A";
  ASSERT_EQ(out.substr(0, start.size()), start);
  EXPECT_EQ(out.size(), start.size() + 361 * (6 + 60) + std::string("\x1b*rB\x1b" "E").size());  // half page
}

TEST(ChartCommands, CancelledPrinterDialogPrintsNothing) {
  ChartSession c;
  c.s.play({key(KEY_F4), key(KEY_ESC), key(KEY_F4), key('a'), key(KEY_CTRL_Q)});
  c.s.runToEnd();
  EXPECT_TRUE(c.s.printer.printed(0).empty());
}

TEST(ChartCommands, AverageDialogAndTheMenuTexts) {
  ChartSession c;
  struct Step {
    KeyCode code;
    std::string typed;
    int first, second;
  };
  // Code 4 is the first average, 129 the second.
  for (const Step& step : {Step{4, "20", 20, 0}, Step{129, "5", 20, 5}, Step{129, "abc", 20, 0},
                           Step{129, "1000", 20, 0}, Step{129, "7", 20, 7}, Step{4, "0", 7, 0}}) {
    c.s.play({key(step.code)});
    c.s.play(text(step.typed));
    c.s.play({key(KEY_ENTER)});
    c.app->runOnce();
    EXPECT_EQ(c.charts().settings().firstAverage, step.first) << step.typed;
    EXPECT_EQ(c.charts().settings().secondAverage, step.second) << step.typed;
  }
  EXPECT_EQ(c.menuText(FIRST_AVERAGE_ITEM), "Modifier la première moyenne mobile (7)");
  EXPECT_EQ(c.menuText(SECOND_AVERAGE_ITEM), "mOdifier la deuxième moyenne mobile (sans)");
  // Esc changes nothing.
  c.s.play({key(4), text("99"), key(KEY_ESC)});
  c.app->runOnce();
  EXPECT_EQ(c.charts().settings().firstAverage, 7);
}

TEST(ChartCommands, ScaleDialogFixesBoundsAndSelectingAStockMakesItAutomatic) {
  ChartSession c;
  std::string opened;
  // " &Mini" 100, " ma&Xi" 150: fixed; " &Ok".
  c.s.play({key(12), probe([&] { opened = c.s.screenText(); }), key('m'), text("100"), key(KEY_ENTER), key('x'),
            text("150"), key(KEY_ENTER), key('o')});
  c.app->runOnce();
  EXPECT_NE(opened.find("Modifier l'échelle"), std::string::npos);
  EXPECT_FALSE(c.charts().standardChart().autoScale);
  EXPECT_EQ(c.charts().standardChart().scaleLow, 100);
  EXPECT_EQ(c.charts().standardChart().scaleHigh, 150);
  EXPECT_EQ(c.menuText(SCALE_ITEM), "Définir une autre échelle (100->150)");

  // A low bound above the high one: the two are exchanged. " a&Uto" after them: automatic.
  c.s.play({key(12), key('m'), text("900"), key(KEY_ENTER), key('o')});
  c.app->runOnce();
  EXPECT_EQ(c.charts().standardChart().scaleLow, 150);
  EXPECT_EQ(c.charts().standardChart().scaleHigh, 900);
  c.s.play({key(12), key('m'), text("120"), key(KEY_ENTER), key('u'), key('o')});
  c.app->runOnce();
  EXPECT_TRUE(c.charts().standardChart().autoScale);

  c.s.play({key(12), key('m'), text("120"), key(KEY_ENTER), key('o')});
  c.app->runOnce();
  ASSERT_FALSE(c.charts().standardChart().autoScale);
  c.s.play({key(KEY_F10), key(KEY_ENTER)});
  c.app->runOnce();
  EXPECT_TRUE(c.charts().standardChart().autoScale);
  EXPECT_EQ(c.menuText(SCALE_ITEM), "Définir une autre échelle (automatique)");
}

TEST(ChartCommands, ExportWritesAPcxThatNetpbmReads) {
  ChartSession c;
  c.s.play({key(23), text("CHART"), key(KEY_ENTER), key(KEY_CTRL_Q)});
  c.s.runToEnd();
  std::string found;
  for (const auto& file : std::filesystem::directory_iterator(c.s.dir.path()))
    if (file.path().filename().string() == "CHART.PCX") found = file.path().string();
  ASSERT_FALSE(found.empty());
  const std::string command = "pcxtoppm '" + found + "' > '" + found + ".ppm' 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::FILE* ppm = std::fopen((found + ".ppm").c_str(), "rb");
  ASSERT_NE(ppm, nullptr);
  int w = 0, h = 0;
  EXPECT_EQ(std::fscanf(ppm, "P6 %d %d", &w, &h), 2);
  std::fclose(ppm);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 340);
  EXPECT_EQ(c.app->graphics().bandBitmap(), nullptr);  // freed by the export
}

}  // namespace
}  // namespace tv
