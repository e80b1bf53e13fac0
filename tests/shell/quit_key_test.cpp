// Ctrl-Q, the key the README gives for quitting: it ends the program from every menu, the
// root one and its submenus, and does nothing inside a dialog.
#include <gtest/gtest.h>

#include "tests/shell/session_rig.h"

namespace tv::test {
namespace {


TEST(QuitKey, EndsTheProgramFromEveryMenuButNotFromADialog) {
  struct Case {
    const char* where;
    std::vector<ScriptStep> before;  // keys that lead there
    int dispatched;                  // commands run before the loop ends
    bool dialogOpen;                 // Ctrl-Q then leaves the dialog up
  };
  const Case cases[] = {
      {"the root menu", {}, 0, false},
      {"a submenu (Bâtir un fichier d'actions...)", {key(KEY_ENTER)}, 0, false},
      {"a sub-submenu (Fabriquer une commande minitel...)", {key(KEY_ENTER), key(KEY_ENTER)}, 0, false},
      {"the dialog of Information", {key(KEY_ENTER), key(KEY_UP), key(KEY_ENTER)}, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    Session s;
    std::string afterQuit;
    s.play(c.before);
    s.play({key(KEY_CTRL_Q), probe([&] { afterQuit = s.screenText(); })});
    if (c.dialogOpen) s.play({key(KEY_ESC), key(KEY_CTRL_Q)});
    s.start();
    EXPECT_EQ(s.runToEnd(), c.dispatched);
    EXPECT_FALSE(s.keyboard.ranDry);
    EXPECT_EQ(afterQuit.empty(), !c.dialogOpen) << afterQuit;
  }
}

}  // namespace
}  // namespace tv::test
