// The whole program as a user meets it: the real launcher and ZAREVA.PGM in a pseudo-terminal,
// the screen read back through a terminal emulator. Demo data comes from tickervue-util.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/harness/pty_session.h"

namespace tv::e2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* CTRL_Q = "\x11";

// The root menu as drawn at start, rows 1 to 15.
const char* const ROOT_MENU_ROWS[] = {
    "╔══════════════════════════════════════╗",
    "║ Batir un fichier d'actions...        ║",
    "║ Charger un fichier d'actions      F9 ║",
    "║ Sélectionner une action          F10 ║",
    "║ ------------------------------------ ║",
    "║ Recevoir les cours...                ║",
    "║ Visualiser un graphique standard...  ║",
    "║ Lire/Modifier les actions...         ║",
    "║ Gérer un portefeuille...             ║",
    "║ ------------------------------------ ║",
    "║ Hit parade...                        ║",
    "║ Analyse graphique...                 ║",
    "║ ------------------------------------ ║",
    "║ Quitter                              ║",
    "╚══════════════════════════════════════╝",
};

// Every cell of the screen with its colours, to compare two moments exactly.
std::vector<std::string> snapshot(const PtySession& s) {
  std::vector<std::string> cells;
  for (int row = 1; row <= s.rows(); ++row) {
    for (int column = 1; column <= s.columns(); ++column) {
      const CellView c = s.cell(column, row);
      cells.push_back(c.text + "/" + std::to_string(c.foreground) + "/" +
                      std::to_string(c.background) + (c.bold ? "b" : "") + (c.blink ? "k" : ""));
    }
  }
  return cells;
}

// The panel columns 53 to 80 of a row are blank.
bool panelAreaBlank(const PtySession& s) {
  for (int row = 1; row <= 9; ++row)
    for (int column = 53; column <= 80; ++column)
      if (s.cell(column, row).text != " ") return false;
  return true;
}

class Zareva : public ::testing::Test {
 protected:
  void SetUp() override {
    zareva_ = programPath("ZAREVA.PGM");
    launcher_ = programPath("tickervue");
    ASSERT_FALSE(zareva_.empty()) << "ZAREVA.PGM is not built";
    // No settings file of the user's may change what the program opens.
    dir_.write("TICKERVUE.INI", "");
  }

  // demo/DEMO.BRS and its minitel command, as the README's run command makes them.
  void makeDemo() {
    const std::string util = programPath("tickervue-util");
    ASSERT_FALSE(util.empty()) << "tickervue-util is not built";
    PtyOptions options;
    options.argv = {util, "demo", dir_.file("demo")};
    options.workingDirectory = dir_.path();
    PtySession demo(options);
    ASSERT_TRUE(demo.started()) << demo.error();
    ASSERT_EQ(demo.waitExit(30s), 0) << demo.screenText();
  }

  PtyOptions options(std::string program, std::vector<std::string> parameters) const {
    PtyOptions o;
    o.argv.push_back(std::move(program));
    for (auto& parameter : parameters) o.argv.push_back(std::move(parameter));
    o.workingDirectory = dir_.path();
    o.environment["TICKERVUE_INI"] = dir_.file("TICKERVUE.INI");
    o.environment["TERM"] = "xterm-256color";
    o.unsetEnvironment.push_back("VIDEO");
    return o;
  }
  PtyOptions app(std::vector<std::string> parameters = {}) const {
    return options(zareva_, std::move(parameters));
  }

  static void waitForMenu(PtySession& s) {
    ASSERT_TRUE(s.waitForRow(14, "║ Quitter")) << s.screenText();
    s.waitQuiet();
  }

  static void quit(PtySession& s) {
    s.send(CTRL_Q);
    EXPECT_EQ(s.waitExit(), 0);
  }

  std::string zareva_, launcher_;
  TempDir dir_;
};

TEST_F(Zareva, StartsOnTheRootMenuWithItsHintAndNoPanelWithoutAFile) {
  PtySession s(app());
  ASSERT_TRUE(s.started()) << s.error();
  waitForMenu(s);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(s.rowText(i + 1), ROOT_MENU_ROWS[i]) << "row " << i + 1;
  // The first item is selected: black on light grey; the others yellow on blue.
  EXPECT_EQ(s.cell(3, 2).foreground, 0);
  EXPECT_EQ(s.cell(3, 2).background, 7);
  EXPECT_EQ(s.cell(3, 3).foreground, 15) << "hot letter in white";
  EXPECT_EQ(s.cell(4, 3).foreground, 11);
  EXPECT_EQ(s.cell(4, 3).background, 4);
  EXPECT_EQ(s.rowText(24), "Choisir avec ↑ ↓        Confirmer avec ◄┘");
  EXPECT_TRUE(panelAreaBlank(s));
  quit(s);
}

