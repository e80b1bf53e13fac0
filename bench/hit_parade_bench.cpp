// The hit parade and the curves as the program runs them, on a full stock file (1000 stocks
// x 1000 dates of random walks, 3 % of days without a quote):
// - Listing: VARIA(d1,d2)>3;RSI(14,0);VOL(60,0);MOYM(50,0) from opening the file to the last
//   result line, the series loads included (evaluateHitParade over the store);
// - ListingInMemory: the same list over series already in memory, the loads left out;
// - NestedMoy: MOY(first,0,MOY(first,0)) for every stock at the last date, in memory;
// - NestedMoyCurve, TwoRsiCurve: one stock at every date, as a graph runs them.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "formula/evaluator.h"
#include "formula/formula.h"
#include "formula/hit_parade.h"
#include "stockfile/dates.h"
#include "stockfile/store.h"
#include "tests/support/scratch_store.h"

namespace {

using namespace tv;

constexpr const char* PATH = "C:\\FULL.BRS";

struct FullFile : test::ScratchStore {
  StoreFormulaSource source{store};

  FullFile() : ScratchStore("tv-bench", DosDate{1990, 6, 1}) {
    std::vector<DayNumber> days;
    DayNumber day = 2;
    for (int i = 0; i < MAX_DATES; ++i, ++day) {
      while ((day + 1) % 7 == 5 || (day + 1) % 7 == 6) ++day;  // weekdays; 01/01/86 a Wednesday
      days.push_back(day);
    }
    std::uint32_t seed = 12345;
    auto next = [&seed] {
      seed = seed * 1103515245u + 12345u;
      return static_cast<double>((seed >> 8) & 0xFFFF) / 65536.0;
    };
    std::vector<test::StockQuotes> stocks;
    for (int s = 0; s < MAX_STOCKS; ++s) {
      char name[32];
      std::snprintf(name, sizeof name, "STOCK %04d", s);
      test::StockQuotes& stock = stocks.emplace_back(test::StockQuotes{name, {}});
      double quote = 50 + 400 * next();
      for (int d = 0; d < MAX_DATES; ++d) {
        quote *= 1 + (next() - 0.5) * 0.04;
        stock.quotes.push_back(next() < 0.03 ? 0 : quote);
      }
    }
    test::buildStockFile(store, asCp437(PATH), days, stocks, MAX_DATES);
  }
  std::string dateText(int index) { return asBytes(dayToText(store.date(index))); }
};

FullFile& fullFile() {
  static FullFile file;
  return file;
}

// Every series read once into memory: what is left of a hit parade without its loads.
class MemorySource final : public FormulaSource {
 public:
  explicit MemorySource(StockStore& store) : store_(store) {
    for (int s = 1; s <= store.stockCount(); ++s) {
      if (store.loadSeries(s) != OK) abort();
      const auto& q = store.currentSeries()->quotes;
      series_.emplace_back(q.begin(), q.end());
    }
  }
  int dateCount() const override { return store_.dateCount(); }
  DayNumber date(int index) const override { return store_.date(index); }
  int stockCount() const override { return store_.stockCount(); }
  bool stockLive(int stock) const override { return store_.entry(stock).live(); }
  Cp437View stockName(int stock) const override { return store_.entry(stock).name; }
  ErrorCode loadSeries(int stock) override {
    loaded_ = stock;
    return OK;
  }
  const double* loadedQuotes() const override {
    return loaded_ >= 1 ? series_[static_cast<std::size_t>(loaded_ - 1)].data() : nullptr;
  }

 private:
  StockStore& store_;
  std::vector<std::vector<double>> series_;
  int loaded_ = 0;
};

MemorySource& memorySource() {
  static MemorySource source(fullFile().store);
  return source;
}

FormulaList compileOrDie(FormulaSource& source, const std::string& text) {
  FormulaList list;
  if (compileFormulaList(source, asCp437(text), {}, list) != OK) abort();
  return list;
}

std::string listText(FullFile& file) {
  const int last = file.store.dateCount();
  return "VARIA(" + file.dateText(last - 20) + "," + file.dateText(last) +
         ")>3;RSI(14,0);VOL(60,0);MOYM(50,0)";
}

void BM_Listing(benchmark::State& state) {
  FullFile& file = fullFile();
  std::size_t lines = 0;
  for (auto _ : state) {
    if (file.store.openStockFile(asCp437(PATH)) != OK) abort();
    FormulaList list = compileOrDie(file.source, listText(file));
    FormulaEvaluator evaluator(file.source, nullptr, &file.memory);
    HitParadeResult r = evaluateHitParade(evaluator, list, file.store.dateCount(), false, {});
    if (r.error != OK) abort();
    lines = r.lines.size();
    benchmark::DoNotOptimize(r.lines.data());
  }
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_Listing)->Unit(benchmark::kMillisecond);

void BM_ListingInMemory(benchmark::State& state) {
  FullFile& file = fullFile();
  MemorySource& source = memorySource();
  FormulaList list = compileOrDie(source, listText(file));
  for (auto _ : state) {
    FormulaEvaluator evaluator(source, nullptr, nullptr);
    HitParadeResult r = evaluateHitParade(evaluator, list, source.dateCount(), false, {});
    if (r.error != OK) abort();
    benchmark::DoNotOptimize(r.lines.data());
  }
}
BENCHMARK(BM_ListingInMemory)->Unit(benchmark::kMillisecond);

void BM_NestedMoy(benchmark::State& state) {
  FullFile& file = fullFile();
  MemorySource& source = memorySource();
  const std::string first = file.dateText(1);
  FormulaList list = compileOrDie(source, "MOY(" + first + ",0,MOY(" + first + ",0))");
  for (auto _ : state) {
    FormulaEvaluator evaluator(source, nullptr, nullptr);
    for (int stock = 1; stock <= source.stockCount(); ++stock) {
      evaluator.evaluationStock = stock;
      evaluator.evaluationDate = source.dateCount();
      FormulaValue v;
      if (evaluator.evaluateFormula(list.entries[0].code, v) != OK) abort();
      benchmark::DoNotOptimize(v);
    }
  }
  state.SetItemsProcessed(state.iterations() * source.stockCount());
}
BENCHMARK(BM_NestedMoy)->Unit(benchmark::kMillisecond);

void curve(benchmark::State& state, const std::string& text) {
  MemorySource& source = memorySource();
  FormulaList list = compileOrDie(source, text);
  for (auto _ : state) {
    FormulaEvaluator evaluator(source, nullptr, nullptr);
    evaluator.evaluationStock = source.stockCount() / 2;
    for (int d = 1; d <= source.dateCount(); ++d) {
      evaluator.evaluationDate = d;
      for (const CompiledFormula& entry : list.entries) {
        FormulaValue v;
        if (evaluator.evaluateFormula(entry.code, v) != OK) abort();
        benchmark::DoNotOptimize(v);
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * source.dateCount());
}

void BM_NestedMoyCurve(benchmark::State& state) {
  const std::string first = fullFile().dateText(1);
  curve(state, "MOY(" + first + ",0,MOY(" + first + ",0))");
}
BENCHMARK(BM_NestedMoyCurve)->Unit(benchmark::kMillisecond);

void BM_TwoRsiCurve(benchmark::State& state) { curve(state, "RSI(14,0);RSI(200,0)"); }
BENCHMARK(BM_TwoRsiCurve)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
