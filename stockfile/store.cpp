// The stock file store.
//
// Flow: openStockFile reads the header, the date ring, the command block and every block
// head, checks that they describe areas inside the file, and builds the sorted name index.
// Every later operation opens the file, does its reads and writes through two small caches
// (one block head with deferred write, three decoded series) and closes it again. An update
// of received quotes (findOrAddDate ... endUpdate) keeps the file open throughout and may
// hold all quotes of one block in a 60000-byte buffer, so that 1000 stocks cost a few disk
// operations per block. Every quote-area read or write goes through readArea/writeArea,
// which keep the block buffer and the file in step.
#include "stockfile/store.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "stockfile/private/layout.h"

namespace tv {

using namespace store_layout;

namespace {

constexpr ErrorCode ERR_FILE_NOT_OPEN = -5;
constexpr ErrorCode ERR_BAD_DATE = -11;

// Names are compared as 20-character strings: cut at 20, padded with blanks.
Cp437String nameKey(Cp437View name) {
  Cp437String key(name.substr(0, STOCK_NAME_LENGTH));
  key.resize(STOCK_NAME_LENGTH, ' ');
  return key;
}

// The same order as comparing nameKey()s, without building them.
int compareNames(Cp437View a, Cp437View b) {
  for (std::size_t i = 0; i < static_cast<std::size_t>(STOCK_NAME_LENGTH); ++i) {
    auto ca = static_cast<unsigned char>(i < a.size() ? a[i] : ' ');
    auto cb = static_cast<unsigned char>(i < b.size() ? b[i] : ' ');
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

std::uint16_t encodeQuote(double quote, double unit) {
  if (!(quote > 0)) return 0;  // also NaN
  double units = std::round(quote / unit);
  return units >= 65535 ? 65535 : static_cast<std::uint16_t>(units);
}

const StockIndexEntry NO_ENTRY{};

}  // namespace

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

  std::array<std::uint8_t, BLOCK_HEAD_SIZE> head{};
  int headBlock = 0;
  bool headDirty = false;

  std::vector<std::uint8_t> blockQuotes;  // empty = no buffer
  int bufferedBlock = 0;
  int bufferedSlots = 0;

  std::size_t areaSize() const { return 2 * static_cast<std::size_t>(maxQuotes); }
  std::uint32_t commandOffset() const { return commandBlockOffset(maxQuotes); }
  std::uint32_t areaOffset(int block, int slot) const {
    return blockOffset[block] + BLOCK_HEAD_SIZE + static_cast<std::uint32_t>(areaSize()) * (slot - 1);
  }
  int ringSlot(int index) const {  // ring slot of chronological position index (1-based)
    int start = oldest == 0 ? 1 : oldest;
    return (start - 1 + index - 1) % maxQuotes + 1;
  }
  bool validStock(int stock) const { return stock >= 1 && stock <= static_cast<int>(entries.size()); }

  // --- file access ------------------------------------------------------------------------

  ErrorCode ensureOpen() {
    if (isOpen) return OK;
    if (!loaded) return ERR_FILE_NOT_OPEN;
    ErrorCode e = files.open(fileName, OpenMode::READ_WRITE, handle);
    if (e == OK) isOpen = true;
    return e;
  }

  ErrorCode readAt(std::uint32_t offset, void* buffer, std::size_t count) {
    if (count == 0) return OK;
    std::uint32_t position = 0;
    ErrorCode e = files.seek(handle, offset, SeekFrom::START, position);
    if (e != OK) return e;
    std::size_t done = 0;
    e = files.read(handle, buffer, count, done);
    if (e != OK) return e;
    return done == count ? OK : DOS_READ_PAST_END;
  }

  ErrorCode writeAt(std::uint32_t offset, const void* buffer, std::size_t count) {
    if (count == 0) return OK;  // a write of nothing would cut the file there, as on DOS
    std::uint32_t position = 0;
    ErrorCode e = files.seek(handle, offset, SeekFrom::START, position);
    if (e != OK) return e;
    std::size_t done = 0;
    e = files.write(handle, buffer, count, done);
    if (e != OK) return e;
    return done == count ? OK : DOS_DISK_FULL;
  }

  ErrorCode closeFile(bool evenDuringUpdate = false) {
    if (updating && !evenDuringUpdate) return OK;
    if (!isOpen) return OK;
    ErrorCode result = flushHead();
    ErrorCode e = files.close(handle);
    isOpen = false;
    handle = 0;
    return result != OK ? result : e;
  }

  // --- header and date ring -----------------------------------------------------------------

  void buildDates() {
    dates.assign(maxQuotes, 0);
    dateCount = 0;
    if (oldest == 0) return;
    for (int i = 1; i <= maxQuotes; ++i) {
      dates[i - 1] = ring[ringSlot(i) - 1];
      if (dates[i - 1] != 0) ++dateCount;
    }
    dates.resize(dateCount);
  }

  void putDateText(std::size_t offset, DayNumber day) {
    Cp437String text = dayToText(day);
    std::memcpy(header.data() + offset, text.data(), DATE_TEXT_LENGTH);
  }

  void syncHeader() {
    header[H_CLEAN_FLAG] = clean ? 1 : 0;
    put16(header.data() + H_MAX_QUOTES, static_cast<std::uint16_t>(maxQuotes));
    put16(header.data() + H_OLDEST_SLOT, static_cast<std::uint16_t>(oldest));
    put16(header.data() + H_NEWEST_SLOT, static_cast<std::uint16_t>(newest));
    header[H_BLOCK_COUNT] = static_cast<std::uint8_t>(blockCount);
    for (int n = 1; n <= MAX_BLOCKS; ++n) put32(header.data() + blockOffsetField(n), blockOffset[n]);
  }

  ErrorCode writeHeader() {
    ErrorCode e = flushHead();
    if (e != OK) return e;
    syncHeader();
    return writeAt(0, header.data(), header.size());
  }

  ErrorCode writeDateTable() {
    std::vector<std::uint8_t> bytes(areaSize());
    for (int s = 1; s <= maxQuotes; ++s) put16(bytes.data() + 2 * (s - 1), ring[s - 1]);
    return writeAt(STOCK_HEADER_SIZE, bytes.data(), bytes.size());
  }

  // --- block heads ---------------------------------------------------------------------

  ErrorCode flushHead() {
    if (!headDirty) return OK;
    ErrorCode e = writeAt(blockOffset[headBlock], head.data(), head.size());
    if (e == OK) headDirty = false;
    return e;
  }

  ErrorCode readHead(int block) {
    if (headBlock == block) return OK;
    ErrorCode e = flushHead();
    if (e != OK) return e;
    headBlock = 0;
    e = readAt(blockOffset[block], head.data(), head.size());
    if (e == OK) headBlock = block;
    return e;
  }

  // `changed` is the new content of the head of `block`.
  ErrorCode writeHead(int block, const std::array<std::uint8_t, BLOCK_HEAD_SIZE>& changed, bool defer) {
    if (defer && headBlock == block) {
      head = changed;
      headDirty = true;
      return OK;
    }
    ErrorCode e = writeAt(blockOffset[block], changed.data(), changed.size());
    if (e == OK && headBlock == block) {
      head = changed;
      headDirty = false;
    }
    return e;
  }

  // --- quote areas ---------------------------------------------------------------------

  bool buffered(int block, int slot) const {
    return !blockQuotes.empty() && block == bufferedBlock && slot >= 1 && slot <= bufferedSlots;
  }
  std::uint8_t* bufferedArea(int slot) { return blockQuotes.data() + areaSize() * (slot - 1); }

  ErrorCode readArea(int block, int slot, std::vector<std::uint8_t>& area) {
    area.resize(areaSize());
    if (buffered(block, slot)) {
      std::memcpy(area.data(), bufferedArea(slot), area.size());
      return OK;
    }
    return readAt(areaOffset(block, slot), area.data(), area.size());
  }

  ErrorCode writeArea(int block, int slot, std::size_t offsetInArea, const std::uint8_t* bytes,
                      std::size_t count) {
    ErrorCode e = writeAt(areaOffset(block, slot) + static_cast<std::uint32_t>(offsetInArea), bytes, count);
    if (e == OK && buffered(block, slot)) std::memcpy(bufferedArea(slot) + offsetInArea, bytes, count);
    return e;
  }

  // A whole series as the file stores it: clamped, a unit chosen from its largest quote,
  // each value placed in its ring slot. `quoteOfSlot` gives the quote for a ring slot.
  template <typename QuoteOfSlot>
  std::uint8_t encodeArea(QuoteOfSlot quoteOfSlot, std::vector<std::uint8_t>& area) {
    std::vector<double> bySlot(maxQuotes + 1, 0.0);
    double largest = 0;
    for (int s = 1; s <= maxQuotes; ++s) {
      double q = quoteOfSlot(s);
      if (q > MAX_STORED_QUOTE) q = MAX_STORED_QUOTE;
      bySlot[s] = q;
      if (q > largest) largest = q;
    }
    std::uint8_t type = unitTypeFor(largest);
    double unit = unitOf(type);
    area.assign(areaSize(), 0);
    for (int s = 1; s <= maxQuotes; ++s) put16(area.data() + 2 * (s - 1), encodeQuote(bySlot[s], unit));
    return type;
  }

  // Sets the type byte of a stock's slot, written through to the file.
  ErrorCode setUnitType(int stock, std::uint8_t type) {
    StockIndexEntry& e = entries[stock - 1];
    if (e.unitType == type) return OK;
    ErrorCode r = readHead(e.block);
    if (r != OK) return r;
    auto changed = head;
    changed[headTypeOffset(e.slot)] = type;
    r = writeHead(e.block, changed, false);
    if (r != OK) return r;
    e.unitType = type;
    return OK;
  }

  // --- series cache ----------------------------------------------------------------------

  void forgetCached(int block, int slot) {
    for (auto& c : seriesCache) {
      if (c.block == block && c.slot == slot) {
        if (current == c.series.get()) {
          current = nullptr;
          currentStock = 0;
        }
        c.block = c.slot = 0;
      }
    }
  }

  void releaseCache() {
    for (auto& c : seriesCache) {
      if (c.series) memory.give(SERIES_BUFFER_SIZE);
      c.series.reset();
      c.block = c.slot = 0;
    }
    current = nullptr;
    currentStock = 0;
  }

  void dropBlockBuffer() {
    if (!blockQuotes.empty()) memory.give(BLOCK_BUFFER_SIZE);
    blockQuotes.clear();
    blockQuotes.shrink_to_fit();
    bufferedBlock = 0;
    bufferedSlots = 0;
  }

  // --- index ------------------------------------------------------------------------------

  void sortIndex() {
    int curBlock = 0, curSlot = 0;
    if (validStock(currentStock)) {
      curBlock = entries[currentStock - 1].block;
      curSlot = entries[currentStock - 1].slot;
    }
    // Stable, so that entries of equal names keep a fixed order (deleted ones included).
    std::stable_sort(entries.begin(), entries.end(), [](const StockIndexEntry& a, const StockIndexEntry& b) {
      return compareNames(a.name, b.name) < 0;
    });
    if (curBlock != 0) {
      for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].block == curBlock && entries[i].slot == curSlot) currentStock = static_cast<int>(i) + 1;
    }
  }

