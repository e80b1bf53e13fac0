// The stock file store: opening a file and the model it gives, the name index, the minitel
// command block and its file.
//
// Flow: openStockFile finishes a journal left beside the file, then reads the header, the
// date ring, the command block and every block head, checks that they describe areas inside
// the file and a well-formed date ring, and builds the sorted name index. Every later
// operation reads through small caches (one block head, three decoded series, the quote
// areas of blocks already read) and writes through the journal (store_impl.h).
#include "stockfile/store.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "stockfile/private/store_impl.h"

namespace tv {

using namespace store_layout;

Cp437String storeNameKey(Cp437View name) {
  Cp437String key(name.substr(0, STOCK_NAME_LENGTH));
  key.resize(STOCK_NAME_LENGTH, ' ');
  return key;
}

// The same order as comparing storeNameKey()s, without building them.
int compareStockNames(Cp437View a, Cp437View b) {
  for (std::size_t i = 0; i < static_cast<std::size_t>(STOCK_NAME_LENGTH); ++i) {
    auto ca = static_cast<unsigned char>(i < a.size() ? a[i] : ' ');
    auto cb = static_cast<unsigned char>(i < b.size() ? b[i] : ' ');
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

std::uint16_t encodeQuote(double quote, double unit) {
  if (!(quote > 0)) return 0;  // also NaN
  // Quotes come from decimal text: 143.45 is a tie at a unit of 0.1 even though its double
  // lies a hair below, and a tie goes away from zero.
  double exact = quote / unit;
  double units = std::floor(exact);
  if (exact - units >= 0.5 - 1e-9) units += 1;
  return units >= 65535 ? 65535 : static_cast<std::uint16_t>(units);
}

namespace {

const StockIndexEntry NO_ENTRY{};

}  // namespace

// --- header and date ring -------------------------------------------------------------------

// The dates are the ring from oldestSlot to newestSlot; readModel has checked that every slot
// on the way holds a date, each later than the one before.
void StockStore::Impl::buildDates() {
  dates.clear();
  dateCount = 0;
  if (oldest == 0) return;
  int count = (newest - oldest + maxQuotes) % maxQuotes + 1;
  dates.reserve(count);
  for (int i = 1; i <= count; ++i) dates.push_back(ring[ringSlot(i) - 1]);
  dateCount = count;
}

void StockStore::Impl::putDateText(std::size_t offset, DayNumber day) {
  Cp437String text = dayToText(day);
  std::memcpy(header.data() + offset, text.data(), DATE_TEXT_LENGTH);
}

ErrorCode StockStore::Impl::writeHeader() {
  ErrorCode e = flushHead();
  if (e != OK) return e;
  header[H_CLEAN_FLAG] = clean ? 1 : 0;
  put16(header.data() + H_MAX_QUOTES, static_cast<std::uint16_t>(maxQuotes));
  put16(header.data() + H_OLDEST_SLOT, static_cast<std::uint16_t>(oldest));
  put16(header.data() + H_NEWEST_SLOT, static_cast<std::uint16_t>(newest));
  header[H_BLOCK_COUNT] = static_cast<std::uint8_t>(blockCount);
  for (int n = 1; n <= MAX_BLOCKS; ++n) put32(header.data() + blockOffsetField(n), blockOffset[n]);
  return writeAt(0, header.data(), header.size());
}

ErrorCode StockStore::Impl::writeDateTable() {
  std::vector<std::uint8_t> bytes(areaSize());
  for (int s = 1; s <= maxQuotes; ++s) put16(bytes.data() + 2 * (s - 1), ring[s - 1]);
  return writeAt(STOCK_HEADER_SIZE, bytes.data(), bytes.size());
}

// --- index ------------------------------------------------------------------------------

void StockStore::Impl::reindexSlots() {
  for (auto& block : bySlot) block.fill(0);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const StockIndexEntry& e = entries[i];
    if (e.block >= 1 && e.block <= MAX_BLOCKS && e.slot >= 1 && e.slot <= SLOTS_PER_BLOCK &&
        bySlot[e.block][e.slot] == 0)
      bySlot[e.block][e.slot] = static_cast<std::int16_t>(i + 1);
  }
  if (currentBlock != 0) {
    currentStock = bySlot[currentBlock][currentSlot];
    if (currentStock == 0) current = nullptr;
  }
}

void StockStore::Impl::sortIndex() {
  rememberCurrent();
  // Stable, so that entries of equal names keep a fixed order (deleted ones included).
  std::stable_sort(entries.begin(), entries.end(), [](const StockIndexEntry& a, const StockIndexEntry& b) {
    return compareStockNames(a.name, b.name) < 0;
  });
  reindexSlots();
}

// One entry changed its name or came new: it moves to its place, the others keep order.
void StockStore::Impl::resortEntry(int stock) {
  rememberCurrent();
  StockIndexEntry moved = std::move(entries[stock - 1]);
  entries.erase(entries.begin() + (stock - 1));
  auto at = std::upper_bound(entries.begin(), entries.end(), moved, [](const StockIndexEntry& a, const StockIndexEntry& b) {
    return compareStockNames(a.name, b.name) < 0;
  });
  entries.insert(at, std::move(moved));
  reindexSlots();
}

void StockStore::Impl::reset() {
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
  for (auto& block : bySlot) block.fill(0);
  releaseCache();
  dropBlockBuffer();
  discard();
  diskSize = 0;
}

// --- opening and creating ---------------------------------------------------------------

ErrorCode StockStore::Impl::readModel(Cp437View path) {
  ErrorCode e = finishJournal(path);
  if (e != OK) return e;
  e = files.open(path, OpenMode::READ, handle);
  if (e != OK) return e;
  isOpen = true;
  openForWriting = false;
  std::uint32_t size = 0;
  e = files.fileSize(handle, size);
  if (e != OK) return e;
  diskSize = size;

  e = readAt(0, header.data(), header.size());
  if (e == DOS_READ_PAST_END) return ERR_UNREADABLE_FILE;
  if (e != OK) return e;
  if (get16(header.data() + H_SIGNATURE) != STOCK_FILE_SIGNATURE) return ERR_UNREADABLE_FILE;
  if (header[H_VERSION] != STOCK_FILE_VERSION) return ERR_BAD_VERSION;

  // Everything below describes areas of the file; a value that would send a read or a
  // write outside them makes the file unreadable rather than trusted.
  maxQuotes = get16(header.data() + H_MAX_QUOTES);
  oldest = get16(header.data() + H_OLDEST_SLOT);
  newest = get16(header.data() + H_NEWEST_SLOT);
  blockCount = header[H_BLOCK_COUNT];
  clean = header[H_CLEAN_FLAG] != 0;
  if (maxQuotes < MIN_DATES || maxQuotes > MAX_DATES) return ERR_UNREADABLE_FILE;
  if (blockCount > MAX_BLOCKS) return ERR_UNREADABLE_FILE;
  if (oldest > maxQuotes || newest > maxQuotes || (oldest == 0) != (newest == 0)) return ERR_UNREADABLE_FILE;
  std::uint32_t firstBlockOffset = commandOffset() + COMMAND_BLOCK_SIZE;
  if (size < firstBlockOffset) return ERR_UNREADABLE_FILE;

  std::vector<std::uint8_t> table(areaSize());
  e = readAt(STOCK_HEADER_SIZE, table.data(), table.size());
  if (e != OK) return e;
  ring.resize(maxQuotes);
  for (int s = 1; s <= maxQuotes; ++s) ring[s - 1] = get16(table.data() + 2 * (s - 1));
  // Every slot from the oldest to the newest holds a date, each later than the one before:
  // a 0 or a date out of order would shift every quote after it onto the wrong day.
  if (oldest != 0) {
    int count = (newest - oldest + maxQuotes) % maxQuotes + 1;
    DayNumber previous = 0;
    for (int i = 1; i <= count; ++i) {
      DayNumber day = ring[ringSlot(i) - 1];
      if (day == 0 || day <= previous) return ERR_UNREADABLE_FILE;
      previous = day;
    }
  }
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
    if (blockOffset[n] < firstBlockOffset) return ERR_UNREADABLE_FILE;  // over header or tables
    if (std::uint64_t{blockOffset[n]} + BLOCK_HEAD_SIZE > size) return ERR_UNREADABLE_FILE;
    e = readHead(n);
    if (e != OK) return e;
    int used = head[0];
    if (used > SLOTS_PER_BLOCK) return ERR_UNREADABLE_FILE;
    std::uint64_t end = std::uint64_t{blockOffset[n]} + BLOCK_HEAD_SIZE + areaSize() * used;
    if (end > size) return ERR_UNREADABLE_FILE;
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
      if (length > 0 && type > 4) return ERR_UNREADABLE_FILE;
      entry.unitType = length > 0 ? type : 0;
      entries.push_back(entry);
    }
  }
  // More stocks than the program ever writes, or two blocks sharing bytes: refused. The last
  // block grows at the end of the file, so nothing may lie behind it while it has room.
  if (entries.size() > static_cast<std::size_t>(MAX_STOCKS)) return ERR_UNREADABLE_FILE;
  std::sort(extents.begin(), extents.end(), [](const Extent& a, const Extent& b) { return a.begin < b.begin; });
  for (std::size_t i = 1; i < extents.size(); ++i)
    if (extents[i].begin < extents[i - 1].end) return ERR_UNREADABLE_FILE;
  if (blockCount > 0 && blockUsed[blockCount] < SLOTS_PER_BLOCK && extents.back().block != blockCount)
    return ERR_UNREADABLE_FILE;

