#pragma once
// The store's state, shared by its files: store.cpp (opening, the model, the command block),
// store_file.cpp (file access and the journal), store_series.cpp (series and their caches),
// store_update.cpp (stocks, dates and quotes being changed).
//
// Nothing is written to the stock file while an operation runs: writes collect in `pending`,
// which every read sees through. An operation that ends well commits them: they go to a
// journal beside the stock file (COTES.$$$ for COTES.BRS), which is forced to disk, then to
// the stock file itself, forced to disk too, and the journal goes. Opening a stock file that
// has a complete journal beside it finishes what the journal holds; an incomplete journal
// never reached the stock file and is dropped. So an operation, an update of a thousand stocks
// included, lands whole or not at all, whenever the program is stopped and whatever write
// fails; the bytes that land are those the operation would have written in place.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "stockfile/private/layout.h"
#include "stockfile/store.h"

namespace tv {

enum class Access : std::uint8_t { READ, WRITE };

using BlockHead = std::array<std::uint8_t, BLOCK_HEAD_SIZE>;

struct StockStore::Impl {
  Impl(DosFileSystem& f, Clock& c, Memory& m) : files(f), clock(c), memory(m) {}

  DosFileSystem& files;
  Clock& clock;
  Memory& memory;
  std::function<void()> uncleanNotice;

  Cp437String fileName;
  bool loaded = false;
  DosHandle handle = 0;
  bool isOpen = false;
  bool openForWriting = false;
  bool updating = false;

  std::array<std::uint8_t, STOCK_HEADER_SIZE> header{};
  int maxQuotes = 0;
  int dateCount = 0;
  int oldest = 0;
  int newest = 0;
  int blockCount = 0;
  bool clean = true;
  std::array<std::uint32_t, MAX_BLOCKS + 1> blockOffset{};  // 1-based
  std::array<int, MAX_BLOCKS + 1> blockUsed{};              // used slots, 1-based
  std::vector<DayNumber> ring;                               // ring[s - 1] = date of slot s
  std::vector<DayNumber> dates;
  std::vector<StockIndexEntry> entries;
  // bySlot[block][slot]: the entry holding it, 0 for none.
  std::array<std::array<std::int16_t, SLOTS_PER_BLOCK + 1>, MAX_BLOCKS + 1> bySlot{};
  CommandBlock command{};

  struct CachedSeries {
    std::unique_ptr<StockSeries> series;
    int block = 0;  // 0 = free
    int slot = 0;
  };
  std::array<CachedSeries, 3> seriesCache;
  int nextVictim = 0;
  StockSeries* current = nullptr;
  int currentStock = 0;
  int currentBlock = 0, currentSlot = 0;  // of currentStock, across a re-sort
  void rememberCurrent() {
    currentBlock = validStock(currentStock) ? entries[currentStock - 1].block : 0;
    currentSlot = validStock(currentStock) ? entries[currentStock - 1].slot : 0;
  }

  BlockHead head{};
  int headBlock = 0;
  bool headDirty = false;

  std::vector<std::uint8_t> blockQuotes;  // empty = no buffer
  int bufferedBlock = 0;
  int bufferedSlots = 0;

  // The quote areas of blocks read so far, as the file holds them with `pending` applied, so
  // that a walk over every stock reads each block once.
  std::array<std::vector<std::uint8_t>, MAX_BLOCKS + 1> areaCache;

  // Writes of the operation under way, by offset; extents neither overlap nor touch.
  std::map<std::uint32_t, std::vector<std::uint8_t>> pending;
  std::uint64_t diskSize = 0;  // of the stock file, as last seen

  std::size_t areaSize() const { return 2 * static_cast<std::size_t>(maxQuotes); }
  std::uint32_t commandOffset() const { return store_layout::commandBlockOffset(maxQuotes); }
  std::uint32_t areaOffset(int block, int slot) const {
    return blockOffset[block] + BLOCK_HEAD_SIZE + static_cast<std::uint32_t>(areaSize()) * (slot - 1);
  }
  int ringSlot(int index) const {  // ring slot of chronological position index (1-based)
    int start = oldest == 0 ? 1 : oldest;
    return (start - 1 + index - 1) % maxQuotes + 1;
  }
  bool validStock(int stock) const { return stock >= 1 && stock <= static_cast<int>(entries.size()); }
  std::uint64_t logicalSize() const {
    if (pending.empty()) return diskSize;
    auto last = std::prev(pending.end());
    return std::max<std::uint64_t>(diskSize, last->first + last->second.size());
  }

