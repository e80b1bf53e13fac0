#pragma once
// "Lancer la réception" on the stock-file side: the open file's minitel command read again,
// the reception run (by the reception subsystem, handed in), then box 1017 when nothing came
// or dialog 1018 with the received lines and "Stocker cette réception ?"; on "Oui" the lines
// are stored (storeReceivedLines) under the progress box 1019, unknown stocks asked about
// with 1016, 1037 and 1038, every error in the error box.
#include <functional>
#include <vector>

#include "commands/command_context.h"
#include "platform/cp437.h"
#include "stockfile/received_quotes.h"
#include "stockfile/store.h"

namespace tv {

class StockFileCommands;

inline constexpr int DIALOG_UNKNOWN_STOCK = 1016;
inline constexpr int DIALOG_NOTHING_RECEIVED = 1017;
inline constexpr int DIALOG_RECEPTION_ENDED = 1018;
inline constexpr int DIALOG_UPDATE_PROGRESS = 1019;
inline constexpr int DIALOG_ADOPT_NAME = 1038;

// What a reception hands over: whether it got as far as the line, the two dates and the lines.
struct ReceptionResult {
  Cp437String pageDateText;
  Cp437String tradingDateText;
  std::vector<ReceivedLine> lines;
};
// Runs the reception with the stock file's command; false when it did not start.
using ReceptionRunner = std::function<bool(const CommandBlock& command, ReceptionResult& result)>;

class ReceivedQuoteCommands {
 public:
  ReceivedQuoteCommands(const CommandContext& context, StockStore& store, StockFileCommands& stockFiles);

  void storeReceivedQuotes(const ReceptionRunner& runReception);
  // From step 3 on: what a reception received, offered for storing.
  void offerReception(ReceptionResult received);
  // Dialog 1016, and "Modifier" through 1037 and 1038.
  UnknownStockAnswer askUnknownStock(Cp437View name);

  // Storing sets the chart period back to the last six months.
  void setChartPeriodReset(std::function<void()> reset) { chartPeriodReset_ = std::move(reset); }

 private:
  bool confirmStoring(const ReceptionResult& received);

  CommandContext context_;
  StockStore& store_;
  StockFileCommands& stockFiles_;
  std::function<void()> chartPeriodReset_;
};

}  // namespace tv