TEST_F(Zareva, TheLauncherStartsItOnTheDemoFileWhichFillsThePanel) {
  ASSERT_FALSE(launcher_.empty()) << "tickervue is not built";
  makeDemo();
  PtySession s(options(launcher_, {"demo/DEMO.BRS"}));
  ASSERT_TRUE(s.started()) << s.error();
  EXPECT_TRUE(s.waitForText("T I C K E R V U E")) << s.screenText();
  waitForMenu(s);
  EXPECT_EQ(s.rowText(1).substr(s.rowText(1).find("╔", 10)), "╔═══════ C:DEMO.BRS ═══════╗");
  EXPECT_NE(s.rowText(2).find(" Actions"), std::string::npos) << s.screenText();
  EXPECT_NE(s.rowText(3).find(" cours boursiers"), std::string::npos);
  EXPECT_NE(s.rowText(4).find(" -> "), std::string::npos);
  EXPECT_NE(s.rowText(7).find("Commandes : "), std::string::npos);
  quit(s);
}

TEST_F(Zareva, MonochromeThroughTheLauncherOpensNoFileEvenWithADefaultOne) {
  ASSERT_FALSE(launcher_.empty()) << "tickervue is not built";
  makeDemo();
  dir_.write("TICKERVUE.INI", "[files]\nstock_file = demo\\DEMO\n");
  // Without a parameter the settings' file opens, through the launcher's blank parameters.
  {
    PtySession s(options(launcher_, {}));
    ASSERT_TRUE(s.started()) << s.error();
    waitForMenu(s);
    EXPECT_NE(s.rowText(1).find("C:DEMO.BRS"), std::string::npos) << s.screenText();
    quit(s);
  }
  PtySession s(options(launcher_, {"/m"}));
  ASSERT_TRUE(s.started()) << s.error();
  waitForMenu(s);
  EXPECT_TRUE(panelAreaBlank(s)) << s.screenText();
  // Light grey on black instead of yellow on blue.
  const CellView item = s.cell(4, 3);
  EXPECT_NE(item.background, 4);
  EXPECT_NE(item.foreground, 11);
  quit(s);
}

TEST_F(Zareva, F9ShowsTheFileSelectorAndChoosingTheDemoFileFillsThePanel) {
  makeDemo();
  PtySession s(app());
  ASSERT_TRUE(s.started()) << s.error();
  waitForMenu(s);
  s.sendKey(Key::F9);
  ASSERT_TRUE(s.waitForText("Choisir un fichier d'actions")) << s.screenText();
  // The start directory holds no stock file: its subdirectory comes first.
  ASSERT_TRUE(s.waitForText("Répertoire C:\\")) << s.screenText();
  s.sendKey(Key::ENTER);
  ASSERT_TRUE(s.waitForText("DEMO.BRS")) << s.screenText();
  s.sendKey(Key::ENTER);
  ASSERT_TRUE(s.waitForText("C:DEMO.BRS")) << s.screenText();
  s.waitQuiet();
  EXPECT_EQ(s.rowText(1).substr(s.rowText(1).find("╔", 10)), "╔═══════ C:DEMO.BRS ═══════╗");
  EXPECT_NE(s.rowText(2).find(" Actions"), std::string::npos) << s.screenText();
  // The selector is gone and the menu is whole again.
  for (int i = 0; i < 15; ++i)
    EXPECT_EQ(s.rowText(i + 1).substr(0, std::string(ROOT_MENU_ROWS[i]).size()), ROOT_MENU_ROWS[i]);
  quit(s);
}

