// A full portfolio (100 stocks, the 350-operation journal) linked to a full stock file
// (1000 stocks over 1000 dates), both built once in a temporary directory: the valuation and
// the journal as the listings make them from the file, and a refresh of every stock's quote.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "portfolio/listings.h"
#include "portfolio/portfolio.h"
#include "portfolio/refresh.h"
#include "stockfile/dates.h"
#include "tests/support/scratch_store.h"

namespace {

using namespace tv;

constexpr int STOCKS = 1000;
constexpr int DATES = 1000;

void check(ErrorCode e) {
  if (e != OK) {
    std::fprintf(stderr, "error %d\n", e);
    std::abort();
  }
}

struct Quiet final : QuoteRefresh {
  std::optional<Cp437String> replaceMissingFile(Cp437View, ErrorCode) override { return std::nullopt; }
  void manualUpdate(PortfolioStock&, bool) override {}
  void seriesError(ErrorCode) override {}
};

struct FullPortfolio : test::ScratchStore {
  Portfolio portfolio{files, memory, store};

  FullPortfolio() : ScratchStore("tv-bench-portfolio") {
    DayNumber day = textToDay("01/01/20");
    std::vector<DayNumber> days;
    for (int i = 0; i < DATES; ++i) days.push_back(day++);
    std::vector<test::StockQuotes> stocks;
    for (int s = 1; s <= STOCKS; ++s) {
      char name[24];
      std::snprintf(name, sizeof name, "STOCK %04d", s);
      test::StockQuotes& stock = stocks.emplace_back(test::StockQuotes{name, {}});
      for (int i = 0; i < DATES; ++i) stock.quotes.push_back(50 + (s * 7 + i * 13) % 400 * 0.25);
    }
    test::buildStockFile(store, "C:\\BIG.BRS", days, stocks, DATES);

    portfolio.initPortfolio();
    check(portfolio.createPortfolio("C:\\FULL.PRF"));
    // Every tenth stock of the file, spread over it.
    for (int k = 1; k <= MAX_PORTFOLIO_STOCKS; ++k) {
      char name[24];
      std::snprintf(name, sizeof name, "STOCK %04d", k * 10);
      int entry = 0;
      bool linked = false;
      check(portfolio.addPortfolioStock(name, entry));
      check(portfolio.linkToOpenStockFile(entry, linked));
    }
    for (int n = 0; n < MAX_JOURNAL_RECORDS; ++n) {
      JournalRecord record;
      record.stock = static_cast<std::uint8_t>(n % MAX_PORTFOLIO_STOCKS + 1);
      record.kind = static_cast<OperationKind>(n % 3);
      record.date = static_cast<DayNumber>(textToDay("01/01/20") + (n * 37) % DATES);
      record.amount = 1000 + n * 3.5;
      record.shares = static_cast<std::int16_t>(record.kind == OperationKind::DIVIDEND ? 0 : 10 + n % 7);
      check(portfolio.recordOperation(record));
    }
    store.releaseSeriesCache();
  }
};

FullPortfolio& full() {
  static FullPortfolio f;
  return f;
}

// From the file each time, as after releaseWorkingMemory.
void Valuation(benchmark::State& state) {
  FullPortfolio& f = full();
  for (auto _ : state) {
    f.portfolio.releasePortfolioBuffers();
    check(f.portfolio.ensureHeader());
    benchmark::DoNotOptimize(valuationLines(*f.portfolio.header()));
  }
}
BENCHMARK(Valuation)->Unit(benchmark::kMillisecond);

void Journal(benchmark::State& state) {
  FullPortfolio& f = full();
  for (auto _ : state) {
    f.portfolio.releasePortfolioBuffers();
    check(f.portfolio.ensureJournal());
    std::vector<ListingLine> lines = journalLines(*f.portfolio.header(), f.portfolio.chronologicalJournal());
    sortJournalByName(lines);
    benchmark::DoNotOptimize(lines);
  }
}
BENCHMARK(Journal)->Unit(benchmark::kMillisecond);

// F6 over the 100 stocks: each one's series read from the 1000-stock file, the header saved.
void Refresh(benchmark::State& state) {
  FullPortfolio& f = full();
  Quiet quiet;
  for (auto _ : state) {
    f.store.releaseSeriesCache();
    check(updatePortfolioQuotes(f.portfolio, f.store, f.files, quiet));
  }
  state.counters["stocks"] = MAX_PORTFOLIO_STOCKS;
}
BENCHMARK(Refresh)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
