// The storing of a day's reception: 1000 received lines into a 1000-stock file (1000 dates,
// full ring), two new dates each run. Counters give the file operations per 30-stock block;
// reading and writing the whole file once is the yardstick.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "stockfile/dates.h"
#include "stockfile/received_quotes.h"
#include "stockfile/store.h"
#include "tests/support/scratch_store.h"

namespace {

using namespace tv;

constexpr int STOCKS = 1000;
constexpr int DATES = 1000;

Cp437String stockName(int s) {
  char name[24];
  std::snprintf(name, sizeof name, "STOCK %04d", s);
  return asCp437(std::string(name));
}

struct BigFile : test::ScratchStore {
  DayNumber nextDay = textToDay("01/01/20");

  BigFile() : ScratchStore("tv-bench-reception") {
    std::vector<DayNumber> days;
    for (int i = 0; i < DATES; ++i) days.push_back(nextDay++);
    std::vector<test::StockQuotes> stocks;
    for (int s = 1; s <= STOCKS; ++s) {
      test::StockQuotes& stock = stocks.emplace_back(test::StockQuotes{asBytes(stockName(s)), {}});
      for (int i = 0; i < DATES; ++i) stock.quotes.push_back(50 + (s * 7 + i * 13) % 400 * 0.25);
    }
    test::buildStockFile(store, "C:\\BIG.BRS", days, stocks, DATES);
    store.releaseSeriesCache();
  }
  std::string hostFile() const { return dir.path() + "/BIG.BRS"; }
  static void check(ErrorCode e) {
    if (e != OK) {
      std::fprintf(stderr, "store error %d\n", e);
      std::abort();
    }
  }
};

BigFile& bigFile() {
  static BigFile file;
  return file;
}

class NoQuestions final : public ReceptionQuestions {
 public:
  UnknownStockAnswer askUnknownStock(Cp437View) override { return {}; }
  void showError(ErrorCode e) override { BigFile::check(e); }
};

// Received in an order other than the file's, as pages list them.
std::vector<ReceivedLine> receivedLines(int run) {
  std::vector<ReceivedLine> lines;
  for (int i = 0; i < MAX_RECEIVED_LINES; ++i) {
    const int s = STOCKS - i;
    const double reference = 60 + (s + run) % 300 * 0.25;
    const double latest = reference + 0.5;
    lines.push_back({receivedLineText(stockName(s), reference, latest), reference, latest});
  }
  return lines;
}

void BM_StoreReception(benchmark::State& state) {
  BigFile& f = bigFile();
  BigFile::check(f.store.openStockFile("C:\\BIG.BRS"));
  NoQuestions questions;
  int run = 0;
  std::uint64_t operations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<ReceivedLine> lines = receivedLines(run++);
    const Cp437String trading = dayToText(f.nextDay++);
    const Cp437String page = dayToText(f.nextDay++);
    f.files.resetOperationCounts();
    state.ResumeTiming();
    ReceptionSummary summary;
    BigFile::check(storeReceivedLines(f.store, std::move(lines), trading, page, questions, &summary));
    operations += test::fileOperations(f.files);
    if (summary.written != MAX_RECEIVED_LINES) std::abort();
  }
  state.counters["blocks"] = f.store.blockCount();
  state.counters["file_ops_per_block"] =
      benchmark::Counter(static_cast<double>(operations) / f.store.blockCount(), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StoreReception)->Unit(benchmark::kMillisecond);

// The yardstick: the whole file read and written back once, in one piece each.
void BM_ReadAndWriteWholeFile(benchmark::State& state) {
  BigFile& f = bigFile();
  const std::string path = f.hostFile();
  for (auto _ : state) {
    std::string bytes;
    {
      std::ifstream in(path, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    {
      std::ofstream out(path + ".copy", std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      out.flush();
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
  }
}
BENCHMARK(BM_ReadAndWriteWholeFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
