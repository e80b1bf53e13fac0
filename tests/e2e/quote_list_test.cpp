// The quote commands through the keys a user types: a quote changed in the quote list is in
// the file after it is closed and opened again, a deleted stock is gone from it, divided and
// merged quotes are what the file keeps, and the export of several stocks writes what
// tickervue-util writes for the same choice.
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

// ZAREVA.PGM on COTES.BRS of dir, with no settings of the user's.
PtyOptions onCotes(const TempDir& dir) {
  dir.write("TICKERVUE.INI", "");
  PtyOptions o;
  o.argv = {programPath("ZAREVA.PGM"), "COTES"};
  o.workingDirectory = dir.path();
  o.environment["TICKERVUE_INI"] = dir.file("TICKERVUE.INI");
  return o;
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

TEST(QuoteList, DividedThenMergedQuotesAreWhatTheFileKeeps) {
  TempDir dir;
  dir.write("q.csv", "date,ACCOR,BOUYGUES\n02/01/95,10.00,100.00\n03/01/95,,200.00\n"
                     "04/01/95,30.00,300.00\n05/01/95,40.00,\n");
  runUtil(dir, "import COTES.BRS q.csv --max 10");
  PtySession s(onCotes(dir));
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(s.waitForText("2 Actions")) << s.screenText();
  s.sendKey(Key::F10);
  ASSERT_TRUE(s.waitForText("Sélectionner une action :")) << s.screenText();
  s.sendKey(Key::ENTER);  // ACCOR
  ASSERT_TRUE(s.waitForTextGone("Sélectionner une action :")) << s.screenText();

  // "Diviser les cours d'une action" from the 2nd date to the end, by 10; 0.5 is refused.
  s.sendText("ld");
  ASSERT_TRUE(s.waitForText("Diviser :")) << s.screenText();
  s.sendText("d");
  ASSERT_TRUE(s.waitForText("03/01/95 :      ?")) << "the picker shows the quotes" << s.screenText();
  s.sendKey(Key::DOWN);
  s.sendKey(Key::ENTER);
  ASSERT_TRUE(s.waitForText("du 03/01/95")) << s.screenText();
  s.sendText("i");
  ASSERT_TRUE(s.waitForText("Entrer le diviseur :")) << s.screenText();
  s.sendText("0.5");
  s.sendKey(Key::ENTER);
  ASSERT_TRUE(s.waitForTextGone("Entrer le diviseur :")) << s.screenText();
  EXPECT_TRUE(s.waitForText("Par  : ?")) << "refused with a beep" << s.screenText();
  s.sendText("i");
  ASSERT_TRUE(s.waitForText("Entrer le diviseur :")) << s.screenText();
  s.sendText("10");
  s.sendKey(Key::ENTER);
  ASSERT_TRUE(s.waitForText("10.00")) << s.screenText();
  s.sendText("o");
  ASSERT_TRUE(s.waitForTextGone("Diviser :")) << s.screenText();

  // "Réunir les cours d'une action": ACCOR's missing quotes from BOUYGUES, " Oui".
  s.sendText("r");
  ASSERT_TRUE(s.waitForText("correspond à ACCOR")) << s.screenText();
  s.sendKey(Key::DOWN);
  s.sendKey(Key::ENTER);
  ASSERT_TRUE(s.waitForText("par les cours de BOUYGUES")) << s.screenText();
  s.sendText("o");
  ASSERT_TRUE(s.waitForTextGone("Remplacer les cours manquants")) << s.screenText();
  s.send("\x11");
  EXPECT_EQ(s.waitExit(), 0);

  // Divided: 30 and 40 (the missing 2nd quote stays missing); merged: the 2nd from BOUYGUES.
  // (Each stock's unit, chosen again when it is stored, gives one decimal here.)
  EXPECT_EQ(runUtil(dir, "dump COTES.BRS"),
            "date,ACCOR,BOUYGUES\n02/01/95,10.0,100.0\n03/01/95,200.0,200.0\n"
            "04/01/95,3.0,300.0\n05/01/95,4.0,\n");
}

TEST(StockExport, ToutAndPeriodeWriteTheMarkedStocksOverThePeriod) {
  TempDir dir;
  dir.write("q.csv", "date,ACCOR,BOUYGUES,ELF\n02/01/95,10.00,100.00,1.50\n03/01/95,11.00,,1.60\n"
                     "04/01/95,12.00,120.00,1.70\n05/01/95,13.00,130.00,1.80\n");
  runUtil(dir, "import COTES.BRS q.csv --max 10");
  PtySession s(onCotes(dir));
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(s.waitForText("3 Actions")) << s.screenText();

  s.sendText("le");
  ASSERT_TRUE(s.waitForText("Exporter les actions sélectionnées")) << s.screenText();
  // " Tout", then BOUYGUES (the 2nd line) unmarked again with " Met/enlève".
  s.sendText("t");
  ASSERT_TRUE(s.waitForText(" * ELF")) << s.screenText();
  s.sendKey(Key::DOWN);
  s.sendText("m");
  ASSERT_TRUE(s.waitForTextGone(" * BOUYGUES")) << s.screenText();
  // " Période": from the 2nd date to the 3rd ("Fin" opens on the last date).
  s.sendText("p");
  ASSERT_TRUE(s.waitForText("Choix de la période")) << s.screenText();
  s.sendKey(Key::ENTER);
  ASSERT_TRUE(s.waitForText("Donner la date de début")) << s.screenText();
  s.sendKey(Key::DOWN);
  s.sendKey(Key::ENTER);
  ASSERT_TRUE(s.waitForTextGone("Donner la date de début")) << s.screenText();
  s.sendText("f");
  ASSERT_TRUE(s.waitForText("Donner la date de fin")) << s.screenText();
  s.sendKey(Key::UP);
  s.sendKey(Key::ENTER);
  ASSERT_TRUE(s.waitForTextGone("Donner la date de fin")) << s.screenText();
  s.sendText("o");
  ASSERT_TRUE(s.waitForTextGone("Choix de la période")) << s.screenText();
  // " Format" " Sylk", " Ok", the file's name.
  s.sendText("f");
  ASSERT_TRUE(s.waitForText("Choisir le format :")) << s.screenText();
  s.sendText("s");
  ASSERT_TRUE(s.waitForTextGone("Choisir le format :")) << s.screenText();
  s.sendText("o");
  s.waitQuiet();
  s.sendText("LOT");
  s.sendKey(Key::ENTER);
  ASSERT_TRUE(s.waitForTextGone("Exporter les actions sélectionnées")) << s.screenText();
  s.send("\x11");
  EXPECT_EQ(s.waitExit(), 0);

  const std::string written = dir.read("LOT.SLK");
  ASSERT_FALSE(written.empty());
  runUtil(dir, "export COTES.BRS REF.SLK --stock ACCOR --stock ELF --from 03/01/95 --to 04/01/95");
  EXPECT_EQ(written, dir.read("REF.SLK"));
  EXPECT_EQ(written.find("BOUYGUES"), std::string::npos);
  EXPECT_EQ(written.find("02/01/95"), std::string::npos);
  EXPECT_EQ(written.find("05/01/95"), std::string::npos);
  EXPECT_NE(written.find("04/01/95"), std::string::npos);
}

}  // namespace
}  // namespace tv::e2e
