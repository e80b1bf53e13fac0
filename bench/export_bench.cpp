// The three export formats on a full-size file (1000 stocks over 1000 dates, built once in a
// temporary directory), beside writing the same bytes with one DOS write: ratio_to_one_write
// is what the exporter's line-by-line flow costs over the bytes themselves. "Writers" takes
// the series from memory; "Command" loads each one from the store first, as the export
// commands do.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "export/stock_exporter.h"
#include "stockfile/dates.h"
#include "stockfile/store.h"
#include "tests/support/scratch_store.h"

namespace {

using namespace tv;
using Clock = std::chrono::steady_clock;

constexpr int STOCKS = 1000;
constexpr int DATES = 1000;
const char* const OUT = "C:\\OUT.TXT";

void check(ErrorCode e, const char* what) {
  if (e != OK) {
    std::fprintf(stderr, "%s: error %d\n", what, e);
    std::abort();
  }
}

struct BigFile : test::ScratchStore {
  std::vector<StockSeries> series;

  BigFile() : ScratchStore("tv-bench-export") {
    DayNumber day = textToDay("01/01/20");
    std::vector<DayNumber> days;
    for (int i = 0; i < DATES; ++i) days.push_back(day++);
    std::vector<test::StockQuotes> stocks;
    for (int s = 1; s <= STOCKS; ++s) {
      char name[24];
      std::snprintf(name, sizeof name, "STOCK %04d", s);
      test::StockQuotes& stock = stocks.emplace_back(test::StockQuotes{name, {}});
      // About 3 % of days without a quote, so that every format writes its "missing" form.
      for (int i = 0; i < DATES; ++i) stock.quotes.push_back((s * 31 + i * 17) % 33 == 0 ? 0 : 50 + (s * 7 + i * 13) % 400 * 0.25);
    }
    test::buildStockFile(store, "C:\\BIG.BRS", days, stocks, DATES);
    for (int s = 1; s <= store.stockCount(); ++s) {
      check(store.loadSeries(s), "loadSeries");
      series.push_back(*store.currentSeries());
    }
    store.releaseSeriesCache();
  }

  std::string outBytes() {
    DosHandle h = 0;
    check(files.open(asCp437(OUT), OpenMode::READ, h), "open");
    std::uint32_t size = 0;
    check(files.fileSize(h, size), "fileSize");
    std::string bytes(size, '\0');
    std::size_t done = 0;
    check(files.read(h, bytes.data(), size, done), "read");
    check(files.close(h), "close");
    return bytes;
  }
};

BigFile& bigFile() {
  static BigFile file;
  return file;
}

void exportAll(BigFile& f, ExportFormat format, bool load) {
  auto exporter = makeStockExporter(format, f.files, f.store);
  check(exporter->beginExport(STOCKS, 1, DATES, asCp437(OUT)), "beginExport");
  for (int s = 1; s <= STOCKS; ++s) {
    const StockSeries* series = &f.series[static_cast<std::size_t>(s - 1)];
    if (load) {
      check(f.store.loadSeries(s), "loadSeries");
      series = f.store.currentSeries();
    }
    check(exporter->writeStock(*series), "writeStock");
  }
  check(exporter->endExport(), "endExport");
}

void oneWrite(BigFile& f, const std::string& bytes) {
  DosHandle h = 0;
  check(f.files.create(asCp437(OUT), h), "create");
  std::size_t done = 0;
  check(f.files.write(h, bytes.data(), bytes.size(), done), "write");
  check(f.files.close(h), "close");
}

void BM_Export(benchmark::State& state, ExportFormat format, bool load) {
  BigFile& f = bigFile();
  check(f.store.openStockFile("C:\\BIG.BRS"), "openStockFile");
  exportAll(f, format, load);
  const std::string bytes = f.outBytes();
  double exportSeconds = 0, writeSeconds = 0;
  f.files.resetOperationCounts();
  for (auto _ : state) {
    if (load) {
      state.PauseTiming();
      f.store.releaseSeriesCache();
      state.ResumeTiming();
    }
    Clock::time_point t0 = Clock::now();
    exportAll(f, format, load);
    Clock::time_point t1 = Clock::now();
    state.PauseTiming();
    oneWrite(f, bytes);
    Clock::time_point t2 = Clock::now();
    state.ResumeTiming();
    exportSeconds += std::chrono::duration<double>(t1 - t0).count();
    writeSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["ratio_to_one_write"] = exportSeconds / writeSeconds;
  state.counters["one_write_ms"] = benchmark::Counter(writeSeconds * 1000, benchmark::Counter::kAvgIterations);
  state.counters["file_MB"] = static_cast<double>(bytes.size()) / 1e6;
  // The exporter's own writes, less the one of the comparison.
  state.counters["dos_writes"] = benchmark::Counter(
      static_cast<double>(f.files.operationCount(FileOp::WRITE)) - static_cast<double>(state.iterations()),
      benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes.size()) * state.iterations());
}

BENCHMARK_CAPTURE(BM_Export, WritersAscii, ExportFormat::ASCII, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, WritersSylk, ExportFormat::SYLK, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, WritersDif, ExportFormat::DIF, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, CommandAscii, ExportFormat::ASCII, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, CommandSylk, ExportFormat::SYLK, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, CommandDif, ExportFormat::DIF, true)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
