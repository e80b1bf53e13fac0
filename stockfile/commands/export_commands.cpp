#include "stockfile/commands/export_commands.h"

#include <vector>

#include "commands/command_codes.h"
#include "messages/error_codes.h"
#include "stockfile/commands/stock_file_commands.h"
#include "stockfile/number_text.h"

namespace tv {

using namespace tv::literals;

namespace {

constexpr int BUTTON_OK = 1;
constexpr int BUTTON_FORMAT = 4;
constexpr int FORMAT_FIELD = 30;

constexpr int ONE_NAME = 15;
constexpr int ONE_START = 6;
constexpr int ONE_END = 5;
constexpr int ONE_BUTTON_START = 3;
constexpr int ONE_BUTTON_END = 2;

constexpr int SEVERAL_BUTTON_MARK = 7;
constexpr int SEVERAL_BUTTON_ALL = 49;
constexpr int SEVERAL_BUTTON_PERIOD = 48;
// Three blanks and a 20-character name, then the scroll bar.
constexpr int SEVERAL_LIST_WIDTH = 25;
constexpr std::size_t MARK_COLUMN = 1;
constexpr std::uint8_t MARK = '*';

constexpr int FORMAT_ASCII = 1;
constexpr int FORMAT_SYLK = 3;
constexpr int FORMAT_DIF = 4;

constexpr int PROGRESS_BAR = 1;
constexpr int PROGRESS_STEP = 5;

}  // namespace

ExportCommands::ExportCommands(const CommandContext& context, StockStore& store,
                               StockFileCommands& stockFiles)
    : context_(context), store_(store), stockFiles_(stockFiles) {}

void ExportCommands::bindCommands(CommandTable& table) {
  table.bind(cmd::EXPORT_STOCKS, [this] { exportStocksCommand(true); });
}

bool ExportCommands::makeExporter(ExportFormat format, std::unique_ptr<StockExporter>& exporter) {
  exporter = makeStockExporter(format, context_.files, store_, charset_);
  if (exporter) return true;
  context_.errors.reportIfError(ERR_NO_MEMORY);
  return false;
}

bool ExportCommands::chooseFormat(std::unique_ptr<StockExporter>& exporter) {
  switch (context_.dialogs.messageBox(DIALOG_EXPORT_FORMAT)) {
    case FORMAT_ASCII: return makeExporter(ExportFormat::ASCII, exporter);
    case FORMAT_SYLK: return makeExporter(ExportFormat::SYLK, exporter);
    case FORMAT_DIF: return makeExporter(ExportFormat::DIF, exporter);
    default: return true;
  }
}

void ExportCommands::exportStocksCommand(bool several) {
  if (!stockFiles_.ensureStockFile() || store_.stockCount() < 1 || store_.dateCount() < 1) return;
  if (!several && !stockFiles_.ensureStock()) return;
  std::unique_ptr<StockExporter> exporter;
  if (!makeExporter(ExportFormat::ASCII, exporter)) return;
  if (several)
    exportSeveralStocks(exporter);
  else
    exportCurrentStock(exporter);
}

void ExportCommands::exportCurrentStock(std::unique_ptr<StockExporter>& exporter) {
  const int stock = stockFiles_.currentStock();
  DialogEngine& dialogs = context_.dialogs;
  QuoteCommands& quotes = stockFiles_.quotes();
  // The pickers fill the shared list store: the quote list under this dialog gets its lines back.
  ListItems& items = context_.listItems;
  const std::vector<Cp437String> lines = items.lines();
  const auto restoreList = [&] {
    items.lines() = lines;
    context_.windows.repaintAll();
  };
  Dialog dialog;
  dialogs.buildDialog(DIALOG_EXPORT_STOCK, dialog);
  dialogs.setControlText(dialog, ONE_NAME, store_.entry(stock).name);
  int start = 1;
  int end = store_.dateCount();
  const auto show = [&] {
    dialogs.setControlText(dialog, ONE_START, dayToText(store_.date(start)));
    dialogs.setControlText(dialog, ONE_END, dayToText(store_.date(end)));
    dialogs.setControlText(dialog, FORMAT_FIELD, exporter->formatName());
  };
  show();
  dialogs.openDialog(dialog);
  bool accepted = false;
  for (bool done = false; !done;) {
    switch (dialogs.runDialog(dialog)) {
      case ONE_BUTTON_END:
        if (auto day = quotes.pickDate("Donner la date de fin"_cp, start, store_.dateCount(), end,
                                       false, true))
          end = *day;
        restoreList();
        break;
      case ONE_BUTTON_START:
        if (auto day = quotes.pickDate("Donner la date de début"_cp, 1, end, start, false)) start = *day;
        restoreList();
        break;
      case BUTTON_FORMAT: done = !chooseFormat(exporter); break;
      case BUTTON_OK:
        accepted = true;
        done = true;
        break;
      default: done = true; break;
    }
    if (!done) show();
  }
  items.lines() = lines;
  dialogs.closeAndFreeDialog(dialog);
  if (!accepted) return;
  Cp437String name;
  if (!context_.selector.askSaveName(name, exporter->defaultExtension())) return;
  if (context_.errors.reportIfError(store_.loadSeries(stock))) return;
  context_.errors.reportIfError(exporter->exportOneStock(*store_.currentSeries(), start, end, name));
}

void ExportCommands::exportSeveralStocks(std::unique_ptr<StockExporter>& exporter) {
  DialogEngine& dialogs = context_.dialogs;
  ListItems& items = context_.listItems;
  items.clearListItems();
  std::vector<int> stockOfLine;
  for (int stock = 1; stock <= store_.stockCount(); ++stock) {
    if (!store_.entry(stock).live()) continue;
    items.addListItem("   "_cp + store_.entry(stock).name);
    stockOfLine.push_back(stock);
  }
  const auto marked = [&](int line) {
    return items.lines()[static_cast<std::size_t>(line - 1)][MARK_COLUMN] == MARK;
  };
  const auto setMark = [&](int line, bool on) {
    Cp437String text = items.lines()[static_cast<std::size_t>(line - 1)];
    text[MARK_COLUMN] = on ? MARK : ' ';
    items.setListItem(line, text);
  };
  const int count = static_cast<int>(stockOfLine.size());
  int markedCount = 0;

  Dialog dialog;
  dialogs.buildDialog(DIALOG_EXPORT_STOCKS, dialog);
  ListBox list;
  initList(list, dialog.x1 + 1, dialog.y1, dialog.x1 + SEVERAL_LIST_WIDTH, dialog.y2, items.items());
  dialog.list = &list;
  setListPosition(list, 1, count > 0 ? 1 : 0);
  dialogs.setControlText(dialog, FORMAT_FIELD, exporter->formatName());
  dialogs.enableControl(dialog, BUTTON_OK, false);
  dialogs.focusControl(dialog, SEVERAL_BUTTON_MARK);
  dialogs.openDialog(dialog);
  int start = 1;
  int end = store_.dateCount();
  bool accepted = false;
  for (bool done = false; !done;) {
    switch (dialogs.runDialog(dialog)) {
      case SEVERAL_BUTTON_MARK:
        if (list.selected >= 1) {
          const bool on = !marked(list.selected);
          setMark(list.selected, on);
          markedCount += on ? 1 : -1;
          listKey(dialogs.screen(), list, KEY_DOWN);
        }
        break;
      case SEVERAL_BUTTON_ALL:
        for (int line = 1; line <= count; ++line) setMark(line, true);
        markedCount = count;
        break;
      case SEVERAL_BUTTON_PERIOD: {
        // The period's pickers fill the shared list store too.
        const std::vector<Cp437String> lines = items.lines();
        const std::optional<Period> period = stockFiles_.quotes().choosePeriod(start, end);
        items.lines() = lines;
        if (period) {
          start = period->start;
          end = period->end;
        }
        break;
      }
      case BUTTON_FORMAT:
        done = !chooseFormat(exporter);
        if (!done) dialogs.setControlText(dialog, FORMAT_FIELD, exporter->formatName());
        break;
      case BUTTON_OK:
        accepted = true;
        done = true;
        break;
      default: done = true; break;
    }
    if (done) break;
    drawList(dialogs.screen(), list);
    dialogs.enableControl(dialog, BUTTON_OK, markedCount > 0);
  }
  std::vector<int> chosen;
  for (int line = 1; line <= count; ++line)
    if (marked(line)) chosen.push_back(stockOfLine[static_cast<std::size_t>(line - 1)]);
  dialogs.closeAndFreeDialog(dialog);
  items.clearListItems();
  if (!accepted || chosen.empty()) return;
  Cp437String name;
  if (!context_.selector.askSaveName(name, exporter->defaultExtension())) return;

  const int total = static_cast<int>(chosen.size());
  Dialog progress;
  dialogs.buildDialog(DIALOG_EXPORT_PROGRESS, progress);
  dialogs.enableControl(progress, PROGRESS_BAR, false);
  dialogs.openDialog(progress);
  dialogs.showProgress(progress, PROGRESS_BAR, 0, total);
  ErrorCode error = exporter->beginExport(total, start, end, name);
  for (int done = 0; error == OK && done < total; ++done) {
    error = store_.loadSeries(chosen[static_cast<std::size_t>(done)]);
    if (error == OK) error = exporter->writeStock(*store_.currentSeries());
    if ((done + 1) % PROGRESS_STEP == 0) dialogs.showProgress(progress, PROGRESS_BAR, done + 1, total);
  }
  if (error == OK) error = exporter->endExport();
  dialogs.closeAndFreeDialog(progress);
  context_.errors.reportIfError(error);
}

}  // namespace tv
