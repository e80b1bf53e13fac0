#include "stockfile/commands/stock_file_commands.h"

#include <string>

#include "commands/command_codes.h"
#include "stockfile/commands/panel_text.h"
#include "stockfile/number_text.h"

namespace tv {

using namespace tv::literals;

namespace {

// Controls of the dialogs used here.
constexpr int BUTTON_OK = 1;

constexpr int CREATE_MAXIMUM = 20;
constexpr int CREATE_COMMAND = 21;
constexpr int CREATE_NAME = 22;
constexpr int CREATE_BUTTON_OK = 1;
constexpr int CREATE_BUTTON_COMMAND = 2;
constexpr int CREATE_BUTTON_NAME = 3;
constexpr int CREATE_BUTTON_MAXIMUM = 4;

constexpr int SELECT_FILE_FIELD = 11;   // "Fichier " + the file (1009), the name to match (1037)
// The stock list stands on the left of its dialog, on the frame's own columns x1 + 1 to
// x1 + 22 (a 20-character name and the scroll bar) and rows y1 to y2.
constexpr int SELECT_LIST_WIDTH = 22;
constexpr int SELECT_BUTTON_TYPE = 3;   // " Saisir"

// The first field of a single-field input box: what the user typed.
Cp437String fieldText(Dialog& dialog) {
  for (const Control& control : dialog.controls)
    if (isEditField(control)) return control.text;
  return {};
}

}  // namespace

StockFileCommands::StockFileCommands(const CommandContext& context, StockStore& store)
    : context_(context),
      store_(store),
      panel_(context.dialogs, [this] { return stockFileOpen_; }),
      quotes_(context, store, *this),
      stockList_(context, store, *this),
      minitel_(context, store, *this),
      exports_(context, store, *this),
      received_(context, store, *this) {
  quotes_.setExport([this] { exports_.exportStocksCommand(false); });
}

void StockFileCommands::initStockFileCommands() {
  stockFileOpen_ = false;
  currentStockFileName_.clear();
  currentStock_ = 0;
  deletedStockCount_ = 0;
  listTop_ = 1;
  listSelected_ = 1;
  formulaPeriodStale_ = false;
  DialogEngine& dialogs = context_.dialogs;
  store_.setUncleanFileNotice([&dialogs] { dialogs.messageBox(DIALOG_CHECK_LAST_QUOTES); });
}

void StockFileCommands::bindCommands(CommandTable& table) {
  table.bind(cmd::CREATE_STOCK_FILE, [this] { createStockFileDialog({}); });
  table.bind(cmd::LOAD_STOCK_FILE, [this] { loadStockFileCommand(); });
  table.bind(cmd::SELECT_STOCK, [this] {
    if (ensureStockFile()) selectStock(DIALOG_SELECT_STOCK, currentStockFileName_);
  });
  quotes_.bindCommands(table);
  stockList_.bindCommands(table);
  minitel_.bindCommands(table);
  exports_.bindCommands(table);
}

// ---------------------------------------------------------------------------------------------
// The panel

void StockFileCommands::pushStockFilePanel() {
  panel_.build(DIALOG_STOCK_FILE_PANEL);
  panel_.push();
  context_.dialogs.buildDialog(DIALOG_NO_STOCK, noStockBox_);
}

void StockFileCommands::refreshStockFilePanel() {
  if (!stockFileOpen_) return;
  const StockFilePanelText text = stockFilePanelText(
      store_, shortName(currentStockFileName_), deletedStockCount_, currentStock_);
  Dialog& panel = panel_.dialog();
  panel.title = text.title.substr(0, MAX_DIALOG_TITLE);
  DialogEngine& dialogs = context_.dialogs;
  dialogs.setControlText(panel, PANEL_STOCKS, text.stocks);
  dialogs.setControlText(panel, PANEL_DATES, text.dates);
  dialogs.setControlText(panel, PANEL_RANGE, text.range);
  dialogs.setControlText(panel, PANEL_STOCK, text.stock);
  dialogs.setControlText(panel, PANEL_COMMAND, text.command);
  // The panel is never the active window, so setControlText does not draw it. Repainting
  // every window keeps the ones above it on top; unchanged cells cost the terminal nothing.
  context_.windows.repaintAll();
}

// ---------------------------------------------------------------------------------------------
// Opening and creating

ErrorCode StockFileCommands::useStockFile(Cp437View path) {
  Screen& screen = context_.screen;
  screen.showHint(HINT_READING_FILE);
  const ErrorCode result = store_.openStockFile(path);
  if (result != OK) {
    context_.errors.reportError(result);
    stockFileOpen_ = false;
    panel_.blank();
  } else {
    stockFileOpen_ = true;
    currentStockFileName_ = Cp437String(path);
  }
  currentStock_ = 0;
  listTop_ = 1;
  listSelected_ = 1;
  deletedStockCount_ = 0;
  if (result == OK) {
    for (const StockIndexEntry& entry : store_.entries())
      if (!entry.live()) ++deletedStockCount_;
    if (chartPeriodReset_) chartPeriodReset_();
    refreshStockFilePanel();  // which redraws all windows
    formulaPeriodStale_ = true;
  }
  screen.showHint(HINT_NONE);
  return result;
}

void StockFileCommands::loadStockFileCommand() {
  Cp437String name;
  bool create = true;
  if (!context_.selector.selectFile(DIALOG_CHOOSE_STOCK_FILE, name, create, "BRS")) return;
  // After "Ok" the creation has opened the file it made (its name may have been changed in
  // the dialog) or shown why it could not. A cancelled creation leaves no file behind, which
  // the opening of the chosen name then reports.
  if (create && createStockFileDialog(name)) return;
  useStockFile(name);
}

bool StockFileCommands::askQuoteCount(int& count) {
  DialogEngine& dialogs = context_.dialogs;
  Dialog box;
  dialogs.buildDialog(DIALOG_ENTER_QUOTE_COUNT, box);
  dialogs.openDialog(box);
  bool accepted = false;
  for (;;) {
    if (dialogs.runDialog(box) < 0) break;
    const std::optional<long> number = parseInteger(fieldText(box));
    if (number && *number >= MIN_DATES && *number <= MAX_DATES) {
      count = static_cast<int>(*number);
      accepted = true;
      break;
    }
    dialogs.messageBox(DIALOG_BAD_QUOTE_COUNT);
    for (Control& control : box.controls)
      if (isEditField(control)) dialogs.setControlText(box, control.id, "");
  }
  dialogs.closeAndFreeDialog(box);
  return accepted;
}

bool StockFileCommands::chooseCommandFile(Cp437String& shown) {
  Cp437String path;
  bool create = false;
  shown.clear();
  if (!context_.selector.selectFile(DIALOG_CHOOSE_COMMAND, path, create, "MTL")) return false;
  const ErrorCode result = store_.readCommandFile(store_.commandBlock(), path);
  if (context_.errors.reportIfError(result)) return false;
  shown = shortName(path);
  return true;
}

bool StockFileCommands::createStockFileDialog(Cp437View initialName) {
  DialogEngine& dialogs = context_.dialogs;
  Dialog dialog;
  dialogs.buildDialog(DIALOG_CREATE_STOCK_FILE, dialog);
  Cp437String name(initialName);
  bool haveCommand = false;
  int maximum = 0;
  if (!name.empty()) dialogs.setControlText(dialog, CREATE_NAME, shortName(name));
  const auto updateOk = [&] {
    dialogs.enableControl(dialog, CREATE_BUTTON_OK, !name.empty() && haveCommand && maximum != 0);
  };
  updateOk();
  dialogs.openDialog(dialog);
  for (bool done = false; !done;) {
    switch (dialogs.runDialog(dialog)) {
      case CREATE_BUTTON_NAME:
        if (!context_.selector.askSaveName(name, "BRS")) name.clear();
        dialogs.setControlText(dialog, CREATE_NAME, name.empty() ? Cp437String() : shortName(name));
        break;
      case CREATE_BUTTON_COMMAND: {
        Cp437String shown;
        haveCommand = chooseCommandFile(shown);
        dialogs.setControlText(dialog, CREATE_COMMAND, shown);
        break;
      }
      case CREATE_BUTTON_MAXIMUM:
        if (!askQuoteCount(maximum)) maximum = 0;
        dialogs.setControlText(dialog, CREATE_MAXIMUM,
                               maximum == 0 ? Cp437String() : asCp437(std::to_string(maximum)));
        break;
      case CREATE_BUTTON_OK: {
        done = true;
        dialogs.closeAndFreeDialog(dialog);
        const ErrorCode result = store_.createStockFile(name, maximum);
        if (result == OK)
          useStockFile(name);
        else
          context_.errors.reportError(result);
        return true;
      }
      default: done = true; break;  // " Annuler" or Esc
    }
    updateOk();
  }
  dialogs.closeAndFreeDialog(dialog);
  return false;
}

// ---------------------------------------------------------------------------------------------
// Selecting the current stock

void StockFileCommands::fillStockList(std::vector<int>& stockOfLine) {
  ListItems& items = context_.listItems;
  items.clearListItems();
  stockOfLine.clear();
  const auto& entries = store_.entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].live()) continue;
    if (!items.addListItem(entries[i].name)) break;
    stockOfLine.push_back(static_cast<int>(i + 1));
  }
}

