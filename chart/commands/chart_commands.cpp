#include "chart/commands/chart_commands.h"

#include "chart/chart_drawing.h"
#include "chart/signal.h"
#include "commands/command_codes.h"
#include "messages/error_codes.h"
#include "stockfile/number_text.h"

namespace tv {

using namespace tv::literals;

namespace {

Cp437String fieldText(Dialog& dialog) {
  for (const Control& control : dialog.controls)
    if (isEditField(control)) return control.text;
  return {};
}

// The chart's keys come from the keyboard; the one pushed back goes to the menu loop next.
class ScreenChartKeys final : public ChartKeys {
 public:
  explicit ScreenChartKeys(Screen& screen) : screen_(screen) {}
  std::uint8_t waitKey() override {
    for (;;)
      if (KeyCode key = screen_.getKey(); key != KEY_NONE) return key;
  }
  void pushBack(std::uint8_t key) override { screen_.pushBackKey(key); }

 private:
  Screen& screen_;
};

}  // namespace

Cp437String printerTypeName(PrinterType type) {
  switch (type) {
    case PrinterType::PRINTER_EPSON: return "Epson"_cp;
    case PrinterType::PRINTER_HP_LASER: return "HP laser"_cp;
    default: return "IBM"_cp;
  }
}

ChartCommands::ChartCommands(const CommandContext& context, StockStore& store, StockFileCommands& stockFiles,
                             MenuEngine& menus, Graphics& graphics, Memory& memory, TextPrinter& printer,
                             PrintDialogs& printDialogs)
    : context_(context),
      store_(store),
      stockFiles_(stockFiles),
      menus_(menus),
      graphics_(graphics),
      memory_(memory),
      printer_(printer),
      printDialogs_(printDialogs) {}

void ChartCommands::initChart(const BuiltInSettings& settings) {
  settings_ = ChartSettings{};
  standard_ = ChartDescriptor{};
  analysis_ = ChartDescriptor{};
  standard_.grid = analysis_.grid = settings.chartGrid;
}

void ChartCommands::bindCommands(CommandTable& table) {
  table.bind(cmd::SHOW_CHART, [this] { showChartCommand(true); });
  table.bind(cmd::PRINT_CHART, [this] { printChartCommand(); });
  table.bind(cmd::EXPORT_PCX, [this] { exportChartPcxCommand(); });
  table.bind(cmd::CHART_PERIOD, [this] { chartPeriodCommand(); });
  table.bind(cmd::FIRST_AVERAGE, [this] { setAverageCommand(1); });
  table.bind(cmd::SECOND_AVERAGE, [this] { setAverageCommand(2); });
  table.bind(cmd::CHART_SCALE, [this] { chartScaleCommand(); });
  stockFiles_.setChartPeriodReset([this] { resetChartPeriod(); });
  stockFiles_.setChartScaleReset([this] {
    standard_.autoScale = true;
    updateChartMenuTexts();
  });
}

void ChartCommands::resetChartPeriod() {
  tv::resetChartPeriod(settings_, store_.dates());
  updateChartMenuTexts();
}

void ChartCommands::updateChartMenuTexts() {
  menus_.setMenuItem(CHART_MENU_NUMBER, PERIOD_ITEM, periodItemText(settings_, store_.dates()), 1, true);
  menus_.setMenuItem(CHART_MENU_NUMBER, FIRST_AVERAGE_ITEM, averageItemText(1, settings_.firstAverage), 1, true);
  menus_.setMenuItem(CHART_MENU_NUMBER, SECOND_AVERAGE_ITEM, averageItemText(2, settings_.secondAverage), 2, true);
  menus_.setMenuItem(CHART_MENU_NUMBER, SCALE_ITEM, scaleItemText(standard_), 1, true);
}

bool ChartCommands::haveStockWithDates() {
  if (!stockFiles_.ensureStock()) return false;
  if (store_.dateCount() < 1) {
    context_.errors.reportError(ERR_NO_QUOTES_IN_PERIOD);
    return false;
  }
  // A period from another file, or none yet: the last six months of this one.
  if (settings_.periodStart < 1 || settings_.periodEnd > store_.dateCount() ||
      settings_.periodStart > settings_.periodEnd)
    resetChartPeriod();
  return true;
}

std::optional<ChartSeries> ChartCommands::loadStandardSeries() {
  if (context_.errors.reportIfError(store_.loadSeries(stockFiles_.currentStock()))) return std::nullopt;
  std::optional<ChartSeries> series;
  ErrorCode e = buildStandardSeries(*store_.currentSeries(), memory_, settings_.periodStart, settings_.periodEnd,
                                    settings_.firstAverage, settings_.secondAverage, series);
  if (context_.errors.reportIfError(e)) return std::nullopt;
  return series;
}

void ChartCommands::prepareDescriptor(const ChartSeries& series, bool withSignal) {
  standard_.signalText.clear();
  standard_.series = &series;
  standard_.dates = &store_.dates();
  standard_.title = store_.currentSeries()->name;
  if (standard_.autoScale)
    if (auto range = seriesRange(series)) {
      standard_.scaleHigh = range->high;
      standard_.scaleLow = range->low;
    }
  if (withSignal)
    standard_.signalText = computeSignal(series, settings_.firstAverage, settings_.secondAverage, store_.dates());
  standard_.legends = {"Cours"_cp, {}, {}};
  if (settings_.firstAverage) standard_.legends[1] = averageLegend(settings_.firstAverage);
  if (settings_.secondAverage) standard_.legends[2] = averageLegend(settings_.secondAverage);
}

void ChartCommands::showChartCommand(bool withPrintKey) {
  if (!screenDevice(graphics_.adapter())) {
    context_.errors.reportError(ERR_NO_GRAPHICS);
    return;
  }
  if (!haveStockWithDates()) return;
  std::optional<ChartSeries> series = loadStandardSeries();
  if (!series) return;
  context_.screen.mouseHide();
  prepareDescriptor(*series, true);
  graphics_.selectScreen();
  ScreenChartKeys keys(context_.screen);
  ErrorCode e = drawStandardChart(graphics_, standard_, &keys, withPrintKey);
  standard_.series = nullptr;
  series.reset();
  context_.windows.repaintAll();
  context_.screen.mouseShow();
  context_.errors.reportIfError(e);
}

std::optional<GraphicsDevice> ChartCommands::askPrintDevice() {
  stockFiles_.releaseWorkingMemory();
  DialogEngine& dialogs = context_.dialogs;
  Dialog dialog;
  dialogs.buildDialog(DIALOG_PRINT_CHART, dialog);
  dialogs.setControlText(dialog, PRINT_FIELD_PRINTER, printerTypeName(graphics_.printerType()));
  dialogs.openDialog(dialog);
  std::optional<GraphicsDevice> device;
  for (bool done = false; !done;) {
    switch (dialogs.runDialog(dialog)) {
      case PRINT_BUTTON_PRINTER: {
        // For the rest of the run.
        const auto next = static_cast<std::uint8_t>((static_cast<int>(graphics_.printerType()) + 1) % 3);
        graphics_.setPrinterType(static_cast<PrinterType>(next));
        dialogs.setControlText(dialog, PRINT_FIELD_PRINTER, printerTypeName(graphics_.printerType()));
        break;
      }
      case PRINT_BUTTON_LARGE:
        device = GraphicsDevice::DEVICE_PRINT_LARGE;
        done = true;
        break;
      case PRINT_BUTTON_SMALL:
        device = GraphicsDevice::DEVICE_PRINT_SMALL;
        done = true;
        break;
      default: done = true; break;  // " Annuler" or Esc
    }
  }
  dialogs.closeAndFreeDialog(dialog);
  return device;
}

void ChartCommands::printChartCommand() {
  if (!haveStockWithDates()) return;
  std::optional<GraphicsDevice> device = askPrintDevice();
  if (!device) return;
  std::optional<ChartSeries> series = loadStandardSeries();
  if (series) {
    prepareDescriptor(*series, false);
    graphics_.setDevice(*device);
    ErrorCode e = drawStandardChart(graphics_, standard_, nullptr, false, &printer_, &printDialogs_);
    standard_.series = nullptr;
    series.reset();
    context_.errors.reportIfError(e);
  }
  graphics_.selectScreen();
}

void ChartCommands::exportChartPcxCommand() {
  if (!haveStockWithDates()) return;
  Cp437String name;
  if (!context_.selector.askSaveName(name, "PCX"_cp)) return;
  stockFiles_.releaseWorkingMemory();
  graphics_.setDevice(GraphicsDevice::DEVICE_PCX);
  if (std::optional<ChartSeries> series = loadStandardSeries()) {
    prepareDescriptor(*series, false);
    ErrorCode e = drawStandardChart(graphics_, standard_, nullptr, false);
    standard_.series = nullptr;
    series.reset();
    if (!context_.errors.reportIfError(e)) context_.errors.reportIfError(graphics_.exportPcx(context_.files, name));
  }
  graphics_.takeBandBitmap();  // whatever the export left
  graphics_.selectScreen();
}

void ChartCommands::chartPeriodCommand() {
  if (!stockFiles_.ensureStockFile()) return;
  if (store_.dateCount() < 1) {
    context_.errors.reportError(ERR_NO_QUOTES_IN_PERIOD);
    return;
  }
  if (settings_.periodStart < 1 || settings_.periodEnd > store_.dateCount()) tv::resetChartPeriod(settings_, store_.dates());
  if (auto period = stockFiles_.quotes().choosePeriod(settings_.periodStart, settings_.periodEnd)) {
    settings_.periodStart = period->start;
    settings_.periodEnd = period->end;
  }
  updateChartMenuTexts();
}

void ChartCommands::setAverageCommand(int which) {
  DialogEngine& dialogs = context_.dialogs;
  Dialog box;
  dialogs.buildDialog(DIALOG_ENTER_AVERAGE, box);
  dialogs.openDialog(box);
  const int answer = dialogs.runDialog(box);
  const Cp437String typed = fieldText(box);
  dialogs.closeAndFreeDialog(box);
  if (answer < 0) return;
  const int length = averageFromText(typed);
  if (which == 1)
    settings_.setAverages(length, settings_.secondAverage);
  else
    settings_.setAverages(settings_.firstAverage, length);
  updateChartMenuTexts();
}

std::optional<double> ChartCommands::askQuote() {
  DialogEngine& dialogs = context_.dialogs;
  Dialog box;
  dialogs.buildDialog(DIALOG_ENTER_QUOTE, box);
  dialogs.openDialog(box);
  const int answer = dialogs.runDialog(box);
  const Cp437String typed = fieldText(box);
  dialogs.closeAndFreeDialog(box);
  if (answer < 0) return std::nullopt;
  return parseNumber(typed).value_or(0);
}

void ChartCommands::chartScaleCommand() {
  if (!haveStockWithDates()) return;
  std::optional<ChartSeries> series = loadStandardSeries();
  if (!series) return;
  double high = standard_.scaleHigh, low = standard_.scaleLow;
  if (standard_.autoScale) {
    auto range = seriesRange(*series);
    if (!range) {
      context_.errors.reportError(ERR_NO_QUOTES_IN_PERIOD);
      updateChartMenuTexts();
      return;
    }
    high = range->high;
    low = range->low;
  }
  DialogEngine& dialogs = context_.dialogs;
  Dialog dialog;
  dialogs.buildDialog(DIALOG_CHART_SCALE, dialog);
  const auto showBounds = [&] {
    dialogs.setControlText(dialog, SCALE_FIELD_HIGH, formatNumber(high, 8, 1));
    dialogs.setControlText(dialog, SCALE_FIELD_LOW, formatNumber(low, 8, 1));
  };
  showBounds();
  dialogs.openDialog(dialog);
  bool fixed = false;
  for (bool done = false; !done;) {
    const int answer = dialogs.runDialog(dialog);
    switch (answer) {
      case SCALE_BUTTON_MINI:
      case SCALE_BUTTON_MAXI:
        if (auto quote = askQuote()) {
          (answer == SCALE_BUTTON_MINI ? low : high) = *quote;
          fixed = true;
        }
        break;
      case SCALE_BUTTON_AUTO:
        if (auto range = seriesRange(*series)) {
          high = range->high;
          low = range->low;
        }
        fixed = false;
        break;
      case SCALE_BUTTON_OK:
        standard_.scaleHigh = high;
        standard_.scaleLow = low;
        standard_.autoScale = !fixed;
        done = true;
        break;
      default: done = true; break;  // " Annuler" or Esc
    }
    if (!done) {
      if (low > high) std::swap(low, high);
      showBounds();
      dialogs.focusControl(dialog, SCALE_BUTTON_OK);
    }
  }
  dialogs.closeAndFreeDialog(dialog);
  series.reset();
  updateChartMenuTexts();
}

}  // namespace tv