  // One entry changed its name or came new: it moves to its place, the others keep order.
  void resortEntry(int stock) {
    int curBlock = 0, curSlot = 0;
    if (validStock(currentStock)) {
      curBlock = entries[currentStock - 1].block;
      curSlot = entries[currentStock - 1].slot;
    }
    StockIndexEntry moved = std::move(entries[stock - 1]);
    entries.erase(entries.begin() + (stock - 1));
    auto at = std::upper_bound(entries.begin(), entries.end(), moved, [](const StockIndexEntry& a, const StockIndexEntry& b) {
      return compareNames(a.name, b.name) < 0;
    });
    entries.insert(at, std::move(moved));
    if (curBlock != 0) {
      for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].block == curBlock && entries[i].slot == curSlot) currentStock = static_cast<int>(i) + 1;
    }
  }

  void reset() {
    closeFile(true);
    updating = false;
    loaded = false;
    fileName.clear();
    maxQuotes = dateCount = oldest = newest = blockCount = 0;
    clean = true;
    blockOffset.fill(0);
    blockUsed.fill(0);
    ring.clear();
    dates.clear();
    entries.clear();
    releaseCache();
    dropBlockBuffer();
    headBlock = 0;
    headDirty = false;
  }

  ErrorCode readModel(Cp437View path);
  ErrorCode appendBlock();
  ErrorCode reencodeWith(int stock, int slotA, int slotB, double quoteA, double quoteB, bool keepA,
                         bool keepB);
};