void StockFileCommands::moveToFirstLetters(ListBox& list, const std::vector<int>& stockOfLine) {
  DialogEngine& dialogs = context_.dialogs;
  Dialog box;
  dialogs.buildDialog(DIALOG_FIRST_LETTERS, box);
  dialogs.openDialog(box);
  const int answer = dialogs.runDialog(box);
  const Cp437String typed = cp437Upper(fieldText(box));
  dialogs.closeAndFreeDialog(box);
  if (answer < 0 || stockOfLine.empty()) return;
  const ListItems& items = context_.listItems;
  const int count = items.count();
  int line = count;
  for (int n = 1; n <= count; ++n) {
    if (!stringLess(items.item(n), typed)) {
      line = n;
      break;
    }
  }
  const int half = (list.y2 - list.y1) / 2;
  setListPosition(list, line > half ? line - half : line, line);
}

bool StockFileCommands::selectStock(int dialogId, Cp437View name) {
  if (!stockFileOpen_) return false;
  DialogEngine& dialogs = context_.dialogs;
  if (store_.stockCount() == 0) {
    dialogs.runMessageDialog(noStockBox_);
    return false;
  }
  Dialog dialog;
  dialogs.buildDialog(dialogId, dialog);
  if (dialogId == DIALOG_MATCH_STOCK)
    dialogs.setControlText(dialog, SELECT_FILE_FIELD, "correspond à "_cp + Cp437String(name));
  else
    dialogs.setControlText(dialog, SELECT_FILE_FIELD,
                           Cp437String("Fichier ") + shortName(currentStockFileName_));

  std::vector<int> stockOfLine;
  fillStockList(stockOfLine);
  ListBox list;
  initList(list, dialog.x1 + 1, dialog.y1, dialog.x1 + SELECT_LIST_WIDTH, dialog.y2,
           context_.listItems.items());
  dialog.list = &list;
  setListPosition(list, listTop_, listSelected_);
  // Enter in the list takes the highlighted stock, whatever button the template puts last.
  dialogs.focusControl(dialog, BUTTON_OK);
  dialogs.openDialog(dialog);

  bool chosen = false;
  for (;;) {
    const int answer = dialogs.runDialog(dialog);
    if (answer == SELECT_BUTTON_TYPE) {
      moveToFirstLetters(list, stockOfLine);
      drawList(dialogs.screen(), list);
      dialogs.focusControl(dialog, BUTTON_OK);
      continue;
    }
    if (answer == BUTTON_OK && list.selected >= 1 &&
        list.selected <= static_cast<int>(stockOfLine.size())) {
      currentStock_ = stockOfLine[static_cast<std::size_t>(list.selected - 1)];
      listTop_ = list.top;
      listSelected_ = list.selected;
      chosen = true;
    }
    break;
  }
  dialogs.closeAndFreeDialog(dialog);
  context_.listItems.clearListItems();
  if (chosen) {
    refreshStockFilePanel();
    if (chartScaleReset_) chartScaleReset_();
  }
  return chosen;
}

// ---------------------------------------------------------------------------------------------

void StockFileCommands::releaseWorkingMemory() {
  if (portfolioRelease_) portfolioRelease_();
  store_.releaseSeriesCache();
}

bool StockFileCommands::ensureStockFile() {
  if (!stockFileOpen_) loadStockFileCommand();
  return stockFileOpen_;
}

bool StockFileCommands::ensureStock() {
  if (currentStock_ == 0) {
    if (!ensureStockFile()) return false;
    selectStock(DIALOG_SELECT_STOCK, currentStockFileName_);
  }
  return currentStock_ != 0;
}

void StockFileCommands::restoreCurrentStock(int stock) {
  currentStock_ = stock;
  refreshStockFilePanel();
}

void StockFileCommands::forgetCurrentStock(bool deleted) {
  if (deleted) ++deletedStockCount_;
  currentStock_ = 0;
  refreshStockFilePanel();
}

}  // namespace tv
