#pragma once
// The commands on the stock list of the open file: merging a stock's quotes with those of the
// stock that corresponds to it, and showing (and printing) the names of the stocks.
#include "commands/command_context.h"
#include "commands/command_table.h"
#include "print/text_printer.h"
#include "stockfile/store.h"

namespace tv {

class StockFileCommands;

inline constexpr int DIALOG_LIST_STOCKS = 1046;
inline constexpr int DIALOG_CHECK_MERGE = 1079;

class StockListCommands {
 public:
  StockListCommands(const CommandContext& context, StockStore& store, StockFileCommands& stockFiles);
  StockListCommands(const StockListCommands&) = delete;
  StockListCommands& operator=(const StockListCommands&) = delete;

  // "Réunir les cours d'une action" and "Afficher les noms des actions".
  void bindCommands(CommandTable& table);

  // The current stock's missing quotes taken from the stock picked in dialog 1037; the
  // current stock stays the same.
  void mergeQuotesCommand();
  void listStocksCommand();
  // What " Imprimer" of the name list prints on; without one the button does nothing.
  void setPrinter(TextPrinter* printer) { printer_ = printer; }

 private:
  bool confirmMerge(int into, int from);
  void mergeInto(int into, int from);

  CommandContext context_;
  StockStore& store_;
  StockFileCommands& stockFiles_;
  TextPrinter* printer_ = nullptr;
};

}  // namespace tv
