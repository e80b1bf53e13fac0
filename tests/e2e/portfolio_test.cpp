// A portfolio through the keys a user types: made, two stocks brought in (one from the demo
// stock file, one by hand), a purchase, a sale and a dividend, the valuation and the journal,
// the journal printed to the capture file, then F6 with the demo file moved away (box 1066,
// the file selector) and the manual stock's quote typed. tickervue-util reads the same file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/e2e/harness/pty_session.h"

namespace tv::e2e {

using namespace std::chrono_literals;
namespace {

std::string runUtil(const TempDir& dir, const std::string& arguments) {
  const std::string command = "cd '" + dir.path() + "' && '" + programPath("tickervue-util") +
                              "' " + arguments + " >out.txt 2>err.txt </dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << dir.read("err.txt");
  return dir.read("out.txt");
}


// The journal entry dialog of F7 for the line-th stock of the list (1-based): kind is the
// hot letter of the operation, then the amount, the number (none for a dividend), the date.
void enterOperation(PtySession& s, int line, char kind, const char* amount, const char* shares,
                    const char* date) {
  s.sendKey(Key::F7);
  ASSERT_TRUE(s.waitForText("Fichier C:MON.PRF")) << s.screenText();
  for (int i = 1; i < line; ++i) s.sendKey(Key::DOWN);
  s.sendKey(Key::ENTER);
  ASSERT_TRUE(s.waitForText("Saisir une opération pour l'action")) << s.screenText();
  s.send(std::string(1, kind));
  ASSERT_TRUE(s.waitForText("Opération sur le portefeuille")) << s.screenText();
  s.sendText("m");
  ASSERT_TRUE(s.waitForText("Entrer le montant total")) << s.screenText();
  s.sendText(amount);
  s.sendKey(Key::ENTER);
  ASSERT_TRUE(s.waitForTextGone("Entrer le montant total")) << s.screenText();
  if (shares) {
    s.sendText("n");
    ASSERT_TRUE(s.waitForText("Entrer le nombre d'actions :")) << s.screenText();
    s.sendText(shares);
    s.sendKey(Key::ENTER);
    ASSERT_TRUE(s.waitForTextGone("Entrer le nombre d'actions :")) << s.screenText();
  }
  s.sendText("d");
  ASSERT_TRUE(s.waitForText("sous la forme JJ/MM/AA")) << s.screenText();
  s.sendText(date);
  s.sendKey(Key::ENTER);
  ASSERT_TRUE(s.waitForText(date)) << s.screenText();
  s.sendText("o");
  ASSERT_TRUE(s.waitForTextGone("Opération sur le portefeuille")) << s.screenText();
}

TEST(Portfolio, MadeFilledValuedRefreshedAndPrinted) {
  TempDir dir;
  dir.write("TICKERVUE.INI", "[printer]\nLPT1 = file:" + dir.file("LPT1.PRN") + "\n");
  runUtil(dir, "demo .");
  dir.write("q.csv", "date,ALPHA\n02/01/95,10\n");
  runUtil(dir, "import COTES.BRS q.csv --max 10");
  std::filesystem::create_directory(dir.file("SUB"));

  PtyOptions o;
  o.argv = {programPath("ZAREVA.PGM"), "DEMO"};
  o.workingDirectory = dir.path();
  o.environment["TICKERVUE_INI"] = dir.file("TICKERVUE.INI");
  PtySession s(o);
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(s.waitForText("Actions")) << s.screenText();

  // "Gérer un portefeuille", "Fabriquer un portefeuille": MON.PRF, named in the panel.
  s.sendText("g");
  ASSERT_TRUE(s.waitForText("Fabriquer un portefeuille")) << s.screenText();
  s.sendText("f");
  ASSERT_TRUE(s.waitForText("Donner le nom du fichier")) << s.screenText();
  s.sendText("MON");
  s.sendKey(Key::ENTER);
  ASSERT_TRUE(s.waitForText("Portefeuille C:MON.PRF")) << s.screenText();

  // "Opérer sur le portefeuille", "Introduire une action": the demo file's first stock, then
  // one by hand.
  s.sendText("o");
  ASSERT_TRUE(s.waitForText("Introduire une action")) << s.screenText();
  s.sendText("i");
  ASSERT_TRUE(s.waitForText("L'action à introduire existe-t-elle")) << s.screenText();
  s.sendText("o");
  ASSERT_TRUE(s.waitForText("Sélectionner une action :")) << s.screenText();
  s.sendKey(Key::ENTER);
  ASSERT_TRUE(s.waitForTextGone("Sélectionner une action :")) << s.screenText();
  s.sendText("i");
  ASSERT_TRUE(s.waitForText("L'action à introduire existe-t-elle")) << s.screenText();
  s.sendText("n");
  ASSERT_TRUE(s.waitForText("Donner le nom de l'action")) << s.screenText();
  s.sendText("manuelle");
  s.sendKey(Key::ENTER);
  ASSERT_TRUE(s.waitForTextGone("Donner le nom de l'action")) << s.screenText();

  enterOperation(s, 1, 'c', "10000", "100", "15/03/24");
  enterOperation(s, 1, 'v', "12000", "100", "20/03/24");
  enterOperation(s, 2, 'd', "300", nullptr, "25/03/24");

  // "Lire le portefeuille", from the portfolio menu.
  s.sendKey(Key::ESC);
  ASSERT_TRUE(s.waitForText("Lire le portefeuille")) << s.screenText();
  s.sendText("l");
  ASSERT_TRUE(s.waitForText("Valeur en bourse")) << s.screenText();
  EXPECT_TRUE(s.waitForText("ACCOR          │     0     2000 │")) << s.screenText();
  EXPECT_TRUE(s.waitForText("MANUELLE       │     0      300 │             ?        ?   │")) << s.screenText();
  EXPECT_TRUE(s.waitForText("Total     2300 │")) << s.screenText();
  s.sendKey(Key::ESC);
  ASSERT_TRUE(s.waitForTextGone("Valeur en bourse")) << s.screenText();

  // F8, printed.
  s.sendKey(Key::F8);
  ASSERT_TRUE(s.waitForText("Journal des opérations")) << s.screenText();
  EXPECT_TRUE(s.waitForText("ACCOR             │15/03/24│  100  100.00  10000│")) << s.screenText();
  EXPECT_TRUE(s.waitForText("ACCOR             │20/03/24│                    │  100  12000│")) << s.screenText();
  EXPECT_TRUE(s.waitForText("MANUELLE          │25/03/24│                    │            │    300")) << s.screenText();
  s.sendText("i");
  ASSERT_TRUE(s.waitFor([&] { return dir.read("LPT1.PRN").find("MANUELLE") != std::string::npos; }, 10s))
      << s.screenText() << dir.read("LPT1.PRN");
  s.sendKey(Key::ESC);
  ASSERT_TRUE(s.waitForTextGone("Journal des opérations")) << s.screenText();
  const std::string printed = dir.read("LPT1.PRN");
  EXPECT_NE(printed.find("Journal des op\x82rations du portefeuille : C:MON.PRF\r\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("  Nb  Unitaire Total\xB3"), std::string::npos) << printed;

  // Another stock file current, the demo file moved away: F6 asks where it went.
  s.sendKey(Key::F9);
  ASSERT_TRUE(s.waitForText("COTES.BRS")) << s.screenText();
  s.sendKey(Key::ENTER);
  ASSERT_TRUE(s.waitForText("1 Actions")) << s.screenText();
  std::filesystem::rename(dir.file("DEMO.BRS"), dir.file("SUB/DEMO.BRS"));
  s.sendKey(Key::F6);
  ASSERT_TRUE(s.waitForText("Impossible de trouver le fichier d'actions")) << s.screenText();
  EXPECT_TRUE(s.waitForText("C:\\DEMO.BRS")) << s.screenText();
  s.sendText("o");
  ASSERT_TRUE(s.waitForText("Choisir un fichier d'actions")) << s.screenText();
  s.sendText("s");
  ASSERT_TRUE(s.waitForText("Entrer un nom de fichier")) << s.screenText();
  s.sendText("SUB\\DEMO.BRS");
  s.sendKey(Key::ENTER);
  // The stock by hand: its quote typed in the manual update.
  ASSERT_TRUE(s.waitForText("Actualisation du cours d'une action")) << s.screenText();
  EXPECT_TRUE(s.waitForText("MANUELLE")) << s.screenText();
  s.sendText("c");
  ASSERT_TRUE(s.waitForText("Entrer le cours de l'action")) << s.screenText();
  s.sendText("42.5");
  s.sendKey(Key::ENTER);
  ASSERT_TRUE(s.waitForText("42.5")) << s.screenText();
  s.sendText("o");
  ASSERT_TRUE(s.waitForTextGone("Actualisation du cours")) << s.screenText();
  // The current stock file is still the one the user had.
  EXPECT_TRUE(s.waitForText("1 Actions")) << s.screenText();
  s.send("\x11");
  EXPECT_EQ(s.waitExit(), 0);

  // The tool reads what the program wrote: the demo's quote for ACCOR, the typed one.
  const std::string shown = runUtil(dir, "portfolio MON show");
  EXPECT_NE(shown.find("MANUELLE       │     0      300 │"), std::string::npos) << shown;
  EXPECT_NE(shown.find("    42.50        0│     300"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("ACCOR          │     0     2000 │        "), std::string::npos) << shown;
  EXPECT_NE(dir.read("MON.PRF").find("SUB\\DEMO.BRS"), std::string::npos);
}

}  // namespace
}  // namespace tv::e2e
