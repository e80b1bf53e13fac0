// The merge of dated quotes.
#include "stockfile/quote_merge.h"

#include <algorithm>
#include <set>

namespace tv {

ErrorCode mergeQuotes(StockStore& store, QuoteTable table, std::vector<DayNumber>& skipped) {
  // One column per name; duplicate columns fold into the first.
  std::vector<Cp437String> names;
  std::vector<std::size_t> columnOf(table.names.size());
  for (std::size_t c = 0; c < table.names.size(); ++c) {
    auto it = std::find(names.begin(), names.end(), table.names[c]);
    columnOf[c] = static_cast<std::size_t>(it - names.begin());
    if (it == names.end()) names.push_back(table.names[c]);
  }
  // Chronological, one row per date, later rows filling in over earlier ones.
  std::stable_sort(table.rows.begin(), table.rows.end(),
                   [](const QuoteTable::Row& a, const QuoteTable::Row& b) { return a.day < b.day; });
  std::vector<QuoteTable::Row> rows;
  for (auto& row : table.rows) {
    if (rows.empty() || rows.back().day != row.day) {
      rows.push_back({row.day, std::vector<std::optional<double>>(names.size()), row.line});
    }
    for (std::size_t c = 0; c < row.cells.size(); ++c)
      if (row.cells[c]) rows.back().cells[columnOf[c]] = row.cells[c];
  }
  // A date older than the newest one that the file does not hold has no place in the ring.
  DayNumber newest = store.dateCount() > 0 ? store.dates().back() : 0;
  std::vector<QuoteTable::Row> kept;
  for (auto& row : rows) {
    const auto& held = store.dates();
    if (row.day < newest && std::find(held.begin(), held.end(), row.day) == held.end()) {
      skipped.push_back(row.day);
      continue;
    }
    kept.push_back(std::move(row));
  }
  if (kept.empty()) return OK;

  std::set<Cp437String> touched;
  ErrorCode e = OK;
  for (std::size_t r = 0; r < kept.size() && e == OK; r += 2) {
    const QuoteTable::Row& rowA = kept[r];
    const QuoteTable::Row& rowB = r + 1 < kept.size() ? kept[r + 1] : kept[r];
    DateSlotResult a, b;
    e = store.findOrAddDate(rowA.day, a);
    if (e == OK) e = store.findOrAddDate(rowB.day, b);
    if (e != OK) break;
    // What each known stock gets: the cell's quote, or nothing (a kept value at a date the
    // file held, a 0 at a new date whose slot may still hold a dropped date's quote).
    struct Pair {
      double quoteA = 0, quoteB = 0;
      bool keepA = false, keepB = false;
    };
    std::vector<Pair> pairs(store.stockCount() + 1);
    for (int stock = 1; stock <= store.stockCount(); ++stock) pairs[stock] = {0, 0, a.present, b.present};
    std::vector<std::size_t> unknown;
    for (std::size_t c = 0; c < names.size(); ++c) {
      int stock = store.findStockByName(names[c]);
      if (stock < 0) {
        unknown.push_back(c);
        continue;
      }
      Pair& p = pairs[stock];
      if (rowA.cells[c]) p.quoteA = *rowA.cells[c], p.keepA = false;
      if (rowB.cells[c]) p.quoteB = *rowB.cells[c], p.keepB = false;
      if (rowA.cells[c] || rowB.cells[c]) touched.insert(names[c]);
    }
    for (int block = 1; block <= store.blockCount() && e == OK; ++block) {
      e = store.loadBlockQuotes(block);
      for (int slot = 1; slot <= SLOTS_PER_BLOCK && e == OK; ++slot) {
        auto where = store.findStockBySlot(block, slot);
        if (!where || !where->live) continue;
        const Pair& p = pairs[where->stock];
        e = store.writeQuotePair(where->stock, a.slot, b.slot, p.quoteA, p.quoteB, p.keepA, p.keepB);
      }
      ErrorCode s = store.saveBlockQuotes(block);
      if (e == OK) e = s;
    }
    for (std::size_t c : unknown) {
      if (e != OK) break;
      double qA = rowA.cells[c].value_or(0), qB = rowB.cells[c].value_or(0);
      if (qA == 0 && qB == 0) continue;
      e = store.addStock(names[c], a.slot, b.slot, qA, qB);
      touched.insert(names[c]);
    }
  }
  ErrorCode end = store.endUpdate();
  if (e == OK) e = end;
  if (e != OK) return e;

  // Each stock touched gets the unit its largest quote calls for.
  for (const Cp437String& name : touched) {
    int stock = store.findStockByName(name);
    if (stock < 0) continue;
    e = store.loadSeries(stock);
    if (e != OK) return e;
    const StockSeries* series = store.currentSeries();
    double largest = 0;
    for (int i = 0; i < store.dateCount(); ++i) largest = std::max(largest, series->quotes[i]);
    if (StockStore::unitTypeFor(std::min(largest, MAX_STORED_QUOTE)) != store.entry(stock).unitType) {
      e = store.storeSeries(stock);
      if (e != OK) return e;
    }
  }
  store.releaseSeriesCache();
  return OK;
}

}  // namespace tv
