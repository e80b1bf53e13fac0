#include "formula/commands/formula_commands.h"

#include <algorithm>

#include "chart/chart_drawing.h"
#include "commands/command_codes.h"
#include "formula/hit_parade.h"
#include "messages/error_codes.h"
#include "platform/key_codes.h"
#include "stockfile/commands/stock_file_commands.h"
#include "stockfile/dates.h"
#include "stockfile/number_text.h"
#include "tui/errors.h"
#include "tui/list_box.h"

namespace tv {

using namespace tv::literals;

namespace {

constexpr int BUTTON_OK = 1;

// Dialog 1075.
constexpr int RESULT_HEADER = 10;
constexpr int RESULT_TITLES1 = 11;
constexpr int RESULT_TITLES2 = 13;
constexpr int RESULT_RULE = 14;
constexpr int RESULT_CHART = 2;
constexpr int RESULT_SORT = 3;
constexpr int RESULT_PRINT = 4;
constexpr int RESULT_STOP = 5;

// Dialog 1085.
constexpr int VALUES_CHART = 2;

// Dialogs 1074 and 1084.
constexpr int TEMPLATES_PERIOD_TEXT = 11;
constexpr int TEMPLATES_RUN = 1;
constexpr int TEMPLATES_FORMULA = 3;
constexpr int TEMPLATES_SELECT = 4;
constexpr int TEMPLATES_PERIOD = 5;

// Dialog 1083.
constexpr int CHOOSER_PROMPT = 10;
constexpr int CHOOSER_WIDTH = 26;

// Dialogs 1080 and 1088; the editors 1061 and 1087 keep their text in field 12 too.
constexpr int WINDOW_TEXT = 12;
constexpr int WINDOW_CHANGE = 3;
constexpr int WINDOW_SAVE = 4;
constexpr int WINDOW_RUN = 5;

// The parameter dialog and the number box, built at run time.
constexpr int PARAMETERS_DIALOG_ID = 1200;
constexpr int PARAMETERS_LABEL = 10;
constexpr int PARAMETERS_DESCRIPTION = 11;
constexpr int PARAMETERS_CANCEL = 2;
constexpr int PARAMETERS_FIRST = 3;
constexpr int NUMBER_DIALOG_ID = 1201;
constexpr int NUMBER_FIELD = 12;
constexpr int NUMBER_FIELD_WIDTH = 12;

const Cp437String ESC_TO_ABANDON = "Pour abandonner appuyer sur Echap (Esc)"_cp;
const Cp437String NO_STATUS;

// Result tables and template windows: the frame's columns, rows y1 + 4 to y2 - 3.
void placeWideList(ListBox& list, Dialog& dialog, const std::vector<Cp437String>* items) {
  initList(list, dialog.x1, dialog.y1 + 4, dialog.x2, dialog.y2 - 3, items);
  dialog.list = &list;
  setListPosition(list, 1, items->empty() ? 0 : 1);
}

int selectedLine(const ListBox& list) { return list.selected; }

// The width a parameter dialog needs for a description with these parameters.
int descriptionWidth(const FormulaTemplate& t, std::size_t descriptionLength) {
  int width = static_cast<int>(descriptionLength) + 2;
  for (int k = 0; k < t.parameterCount; ++k) {
    switch (parameterKind(t.parameters[k].kind).behaviour) {
      case ParameterBehaviour::START_DATE:
      case ParameterBehaviour::END_DATE:
      case ParameterBehaviour::DATE: width += 6; break;
      case ParameterBehaviour::NUMBER: width += 10; break;
      case ParameterBehaviour::STOCK: width += 18; break;
      case ParameterBehaviour::PORTFOLIO: width += 13; break;
      case ParameterBehaviour::NONE: break;
    }
  }
  return width;
}

Cp437String centred(Cp437View text, int width) {
  Cp437String line(static_cast<std::size_t>(std::max(0, (width - static_cast<int>(text.size())) / 2)), ' ');
  line += text;
  return line;
}

}  // namespace

FormulaCommands::FormulaCommands(const CommandContext& context, StockStore& store,
                                 StockFileCommands& stockFiles, Portfolio& portfolio,
                                 Memory& memory)
    : context_(context),
      store_(store),
      stockFiles_(stockFiles),
      portfolio_(portfolio),
      memory_(memory),
      source_(store),
      evaluator_(source_, &portfolio, &memory) {
  evaluator_.setStoreErrorReporter([this](ErrorCode error) { context_.errors.reportError(error); });
}

void FormulaCommands::bindCommands(CommandTable& table) {
  table.bind(cmd::PROPOSED_HIT_PARADES, [this] { formulaRun(false, true, false); });
  table.bind(cmd::FORMULATE_HIT_PARADE, [this] { formulaRun(false, false, false); });
  table.bind(cmd::LOAD_HIT_PARADE_FORMULA, [this] { formulaRun(false, false, true); });
  table.bind(cmd::PROPOSED_GRAPHS, [this] { formulaRun(true, true, false); });
  table.bind(cmd::FORMULATE_GRAPH, [this] { formulaRun(true, false, false); });
  table.bind(cmd::LOAD_GRAPH_FORMULA, [this] { formulaRun(true, false, true); });
}

void FormulaCommands::formulaRun(bool graph, bool proposed, bool loadFirst) {
  if (!stockFiles_.ensureStockFile()) return;
  if (proposed) {
    if (runTemplateWindow(graph)) runFormulaWindow(false, graph);
    return;
  }
  // The graph's formulas usually name no stock: one is chosen first, whatever the answer.
  if (graph && stockFiles_.currentStock() == 0) stockFiles_.selectStock(DIALOG_SELECT_STOCK, {});
  runFormulaWindow(loadFirst, graph);
}

// ---------------------------------------------------------------------------------------------
// Shared services

Cp437String FormulaCommands::dateText(int index) const { return dayToText(store_.date(index)); }

void FormulaCommands::takeStalePeriod() {
  if (!stockFiles_.formulaPeriodStale()) return;
  remembered_.reset();
  stockFiles_.clearFormulaPeriodStale();
}

Period FormulaCommands::chartPeriod() {
  if (charts_) return {charts_->settings().periodStart, charts_->settings().periodEnd};
  int end = store_.dateCount();
  return {sixMonthsBefore(source_, end), end};
}

bool FormulaCommands::ensurePortfolio() {
  if (portfolio_.portfolioLoaded()) return true;
  Cp437String name;
  bool create = false;
  if (context_.selector.selectFile(DIALOG_CHOOSE_PORTFOLIO, name, create, "PRF"_cp))
    context_.errors.reportIfError(portfolio_.loadPortfolio(name));
  return portfolio_.portfolioLoaded();
}

void FormulaCommands::showFormulaError(ErrorCode parseCode, ErrorCode evaluationCode) {
  Cp437String message = formulaErrorText(parseCode, evaluationCode);
  if (message.empty()) return;
  DialogEngine& dialogs = context_.dialogs;
  Dialog box;
  dialogs.buildDialog(DIALOG_FORMULA_ERROR, box);
  dialogs.setControlText(box, 12, centred(message, box.x2 - box.x1));
  context_.screen.flushKeys();
  dialogs.runMessageDialog(box);
  freeDialog(box);
}

TemplateEnvironment FormulaCommands::templateEnvironment() {
  TemplateEnvironment environment;
  environment.defaultStartDate = defaultStartDate_;
  environment.defaultEndDate = defaultEndDate_;
  environment.dateText = [this](int index) { return dateText(index); };
  int stock = stockFiles_.currentStock();
  if (stock > 0 && stock <= store_.stockCount()) {
    Cp437String name = store_.entry(stock).name;
    std::size_t end = name.find_last_not_of(' ');
    environment.currentStockName = end == Cp437String::npos ? Cp437String() : name.substr(0, end + 1);
  }
  environment.portfolioName = [this] {
    return ensurePortfolio() ? shortName(portfolio_.portfolioPath()) : Cp437String();
  };
  return environment;
}

// ---------------------------------------------------------------------------------------------
// Hit parade

void FormulaCommands::runHitParade(Cp437View text, const FormulaTitles& titles) {
  takeStalePeriod();
  evaluator_.clearRsiCache();  // the file may have changed since the last run
  evaluator_.evaluationDate = 0;
  FormulaList list;
  if (ErrorCode error = compileFormulaList(source_, text, titles, list, &memory_); error != OK) {
    showFormulaError(error, 0);
    return;
  }
  int date = 0;
  bool go = !list.flags.usesPortfolio || ensurePortfolio();
  if (go && list.flags.dependsOnDate) {
    std::optional<int> picked = store_.dateCount() < 1
                                    ? std::nullopt
                                    : stockFiles_.quotes().pickDate("Donner la date"_cp, 1,
                                                                    store_.dateCount(),
                                                                    store_.dateCount(), false);
    go = picked.has_value();
    if (go) date = *picked;
  }
  if (go) showHitParadeResults(date, list, !list.flags.dependsOnStock);
  evaluator_.freeFormulaList(list);
}

void FormulaCommands::showHitParadeResults(int dateIndex, const FormulaList& list, bool single,
                                           int singleStock) {
  if (list.entries.empty()) return;
  const int rememberedStock = stockFiles_.currentStock();
  DialogEngine& dialogs = context_.dialogs;
  Screen& screen = context_.screen;
  ListItems& items = context_.listItems;
  items.clearListItems();

  Dialog dialog;
  dialogs.buildDialog(DIALOG_HIT_PARADE_RESULTS, dialog);
  ListBox list_;
  placeWideList(list_, dialog, items.items());
  const HitParadeHeader header = hitParadeHeader(list, dateIndex, dateText(dateIndex));
  dialogs.setControlText(dialog, RESULT_HEADER, header.header);
  dialogs.setControlText(dialog, RESULT_TITLES1, header.titles1);
  dialogs.setControlText(dialog, RESULT_TITLES2, header.titles2);
  dialogs.setControlText(dialog, RESULT_RULE, hitParadeSortLine(header.columnCount, 0));
  for (int id : {BUTTON_OK, RESULT_CHART, RESULT_SORT, RESULT_PRINT})
    dialogs.enableControl(dialog, id, false);
  dialogs.focusControl(dialog, RESULT_STOP);
  dialogs.openDialog(dialog);
  const std::vector<Cell> hint = dialogs.hintLine();

  HitParadeProgress progress;
  progress.stockStarted = [&](Cp437View name) {
    screen.setHintExtra(name);
    screen.showHint(HINT_WAIT);
  };
  progress.stopRequested = [&] {
    if (keyWaiting_ && !keyWaiting_()) return false;
    int chosen = 0;
    return dialogs.pollDialog(dialog, chosen) && (chosen == RESULT_STOP || chosen < 0);
  };
  progress.lineAdded = [&](const Cp437String& line) {
    if (!items.addListItem(line)) return false;
    if (items.count() == 1) setListPosition(list_, 1, 1);
    drawList(screen, list_);
    return true;
  };
  const HitParadeResult result =
      evaluateHitParade(evaluator_, list, dateIndex, single, progress, &memory_, singleStock);
  dialogs.restoreHintLine(hint);

  if (result.error != OK) {
    showFormulaError(0, result.error);
  } else {
    if (result.outOfMemory) context_.errors.reportError(ERR_NO_MEMORY);
    dialogs.enableControl(dialog, BUTTON_OK, true);
    dialogs.enableControl(dialog, RESULT_PRINT, true);
    dialogs.enableControl(dialog, RESULT_CHART, charts_ != nullptr);
    dialogs.enableControl(dialog, RESULT_SORT, header.columnCount > 0);
    dialogs.enableControl(dialog, RESULT_STOP, false);
    dialogs.focusControl(dialog, BUTTON_OK);
    int sortColumn = 0;
    for (;;) {
      dialogs.setControlText(dialog, RESULT_RULE, hitParadeSortLine(header.columnCount, sortColumn));
      const int chosen = dialogs.runDialog(dialog);
      if (chosen == RESULT_SORT) {
        sortColumn = sortColumn >= header.columnCount ? 0 : sortColumn + 1;
        sortHitParadeLines(items.lines(), sortColumn);
        setListPosition(list_, 1, items.count() > 0 ? 1 : 0);
        drawList(screen, list_);
      } else if (chosen == RESULT_CHART) {
        if (list_.selected >= 1 && list_.selected <= items.count())
          showStockChart(items.item(list_.selected));
      } else if (chosen == RESULT_PRINT) {
        // Three header lines: the header, then both title lines over the one column.
        if (printer_)
          printer_->printColumns(items.lines(), header.header,
                                 header.titles1 + "\r\n"_cp + header.titles2, 1, items.count() + 1,
                                 1, 0);
      } else {
        break;
      }
    }
  }
  screen.setHintExtra({});
  dialogs.closeAndFreeDialog(dialog);
  items.clearListItems();
  stockFiles_.restoreCurrentStock(rememberedStock);
}

// ---------------------------------------------------------------------------------------------
// Graphical analysis

void FormulaCommands::runGraphAnalysis(Cp437View text, const FormulaTitles& titles, bool askPeriod) {
  takeStalePeriod();
  evaluator_.clearRsiCache();
  FormulaList list;
  if (ErrorCode error = compileFormulaList(source_, text, titles, list, &memory_); error != OK) {
    showFormulaError(error, 0);
    return;
  }
  int graphStock = 0;
  bool go = true;
  if (list.flags.dependsOnStock) {
    if (stockFiles_.currentStock() == 0) stockFiles_.selectStock(DIALOG_SELECT_STOCK, {});
    graphStock = stockFiles_.currentStock();
    go = graphStock != 0;
  }
  if (go && list.flags.usesPortfolio) go = ensurePortfolio();
  if (go && list.flags.dependsOnDate) {
    const bool had = remembered_.has_value();
    Period period = had ? *remembered_ : chartPeriod();
    if (askPeriod || !had) {
      std::optional<Period> chosen = stockFiles_.quotes().choosePeriod(period.start, period.end);
      go = chosen.has_value();
      if (go) {
        period = *chosen;
        remembered_ = period;
      }
    }
    if (go) computeCurves(period.start, period.end, list);
  } else if (go) {
    showHitParadeResults(0, list, true, graphStock);
  }
  evaluator_.freeFormulaList(list);
}

void FormulaCommands::computeCurves(int start, int end, const FormulaList& list) {
  DialogEngine& dialogs = context_.dialogs;
  Screen& screen = context_.screen;
  store_.releaseSeriesCache();
  const std::vector<Cell> hint = dialogs.hintLine();
  screen.showHelpPlain(&ESC_TO_ABANDON);
  CurveProgress progress;
  progress.dateStarted = [&](int d) {
    screen.setHintExtra(dateText(d));
    screen.showHint(HINT_WAIT);
  };
  // A waiting key is read, without waiting for one; only Esc abandons.
  progress.abandonRequested = [&] {
    if (keyWaiting_ && !keyWaiting_()) return false;
    return screen.getKey() == KEY_ESC;
  };
  CurveSet set;
  ErrorCode error = computeCurveValues(evaluator_, list, start, end, stockFiles_.currentStock(),
                                       progress, set, &memory_);
  screen.setHintExtra({});
  dialogs.restoreHintLine(hint);
  screen.showHelpPlain(&NO_STATUS);
  stockFiles_.releaseWorkingMemory();
  if (error == ERR_ABANDONED) return;
  if (error == ERR_NO_MEMORY) {
    context_.errors.reportError(ERR_NO_MEMORY);
    return;
  }
  if (error != OK) {
    showFormulaError(0, error);
    return;
  }
  chartLoop(set, stockFiles_.currentStock());
}

void FormulaCommands::showStockChart(Cp437View line) {
  if (!charts_) return;
  Cp437String name(line.substr(0, STOCK_NAME_LENGTH));
  name.resize(STOCK_NAME_LENGTH, ' ');
  const int stock = store_.findStockByName(name);
  if (stock <= 0) return;
  stockFiles_.restoreCurrentStock(stock);
  takeStalePeriod();
  const Period offered = remembered_ ? *remembered_ : chartPeriod();
  std::optional<Period> chosen = stockFiles_.quotes().choosePeriod(offered.start, offered.end);
  if (!chosen) return;
  remembered_ = *chosen;
  charts_->settings().periodStart = chosen->start;
  charts_->settings().periodEnd = chosen->end;
  charts_->updateChartMenuTexts();
  charts_->showChartCommand(true);
}

std::optional<GraphicsDevice> FormulaCommands::askPrintDevice() {
  // The printer choice of the standard chart (dialog 1042): a printer type chosen here holds
  // for the rest of the run there too, since both ask the one driver.
  stockFiles_.releaseWorkingMemory();
  DialogEngine& dialogs = context_.dialogs;
  Dialog dialog;
  dialogs.buildDialog(DIALOG_PRINT_CHART, dialog);
  dialogs.setControlText(dialog, PRINT_FIELD_PRINTER, printerTypeName(graphics_->printerType()));
  dialogs.openDialog(dialog);
  std::optional<GraphicsDevice> device;
  for (bool done = false; !done;) {
    switch (dialogs.runDialog(dialog)) {
      case PRINT_BUTTON_PRINTER: {
        const auto next = static_cast<std::uint8_t>((static_cast<int>(graphics_->printerType()) + 1) % 3);
        graphics_->setPrinterType(static_cast<PrinterType>(next));
        dialogs.setControlText(dialog, PRINT_FIELD_PRINTER, printerTypeName(graphics_->printerType()));
        break;
      }
      case PRINT_BUTTON_LARGE: device = GraphicsDevice::DEVICE_PRINT_LARGE; done = true; break;
      case PRINT_BUTTON_SMALL: device = GraphicsDevice::DEVICE_PRINT_SMALL; done = true; break;
      default: done = true; break;
    }
  }
  dialogs.closeAndFreeDialog(dialog);
  return device;
}

namespace {

// The chart's keys from the screen; the key the chart hands back (V, an extended key) is
// kept for the loop around it.
class CurveChartKeys final : public ChartKeys {
 public:
  explicit CurveChartKeys(Screen& screen) : screen_(screen) {}
  std::uint8_t waitKey() override {
    for (;;)
      if (KeyCode key = screen_.getKey(); key != KEY_NONE) return key;
  }
  void pushBack(std::uint8_t key) override { handedBack = key; }
  std::uint8_t handedBack = 0;