TEST_F(Zareva, EscAfterADialogLeavesTheScreenExactlyAsBefore) {
  makeDemo();
  PtySession s(app({"demo/DEMO.BRS"}));
  ASSERT_TRUE(s.started()) << s.error();
  waitForMenu(s);
  // A function key moves the menu's selection to its item before the dialog opens, so the
  // dialog is opened and closed once first; the second time must leave no trace at all.
  const auto openAndEsc = [&s](Key opening, const char* shows) {
    s.sendKey(opening);
    ASSERT_TRUE(s.waitForText(shows)) << s.screenText();
    s.waitQuiet();
    s.sendKey(Key::ESC);
    s.waitQuiet(300ms);
  };
  const auto escRestores = [&s, &openAndEsc](Key opening, const char* shows) {
    openAndEsc(opening, shows);
    const std::vector<std::string> before = snapshot(s);
    const std::string beforeText = s.screenText();
    openAndEsc(opening, shows);
    EXPECT_EQ(s.screenText(), beforeText) << shows;
    const std::vector<std::string> after = snapshot(s);
    for (std::size_t i = 0; i < after.size(); ++i) {
      if (after[i] == before[i]) continue;
      ADD_FAILURE() << shows << ": column " << i % 80 + 1 << " row " << i / 80 + 1 << " was "
                    << before[i] << ", is " << after[i];
      break;
    }
  };
  // F10 over the root menu and the panel.
  escRestores(Key::F10, "Sélectionner une action :");
  // F9 from an open sub-menu that the selector overlaps.
  s.send("v");
  ASSERT_TRUE(s.waitForText("Voir le graphique")) << s.screenText();
  s.waitQuiet();
  escRestores(Key::F9, "Choisir un fichier d'actions");
  quit(s);
}

// Clicks go from the terminal's reports through the mouse driver to the menus, the dialogs
// and their lists: a left click selects, a right click or a double click chooses.
TEST_F(Zareva, TheMouseSelectsAndChoosesInMenusDialogsAndLists) {
  makeDemo();
  PtySession s(app({"demo/DEMO.BRS"}));
  ASSERT_TRUE(s.started()) << s.error();
  waitForMenu(s);
  const auto selectedRow = [&s](int row) { return s.cell(3, row).background == 7; };

  s.click(10, 4);  // "Sélectionner une action": the bar moves there, nothing opens
  ASSERT_TRUE(s.waitFor([&] { return selectedRow(4) && !selectedRow(2); })) << s.screenText();
  s.waitQuiet(500ms);  // more than the double-click interval before the next left click
  EXPECT_EQ(s.screenText().find("Sélectionner une action :"), std::string::npos);

  s.click(10, 2, 2);  // a right click chooses "Batir ...": its sub-menu opens
  ASSERT_TRUE(s.waitForText("Fabriquer une commande minitel")) << s.screenText();
  s.waitQuiet();
  s.click(15, 20);  // below the sub-menu: it closes
  ASSERT_TRUE(s.waitFor([&] { return s.screenText().find("Fabriquer") == std::string::npos; }))
      << s.screenText();
  s.waitQuiet(500ms);

  s.click(10, 4, 2);
  ASSERT_TRUE(s.waitForText("Sélectionner une action :")) << s.screenText();
  s.waitQuiet();
  // A right click on " Annuler" (dialog 1009 at 18,3; the button at 42,14 in it) closes it.
  s.click(64, 18, 2);
  ASSERT_TRUE(s.waitFor([&] { return s.screenText().find("Sélectionner une action :") ==
                                     std::string::npos; }))
      << s.screenText();
  s.waitQuiet(500ms);
  EXPECT_EQ(s.textAt(53, 6, 28), "║                          ║") << "no stock chosen";

  // A double click on the list's third line takes that stock.
  s.click(10, 4, 2);
  ASSERT_TRUE(s.waitForText("Sélectionner une action :")) << s.screenText();
  s.waitQuiet();
  std::string name = s.textAt(20, 6, 20);
  name.erase(name.find_last_not_of(' ') + 1);
  ASSERT_FALSE(name.empty()) << s.screenText();
  s.click(25, 6);
  s.click(25, 6);
  ASSERT_TRUE(s.waitFor([&] { return s.textAt(54, 6, 20).rfind(name, 0) == 0; }))
      << s.screenText();
  s.waitQuiet();
  EXPECT_EQ(s.screenText().find("Sélectionner une action :"), std::string::npos);
  quit(s);
}

