#include "stockfile/commands/export_commands.h"

#include <vector>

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

constexpr int FORMAT_ASCII = 1;
constexpr int FORMAT_SYLK = 3;
constexpr int FORMAT_DIF = 4;

}  // namespace

ExportCommands::ExportCommands(const CommandContext& context, StockStore& store,
                               StockFileCommands& stockFiles)
    : context_(context), store_(store), stockFiles_(stockFiles) {}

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
  if (!several) exportCurrentStock(exporter);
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

}  // namespace tv
