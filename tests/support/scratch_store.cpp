#include "tests/support/scratch_store.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace tv::test {

ScratchDirectory::ScratchDirectory(std::string_view prefix) : TempDirectory(prefix) {
  if (!path().empty()) return;
  std::fprintf(stderr, "no temporary directory could be made for %.*s\n",
               static_cast<int>(prefix.size()), prefix.data());
  std::abort();
}

DriveStore::DriveStore(const std::string& hostDirectory, DosDate today) : clock(today) {
  files.mapDrive('C', hostDirectory);
  files.setCurrentDrive('C');
  store.initStore();
}

Cp437String paddedName(std::string_view name) {
  Cp437String padded = asCp437(name);
  padded.resize(STOCK_NAME_LENGTH, ' ');
  return padded;
}

std::vector<DayNumber> daysOf(const std::vector<std::string>& texts) {
  std::vector<DayNumber> days;
  for (const auto& t : texts) days.push_back(textToDay(asCp437(t)));
  return days;
}

void buildStockFile(StockStore& store, Cp437View path, const std::vector<DayNumber>& days,
                    const std::vector<StockQuotes>& stocks, int maxQuotes) {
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

std::uint64_t fileOperations(const DosFileSystem& files) {
  std::uint64_t n = 0;
  for (FileOp op : {FileOp::OPEN, FileOp::CREATE, FileOp::READ, FileOp::WRITE, FileOp::SEEK, FileOp::CLOSE})
    n += files.operationCount(op);
  return n;
}

}  // namespace tv::test