  // store_file.cpp
  ErrorCode ensureOpen(Access access);
  ErrorCode readAt(std::uint32_t offset, void* buffer, std::size_t count);
  ErrorCode writeAt(std::uint32_t offset, const void* buffer, std::size_t count);
  ErrorCode closeFile(bool evenDuringUpdate = false);
  // Ends a changing operation: commits its writes when it went well, drops them otherwise;
  // the file is closed unless an update goes on. Returns the first error.
  ErrorCode finish(ErrorCode result);
  ErrorCode commit();
  void discard();
  Cp437String journalPath() const;
  static Cp437String journalPathOf(Cp437View stockPath);
  ErrorCode finishJournal(Cp437View path);

  // store.cpp
  void buildDates();
  void putDateText(std::size_t offset, DayNumber day);
  ErrorCode writeHeader();
  ErrorCode writeDateTable();
  ErrorCode readModel(Cp437View path);
  void reset();
  void sortIndex();
  void resortEntry(int stock);
  void reindexSlots();

  bool buffered(int block, int slot) const {
    return !blockQuotes.empty() && block == bufferedBlock && slot >= 1 && slot <= bufferedSlots;
  }
  std::uint8_t* bufferedArea(int slot) { return blockQuotes.data() + areaSize() * (slot - 1); }

  // store_series.cpp
  void forgetCached(int block, int slot);
  void releaseCache();
  void dropBlockBuffer();
  void dropAreaCache();
  ErrorCode readArea(int block, int slot, std::vector<std::uint8_t>& area);
  template <typename QuoteOfSlot>
  std::uint8_t encodeArea(QuoteOfSlot quoteOfSlot, std::vector<std::uint8_t>& area);

  // store_update.cpp
  ErrorCode writeArea(int block, int slot, std::size_t offsetInArea, const std::uint8_t* bytes, std::size_t count);
  ErrorCode flushHead();
  ErrorCode readHead(int block);
  ErrorCode writeHead(int block, const BlockHead& changed, bool defer);
  ErrorCode setUnitType(int stock, std::uint8_t type);
  template <typename Change>  // Change(BlockHead& copy, int slot)
  ErrorCode editStockHead(int stock, bool defer, Change change);
  ErrorCode appendBlock();
  ErrorCode reencodeWith(int stock, int slotA, int slotB, double quoteA, double quoteB, bool keepA,
                         bool keepB);
};

// Names are compared as 20-character strings: cut at 20, padded with blanks.
Cp437String storeNameKey(Cp437View name);
int compareStockNames(Cp437View a, Cp437View b);
std::uint16_t encodeQuote(double quote, double unit);

// A whole series as the file stores it: clamped, a unit chosen from its largest quote, each
// value placed in its ring slot. `quoteOfSlot` gives the quote for a ring slot.
template <typename QuoteOfSlot>
std::uint8_t StockStore::Impl::encodeArea(QuoteOfSlot quoteOfSlot, std::vector<std::uint8_t>& area) {
  std::vector<double> bySlotValue(maxQuotes + 1, 0.0);
  double largest = 0;
  for (int s = 1; s <= maxQuotes; ++s) {
    double q = quoteOfSlot(s);
    if (q > MAX_STORED_QUOTE) q = MAX_STORED_QUOTE;
    bySlotValue[s] = q;
    if (q > largest) largest = q;
  }
  std::uint8_t type = unitTypeFor(largest);
  double unit = unitOf(type);
  area.assign(areaSize(), 0);
  for (int s = 1; s <= maxQuotes; ++s)
    store_layout::put16(area.data() + 2 * (s - 1), encodeQuote(bySlotValue[s], unit));
  return type;
}

}  // namespace tv
