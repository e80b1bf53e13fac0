#pragma once
// The texts of the stock-file panel at the top right of the main screen, from the store's
// model: what refreshStockFilePanel writes into the panel's title and fields.
#include "platform/cp437.h"
#include "stockfile/store.h"

namespace tv {

// Control ids of the panel (dialog 1008).
inline constexpr int PANEL_STOCKS = 10;   // "12 Actions"
inline constexpr int PANEL_DATES = 11;    // "250/1000 cours boursiers"
inline constexpr int PANEL_STOCK = 13;    // the selected stock's name
inline constexpr int PANEL_RANGE = 21;    // "02/01/95 -> 29/12/95"
inline constexpr int PANEL_COMMAND = 22;  // "Commandes : " + the command's name

struct StockFilePanelText {
  Cp437String title;
  Cp437String stocks;
  Cp437String dates;
  Cp437String range;
  Cp437String stock;
  Cp437String command;
};

// fileShortName is the open file's drive, name and extension ("C:DEMO.BRS"); currentStock 0
// means none selected.
StockFilePanelText stockFilePanelText(const StockStore& store, Cp437View fileShortName,
                                      int deletedStockCount, int currentStock);

}  // namespace tv
