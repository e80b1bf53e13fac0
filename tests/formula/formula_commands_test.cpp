// Sessions of the formula commands, headless on the test backends: a typed formula run as a
// hit parade (sorted, printed, saved and loaded back), a hit parade built from templates, and
// the values of curves built from templates.
#include <gtest/gtest.h>

#include "formula/commands/formula_commands.h"
#include "formula/formula_file.h"
#include "tests/shell/session_rig.h"

namespace tv {
namespace {

using test::key;
using test::probe;
using test::Session;
using test::text;
using namespace tv::literals;

// Five trading days of January 1995 and three stocks, in name order.
struct FormulaSession {
  FormulaSession() {
    std::vector<DayNumber> days;
    for (int i = 0; i < 5; ++i) days.push_back(static_cast<DayNumber>(textToDay("02/01/95") + i));
    s.makeStockFile("DEMO.BRS", days,
                    {{"ACCOR", {50, 51, 52, 53, 55}},
                     {"BOUYGUES", {100, 101, 102, 103, 104}},
                     {"CARREFOUR", {200, 190, 180, 170, 160}}});
    app = &s.start();
  }
  // Polls of " Stop"/Esc while the stocks or dates are evaluated: no key.
  std::vector<test::ScriptStep> idle(int count = 10) {
    return std::vector<test::ScriptStep>(static_cast<std::size_t>(count), key(KEY_NONE));
  }
  Session s{{"DEMO"}};
  Application* app = nullptr;
};

std::vector<std::string> rows(const Session& s, int from, int to) {
  std::vector<std::string> out;
  for (int r = from; r <= to; ++r) out.push_back(s.trimmedRow(r, 2, 79));
  return out;
}

TEST(FormulaWindow, TypedFormulaRunsSortsPrintsAndComesBackFromItsFile) {
  FormulaSession f;
  std::string window, header;
  std::vector<std::string> listed, sorted;
  // "Formuler le hit parade": the editor first, then the window; " Exécuter" asks the date.
  f.s.play({key('h'), key('f'), text("cours(0)>52;cours(0)"), key(KEY_ENTER),
            probe([&] { window = f.s.screenText(); }), key(KEY_ENTER),
            probe([&] { header = f.s.screenText(); }), key(KEY_ENTER)});
  f.s.play(f.idle());
  f.s.play({probe([&] {
              header = f.s.trimmedRow(2, 2, 79);
              listed = rows(f.s, 6, 8);
            }),
            key('t'), probe([&] { sorted = rows(f.s, 6, 8); }), key('i')});
  f.s.play(std::vector<test::ScriptStep>(200, key(KEY_NONE)));
  // Back in the window: " Sauver" under a name, then "  Ok".
  f.s.play({key('o'), key('s'), text("CHOIX"), key(KEY_ENTER), key('o'), key(KEY_CTRL_Q)});
  f.s.runToEnd();
  EXPECT_NE(window.find(" FONCTIONS UTILISABLES POUR LE HIT PARADE"), std::string::npos) << window;
  EXPECT_NE(window.find("COURS(0)>52;COURS(0)"), std::string::npos) << window;
  EXPECT_EQ(header, "Actions COURS(0)>52 au 06/01/95");
  EXPECT_EQ(listed, (std::vector<std::string>{"ACCOR               │            55.00",
                                              "BOUYGUES            │           104.00",
                                              "CARREFOUR           │           160.00"}));
  EXPECT_EQ(sorted, (std::vector<std::string>{"CARREFOUR           │           160.00",
                                              "BOUYGUES            │           104.00",
                                              "ACCOR               │            55.00"}));
  ASSERT_EQ(f.s.printer.endedJobs(0).size(), 1u);
  const std::string& job = f.s.printer.endedJobs(0)[0];
  EXPECT_NE(job.find("Actions COURS(0)>52 au 06/01/95\r\n"), std::string::npos) << job;
  EXPECT_NE(job.find("BOUYGUES            \xB3           104.00"), std::string::npos) << job;

  CurrentFormula saved;
  ASSERT_EQ(loadFormulaFile(f.s.files, "C:\\CHOIX.FRM"_cp, saved), OK);
  EXPECT_EQ(saved.text, "COURS(0)>52;COURS(0)"_cp);
  EXPECT_EQ(f.app->formulas().currentFormula().fileName, "C:\\CHOIX.FRM"_cp);
  EXPECT_FALSE(f.s.keyboard.ranDry);
}

TEST(FormulaWindow, GraphLoadsAHitParadeFileAndCancelKeepsTheText) {
  FormulaSession f;
  CurrentFormula file;
  file.text = "COURS;MOYM(2,0)"_cp;
  ASSERT_EQ(writeFormulaFile(f.s.files, "C:\\COURBES.FRG"_cp, file), OK);
  std::string window;
  // The stock chooser first (ACCOR), then the file selector on *.FRG.
  f.s.play({key('a'), key('c'), key(KEY_ENTER), key(KEY_ENTER),
            probe([&] { window = f.s.screenText(); }), key(KEY_ESC), key(KEY_CTRL_Q)});
  f.s.runToEnd();
  EXPECT_NE(window.find("FONCTIONS UTILISABLES POUR LES GRAPHIQUES"), std::string::npos) << window;
  EXPECT_NE(window.find(" C:COURBES.FRG "), std::string::npos) << window;
  EXPECT_EQ(f.app->formulas().currentFormula().text, "COURS;MOYM(2,0)"_cp);
  EXPECT_TRUE(f.app->formulas().currentFormula().fileName.empty());
  EXPECT_FALSE(f.s.keyboard.ranDry);
}

TEST(Templates, HitParadeFromACriterionAndAnInformation) {
  FormulaSession f;
  std::string parameters, window, results;
  // Criterion: "En hausse de plus de   %" (second caption) with its rate left at 3.
  f.s.play({key('h'), key('h'), key(KEY_ENTER), key(KEY_DOWN), key(KEY_ENTER),
            probe([&] { parameters = f.s.screenText(); }), key(KEY_ENTER),
            probe([&] { window = f.s.screenText(); }),
            // Information 1: "Variation".
            key(KEY_DOWN), key('s'), key(KEY_DOWN), key(KEY_DOWN), key(KEY_DOWN), key(KEY_DOWN),
            key(KEY_DOWN), key(KEY_ENTER), key(KEY_ENTER), key('e')});
  f.s.play(f.idle());
  f.s.play({probe([&] { results = f.s.screenText(); }), key('o'), key('a'), key(KEY_CTRL_Q)});
  f.s.runToEnd();
  EXPECT_NE(parameters.find("Critère de choix:"), std::string::npos) << parameters;
  EXPECT_NE(parameters.find(" en hausse de plus de 3 % du 02/01/95 au 06/01/95"), std::string::npos)
      << parameters;
  EXPECT_NE(parameters.find(" Taux"), std::string::npos) << parameters;
  EXPECT_NE(window.find("Critère de choix: en hausse de plus de 3 % du 02/01/95 au 06/01/95"),
            std::string::npos)
      << window;
  EXPECT_NE(results.find("Actions  en hausse de plus de 3 % du 02/01/95 au 06/01/95"),
            std::string::npos)
      << results;
  EXPECT_NE(results.find("ACCOR               │            10.00"), std::string::npos) << results;
  EXPECT_NE(results.find("BOUYGUES            │             4.00"), std::string::npos) << results;
  EXPECT_EQ(results.find("CARREFOUR"), std::string::npos) << results;
  EXPECT_EQ(f.app->formulas().currentFormula().text,
            "VARIA(02/01/95,06/01/95)>3;VARIA(02/01/95,06/01/95)"_cp);
  EXPECT_FALSE(f.s.keyboard.ranDry);
}

TEST(Templates, ValuesStayForTheRunDatesGoBackToTheDefaultsCancelKeepsTheRow) {
  FormulaSession f;
  std::string second, cancelled, third;
  // "En hausse de plus de   %" with a rate of 2.5.
  f.s.play({key('h'), key('h'), key(KEY_ENTER), key(KEY_DOWN), key(KEY_ENTER), key('t'),
            text("2.5"), key(KEY_ENTER), key('o'),
            // Again: the rate is offered again; a new start date, then " Annuler".
            key(KEY_ENTER), key(KEY_DOWN), key(KEY_ENTER),
            probe([&] { second = f.s.screenText(); }), key('d'), key(KEY_DOWN), key(KEY_ENTER),
            key('a'), key(KEY_ESC), probe([&] { cancelled = f.s.screenText(); }),
            // A third time: the dates start from the window's default dates, which the start
            // date button moved.
            key(KEY_ENTER), key(KEY_DOWN), key(KEY_ENTER), probe([&] { third = f.s.screenText(); }),
            key('o'), key('a'), key(KEY_ESC), key(KEY_CTRL_Q)});
  f.s.runToEnd();
  EXPECT_NE(second.find(" en hausse de plus de 2.50 % du 02/01/95 au 06/01/95"), std::string::npos)
      << second;
  EXPECT_NE(cancelled.find("Critère de choix: en hausse de plus de 2.50 % du 02/01/95 au 06/01/95"),
            std::string::npos)
      << cancelled;
  EXPECT_NE(third.find(" en hausse de plus de 2.50 % du 03/01/95 au 06/01/95"), std::string::npos)
      << third;
  const FormulaTemplate& rise = f.app->formulas().templates().population[1];
  EXPECT_EQ(rise.parameters[2].value, 2.5);
  EXPECT_EQ(rise.parameters[0].value, 2);
  EXPECT_EQ(f.app->formulas().templates().population[2].parameters[2].value, 3);
  EXPECT_FALSE(f.s.keyboard.ranDry);
}

TEST(FormulaWindow, AGraphAfterAHitParadeStartsFromAnEmptyText) {
  FormulaSession f;
  std::string editor;
  f.s.play({key('h'), key('f'), text("cours"), key(KEY_ENTER), key('o'), key(KEY_ESC),
            // "Formuler un graphique": the stock first, then the editor, empty.
            key('a'), key('f'), key(KEY_ENTER), probe([&] { editor = f.s.screenText(); }),
            key(KEY_ESC), key(KEY_ESC), key(KEY_CTRL_Q)});
  f.s.runToEnd();
  EXPECT_NE(editor.find("FONCTIONS UTILISABLES POUR LES GRAPHIQUES"), std::string::npos) << editor;
  EXPECT_EQ(editor.find("COURS"), std::string::npos) << editor;
  EXPECT_TRUE(f.app->formulas().currentFormula().text.empty());
  EXPECT_EQ(f.app->formulas().currentFormula().kind, FormulaKind::GRAPH);
  EXPECT_FALSE(f.s.keyboard.ranDry);
}

TEST(Templates, CurvesShowTheirChartAndValues) {
  FormulaSession f;
  std::string values;
  bool chartShown = false, chartAgain = false;
  // A stock first (ACCOR), then Courbe 1: "Cours" of it, Courbe 2: "Moyenne mobile" of 2.
  f.s.play({key('a'), key('g'), key(KEY_ENTER), key(KEY_ENTER), key(KEY_ENTER), key(KEY_ENTER),
            key(KEY_DOWN), key('s'), key(KEY_DOWN), key(KEY_DOWN), key(KEY_ENTER), key(' '),
            key(KEY_ENTER), text("2"), key(KEY_ENTER), key(KEY_LEFT), key(KEY_ENTER), key('e')});
  // The panel chart: V opens the values, " Graphique" goes back to the chart, V again.
  f.s.play({probe([&] { chartShown = f.app->graphics().graphicsScreenActive(); }), key('v'),
            probe([&] { values = f.s.screenText(); }), key('g'),
            probe([&] { chartAgain = f.app->graphics().graphicsScreenActive(); }), key('v'),
            key('o'), key('a'), key(KEY_CTRL_Q)});
  f.s.runToEnd();
  EXPECT_TRUE(chartShown);
  EXPECT_TRUE(chartAgain);
  EXPECT_FALSE(f.app->graphics().graphicsScreenActive());
  EXPECT_NE(values.find(" Cours de ACCOR"), std::string::npos) << values;
  EXPECT_NE(values.find(" Moyenne mobile 2"), std::string::npos) << values;
  EXPECT_NE(values.find("02/01/95  │            50.00│        ?"), std::string::npos) << values;
  EXPECT_NE(values.find("06/01/95  │            55.00│            54.00"), std::string::npos) << values;
  EXPECT_FALSE(f.s.keyboard.ranDry);
}

}  // namespace
}  // namespace tv
