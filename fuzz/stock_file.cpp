// Fuzz target: any bytes as a stock file and as a minitel command file. An accepted stock
// file must survive every operation of the store (a series stored with a new unit, another
// file created and opened, a rename, a delete, an update of received quotes with a new
// stock, quotes written outside an update, the command block saved) and still be accepted,
// the stocks nothing wrote to holding the quotes they had: the store never writes outside
// the areas it checked.
//
// Stocks are followed by their place in the file (block, slot): stock numbers move whenever
// the index is sorted again. Quotes are compared by ring slot, since new dates may push old
// ones out of the ring.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "stockfile/store.h"
#include "tests/support/scratch_store.h"

namespace {

// A broken property names its line, so that a crash file tells what it shows.
void require(bool condition, int line = __builtin_LINE()) {
  if (condition) return;
  std::fprintf(stderr, "%s:%d: property broken\n", __FILE__, line);
  std::abort();
}

using Place = std::pair<int, int>;              // block, slot
using QuotesBySlot = std::map<int, double>;     // ring slot -> quote
using Snapshot = std::map<Place, QuotesBySlot>;

const tv::Cp437String STOCK_FILE = "C:\\F.BRS";
const tv::Cp437String OTHER_FILE = "C:\\G.BRS";

Place placeOf(const tv::StockStore& store, int stock) {
  const tv::StockIndexEntry& entry = store.entry(stock);
  return {entry.block, entry.slot};
}

// The stock now living at a place, 0 when none.
int stockAt(const tv::StockStore& store, Place place) {
  for (int stock = 1; stock <= store.stockCount(); ++stock)
    if (store.entry(stock).live() && placeOf(store, stock) == place) return stock;
  return 0;
}

QuotesBySlot quotesBySlot(const tv::StockStore& store) {
  QuotesBySlot quotes;
  const tv::StockSeries* series = store.currentSeries();
  require(series != nullptr);
  for (int i = 1; i <= store.dateCount(); ++i) quotes[store.slotOfDateIndex(i)] = series->quotes[i - 1];
  return quotes;
}

// Every live stock whose series loads, read from the file rather than from the cache.
Snapshot snapshot(tv::StockStore& store) {
  store.releaseSeriesCache();
  Snapshot taken;
  for (int stock = 1; stock <= store.stockCount(); ++stock) {
    if (!store.entry(stock).live() || store.loadSeries(stock) != tv::OK) continue;
    taken[placeOf(store, stock)] = quotesBySlot(store);
  }
  return taken;
}

void requireSame(const Snapshot& before, const Snapshot& after) {
  for (const auto& [place, quotes] : before) {
    auto found = after.find(place);
    require(found != after.end());
    require(found->second == quotes);
  }
}

// The date table holds dateCount days, none of them 0 (the mark of a free ring slot).
void requireDates(const tv::StockStore& store) {
  require(static_cast<int>(store.dates().size()) >= store.dateCount());
  for (int i = 1; i <= store.dateCount(); ++i) require(store.date(i) != 0);
}

// Each live stock is found by its own name (a stock of the same name may answer instead).
void requireFindable(const tv::StockStore& store) {
  for (int stock = 1; stock <= store.stockCount(); ++stock) {
    if (!store.entry(stock).live()) continue;
    int found = store.findStockByName(store.entry(stock).name);
    require(found >= 1 && found <= store.stockCount() && store.entry(found).live());
    tv::Cp437String a = store.entry(stock).name, b = store.entry(found).name;
    a.resize(tv::STOCK_NAME_LENGTH, ' ');
    b.resize(tv::STOCK_NAME_LENGTH, ' ');
    require(a == b);
  }
}

// A stock's series scaled so that its unit changes (by 1000 when small, else down to a
// hundredth); it must then read back as the store said it stored it.
void storeScaledSeries(tv::StockStore& store, std::uint8_t choice) {
  for (int stock = 1; stock <= store.stockCount(); ++stock) {
    if (!store.entry(stock).live() || (stock + choice) % 3 != 0) continue;
    if (store.loadSeries(stock) != tv::OK) continue;
    tv::StockSeries* series = store.mutableCurrentSeries();
    require(series != nullptr);
    double largest = 0;
    for (int i = 1; i <= store.dateCount(); ++i) largest = std::max(largest, series->quotes[i - 1]);
    double factor = largest < 200 ? 1000 : 0.01;
    for (int i = 1; i <= store.dateCount(); ++i)
      if ((i + choice) % 2 == 0 || choice & 0x80) series->quotes[i - 1] *= factor;
    Place place = placeOf(store, stock);
    if (store.storeSeries(stock) != tv::OK) return;
    QuotesBySlot stored = quotesBySlot(store);
    double storedLargest = 0;
    for (const auto& [slot, quote] : stored) storedLargest = std::max(storedLargest, quote);
    store.releaseSeriesCache();
    int now = stockAt(store, place);
    require(now != 0);
    require(store.entry(now).unitType ==
            tv::StockStore::unitTypeFor(std::min(storedLargest, tv::MAX_STORED_QUOTE)) ||
            storedLargest == 0);
    require(store.loadSeries(now) == tv::OK);
    require(quotesBySlot(store) == stored);
    return;
  }
}

// A second file made and opened must be an empty one of its own size.
void openOtherFile(tv::StockStore& store, std::uint8_t choice) {
  int maxQuotes = tv::MIN_DATES + choice % 40;
  require(store.createStockFile(OTHER_FILE, maxQuotes) == tv::OK);
  require(store.openStockFile(OTHER_FILE) == tv::OK);
  require(store.maxQuotes() == maxQuotes && store.stockCount() == 0 && store.dateCount() == 0);
  require(store.findStockByName("ANY") == -1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static tv::test::ScratchDirectory scratch("tv-fuzz-stock");
  for (const char* name : {"/F.BRS", "/F.MTL"}) {
    std::ofstream out(scratch.path() + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  tv::test::DriveStore drive(scratch.path());
  tv::StockStore& store = drive.store;
  // What the operations below pick (which stocks, which factor) follows the input.
  const std::uint8_t choice = size ? data[size - 1] : 0;

  tv::CommandBlock command{};
  store.readCommandFile(command, "C:\\F.MTL");

  if (store.openStockFile(STOCK_FILE) != tv::OK) {
    require(!store.fileLoaded());
    return 0;
  }
  for (int stock = 1; stock <= store.stockCount(); ++stock) {
    if (store.loadSeries(stock) == tv::OK) require(store.currentSeries() != nullptr);
  }
  (void)store.commandName();
  requireDates(store);
  requireFindable(store);

  storeScaledSeries(store, choice);
  Snapshot stored = snapshot(store);
  openOtherFile(store, choice);
  require(store.openStockFile(STOCK_FILE) == tv::OK);
  requireSame(stored, snapshot(store));
  requireFindable(store);

  // A rename and a delete, each seen at once by the name index.
  std::set<Place> gone;
  int live = 0;
  for (int stock = 1; stock <= store.stockCount(); ++stock) live += store.entry(stock).live();
  if (live > 0) {
    int target = 0;
    for (int stock = 1, k = 0; stock <= store.stockCount(); ++stock)
      if (store.entry(stock).live() && k++ == choice % live) target = stock;
    Place place = placeOf(store, target);
    const tv::Cp437String renamed = "FUZZ RENAMED \xFE";
    if (store.renameStock(target, renamed) == tv::OK) {
      int found = store.findStockByName(renamed);
      require(found > 0 && store.entry(found).name == renamed);
      require(stockAt(store, place) != 0 && store.entry(stockAt(store, place)).name == renamed);
    }
    requireFindable(store);
    if (live > 1) {
      int victim = 0;
      for (int stock = 1; stock <= store.stockCount(); ++stock)
        if (store.entry(stock).live() && placeOf(store, stock) != place) victim = stock;
      Place victimPlace = placeOf(store, victim);
      tv::Cp437String name = store.entry(victim).name;
      if (store.deleteStock(victim) == tv::OK) {
        gone.insert(victimPlace);
        require(stockAt(store, victimPlace) == 0);
        int found = store.findStockByName(name);
        require(found == -1 || placeOf(store, found) != victimPlace);
      }
      requireFindable(store);
    }
  }

  // An update: two new dates, quotes written to every other stock, a new stock.
  Snapshot before = snapshot(store);
  tv::DateSlotResult a, b;
  tv::DayNumber newest = store.dateCount() ? store.dates().back() : 1000;
  if (store.findOrAddDate(static_cast<tv::DayNumber>(newest + 1), a) != tv::OK) return 0;
  if (store.findOrAddDate(static_cast<tv::DayNumber>(newest + 2), b) != tv::OK) return 0;
  const double quoteA = 1234.5, quoteB = choice & 1 ? 99999 : 12.25;
  std::set<Place> written;
  for (int block = 1; block <= store.blockCount(); ++block) {
    store.loadBlockQuotes(block);
    for (int slot = 1; slot <= tv::SLOTS_PER_BLOCK; ++slot) {
      auto where = store.findStockBySlot(block, slot);
      if (!where || (slot + choice) % 2 != 0) continue;
      if (store.writeQuotePair(where->stock, a.slot, b.slot, quoteA, quoteB, false, false) == tv::OK &&
          where->live)
        written.insert({block, slot});
    }
    store.saveBlockQuotes(block);
  }
  const tv::Cp437String added = "FUZZ NEW STOCK      ";
  bool addedOk = store.addStock(added, a.slot, b.slot, 12, 13) == tv::OK;
  require(store.endUpdate() == tv::OK);

  require(store.openStockFile(STOCK_FILE) == tv::OK);
  requireDates(store);
  requireFindable(store);
  Snapshot after = snapshot(store);
  if (addedOk) {
    int stock = store.findStockByName(added);
    require(stock > 0);
    gone.insert(placeOf(store, stock));
    if (a.slot != b.slot) require(after[placeOf(store, stock)][a.slot] == 12);
    require(after[placeOf(store, stock)][b.slot] == 13);
  }
  for (auto& [place, quotes] : before) {
    if (gone.count(place)) continue;
    auto now = after.find(place);
    require(now != after.end());
    if (written.count(place) && a.slot != b.slot) {
      double unit = tv::StockStore::unitOf(store.entry(stockAt(store, place)).unitType);
      require(std::fabs(now->second[a.slot] - quoteA) <= unit / 2 + 1e-9);
      require(std::fabs(now->second[b.slot] - quoteB) <= unit / 2 + 1e-9);
    }
    quotes.erase(a.slot);
    quotes.erase(b.slot);
    // A stock written to may have been given a larger unit; the others keep every quote.
    if (written.count(place)) continue;
    for (const auto& [slot, quote] : quotes) {
      auto held = now->second.find(slot);
      require(held != now->second.end() && held->second == quote);
    }
  }

  // Quotes written outside an update go straight to the file, not through a block buffer.
  for (int stock = 1; stock <= store.stockCount() && store.dateCount() >= 2; ++stock) {
    if (!store.entry(stock).live()) continue;
    Place place = placeOf(store, stock);
    int slotA = store.slotOfDateIndex(1), slotB = store.slotOfDateIndex(2);
    bool keepB = choice & 2;
    if (store.writeQuotePair(stock, slotA, slotB, 1.5, 3.25, false, keepB) != tv::OK) break;
    store.releaseSeriesCache();
    int now = stockAt(store, place);
    require(now != 0 && store.loadSeries(now) == tv::OK);
    double unit = tv::StockStore::unitOf(store.entry(now).unitType);
    require(std::fabs(store.currentSeries()->quotes[0] - 1.5) <= unit / 2 + 1e-9);
    if (!keepB) require(std::fabs(store.currentSeries()->quotes[1] - 3.25) <= unit / 2 + 1e-9);
    break;
  }

  // The command block, saved into the stock file and into a command file, reads back.
  tv::CommandBlock& block = store.commandBlock();
  for (std::size_t i = 0; i < block.size(); i += 97) block[i] = static_cast<std::uint8_t>(block[i] + choice + 1);
  const tv::CommandBlock changed = block;
  require(store.saveCommandBlock() == tv::OK);
  block.fill(0);
  require(store.reloadCommandBlock() == tv::OK && store.commandBlock() == changed);
  require(store.writeCommandFile(changed, "C:\\G.MTL") == tv::OK);
  tv::CommandBlock read{};
  require(store.readCommandFile(read, "C:\\G.MTL") == tv::OK && read == changed);
  require(store.openStockFile(STOCK_FILE) == tv::OK && store.commandBlock() == changed);
  return 0;
}
