#pragma once
// The formula commands of the main screen: the template windows ("Hit parades proposés",
// "Graphiques proposés"), the formula window and editor ("Formuler ...", "Charger une
// formule"), the hit parade's result list (dialog 1075) and the graphical analysis up to its
// table of values (dialog 1085).
//
// Flow: a menu command makes sure a stock file is open, then runs the template window or the
// formula window; their " Exécuter" compiles the current text (formula/formula.h), asks for
// what the formulas need (a date, a period, a stock, a portfolio) and evaluates them through
// the screen-free cores (formula/hit_parade.h, formula/curves.h), polling Esc and " Stop".
//
// The state that outlives a command lives here: the current formula, the template tables
// with the values given to them, and the remembered chart period.
#include <functional>
#include <optional>
#include <vector>

#include "chart/commands/chart_commands.h"
#include "commands/command_context.h"
#include "commands/command_table.h"
#include "formula/curves.h"
#include "formula/evaluator.h"
#include "formula/formula.h"
#include "formula/formula_file.h"
#include "formula/templates.h"
#include "portfolio/portfolio.h"
#include "print/text_printer.h"
#include "stockfile/commands/quote_commands.h"
#include "stockfile/store.h"

namespace tv {

class StockFileCommands;

inline constexpr int DIALOG_HIT_PARADE_EDITOR = 1061;
inline constexpr int DIALOG_GRAPH_TEMPLATES = 1074;
inline constexpr int DIALOG_HIT_PARADE_RESULTS = 1075;
inline constexpr int DIALOG_HIT_PARADE_WINDOW = 1080;
inline constexpr int DIALOG_CHOOSE_FORMULA = 1081;
inline constexpr int DIALOG_CHOOSE_TEMPLATE = 1083;
inline constexpr int DIALOG_HIT_PARADE_TEMPLATES = 1084;
inline constexpr int DIALOG_CURVE_VALUES = 1085;
inline constexpr int DIALOG_GRAPH_EDITOR = 1087;
inline constexpr int DIALOG_GRAPH_WINDOW = 1088;
inline constexpr int DIALOG_CHOOSE_PORTFOLIO = 1051;
inline constexpr int DIALOG_FORMULA_ERROR = 1000;

class FormulaCommands {
 public:
  FormulaCommands(const CommandContext& context, StockStore& store, StockFileCommands& stockFiles,
                  Portfolio& portfolio, Memory& memory);
  FormulaCommands(const FormulaCommands&) = delete;
  FormulaCommands& operator=(const FormulaCommands&) = delete;

  // Codes 130 to 135 of the hit-parade and graphical-analysis menus.
  void bindCommands(CommandTable& table);
  // What " Imprimer" of the result list prints on; without one the button does nothing.
  void setPrinter(TextPrinter* printer) { printer_ = printer; }
  // The chart: its period (read when no period is remembered), the standard chart that
  // " Graphique" of the result list shows, the panel chart of the curves and its printing.
  // Without it the period is the last six months of the file and the curves go straight to
  // their table of values.
  void setChart(ChartCommands* charts, Graphics* graphics, PrintDialogs* printDialogs) {
    charts_ = charts;
    graphics_ = graphics;
    printDialogs_ = printDialogs;
  }

  // Whether a key waits, asked without waiting before " Stop" and Esc are looked for between
  // stocks and dates; without it they are looked for every time.
  void setKeyWaiting(std::function<bool()> keyWaiting) { keyWaiting_ = std::move(keyWaiting); }

  void runHitParade(Cp437View text, const FormulaTitles& titles);
  // singleStock: the stock a single line is evaluated for (the graph's), else 0.
  void showHitParadeResults(int dateIndex, const FormulaList& list, bool single,
                            int singleStock = 0);
  void runGraphAnalysis(Cp437View text, const FormulaTitles& titles, bool askPeriod);
  void computeCurves(int start, int end, const FormulaList& list);
  // True when the user asked to go back to the chart.
  bool showCurveValues(const CurveSet& set);

  bool runTemplateWindow(bool graph);
  // Index into the row's table, or -1.
  int chooseTemplate(const TemplateRow& row);
  bool editTemplateParameters(FormulaTemplate& t, Cp437View label);

  void runFormulaWindow(bool loadFirst, bool graph);
  void editFormula(bool graph);
  ErrorCode saveFormulaFile();
  void showFormulaError(ErrorCode parseCode, ErrorCode evaluationCode);

  CurrentFormula& currentFormula() { return current_; }
  TemplateTables& templates() { return templates_; }
  std::optional<Period>& rememberedPeriod() { return remembered_; }
  FormulaEvaluator& evaluator() { return evaluator_; }

 private:
  void formulaRun(bool graph, bool proposed, bool loadFirst);
  void takeStalePeriod();
  Period chartPeriod();
  bool ensurePortfolio();
  TemplateEnvironment templateEnvironment();
  Cp437String dateText(int index) const;
  bool askNumber(Cp437View prompt, double& value);
  void showStockChart(Cp437View line);
  void chartLoop(const CurveSet& set, int graphStock);
  std::optional<GraphicsDevice> askPrintDevice();

  CommandContext context_;
  StockStore& store_;
  StockFileCommands& stockFiles_;
  Portfolio& portfolio_;
  Memory& memory_;
  StoreFormulaSource source_;
  FormulaEvaluator evaluator_;
  TextPrinter* printer_ = nullptr;
  ChartCommands* charts_ = nullptr;
  Graphics* graphics_ = nullptr;
  PrintDialogs* printDialogs_ = nullptr;
  std::function<bool()> keyWaiting_;
  CurrentFormula current_;
  TemplateTables templates_;
  std::optional<Period> remembered_;
  int defaultStartDate_ = 0;
  int defaultEndDate_ = 0;
};

}  // namespace tv
