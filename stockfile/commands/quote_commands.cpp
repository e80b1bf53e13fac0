#include "stockfile/commands/quote_commands.h"

#include <algorithm>

#include "commands/command_codes.h"
#include "stockfile/commands/stock_file_commands.h"
#include "stockfile/number_text.h"

namespace tv {

using namespace tv::literals;

namespace {

constexpr int BUTTON_OK = 1;
constexpr int INPUT_FIELD = 12;  // the edit field of the single-field input boxes

constexpr int PICK_TITLE = 10;
constexpr int PERIOD_START = 10;
constexpr int PERIOD_END = 11;
constexpr int PERIOD_BUTTON_START = 2;
constexpr int PERIOD_BUTTON_END = 3;

constexpr int LIST_STOCK_NAME = 11;
constexpr int LIST_BUTTON_CHANGE = 3;
constexpr int LIST_BUTTON_PRINT = 5;
constexpr int LIST_BUTTON_EXPORT = 6;
constexpr int PRINT_COLUMNS = 3;
constexpr int PRINT_MARGIN = 5;

constexpr int DIVIDE_NAME = 15;
constexpr int DIVIDE_START = 6;
constexpr int DIVIDE_END = 5;
constexpr int DIVIDE_DIVISOR = 30;
constexpr int DIVIDE_BUTTON_START = 3;
constexpr int DIVIDE_BUTTON_END = 2;
constexpr int DIVIDE_BUTTON_DIVISOR = 4;

constexpr int DELETE_NAME = 11;
constexpr int DELETE_BUTTON_YES = 2;

constexpr double MIN_DIVISOR = 1.0;
constexpr double MAX_DIVISOR = 1000.0;

// Like the stock list: on the frame's own columns x1 + 1 to x1 + 22 and rows y1 to y2.
constexpr int LIST_WIDTH = 22;

void placeList(ListBox& list, Dialog& dialog, const ListItems& items) {
  initList(list, dialog.x1 + 1, dialog.y1, dialog.x1 + LIST_WIDTH, dialog.y2, items.items());
  dialog.list = &list;
}

int visibleLines(const ListBox& list) { return std::max(1, list.y2 - list.y1 - 1); }

Cp437String editText(Dialog& dialog) {
  const Control* control = DialogEngine::findControl(dialog, INPUT_FIELD);
  return control ? control->text : Cp437String();
}

// One run of a single-field input box opened with `initial`; none on Esc.
std::optional<Cp437String> askText(DialogEngine& dialogs, int id, Cp437View initial) {
  Dialog box;
  dialogs.buildDialog(id, box);
  dialogs.setControlText(box, INPUT_FIELD, initial);
  dialogs.openDialog(box);
  const int answer = dialogs.runDialog(box);
  const Cp437String typed = editText(box);
  dialogs.closeAndFreeDialog(box);
  if (answer < 0) return std::nullopt;
  return typed;
}

bool blank(Cp437View text) {
  return std::all_of(text.begin(), text.end(), [](std::uint8_t c) { return c == ' '; });
}

}  // namespace

Cp437String quoteLine(DayNumber day, double quote) {
  return dayToText(day) + " :"_cp + (quote == 0 ? Cp437String("      ?") : formatNumber(quote, 9, 2));
}

QuoteCommands::QuoteCommands(const CommandContext& context, StockStore& store,
                             StockFileCommands& stockFiles)
    : context_(context), store_(store), stockFiles_(stockFiles) {}

void QuoteCommands::bindCommands(CommandTable& table) {
  table.bind(cmd::READ_QUOTES, [this] { quoteListCommand(false); });
  table.bind(cmd::CHANGE_QUOTE, [this] { quoteListCommand(true); });
  table.bind(cmd::DIVIDE_QUOTES, [this] { divideQuotesCommand(); });
  table.bind(cmd::DELETE_STOCK, [this] { deleteStockCommand(); });
}

// ---------------------------------------------------------------------------------------------
// Dates and periods

std::optional<int> QuoteCommands::pickDate(Cp437View title, int first, int last, int current,
                                           bool withQuotes, bool jumpToEnd) {
  if (first > last) return std::nullopt;
  if (withQuotes && context_.errors.reportIfError(store_.loadSeries(stockFiles_.currentStock())))
    return std::nullopt;
  DialogEngine& dialogs = context_.dialogs;
  ListItems& items = context_.listItems;
  items.clearListItems();
  const StockSeries* series = withQuotes ? store_.currentSeries() : nullptr;
  for (int index = first; index <= last; ++index) {
    const DayNumber day = store_.date(index);
    items.addListItem(series ? quoteLine(day, series->quotes[static_cast<std::size_t>(index - 1)])
                             : dayToText(day));
  }
  Dialog dialog;
  dialogs.buildDialog(withQuotes ? DIALOG_PICK_DATE_QUOTES : DIALOG_PICK_DATE, dialog);
  dialogs.setControlText(dialog, PICK_TITLE, title);
  ListBox list;
  placeList(list, dialog, items);
  const int count = items.count();
  const int position = std::clamp(current - first + 1, 1, count);
  const int lines = visibleLines(list);
  int top = std::max(1, position / lines * lines);
  // The last page shown whole, when the highlighted line is on it.
  const int lastTop = std::max(1, count - lines + 1);
  if (jumpToEnd && position >= lastTop) top = lastTop;
  setListPosition(list, top, position);
  dialogs.focusControl(dialog, BUTTON_OK);
  dialogs.openDialog(dialog);
  const int answer = dialogs.runDialog(dialog);
  const int selected = list.selected;
  dialogs.closeAndFreeDialog(dialog);
  items.clearListItems();
  if (answer != BUTTON_OK || selected < 1) return std::nullopt;
  return first + selected - 1;
}

std::optional<Period> QuoteCommands::choosePeriod(int start, int end) {
  DialogEngine& dialogs = context_.dialogs;
  Dialog dialog;
  dialogs.buildDialog(DIALOG_CHOOSE_PERIOD, dialog);
  const Cp437String startLabel = DialogEngine::findControl(dialog, PERIOD_START)->text;
  const Cp437String endLabel = DialogEngine::findControl(dialog, PERIOD_END)->text;
  const auto showPeriod = [&] {
    dialogs.setControlText(dialog, PERIOD_START, startLabel + " "_cp + dayToText(store_.date(start)));
    dialogs.setControlText(dialog, PERIOD_END, endLabel + " "_cp + dayToText(store_.date(end)));
  };
  showPeriod();
  dialogs.focusControl(dialog, PERIOD_BUTTON_START);
  dialogs.openDialog(dialog);
  std::optional<Period> chosen;
  for (bool done = false; !done;) {
    switch (dialogs.runDialog(dialog)) {
      case PERIOD_BUTTON_START:
        if (auto day = pickDate("Donner la date de début"_cp, 1, end - 1, start, false)) start = *day;
        break;
      case PERIOD_BUTTON_END:
        if (auto day = pickDate("Donner la date de fin"_cp, start + 1, store_.dateCount(), end,
                                false, true))
          end = *day;
        break;
      case BUTTON_OK:
        chosen = Period{start, end};
        done = true;
        break;
      default: done = true; break;
    }
    showPeriod();
    dialogs.focusControl(dialog, BUTTON_OK);
  }
  dialogs.closeAndFreeDialog(dialog);
  return chosen;
}

// ---------------------------------------------------------------------------------------------
// The quote list

bool QuoteCommands::askNewQuote(double& quote, double current) {
  const std::optional<Cp437String> typed =
      askText(context_.dialogs, DIALOG_NEW_QUOTE, formatNumber(current, 0, 2));
  if (!typed) return false;
  if (blank(*typed)) {
    quote = 0;
    return true;
  }
  const std::optional<double> number = parseNumber(*typed);
  if (!number) {
    context_.screen.beep();
    return false;
  }
  quote = *number;
  return true;
}

void QuoteCommands::quoteListCommand(bool changeMode) {
  if (!stockFiles_.ensureStock()) return;
  const int stock = stockFiles_.currentStock();
  if (context_.errors.reportIfError(store_.loadSeries(stock))) return;
  DialogEngine& dialogs = context_.dialogs;
  ListItems& items = context_.listItems;
  items.clearListItems();
  const int dateCount = store_.dateCount();
  for (int index = 1; index <= dateCount; ++index)
    items.addListItem(quoteLine(store_.date(index),
                                store_.currentSeries()->quotes[static_cast<std::size_t>(index - 1)]));

  Dialog dialog;
  dialogs.buildDialog(changeMode ? DIALOG_CHANGE_QUOTES : DIALOG_READ_QUOTES, dialog);
  dialogs.setControlText(dialog, LIST_STOCK_NAME, "Action : "_cp + store_.entry(stock).name);
  ListBox list;
  placeList(list, dialog, items);
  setListPosition(list, 1, dateCount > 0 ? 1 : 0);
  const int entryFocus = changeMode ? LIST_BUTTON_CHANGE : BUTTON_OK;
  dialogs.focusControl(dialog, entryFocus);
  dialogs.openDialog(dialog);

  bool changed = false;
  int answer = -1;
  for (;;) {
    answer = dialogs.runDialog(dialog);
    if (changeMode && answer == LIST_BUTTON_CHANGE) {
      const int index = list.selected;
      if (index >= 1 && index <= dateCount) {
        StockSeries* series = store_.mutableCurrentSeries();
        double& quote = series->quotes[static_cast<std::size_t>(index - 1)];
        double typed = 0;
        if (askNewQuote(typed, quote)) {
          quote = typed;
          changed = true;
          items.setListItem(index, quoteLine(store_.date(index), quote));
          drawList(dialogs.screen(), list);
        }
      }
      dialogs.focusControl(dialog, entryFocus);
      continue;
    }
    if (!changeMode && answer == LIST_BUTTON_PRINT) {
      printQuotes(stock, list);
      dialogs.focusControl(dialog, entryFocus);
      continue;
    }
    if (!changeMode && answer == LIST_BUTTON_EXPORT) {
      if (export_) export_();
      dialogs.focusControl(dialog, entryFocus);
      continue;
    }
    break;
  }
  dialogs.closeAndFreeDialog(dialog);
  items.clearListItems();
  if (!changed) return;
  if (answer == BUTTON_OK)
    context_.errors.reportIfError(store_.storeSeries(stock));
  else
    stockFiles_.releaseWorkingMemory();
}

void QuoteCommands::printQuotes(int stock, ListBox& list) {
  if (!printer_) return;
  // The period's pickers fill the shared list store: the quote lines are put back after.
  ListItems& items = context_.listItems;
  const std::vector<Cp437String> lines = items.lines();
  const std::optional<Period> period = choosePeriod(1, store_.dateCount());
  items.lines() = lines;
  drawList(context_.dialogs.screen(), list);
  if (!period) return;
  printer_->printColumns(lines, "Cours de l'action : "_cp + store_.entry(stock).name,
                         "  Date   :   Cours"_cp, period->start, period->end + 1, PRINT_COLUMNS,
                         PRINT_MARGIN);
}

// ---------------------------------------------------------------------------------------------
// Dividing

bool QuoteCommands::askDivisor(double& divisor) {
  const std::optional<Cp437String> typed = askText(context_.dialogs, DIALOG_ENTER_DIVISOR, {});
  if (!typed) return false;
  const std::optional<double> number = parseNumber(*typed);
  if (!number || *number < MIN_DIVISOR || *number > MAX_DIVISOR) {
    context_.screen.beep();
    return false;
  }
  divisor = *number;
  return true;
}

void QuoteCommands::divideQuotesCommand() {
  if (!stockFiles_.ensureStock() || store_.dateCount() < 1) return;
  const int stock = stockFiles_.currentStock();
  DialogEngine& dialogs = context_.dialogs;
  Dialog dialog;
  dialogs.buildDialog(DIALOG_DIVIDE_QUOTES, dialog);
  dialogs.setControlText(dialog, DIVIDE_NAME, store_.entry(stock).name);
  int start = 1;
  int end = store_.dateCount();
  double divisor = 0;
  const auto showPeriod = [&] {
    dialogs.setControlText(dialog, DIVIDE_START, dayToText(store_.date(start)));
    dialogs.setControlText(dialog, DIVIDE_END, dayToText(store_.date(end)));
  };
  showPeriod();
  dialogs.enableControl(dialog, BUTTON_OK, false);
  dialogs.openDialog(dialog);
  bool accepted = false;
  for (bool done = false; !done;) {
    switch (dialogs.runDialog(dialog)) {
      case DIVIDE_BUTTON_END:
        if (auto day = pickDate("Donner la date de fin"_cp, start, store_.dateCount(), end, true, true))
          end = *day;
        break;
      case DIVIDE_BUTTON_START:
        if (auto day = pickDate("Donner la date de début"_cp, 1, end, start, true)) start = *day;
        break;
      case DIVIDE_BUTTON_DIVISOR:
        if (askDivisor(divisor)) {
          dialogs.setControlText(dialog, DIVIDE_DIVISOR, formatNumber(divisor, 4, 2));
          dialogs.enableControl(dialog, BUTTON_OK, true);
        }
        break;
      case BUTTON_OK:
        accepted = true;
        done = true;
        break;
      default: done = true; break;
    }
    showPeriod();
  }
  dialogs.closeAndFreeDialog(dialog);
  if (!accepted) return;
  // The pickers may have loaded the series already; a fresh one holds no unstored change.
  if (context_.errors.reportIfError(store_.loadSeries(stock))) return;
  StockSeries* series = store_.mutableCurrentSeries();
  for (int index = start; index <= end; ++index)
    series->quotes[static_cast<std::size_t>(index - 1)] /= divisor;
  context_.errors.reportIfError(store_.storeSeries(stock));
}

// ---------------------------------------------------------------------------------------------
// Deleting

void QuoteCommands::deleteStockCommand() {
  if (!stockFiles_.ensureStock()) return;
  const int stock = stockFiles_.currentStock();
  DialogEngine& dialogs = context_.dialogs;
  Dialog box;
  dialogs.buildDialog(DIALOG_DELETE_STOCK, box);
  dialogs.setControlText(box, DELETE_NAME, store_.entry(stock).name);
  const int answer = dialogs.runMessageDialog(box);
  freeDialog(box);
  bool deleted = false;
  if (answer == DELETE_BUTTON_YES) deleted = !context_.errors.reportIfError(store_.deleteStock(stock));
  stockFiles_.forgetCurrentStock(deleted);
}

}  // namespace tv
