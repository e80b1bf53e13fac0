#pragma once
// The stock-file commands of the main screen: opening a stock file (F9), creating one,
// selecting the current stock (F10), the stock-file panel at the top right of the screen, and
// releasing the working memory before memory-hungry work.
//
// Flow: a command runs its dialogs modally over the menus, drives the store, shows every
// error through the error box and returns; the panel is rewritten from the store after each
// change of file or stock. This object holds the shell state the rest of the program reads:
// whether a stock file is open, its name, and the selected stock.
#include <functional>

#include "commands/command_context.h"
#include "commands/command_table.h"
#include "platform/cp437.h"
#include "platform/error_code.h"
#include "stockfile/commands/minitel_commands.h"
#include "stockfile/commands/export_commands.h"
#include "stockfile/commands/quote_commands.h"
#include "stockfile/commands/received_quote_commands.h"
#include "stockfile/commands/stock_list_commands.h"
#include "stockfile/store.h"
#include "tui/dialog.h"
#include "tui/dialog_panel.h"
#include "tui/list_box.h"

namespace tv {

// Dialog ids used here.
inline constexpr int DIALOG_CHOOSE_STOCK_FILE = 1001;
inline constexpr int DIALOG_ENTER_QUOTE_COUNT = 1005;
inline constexpr int DIALOG_BAD_QUOTE_COUNT = 1006;
inline constexpr int DIALOG_CREATE_STOCK_FILE = 1007;
inline constexpr int DIALOG_STOCK_FILE_PANEL = 1008;
inline constexpr int DIALOG_SELECT_STOCK = 1009;
inline constexpr int DIALOG_FIRST_LETTERS = 1010;
inline constexpr int DIALOG_CHECK_LAST_QUOTES = 1033;
inline constexpr int DIALOG_CHOOSE_COMMAND = 1036;
inline constexpr int DIALOG_MATCH_STOCK = 1037;
inline constexpr int DIALOG_NO_STOCK = 1073;

class StockFileCommands {
 public:
  StockFileCommands(const CommandContext& context, StockStore& store);
  StockFileCommands(const StockFileCommands&) = delete;
  StockFileCommands& operator=(const StockFileCommands&) = delete;

  // Start-up: no file, no stock, list at line 1; shows box 1033 from the store's notice.
  void initStockFileCommands();
  // "Créer un fichier d'actions", F9 and F10, and the quote commands.
  void bindCommands(CommandTable& table);

  // Builds the permanent panel (dialog 1008) and pushes it, drawn only while a stock file is
  // open; builds the retained "no stock" box (1073).
  void pushStockFilePanel();
  DialogPanel& stockFilePanel() { return panel_; }

  // Opens path as the current stock file; the store's error, already shown, or 0.
  ErrorCode useStockFile(Cp437View path);
  // "Charger un fichier d'actions" (F9).
  void loadStockFileCommand();
  // "Créer un fichier d'actions", the name field filled when initialName is not empty. True
  // when the user confirmed with "Ok": the file made is then open, or its error was shown.
  bool createStockFileDialog(Cp437View initialName);
  // "Sélectionner une action" (F10) with dialog 1009, or dialog 1037 for the stock matching
  // name; true when a stock was chosen (it is then currentStock()).
  bool selectStock(int dialogId, Cp437View name);
  void refreshStockFilePanel();
  // Drops the store's series cache and the portfolio's buffers (read again on demand).
  void releaseWorkingMemory();

  // What commands that need a file or a stock run first; false when still none.
  bool ensureStockFile();
  bool ensureStock();
  // After a deletion was asked: no stock is current any more; deleted counts one more entry.
  void forgetCurrentStock(bool deleted);
  // After a command picked another stock for a while: stock is the current one again.
  void restoreCurrentStock(int stock);
  // A minitel command file chosen with dialog 1036 and read into the store's command block;
  // shortName is its short name, or empty when none was read (a read error is shown).
  bool chooseCommandFile(Cp437String& shortName);

  // The date picker and period dialog live there, for the chart too.
  QuoteCommands& quotes() { return quotes_; }
  StockListCommands& stockList() { return stockList_; }
  MinitelCommands& minitel() { return minitel_; }
  ExportCommands& exports() { return exports_; }
  // Storing a reception; the reception itself is handed in by its subsystem.
  ReceivedQuoteCommands& received() { return received_; }

  bool stockFileOpen() const { return stockFileOpen_; }
  const Cp437String& currentStockFileName() const { return currentStockFileName_; }
  int currentStock() const { return currentStock_; }
  int deletedStockCount() const { return deletedStockCount_; }
  int stockListTop() const { return listTop_; }
  int stockListSelected() const { return listSelected_; }
  bool formulaPeriodStale() const { return formulaPeriodStale_; }
  void clearFormulaPeriodStale() { formulaPeriodStale_ = false; }

  // Hooks for the parts that sit around these commands.
  void setPortfolioRelease(std::function<void()> release) { portfolioRelease_ = std::move(release); }
  // Opening a file, and storing a reception, set the chart period back to the last six months.
  void setChartPeriodReset(std::function<void()> reset) {
    received_.setChartPeriodReset(reset);
    chartPeriodReset_ = std::move(reset);
  }
  // Selecting a stock sets the chart scale back to automatic (and its menu text).
  void setChartScaleReset(std::function<void()> reset) { chartScaleReset_ = std::move(reset); }

 private:
  bool askQuoteCount(int& count);
  void fillStockList(std::vector<int>& stockOfLine);
  void moveToFirstLetters(ListBox& list, const std::vector<int>& stockOfLine);

  CommandContext context_;
  StockStore& store_;
  DialogPanel panel_;
  Dialog noStockBox_;
  bool stockFileOpen_ = false;
  Cp437String currentStockFileName_;
  int currentStock_ = 0;
  int deletedStockCount_ = 0;
  int listTop_ = 1;
  int listSelected_ = 1;
  bool formulaPeriodStale_ = false;
  std::function<void()> portfolioRelease_;
  std::function<void()> chartPeriodReset_;
  std::function<void()> chartScaleReset_;
  QuoteCommands quotes_;
  StockListCommands stockList_;
  MinitelCommands minitel_;
  ExportCommands exports_;
  ReceivedQuoteCommands received_;
};

}  // namespace tv
