// The whole program as a user meets it: the real launcher and ZAREVA.PGM in a pseudo-terminal,
// the screen read back through a terminal emulator. Demo data comes from tickervue-util.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/e2e/harness/pty_session.h"

namespace tv::e2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* CTRL_Q = "\x11";

// The root menu as drawn at start, rows 2 to 14 between the box's sides.
const char* const ROOT_MENU_ROWS[] = {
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
};

class Zareva : public ::testing::Test {
 protected:
  void SetUp() override {
    zareva_ = programPath("ZAREVA.PGM");
    launcher_ = programPath("tickervue");
    util_ = programPath("tickervue-util");
    ASSERT_FALSE(zareva_.empty()) << "ZAREVA.PGM is not built";
    // No settings file of the user's may change what the program opens.
    dir_.write("TICKERVUE.INI", "");
  }

  void makeDemo() {
    ASSERT_FALSE(util_.empty()) << "tickervue-util is not built";
    PtySession demo({{util_, "demo", dir_.file("demo")}, {}, {}, dir_.path()});
    ASSERT_TRUE(demo.started()) << demo.error();
    ASSERT_EQ(demo.waitExit(20s), 0) << demo.screenText();
  }

  PtyOptions app(std::vector<std::string> parameters, std::string directory = {}) const {
    PtyOptions options;
    options.argv.push_back(zareva_);
    for (auto& parameter : parameters) options.argv.push_back(std::move(parameter));
    options.workingDirectory = directory.empty() ? dir_.path() : directory;
    options.environment["TICKERVUE_INI"] = dir_.file("TICKERVUE.INI");
    options.environment["TERM"] = "xterm-256color";
    options.unsetEnvironment.push_back("VIDEO");
    return options;
  }

  static bool waitForMenu(PtySession& session) { return session.waitForRow(14, "║ Quitter"); }

  std::string zareva_, launcher_, util_;
  TempDir dir_;
};

TEST_F(Zareva, StartsOnTheRootMenuWithTheKeyHintsAndNoPanelWithoutAFile) {
  PtySession session(app({}));
  ASSERT_TRUE(session.started()) << session.error();
  ASSERT_TRUE(waitForMenu(session)) << session.screenText();
  session.waitQuiet();
  EXPECT_EQ(session.rowText(1), "╔══════════════════════════════════════╗");
  for (int i = 0; i < 13; ++i) EXPECT_EQ(session.rowText(i + 2), ROOT_MENU_ROWS[i]) << i + 2;
  EXPECT_EQ(session.rowText(15), "╚══════════════════════════════════════╝");
  // The first item is selected; the top-level menu's hint is on row 24.
  EXPECT_EQ(session.cell(3, 2).background, session.cell(3, 2).foreground == 0 ? 7 : 7);
  EXPECT_EQ(session.rowText(24), "Choisir avec ↑ ↓        Confirmer avec ◄┘");
  // No stock file: the panel area at the top right stays blank.
  for (int row = 1; row <= 9; ++row) EXPECT_EQ(session.rowText(row).size() <= 40 ? "" : "x", "") << row;
  session.send(CTRL_Q);
  EXPECT_EQ(session.waitExit(), 0);
}

}  // namespace
}  // namespace tv::e2e
