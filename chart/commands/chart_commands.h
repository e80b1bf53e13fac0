#pragma once
// The commands of the menu "Visualiser un graphique standard... ": the chart on the screen
// (F3), its period, the two moving averages, the scale, printing it (F4) and exporting it as
// a PCX file; and the texts of menu 1 that show the current choices.
//
// Flow: each command makes sure a stock file and a stock are there (StockFileCommands),
// loads the stock's quotes, builds the standard series over the chart period, fills the
// descriptor and draws through the graphics driver on the screen, the printer or the PCX
// bitmap; the series is freed and the screen goes back to text mode and is repainted.
#include <optional>

#include "chart/chart_settings.h"
#include "chart/series.h"
#include "commands/command_context.h"
#include "commands/command_table.h"
#include "graphics/graphics.h"
#include "platform/memory.h"
#include "platform/settings.h"
#include "print/text_printer.h"
#include "stockfile/commands/stock_file_commands.h"
#include "stockfile/store.h"
#include "tui/menu.h"

namespace tv {

inline constexpr int DIALOG_ENTER_AVERAGE = 1021;
inline constexpr int DIALOG_PRINT_CHART = 1042;
inline constexpr int DIALOG_CHART_SCALE = 1044;
inline constexpr int DIALOG_ENTER_QUOTE = 1045;
inline constexpr int CHART_MENU_NUMBER = 1;

// Dialog 1044's fields and buttons.
inline constexpr int SCALE_FIELD_HIGH = 10;
inline constexpr int SCALE_FIELD_LOW = 11;
inline constexpr int SCALE_BUTTON_OK = 1;
inline constexpr int SCALE_BUTTON_MINI = 2;
inline constexpr int SCALE_BUTTON_MAXI = 3;
inline constexpr int SCALE_BUTTON_AUTO = 4;
inline constexpr int SCALE_BUTTON_CANCEL = 9;
// Dialog 1042's printer field and buttons.
inline constexpr int PRINT_FIELD_PRINTER = 20;
inline constexpr int PRINT_BUTTON_SMALL = 1;
inline constexpr int PRINT_BUTTON_LARGE = 2;
inline constexpr int PRINT_BUTTON_PRINTER = 3;
inline constexpr int PRINT_BUTTON_CANCEL = 4;

// "IBM", "Epson", "HP laser".
Cp437String printerTypeName(PrinterType type);

class ChartCommands {
 public:
  ChartCommands(const CommandContext& context, StockStore& store, StockFileCommands& stockFiles, MenuEngine& menus,
                Graphics& graphics, Memory& memory, TextPrinter& printer, PrintDialogs& printDialogs);
  ChartCommands(const ChartCommands&) = delete;
  ChartCommands& operator=(const ChartCommands&) = delete;

  // Start-up: averages 50 and "sans", both descriptors automatic with the settings' grid.
  void initChart(const BuiltInSettings& settings);
  // F3, F4, codes 4, 8, 12, 23 and 129; the period reset on every opening of a stock file and
  // the scale back to automatic on every choice of stock.
  void bindCommands(CommandTable& table);

  void showChartCommand(bool withPrintKey);
  void printChartCommand();
  void exportChartPcxCommand();
  void chartPeriodCommand();
  void setAverageCommand(int which);
  void chartScaleCommand();
  void resetChartPeriod();
  void updateChartMenuTexts();

  ChartSettings& settings() { return settings_; }
  ChartDescriptor& standardChart() { return standard_; }
  ChartDescriptor& analysisChart() { return analysis_; }

 private:
  // The current stock's standard series over the chart period, its loading and building
  // errors shown; none when a step failed.
  std::optional<ChartSeries> loadStandardSeries();
  void prepareDescriptor(const ChartSeries& series, bool withSignal);
  // Dialog 1042: the device chosen, or none when cancelled.
  std::optional<GraphicsDevice> askPrintDevice();
  std::optional<double> askQuote();
  bool haveStockWithDates();

  CommandContext context_;
  StockStore& store_;
  StockFileCommands& stockFiles_;
  MenuEngine& menus_;
  Graphics& graphics_;
  Memory& memory_;
  TextPrinter& printer_;
  PrintDialogs& printDialogs_;
  ChartSettings settings_;
  ChartDescriptor standard_;
  ChartDescriptor analysis_;
};

}  // namespace tv