// --- opening and creating ---------------------------------------------------------------

ErrorCode StockStore::Impl::readModel(Cp437View path) {
  ErrorCode e = files.open(path, OpenMode::READ_WRITE, handle);
  if (e != OK) return e;
  isOpen = true;
  std::uint32_t size = 0;
  e = files.fileSize(handle, size);
  if (e != OK) return e;

  e = readAt(0, header.data(), header.size());
  if (e == DOS_READ_PAST_END) return ERR_NOT_STOCK_FILE;
  if (e != OK) return e;
  if (get16(header.data() + H_SIGNATURE) != STOCK_FILE_SIGNATURE) return ERR_NOT_STOCK_FILE;
  if (header[H_VERSION] != STOCK_FILE_VERSION) return ERR_BAD_VERSION;

  // Everything below describes areas of the file; a value that would send a read or a
  // write outside them makes the file unreadable rather than trusted.
  maxQuotes = get16(header.data() + H_MAX_QUOTES);
  oldest = get16(header.data() + H_OLDEST_SLOT);
  newest = get16(header.data() + H_NEWEST_SLOT);
  blockCount = header[H_BLOCK_COUNT];
  clean = header[H_CLEAN_FLAG] != 0;
  if (maxQuotes < MIN_DATES || maxQuotes > MAX_DATES) return ERR_NOT_STOCK_FILE;
  if (blockCount > MAX_BLOCKS) return ERR_NOT_STOCK_FILE;
  if (oldest > maxQuotes || newest > maxQuotes || (oldest == 0) != (newest == 0)) return ERR_NOT_STOCK_FILE;
  std::uint32_t firstBlockOffset = commandOffset() + COMMAND_BLOCK_SIZE;
  if (size < firstBlockOffset) return ERR_NOT_STOCK_FILE;

  std::vector<std::uint8_t> table(areaSize());
  e = readAt(STOCK_HEADER_SIZE, table.data(), table.size());
  if (e != OK) return e;
  ring.resize(maxQuotes);
  for (int s = 1; s <= maxQuotes; ++s) ring[s - 1] = get16(table.data() + 2 * (s - 1));
  buildDates();

  CommandBlock block{};
  e = readAt(commandOffset(), block.data(), block.size());
  if (e != OK) return e;
  command = block;

  struct Extent {
    std::uint64_t begin, end;
    int block;
  };
  std::vector<Extent> extents;
  for (int n = 1; n <= blockCount; ++n) {
    blockOffset[n] = get32(header.data() + blockOffsetField(n));
    if (blockOffset[n] < firstBlockOffset) return ERR_NOT_STOCK_FILE;  // over header or tables
    if (std::uint64_t{blockOffset[n]} + BLOCK_HEAD_SIZE > size) return ERR_NOT_STOCK_FILE;
    e = readHead(n);
    if (e != OK) return e;
    int used = head[0];
    if (used > SLOTS_PER_BLOCK) return ERR_NOT_STOCK_FILE;
    std::uint64_t end = std::uint64_t{blockOffset[n]} + BLOCK_HEAD_SIZE + areaSize() * used;
    if (end > size) return ERR_NOT_STOCK_FILE;
    blockUsed[n] = used;
    extents.push_back({blockOffset[n], end, n});
    for (int k = 1; k <= used; ++k) {
      StockIndexEntry entry;
      const std::uint8_t* name = head.data() + headNameOffset(k);
      int length = std::min<int>(name[0], STOCK_NAME_LENGTH);
      entry.name = Cp437String(reinterpret_cast<const char*>(name + 1), length);
      entry.block = static_cast<std::uint8_t>(n);
      entry.slot = static_cast<std::uint8_t>(k);
      std::uint8_t type = head[headTypeOffset(k)];
      if (length > 0 && type > 4) return ERR_NOT_STOCK_FILE;
      entry.unitType = length > 0 ? type : 0;
      entries.push_back(entry);
    }
  }
  // More stocks than the program ever writes, or two blocks sharing bytes: refused. The last
  // block grows at the end of the file, so nothing may lie behind it while it has room.
  if (entries.size() > static_cast<std::size_t>(MAX_STOCKS)) return ERR_NOT_STOCK_FILE;
  std::sort(extents.begin(), extents.end(), [](const Extent& a, const Extent& b) { return a.begin < b.begin; });
  for (std::size_t i = 1; i < extents.size(); ++i)
    if (extents[i].begin < extents[i - 1].end) return ERR_NOT_STOCK_FILE;
  if (blockCount > 0 && blockUsed[blockCount] < SLOTS_PER_BLOCK && extents.back().block != blockCount)
    return ERR_NOT_STOCK_FILE;

  sortIndex();
  return OK;
}

