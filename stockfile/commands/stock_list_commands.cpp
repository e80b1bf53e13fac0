#include "stockfile/commands/stock_list_commands.h"


#include "commands/command_codes.h"
#include "stockfile/commands/stock_file_commands.h"
#include "tui/errors.h"
#include "tui/list_box.h"

namespace tv {

using namespace tv::literals;

namespace {

constexpr int BUTTON_OK = 1;

constexpr int MERGE_INTO = 11;
constexpr int MERGE_FROM = 13;
constexpr int MERGE_BUTTON_YES = 2;

constexpr int LIST_FILE = 11;
constexpr int LIST_BUTTON_PRINT = 5;
constexpr int PRINT_COLUMNS = 3;
constexpr int PRINT_MARGIN = 5;

// Like the stock list of "Sélectionner une action": columns x1 + 1 to x1 + 22, rows y1 to y2.
constexpr int LIST_WIDTH = 22;

}  // namespace

StockListCommands::StockListCommands(const CommandContext& context, StockStore& store,
                                     StockFileCommands& stockFiles)
    : context_(context), store_(store), stockFiles_(stockFiles) {}

void StockListCommands::bindCommands(CommandTable& table) {
  table.bind(cmd::MERGE_QUOTES, [this] { mergeQuotesCommand(); });
  table.bind(cmd::LIST_STOCKS, [this] { listStocksCommand(); });
}

// ---------------------------------------------------------------------------------------------
// Merging

bool StockListCommands::confirmMerge(int into, int from) {
  DialogEngine& dialogs = context_.dialogs;
  Dialog box;
  dialogs.buildDialog(DIALOG_CHECK_MERGE, box);
  dialogs.setControlText(box, MERGE_INTO, store_.entry(into).name);
  dialogs.setControlText(box, MERGE_FROM, store_.entry(from).name);
  const int answer = dialogs.runMessageDialog(box);
  freeDialog(box);
  return answer == MERGE_BUTTON_YES;
}

void StockListCommands::mergeInto(int into, int from) {
  if (context_.errors.reportIfError(store_.loadSeries(from))) return;
  const auto donor = store_.currentSeries()->quotes;
  if (context_.errors.reportIfError(store_.loadSeries(into))) return;
  StockSeries* series = store_.mutableCurrentSeries();
  const int dateCount = store_.dateCount();
  for (int index = 1; index <= dateCount; ++index) {
    const auto i = static_cast<std::size_t>(index - 1);
    if (series->quotes[i] == 0) series->quotes[i] = donor[i];
  }
  context_.errors.reportIfError(store_.storeSeries(into));
}

void StockListCommands::mergeQuotesCommand() {
  if (!stockFiles_.ensureStock() || store_.dateCount() < 1) return;
  const int stock = stockFiles_.currentStock();
  if (context_.errors.reportIfError(store_.loadSeries(stock))) return;
  // The pick makes the other stock current for a moment; the merged one is current after.
  if (stockFiles_.selectStock(DIALOG_MATCH_STOCK, store_.entry(stock).name)) {
    const int other = stockFiles_.currentStock();
    if (confirmMerge(stock, other)) mergeInto(stock, other);
  }
  stockFiles_.restoreCurrentStock(stock);
  stockFiles_.releaseWorkingMemory();
}

// ---------------------------------------------------------------------------------------------
// The name list

void StockListCommands::listStocksCommand() {
  if (!stockFiles_.ensureStockFile()) return;
  DialogEngine& dialogs = context_.dialogs;
  if (store_.stockCount() == 0) {
    dialogs.messageBox(DIALOG_NO_STOCK);
    return;
  }
  ListItems& items = context_.listItems;
  items.clearListItems();
  for (const StockIndexEntry& entry : store_.entries())
    if (entry.live() && !items.addListItem(entry.name)) break;

  Dialog dialog;
  dialogs.buildDialog(DIALOG_LIST_STOCKS, dialog);
  dialogs.setControlText(dialog, LIST_FILE,
                         "Fichier "_cp + shortName(stockFiles_.currentStockFileName()));
  ListBox list;
  initList(list, dialog.x1 + 1, dialog.y1, dialog.x1 + LIST_WIDTH, dialog.y2, items.items());
  dialog.list = &list;
  setListPosition(list, 1, items.count() > 0 ? 1 : 0);
  dialogs.focusControl(dialog, BUTTON_OK);
  dialogs.openDialog(dialog);
  while (dialogs.runDialog(dialog) == LIST_BUTTON_PRINT) {
    if (printer_)
      printer_->printColumns(items.lines(),
                             "Liste des actions du fichier : "_cp + stockFiles_.currentStockFileName(),
                             {}, 1, items.count() + 1, PRINT_COLUMNS, PRINT_MARGIN);
    dialogs.focusControl(dialog, BUTTON_OK);
  }
  dialogs.closeAndFreeDialog(dialog);
  items.clearListItems();
}

}  // namespace tv
