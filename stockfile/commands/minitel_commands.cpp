#include "stockfile/commands/minitel_commands.h"

#include <algorithm>

#include "commands/command_codes.h"
#include "stockfile/commands/stock_file_commands.h"
#include "stockfile/minitel_keys.h"
#include "tui/list_box.h"

namespace tv {

using namespace tv::literals;

namespace {

constexpr int BUTTON_OK = 1;

constexpr int CHECK_OLD_NAME = 11;
constexpr int CHECK_NEW_NAME = 12;
constexpr int CHECK_BUTTON_YES = 1;

constexpr int VIEW_FILE = 11;
// Like the stock list: on the frame's own columns x1 + 1 to x1 + 22 and rows y1 to y2.
constexpr int LIST_WIDTH = 22;

// The block: a string[20], one byte, the key count (16 bits, low byte first), the keys.
constexpr std::size_t KEY_COUNT_OFFSET = 22;
constexpr std::size_t KEYS_OFFSET = 24;
constexpr std::size_t MAX_KEYS = COMMAND_BLOCK_SIZE - KEYS_OFFSET;
constexpr std::uint8_t SEP = 0x13;

}  // namespace

std::vector<Cp437String> minitelCommandLines(const CommandBlock& command) {
  const std::size_t count = std::min<std::size_t>(
      MAX_KEYS, command[KEY_COUNT_OFFSET] | (command[KEY_COUNT_OFFSET + 1] << 8));
  std::vector<Cp437String> lines;
  // A byte that is neither printable nor a function key repeats the text before it.
  Cp437String text;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t byte = command[KEYS_OFFSET + i];
    if (byte == SEP) {
      if (++i >= count) break;
      text = minitelFunctionKeyName(command[KEYS_OFFSET + i]);
    } else if (byte >= 0x20 && byte <= 0x7A) {
      text = Cp437String(1, byte);
    }
    lines.push_back(text);
  }
  return lines;
}

MinitelCommands::MinitelCommands(const CommandContext& context, StockStore& store,
                                 StockFileCommands& stockFiles)
    : context_(context), store_(store), stockFiles_(stockFiles) {}

void MinitelCommands::bindCommands(CommandTable& table) {
  table.bind(cmd::REPLACE_MINITEL_COMMAND, [this] { replaceMinitelCommand(); });
  table.bind(cmd::VIEW_MINITEL_COMMAND, [this] { viewMinitelCommandFile(); });
}

void MinitelCommands::replaceMinitelCommand() {
  if (!stockFiles_.ensureStockFile()) return;
  ErrorReporter& errors = context_.errors;
  if (errors.reportIfError(store_.reloadCommandBlock())) return;
  const Cp437String oldName = store_.commandName();
  Cp437String shown;
  if (!stockFiles_.chooseCommandFile(shown)) {
    // A failed read may have left part of the other file in the block.
    errors.reportIfError(store_.reloadCommandBlock());
    return;
  }
  DialogEngine& dialogs = context_.dialogs;
  Dialog box;
  dialogs.buildDialog(DIALOG_CHECK_COMMAND, box);
  dialogs.setControlText(box, CHECK_OLD_NAME, oldName);
  const Control* by = DialogEngine::findControl(box, CHECK_NEW_NAME);
  dialogs.setControlText(box, CHECK_NEW_NAME, (by ? by->text : Cp437String()) + shown);
  const int answer = dialogs.runMessageDialog(box);
  freeDialog(box);
  errors.reportIfError(answer == CHECK_BUTTON_YES ? store_.saveCommandBlock()
                                                  : store_.reloadCommandBlock());
  stockFiles_.refreshStockFilePanel();
}

void MinitelCommands::viewMinitelCommandFile() {
  Cp437String shown;
  if (stockFiles_.chooseCommandFile(shown)) viewMinitelCommand(shown);
}

void MinitelCommands::viewMinitelCommand(Cp437View shortName) {
  ListItems& items = context_.listItems;
  items.clearListItems();
  for (const Cp437String& line : minitelCommandLines(store_.commandBlock()))
    if (!items.addListItem(line)) break;
  DialogEngine& dialogs = context_.dialogs;
  Dialog dialog;
  dialogs.buildDialog(DIALOG_VIEW_COMMAND, dialog);
  const Control* label = DialogEngine::findControl(dialog, VIEW_FILE);
  dialogs.setControlText(dialog, VIEW_FILE,
                         (label ? label->text : Cp437String()) + " "_cp + Cp437String(shortName));
  ListBox list;
  initList(list, dialog.x1 + 1, dialog.y1, dialog.x1 + LIST_WIDTH, dialog.y2, items.items());
  dialog.list = &list;
  setListPosition(list, 1, items.count() > 0 ? 1 : 0);
  dialogs.focusControl(dialog, BUTTON_OK);
  dialogs.openDialog(dialog);
  dialogs.runDialog(dialog);
  dialogs.closeAndFreeDialog(dialog);
  items.clearListItems();
}

}  // namespace tv
