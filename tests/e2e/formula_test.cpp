// The formula commands through the keys a user types: a hit parade built from the proposed
// templates, sorted and printed; a formula typed, saved and loaded back from its file; and
// two proposed curves as a panel chart (sixel), their values, and the chart printed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/e2e/harness/pty_session.h"

namespace tv::e2e {
namespace {

std::string runUtil(const TempDir& dir, const std::string& arguments) {
  const std::string command = "cd '" + dir.path() + "' && '" + programPath("tickervue-util") +
                              "' " + arguments + " >out.txt 2>err.txt </dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << dir.read("err.txt");
  return dir.read("out.txt");
}

struct FormulaE2e : ::testing::Test {
  TempDir dir;
  void SetUp() override {
    dir.write("TICKERVUE.INI", "[display]\ngraphics = sixel\n[printer]\ntype = ibm\nLPT1 = LISTE.PRN\n");
    dir.write("q.csv", "date,ACCOR,BOUYGUES,CARREFOUR\n02/01/95,50,100,200\n03/01/95,51,101,190\n"
                       "04/01/95,52,102,180\n05/01/95,53,103,170\n06/01/95,55,104,160\n");
    runUtil(dir, "import COTES.BRS q.csv --max 10");
  }
  PtyOptions options() {
    PtyOptions o;
    o.argv = {programPath("ZAREVA.PGM"), "COTES"};
    o.workingDirectory = dir.path();
    o.environment["TICKERVUE_INI"] = dir.file("TICKERVUE.INI");
    return o;
  }
};

TEST_F(FormulaE2e, ProposedHitParadeSortsAndPrints) {
  PtySession s(options());
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(s.waitForText("3 Actions")) << s.screenText();
  // "Hit parade..." → "Hit parades proposés"; the criterion row: "En hausse de plus de   %".
  s.sendText("hh");
  ASSERT_TRUE(s.waitForText("Critère de choix:")) << s.screenText();
  s.sendKey(Key::ENTER);
  ASSERT_TRUE(s.waitForText("Choisir une population d'action")) << s.screenText();
  s.sendKey(Key::DOWN);
  s.sendKey(Key::ENTER);
  ASSERT_TRUE(s.waitForText(" en hausse de plus de 3 % du 02/01/95 au 06/01/95")) << s.screenText();
  ASSERT_TRUE(s.waitForText(" Taux")) << s.screenText();
  // The rate: 4, so that BOUYGUES (+4 %) drops out.
  s.sendText("t");
  ASSERT_TRUE(s.waitForText("Entrer le taux")) << s.screenText();
  s.sendText("4.5");
  s.sendKey(Key::ENTER);
  ASSERT_TRUE(s.waitForText(" en hausse de plus de 4.50 % du")) << s.screenText();
  s.sendText("o");
  // Information 1: "Cours" at the default date (the last one).
  s.sendKey(Key::DOWN);
  s.sendText("s");
  ASSERT_TRUE(s.waitForText("Choisir une information")) << s.screenText();
  s.sendKey(Key::ENTER);
  ASSERT_TRUE(s.waitForText(" Cours au 06/01/95")) << s.screenText();
  s.sendKey(Key::ENTER);
  ASSERT_TRUE(s.waitForText("Information 1   : Cours au 06/01/95")) << s.screenText();
  s.sendText("e");
  ASSERT_TRUE(s.waitForText("Actions  en hausse de plus de 4.50 % du 02/01/95 au 06/01/95"))
      << s.screenText();
  ASSERT_TRUE(s.waitForText("ACCOR               │            55.00")) << s.screenText();
  // Keys typed while the stocks are evaluated go to " Stop": wait for the end first.
  ASSERT_TRUE(s.waitForText("Pour revenir confirmer")) << s.screenText();
  EXPECT_EQ(s.screenText().find("BOUYGUES            │"), std::string::npos) << s.screenText();
  s.sendText("t");
  ASSERT_TRUE(s.waitForText("▼")) << s.screenText();
  s.sendText("i");
  // The page ends with a form feed.
  ASSERT_TRUE(s.waitFor([&] { return dir.read("LISTE.PRN").find('\x0C') != std::string::npos; }))
      << s.screenText();
  ASSERT_TRUE(s.waitForTextGone("Impression en cours")) << s.screenText();
  // " Graphique" on the selected line: the period, then the standard chart of ACCOR.
  s.sendText("g");
  ASSERT_TRUE(s.waitForText("Choix de la période")) << s.screenText();
  s.takeOutput();
  s.sendText("o");
  ASSERT_TRUE(s.waitFor([&] { return s.takeOutput().find("\x1bP") != std::string::npos; }))
      << s.screenText();
  s.sendKey(Key::ESC);
  ASSERT_TRUE(s.waitForText("ACCOR               │            55.00")) << s.screenText();
  s.sendText("o");
  ASSERT_TRUE(s.waitForTextGone("Actions  en hausse")) << s.screenText();
  s.sendKey(Key::ESC);
  s.send("\x11");
  EXPECT_EQ(s.waitExit(), 0);
  const std::string printed = dir.read("LISTE.PRN");
  EXPECT_NE(printed.find("Actions  en hausse de plus de 4.50 % du 02/01/95 au 06/01/95"),
            std::string::npos)
      << printed;
  EXPECT_NE(printed.find("Cours au 06/01/95"), std::string::npos) << printed;
}

TEST_F(FormulaE2e, TypedFormulaSavedAndLoadedBack) {
  PtySession s(options());
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(s.waitForText("3 Actions")) << s.screenText();
  s.sendText("hf");
  ASSERT_TRUE(s.waitForText("Entrer une formule")) << s.screenText();
  s.sendText("varia(02/01/95,0)");
  s.sendKey(Key::ENTER);
  ASSERT_TRUE(s.waitForText("VARIA(02/01/95,0)")) << s.screenText();
  s.sendText("s");
  ASSERT_TRUE(s.waitForText("Donner le nom du fichier")) << s.screenText();
  s.sendText("HAUSSE");
  s.sendKey(Key::ENTER);
  ASSERT_TRUE(s.waitForText(" C:HAUSSE.FRM ")) << s.screenText();
  s.sendText("o");
  ASSERT_TRUE(s.waitForTextGone(" C:HAUSSE.FRM ")) << s.screenText();
  EXPECT_EQ(dir.read("HAUSSE.FRM").size(), 605u);

  // "Charger une formule" of the hit-parade menu, still open.
  s.sendText("c");
  ASSERT_TRUE(s.waitForText("HAUSSE.FRM")) << s.screenText();
  s.sendKey(Key::ENTER);
  ASSERT_TRUE(s.waitForText(" C:HAUSSE.FRM ")) << s.screenText();
  ASSERT_TRUE(s.waitForText("VARIA(02/01/95,0)")) << s.screenText();
  s.sendKey(Key::ENTER);  // " Exécuter": the date, then the list
  ASSERT_TRUE(s.waitForText("Donner la date")) << s.screenText();
  s.sendKey(Key::ENTER);
  ASSERT_TRUE(s.waitForText("Evaluation de la formule au 06/01/95")) << s.screenText();
  ASSERT_TRUE(s.waitForText("CARREFOUR           │           -20.00")) << s.screenText();
  ASSERT_TRUE(s.waitForText("Pour revenir confirmer")) << s.screenText();
  s.sendText("o");
  s.sendText("o");
  s.sendKey(Key::ESC);
  s.send("\x11");
  EXPECT_EQ(s.waitExit(), 0);
}

TEST_F(FormulaE2e, ProposedCurvesChartValuesAndPrint) {
  PtySession s(options());
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(s.waitForText("3 Actions")) << s.screenText();
  // "Analyse graphique..." → "Graphiques proposés": a stock first (ACCOR).
  s.sendText("ag");
  ASSERT_TRUE(s.waitForText("Sélectionner une action")) << s.screenText();
  s.sendKey(Key::ENTER);
  ASSERT_TRUE(s.waitForText("Courbe 1 :")) << s.screenText();
  s.sendKey(Key::ENTER);  // " Sélect" on Courbe 1: "Cours"
  ASSERT_TRUE(s.waitForText("Choisir le type de courbe")) << s.screenText();
  s.sendKey(Key::ENTER);
  ASSERT_TRUE(s.waitForText(" Cours de ACCOR")) << s.screenText();
  s.sendKey(Key::ENTER);
  ASSERT_TRUE(s.waitForText("Courbe 1 : Cours de ACCOR")) << s.screenText();
  // Courbe 2: "Cours en relatif", based on the first date.
  s.sendKey(Key::DOWN);
  s.sendText("s");
  ASSERT_TRUE(s.waitForText("Choisir le type de courbe")) << s.screenText();
  s.sendKey(Key::DOWN);
  s.sendKey(Key::ENTER);
  ASSERT_TRUE(s.waitForText(" Cours relatif de ACCOR (base 100 le 02/01/95)")) << s.screenText();
  s.sendKey(Key::ENTER);
  // " Exécuter": the panel chart, a sixel frame that libsixel reads.
  s.takeOutput();
  s.sendText("e");
  std::string frame;
  ASSERT_TRUE(s.waitFor([&] {
    frame += s.takeOutput();
    const std::size_t start = frame.find("\x1bP");
    return start != std::string::npos && frame.find("\x1b\\", start) != std::string::npos;
  })) << frame.size();
  const std::size_t start = frame.find("\x1bP");
  dir.write("frame.six", frame.substr(start, frame.find("\x1b\\", start) + 2 - start));
  ASSERT_EQ(std::system(("cd '" + dir.path() + "' && sixel2png -i frame.six -o frame.png").c_str()), 0);
  EXPECT_EQ(dir.read("frame.png").substr(1, 3), "PNG");

  // V: the values; " Graphique" back to the chart; F4 prints it and ends the graph.
  s.sendText("v");
  ASSERT_TRUE(s.waitForText("06/01/95  │            55.00│           110.00")) << s.screenText();
  EXPECT_TRUE(s.waitForText("02/01/95  │            50.00│           100.00")) << s.screenText();
  s.takeOutput();
  s.sendText("g");
  ASSERT_TRUE(s.waitFor([&] { return s.takeOutput().find("\x1bP") != std::string::npos; }));
  s.sendKey(Key::F4);
  ASSERT_TRUE(s.waitForText("Impression d'un graphique")) << s.screenText();
  s.sendText("g");
  ASSERT_TRUE(s.waitFor([&] { return dir.read("LISTE.PRN").size() > 7 + 81u * 486u; },
                        std::chrono::seconds(10)))
      << s.screenText();
  ASSERT_TRUE(s.waitForText("Courbe 1 : Cours de ACCOR")) << s.screenText();
  s.sendKey(Key::ESC);
  s.send("\x11");
  EXPECT_EQ(s.waitExit(), 0);
}

}  // namespace
}  // namespace tv::e2e