  sortIndex();
  return OK;
}

StockStore::StockStore(DosFileSystem& files, Clock& clock, Memory& memory)
    : impl_(std::make_unique<Impl>(files, clock, memory)) {}

StockStore::~StockStore() {
  // An update never ended is dropped: the file keeps what it held before it.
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
  // A journal left beside an older file of that name must not be finished on the new one.
  Cp437String journal = Impl::journalPathOf(path);
  if (m.files.exists(journal)) {
    ErrorCode e = m.files.remove(journal);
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
  Cp437String key = storeNameKey(name);
  // Binary search for the run of entries with this name, then the live one in it: a deleted
  // entry of the same name must not hide a live one.
  auto less = [](const StockIndexEntry& e, const Cp437String& k) { return compareStockNames(e.name, k) < 0; };
  auto it = std::lower_bound(m.entries.begin(), m.entries.end(), key, less);
  for (; it != m.entries.end() && compareStockNames(it->name, key) == 0; ++it)
    if (it->live()) return static_cast<int>(it - m.entries.begin()) + 1;
  return -1;
}

std::optional<SlotLookup> StockStore::findStockBySlot(int block, int slot) const {
  const Impl& m = *impl_;
  if (block < 1 || block > m.blockCount || slot < 1 || slot > SLOTS_PER_BLOCK) return std::nullopt;
  int stock = m.bySlot[block][slot];
  if (stock == 0) return std::nullopt;
  return SlotLookup{stock, m.entries[stock - 1].live()};
}


// --- minitel command ----------------------------------------------------------------------

ErrorCode StockStore::saveCommandBlock() {
  Impl& m = *impl_;
  if (!m.loaded) return ERR_FILE_NOT_OPEN;
  return m.finish(m.writeAt(m.commandOffset(), m.command.data(), m.command.size()));
}

ErrorCode StockStore::reloadCommandBlock() {
  Impl& m = *impl_;
  if (!m.loaded) return ERR_FILE_NOT_OPEN;
  CommandBlock block{};
  ErrorCode e = m.readAt(m.commandOffset(), block.data(), block.size());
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
      e = ERR_UNREADABLE_FILE;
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

