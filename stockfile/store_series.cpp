// Series: one stock's quotes decoded from its area, through three cached series and the
// quote areas of the blocks already read.
#include <algorithm>
#include <cstring>

#include "stockfile/private/store_impl.h"

namespace tv {

using namespace store_layout;

void StockStore::Impl::forgetCached(int block, int slot) {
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

void StockStore::Impl::releaseCache() {
  for (auto& c : seriesCache) {
    if (c.series) memory.give(SERIES_BUFFER_SIZE);
    c.series.reset();
    c.block = c.slot = 0;
  }
  current = nullptr;
  currentStock = 0;
  dropAreaCache();
}

void StockStore::Impl::dropBlockBuffer() {
  if (!blockQuotes.empty()) memory.give(BLOCK_BUFFER_SIZE);
  blockQuotes.clear();
  blockQuotes.shrink_to_fit();
  bufferedBlock = 0;
  bufferedSlots = 0;
}

void StockStore::Impl::dropAreaCache() {
  for (auto& cached : areaCache) {
    if (!cached.empty()) memory.give(cached.size());
    cached.clear();
    cached.shrink_to_fit();
  }
}

ErrorCode StockStore::Impl::readArea(int block, int slot, std::vector<std::uint8_t>& area) {
  area.resize(areaSize());
  if (buffered(block, slot)) {
    std::memcpy(area.data(), bufferedArea(slot), area.size());
    return OK;
  }
  std::vector<std::uint8_t>& cached = areaCache[block];
  std::size_t end = areaSize() * slot;
  if (cached.size() < end) {
    // The whole block in one read, when memory allows: the next stocks of a walk are in it.
    std::size_t whole = areaSize() * blockUsed[block];
    // It must leave room for the series buffer it is read for.
    if (whole >= end && memory.maxAvail() >= whole + SERIES_BUFFER_SIZE) {
      std::vector<std::uint8_t> bytes(whole);
      ErrorCode e = readAt(areaOffset(block, 1), bytes.data(), bytes.size());
      if (e != OK) return e;
      if (!cached.empty()) memory.give(cached.size());
      memory.take(whole);
      cached = std::move(bytes);
    } else {
      return readAt(areaOffset(block, slot), area.data(), area.size());
    }
  }
  std::memcpy(area.data(), cached.data() + areaSize() * (slot - 1), area.size());
  return OK;
}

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
  if (!m.loaded) return ERR_FILE_NOT_OPEN;
  std::vector<std::uint8_t> area;
  ErrorCode e = m.readArea(entry.block, entry.slot, area);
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
  if (!m.loaded) return ERR_FILE_NOT_OPEN;
  StockSeries& series = *m.current;
  for (int i = 1; i <= m.dateCount; ++i) series.quotes[i - 1] = std::min(series.quotes[i - 1], MAX_STORED_QUOTE);
  std::vector<int> indexOfSlot(m.maxQuotes + 1, 0);
  for (int i = 1; i <= m.dateCount; ++i) indexOfSlot[m.ringSlot(i)] = i;
  std::vector<std::uint8_t> area;
  std::uint8_t type =
      m.encodeArea([&](int s) { return indexOfSlot[s] ? series.quotes[indexOfSlot[s] - 1] : 0.0; }, area);
  // The unit and the quotes it governs land together (one commit), never one without the other.
  const StockIndexEntry& entry = m.entries[stock - 1];
  ErrorCode e = m.setUnitType(stock, type);
  if (e == OK) e = m.writeAt(m.areaOffset(entry.block, entry.slot), area.data(), area.size());
  if (e == OK && m.buffered(entry.block, entry.slot)) std::memcpy(m.bufferedArea(entry.slot), area.data(), area.size());
  e = m.finish(e);
  if (e != OK) return e;  // the model was read again from the file
  // Another cached copy of this stock goes; the edited one now holds what the file holds.
  const StockIndexEntry& stored = m.entries[stock - 1];
  for (auto& c : m.seriesCache)
    if (c.series.get() != m.current && c.block == stored.block && c.slot == stored.slot) c.block = c.slot = 0;
  double unit = unitOf(type);
  for (int i = 1; i <= m.dateCount; ++i) series.quotes[i - 1] = encodeQuote(series.quotes[i - 1], unit) * unit;
  return OK;
}

void StockStore::releaseSeriesCache() { impl_->releaseCache(); }

}  // namespace tv