 private:
  Screen& screen_;
};

}  // namespace

void FormulaCommands::chartLoop(const CurveSet& set, int graphStock) {
  if (!charts_ || !graphics_ || !screenDevice(graphics_->adapter())) {
    // No chart on this display: the values stand in for it.
    showCurveValues(set);
    return;
  }
  std::optional<ChartSeries> series;
  if (context_.errors.reportIfError(chartSeriesOf(set, memory_, series))) return;
  ChartDescriptor& d = charts_->analysisChart();
  describeCurves(set, *series, graphStock > 0 && graphStock <= store_.stockCount()
                                   ? Cp437View(store_.entry(graphStock).name)
                                   : Cp437View(),
                 store_.dates(), d);
  Screen& screen = context_.screen;
  for (;;) {
    screen.mouseHide();
    graphics_->selectScreen();
    CurveChartKeys keys(screen);
    const ErrorCode e = drawPanelChart(*graphics_, d, &keys);
    context_.windows.repaintAll();
    screen.mouseShow();
    if (context_.errors.reportIfError(e)) break;
    if (keys.handedBack == KEY_F4) {
      if (std::optional<GraphicsDevice> device = askPrintDevice()) {
        graphics_->setDevice(*device);
        context_.errors.reportIfError(drawPanelChart(*graphics_, d, nullptr, printer_, printDialogs_));
        graphics_->selectScreen();
      }
      break;
    }
    if ((keys.handedBack == 'V' || keys.handedBack == 'v') && showCurveValues(set)) continue;
    break;
  }
  d.series = nullptr;
}

bool FormulaCommands::showCurveValues(const CurveSet& set) {
  DialogEngine& dialogs = context_.dialogs;
  std::vector<Cp437String> lines;
  for (int d = set.start; d <= set.end; ++d) {
    if (lines.size() >= static_cast<std::size_t>(MAX_LIST_ITEMS) ||
        memory_.maxAvail() < RESULT_LINE_LENGTH + 1) {
      context_.errors.reportError(ERR_NO_MEMORY);
      return true;
    }
    lines.push_back(curveValuesLine(set, d, dateText(d)));
  }
  Dialog dialog;
  dialogs.buildDialog(DIALOG_CURVE_VALUES, dialog);
  ListBox list;
  placeWideList(list, dialog, &lines);
  const std::array<Cp437String, 4> header = curveValuesHeader(set);
  dialogs.setControlText(dialog, 10, header[0]);
  dialogs.setControlText(dialog, 11, header[1]);
  dialogs.setControlText(dialog, 13, header[2]);
  dialogs.setControlText(dialog, 14, header[3]);
  dialogs.enableControl(dialog, VALUES_CHART, charts_ != nullptr && graphics_ != nullptr &&
                                                  screenDevice(graphics_->adapter()).has_value());
  dialogs.focusControl(dialog, BUTTON_OK);
  dialogs.openDialog(dialog);
  const int chosen = dialogs.runDialog(dialog);
  dialogs.closeAndFreeDialog(dialog);
  return chosen == VALUES_CHART;
}

// ---------------------------------------------------------------------------------------------
// Template windows

bool FormulaCommands::runTemplateWindow(bool graph) {
  current_.text.clear();
  current_.fileName.clear();
  current_.clearTitles();
  if (!remembered_ || stockFiles_.formulaPeriodStale()) {
    stockFiles_.clearFormulaPeriodStale();
    remembered_ = chartPeriod();
  }
  defaultStartDate_ = remembered_->start;
  defaultEndDate_ = remembered_->end;
  std::vector<TemplateRow> rows = templateRows(graph);
  if (graph && stockFiles_.currentStock() == 0 &&
      !stockFiles_.selectStock(DIALOG_SELECT_STOCK, {}))
    return false;

  DialogEngine& dialogs = context_.dialogs;
  std::vector<Cp437String> lines(rows.size());
  auto lineOf = [&](const TemplateRow& row) {
    Cp437String line = row.label;
    if (row.chosen >= 0) {
      const FormulaTemplate& t = templates_.table(row.table)[static_cast<std::size_t>(row.chosen)];
      line += expandTemplateText(t, t.description, false, templateEnvironment());
    }
    return line.substr(0, MAX_TITLE_LENGTH);
  };
  for (std::size_t r = 0; r < rows.size(); ++r) lines[r] = lineOf(rows[r]);
  auto periodText = [&] {
    return "du "_cp + dateText(remembered_->start) + " au "_cp + dateText(remembered_->end);
  };

  Dialog dialog;
  dialogs.buildDialog(graph ? DIALOG_GRAPH_TEMPLATES : DIALOG_HIT_PARADE_TEMPLATES, dialog);
  ListBox list;
  placeWideList(list, dialog, &lines);
  dialogs.setControlText(dialog, TEMPLATES_PERIOD_TEXT, periodText());
  dialogs.focusControl(dialog, TEMPLATES_SELECT);
  dialogs.openDialog(dialog);
  bool wantFormula = false;
  for (bool done = false; !done;) {
    const int chosen = dialogs.runDialog(dialog);
    switch (chosen) {
      case TEMPLATES_SELECT: {
        const int r = selectedLine(list) - 1;
        if (r < 0 || r >= static_cast<int>(rows.size())) break;
        TemplateRow& row = rows[static_cast<std::size_t>(r)];
        const int t = chooseTemplate(row);
        if (t >= 0) {
          row.chosen = t;
          expandTemplateRow(row, templates_.table(row.table)[static_cast<std::size_t>(t)],
                            templateEnvironment());
          lines[static_cast<std::size_t>(r)] = lineOf(row);
          drawList(context_.screen, list);
        }
        break;
      }
      case TEMPLATES_PERIOD:
        if (graph) {
          if (std::optional<Period> p = stockFiles_.quotes().choosePeriod(remembered_->start, remembered_->end)) {
            remembered_ = *p;
            dialogs.setControlText(dialog, TEMPLATES_PERIOD_TEXT, periodText());
          }
        }
        break;
      case TEMPLATES_RUN:
        buildTemplateFormula(rows, current_.text, current_.titles);
        if (graph) runGraphAnalysis(current_.text, current_.titles, false);
        else runHitParade(current_.text, current_.titles);
        break;
      case TEMPLATES_FORMULA:
        buildTemplateFormula(rows, current_.text, current_.titles);
        current_.kind = graph ? FormulaKind::GRAPH : FormulaKind::HIT_PARADE;
        wantFormula = true;
        done = true;
        break;
      default: done = true; break;
    }
  }
  dialogs.closeAndFreeDialog(dialog);
  return wantFormula;
}

int FormulaCommands::chooseTemplate(const TemplateRow& row) {
  DialogEngine& dialogs = context_.dialogs;
  std::vector<FormulaTemplate>& table = templates_.table(row.table);
  std::vector<Cp437String> captions;
  for (const FormulaTemplate& t : table)
    captions.push_back(expandTemplateText(t, t.caption, false, templateEnvironment()));
  Dialog dialog;
  dialogs.buildDialog(DIALOG_CHOOSE_TEMPLATE, dialog);
  ListBox list;
  initList(list, dialog.x1 + 1, dialog.y1, dialog.x1 + CHOOSER_WIDTH, dialog.y2, &captions);
  dialog.list = &list;
  setListPosition(list, 1, captions.empty() ? 0 : 1);
  dialogs.setControlText(dialog, CHOOSER_PROMPT, row.prompt);
  dialogs.focusControl(dialog, BUTTON_OK);
  dialogs.openDialog(dialog);
  int result = -1;
  while (dialogs.runDialog(dialog) == BUTTON_OK) {
    const int t = selectedLine(list) - 1;
    if (t < 0 || t >= static_cast<int>(table.size())) continue;
    if (editTemplateParameters(table[static_cast<std::size_t>(t)], row.label)) {
      result = t;
      break;
    }
  }
  dialogs.closeAndFreeDialog(dialog);
  return result;
}

bool FormulaCommands::editTemplateParameters(FormulaTemplate& t, Cp437View label) {
  if (t.parameterCount == 0) return true;
  const FormulaTemplate saved = t;
  for (int k = 0; k < t.parameterCount; ++k) {
    TemplateParameter& p = t.parameters[k];
    switch (parameterKind(p.kind).behaviour) {
      case ParameterBehaviour::START_DATE: p.value = defaultStartDate_; break;
      case ParameterBehaviour::END_DATE:
      case ParameterBehaviour::DATE: p.value = defaultEndDate_; break;
      default: break;
    }
  }
  DialogEngine& dialogs = context_.dialogs;
  auto description = [&] { return expandTemplateText(t, t.description, false, templateEnvironment()); };

  // Inner width: the buttons side by side, widened for the description; the extra columns
  // go to the gaps of the button row.
  std::vector<Cp437String> labels = {" Ok"_cp};
  for (int k = 0; k < t.parameterCount; ++k)
    labels.push_back(" "_cp + parameterKind(t.parameters[k].kind).buttonName);
  labels.push_back(" Annuler"_cp);
  int buttonsWidth = 0;
  for (const Cp437String& l : labels) buttonsWidth += static_cast<int>(l.size()) + 3;
  const int width = std::min(76, std::max({buttonsWidth, descriptionWidth(t, description().size()),
                                           static_cast<int>(label.size()) + 2}) + 2);
  const int x1 = (80 - (width + 2)) / 2 + 1;
  const int y1 = 8;
  Dialog dialog;
  initDialog(dialog, PARAMETERS_DIALOG_ID, static_cast<std::uint8_t>(x1), y1,
             static_cast<std::uint8_t>(x1 + width + 1), y1 + 8, 0);
  addControl(dialog, PARAMETERS_LABEL, 0, 0, static_cast<std::uint8_t>(width - 1), 2,
             ControlKind::CONTROL_TEXT, centred(label, width), std::nullopt, 0);
  addControl(dialog, PARAMETERS_DESCRIPTION, 0, 2, static_cast<std::uint8_t>(width - 1), 4,
             ControlKind::CONTROL_TEXT, description(), std::nullopt, 0);
  // Each button's first letter is its hot letter unless another button starts with it too.
  auto hotIndexOf = [&](std::size_t b) -> std::uint8_t {
    char letter = cp437Upper(labels[b][1]);
    for (std::size_t o = 0; o < labels.size(); ++o)
      if (o != b && cp437Upper(labels[o][1]) == letter) return 0;
    return 1;
  };
  const int gaps = static_cast<int>(labels.size()) + 1;
  const int extra = width - buttonsWidth;
  int x = 1 + extra / gaps;
  for (std::size_t b = 0; b < labels.size(); ++b) {
    const int id = b == 0 ? BUTTON_OK
                   : b + 1 == labels.size() ? PARAMETERS_CANCEL
                                            : PARAMETERS_FIRST + static_cast<int>(b) - 1;
    const int boxWidth = static_cast<int>(labels[b].size()) + 2;
    addControl(dialog, static_cast<std::int16_t>(id), static_cast<std::uint8_t>(x), 5,
               static_cast<std::uint8_t>(x + boxWidth), 7, ControlKind::CONTROL_BUTTON, labels[b],
               std::nullopt, hotIndexOf(b));
    x += boxWidth + 1 + extra / gaps + (static_cast<int>(b) < extra % gaps ? 1 : 0);
  }
  dialogs.focusControl(dialog, BUTTON_OK);
  dialogs.openDialog(dialog);
  bool accepted = false;
  for (bool done = false; !done;) {
    const int chosen = dialogs.runDialog(dialog);
    if (chosen == BUTTON_OK) {
      accepted = true;
      done = true;
      continue;
    }
    if (chosen < PARAMETERS_FIRST || chosen >= PARAMETERS_FIRST + t.parameterCount) {
      done = true;
      continue;
    }
    TemplateParameter& p = t.parameters[chosen - PARAMETERS_FIRST];
    const ParameterKind& kind = parameterKind(p.kind);
    const int last = store_.dateCount();
    switch (kind.behaviour) {
      case ParameterBehaviour::START_DATE:
        if (last < 1) break;
        if (auto d = stockFiles_.quotes().pickDate("Donner la date de début"_cp, 1, last,
                                                   std::max(1, defaultStartDate_), false)) {
          p.value = *d;
          defaultStartDate_ = *d;
        }
        break;
      case ParameterBehaviour::END_DATE:
        if (last < 1) break;
        if (auto d = stockFiles_.quotes().pickDate("Donner la date de fin"_cp, 1, last,
                                                   std::max(1, defaultEndDate_), false)) {
          p.value = *d;
          defaultEndDate_ = *d;
        }
        break;
      case ParameterBehaviour::DATE:
        if (last < 1) break;
        if (auto d = stockFiles_.quotes().pickDate("Donner la date"_cp, 1, last,
                                                   std::max(1, defaultEndDate_), false))
          p.value = *d;
        break;
      case ParameterBehaviour::NUMBER: askNumber(kind.prompt, p.value); break;
      case ParameterBehaviour::STOCK:
        if (stockFiles_.selectStock(DIALOG_SELECT_STOCK, {})) p.value = stockFiles_.currentStock();
        break;
      case ParameterBehaviour::PORTFOLIO: {
        Cp437String name;
        bool create = false;
        if (context_.selector.selectFile(DIALOG_CHOOSE_PORTFOLIO, name, create, "PRF"_cp))
          context_.errors.reportIfError(portfolio_.loadPortfolio(name));
        break;
      }
      case ParameterBehaviour::NONE: break;
    }
    dialogs.setControlText(dialog, PARAMETERS_DESCRIPTION, description());
  }
  dialogs.closeAndFreeDialog(dialog);
  if (!accepted) t = saved;
  return accepted;
}

bool FormulaCommands::askNumber(Cp437View prompt, double& value) {
  DialogEngine& dialogs = context_.dialogs;
  const int width = std::max(16, static_cast<int>(prompt.size()) + 4);
  const int x1 = (80 - (width + 2)) / 2 + 1;
  Dialog dialog;
  initDialog(dialog, NUMBER_DIALOG_ID, static_cast<std::uint8_t>(x1), 11,
             static_cast<std::uint8_t>(x1 + width + 1), 15, 0);
  dialog.title = Cp437String(prompt);
  const int fieldX = (width - NUMBER_FIELD_WIDTH) / 2;
  addControl(dialog, NUMBER_FIELD, static_cast<std::uint8_t>(fieldX), 1,
             static_cast<std::uint8_t>(fieldX + NUMBER_FIELD_WIDTH + 1), 3, ControlKind::CONTROL_EDIT,
             {}, std::nullopt, 0);
  dialogs.openDialog(dialog);
  const int chosen = dialogs.runDialog(dialog);
  const Control* field = DialogEngine::findControl(dialog, NUMBER_FIELD);
  const Cp437String typed = field ? field->text : Cp437String();
  dialogs.closeAndFreeDialog(dialog);
  if (chosen < 0) return false;
  std::optional<double> number = parseNumber(typed);
  if (!number) return false;
  value = *number;
  return true;
}

// ---------------------------------------------------------------------------------------------
// The formula window and editor

ErrorCode FormulaCommands::saveFormulaFile() {
  if (current_.text.empty()) return OK;
  Cp437String name;
  if (!context_.selector.askSaveName(name, formulaKindExtension(current_.kind))) return OK;
  current_.fileName = name;
  return writeFormulaFile(context_.files, name, current_);
}

void FormulaCommands::editFormula(bool graph) {
  DialogEngine& dialogs = context_.dialogs;
  for (;;) {
    Dialog dialog;
    dialogs.buildDialog(graph ? DIALOG_GRAPH_EDITOR : DIALOG_HIT_PARADE_EDITOR, dialog);
    dialogs.setControlText(dialog, WINDOW_TEXT, current_.text);
    dialogs.openDialog(dialog);
    const int chosen = dialogs.runDialog(dialog);
    const Control* field = DialogEngine::findControl(dialog, WINDOW_TEXT);
    const Cp437String typed = field ? field->text : Cp437String();
    dialogs.closeAndFreeDialog(dialog);
    if (chosen < 0) return;
    current_.text = cp437Upper(typed).substr(0, MAX_FORMULA_TEXT);
    current_.clearTitles();
    FormulaList list;
    const ErrorCode error = compileFormulaList(source_, current_.text, current_.titles, list, &memory_);
    evaluator_.freeFormulaList(list);
    if (error == OK) return;
    showFormulaError(error, 0);
  }
}

void FormulaCommands::runFormulaWindow(bool loadFirst, bool graph) {
  const FormulaKind kind = graph ? FormulaKind::GRAPH : FormulaKind::HIT_PARADE;
  if (kind != current_.kind) {
    current_.kind = kind;
    current_.text.clear();
    current_.clearTitles();
    current_.fileName.clear();
  }
  if (loadFirst) {
    Cp437String name;
    bool create = false;
    if (!context_.selector.selectFile(DIALOG_CHOOSE_FORMULA, name, create,
                                      formulaKindExtension(kind)))
      return;
    if (context_.errors.reportIfError(loadFormulaFile(context_.files, name, current_))) return;
    current_.fileName = name;
  }
  const Cp437String openedWith = current_.text;
  if (current_.text.empty()) {
    editFormula(graph);
    if (current_.text.empty()) return;
  }
  DialogEngine& dialogs = context_.dialogs;
  Dialog dialog;
  dialogs.buildDialog(graph ? DIALOG_GRAPH_WINDOW : DIALOG_HIT_PARADE_WINDOW, dialog);
  auto showTitle = [&] {
    dialog.title = current_.fileName.empty() ? Cp437String()
                                             : " "_cp + shortName(current_.fileName) + " "_cp;
  };
  showTitle();
  dialogs.setControlText(dialog, WINDOW_TEXT, current_.text);
  dialogs.focusControl(dialog, WINDOW_RUN);
  dialogs.openDialog(dialog);
  for (bool done = false; !done;) {
    switch (dialogs.runDialog(dialog)) {
      case BUTTON_OK: done = true; break;
      case WINDOW_CHANGE:
        editFormula(graph);
        dialogs.setControlText(dialog, WINDOW_TEXT, current_.text);
        if (current_.text != openedWith && !current_.fileName.empty()) {
          current_.fileName.clear();
          showTitle();
          dialogs.paintDialog(dialog);
        }
        break;
      case WINDOW_SAVE:
        context_.errors.reportIfError(saveFormulaFile());
        showTitle();
        dialogs.paintDialog(dialog);
        break;
      case WINDOW_RUN:
        if (graph) runGraphAnalysis(current_.text, current_.titles, true);
        else runHitParade(current_.text, current_.titles);
        break;
      default:  // " Annuler" or Esc
        current_.text = openedWith;
        current_.fileName.clear();
        done = true;
        break;
    }
  }
  dialogs.closeAndFreeDialog(dialog);
}

}  // namespace tv