StockStore::StockStore(DosFileSystem& files, Clock& clock, Memory& memory)
    : impl_(std::make_unique<Impl>(files, clock, memory)) {}

StockStore::~StockStore() {
  impl_->updating = false;
  impl_->closeFile();
  impl_->releaseCache();
  impl_->dropBlockBuffer();
}

void StockStore::initStore() {
  impl_->reset();
  impl_->command.fill(0);
}

ErrorCode StockStore::createStockFile(Cp437View path, int maxQuotes) {
  Impl& m = *impl_;
  if (maxQuotes < MIN_DATES || maxQuotes > MAX_DATES) return ERR_BAD_DATE_COUNT;
  if (m.isOpen) {
    ErrorCode e = m.closeFile(true);
    m.updating = false;
    if (e != OK) return e;
  }
  DosHandle h = 0;
  ErrorCode e = m.files.create(path, h);
  if (e != OK) return e;
  std::array<std::uint8_t, STOCK_HEADER_SIZE> header{};
  put16(header.data() + H_SIGNATURE, STOCK_FILE_SIGNATURE);
  header[2] = 8;
  header[3] = 8;
  std::memcpy(header.data() + H_TITLE, STOCK_TITLE.data(), STOCK_TITLE.size());
  Cp437String today = todayText(m.clock);
  std::memcpy(header.data() + H_FIRST_DATE, today.data(), DATE_TEXT_LENGTH);
  std::memcpy(header.data() + H_AU, STOCK_AU.data(), STOCK_AU.size());
  std::memcpy(header.data() + H_LAST_DATE, today.data(), DATE_TEXT_LENGTH);
  header[57] = 0;
  header[58] = 26;
  header[H_CLEAN_FLAG] = 1;
  header[H_VERSION] = STOCK_FILE_VERSION;
  put16(header.data() + H_MAX_QUOTES, static_cast<std::uint16_t>(maxQuotes));
  // One write of header, empty date table and command block.
  std::vector<std::uint8_t> bytes(header.begin(), header.end());
  bytes.resize(STOCK_HEADER_SIZE + 2 * static_cast<std::size_t>(maxQuotes), 0);
  bytes.insert(bytes.end(), m.command.begin(), m.command.end());
  std::size_t done = 0;
  e = m.files.write(h, bytes.data(), bytes.size(), done);
  if (e == OK && done != bytes.size()) e = DOS_DISK_FULL;
  ErrorCode c = m.files.close(h);
  return e != OK ? e : c;
}

ErrorCode StockStore::openStockFile(Cp437View path) {
  Impl& m = *impl_;
  m.reset();
  ErrorCode result = m.readModel(path);
  ErrorCode c = m.closeFile(true);
  if (result == OK) result = c;
  if (result != OK) {
    m.reset();
    return result;
  }
  m.fileName = Cp437String(path);
  m.loaded = true;
  if (!m.clean && m.uncleanNotice) m.uncleanNotice();
  return OK;
}

ErrorCode StockStore::closeStockFile() { return impl_->closeFile(); }

// --- series ---------------------------------------------------------------------------------

ErrorCode StockStore::loadSeries(int stock) {
  Impl& m = *impl_;
  if (!m.validStock(stock)) return ERR_BAD_STOCK;
  const StockIndexEntry& entry = m.entries[stock - 1];
  for (auto& c : m.seriesCache) {
    if (c.block != 0 && c.block == entry.block && c.slot == entry.slot) {
      m.current = c.series.get();
      m.currentStock = stock;
      return OK;
    }
  }
  if (entry.slot == 0) return ERR_BAD_STOCK;
  ErrorCode e = m.ensureOpen();
  if (e != OK) return e;
  std::vector<std::uint8_t> area;
  e = m.readArea(entry.block, entry.slot, area);
  if (e != OK) {
    m.closeFile();
    return e;
  }
  // A buffer already held but free, else a new one while memory allows, else the oldest
  // occupied one: short memory only fails when no buffer is held at all.
  Impl::CachedSeries* target = nullptr;
  for (auto& c : m.seriesCache)
    if (!target && c.series && c.block == 0) target = &c;
  for (auto& c : m.seriesCache) {
    if (!target && !c.series && m.memory.maxAvail() >= SERIES_BUFFER_SIZE) {
      c.series = std::make_unique<StockSeries>();
      m.memory.take(SERIES_BUFFER_SIZE);
      target = &c;
    }
  }
  for (std::size_t tries = 0; !target && tries < m.seriesCache.size(); ++tries) {
    Impl::CachedSeries& c = m.seriesCache[m.nextVictim];
    m.nextVictim = (m.nextVictim + 1) % static_cast<int>(m.seriesCache.size());
    if (c.series && c.series.get() != m.current) target = &c;
  }
  for (auto& c : m.seriesCache)
    if (!target && c.series) target = &c;  // only the current one is held
  if (!target) {
    m.closeFile();
    return ERR_NO_MEMORY;
  }
  double unit = unitOf(entry.unitType);
  StockSeries& s = *target->series;
  s.name = entry.name;
  s.quotes.fill(0);
  for (int i = 1; i <= m.dateCount; ++i) s.quotes[i - 1] = get16(area.data() + 2 * (m.ringSlot(i) - 1)) * unit;
  target->block = entry.block;
  target->slot = entry.slot;
  m.current = &s;
  m.currentStock = stock;
  return m.closeFile();
}

