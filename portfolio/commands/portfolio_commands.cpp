/*
 * Links the portfolio core to the screen: it runs the dialogs, checks what is typed and passes the
 * result on, showing any error code that comes back. Commands that read the header go through
 * ensurePortfolio first, which may itself run the load command. The core calls back too, to update
 * the panel after a load and to ask for a portfolio when a formula needs one. During a quote
 * refresh, DialogRefresh answers the core's questions with dialogs of its own. The valuation
 * borrows the item list of the shared context and clears it when done.
 */
#include "portfolio/commands/portfolio_commands.h"

#include "commands/command_codes.h"
#include "platform/dos_names.h"
#include "portfolio/refresh.h"
#include "stockfile/dates.h"
#include "stockfile/number_text.h"

namespace tv {

using namespace tv::literals;

namespace {

constexpr int PANEL_NAME = 10;  // "Portefeuille :", then "Portefeuille " and the file
constexpr int INPUT_FIELD = 12;  // the edit field of the single-field input boxes
constexpr int BUTTON_OK = 1;

constexpr int VALUATION_BUTTON_REMOVE = 2;
constexpr int VALUATION_BUTTON_PRINT = 3;
constexpr int VALUATION_FILE = 12;
constexpr int VALUATION_LIST_WIDTH = 77;
constexpr int REMOVE_NAME = 10;
constexpr int REMOVE_BUTTON_YES = 2;

constexpr int MISSING_PATH = 5;
constexpr int MISSING_BUTTON_YES = 2;

constexpr int MANUAL_NAME = 22;
constexpr int MANUAL_QUOTE = 21;
constexpr int MANUAL_DATE = 20;
constexpr int MANUAL_BUTTON_QUOTE = 4;
constexpr int MANUAL_BUTTON_DATE = 2;

// One column over the whole line.
constexpr int PRINT_COLUMNS = 1;
constexpr int PRINT_MARGIN = 0;

}  // namespace

PortfolioCommands::PortfolioCommands(const CommandContext& context, Portfolio& portfolio, StockStore& store,
                                     StockFileCommands& stockFiles)
    : context_(context),
      portfolio_(portfolio),
      store_(store),
      stockFiles_(stockFiles),
      panel_(context.dialogs, [this] { return portfolio_.portfolioLoaded(); }) {
  // Both callbacks capture `this`, as the panel's condition does, so this object must stay in
  // place for as long as the portfolio may call them.
  portfolio_.setLoadedNotice([this](bool loaded) { showLoaded(loaded); });
  // The formula language's INPRF and VALPRF ask for a portfolio the same way.
  portfolio_.setLoadCommand([this] { loadPortfolioCommand(); });
}

// Called back by the portfolio, so the panel follows a load whichever command or formula started
// it.
void PortfolioCommands::showLoaded(bool loaded) {
  if (!loaded) {
    panel_.blank();
    return;
  }
  context_.dialogs.setControlText(panel_.dialog(), PANEL_NAME,
                                  asCp437("Portefeuille ") + shortName(portfolio_.portfolioPath()));
  // Never the active window, so the new text shows only through a repaint.
  context_.windows.repaintAll();
}

void PortfolioCommands::bindCommands(CommandTable& table) {
  table.bind(cmd::CREATE_PORTFOLIO, [this] { createPortfolioCommand(); });
  table.bind(cmd::LOAD_PORTFOLIO, [this] { loadPortfolioCommand(); });
  table.bind(cmd::READ_PORTFOLIO, [this] { showValuation(); });
  table.bind(cmd::REFRESH_PORTFOLIO, [this] { updatePortfolioQuotes(); });
  table.bind(cmd::INTRODUCE_STOCK, [this] { introduceStockCommand(); });
  // The two halves of F7 are chained: chooseOperationStock returns 0 when nothing was chosen, and
  // enterOperation ignores 0.
  table.bind(cmd::ENTER_TRANSACTION, [this] { enterOperation(chooseOperationStock()); });
  table.bind(cmd::VIEW_JOURNAL, [this] { showJournal(); });
}

void PortfolioCommands::pushPortfolioPanel() {
  // This dialog is the one showLoaded writes the file name into.
  panel_.build(DIALOG_PORTFOLIO_PANEL);
  panel_.push();
}

void PortfolioCommands::loadStartPortfolio(Cp437View path) {
  context_.errors.reportIfError(portfolio_.loadPortfolio(path));
}

Cp437String PortfolioCommands::portfolioShortName() const { return shortName(portfolio_.portfolioPath()); }

bool PortfolioCommands::ensurePortfolio() {
  // Loading is offered once. If the user cancels or the load fails, the second test sees that
  // there is still no portfolio and the calling command gives up.
  if (!portfolio_.portfolioLoaded()) loadPortfolioCommand();
  if (!portfolio_.portfolioLoaded()) return false;
  // reportIfError returns true when there was an error to show, hence the negation.
  return !context_.errors.reportIfError(portfolio_.ensureHeader());
}

// Runs a box with one edit field. A negative answer, as after Esc, gives nullopt; any other gives
// the text, which may be empty, so callers have to check the content themselves.
std::optional<Cp437String> PortfolioCommands::askText(int id, Cp437View initial) {
  DialogEngine& dialogs = context_.dialogs;
  Dialog box;
  dialogs.buildDialog(id, box);
  dialogs.setControlText(box, INPUT_FIELD, initial);
  dialogs.openDialog(box);
  const int answer = dialogs.runDialog(box);
  const Control* field = DialogEngine::findControl(box, INPUT_FIELD);
  // Copied while the box still exists, because closing it frees its controls.
  const Cp437String typed = field ? field->text : Cp437String();
  dialogs.closeAndFreeDialog(box);
  if (answer < 0) return std::nullopt;
  return typed;
}

DayNumber PortfolioCommands::askDate(bool repeat) {
  for (;;) {
    // Each round starts again from today's date, not from the text that was refused.
    const std::optional<Cp437String> typed = askText(DIALOG_OPERATION_DATE, todayText(context_.clock));
    if (!typed) return 0;
    const DayNumber day = typedDate(*typed);
    if (day != 0) return day;
    context_.errors.reportError(ERR_BAD_DATE);
    if (!repeat) return 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Loading and making

void PortfolioCommands::loadPortfolioCommand() {
  // The buffers are let go before the selector opens, even if the user then cancels. This is why
  // commands call ensureHeader or ensureJournal again before reading.
  portfolio_.releasePortfolioBuffers();
  Cp437String path;
  // Goes in as true to permit a new file. If it is still true afterwards, the portfolio has to be
  // made before it can be loaded, and a failure there skips the load.
  bool create = true;
  if (!context_.selector.selectFile(DIALOG_SELECT_PORTFOLIO, path, create, "PRF")) return;
  if (create && context_.errors.reportIfError(portfolio_.createPortfolio(path))) return;
  context_.errors.reportIfError(portfolio_.loadPortfolio(withDefaultExtension(path, "PRF")));
}

void PortfolioCommands::createPortfolioCommand() {
  Cp437String path;
  if (!context_.selector.askSaveName(path, "PRF")) return;
  context_.errors.reportIfError(portfolio_.createPortfolio(path));
}

// ---------------------------------------------------------------------------------------------
// The valuation

void PortfolioCommands::showValuation() {
  if (!ensurePortfolio()) return;
  // These lines keep the order in which they are shown, so the selected list line leads straight
  // back to its entry number.
  const std::vector<ListingLine> lines = valuationLines(*portfolio_.header());
  ListItems& items = context_.listItems;
  items.clearListItems();
  std::vector<Cp437String> printed;
  for (const ListingLine& line : lines) {
    items.addListItem(line.text);
    printed.push_back(line.text);
  }

  DialogEngine& dialogs = context_.dialogs;
  Dialog dialog;
  dialogs.buildDialog(DIALOG_VALUATION, dialog);
  // The dialog's own title text is kept as the prefix and the file name added after it;
  // "Portefeuille" stands in if the control is absent or empty.
  const Control* title = DialogEngine::findControl(dialog, VALUATION_FILE);
  dialogs.setControlText(dialog, VALUATION_FILE,
                         (title && !title->text.empty() ? title->text : "Portefeuille"_cp) + " "_cp +
                             portfolioShortName());
  ListBox list;
  initList(list, dialog.x1 + 1, dialog.y1 + 2, dialog.x1 + VALUATION_LIST_WIDTH, dialog.y2 - 3, items.items());
  dialog.list = &list;
  setListPosition(list, 1, items.count() > 0 ? 1 : 0);
  dialogs.focusControl(dialog, BUTTON_OK);
  dialogs.openDialog(dialog);
  // Run once, unlike the journal: printing or removing also ends the dialog.
  const int answer = dialogs.runDialog(dialog);
  const int selected = list.selected;
  if (answer == VALUATION_BUTTON_PRINT && printer_)
    printer_->printColumns(printed, valuationPrintTitle(portfolioShortName()), valuationPrintHeader(), 1,
                           static_cast<int>(printed.size()) + 1, PRINT_COLUMNS, PRINT_MARGIN);
  dialogs.closeAndFreeDialog(dialog);
  items.clearListItems();

  // The line names its own entry: stocks whose names agree in the listed 15 characters are
  // still told apart.
  if (answer != VALUATION_BUTTON_REMOVE || selected < 1 || selected > static_cast<int>(lines.size())) return;
  const int entry = lines[static_cast<std::size_t>(selected - 1)].entry;
  if (entry == 0) return;
  Dialog box;
  dialogs.buildDialog(DIALOG_REMOVE_STOCK, box);
  dialogs.setControlText(box, REMOVE_NAME, portfolio_.header()->stocks[static_cast<std::size_t>(entry - 1)].name);
  const int confirm = dialogs.runMessageDialog(box);
  freeDialog(box);
  // Any answer but the yes button, Esc included, keeps the stock.
  if (confirm == REMOVE_BUTTON_YES) context_.errors.reportIfError(portfolio_.removePortfolioStock(entry));
}

// ---------------------------------------------------------------------------------------------
// Refreshing quotes

bool PortfolioCommands::manualQuoteUpdate(PortfolioStock& stock) {
  // The values are collected in locals and written to `stock` together on "Ok", so cancelling
  // leaves its quote and date as they were.
  DialogEngine& dialogs = context_.dialogs;
  Dialog dialog;
  dialogs.buildDialog(DIALOG_MANUAL_QUOTE, dialog);
  dialogs.setControlText(dialog, MANUAL_NAME, stock.name);
  dialogs.setControlText(dialog, MANUAL_DATE, todayText(context_.clock));
  dialogs.enableControl(dialog, BUTTON_OK, false);
  // One box for the whole update: a first wrong number beeps, the next ones show it.
  Dialog badNumber;
  dialogs.buildDialog(DIALOG_BAD_NUMBER, badNumber);
  // Today is the default, matching the text put in the date field, so a quote alone is enough to
  // finish.
  DayNumber day = todayDay(context_.clock);
  double quote = 0;
  bool taken = false;
  dialogs.openDialog(dialog);
  for (bool done = false; !done;) {
    switch (dialogs.runDialog(dialog)) {
      case MANUAL_BUTTON_QUOTE: {
        const std::optional<Cp437String> typed = askText(DIALOG_ENTER_STOCK_QUOTE, {});
        if (!typed) break;
        const std::optional<double> number = parseNumber(*typed);
        // Zero is refused along with unreadable text, because a lastQuote of 0 marks a stock
        // without a quote in the valuation. A refused number leaves an earlier good one in force,
        // and "Ok" stays enabled.
        if (!number || *number == 0) {
          dialogs.runMessageDialog(badNumber);
          break;
        }
        quote = *number;
        dialogs.setControlText(dialog, MANUAL_QUOTE, *typed);
        dialogs.enableControl(dialog, BUTTON_OK, true);
        break;
      }
      case MANUAL_BUTTON_DATE:
        // Here askDate repeats until the date is valid or Esc is pressed; Esc returns 0 and the
        // day already shown is kept.
        if (const DayNumber typed = askDate(true); typed != 0) {
          day = typed;
          dialogs.setControlText(dialog, MANUAL_DATE, dayToText(day));
        }
        break;
      case BUTTON_OK:
        stock.lastQuote = quote;
        stock.quoteDate = day;
        taken = true;
        done = true;
        break;
      default: done = true; break;  // " Annuler" or Esc
    }
  }
  dialogs.closeAndFreeDialog(dialog);
  freeDialog(badNumber);
  return taken;
}

namespace {

// F6's answers: box 1066 and the file selector for a missing file, dialog 1065 for a stock
// the files do not give.
class DialogRefresh final : public QuoteRefresh {
 public:
  // Keeps references, not copies, so it must not outlive the command object; updatePortfolioQuotes
  // makes it as a local for a single refresh.
  DialogRefresh(const CommandContext& context, PortfolioCommands& commands) : context_(context), commands_(commands) {}

  // Offers another file in place of `path`. nullopt, from a refusal or a cancelled selector, tells
  // the refresh that there is no replacement.
  std::optional<Cp437String> replaceMissingFile(Cp437View path, ErrorCode) override {
    DialogEngine& dialogs = context_.dialogs;
    Dialog box;
    dialogs.buildDialog(DIALOG_SOURCE_MISSING, box);
    dialogs.setControlText(box, MISSING_PATH, path);
    const int answer = dialogs.runMessageDialog(box);
    freeDialog(box);
    if (answer != MISSING_BUTTON_YES) return std::nullopt;
    Cp437String chosen;
    // A source must already exist, so the selector is not asked to allow a new file.
    bool create = false;
    if (!context_.selector.selectFile(DIALOG_SELECT_STOCK_FILE, chosen, create, "BRS")) return std::nullopt;
    return chosen;
  }
  // Overwrites the hint line, which updatePortfolioQuotes saves beforehand and restores.
  void busy() override { context_.screen.showHint(HINT_WAIT); }
  // The result is not needed: if the user cancels, the stock is simply unchanged.
  void manualUpdate(PortfolioStock& stock, bool) override { commands_.manualQuoteUpdate(stock); }
  void seriesError(ErrorCode error) override { context_.errors.reportIfError(error); }

 private:
  const CommandContext& context_;
  PortfolioCommands& commands_;
};

}  // namespace

void PortfolioCommands::updatePortfolioQuotes() {
  if (!ensurePortfolio()) return;
  // The refresh works through the same store as the shell and may leave another file open in it,
  // so the shell's file, stock and hint line are noted first.
  const bool wasOpen = stockFiles_.stockFileOpen();
  const Cp437String shellFile = stockFiles_.currentStockFileName();
  const int shellStock = stockFiles_.currentStock();
  const std::vector<Cell> hints = context_.dialogs.hintLine();
  DialogRefresh refresh(context_, *this);
  // The `tv::` is needed: without it the name would find this member function, which hides the
  // free function that does the work.
  context_.errors.reportIfError(tv::updatePortfolioQuotes(portfolio_, store_, context_.files, refresh));
  // Next, the shell's file is reopened if the store now holds a different one, names being
  // compared without regard to case. The stock is selected again only if that reopening succeeds
  // and one was selected before.
  context_.dialogs.restoreHintLine(hints);
  // The shell's stock file and stock stay what they were.
  if (wasOpen && cp437Upper(store_.stockFileName()) != cp437Upper(shellFile) &&
      stockFiles_.useStockFile(shellFile) == OK && shellStock != 0)
    stockFiles_.restoreCurrentStock(shellStock);
}

}  // namespace tv
