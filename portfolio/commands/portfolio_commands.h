#pragma once
// The portfolio's commands of the main screen: the portfolio panel (dialog 1067, below the
// stock-file panel, drawn only while a portfolio is loaded), loading (F5) and making a
// portfolio, the valuation listing, refreshing the quotes (F6), bringing a stock in,
// entering an operation (F7) and the journal (F8).
//
// Flow: each command first makes sure a portfolio is loaded (running F5 when none is), runs
// its dialogs over the menus and drives the portfolio core, which writes every change to the
// file at once; errors go to the error box. The listings come from portfolio/listings.h, each
// line tied to its entry, and print through the shell's TextPrinter.
#include <optional>

#include "commands/command_context.h"
#include "commands/command_table.h"
#include "platform/cp437.h"
#include "portfolio/listings.h"
#include "portfolio/portfolio.h"
#include "print/text_printer.h"
#include "stockfile/commands/stock_file_commands.h"
#include "stockfile/store.h"
#include "tui/dialog_panel.h"

namespace tv {

inline constexpr int DIALOG_OPERATION_KIND = 1049;
inline constexpr int DIALOG_STOCK_NAME = 1050;
inline constexpr int DIALOG_OPERATION_STOCK = 1053;
inline constexpr int DIALOG_OPERATION = 1055;
inline constexpr int DIALOG_OPERATION_AMOUNT = 1056;
inline constexpr int DIALOG_OPERATION_SHARES = 1057;
inline constexpr int DIALOG_OPERATION_DATE = 1058;
inline constexpr int DIALOG_JOURNAL = 1059;
inline constexpr int DIALOG_VALUATION = 1060;
inline constexpr int DIALOG_BAD_NUMBER = 1062;
inline constexpr int DIALOG_PORTFOLIO_FULL = 1063;
inline constexpr int DIALOG_REMOVE_STOCK = 1064;
inline constexpr int DIALOG_MANUAL_QUOTE = 1065;
inline constexpr int DIALOG_SOURCE_MISSING = 1066;
inline constexpr int DIALOG_PORTFOLIO_PANEL = 1067;
inline constexpr int DIALOG_STOCK_IN_FILE = 1068;
inline constexpr int DIALOG_SOURCES_FULL = 1069;
inline constexpr int DIALOG_ENTER_STOCK_QUOTE = 1070;
inline constexpr int DIALOG_DIVIDEND = 1071;

class PortfolioCommands {
 public:
  PortfolioCommands(const CommandContext& context, Portfolio& portfolio, StockStore& store,
                    StockFileCommands& stockFiles);
  PortfolioCommands(const PortfolioCommands&) = delete;
  PortfolioCommands& operator=(const PortfolioCommands&) = delete;

  // Codes 18, 19, 22 and F5 to F8.
  void bindCommands(CommandTable& table);
  // What " Imprimer" of the listings prints on; without one the buttons do nothing.
  void setPrinter(TextPrinter* printer) { printer_ = printer; }

  // Builds the panel and pushes it as a permanent window.
  void pushPortfolioPanel();
  DialogPanel& portfolioPanel() { return panel_; }

  // The default portfolio of the settings, opened at start; an error is shown.
  void loadStartPortfolio(Cp437View path);

  // "Charger un portefeuille" (F5) and "Fabriquer un portefeuille".
  void loadPortfolioCommand();
  void createPortfolioCommand();
  // "Lire le portefeuille".
  void showValuation();
  // "Actualiser les cours" (F6).
  void updatePortfolioQuotes();
  // "Introduire une action".
  void introduceStockCommand();
  // F7: the stock (0 when none was chosen), then the operation on it.
  int chooseOperationStock();
  void enterOperation(int entry);
  // F8.
  void showJournal();

  // Dialog 1065 for one stock: true when "Ok" gave it a new quote and date.
  bool manualQuoteUpdate(PortfolioStock& stock);

 private:
  // After every load: the panel names the file, or is blanked when none is loaded.
  void showLoaded(bool loaded);
  // Loads one when none is (F5); then the header. False, with any error shown, when there is
  // still nothing to work on.
  bool ensurePortfolio();
  std::optional<Cp437String> askText(int id, Cp437View initial);
  // Dialog 1058 prefilled with today: the day typed, or 0 after Esc or an invalid date (error
  // -11 shown; `repeat` asks again until a good one or Esc).
  DayNumber askDate(bool repeat);
  Cp437String portfolioShortName() const;

  CommandContext context_;
  Portfolio& portfolio_;
  StockStore& store_;
  StockFileCommands& stockFiles_;
  TextPrinter* printer_ = nullptr;
  DialogPanel panel_;
};

}  // namespace tv
