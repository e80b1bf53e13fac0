// The store on a full-size file: 1000 stocks over 1000 dates, built once in a temporary
// directory. Counters give the file operations (open, read, write, seek, close) per block.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "stockfile/dates.h"
#include "stockfile/quote_merge.h"
#include "stockfile/store.h"
#include "tests/support/scratch_store.h"

namespace {

using namespace tv;

constexpr int STOCKS = 1000;
constexpr int DATES = 1000;

// Building fills the store once with a regular table, so a run always starts from the same prices
// and stock names. After construction nextDay is the day after the last one stored, and the update
// benchmarks go on from there.
struct BigFile : test::ScratchStore {
  DayNumber nextDay = textToDay("01/01/20");

  BigFile() : ScratchStore("tv-bench") {
    std::vector<DayNumber> days;
    for (int i = 0; i < DATES; ++i) days.push_back(nextDay++);
    std::vector<test::StockQuotes> stocks;
    for (int s = 1; s <= STOCKS; ++s) {
      char name[24];
      std::snprintf(name, sizeof name, "STOCK %04d", s);
      test::StockQuotes& stock = stocks.emplace_back(test::StockQuotes{name, {}});
      // The remainder runs from 0 to 399, so prices lie between 50 and 149.75 in steps of a
      // quarter: stock 1 on the first date gets 50 + 7 * 0.25 = 51.75.
      for (int i = 0; i < DATES; ++i) stock.quotes.push_back(50 + (s * 7 + i * 13) % 400 * 0.25);
    }
    test::buildStockFile(store, "C:\\BIG.BRS", days, stocks, DATES);
    store.releaseSeriesCache();
  }
  // Aborts instead of going on, because timings and counters taken after a failed store call would
  // mean nothing.
  static void check(ErrorCode e) {
    if (e != OK) {
      std::fprintf(stderr, "store error %d\n", e);
      std::abort();
    }
  }
};

// The static is built on the first call, and later callers share it. The dates one benchmark adds
// are therefore still there for the next.
BigFile& bigFile() {
  static BigFile file;
  return file;
}

void perBlock(benchmark::State& state, BigFile& f, std::uint64_t operations) {
  // operations is the total over the whole timed loop; kAvgIterations divides it by the iteration
  // count. 600 operations on 100 blocks in 3 iterations show as 2.
  state.counters["file_ops_per_block"] =
      benchmark::Counter(static_cast<double>(operations) / f.store.blockCount(), benchmark::Counter::kAvgIterations);
}

void BM_OpenStockFile(benchmark::State& state) {
  BigFile& f = bigFile();
  // The first call of bigFile() also writes the file, so the counts are cleared after it.
  f.files.resetOperationCounts();
  for (auto _ : state) BigFile::check(f.store.openStockFile("C:\\BIG.BRS"));
  perBlock(state, f, test::fileOperations(f.files));
}
BENCHMARK(BM_OpenStockFile)->Unit(benchmark::kMillisecond);

void BM_LoadEverySeries(benchmark::State& state) {
  BigFile& f = bigFile();
  BigFile::check(f.store.openStockFile("C:\\BIG.BRS"));
  f.files.resetOperationCounts();
  for (auto _ : state) {
    // Released inside the loop so that a pass does not profit from the series loaded by the pass
    // before.
    f.store.releaseSeriesCache();
    for (int s = 1; s <= f.store.stockCount(); ++s) BigFile::check(f.store.loadSeries(s));
    benchmark::DoNotOptimize(f.store.currentSeries()->quotes[DATES - 1]);
  }
  perBlock(state, f, test::fileOperations(f.files));
}
BENCHMARK(BM_LoadEverySeries)->Unit(benchmark::kMillisecond);

// Two new dates (the two oldest drop out), a pair of quotes for every stock through the
// block buffer, and the end of the update.
void BM_UpdateEveryStock(benchmark::State& state) {
  BigFile& f = bigFile();
  BigFile::check(f.store.openStockFile("C:\\BIG.BRS"));
  f.files.resetOperationCounts();
  for (auto _ : state) {
    DateSlotResult a, b;
    // nextDay lives in the shared file, so the dates keep rising from one iteration to the next
    // and across benchmarks, and none is handed out twice.
    BigFile::check(f.store.findOrAddDate(f.nextDay++, a));
    BigFile::check(f.store.findOrAddDate(f.nextDay++, b));
    for (int block = 1; block <= f.store.blockCount(); ++block) {
      BigFile::check(f.store.loadBlockQuotes(block));
      for (int slot = 1; slot <= SLOTS_PER_BLOCK; ++slot) {
        auto where = f.store.findStockBySlot(block, slot);
        // A slot may hold no stock.
        if (!where) continue;
        BigFile::check(f.store.writeQuotePair(where->stock, a.slot, b.slot, 100.5, 101.25, false, false));
      }
      BigFile::check(f.store.saveBlockQuotes(block));
    }
    BigFile::check(f.store.endUpdate());
  }
  perBlock(state, f, test::fileOperations(f.files));
}
BENCHMARK(BM_UpdateEveryStock)->Unit(benchmark::kMillisecond);

// The same two dates through the one merge that import and reception use: every block read
// and written once, its units chosen again.
void BM_MergeTwoDates(benchmark::State& state) {
  BigFile& f = bigFile();
  BigFile::check(f.store.openStockFile("C:\\BIG.BRS"));
  QuoteTable table;
  // The names are in stock order and stay the same for the whole run; only the rows are rebuilt in
  // the loop.
  for (int s = 1; s <= f.store.stockCount(); ++s) table.names.push_back(f.store.entry(s).name);
  f.files.resetOperationCounts();
  for (auto _ : state) {
    table.rows.clear();
    for (int d = 0; d < 2; ++d) {
      QuoteTable::Row row;
      row.day = f.nextDay++;
      // One cell per name: 100.5 throughout the first row, 101.5 throughout the second.
      row.cells.assign(table.names.size(), 100.5 + d);
      table.rows.push_back(std::move(row));
    }
    std::vector<DayNumber> skipped;
    BigFile::check(mergeQuotes(f.store, table, skipped));
  }
  perBlock(state, f, test::fileOperations(f.files));
}
BENCHMARK(BM_MergeTwoDates)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
