// Templates: the tables as delivered, marker expansion in both forms with every parameter
// behaviour, and the formula text and titles that the chosen rows build.
#include <gtest/gtest.h>

#include "formula/templates.h"

namespace tv::test {
namespace {

using namespace tv::literals;

struct TemplatesTest : ::testing::Test {
  TemplateTables tables;
  TemplateEnvironment env;
  void SetUp() override {
    env.defaultStartDate = 1;
    env.defaultEndDate = 2;
    env.dateText = [](int index) {
      static const char* const DAYS[] = {"--/--/--", "02/01/90", "29/06/90", "15/03/90"};
      return asCp437(DAYS[index >= 0 && index <= 3 ? index : 0]);
    };
    env.portfolioName = [] { return "C:MOI.PRF"_cp; };
  }
  FormulaTemplate& population(int no) { return tables.population[no - 1]; }
  FormulaTemplate& information(int no) { return tables.information[no - 1]; }
  FormulaTemplate& curve(int no) { return tables.curves[no - 1]; }
  std::string expand(const FormulaTemplate& t, const Cp437String& text, bool formula) {
    return toUtf8(expandTemplateText(t, text, formula, env));
  }
};

TEST_F(TemplatesTest, TablesAsDelivered) {
  EXPECT_EQ(tables.population.size(), 7u);
  EXPECT_EQ(tables.information.size(), 12u);
  EXPECT_EQ(tables.curves.size(), 5u);
  EXPECT_EQ(toUtf8(population(4).caption), "Variation supérieure à  ");
  EXPECT_TRUE(population(7).criterion);
  EXPECT_FALSE(information(1).criterion);
  EXPECT_EQ(information(12).parameterCount, 2);
  EXPECT_EQ(information(12).parameters[1].value, 60);
  EXPECT_EQ(parameterKind(8).buttonName, "Portef.  "_cp);
  EXPECT_EQ(parameterKind(7).behaviour, ParameterBehaviour::START_DATE);
  EXPECT_EQ(toUtf8(parameterKind(5).prompt), "Entrer le nombre de bourses");
  EXPECT_EQ(parameterKind(0).behaviour, ParameterBehaviour::NONE);
}

TEST_F(TemplatesTest, Expansions) {
  population(3).parameters[2].value = 2.5;
  curve(3).parameters[0].value = 20;
  information(1).parameters[0].value = 3;
  struct Case {
    FormulaTemplate* t;
    const char* stock;  // the selected stock, "" for none
    bool formula;
    bool title;  // the title rather than the formula or description
    const char* expected;
  };
  const std::vector<Case> cases = {
      // Dates left at 0 take the window's defaults; a whole rate drops its decimals.
      {&population(2), "", true, false, "VARIA(02/01/90,29/06/90)>3"},
      {&population(2), "", false, false, " en hausse de plus de 3 % du 02/01/90 au 29/06/90"},
      {&population(3), "", true, false, "VARIA(02/01/90,29/06/90)<-2.50"},
      {&population(3), "", false, false, " en baisse de plus de 2.50 % du 02/01/90 au 29/06/90"},
      {&population(7), "", false, true, "du portefeuille C:MOI.PRF"},
      {&information(1), "", true, false, "COURS(15/03/90)"},
      {&information(12), "", true, false, "VOL(60,29/06/90)"},
      {&information(2), "", false, true, "     Plus haut   02/01/90-29/06/90"},
      // The stock is the selected one, quoted in formulas; without one the call loses it.
      {&curve(2), "ALPHA", true, false, "COURR(02/01/90,0,\"ALPHA\")"},
      {&curve(2), "", true, false, "COURR(02/01/90,0)"},
      {&curve(1), "", true, false, "COURS()"},
      {&curve(1), "", false, false, " Cours de l'action"},
      {&curve(3), "BETA", false, false, " Moyenne mobile 20 bourses de BETA"},
      {&curve(3), "", true, false, "MOYM(20,0)"},
  };
  for (const Case& c : cases) {
    env.currentStockName = asCp437(c.stock);
    const Cp437String& text = c.title ? c.t->title : c.formula ? c.t->formula : c.t->description;
    EXPECT_EQ(expand(*c.t, text, c.formula), c.expected) << toUtf8(text);
  }
  // Markers beyond the template's parameters, and a lone backslash at the end.
  FormulaTemplate bare;
  EXPECT_EQ(expand(bare, "A\\1B\\"_cp, true), "AB\\");
  // A stock name holding a marker is inserted as it stands.
  env.currentStockName = "X\\1"_cp;
  EXPECT_EQ(expand(curve(1), curve(1).formula, true), "COURS(\"X\\1\")");
}

TEST_F(TemplatesTest, RowsBuildTheFormulaText) {
  std::vector<TemplateRow> rows = templateRows(false);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(toUtf8(rows[0].label), "Critère de choix:");
  information(1).parameters[0].value = 3;
  // "Toutes les actions" adds nothing; the information alone makes the text.
  rows[0].chosen = 0;
  expandTemplateRow(rows[0], population(1), env);
  rows[2].chosen = 0;
  expandTemplateRow(rows[2], information(1), env);
  Cp437String text;
  FormulaTitles titles;
  buildTemplateFormula(rows, text, titles);
  EXPECT_EQ(text, "COURS(15/03/90)"_cp);
  EXPECT_EQ(titles[0], "Cours au 15/03/90"_cp);

  rows[0].chosen = 1;
  expandTemplateRow(rows[0], population(2), env);
  rows[1].chosen = 5;
  expandTemplateRow(rows[1], information(6), env);
  buildTemplateFormula(rows, text, titles);
  EXPECT_EQ(text, "VARIA(02/01/90,29/06/90)>3;VARIA(02/01/90,29/06/90);COURS(15/03/90)"_cp);
  EXPECT_EQ(titles[0], " en hausse de plus de 3 % du 02/01/90 au 29/06/90"_cp);
  EXPECT_EQ(titles[1], "  Variation %    02/01/90-29/06/90"_cp);
  EXPECT_EQ(titles[2], "Cours au 15/03/90"_cp);
  EXPECT_TRUE(titles[3].empty());
  EXPECT_EQ(templateRows(true).size(), 3u);
}

}  // namespace
}  // namespace tv::test
