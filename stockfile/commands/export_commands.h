#pragma once
// Exporting quotes for a spreadsheet: the current stock from the quote list's " Exporter", or
// the stocks the user marks in "Exporter les actions". The user chooses the period and the
// format; the file is written by the export core, the same one tickervue-util uses.
#include <memory>

#include "commands/command_context.h"
#include "commands/command_table.h"
#include "export/stock_exporter.h"
#include "stockfile/store.h"

namespace tv {

class StockFileCommands;

inline constexpr int DIALOG_EXPORT_PROGRESS = 1019;
inline constexpr int DIALOG_EXPORT_STOCK = 1077;
inline constexpr int DIALOG_EXPORT_FORMAT = 1078;
inline constexpr int DIALOG_EXPORT_STOCKS = 1082;

class ExportCommands {
 public:
  ExportCommands(const CommandContext& context, StockStore& store, StockFileCommands& stockFiles);
  ExportCommands(const ExportCommands&) = delete;
  ExportCommands& operator=(const ExportCommands&) = delete;

  // "Exporter les actions".
  void bindCommands(CommandTable& table);
  void setCharset(NameCharset charset) { charset_ = charset; }

  // Several: the marked stocks of a list; otherwise the current stock.
  void exportStocksCommand(bool several);

 private:
  // Box 1078; false only when the chosen exporter could not be made (shown): the command stops.
  bool chooseFormat(std::unique_ptr<StockExporter>& exporter);
  bool makeExporter(ExportFormat format, std::unique_ptr<StockExporter>& exporter);
  void exportCurrentStock(std::unique_ptr<StockExporter>& exporter);
  void exportSeveralStocks(std::unique_ptr<StockExporter>& exporter);

  CommandContext context_;
  StockStore& store_;
  StockFileCommands& stockFiles_;
  NameCharset charset_ = NameCharset::CP437;
};

}  // namespace tv
