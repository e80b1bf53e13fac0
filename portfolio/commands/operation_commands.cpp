// The commands that change what the portfolio holds: bringing a stock in, entering an
// operation (F7), and the journal of operations (F8).
#include "commands/command_codes.h"
#include "portfolio/commands/portfolio_commands.h"
#include "stockfile/dates.h"
#include "stockfile/number_text.h"

namespace tv {

using namespace tv::literals;

namespace {

constexpr int BUTTON_OK = 1;
constexpr int INPUT_FIELD = 12;

// Answers of the "in file?" box. Any other answer, such as Esc, leaves introduceStockCommand
// without a change.
constexpr int IN_FILE_YES = 1;
constexpr int IN_FILE_NO = 2;

constexpr int CHOOSE_FILE = 11;
constexpr int CHOOSE_NAME = 12;
constexpr int CHOOSE_LIST_WIDTH = 22;

constexpr int KIND_NAME = 21;
// Button numbers of the kind box, which enterOperation turns into an OperationKind; any other
// answer ends the entry.
constexpr int KIND_PURCHASE = 1;
constexpr int KIND_SALE = 3;
constexpr int KIND_DIVIDEND = 4;

constexpr int OPERATION_WHAT = 14;
constexpr int OPERATION_NAME = 22;
constexpr int OPERATION_AMOUNT = 21;
constexpr int OPERATION_SHARES = 20;
constexpr int OPERATION_DATE = 30;
constexpr int OPERATION_BUTTON_AMOUNT = 4;
constexpr int OPERATION_BUTTON_SHARES = 2;
constexpr int OPERATION_BUTTON_DATE = 7;

constexpr int JOURNAL_FILE = 60;
constexpr int JOURNAL_BUTTON_PRINT = 2;
constexpr int JOURNAL_BUTTON_CHRONO = 5;
constexpr int JOURNAL_BUTTON_ALPHA = 4;
constexpr int JOURNAL_LIST_WIDTH = 72;

constexpr int PRINT_COLUMNS = 1;
constexpr int PRINT_MARGIN = 0;

}  // namespace

// ---------------------------------------------------------------------------------------------
// "Introduire une action"

void PortfolioCommands::introduceStockCommand() {
  if (!ensurePortfolio()) return;
  DialogEngine& dialogs = context_.dialogs;
  // The count is tested before any question, so nobody types a name that could not be stored.
  if (portfolio_.header()->stockCount >= MAX_PORTFOLIO_STOCKS) {
    dialogs.messageBox(DIALOG_PORTFOLIO_FULL);
    return;
  }
  const int where = dialogs.messageBox(DIALOG_STOCK_IN_FILE);
  Cp437String name;
  // Esc in the name box leaves `name` empty and is caught by the blank test below. A typed name is
  // put in capitals with the code page 437 rules.
  if (where == IN_FILE_NO) {
    const std::optional<Cp437String> typed = askText(DIALOG_STOCK_NAME, {});
    if (typed) name = cp437Upper(*typed);
  } else if (where == IN_FILE_YES) {
    // Taking a stock from a file needs an open file with at least one stock and a choice in its
    // list; failing one of these, nothing is added.
    if (!stockFiles_.ensureStockFile() || store_.stockCount() == 0) return;
    if (!stockFiles_.selectStock(DIALOG_SELECT_STOCK, {})) return;
    name = store_.entry(stockFiles_.currentStock()).name;
  } else {
    return;
  }
  // This catches both an empty name and one of blanks alone. An empty name marks a free slot in
  // the header, so such an entry would be skipped by the lists.
  if (name.find_first_not_of(' ') == Cp437String::npos) return;
  int entry = 0;
  if (context_.errors.reportIfError(portfolio_.addPortfolioStock(name, entry))) return;
  // The link is tried for a typed name too: if the open stock file happens to hold that stock, the
  // new entry is tied to it. Otherwise the entry stays, without a source.
  if (!stockFiles_.stockFileOpen() || store_.findStockByName(portfolioStockName(name)) <= 0) return;
  bool linked = false;
  if (context_.errors.reportIfError(portfolio_.linkToOpenStockFile(entry, linked))) return;
  // It would refresh from no file: the user is told it stays a stock entered by hand.
  if (!linked) dialogs.messageBox(DIALOG_SOURCES_FULL);
}

// ---------------------------------------------------------------------------------------------
// F7

int PortfolioCommands::chooseOperationStock() {
  // Returns the 1-based entry number in the header, or 0 when no portfolio could be loaded, the
  // list was empty or the dialog was cancelled.
  if (!ensurePortfolio()) return 0;
  ListItems& items = context_.listItems;
  items.clearListItems();
  std::vector<int> entryOfLine;
  for (int k = 1; k <= MAX_PORTFOLIO_STOCKS; ++k) {
    const Cp437String& name = portfolio_.header()->stocks[static_cast<std::size_t>(k - 1)].name;
    if (name.empty()) continue;
    items.addListItem(name);
    entryOfLine.push_back(k);
  }
  DialogEngine& dialogs = context_.dialogs;
  Dialog dialog;
  dialogs.buildDialog(DIALOG_OPERATION_STOCK, dialog);
  dialogs.setControlText(dialog, CHOOSE_FILE, "Fichier "_cp + portfolioShortName());
  dialogs.enableControl(dialog, CHOOSE_NAME, false);
  ListBox list;
  initList(list, dialog.x1 + 1, dialog.y1, dialog.x1 + CHOOSE_LIST_WIDTH, dialog.y2, items.items());
  // The handler holds references to this function's locals, which is sound because the dialog runs
  // and is closed before they go out of scope.
  list.onSelect = [&](ListBox&, int selected) {
    dialogs.setControlText(dialog, CHOOSE_NAME, selected >= 1 ? items.item(selected) : Cp437String());
  };
  dialog.list = &list;
  // Position 0 stands for no selection; it is used when the list is empty and is refused by the
  // test on `selected` below.
  setListPosition(list, 1, items.count() > 0 ? 1 : 0);
  if (items.count() > 0) dialogs.setControlText(dialog, CHOOSE_NAME, items.item(1));
  dialogs.focusControl(dialog, BUTTON_OK);
  dialogs.openDialog(dialog);
  const int answer = dialogs.runDialog(dialog);
  // The choice is copied out before the dialog is freed and the item list, shared with the
  // valuation and the journal, is cleared.
  const int selected = list.selected;
  dialogs.closeAndFreeDialog(dialog);
  items.clearListItems();
  if (answer != BUTTON_OK || selected < 1 || selected > static_cast<int>(entryOfLine.size())) return 0;
  return entryOfLine[static_cast<std::size_t>(selected - 1)];
}

// Takes what chooseOperationStock returns, so 0 means there is nothing to do. Any other value must
// be a valid 1-based entry, as it indexes the header's stocks directly. Nothing is written until
// the final "Ok" passes checkOperation.
void PortfolioCommands::enterOperation(int entry) {
  if (entry == 0 || !portfolio_.portfolioLoaded()) return;
  if (context_.errors.reportIfError(portfolio_.ensureHeader())) return;
  if (portfolio_.header()->stockCount == 0) return;
  const Cp437String name = portfolio_.header()->stocks[static_cast<std::size_t>(entry - 1)].name;
  DialogEngine& dialogs = context_.dialogs;

  Dialog kindBox;
  dialogs.buildDialog(DIALOG_OPERATION_KIND, kindBox);
  dialogs.setControlText(kindBox, KIND_NAME, name);
  dialogs.openDialog(kindBox);
  const int kind = dialogs.runDialog(kindBox);
  dialogs.closeAndFreeDialog(kindBox);
  JournalRecord record;
  // The journal refers to a stock by its 1-based entry number, which journalLine later turns back
  // into an index.
  record.stock = static_cast<std::uint8_t>(entry);
  Cp437String what;
  switch (kind) {
    case KIND_PURCHASE: record.kind = OperationKind::PURCHASE; what = "Achat de"_cp; break;
    case KIND_SALE: record.kind = OperationKind::SALE; what = "Vente de"_cp; break;
    case KIND_DIVIDEND: record.kind = OperationKind::DIVIDEND; what = "Dividende de"_cp; break;
    default: return;
  }
  const bool dividend = record.kind == OperationKind::DIVIDEND;

  Dialog dialog;
  dialogs.buildDialog(dividend ? DIALOG_DIVIDEND : DIALOG_OPERATION, dialog);
  dialogs.setControlText(dialog, OPERATION_WHAT, what);
  dialogs.setControlText(dialog, OPERATION_NAME, name);
  dialogs.enableControl(dialog, BUTTON_OK, false);
  // One box for the whole entry: a first wrong number beeps, the next ones show it.
  Dialog badNumber;
  dialogs.buildDialog(DIALOG_BAD_NUMBER, badNumber);
  bool amountGiven = false;
  // A dividend has no number of shares to ask for, so that condition for "Ok" counts as met from
  // the start.
  bool sharesGiven = dividend;
  bool dateGiven = false;
  dialogs.openDialog(dialog);
  for (bool done = false; !done;) {
    switch (dialogs.runDialog(dialog)) {
      case OPERATION_BUTTON_AMOUNT: {
        // The old value is withdrawn before the new one is asked for. After Esc or a bad number
        // the field is empty and "Ok" is disabled, so the amount still held in `record` cannot be
        // saved by mistake.
        amountGiven = false;
        dialogs.setControlText(dialog, OPERATION_AMOUNT, {});
        const std::optional<Cp437String> typed = askText(DIALOG_OPERATION_AMOUNT, {});
        if (!typed) break;
        const std::optional<double> amount = parseNumber(*typed);
        // Negative amounts correct earlier ones, within the same limit.
        if (!amount || *amount >= AMOUNT_LIMIT || *amount <= -AMOUNT_LIMIT) {
          dialogs.runMessageDialog(badNumber);
          break;
        }
        record.amount = *amount;
        amountGiven = true;
        dialogs.setControlText(dialog, OPERATION_AMOUNT, *typed);
        break;
      }
      case OPERATION_BUTTON_SHARES: {
        if (dividend) break;
        sharesGiven = false;
        dialogs.setControlText(dialog, OPERATION_SHARES, {});
        const std::optional<Cp437String> typed = askText(DIALOG_OPERATION_SHARES, {});
        if (!typed) break;
        const std::optional<long> shares = parseInteger(*typed);
        // The record keeps shares in 16 bits, so the range is tested before the cast: 32767 is
        // taken, 32768 is refused instead of wrapping to a negative number.
        if (!shares || *shares < INT16_MIN || *shares > INT16_MAX) {
          dialogs.runMessageDialog(badNumber);
          break;
        }
        record.shares = static_cast<std::int16_t>(*shares);
        sharesGiven = true;
        dialogs.setControlText(dialog, OPERATION_SHARES, *typed);
        break;
      }
      case OPERATION_BUTTON_DATE: {
        dateGiven = false;
        dialogs.setControlText(dialog, OPERATION_DATE, {});
        // One try per press: a bad date shows its error and comes back as 0, leaving the date
        // missing and the dialog open.
        const DayNumber day = askDate(false);
        if (day == 0) break;
        record.date = day;
        dateGiven = true;
        dialogs.setControlText(dialog, OPERATION_DATE, dayToText(day));
        break;
      }
      case BUTTON_OK:
        // A number that would take the holding past what 16 bits keep is asked again.
        if (portfolio_.checkOperation(record) != OperationCheck::ACCEPTED) {
          dialogs.runMessageDialog(badNumber);
          // After a refusal the shares must be typed again, which disables "Ok" below; the amount
          // and date are kept.
          sharesGiven = dividend;
          if (!dividend) dialogs.setControlText(dialog, OPERATION_SHARES, {});
          break;
        }
        // The dialog closes whether or not the write succeeds; a failure is shown in the error
        // box.
        context_.errors.reportIfError(portfolio_.recordOperation(record));
        done = true;
        break;
      default: done = true; break;  // " Annuler" or Esc
    }
    // Recomputed after each answer, so "Ok" follows the three flags both ways and is disabled
    // again when one value is withdrawn.
    if (!done) dialogs.enableControl(dialog, BUTTON_OK, amountGiven && sharesGiven && dateGiven);
  }
  dialogs.closeAndFreeDialog(dialog);
  freeDialog(badNumber);
}

// ---------------------------------------------------------------------------------------------
// F8

void PortfolioCommands::showJournal() {
  if (!portfolio_.portfolioLoaded()) loadPortfolioCommand();
  // The load command returns nothing, so the loaded state is tested again to notice a cancelled or
  // failed load.
  if (!portfolio_.portfolioLoaded() || context_.errors.reportIfError(portfolio_.ensureJournal())) return;
  // `lines` is the working copy that the two sort buttons reorder. The portfolio's own journal is
  // not touched.
  std::vector<ListingLine> lines = journalLines(*portfolio_.header(), portfolio_.chronologicalJournal());
  ListItems& items = context_.listItems;
  // The list box shows the shared items, not `lines`, so this must run again after each sort.
  const auto fill = [&] {
    items.clearListItems();
    for (const ListingLine& line : lines) items.addListItem(line.text);
  };
  fill();

  DialogEngine& dialogs = context_.dialogs;
  Dialog dialog;
  dialogs.buildDialog(DIALOG_JOURNAL, dialog);
  dialogs.setControlText(dialog, JOURNAL_FILE, "Portefeuille "_cp + portfolioShortName());
  ListBox list;
  initList(list, dialog.x1 + 1, dialog.y1 + 4, dialog.x1 + JOURNAL_LIST_WIDTH, dialog.y2 - 3, items.items());
  dialog.list = &list;
  setListPosition(list, 1, items.count() > 0 ? 1 : 0);
  dialogs.focusControl(dialog, JOURNAL_BUTTON_PRINT);
  dialogs.openDialog(dialog);
  // Printing and sorting keep the dialog open; any other answer closes it.
  for (bool done = false; !done;) {
    switch (dialogs.runDialog(dialog)) {
      case JOURNAL_BUTTON_PRINT:
        if (printer_) {
          std::vector<Cp437String> printed;
          // Built from `lines` at the moment of printing, so the paper follows the order chosen
          // last.
          for (const ListingLine& line : lines) printed.push_back(line.text);
          printer_->printColumns(printed, journalPrintTitle(portfolioShortName()), journalPrintHeader(), 1,
                                 static_cast<int>(printed.size()) + 1, PRINT_COLUMNS, PRINT_MARGIN);
        }
        break;
      case JOURNAL_BUTTON_ALPHA:
        sortJournalByName(lines);
        fill();
        // Sorting moves the texts under the old selection, so the list goes back to its first line
        // before it is redrawn.
        setListPosition(list, 1, items.count() > 0 ? 1 : 0);
        drawList(dialogs.screen(), list);
        break;
      case JOURNAL_BUTTON_CHRONO:
        sortJournalByDate(lines);
        fill();
        setListPosition(list, 1, items.count() > 0 ? 1 : 0);
        drawList(dialogs.screen(), list);
        break;
      default: done = true; break;
    }
    if (!done) dialogs.focusControl(dialog, JOURNAL_BUTTON_PRINT);
  }
  dialogs.closeAndFreeDialog(dialog);
  items.clearListItems();
}

}  // namespace tv
