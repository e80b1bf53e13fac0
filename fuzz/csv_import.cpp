// Fuzz target: any bytes as the CSV of `tickervue-util import`, read into a quote table and
// merged into a fresh small stock file (its ring of ten dates wraps soon). Whatever the merge
// answers, the file must open again with every series readable; when it succeeded, each
// stock holds at the newest date the quote the CSV gave it there, to within its unit.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "stockfile/quote_merge.h"
#include "stockfile/store.h"
#include "tests/support/scratch_store.h"
#include "util/quote_csv.h"

namespace {

// A broken property names its line, so that a crash file tells what it shows.
void require(bool condition, int line = __builtin_LINE()) {
  if (condition) return;
  std::fprintf(stderr, "%s:%d: property broken\n", __FILE__, line);
  std::abort();
}

const tv::Cp437String STOCK_FILE = "C:\\IMPORT.BRS";
constexpr int RING_SIZE = 10;

// What the CSV says each stock holds at its newest date: later rows of a date fill in over
// earlier ones, and a name given twice in the header is one stock.
std::map<tv::Cp437String, double> newestQuotes(const tv::QuoteTable& table, tv::DayNumber& newest) {
  newest = 0;
  for (const auto& row : table.rows) newest = std::max(newest, row.day);
  std::map<tv::Cp437String, double> quotes;
  for (const auto& row : table.rows) {
    if (row.day != newest) continue;
    for (std::size_t c = 0; c < row.cells.size() && c < table.names.size(); ++c)
      if (row.cells[c]) quotes[table.names[c]] = *row.cells[c];
  }
  return quotes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static tv::test::ScratchDirectory scratch("tv-fuzz-csv");
  const std::string text(reinterpret_cast<const char*>(data), size);
  tv::QuoteTable table;
  std::string error = tv::util::tableFromCsv(text, table);
  if (!error.empty()) return 0;
  for (const auto& name : table.names) require(name.size() == tv::STOCK_NAME_LENGTH);
  for (const auto& row : table.rows) {
    require(row.day != 0 && row.cells.size() == table.names.size());
    for (const auto& cell : row.cells) require(!cell || (*cell >= 0 && std::isfinite(*cell)));
  }

  tv::test::DriveStore drive(scratch.path());
  tv::StockStore& store = drive.store;
  require(store.createStockFile(STOCK_FILE, RING_SIZE) == tv::OK);
  require(store.openStockFile(STOCK_FILE) == tv::OK);

  tv::DayNumber newest = 0;
  const auto expected = newestQuotes(table, newest);
  std::vector<tv::DayNumber> skipped;
  tv::ErrorCode merged = tv::mergeQuotes(store, table, skipped);
  // Nothing is older than the newest date of an empty file.
  require(merged != tv::OK || skipped.empty());

  require(store.openStockFile(STOCK_FILE) == tv::OK);
  require(store.dateCount() <= RING_SIZE);
  for (int stock = 1; stock <= store.stockCount(); ++stock)
    if (store.entry(stock).live()) require(store.loadSeries(stock) == tv::OK);
  if (merged != tv::OK || table.rows.empty()) return 0;

  require(store.dateCount() >= 1 && store.dates().back() == newest);
  const int last = store.dateCount();
  for (const auto& [name, quote] : expected) {
    int stock = store.findStockByName(name);
    if (stock < 0) {
      // A stock is only made for a quote; a 0 has nothing to clear.
      require(quote == 0);
      continue;
    }
    require(store.loadSeries(stock) == tv::OK);
    double unit = tv::StockStore::unitOf(store.entry(stock).unitType);
    double held = store.currentSeries()->quotes[last - 1];
    // Within one unit, not half: a quote rounded to a small unit is rounded again when a
    // larger quote gives the stock a larger one.
    require(std::fabs(held - std::min(quote, tv::MAX_STORED_QUOTE)) <= unit * (1 + 1e-9));
  }
  return 0;
}