ErrorCode StockStore::storeSeries(int stock) {
  Impl& m = *impl_;
  if (!m.current) return OK;
  // A deleted stock has nothing to store; giving it a unit would bring it back to life.
  if (!m.validStock(stock) || m.entries[stock - 1].slot == 0 || !m.entries[stock - 1].live()) return ERR_BAD_STOCK;
  ErrorCode e = m.ensureOpen();
  if (e != OK) return e;
  StockSeries& series = *m.current;
  for (int i = 1; i <= m.dateCount; ++i) series.quotes[i - 1] = std::min(series.quotes[i - 1], MAX_STORED_QUOTE);
  std::vector<int> indexOfSlot(m.maxQuotes + 1, 0);
  for (int i = 1; i <= m.dateCount; ++i) indexOfSlot[m.ringSlot(i)] = i;
  std::vector<std::uint8_t> area;
  std::uint8_t type =
      m.encodeArea([&](int s) { return indexOfSlot[s] ? series.quotes[indexOfSlot[s] - 1] : 0.0; }, area);
  e = m.setUnitType(stock, type);
  const StockIndexEntry& entry = m.entries[stock - 1];
  if (e == OK) e = m.writeArea(entry.block, entry.slot, 0, area.data(), area.size());
  if (e == OK) {
    // Another cached copy of this stock goes; the edited one now holds what the file holds.
    for (auto& c : m.seriesCache)
      if (c.series.get() != m.current && c.block == entry.block && c.slot == entry.slot) c.block = c.slot = 0;
    double unit = unitOf(type);
    for (int i = 1; i <= m.dateCount; ++i) series.quotes[i - 1] = encodeQuote(series.quotes[i - 1], unit) * unit;
  }
  ErrorCode c = m.closeFile();
  return e != OK ? e : c;
}

void StockStore::releaseSeriesCache() { impl_->releaseCache(); }

double StockStore::unitOf(int unitType) {
  switch (unitType) {
    case 1:
      return 0.01;
    case 2:
      return 0.1;
    case 3:
      return 1;
    case 4:
      return 10;
    default:
      return 0;
  }
}

std::uint8_t StockStore::unitTypeFor(double largestQuote) {
  if (largestQuote < 200) return 1;
  if (largestQuote < 2000) return 2;
  if (largestQuote < 10000) return 3;
  return 4;
}

// --- index ----------------------------------------------------------------------------------

int StockStore::findStockByName(Cp437View name) const {
  const Impl& m = *impl_;
  Cp437String key = nameKey(name);
  // Binary search for the run of entries with this name, then the live one in it: a deleted
  // entry of the same name must not hide a live one.
  auto less = [](const StockIndexEntry& e, const Cp437String& k) { return compareNames(e.name, k) < 0; };
  auto it = std::lower_bound(m.entries.begin(), m.entries.end(), key, less);
  for (; it != m.entries.end() && compareNames(it->name, key) == 0; ++it)
    if (it->live()) return static_cast<int>(it - m.entries.begin()) + 1;
  return -1;
}

std::optional<SlotLookup> StockStore::findStockBySlot(int block, int slot) const {
  const Impl& m = *impl_;
  if (block > m.blockCount) return std::nullopt;
  for (std::size_t i = 0; i < m.entries.size(); ++i) {
    if (m.entries[i].block == block && m.entries[i].slot == slot)
      return SlotLookup{static_cast<int>(i) + 1, m.entries[i].live()};
  }
  return std::nullopt;
}

ErrorCode StockStore::Impl::appendBlock() {
  if (blockCount >= MAX_BLOCKS) return ERR_FILE_FULL;
  ErrorCode e = flushHead();
  if (e != OK) return e;
  std::uint32_t end = 0;
  e = files.seek(handle, 0, SeekFrom::END, end);
  if (e != OK) return e;
  std::array<std::uint8_t, BLOCK_HEAD_SIZE> fresh{};
  e = writeAt(end, fresh.data(), fresh.size());
  if (e != OK) return e;
  int n = blockCount + 1;
  blockOffset[n] = end;
  blockUsed[n] = 0;
  blockCount = n;
  // The header must know the block before any stock lives in it.
  e = writeHeader();
  if (e != OK) {
    blockCount = n - 1;
    blockOffset[n] = 0;
    return e;
  }
  head = fresh;
  headBlock = n;
  headDirty = false;
  return OK;
}

