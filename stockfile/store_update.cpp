// Changing the open file: block heads, stocks added, renamed and deleted, and the update of
// dated quotes (findOrAddDate ... endUpdate), with the optional buffer of one block's quotes.
// Every write goes to the operation's pending writes; finish() commits them (store_file.cpp),
// and an update commits once, at endUpdate.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "stockfile/private/store_impl.h"

namespace tv {

using namespace store_layout;

namespace {

void putName(BlockHead& head, int slot, Cp437View name) {
  std::uint8_t* field = head.data() + headNameOffset(slot);
  std::memset(field, 0, STOCK_NAME_LENGTH + 1);
  field[0] = static_cast<std::uint8_t>(name.size());
  std::memcpy(field + 1, name.data(), name.size());
}

}  // namespace

// --- block heads ---------------------------------------------------------------------------

// A quote area write, with the block buffer kept in step.
ErrorCode StockStore::Impl::writeArea(int block, int slot, std::size_t offsetInArea, const std::uint8_t* bytes,
                                      std::size_t count) {
  ErrorCode e = writeAt(areaOffset(block, slot) + static_cast<std::uint32_t>(offsetInArea), bytes, count);
  if (e == OK && buffered(block, slot)) std::memcpy(bufferedArea(slot) + offsetInArea, bytes, count);
  return e;
}

ErrorCode StockStore::Impl::flushHead() {
  if (!headDirty) return OK;
  ErrorCode e = writeAt(blockOffset[headBlock], head.data(), head.size());
  if (e == OK) headDirty = false;
  return e;
}

ErrorCode StockStore::Impl::readHead(int block) {
  if (headBlock == block) return OK;
  ErrorCode e = flushHead();
  if (e != OK) return e;
  headBlock = 0;
  e = readAt(blockOffset[block], head.data(), head.size());
  if (e == OK) headBlock = block;
  return e;
}

ErrorCode StockStore::Impl::writeHead(int block, const BlockHead& changed, bool defer) {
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

// Sets the type byte of a stock's slot.
ErrorCode StockStore::Impl::setUnitType(int stock, std::uint8_t type) {
  StockIndexEntry& e = entries[stock - 1];
  if (e.unitType == type) return OK;
  ErrorCode r = readHead(e.block);
  if (r != OK) return r;
  BlockHead changed = head;
  changed[headTypeOffset(e.slot)] = type;
  r = writeHead(e.block, changed, false);
  if (r != OK) return r;
  e.unitType = type;
  return OK;
}

// --- stocks ----------------------------------------------------------------------------------

ErrorCode StockStore::Impl::appendBlock() {
  if (blockCount >= MAX_BLOCKS) return ERR_FILE_FULL;
  ErrorCode e = flushHead();
  if (e != OK) return e;
  auto end = static_cast<std::uint32_t>(logicalSize());
  BlockHead fresh{};
  e = writeAt(end, fresh.data(), fresh.size());
  if (e != OK) return e;
  int n = blockCount + 1;
  blockOffset[n] = end;
  blockUsed[n] = 0;
  blockCount = n;
  // The header must know the block before any stock lives in it.
  e = writeHeader();
  if (e != OK) return e;
  head = fresh;
  headBlock = n;
  headDirty = false;
  return OK;
}

ErrorCode StockStore::addStock(Cp437View name, int slotA, int slotB, double quoteA, double quoteB) {
  Impl& m = *impl_;
  if (quoteA == 0 && quoteB == 0) return OK;
  if (!m.loaded) return ERR_FILE_NOT_OPEN;

  int stock = 0;
  for (std::size_t i = 0; i < m.entries.size(); ++i) {
    if (!m.entries[i].live()) {
      stock = static_cast<int>(i) + 1;
      break;
    }
  }
  ErrorCode e = OK;
  int block = 0, slot = 0;
  if (stock != 0) {
    block = m.entries[stock - 1].block;
    slot = m.entries[stock - 1].slot;
    e = m.readHead(block);
    if (e != OK) return m.finish(e);
  } else {
    if (static_cast<int>(m.entries.size()) >= MAX_STOCKS) return ERR_FILE_FULL;
    // The informative slot counter goes out with the next header write.
    std::uint16_t counter = get16(m.header.data() + H_SLOT_COUNTER);
    put16(m.header.data() + H_SLOT_COUNTER, static_cast<std::uint16_t>(counter + 1));
    if (m.blockCount == 0) {
      e = m.appendBlock();
    } else {
      e = m.readHead(m.blockCount);
      if (e == OK && m.head[0] >= SLOTS_PER_BLOCK) e = m.appendBlock();
    }
    if (e != OK) return m.finish(e);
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
  BlockHead changed = m.head;
  if (changed[0] < slot) changed[0] = static_cast<std::uint8_t>(slot);
  putName(changed, slot, stored);

  std::vector<std::uint8_t> area;
  bool inRangeA = slotA >= 1 && slotA <= m.maxQuotes, inRangeB = slotB >= 1 && slotB <= m.maxQuotes;
  std::uint8_t type = m.encodeArea(
      [&](int s) {
        if (inRangeB && s == slotB) return quoteB;
        if (inRangeA && s == slotA) return quoteA;
        return 0.0;
      },
      area);
  changed[headTypeOffset(slot)] = type;

  m.forgetCached(block, slot);
  entry.unitType = type;
  m.blockUsed[block] = changed[0];
  e = m.writeArea(block, slot, 0, area.data(), area.size());
  if (e == OK) e = m.writeHead(block, changed, true);
  m.resortEntry(stock);
  return m.finish(e);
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
  if (!m.loaded) return ERR_FILE_NOT_OPEN;
  auto fits = [&](double q) { return !(q > 0) || std::round(q / unit) <= 65535; };
  if ((!keepA && !fits(quoteA)) || (!keepB && !fits(quoteB)))
    return m.finish(m.reencodeWith(stock, slotA, slotB, quoteA, quoteB, keepA, keepB));
  std::uint16_t vA = encodeQuote(quoteA, unit), vB = encodeQuote(quoteB, unit);
  m.forgetCached(entry.block, entry.slot);
  if (m.buffered(entry.block, entry.slot)) {
    std::uint8_t* area = m.bufferedArea(entry.slot);
    if (!keepA) put16(area + 2 * (slotA - 1), vA);
    if (!keepB) put16(area + 2 * (slotB - 1), vB);
    return OK;
  }
  ErrorCode e = OK;
  std::uint8_t value[2];
  if (!keepB) {
    put16(value, vB);
    e = m.writeArea(entry.block, entry.slot, 2 * (slotB - 1), value, 2);
  }
  if (e == OK && !keepA) {
    put16(value, vA);
    e = m.writeArea(entry.block, entry.slot, 2 * (slotA - 1), value, 2);
  }
  return m.finish(e);
}

ErrorCode StockStore::rewriteBlockQuotes(int block, const BlockSeriesChange& change) {
  Impl& m = *impl_;
  if (!m.loaded) return ERR_FILE_NOT_OPEN;
  if (block < 1 || block > m.blockCount) return OK;
  ErrorCode e = m.readHead(block);
  if (e != OK) return m.finish(e);
  int used = m.blockUsed[block];
  std::vector<std::uint8_t> bytes(BLOCK_HEAD_SIZE + m.areaSize() * used);
  std::memcpy(bytes.data(), m.head.data(), BLOCK_HEAD_SIZE);
  e = m.readAt(m.areaOffset(block, 1), bytes.data() + BLOCK_HEAD_SIZE, m.areaSize() * used);
  if (e != OK) return m.finish(e);
  std::vector<double> quotes(m.maxQuotes), before(m.maxQuotes);
  for (int slot = 1; slot <= used; ++slot) {
    int stock = m.bySlot[block][slot];
    if (stock == 0 || !m.entries[stock - 1].live()) continue;
    StockIndexEntry& entry = m.entries[stock - 1];
    std::uint8_t* area = bytes.data() + BLOCK_HEAD_SIZE + m.areaSize() * (slot - 1);
    double unit = unitOf(entry.unitType);
    for (int s = 1; s <= m.maxQuotes; ++s) quotes[s - 1] = m.ring[s - 1] ? get16(area + 2 * (s - 1)) * unit : 0;
    before = quotes;
    if (change(stock, quotes)) {
      std::vector<std::uint8_t> encoded;
      std::uint8_t type = m.encodeArea([&](int s) { return m.ring[s - 1] ? quotes[s - 1] : 0.0; }, encoded);
      std::memcpy(area, encoded.data(), encoded.size());
      bytes[headTypeOffset(slot)] = type;
      entry.unitType = type;
    } else {
      for (int s = 1; s <= m.maxQuotes; ++s)
        if (quotes[s - 1] != before[s - 1]) put16(area + 2 * (s - 1), encodeQuote(quotes[s - 1], unit));
    }
    m.forgetCached(block, slot);
  }
  // The head with its units and the quotes they govern, as one write.
  e = m.writeAt(m.blockOffset[block], bytes.data(), bytes.size());
  if (e == OK) {
    std::memcpy(m.head.data(), bytes.data(), BLOCK_HEAD_SIZE);
    m.headDirty = false;
    if (m.bufferedBlock == block && !m.blockQuotes.empty())
      std::memcpy(m.blockQuotes.data(), bytes.data() + BLOCK_HEAD_SIZE, m.areaSize() * m.bufferedSlots);
  }
  return m.finish(e);
}

// The head of a stock's block, changed in a copy by `change` and written back.
template <typename Change>
ErrorCode StockStore::Impl::editStockHead(int stock, bool defer, Change change) {
  if (!validStock(stock) || entries[stock - 1].slot == 0) return ERR_BAD_STOCK;
  if (!loaded) return ERR_FILE_NOT_OPEN;
  const StockIndexEntry& entry = entries[stock - 1];
  ErrorCode e = readHead(entry.block);
  if (e != OK) return e;
  BlockHead changed = head;
  change(changed, entry.slot);
  return writeHead(entry.block, changed, defer);
}

ErrorCode StockStore::renameStock(int stock, Cp437View name) {
  Impl& m = *impl_;
  Cp437String stored(name.substr(0, STOCK_NAME_LENGTH));
  ErrorCode e = m.editStockHead(stock, true, [&](BlockHead& head, int slot) { putName(head, slot, stored); });
  if (e == ERR_BAD_STOCK) return e;
  if (e == OK) {
    StockIndexEntry& entry = m.entries[stock - 1];
    entry.name = stored;
    for (auto& c : m.seriesCache)
      if (c.block == entry.block && c.slot == entry.slot) c.series->name = stored;
    m.sortIndex();
  }
  return m.finish(e);
}

ErrorCode StockStore::deleteStock(int stock) {
  Impl& m = *impl_;
  ErrorCode e = m.editStockHead(stock, false, [](BlockHead& head, int slot) { head[headNameOffset(slot)] = 0; });
  if (e == ERR_BAD_STOCK) return e;
  if (e == OK) m.entries[stock - 1].unitType = 0;
  return m.finish(e);
}

// --- update of dated quotes ---------------------------------------------------------------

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
  // The header and the date table reach the file with the quotes, at endUpdate.
  m.updating = true;
  return OK;
}

ErrorCode StockStore::endUpdate() {
  Impl& m = *impl_;
  if (!m.loaded) return ERR_FILE_NOT_OPEN;
  m.updating = false;
  m.clean = true;
  ErrorCode e = m.writeHeader();
  if (e == OK) e = m.writeDateTable();
  e = m.finish(e);
  if (m.loaded) m.sortIndex();
  return e;
}

ErrorCode StockStore::cancelUpdate() {
  Impl& m = *impl_;
  if (!m.loaded) return ERR_FILE_NOT_OPEN;
  m.updating = false;
  m.dropBlockBuffer();
  ErrorCode e = m.finish(ERR_ABANDONED);  // drops what the update wrote, reads the file again
  return e == ERR_ABANDONED ? OK : e;
}

ErrorCode StockStore::loadBlockQuotes(int block) {
  Impl& m = *impl_;
  m.dropBlockBuffer();
  m.releaseCache();
  if (block < 1 || block > m.blockCount || m.memory.maxAvail() < BLOCK_BUFFER_SIZE) return OK;
  if (!m.loaded) return ERR_FILE_NOT_OPEN;
  int slots = m.blockUsed[block];
  std::vector<std::uint8_t> bytes(BLOCK_BUFFER_SIZE, 0);
  ErrorCode e = m.readAt(m.areaOffset(block, 1), bytes.data(), m.areaSize() * slots);
  if (e != OK) return m.finish(e);
  m.memory.take(BLOCK_BUFFER_SIZE);
  m.blockQuotes = std::move(bytes);
  m.bufferedBlock = block;
  m.bufferedSlots = slots;
  return OK;
}

ErrorCode StockStore::saveBlockQuotes(int) {
  Impl& m = *impl_;
  if (m.blockQuotes.empty()) return OK;
  ErrorCode e = m.writeAt(m.areaOffset(m.bufferedBlock, 1), m.blockQuotes.data(), m.areaSize() * m.bufferedSlots);
  m.dropBlockBuffer();
  return m.finish(e);
}

}  // namespace tv
