// Fuzz target: any bytes as a stock file and as a minitel command file. An accepted stock
// file must survive a short update (dates, quotes through the block buffer, a new stock) and
// still be accepted afterwards: the store never writes outside the areas it checked.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/memory.h"
#include "platform/temp_directory.h"
#include "stockfile/store.h"

namespace {

struct Scratch {
  tv::TempDirectory directory{"tv-fuzz-stock"};
  std::string dir = directory.path();
  Scratch() {
    if (dir.empty()) std::abort();
  }
};

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Scratch scratch;
  for (const char* name : {"/F.BRS", "/F.MTL"}) {
    std::ofstream out(scratch.dir + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  tv::DosFileSystem files;
  files.mapDrive('C', scratch.dir);
  tv::VirtualClock clock;
  tv::Memory memory;
  tv::StockStore store(files, clock, memory);

  tv::CommandBlock command{};
  store.readCommandFile(command, "C:\\F.MTL");

  if (store.openStockFile("C:\\F.BRS") != tv::OK) {
    require(!store.fileLoaded());
    return 0;
  }
  for (int stock = 1; stock <= store.stockCount(); ++stock) {
    if (store.loadSeries(stock) == tv::OK) require(store.currentSeries() != nullptr);
  }
  (void)store.commandName();
  for (int i = 1; i <= store.dateCount(); ++i) (void)store.date(i);

  tv::DateSlotResult a, b;
  tv::DayNumber newest = store.dateCount() ? store.dates().back() : 1000;
  if (store.findOrAddDate(static_cast<tv::DayNumber>(newest + 1), a) != tv::OK) return 0;
  if (store.findOrAddDate(static_cast<tv::DayNumber>(newest + 2), b) != tv::OK) return 0;
  for (int block = 1; block <= store.blockCount(); ++block) {
    store.loadBlockQuotes(block);
    for (int slot = 1; slot <= tv::SLOTS_PER_BLOCK; ++slot) {
      auto where = store.findStockBySlot(block, slot);
      if (where) store.writeQuotePair(where->stock, a.slot, b.slot, 1234.5, 99999, false, false);
    }
    store.saveBlockQuotes(block);
  }
  store.addStock("FUZZ NEW STOCK      ", a.slot, b.slot, 12, 13);
  require(store.endUpdate() == tv::OK);
  require(store.openStockFile("C:\\F.BRS") == tv::OK);
  for (int stock = 1; stock <= store.stockCount(); ++stock) store.loadSeries(stock);
  return 0;
}
