// The two ways formulas are run, on a full stock file (1000 stocks x 1000 dates):
// - hit parade: a four-formula list once per stock at the last date;
// - graph: three curves over every date of one stock.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "formula/evaluator.h"
#include "formula/formula.h"
#include "stockfile/dates.h"
#include "stockfile/store.h"
#include "tests/support/scratch_store.h"

namespace {

using namespace tv;

struct FullFile : test::ScratchStore {
  StoreFormulaSource source{store};

  FullFile() : ScratchStore("tv-bench", DosDate{1990, 6, 1}) {
    // Trading days: weekdays from 02/01/86.
    std::vector<DayNumber> days;
    DayNumber day = 2;
    for (int i = 0; i < MAX_DATES; ++i, ++day) {
      while ((day + 1) % 7 == 5 || (day + 1) % 7 == 6) ++day;  // 01/01/86 was a Wednesday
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
        // A day without a quote now and then, as on the real service.
        stock.quotes.push_back(next() < 0.03 ? 0 : quote);
      }
    }
    test::buildStockFile(store, asCp437("C:\\FULL.BRS"), days, stocks, MAX_DATES);
  }
};

FullFile& fullFile() {
  static FullFile file;
  return file;
}

FormulaList compileOrDie(FullFile& file, const std::string& text) {
  FormulaList list;
  if (compileFormulaList(file.source, asCp437(text), {}, list) != OK) abort();
  return list;
}

// Every formula of the list for one stock at one date, as a hit parade row or a graph column.
void evaluateRow(FormulaEvaluator& evaluator, const FormulaList& list, int stock, int date) {
  evaluator.evaluationStock = stock;
  evaluator.evaluationDate = date;
  for (const CompiledFormula& entry : list.entries) {
    FormulaValue value;
    if (evaluator.evaluateFormula(entry.code, value) != OK) abort();
    benchmark::DoNotOptimize(value);
  }
}

void BM_HitParade(benchmark::State& state) {
  FullFile& file = fullFile();
  const int last = file.store.dateCount();
  std::string first = asBytes(dayToText(file.store.date(last - 20)));
  std::string end = asBytes(dayToText(file.store.date(last)));
  FormulaList list = compileOrDie(
      file, "VARIA(" + first + "," + end + ")>3;RSI(14,0);VOL(60,0);MOYM(50,0)");
  FormulaEvaluator evaluator(file.source, nullptr, &file.memory);
  int kept = 0;
  for (auto _ : state) {
    kept = 0;
    for (int stock = 1; stock <= file.store.stockCount(); ++stock) {
      if (!file.store.entry(stock).live()) continue;
      evaluator.evaluationStock = stock;
      evaluator.evaluationDate = last;
      for (const CompiledFormula& entry : list.entries) {
        FormulaValue value;
        if (evaluator.evaluateFormula(entry.code, value) != OK) abort();
        benchmark::DoNotOptimize(value);
        if (&entry == &list.entries[0] && value.type == ValueType::BOOLEAN && value.value != 0)
          ++kept;
        if (&entry == &list.entries[0] && !(value.type == ValueType::BOOLEAN && value.value != 0))
          break;  // the criterion dropped the stock
      }
    }
  }
  state.counters["stocks_kept"] = kept;
  state.SetItemsProcessed(state.iterations() * file.store.stockCount());
}
BENCHMARK(BM_HitParade)->Unit(benchmark::kMillisecond);

// Every formula on every stock, nothing dropped: the worst case of a hit parade.
void BM_HitParadeAllColumns(benchmark::State& state) {
  FullFile& file = fullFile();
  const int last = file.store.dateCount();
  FormulaList list = compileOrDie(file, "VARIA(-20,0);RSI(14,0);VOL(60,0);MOYM(50,0)");
  FormulaEvaluator evaluator(file.source, nullptr, &file.memory);
  for (auto _ : state) {
    for (int stock = 1; stock <= file.store.stockCount(); ++stock)
      evaluateRow(evaluator, list, stock, last);
  }
  state.SetItemsProcessed(state.iterations() * file.store.stockCount());
}
BENCHMARK(BM_HitParadeAllColumns)->Unit(benchmark::kMillisecond);

void BM_GraphCurves(benchmark::State& state) {
  FullFile& file = fullFile();
  FormulaList list = compileOrDie(file, "COURS;MOYM(50,0);RSI(14,0)");
  FormulaEvaluator evaluator(file.source, nullptr, &file.memory);
  const int stock = file.store.stockCount() / 2;
  for (auto _ : state) {
    evaluator.clearRsiCache();
    for (int date = 1; date <= file.store.dateCount(); ++date) evaluateRow(evaluator, list, stock, date);
  }
  state.SetItemsProcessed(state.iterations() * file.store.dateCount());
}
BENCHMARK(BM_GraphCurves)->Unit(benchmark::kMillisecond);

void BM_CompileList(benchmark::State& state) {
  FullFile& file = fullFile();
  for (auto _ : state) {
    FormulaList list = compileOrDie(
        file, "VARIA(02/01/89,15/12/89)>3;RSI(14,0);VOL(60,0);DINTER(02/01/89,0,COURS,MOYM(20))");
    benchmark::DoNotOptimize(list);
  }
}
BENCHMARK(BM_CompileList)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
