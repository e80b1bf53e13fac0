#pragma once
// The ready-made analyses of the template windows: three tables of templates (population,
// information, curves) whose texts hold markers "\N" for their parameters, and the
// expansion of those markers into dates, numbers, a stock name or a portfolio name. The
// tables are state: a value given to a parameter stays in its template for the run.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "formula/formula.h"
#include "platform/cp437.h"

namespace tv {

enum class ParameterBehaviour : std::uint8_t {
  NONE = 0,
  START_DATE = 1,
  END_DATE = 2,
  NUMBER = 3,
  DATE = 4,
  STOCK = 5,
  PORTFOLIO = 6,
};

struct ParameterKind {
  Cp437String buttonName;  // up to 10 characters
  ParameterBehaviour behaviour = ParameterBehaviour::NONE;
  Cp437String prompt;  // behaviour NUMBER only
};

inline constexpr int PARAMETER_KIND_COUNT = 9;
// Kinds 1 to 9; any other number is a kind without behaviour.
const ParameterKind& parameterKind(int kind);

struct TemplateParameter {
  int kind = 0;
  double value = 0;  // a date index, a number or a stock index, by the kind's behaviour
};

inline constexpr int MAX_TEMPLATE_PARAMETERS = 3;

struct FormulaTemplate {
  Cp437String description;  // shown in the rows; the title when title is empty
  Cp437String formula;      // empty for "Toutes les actions"
  bool criterion = false;
  Cp437String title;
  Cp437String caption;  // the line in the list of templates
  int parameterCount = 0;
  std::array<TemplateParameter, MAX_TEMPLATE_PARAMETERS> parameters{};
};

enum class TemplateTable : std::uint8_t { POPULATION, INFORMATION, CURVES };

struct TemplateTables {
  std::vector<FormulaTemplate> population, information, curves;
  // The delivered tables, with their default values.
  TemplateTables();
  std::vector<FormulaTemplate>& table(TemplateTable which);
};

// What marker expansion reads from the program around it.
struct TemplateEnvironment {
  int defaultStartDate = 0;
  int defaultEndDate = 0;
  std::function<Cp437String(int dateIndex)> dateText;  // "JJ/MM/AA"
  Cp437String currentStockName;  // without trailing blanks; empty when none is selected
  // The loaded portfolio's short name, loading one first when none is; empty when none.
  std::function<Cp437String()> portfolioName;
};

// Replaces each "\N" of text by parameter N of t: the display form for descriptions and
// titles, the formula form (stock names in double quotes) for formulas.
Cp437String expandTemplateText(const FormulaTemplate& t, Cp437View text, bool formulaForm,
                               const TemplateEnvironment& environment);

// A number as a template writes it: two decimals, or none when it is whole (3, 2.50).
Cp437String templateNumberText(double value);

struct TemplateRow {
  Cp437String label;
  Cp437String prompt;
  TemplateTable table = TemplateTable::POPULATION;
  int chosen = -1;  // index into the table, -1 = none
  Cp437String formula;  // expanded, formula form
  Cp437String title;    // expanded, display form
};

// The rows of the hit-parade window (criterion, three informations) or of the graph window
// (three curves).
std::vector<TemplateRow> templateRows(bool graph);

// The rows' expanded formulas joined by ";", and their titles in the slots from the first;
// rows without a template or with an empty formula add nothing.
void buildTemplateFormula(const std::vector<TemplateRow>& rows, Cp437String& text,
                          FormulaTitles& titles);

// The window's rule for a template chosen for a row: the row keeps the expanded formula and
// the expanded title (or description when the template has no title).
void expandTemplateRow(TemplateRow& row, const FormulaTemplate& t,
                       const TemplateEnvironment& environment);

}  // namespace tv