// A button held on the scroll bar's arrow goes on scrolling with no further mouse report: the
// repeat comes from the clock, so the program must wake for it although nothing is typed.
TEST_F(Zareva, AButtonHeldOnTheScrollArrowKeepsScrolling) {
  makeDemo();
  PtySession s(app({"demo/DEMO.BRS"}));
  ASSERT_TRUE(s.started()) << s.error();
  waitForMenu(s);
  s.sendKey(Key::F10);
  ASSERT_TRUE(s.waitForText("Sélectionner une action :")) << s.screenText();
  s.waitQuiet();
  const std::string firstLine = s.textAt(20, 4, 20);
  ASSERT_EQ(s.textAt(40, 20, 1), "↓") << s.screenText();
  s.mousePress(40, 20);
  // Held past the repeat delay, the list runs down to its end and the view follows.
  EXPECT_TRUE(s.waitFor([&] { return s.textAt(20, 4, 20) != firstLine; }, 4s)) << s.screenText();
  s.mouseRelease(40, 20);
  s.waitQuiet();
  s.sendKey(Key::ESC);
  ASSERT_TRUE(s.waitFor([&] { return s.screenText().find("Sélectionner une action :") == std::string::npos; }))
      << s.screenText();
  quit(s);
}

TEST_F(Zareva, CtrlQQuitsWithExitCodeZeroAndGivesTheTerminalBack) {
  PtySession s(app());
  ASSERT_TRUE(s.started()) << s.error();
  waitForMenu(s);
  s.takeOutput();
  s.send(CTRL_Q);
  ASSERT_EQ(s.waitExit(), 0);
  const std::string goodbye = s.takeOutput();
  // Back on the normal screen, with the cursor shown and the mouse reports off.
  EXPECT_TRUE(s.cursorVisible());
  EXPECT_EQ(s.screenText().find("Quitter"), std::string::npos) << s.screenText();
  EXPECT_NE(goodbye.find("\x1b[?1049l"), std::string::npos);
  EXPECT_NE(goodbye.find("\x1b[?1000l"), std::string::npos);
}

TEST_F(Zareva, CtrlCStandsForCtrlBreakAndEndsWithExitCode255AfterSayingSo) {
  PtySession s(app());
  ASSERT_TRUE(s.started()) << s.error();
  waitForMenu(s);
  s.send("\x03");
  ASSERT_TRUE(s.waitForText("Control-Break : Fin du programme")) << s.screenText();
  EXPECT_EQ(s.screenText().find(" Erreur "), std::string::npos) << "the box has no title";
  s.sendKey(Key::ENTER);
  EXPECT_EQ(s.waitExit(), 255);
  EXPECT_TRUE(s.cursorVisible());
  EXPECT_EQ(s.screenText().find("Quitter"), std::string::npos) << s.screenText();
}

// Without a usable terminal the program says why, in French, and ends with exit code 1.
TEST_F(Zareva, WithoutAUsableTerminalItSaysWhyAndEnds) {
  const struct {
    const char* term;  // nullptr: TERM unset
    const char* says;
  } cases[] = {
      {nullptr, "ZAREVA.PGM: TERM n'est pas défini"},
      {"no-such-terminal", "ZAREVA.PGM: type de terminal inconnu : no-such-terminal"},
      // Known, but it cannot place its cursor: a screen could not be drawn on it.
      {"dumb", "ZAREVA.PGM: ce terminal ne sait pas placer le curseur : dumb"},
  };
  for (const auto& c : cases) {
    PtyOptions o = app();
    if (c.term == nullptr) {
      o.environment.erase("TERM");
      o.unsetEnvironment.push_back("TERM");
    } else {
      o.environment["TERM"] = c.term;
    }
    PtySession s(o);
    ASSERT_TRUE(s.started()) << s.error();
    EXPECT_EQ(s.waitExit(), 1) << c.says;
    EXPECT_NE(s.screenText().find(c.says), std::string::npos) << s.screenText();
    // The message and nothing else: no stray byte of a screen half started.
    std::string rest = s.screenText();
    rest.erase(rest.find(c.says), std::string(c.says).size());
    EXPECT_EQ(rest.find_first_not_of(" \n"), std::string::npos) << c.says << ":\n" << s.screenText();
  }
}