ErrorCode StockStore::addStock(Cp437View name, int slotA, int slotB, double quoteA, double quoteB) {
  Impl& m = *impl_;
  if (quoteA == 0 && quoteB == 0) return OK;
  ErrorCode e = m.ensureOpen();
  if (e != OK) return e;

  int stock = 0;
  for (std::size_t i = 0; i < m.entries.size(); ++i) {
    if (!m.entries[i].live()) {
      stock = static_cast<int>(i) + 1;
      break;
    }
  }
  bool reused = stock != 0;
  int block = 0, slot = 0;
  if (reused) {
    block = m.entries[stock - 1].block;
    slot = m.entries[stock - 1].slot;
    e = m.readHead(block);
    if (e != OK) return e;
  } else {
    if (static_cast<int>(m.entries.size()) >= MAX_STOCKS) return ERR_FILE_FULL;
    // The informative slot counter goes out with the next header write (at a new block or
    // at the end of an update).
    std::uint16_t counter = get16(m.header.data() + H_SLOT_COUNTER);
    put16(m.header.data() + H_SLOT_COUNTER, static_cast<std::uint16_t>(counter + 1));
    if (m.blockCount == 0) {
      e = m.appendBlock();
    } else {
      e = m.readHead(m.blockCount);
      if (e == OK && m.head[0] >= SLOTS_PER_BLOCK) e = m.appendBlock();
    }
    if (e != OK) {
      put16(m.header.data() + H_SLOT_COUNTER, counter);
      return e;
    }
    block = m.blockCount;
    slot = m.head[0] + 1;
    StockIndexEntry entry;
    entry.block = static_cast<std::uint8_t>(block);
    entry.slot = static_cast<std::uint8_t>(slot);
    m.entries.push_back(entry);
    stock = static_cast<int>(m.entries.size());
  }

  StockIndexEntry& entry = m.entries[stock - 1];
  Cp437String stored(name.substr(0, STOCK_NAME_LENGTH));
  entry.name = stored;
  // The head is changed in a copy: a failed quote write must leave it as it is.
  auto changed = m.head;
  if (changed[0] < slot) changed[0] = static_cast<std::uint8_t>(slot);  // also a slot left by a failed add
  std::uint8_t* nameField = changed.data() + headNameOffset(slot);
  std::memset(nameField, 0, STOCK_NAME_LENGTH + 1);
  nameField[0] = static_cast<std::uint8_t>(stored.size());
  std::memcpy(nameField + 1, stored.data(), stored.size());

  std::vector<std::uint8_t> area;
  bool inRange = slotA >= 1 && slotA <= m.maxQuotes, inRangeB = slotB >= 1 && slotB <= m.maxQuotes;
  std::uint8_t type = m.encodeArea(
      [&](int s) {
        if (inRangeB && s == slotB) return quoteB;
        if (inRange && s == slotA) return quoteA;
        return 0.0;
      },
      area);
  changed[headTypeOffset(slot)] = type;

  m.forgetCached(block, slot);
  e = m.writeArea(block, slot, 0, area.data(), area.size());
  if (e != OK) {
    entry.unitType = 0;
    m.resortEntry(stock);
    return e;
  }
  entry.unitType = type;
  e = m.writeHead(block, changed, true);
  m.blockUsed[block] = changed[0];
  m.resortEntry(stock);
  return e;
}

ErrorCode StockStore::Impl::reencodeWith(int stock, int slotA, int slotB, double quoteA, double quoteB,
                                         bool keepA, bool keepB) {
  // A quote beyond the stock's capacity: the whole series gets a unit again, as storeSeries
  // would give it, instead of losing the high bits of the new quote.
  const StockIndexEntry& entry = entries[stock - 1];
  std::vector<std::uint8_t> area;
  ErrorCode e = readArea(entry.block, entry.slot, area);
  if (e != OK) return e;
  double unit = unitOf(entry.unitType);
  std::uint8_t type = encodeArea(
      [&](int s) {
        if (s == slotA && !keepA) return quoteA;
        if (s == slotB && !keepB) return quoteB;
        return ring[s - 1] != 0 ? get16(area.data() + 2 * (s - 1)) * unit : 0.0;
      },
      area);
  e = setUnitType(stock, type);
  if (e != OK) return e;
  forgetCached(entry.block, entry.slot);
  return writeArea(entry.block, entry.slot, 0, area.data(), area.size());
}

ErrorCode StockStore::writeQuotePair(int stock, int slotA, int slotB, double quoteA, double quoteB,
                                     bool keepA, bool keepB) {
  Impl& m = *impl_;
  if (!m.validStock(stock)) return ERR_BAD_STOCK;
  if (quoteA != 0) keepA = false;
  if (quoteB != 0) keepB = false;
  // A slot outside the ring has no place in the file.
  if (slotA < 1 || slotA > m.maxQuotes) keepA = true;
  if (slotB < 1 || slotB > m.maxQuotes) keepB = true;
  const StockIndexEntry& entry = m.entries[stock - 1];
  double unit = unitOf(entry.unitType);
  if (unit == 0) return OK;
  ErrorCode e = m.ensureOpen();
  if (e != OK) return e;
  auto fits = [&](double q) { return !(q > 0) || std::round(q / unit) <= 65535; };
  if ((!keepA && !fits(quoteA)) || (!keepB && !fits(quoteB))) {
    e = m.reencodeWith(stock, slotA, slotB, quoteA, quoteB, keepA, keepB);
    ErrorCode c = m.closeFile();
    return e != OK ? e : c;
  }
  std::uint16_t vA = encodeQuote(quoteA, unit), vB = encodeQuote(quoteB, unit);
  m.forgetCached(entry.block, entry.slot);
  if (m.buffered(entry.block, entry.slot)) {
    std::uint8_t* area = m.bufferedArea(entry.slot);
    if (!keepA) put16(area + 2 * (slotA - 1), vA);
    if (!keepB) put16(area + 2 * (slotB - 1), vB);
    return OK;
  }
  if (slotB == slotA + 1 && !keepA && !keepB) {
    std::uint8_t pair[4];
    put16(pair, vA);
    put16(pair + 2, vB);
    e = m.writeArea(entry.block, entry.slot, 2 * (slotA - 1), pair, 4);
  } else {
    std::uint8_t value[2];
    if (!keepB) {
      put16(value, vB);
      e = m.writeArea(entry.block, entry.slot, 2 * (slotB - 1), value, 2);
    }
    if (e == OK && !keepA) {
      put16(value, vA);
      e = m.writeArea(entry.block, entry.slot, 2 * (slotA - 1), value, 2);
    }
  }
  ErrorCode c = m.closeFile();
  return e != OK ? e : c;
}

