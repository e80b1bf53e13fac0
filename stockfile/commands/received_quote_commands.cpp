#include "stockfile/commands/received_quote_commands.h"

#include "stockfile/commands/stock_file_commands.h"
#include "tui/errors.h"
#include "tui/list_box.h"

namespace tv {

namespace {

constexpr int UNKNOWN_NAME = 20;
constexpr int UNKNOWN_ADD = 1;
constexpr int UNKNOWN_CHANGE = 2;

constexpr int ENDED_TRADING_DATE = 10;
constexpr int ENDED_PAGE_DATE = 11;
constexpr int ENDED_YES = 1;
constexpr int LIST_WIDTH = 47;

constexpr int ADOPT_FILE_NAME = 20;
constexpr int ADOPT_RECEIVED_NAME = 21;
constexpr int ADOPT_YES = 1;
constexpr int ADOPT_NO = 2;

constexpr int PROGRESS_BAR = 1;

// The storing's questions and errors, on the screen.
class DialogQuestions final : public ReceptionQuestions {
 public:
  DialogQuestions(ReceivedQuoteCommands& commands, const CommandContext& context, Dialog& progress)
      : commands_(commands), context_(context), progress_(progress) {}
  UnknownStockAnswer askUnknownStock(Cp437View name) override { return commands_.askUnknownStock(name); }
  void showError(ErrorCode error) override { context_.errors.reportError(error); }
  void progress(int done, int total) override {
    context_.dialogs.showProgress(progress_, PROGRESS_BAR, done, total);
  }

 private:
  ReceivedQuoteCommands& commands_;
  const CommandContext& context_;
  Dialog& progress_;
};

}  // namespace

ReceivedQuoteCommands::ReceivedQuoteCommands(const CommandContext& context, StockStore& store,
                                             StockFileCommands& stockFiles)
    : context_(context), store_(store), stockFiles_(stockFiles) {}

void ReceivedQuoteCommands::storeReceivedQuotes(const ReceptionRunner& runReception) {
  if (!stockFiles_.ensureStockFile()) return;
  if (context_.errors.reportIfError(store_.reloadCommandBlock())) return;
  stockFiles_.releaseWorkingMemory();
  ReceptionResult received;
  if (!runReception || !runReception(store_.commandBlock(), received)) return;
  offerReception(std::move(received));
}

void ReceivedQuoteCommands::offerReception(ReceptionResult received) {
  DialogEngine& dialogs = context_.dialogs;
  if (received.lines.empty()) {
    dialogs.messageBox(DIALOG_NOTHING_RECEIVED);
    return;
  }
  context_.errors.setErrorCount(0);
  if (!confirmStoring(received)) return;

  Dialog progress;
  dialogs.buildDialog(DIALOG_UPDATE_PROGRESS, progress);
  dialogs.enableControl(progress, PROGRESS_BAR, false);
  dialogs.openDialog(progress);
  dialogs.showProgress(progress, PROGRESS_BAR, 0, store_.stockCount() > 0 ? store_.stockCount()
                                                                          : static_cast<int>(received.lines.size()));
  DialogQuestions questions(*this, context_, progress);
  ErrorCode e = storeReceivedLines(store_, std::move(received.lines), received.tradingDateText,
                                   received.pageDateText, questions);
  if (e == OK && chartPeriodReset_) chartPeriodReset_();
  stockFiles_.refreshStockFilePanel();
  dialogs.closeAndFreeDialog(progress);
}

bool ReceivedQuoteCommands::confirmStoring(const ReceptionResult& received) {
  DialogEngine& dialogs = context_.dialogs;
  ListItems& items = context_.listItems;
  items.clearListItems();
  for (const ReceivedLine& line : received.lines)
    if (!items.addListItem(line.text)) break;
  Dialog dialog;
  dialogs.buildDialog(DIALOG_RECEPTION_ENDED, dialog);
  dialogs.setControlText(dialog, ENDED_TRADING_DATE, received.tradingDateText);
  dialogs.setControlText(dialog, ENDED_PAGE_DATE, received.pageDateText);
  ListBox list;
  initList(list, dialog.x1 + 1, dialog.y1 + 2, dialog.x1 + LIST_WIDTH, dialog.y2, items.items());
  dialog.list = &list;
  setListPosition(list, 1, items.count() > 0 ? 1 : 0);
  dialogs.focusControl(dialog, ENDED_YES);
  dialogs.openDialog(dialog);
  const int answer = dialogs.runDialog(dialog);
  dialogs.closeAndFreeDialog(dialog);
  items.clearListItems();
  return answer == ENDED_YES;
}

UnknownStockAnswer ReceivedQuoteCommands::askUnknownStock(Cp437View name) {
  DialogEngine& dialogs = context_.dialogs;
  for (;;) {
    Dialog box;
    dialogs.buildDialog(DIALOG_UNKNOWN_STOCK, box);
    dialogs.setControlText(box, UNKNOWN_NAME, name);
    dialogs.openDialog(box);
    const int answer = dialogs.runDialog(box);
    dialogs.closeAndFreeDialog(box);
    if (answer == UNKNOWN_ADD) return {UnknownStockAnswer::Kind::ADD};
    if (answer != UNKNOWN_CHANGE) return {UnknownStockAnswer::Kind::IGNORE};

    stockFiles_.forgetCurrentStock(false);
    if (!stockFiles_.selectStock(DIALOG_MATCH_STOCK, name)) continue;
    const int picked = stockFiles_.currentStock();
    Dialog adopt;
    dialogs.buildDialog(DIALOG_ADOPT_NAME, adopt);
    dialogs.setControlText(adopt, ADOPT_FILE_NAME, store_.entry(picked).name);
    dialogs.setControlText(adopt, ADOPT_RECEIVED_NAME, name);
    dialogs.openDialog(adopt);
    const int adopted = dialogs.runDialog(adopt);
    dialogs.closeAndFreeDialog(adopt);
    if (adopted == ADOPT_YES) return {UnknownStockAnswer::Kind::MAPPED, picked, true};
    if (adopted == ADOPT_NO) return {UnknownStockAnswer::Kind::MAPPED, picked, false};
  }
}

}  // namespace tv
