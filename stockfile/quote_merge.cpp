// The merge of dated quotes. All dates first (the ring may drop its oldest), then the stocks
// the file does not know, then every block once: its stocks' quotes at the table's dates and,
// for each stock the table quotes, a unit chosen again from its largest quote. One update:
// the file gets all of it or, on any failure, none.
#include "stockfile/quote_merge.h"

#include <algorithm>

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
  bool folded = names.size() != table.names.size();
  std::vector<QuoteTable::Row> rows;
  rows.reserve(table.rows.size());
  for (auto& row : table.rows) {
    if (!folded && row.cells.size() == names.size() && (rows.empty() || rows.back().day != row.day)) {
      rows.push_back(std::move(row));  // the common case: nothing to fold
      continue;
    }
    if (rows.empty() || rows.back().day != row.day)
      rows.push_back({row.day, std::vector<QuoteCell>(names.size()), row.line});
    for (std::size_t c = 0; c < row.cells.size(); ++c)
      if (row.cells[c]) rows.back().cells[columnOf[c]] = row.cells[c];
  }
  // A date older than the newest one that the file does not hold has no place in the ring.
  DayNumber newest = store.dateCount() > 0 ? store.dates().back() : 0;
  const auto& held = store.dates();
  std::vector<QuoteTable::Row> kept;
  for (auto& row : rows) {
    if (row.day < newest && !std::binary_search(held.begin(), held.end(), row.day)) {
      skipped.push_back(row.day);
      continue;
    }
    kept.push_back(std::move(row));
  }
  if (kept.empty()) return OK;

  // Dates: the row that ends up in each ring slot. A later date that takes the slot of an
  // earlier one (the ring was full) is the one that stays.
  struct Placed {
    int row = -1;
    bool present = false;
  };
  std::vector<Placed> rowOfSlot(store.maxQuotes() + 1);
  ErrorCode e = OK;
  for (std::size_t r = 0; r < kept.size() && e == OK; ++r) {
    DateSlotResult where;
    e = store.findOrAddDate(kept[r].day, where);
    if (e == OK) rowOfSlot[where.slot] = {static_cast<int>(r), where.present};
  }

  // Stocks the file does not know come in with one of their quotes; the block pass writes
  // the others.
  std::vector<int> columnOfStock;  // by stock number, -1 for none; rebuilt after additions
  std::vector<Cp437String> added;
  for (std::size_t c = 0; c < names.size() && e == OK; ++c) {
    if (store.findStockByName(names[c]) >= 0) continue;
    for (int s = 1; s <= store.maxQuotes(); ++s) {
      const Placed& p = rowOfSlot[s];
      if (p.row < 0) continue;
      double q = kept[p.row].cells[c].value_or(0);
      if (q > 0) {
        e = store.addStock(names[c], s, s, q, q);
        added.push_back(names[c]);
        break;
      }
    }
  }
  columnOfStock.assign(store.stockCount() + 1, -1);
  std::vector<bool> isNew(store.stockCount() + 1, false);
  for (std::size_t c = 0; c < names.size(); ++c) {
    int stock = store.findStockByName(names[c]);
    if (stock < 0) continue;
    columnOfStock[stock] = static_cast<int>(c);
    isNew[stock] = std::find(added.begin(), added.end(), names[c]) != added.end();
  }

  for (int block = 1; block <= store.blockCount() && e == OK; ++block) {
    e = store.rewriteBlockQuotes(block, [&](int stock, std::vector<double>& quotes) {
      int column = stock < static_cast<int>(columnOfStock.size()) ? columnOfStock[stock] : -1;
      bool quoted = false;
      for (int s = 1; s <= static_cast<int>(quotes.size()); ++s) {
        const Placed& p = rowOfSlot[s];
        // A new stock may take a deleted one's slot: nothing of the old quotes stays.
        if (p.row < 0) {
          if (column >= 0 && isNew[stock]) quotes[s - 1] = 0;
          continue;
        }
        const QuoteCell cell = column >= 0 ? kept[p.row].cells[column] : QuoteCell();
        if (cell) {
          quotes[s - 1] = *cell;
          quoted = true;
        } else if (!p.present || (column >= 0 && isNew[stock])) {
          quotes[s - 1] = 0;  // a new date's slot may still hold a dropped date's quote
        }
      }
      return quoted;
    });
  }
  if (e != OK) {
    store.cancelUpdate();
    return e;
  }
  e = store.endUpdate();
  store.releaseSeriesCache();
  return e;
}

}  // namespace tv
