// The quote commands through the keys a user types: a quote changed in the quote list is in
// the file after it is closed and opened again, and a deleted stock is gone from it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/e2e/harness/pty_session.h"

namespace tv::e2e {
namespace {

// The tool's output for one sub-command, run in dir.
std::string runUtil(const TempDir& dir, const std::string& arguments) {
  const std::string command = "cd '" + dir.path() + "' && '" + programPath("tickervue-util") +
                              "' " + arguments + " >out.txt 2>err.txt </dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << dir.read("err.txt");
  return dir.read("out.txt");
}

TEST(QuoteList, AChangedQuoteSurvivesReopeningTheFileAndDeleteRemovesTheStock) {
  TempDir dir;
  dir.write("TICKERVUE.INI", "");
  dir.write("q.csv", "date,ACCOR,BOUYGUES\n02/01/95,10.50,20.25\n03/01/95,11.00,21.00\n"
                     "04/01/95,12.00,22.00\n");
  runUtil(dir, "import COTES.BRS q.csv --max 10");

  PtyOptions o;
  o.argv = {programPath("ZAREVA.PGM"), "COTES"};
  o.workingDirectory = dir.path();
  o.environment["TICKERVUE_INI"] = dir.file("TICKERVUE.INI");
  PtySession s(o);
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(s.waitForText("2 Actions")) << s.screenText();

  // F10 takes ACCOR, the first name; "Changer un cours d'une action": its 2nd date to 15.
  s.sendKey(Key::F10);
  ASSERT_TRUE(s.waitForText("Sélectionner une action :")) << s.screenText();
  s.sendKey(Key::ENTER);
  ASSERT_TRUE(s.waitForText("ACCOR")) << s.screenText();
  s.sendText("lc");
  ASSERT_TRUE(s.waitForText("Modification d'un cours")) << s.screenText();
  s.sendKey(Key::DOWN);
  s.sendText("c");
  ASSERT_TRUE(s.waitForText("Entrer le nouveau cours.")) << s.screenText();
  s.sendText("15");
  s.sendKey(Key::ENTER);
  ASSERT_TRUE(s.waitForText("03/01/95 :    15.00")) << s.screenText();
  s.sendText("o");
  ASSERT_TRUE(s.waitFor([&] { return s.screenText().find("Modification") == std::string::npos; }))
      << s.screenText();

  // F9 opens the file again (its only entry), which clears the selection; F2 reads it back.
  s.sendKey(Key::F9);
  ASSERT_TRUE(s.waitForText("COTES.BRS")) << s.screenText();
  s.sendKey(Key::ENTER);
  ASSERT_TRUE(s.waitFor([&] { return s.screenText().find("Choisir un fichier") == std::string::npos; }))
      << s.screenText();
  s.sendKey(Key::F2);
  ASSERT_TRUE(s.waitForText("Sélectionner une action :")) << s.screenText();
  s.sendKey(Key::ENTER);
  ASSERT_TRUE(s.waitForText("Lecture des cours")) << s.screenText();
  EXPECT_TRUE(s.waitForText("03/01/95 :    15.00")) << s.screenText();
  EXPECT_TRUE(s.waitForText("Action : ACCOR")) << s.screenText();
  s.sendKey(Key::ENTER);
  ASSERT_TRUE(s.waitFor([&] { return s.screenText().find("Lecture") == std::string::npos; }))
      << s.screenText();

  // "Supprimer une action du fichier" (in the sub-menu the commands left open), " Oui".
  s.sendText("s");
  ASSERT_TRUE(s.waitForText("Enlever cette action du fichier ?")) << s.screenText();
  s.sendText("o");
  ASSERT_TRUE(s.waitForText("1 Actions")) << s.screenText();
  s.send("\x11");
  EXPECT_EQ(s.waitExit(), 0);

  EXPECT_EQ(runUtil(dir, "dump COTES.BRS"),
            "date,BOUYGUES\n02/01/95,20.25\n03/01/95,21.00\n04/01/95,22.00\n");
}

}  // namespace
}  // namespace tv::e2e
