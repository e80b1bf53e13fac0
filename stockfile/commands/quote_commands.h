#pragma once
// The commands on one stock's quotes: reading and changing them (F2 and "Changer un cours
// d'une action"), dividing them, deleting the stock, and the date picker and period dialog
// that these and the standard chart ask dates with.
//
// They work on the current stock of StockFileCommands, which they ask for first when there is
// none; a changed series reaches the file only through storeSeries, so a cancelled list leaves
// the file as it was.
#include <functional>
#include <optional>

#include "commands/command_context.h"
#include "commands/command_table.h"
#include "print/text_printer.h"
#include "platform/cp437.h"
#include "stockfile/store.h"
#include "tui/list_box.h"

namespace tv {

class StockFileCommands;

inline constexpr int DIALOG_DELETE_STOCK = 1011;
inline constexpr int DIALOG_READ_QUOTES = 1012;
inline constexpr int DIALOG_CHANGE_QUOTES = 1013;
inline constexpr int DIALOG_NEW_QUOTE = 1014;
inline constexpr int DIALOG_PICK_DATE = 1020;
inline constexpr int DIALOG_DIVIDE_QUOTES = 1032;
inline constexpr int DIALOG_CHOOSE_PERIOD = 1035;
inline constexpr int DIALOG_ENTER_DIVISOR = 1039;
inline constexpr int DIALOG_PICK_DATE_QUOTES = 1086;

struct Period {
  int start = 0;
  int end = 0;
};

// A line of the quote list: the date, " :" and the quote, "      ?" when there is none.
Cp437String quoteLine(DayNumber day, double quote);

class QuoteCommands {
 public:
  QuoteCommands(const CommandContext& context, StockStore& store, StockFileCommands& stockFiles);
  QuoteCommands(const QuoteCommands&) = delete;
  QuoteCommands& operator=(const QuoteCommands&) = delete;

  // F2, "Changer un cours d'une action", "Diviser les cours d'une action" and "Supprimer une
  // action du fichier".
  void bindCommands(CommandTable& table);

  // A date index from first to last, current highlighted; none on Esc or " Annuler". With
  // quotes, the current stock's series is loaded and shown beside the dates. jumpToEnd opens
  // the list on its last page.
  std::optional<int> pickDate(Cp437View title, int first, int last, int current, bool withQuotes,
                              bool jumpToEnd = false);
  // "Choix de la période": a period of at least two dates, or none.
  std::optional<Period> choosePeriod(int start, int end);

  void quoteListCommand(bool changeMode);
  // What " Imprimer" of the quote list prints on; without one the button does nothing.
  void setPrinter(TextPrinter* printer) { printer_ = printer; }
  // What " Exporter" of the quote list runs.
  void setExport(std::function<void()> exportStock) { export_ = std::move(exportStock); }
  void divideQuotesCommand();
  void deleteStockCommand();

 private:
  bool askNewQuote(double& quote, double current);
  bool askDivisor(double& divisor);
  void printQuotes(int stock, ListBox& list);

  CommandContext context_;
  StockStore& store_;
  StockFileCommands& stockFiles_;
  TextPrinter* printer_ = nullptr;
  std::function<void()> export_;
};

}  // namespace tv