ErrorCode StockStore::renameStock(int stock, Cp437View name) {
  Impl& m = *impl_;
  if (!m.validStock(stock) || m.entries[stock - 1].slot == 0) return ERR_BAD_STOCK;
  ErrorCode e = m.ensureOpen();
  if (e != OK) return e;
  StockIndexEntry& entry = m.entries[stock - 1];
  e = m.readHead(entry.block);
  if (e == OK) {
    Cp437String stored(name.substr(0, STOCK_NAME_LENGTH));
    auto changed = m.head;
    std::uint8_t* field = changed.data() + headNameOffset(entry.slot);
    std::memset(field, 0, STOCK_NAME_LENGTH + 1);
    field[0] = static_cast<std::uint8_t>(stored.size());
    std::memcpy(field + 1, stored.data(), stored.size());
    e = m.writeHead(entry.block, changed, true);
    if (e == OK) {
      entry.name = stored;
      for (auto& c : m.seriesCache)
        if (c.block == entry.block && c.slot == entry.slot) c.series->name = stored;
    }
  }
  ErrorCode c = m.closeFile();
  m.sortIndex();
  return e != OK ? e : c;
}

ErrorCode StockStore::deleteStock(int stock) {
  Impl& m = *impl_;
  if (!m.validStock(stock) || m.entries[stock - 1].slot == 0) return ERR_BAD_STOCK;
  ErrorCode e = m.ensureOpen();
  if (e != OK) return e;
  StockIndexEntry& entry = m.entries[stock - 1];
  e = m.readHead(entry.block);
  if (e == OK) {
    auto changed = m.head;
    changed[headNameOffset(entry.slot)] = 0;
    e = m.writeHead(entry.block, changed, false);
    if (e == OK) entry.unitType = 0;
  }
  ErrorCode c = m.closeFile();
  return e != OK ? e : c;
}

// --- update of received quotes ----------------------------------------------------------

ErrorCode StockStore::findOrAddDate(DayNumber day, DateSlotResult& result) {
  Impl& m = *impl_;
  result = {};
  if (!m.loaded) return ERR_FILE_NOT_OPEN;
  if (day == 0) return ERR_BAD_DATE;  // 0 marks a free slot; it cannot be a date
  bool found = false;
  for (int i = 1; i <= m.dateCount; ++i) {
    int s = m.ringSlot(i);
    if (m.ring[s - 1] == day) {
      result = {s, true};
      found = true;
      break;
    }
  }
  if (!found) {
    if (m.oldest == 0 && m.newest == 0) {
      m.putDateText(H_FIRST_DATE, day);
      m.oldest = m.newest = 1;
    } else if (m.newest + 1 == m.oldest || (m.oldest == 1 && m.newest == m.maxQuotes)) {
      m.oldest = m.oldest % m.maxQuotes + 1;
      m.newest = m.newest % m.maxQuotes + 1;
    } else {
      m.newest = m.newest % m.maxQuotes + 1;
    }
    m.ring[m.newest - 1] = day;
    m.putDateText(H_LAST_DATE, day);
    m.putDateText(H_FIRST_DATE, m.ring[m.oldest - 1]);
    m.buildDates();
    m.clean = false;
    // Date indices moved: cached series no longer line up with the dates.
    m.releaseCache();
    result = {m.newest, false};
  }
  ErrorCode e = OK;
  if (m.updating) {
    e = m.ensureOpen();
    if (e == OK) e = m.writeHeader();
    if (e == OK) e = m.writeDateTable();
  }
  m.updating = true;
  return e;
}

ErrorCode StockStore::endUpdate() {
  Impl& m = *impl_;
  if (!m.loaded) return ERR_FILE_NOT_OPEN;
  m.updating = false;
  m.clean = true;
  ErrorCode e = m.ensureOpen();
  if (e == OK) e = m.writeHeader();
  if (e == OK) e = m.writeDateTable();
  ErrorCode c = m.closeFile();
  m.sortIndex();
  return e != OK ? e : c;
}

ErrorCode StockStore::loadBlockQuotes(int block) {
  Impl& m = *impl_;
  m.dropBlockBuffer();
  m.releaseCache();
  if (block < 1 || block > m.blockCount || m.memory.maxAvail() < BLOCK_BUFFER_SIZE) return OK;
  ErrorCode e = m.ensureOpen();
  if (e != OK) return e;
  int slots = m.blockUsed[block];
  std::vector<std::uint8_t> bytes(BLOCK_BUFFER_SIZE, 0);
  e = m.readAt(m.areaOffset(block, 1), bytes.data(), m.areaSize() * slots);
  if (e != OK) {
    m.closeFile();
    return e;
  }
  m.memory.take(BLOCK_BUFFER_SIZE);
  m.blockQuotes = std::move(bytes);
  m.bufferedBlock = block;
  m.bufferedSlots = slots;
  return OK;
}