TEST_F(Zareva, ANonStockFileOnTheCommandLineIsReportedAndTheProgramGoesOn) {
  dir_.write("NOTES.TXT", "Ceci n'est pas un fichier d'actions.\r\n");
  PtySession s(app({"NOTES.TXT"}));
  ASSERT_TRUE(s.started()) << s.error();
  // The whole message stands on one line of the error box.
  ASSERT_TRUE(s.waitForText("Ce fichier n'est pas lisible par Tickervue")) << s.screenText();
  EXPECT_TRUE(s.waitForText(" Erreur "));
  s.sendKey(Key::ENTER);
  waitForMenu(s);
  EXPECT_EQ(s.screenText().find("lisible"), std::string::npos) << s.screenText();
  EXPECT_TRUE(panelAreaBlank(s));
  quit(s);
}

TEST_F(Zareva, WaitingInTheMenuCostsLittleCpuAndADownKeyFewBytes) {
  PtySession s(app());
  ASSERT_TRUE(s.started()) << s.error();
  waitForMenu(s);

  const auto cpuBefore = s.cpuTime();
  s.pump(2s);
  const auto idle = s.cpuTime() - cpuBefore;
  // A polling loop that never slept would burn the whole two seconds.
  EXPECT_LT(idle, 300ms) << idle.count() << " ms of CPU in 2 s idle";

  s.takeOutput();
  const std::uint64_t bytesBefore = s.bytesWritten();
  s.sendKey(Key::DOWN);
  ASSERT_TRUE(s.waitFor([&] { return s.cell(3, 3).background == 7; })) << s.screenText();
  s.waitQuiet(200ms);
  const std::uint64_t bytes = s.bytesWritten() - bytesBefore;
  // Two menu lines change (80 cells at most with their colours), not the screen.
  EXPECT_LT(bytes, 400u);
  std::printf("idle CPU over 2 s: %lld ms; bytes for one Down key: %llu\n",
              static_cast<long long>(idle.count()), static_cast<unsigned long long>(bytes));
  quit(s);
}

// The terminal made smaller than 80 x 25 hides the screen behind a message; what is typed
// meanwhile must not act on it (F10 used to open the stock list, Down to move in it).
TEST_F(Zareva, KeysTypedWhileTheTerminalIsTooSmallDoNothingButCtrlQ) {
  makeDemo();
  PtySession s(app({"demo\\DEMO.BRS"}));
  ASSERT_TRUE(s.started()) << s.error();
  waitForMenu(s);
  ASSERT_TRUE(s.waitForText("C:DEMO.BRS")) << s.screenText();
  s.waitQuiet();
  const std::vector<std::string> before = snapshot(s);

  s.resize(70, 20);
  ASSERT_TRUE(s.waitForText("Le terminal doit avoir au moins 80 colonnes et 25 lignes")) << s.screenText();
  s.sendKey(Key::F10);
  s.sendKey(Key::DOWN);
  s.sendKey(Key::DOWN);
  s.sendKey(Key::ENTER);
  s.send("\x1b");
  s.click(5, 3);
  s.waitQuiet(300ms);
  s.resize(80, 25);
  ASSERT_TRUE(s.waitForRow(14, "║ Quitter")) << s.screenText();
  s.waitQuiet();
  EXPECT_EQ(snapshot(s), before) << s.screenText();

  // Ctrl-Q still ends the program, message or not.
  s.resize(60, 10);
  ASSERT_TRUE(s.waitForText("Le terminal doit avoir")) << s.screenText();
  s.send(CTRL_Q);
  EXPECT_EQ(s.waitExit(), 0);
}

// Idle at the root menu the program sleeps until something happens: no wake-up on a period.
TEST_F(Zareva, WaitingInTheMenuSleepsUntilAKeyComes) {
  PtySession s(app());
  ASSERT_TRUE(s.started()) << s.error();
  waitForMenu(s);
  const std::uint64_t before = s.wakeUps();
  s.pump(2s);
  const std::uint64_t wakeUps = s.wakeUps() - before;
  std::printf("wake-ups in 2 s at the root menu: %llu\n", static_cast<unsigned long long>(wakeUps));
  EXPECT_LT(wakeUps, 10u) << "a poll on a period would wake hundreds of times";
  // Asleep, it still answers at once.
  s.sendKey(Key::DOWN);
  EXPECT_TRUE(s.waitFor([&] { return s.cell(3, 3).background == 7; }, 1s)) << s.screenText();
  quit(s);
}

}  // namespace
}  // namespace tv::e2e
