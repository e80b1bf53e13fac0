#pragma once
// A real stock file in a fresh temporary directory, built through the store: the given
// trading days and, for each stock, one quote per date index (0 = no quote).
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/memory.h"
#include "stockfile/dates.h"
#include "stockfile/store.h"
#include "tests/support/temp_directory.h"

namespace tv::test {

class FormulaTempDir : public TempDirectory {
 public:
  FormulaTempDir() : TempDirectory("tv-formula") {}
};

struct StockQuotes {
  std::string name;             // padded to 20 characters when written
  std::vector<double> quotes;  // one per date index
};

inline Cp437String paddedName(const std::string& name) {
  Cp437String padded = asCp437(name);
  padded.resize(STOCK_NAME_LENGTH, ' ');
  return padded;
}

inline std::vector<DayNumber> daysOf(const std::vector<std::string>& texts) {
  std::vector<DayNumber> days;
  for (const auto& t : texts) days.push_back(textToDay(asCp437(t)));
  return days;
}

// Writes path (a DOS path) through store and leaves it open in the store.
inline void buildStockFile(StockStore& store, Cp437View path, const std::vector<DayNumber>& days,
                           const std::vector<StockQuotes>& stocks, int maxQuotes = 0) {
  auto check = [](ErrorCode e, const char* what) {
    if (e != OK) throw std::runtime_error(std::string(what) + " failed: " + std::to_string(e));
  };
  if (maxQuotes == 0) maxQuotes = std::max<int>(MIN_DATES, static_cast<int>(days.size()));
  check(store.createStockFile(path, maxQuotes), "createStockFile");
  check(store.openStockFile(path), "openStockFile");
  for (DayNumber day : days) {
    DateSlotResult slot;
    check(store.findOrAddDate(day, slot), "findOrAddDate");
  }
  if (!days.empty()) check(store.endUpdate(), "endUpdate");
  int firstSlot = store.slotOfDateIndex(1);
  for (const auto& stock : stocks) {
    Cp437String name = paddedName(stock.name);
    check(store.addStock(name, firstSlot, firstSlot, 1, 1), "addStock");
    int entry = store.findStockByName(name);
    if (entry <= 0) throw std::runtime_error("stock not added");
    check(store.loadSeries(entry), "loadSeries");
    StockSeries* series = store.mutableCurrentSeries();
    series->quotes.fill(0);
    for (std::size_t i = 0; i < stock.quotes.size(); ++i) series->quotes[i] = stock.quotes[i];
    check(store.storeSeries(entry), "storeSeries");
  }
  check(store.openStockFile(path), "reopen");
}

// Everything a test needs around one stock file on drive C:.
struct StockFileWorld {
  FormulaTempDir dir;
  DosFileSystem files;
  VirtualClock clock{DosDate{1990, 6, 1}};
  Memory memory;
  StockStore store{files, clock, memory};

  StockFileWorld() {
    files.mapDrive('C', dir.path());
    store.initStore();
  }
  void build(const std::vector<DayNumber>& days, const std::vector<StockQuotes>& stocks,
             const char* name = "C:\\TEST.BRS") {
    buildStockFile(store, asCp437(name), days, stocks);
  }
  int stock(const std::string& name) const { return store.findStockByName(paddedName(name)); }
};

}  // namespace tv::test