ErrorCode StockStore::saveBlockQuotes(int) {
  Impl& m = *impl_;
  if (m.blockQuotes.empty()) return OK;
  ErrorCode e = m.ensureOpen();
  if (e == OK) e = m.writeAt(m.areaOffset(m.bufferedBlock, 1), m.blockQuotes.data(), m.areaSize() * m.bufferedSlots);
  m.dropBlockBuffer();
  ErrorCode c = m.closeFile();
  return e != OK ? e : c;
}

// --- minitel command ----------------------------------------------------------------------

ErrorCode StockStore::saveCommandBlock() {
  Impl& m = *impl_;
  ErrorCode e = m.ensureOpen();
  if (e != OK) return e;
  e = m.writeAt(m.commandOffset(), m.command.data(), m.command.size());
  ErrorCode c = m.closeFile();
  return e != OK ? e : c;
}

ErrorCode StockStore::reloadCommandBlock() {
  Impl& m = *impl_;
  ErrorCode e = m.ensureOpen();
  if (e != OK) return e;
  CommandBlock block{};
  e = m.readAt(m.commandOffset(), block.data(), block.size());
  if (e == OK) m.command = block;
  ErrorCode c = m.closeFile();
  return e != OK ? e : c;
}

ErrorCode StockStore::writeCommandFile(const CommandBlock& command, Cp437View path) {
  DosHandle h = 0;
  ErrorCode e = impl_->files.create(path, h);
  if (e != OK) return e;
  std::vector<std::uint8_t> bytes(COMMAND_HEAD_SIZE, 0);
  put16(bytes.data(), COMMAND_FILE_SIGNATURE);
  bytes[2] = 8;
  bytes[3] = 8;
  std::memcpy(bytes.data() + 4, COMMAND_TITLE.data(), COMMAND_TITLE.size());
  bytes[33] = 0;
  bytes[34] = 26;
  bytes[35] = COMMAND_FILE_VERSION;
  bytes.insert(bytes.end(), command.begin(), command.end());
  std::size_t done = 0;
  e = impl_->files.write(h, bytes.data(), bytes.size(), done);
  if (e == OK && done != bytes.size()) e = DOS_DISK_FULL;
  ErrorCode c = impl_->files.close(h);
  return e != OK ? e : c;
}

ErrorCode StockStore::readCommandFile(CommandBlock& command, Cp437View path) {
  DosHandle h = 0;
  ErrorCode e = impl_->files.open(path, OpenMode::READ, h);
  if (e != OK) return e;
  std::array<std::uint8_t, COMMAND_HEAD_SIZE + COMMAND_BLOCK_SIZE> bytes{};
  std::size_t done = 0;
  e = impl_->files.read(h, bytes.data(), bytes.size(), done);
  if (e == OK) {
    if (done < COMMAND_HEAD_SIZE || get16(bytes.data()) != COMMAND_FILE_SIGNATURE) {
      e = ERR_NOT_STOCK_FILE;
    } else if (bytes[35] != COMMAND_FILE_VERSION) {
      e = ERR_BAD_VERSION;
    } else if (done < bytes.size()) {
      e = DOS_READ_PAST_END;
    } else {
      std::memcpy(command.data(), bytes.data() + COMMAND_HEAD_SIZE, COMMAND_BLOCK_SIZE);
    }
  }
  ErrorCode c = impl_->files.close(h);
  return e != OK ? e : c;
}

void StockStore::setUncleanFileNotice(std::function<void()> notice) { impl_->uncleanNotice = std::move(notice); }

// --- the model ----------------------------------------------------------------------------

const Cp437String& StockStore::stockFileName() const { return impl_->fileName; }
bool StockStore::fileLoaded() const { return impl_->loaded; }
int StockStore::maxQuotes() const { return impl_->maxQuotes; }
int StockStore::dateCount() const { return impl_->dateCount; }
int StockStore::stockCount() const { return static_cast<int>(impl_->entries.size()); }
int StockStore::blockCount() const { return impl_->blockCount; }
int StockStore::oldestSlot() const { return impl_->oldest; }
int StockStore::newestSlot() const { return impl_->newest; }
bool StockStore::cleanFlag() const { return impl_->clean; }
bool StockStore::updateInProgress() const { return impl_->updating; }

const std::vector<DayNumber>& StockStore::dates() const { return impl_->dates; }

DayNumber StockStore::date(int index) const {
  if (index < 1 || index > impl_->dateCount) return 0;
  return impl_->dates[index - 1];
}

int StockStore::slotOfDateIndex(int index) const {
  if (impl_->maxQuotes == 0 || index < 1 || index > impl_->maxQuotes) return 0;
  return impl_->ringSlot(index);
}

const StockIndexEntry& StockStore::entry(int stock) const {
  return impl_->validStock(stock) ? impl_->entries[stock - 1] : NO_ENTRY;
}
const std::vector<StockIndexEntry>& StockStore::entries() const { return impl_->entries; }
const StockSeries* StockStore::currentSeries() const { return impl_->current; }
StockSeries* StockStore::mutableCurrentSeries() { return impl_->current; }
int StockStore::currentSeriesStock() const { return impl_->currentStock; }
CommandBlock& StockStore::commandBlock() { return impl_->command; }
const CommandBlock& StockStore::commandBlock() const { return impl_->command; }

Cp437String StockStore::commandName() const {
  int length = std::min<int>(impl_->command[0], STOCK_NAME_LENGTH);
  return Cp437String(reinterpret_cast<const char*>(impl_->command.data() + 1), length);
}

}  // namespace tv
