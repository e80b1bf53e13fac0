// Whole sessions of the application on the test backends: start-up with its command line and
// settings, the command loop and its dispatch, and the stock-file commands that make the main
// screen alive (F9, F10, the creation dialog, the panel).
#include <gtest/gtest.h>

#include <fstream>

#include "portfolio/portfolio_file.h"
#include "shell/menus.h"
#include "tests/shell/session_rig.h"
#include "tests/support/test_host.h"

namespace tv {
namespace {

using namespace tv::literals;
using test::key;
using test::probe;
using test::Session;
using test::text;


// 02/01/95 and 03/01/95 as day numbers (day 1 = 01/01/86).
const DayNumber DAY_A = textToDay("02/01/95");
const DayNumber DAY_B = textToDay("03/01/95");

const std::vector<test::FixtureStock> THREE_STOCKS = {
    {"BOUYGUES", {612.0, 615.5}}, {"ACCOR", {701.0, 699.0}}, {"ZODIAC", {1200.0, 1210.0}}};

// The panel's rows as drawn: columns 53 to 80.
std::string panelRow(const Session& s, int row) { return s.row(row, 53, 80); }

// A panel field's text: inside the frame, trailing blanks left out.
std::string panelField(const Session& s, int row) { return s.trimmedRow(row, 54, 79); }

// Every dialog a command opened is closed again: only the two panels and the open menus stay.
void expectOnlyPanelsAndMenus(Application& app) {
  EXPECT_EQ(app.windows().size(), 2 + app.menus().openMenus().size());
}

bool panelBlank(const Session& s) {
  for (int row = 1; row <= 9; ++row)
    if (panelRow(s, row) != std::string(28, ' ')) return false;
  return true;
}

TEST(ShellStartup, WithoutParameterOrSettingsNothingIsOpenedAndTheLoopEndsOnQuitter) {
  Session s;
  s.play({key(KEY_CTRL_Q)});
  Application& app = s.start();
  EXPECT_FALSE(app.stockFiles().stockFileOpen());
  EXPECT_EQ(s.trimmedRow(14), "║ Quitter                              ║");
  EXPECT_EQ(s.trimmedRow(24), "Choisir avec ↑ ↓        Confirmer avec ◄┘");
  EXPECT_TRUE(panelBlank(s));
  EXPECT_EQ(s.runToEnd(), 0);
  EXPECT_FALSE(s.keyboard.ranDry);
}

TEST(ShellStartup, AParameterWithoutExtensionOpensItsBrsFileAndFillsThePanel) {
  Session s({"DEMO"});
  s.makeStockFile("DEMO.BRS", {DAY_A, DAY_B}, THREE_STOCKS);
  s.play({key(KEY_CTRL_Q)});
  Application& app = s.start();
  ASSERT_TRUE(app.stockFiles().stockFileOpen());
  EXPECT_EQ(app.stockFiles().currentStockFileName(), "C:\\DEMO.BRS");
  EXPECT_EQ(app.stockFiles().currentStock(), 0);
  EXPECT_EQ(panelRow(s, 1), "╔═══════ C:DEMO.BRS ═══════╗");
  EXPECT_EQ(panelField(s, 2), "3 Actions");
  EXPECT_EQ(panelField(s, 3), "2/100 cours boursiers");
  EXPECT_EQ(panelField(s, 4), "02/01/95 -> 03/01/95");
  EXPECT_EQ(panelField(s, 6), "");
  EXPECT_EQ(panelField(s, 7), "Commandes : COTES.MTL");
  EXPECT_EQ(panelRow(s, 9), "╚══════════════════════════╝");
  s.runToEnd();
}

TEST(ShellStartup, ADotDotStepIsNotAnExtension) {
  Session s({"..\\DATA"});
  s.makeStockFile("DATA.BRS", {DAY_A, DAY_B}, THREE_STOCKS);
  ASSERT_EQ(s.files.makeDirectory("C:\\TRAVAIL"), OK);
  ASSERT_EQ(s.files.changeDirectory("C:\\TRAVAIL"), OK);
  s.play({key(KEY_CTRL_Q)});
  Application& app = s.start();
  ASSERT_TRUE(app.stockFiles().stockFileOpen());
  EXPECT_EQ(app.stockFiles().currentStockFileName(), "C:\\DATA.BRS");
  s.runToEnd();
}

TEST(ShellStartup, TheDefaultFilesOfTheSettingsAreUsedOnlyWithoutParameter) {
  struct Case {
    std::vector<std::string> parameters;
    bool opened;
  };
  for (const Case& c : {Case{{}, true}, Case{{"/M"}, false}, Case{{"/m", "DEMO"}, false},
                        Case{{"", "", ""}, true}}) {
    Session s(c.parameters);
    s.makeStockFile("DEMO.BRS", {DAY_A, DAY_B}, THREE_STOCKS);
    s.settings.defaultStockFile = "DEMO";
    s.play({key(KEY_CTRL_Q)});
    Application& app = s.start();
    EXPECT_EQ(app.stockFiles().stockFileOpen(), c.opened) << c.parameters.size();
    s.runToEnd();
  }
}

TEST(ShellStartup, AMissingDefaultPortfolioIsReportedAndTheStockFileStillOpens) {
  Session s;
  s.makeStockFile("DEMO.BRS", {DAY_A, DAY_B}, THREE_STOCKS);
  s.settings.defaultStockFile = "DEMO";
  s.settings.defaultPortfolio = "ABSENT";
  bool reported = false;
  s.play({probe([&] {
            reported = s.screenShows(" Erreur ") && s.screenShows("Impossible de trouver le fichier");
          }),
          key(KEY_ENTER), key(KEY_CTRL_Q)});
  Application& app = s.start();
  s.runToEnd();
  EXPECT_TRUE(reported);
  EXPECT_TRUE(app.stockFiles().stockFileOpen());
  EXPECT_FALSE(app.portfolio().portfolioLoaded());
  EXPECT_EQ(panelField(s, 2), "3 Actions");
  EXPECT_FALSE(s.keyboard.ranDry);
}

// The portfolio panel below the stock-file panel names the default portfolio once loaded,
// and stays blank when the file is no portfolio.
TEST(ShellStartup, TheDefaultPortfolioIsNamedInItsPanel) {
  struct Case {
    bool portfolio;  // a real portfolio header, else a text file
    bool loaded;
    std::vector<std::string> rows;  // 10 to 12, columns 53 to 80
  } cases[] = {
      {true, true,
       {"╔══════════════════════════╗", "║Portefeuille C:DEMO.PRF   ║", "╚══════════════════════════╝"}},
      {false, false, {std::string(28, ' '), std::string(28, ' '), std::string(28, ' ')}},
  };
  for (const Case& c : cases) {
    Session s;
    s.settings.defaultPortfolio = "DEMO";
    if (c.portfolio) {
      const PortfolioHeaderBytes bytes = encodePortfolioHeader(PortfolioHeader{});
      std::ofstream(s.dir.file("DEMO.PRF"), std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    } else {
      std::ofstream(s.dir.file("DEMO.PRF")) << "Ceci n'est pas un portefeuille.\n";
      s.play({key(KEY_ENTER)});  // the error box
    }
    s.play({key(KEY_CTRL_Q)});
    Application& app = s.start();
    s.runToEnd();
    EXPECT_EQ(app.portfolio().portfolioLoaded(), c.loaded);
    for (int row = 10; row <= 12; ++row) EXPECT_EQ(panelRow(s, row), c.rows[row - 10u]) << row;
    EXPECT_FALSE(s.keyboard.ranDry);
  }
}

TEST(ShellStartup, MonochromeSwitchGivesTheMonochromeAttributes) {
  Session s({"/m"});
  s.play({key(KEY_CTRL_Q)});
  Application& app = s.start();
  EXPECT_EQ(app.screen().attributes(), MONO_ATTRIBUTES);
  s.runToEnd();
}

TEST(ShellStartup, AFileThatIsNotAStockFileIsReportedAndTheProgramRunsWithoutOne) {
  Session s({"NOTES.TXT"});
  std::ofstream(s.dir.file("NOTES.TXT")) << "Ceci n'est pas un fichier d'actions.\n";
  bool shown = false;
  s.play({probe([&] {
            shown = s.screenShows("Ce fichier n'est pas lisible par Tickervue");
            if (!shown) ADD_FAILURE() << s.screenText();
          }),
          key(KEY_ENTER), key(KEY_CTRL_Q)});
  Application& app = s.start();
  EXPECT_TRUE(shown);
  EXPECT_FALSE(app.stockFiles().stockFileOpen());
  EXPECT_TRUE(panelBlank(s));
  s.runToEnd();
  EXPECT_FALSE(s.keyboard.ranDry);
}

TEST(ShellStartup, AFileLeftInTheMiddleOfAnUpdateAsksToCheckTheLastQuotes) {
  Session s({"DEMO.BRS"});
  s.makeStockFile("DEMO.BRS", {DAY_A, DAY_B}, THREE_STOCKS);
  {
    std::fstream file(s.dir.file("DEMO.BRS"), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(59);
    file.put('\0');  // cleanFlag
  }
  bool shown = false;
  s.play({probe([&] { shown = s.screenShows("Vérifier les derniers cours reçus."); }),
          key(KEY_ENTER), key(KEY_CTRL_Q)});
  Application& app = s.start();
  EXPECT_TRUE(shown);
  EXPECT_TRUE(app.stockFiles().stockFileOpen());
  s.runToEnd();
}

TEST(ShellStartup, TheWholeRunOnTheTestHostEndsWithExitCodeZeroAndAClearedScreen) {
  TestHost host;
  host.keyboard.pushKeys({KEY_F9, KEY_ESC, KEY_DOWN, KEY_CTRL_Q});
  Application app(host.host());
  EXPECT_EQ(app.run(), 0);
  EXPECT_EQ(host.keyboard.pending(), 0u);
  EXPECT_EQ(screenText(host.screen), std::string(SCREEN_ROWS, '\n'));
}

TEST(ShellStartup, ThePrinterGoesToThePortAndPageLengthOfTheSettings) {
  TestHost host;
  host.settings.printerPort = 2;
  host.settings.linesPerPage = 60;
  Application app(host.host());
  app.startUp();
  app.printer().printLine("Cours");
  app.printer().endJob();
  EXPECT_EQ(host.printer.endedJobs(2), (std::vector<std::string>{"Cours\r\n"}));
  EXPECT_EQ(app.printer().linesPerPage(), 60);
  app.shutDown();
}

// ---------------------------------------------------------------------------------------------
// The command loop

TEST(ShellCommandLoop, CodesWithoutACommandAreIgnoredFromEveryMenu) {
  // F5, F1 and a letter no item has end the menu loop with their own code; none is bound
  // yet, so nothing may change. (Backspace's code 8, Tab's 9, F2, F3 and F4 are bound: the
  // chart period, delete, quotes, the chart.) Ctrl-Q quits even from a sub-menu.
  Session s;
  std::vector<Cell> before;
  std::vector<Cell> after;
  s.play({probe([&] { before = s.cells(); }), key(KEY_F5), key('x'), key(KEY_F1),
          probe([&] { after = s.cells(); }), key('b'), key(KEY_CTRL_Q)});
  s.start();
  EXPECT_EQ(s.runToEnd(), 3);
  EXPECT_EQ(before, after);
  EXPECT_FALSE(s.keyboard.ranDry);
}

TEST(ShellCommandLoop, InformationShowsTheAboutBox) {
  Session s;
  bool shown = false;
  s.play({key('b'), key('i'), probe([&] { shown = s.screenShows("TICKERVUE  version 3.0"); }),
          key(KEY_ENTER), key(KEY_CTRL_Q)});
  s.start();
  s.runToEnd();
  EXPECT_TRUE(shown);
  EXPECT_FALSE(s.keyboard.ranDry);
}

// ---------------------------------------------------------------------------------------------
// Opening a stock file

TEST(ShellLoadStockFile, F9ListsTheStockFilesAndOkOpensTheHighlightedOne) {
  Session s;
  s.makeStockFile("DEMO.BRS", {DAY_A, DAY_B}, THREE_STOCKS);
  s.makeStockFile("AUTRE.BRS", {DAY_A}, {{"ACCOR", {1.0}}});
  bool listed = false;
  s.play({key(KEY_F9), probe([&] {
            listed = s.screenShows("Choisir un fichier d'actions") && s.screenShows("AUTRE.BRS") &&
                     s.screenShows("DEMO.BRS");
          }),
          key(KEY_DOWN), key(KEY_ENTER), key(KEY_CTRL_Q)});
  Application& app = s.start();
  s.runToEnd();
  EXPECT_TRUE(listed);
  EXPECT_TRUE(app.stockFiles().stockFileOpen());
  EXPECT_EQ(app.stockFiles().currentStockFileName(), "C:\\DEMO.BRS");
  EXPECT_EQ(panelField(s, 2), "3 Actions");
}

TEST(ShellLoadStockFile, AFailedOpeningClosesThePreviousFileAndClearsThePanel) {
  Session s({"DEMO"});
  s.makeStockFile("DEMO.BRS", {DAY_A, DAY_B}, THREE_STOCKS);
  std::ofstream(s.dir.file("ABIME.BRS")) << "abîmé";
  bool panelBefore = false;
  bool reported = false;
  // ABIME.BRS is listed first. Menus 3 and 10 are open first: menu 10's box meets the panel.
  s.play({probe([&] { panelBefore = panelField(s, 2) == "3 Actions"; }), key('b'), key('f'),
          key(KEY_F9), key(KEY_ENTER),
          probe([&] { reported = s.screenShows("Ce fichier n'est pas lisible par Tickervue"); }),
          key(KEY_ENTER), key(KEY_CTRL_Q)});
  Application& app = s.start();
  s.runToEnd();
  EXPECT_TRUE(panelBefore);
  EXPECT_TRUE(reported);
  EXPECT_FALSE(app.stockFiles().stockFileOpen());
  EXPECT_EQ(app.stockFiles().currentStock(), 0);
  // The panel is gone; the open sub-menus are whole, the one in front of the panel too.
  for (int row = 1; row <= 9; ++row) {
    const std::string rest = s.row(row, 61, 80);
    EXPECT_EQ(rest, std::string(20, ' ')) << row;
  }
  EXPECT_EQ(s.row(8, 20, 60), "║ Etablir la communication ( 36 15)     ║");
}

TEST(ShellLoadStockFile, EscInTheSelectorLeavesTheScreenExactlyAsBefore) {
  Session s({"DEMO"});
  s.makeStockFile("DEMO.BRS", {DAY_A, DAY_B}, THREE_STOCKS);
  std::vector<Cell> before;
  std::vector<Cell> during;
  std::vector<Cell> after;
  // Opened from a sub-menu that the selector overlaps, and from the root menu.
  s.play({key('v'), probe([&] { before = s.cells(); }), key(KEY_F9),
          probe([&] { during = s.cells(); }), key(KEY_ESC), probe([&] { after = s.cells(); }),
          key(KEY_CTRL_Q)});
  s.start();
  s.runToEnd();
  EXPECT_NE(before, during);
  EXPECT_EQ(before, after);
}

TEST(ShellLoadStockFile, ANewNameOffersTheCreationAndACancelledCreationIsReported) {
  Session s;
  bool asked = false;
  bool creation = false;
  bool reported = false;
  s.play({key(KEY_F9), key('s'), text("NOUVEAU"), key(KEY_ENTER),
          probe([&] { asked = s.screenShows("le créer ?"); }), key('o'),
          probe([&] {
            creation = s.screenShows("Création d'un fichier de valeurs") &&
                       s.screenShows("C:NOUVEAU.BRS");
          }),
          key(KEY_ESC), probe([&] { reported = s.screenShows("Impossible de trouver le fichier"); }),
          key(KEY_ENTER), key(KEY_CTRL_Q)});
  Application& app = s.start();
  s.runToEnd();
  EXPECT_TRUE(asked);
  EXPECT_TRUE(creation);
  expectOnlyPanelsAndMenus(app);
  EXPECT_TRUE(reported);
  EXPECT_FALSE(app.stockFiles().stockFileOpen());
  EXPECT_FALSE(s.keyboard.ranDry);
}

// ---------------------------------------------------------------------------------------------
// Creating a stock file

TEST(ShellCreateStockFile, OkOnlyOnceNameCommandAndMaximumAreGivenThenTheFileIsOpen) {
  Session s;
  {
    // A minitel command file to attach.
    VirtualClock clock;
    Memory memory;
    StockStore store(s.files, clock, memory);
    CommandBlock command{};
    const std::string name = "C:BOURSE.MTL";
    command[0] = static_cast<std::uint8_t>(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) command[1 + i] = static_cast<std::uint8_t>(name[i]);
    ASSERT_EQ(store.writeCommandFile(command, "C:\\BOURSE.MTL"), OK);
  }
  int badCountShown = 0;
  s.play({key('b'), key('c'),
          // "Ok" is disabled: its hot letter does nothing yet.
          key('o'), key('n'), text("NEUF"), key(KEY_ENTER), key('c'), key(KEY_ENTER), key('m'),
          text("2"), key(KEY_ENTER),
          probe([&] { badCountShown += s.screenShows("Nombre de cours incorrect"); }),
          key(KEY_ENTER), text("50"), key(KEY_ENTER), key('o'), key(KEY_CTRL_Q)});
  Application& app = s.start();
  s.runToEnd();
  EXPECT_EQ(badCountShown, 1);
  expectOnlyPanelsAndMenus(app);
  ASSERT_TRUE(app.stockFiles().stockFileOpen());
  EXPECT_EQ(app.stockFiles().currentStockFileName(), "C:\\NEUF.BRS");
  EXPECT_EQ(app.store().maxQuotes(), 50);
  EXPECT_EQ(panelField(s, 2), "0 Actions");
  EXPECT_EQ(panelField(s, 3), "0/50 cours boursiers");
  EXPECT_EQ(panelField(s, 7), "Commandes : BOURSE.MTL");
  EXPECT_FALSE(s.keyboard.ranDry);
}

TEST(ShellCreateStockFile, ANameChangedInTheCreationFromF9IsTheFileOpened) {
  Session s;
  {
    VirtualClock clock;
    Memory memory;
    StockStore store(s.files, clock, memory);
    CommandBlock command{};
    ASSERT_EQ(store.writeCommandFile(command, "C:\\BOURSE.MTL"), OK);
  }
  bool reported = false;
  // F9, a new name, yes to its creation; then "Nom" renames it before "Ok".
  s.play({key(KEY_F9), key('s'), text("PREMIER"), key(KEY_ENTER), key('o'), key('n'),
          text("SECOND"), key(KEY_ENTER), key('c'), key(KEY_ENTER), key('m'), text("10"),
          key(KEY_ENTER), key('o'),
          probe([&] { reported = s.screenShows(" Erreur "); }), key(KEY_CTRL_Q)});
  Application& app = s.start();
  s.runToEnd();
  EXPECT_FALSE(reported);
  expectOnlyPanelsAndMenus(app);
  ASSERT_TRUE(app.stockFiles().stockFileOpen());
  EXPECT_EQ(app.stockFiles().currentStockFileName(), "C:\\SECOND.BRS");
  EXPECT_EQ(panelField(s, 3), "0/10 cours boursiers");
  EXPECT_FALSE(s.keyboard.ranDry);
}

// ---------------------------------------------------------------------------------------------
// Selecting a stock

TEST(ShellSelectStock, TheListShowsLiveNamesInIndexOrderAndOkSelects) {
  Session s({"DEMO"});
  s.makeStockFile("DEMO.BRS", {DAY_A, DAY_B}, THREE_STOCKS);
  std::string firstLine, secondLine, thirdLine;
  s.play({key(KEY_F10), probe([&] {
            firstLine = s.trimmedRow(4, 20, 39);
            secondLine = s.trimmedRow(5, 20, 39);
            thirdLine = s.trimmedRow(6, 20, 39);
          }),
          key(KEY_DOWN), key(KEY_ENTER), key(KEY_CTRL_Q)});
  Application& app = s.start();
  s.runToEnd();
  EXPECT_EQ(firstLine, "ACCOR");
  EXPECT_EQ(secondLine, "BOUYGUES");
  EXPECT_EQ(thirdLine, "ZODIAC");
  EXPECT_EQ(app.store().entry(app.stockFiles().currentStock()).name, "BOUYGUES            ");
  EXPECT_EQ(panelField(s, 6), "BOUYGUES");
}

TEST(ShellSelectStock, TypedFirstLettersMoveToTheFirstNameNotSmaller) {
  struct Case {
    std::string typed;
    std::string expected;
  };
  for (const Case& c : {Case{"b", "BOUYGUES"}, Case{"BR", "ZODIAC"}, Case{"Z", "ZODIAC"},
                        Case{"ZZ", "ZODIAC"}, Case{"", "ACCOR"}}) {
    Session s({"DEMO"});
    s.makeStockFile("DEMO.BRS", {DAY_A, DAY_B}, THREE_STOCKS);
    s.play({key(KEY_F10), key('s')});
    s.play(text(c.typed));
    s.play({key(KEY_ENTER), key(KEY_ENTER), key(KEY_CTRL_Q)});
    Application& app = s.start();
    s.runToEnd();
    ASSERT_NE(app.stockFiles().currentStock(), 0) << c.typed;
    expectOnlyPanelsAndMenus(app);
    EXPECT_EQ(toUtf8(app.store().entry(app.stockFiles().currentStock()).name).substr(0, c.expected.size()),
              c.expected)
        << c.typed;
  }
}

TEST(ShellSelectStock, CancelKeepsTheSelectionAndTheListReopensWhereItWas) {
  Session s({"DEMO"});
  s.makeStockFile("DEMO.BRS", {DAY_A, DAY_B}, THREE_STOCKS);
  int afterFirst = 0;
  s.play({key(KEY_F10), key(KEY_END), key(KEY_ENTER),
          probe([&] { afterFirst = s.app().stockFiles().currentStock(); }),
          // Up from the remembered last line, then Esc: nothing changes.
          key(KEY_F10), key(KEY_UP), key(KEY_ESC),
          // Reopened at the last line again: Enter picks it.
          key(KEY_F10), key(KEY_ENTER), key(KEY_CTRL_Q)});
  Application& app = s.start();
  s.runToEnd();
  EXPECT_EQ(toUtf8(app.store().entry(afterFirst).name).substr(0, 6), "ZODIAC");
  EXPECT_EQ(app.stockFiles().currentStock(), afterFirst);
  EXPECT_EQ(app.stockFiles().stockListSelected(), 3);
}

TEST(ShellSelectStock, AFileWithoutStocksGivesTheNoStockBoxOnItsSchedule) {
  // Box 1073 is kept for the whole run: the first two times only beep, then it shows.
  Session s({"VIDE"});
  s.makeStockFile("VIDE.BRS", {DAY_A}, {});
  std::vector<bool> shown;
  const auto look = [&] { shown.push_back(s.screenShows("Le fichier ne contient pas d'action")); };
  s.play({key(KEY_F10), probe(look), key(KEY_F10), probe(look), key(KEY_F10), probe(look),
          key(KEY_ENTER), key(KEY_CTRL_Q)});
  s.start();
  s.runToEnd();
  EXPECT_EQ(shown, (std::vector<bool>{false, false, true}));
  EXPECT_EQ(s.speaker.beeps + s.speaker.tones, 3);
}

TEST(ShellSelectStock, WithoutAFileF10FirstAsksForOne) {
  Session s;
  s.makeStockFile("DEMO.BRS", {DAY_A, DAY_B}, THREE_STOCKS);
  bool stockList = false;
  s.play({key(KEY_F10), key(KEY_ENTER),
          probe([&] { stockList = s.screenShows("Sélectionner une action :"); }), key(KEY_ENTER),
          key(KEY_CTRL_Q)});
  Application& app = s.start();
  s.runToEnd();
  EXPECT_TRUE(stockList);
  EXPECT_NE(app.stockFiles().currentStock(), 0);
}

TEST(ShellSelectStock, DeletedStocksAreLeftOutAndNotCounted) {
  Session s({"DEMO"});
  const Cp437String path = s.makeStockFile("DEMO.BRS", {DAY_A, DAY_B}, THREE_STOCKS);
  {
    VirtualClock clock;
    Memory memory;
    StockStore store(s.files, clock, memory);
    store.initStore();
    ASSERT_EQ(store.openStockFile(path), OK);
    ASSERT_EQ(store.deleteStock(store.findStockByName("ACCOR               ")), OK);
  }
  std::string firstLine;
  s.play({key(KEY_F10), probe([&] { firstLine = s.trimmedRow(4, 20, 39); }), key(KEY_ENTER),
          key(KEY_CTRL_Q)});
  Application& app = s.start();
  EXPECT_EQ(panelField(s, 2), "2 Actions");
  s.runToEnd();
  EXPECT_EQ(app.stockFiles().deletedStockCount(), 1);
  EXPECT_EQ(firstLine, "BOUYGUES");
  EXPECT_EQ(toUtf8(app.store().entry(app.stockFiles().currentStock()).name).substr(0, 8), "BOUYGUES");
}

}  // namespace
}  // namespace tv
