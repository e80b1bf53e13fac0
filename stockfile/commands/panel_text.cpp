#include "stockfile/commands/panel_text.h"

#include <string>

#include "stockfile/dates.h"

namespace tv {

namespace {
Cp437String decimal(int value) { return asCp437(std::to_string(value)); }
}  // namespace

StockFilePanelText stockFilePanelText(const StockStore& store, Cp437View fileShortName,
                                      int deletedStockCount, int currentStock) {
  StockFilePanelText text;
  text.title = Cp437String(" ") + Cp437String(fileShortName) + " ";
  text.stocks = decimal(store.stockCount() - deletedStockCount) + " Actions";
  text.dates = decimal(store.dateCount()) + "/" + decimal(store.maxQuotes()) + " cours boursiers";
  if (store.dateCount() > 0)
    text.range = dayToText(store.date(1)) + " -> " + dayToText(store.date(store.dateCount()));
  if (currentStock >= 1 && currentStock <= store.stockCount())
    text.stock = store.entry(currentStock).name;
  // Command names are stored as the short name of the file they came from ("C:COTES.MTL");
  // the panel leaves the drive out.
  const Cp437String name = store.commandName();
  text.command = Cp437String("Commandes : ") + (name.size() > 2 ? name.substr(2) : Cp437String());
  return text;
}

}  // namespace tv
