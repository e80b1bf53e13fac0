// Fuzz target: any bytes as a portfolio file, loaded as the user would load it, then read
// the ways the program reads a loaded portfolio: its header decoded and encoded back, its
// valuation and journal listings, the buffers released and read again, whether it holds each
// of its stocks (INPRF) and its value at every date of an open stock file (VALPRF). The stock file is made for each input with
// the portfolio's first stocks in it, so that the value really adds quotes up.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "portfolio/listings.h"
#include "portfolio/portfolio.h"
#include "portfolio/portfolio_file.h"
#include "stockfile/store.h"
#include "tests/support/scratch_store.h"

namespace {

// A broken property names its line, so that a crash file tells what it shows.
void require(bool condition, int line = __builtin_LINE()) {
  if (condition) return;
  std::fprintf(stderr, "%s:%d: property broken\n", __FILE__, line);
  std::abort();
}

const tv::Cp437String STOCK_FILE = "C:\\F.BRS";
const tv::Cp437String PORTFOLIO_FILE = "C:\\P.PRF";
constexpr int STOCKS_IN_FILE = 6;
constexpr std::size_t BUDGET = 4u << 20;

bool sameStock(const tv::PortfolioStock& a, const tv::PortfolioStock& b) {
  return a.quoteDate == b.quoteDate && a.lastQuote == b.lastQuote && a.name == b.name &&
         a.source == b.source && a.paid == b.paid && a.received == b.received && a.shares == b.shares;
}

bool sameHeader(const tv::PortfolioHeader& a, const tv::PortfolioHeader& b) {
  if (a.signature != b.signature || a.version != b.version || a.journalCount != b.journalCount ||
      a.stockCount != b.stockCount || a.journalStart != b.journalStart || a.sourceFiles != b.sourceFiles)
    return false;
  for (int k = 0; k < tv::MAX_PORTFOLIO_STOCKS; ++k)
    if (!sameStock(a.stocks[k], b.stocks[k])) return false;
  return true;
}

// A stock file holding the portfolio's first stocks (three dates, quotes 1, 2, 3 times the
// entry number), so that the names the portfolio holds are found in it.
void makeStockFile(tv::StockStore& store, const tv::PortfolioHeader& header) {
  require(store.createStockFile(STOCK_FILE, 5) == tv::OK);
  require(store.openStockFile(STOCK_FILE) == tv::OK);
  tv::DateSlotResult a, b;
  require(store.findOrAddDate(2000, a) == tv::OK && store.findOrAddDate(2001, b) == tv::OK);
  int added = 0;
  for (int k = 0; k < tv::MAX_PORTFOLIO_STOCKS && added < STOCKS_IN_FILE; ++k) {
    if (header.stocks[k].name.empty()) continue;
    const tv::Cp437String name = tv::portfolioStockName(header.stocks[k].name);
    if (store.findStockByName(name) > 0) continue;
    if (store.addStock(name, a.slot, b.slot, k + 1, 2.0 * (k + 1)) == tv::OK) ++added;
  }
  require(store.endUpdate() == tv::OK);
  require(store.openStockFile(STOCK_FILE) == tv::OK);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static tv::test::ScratchDirectory scratch("tv-fuzz-portfolio");
  {
    std::ofstream out(scratch.file("P.PRF"), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  tv::test::DriveStore drive(scratch.path());
  tv::Memory& memory = drive.memory;
  memory.setBudget(BUDGET);
  tv::StockStore& store = drive.store;
  tv::Portfolio portfolio(drive.files, memory, store);
  portfolio.initPortfolio();
  int loadCommands = 0;
  portfolio.setLoadCommand([&] { ++loadCommands; });

  tv::ErrorCode loaded = portfolio.loadPortfolio(PORTFOLIO_FILE);
  if (loaded != tv::OK) {
    require(!portfolio.portfolioLoaded() && portfolio.header() == nullptr);
    require(size < tv::PORTFOLIO_HEADER_SIZE ? loaded == tv::ERR_UNREADABLE_FILE : loaded != tv::OK);
    bool held = true;
    require(portfolio.portfolioHoldsStock("ANY", held) == tv::OK && !held && loadCommands == 1);
    return 0;
  }
  require(size >= tv::PORTFOLIO_HEADER_SIZE && portfolio.portfolioLoaded());
  const tv::PortfolioHeader header = *portfolio.header();
  require(header.signature == tv::PORTFOLIO_SIGNATURE && header.version == tv::PORTFOLIO_VERSION);
  require(header.stockCount <= tv::MAX_PORTFOLIO_STOCKS && header.journalCount <= tv::MAX_JOURNAL_RECORDS);

  // The listings read only what is there: every shown journal line names a held entry.
  const std::vector<tv::JournalRecord> journal = portfolio.chronologicalJournal();
  require(journal.size() == header.journalCount);
  for (const tv::ListingLine& line : tv::journalLines(header, journal))
    require(line.entry >= 1 && line.entry <= tv::MAX_PORTFOLIO_STOCKS && line.text.size() >= tv::JOURNAL_LINE_WIDTH);
  for (const tv::ListingLine& line : tv::valuationLines(header))
    require(line.entry >= 0 && line.entry <= tv::MAX_PORTFOLIO_STOCKS);

  // What the program writes back from a header must read as the same header.
  tv::PortfolioHeaderBytes bytes{};
  std::copy(data, data + tv::PORTFOLIO_HEADER_SIZE, bytes.begin());
  require(sameHeader(tv::decodePortfolioHeader(bytes), header));
  require(sameHeader(tv::decodePortfolioHeader(tv::encodePortfolioHeader(header)), header));

  // Released before memory-hungry work, then read again from the file on the next need.
  portfolio.releasePortfolioBuffers();
  require(portfolio.header() == nullptr);
  require(portfolio.ensureHeader() == tv::OK && sameHeader(*portfolio.header(), header));

  for (const tv::PortfolioStock& stock : header.stocks) {
    bool held = false;
    require(portfolio.portfolioHoldsStock(stock.name, held) == tv::OK);
    require(held == !stock.name.empty());
  }
  bool held = true;
  require(portfolio.portfolioHoldsStock("", held) == tv::OK && !held);
  require(loadCommands == 0);

  makeStockFile(store, header);
  tv::StockSeries values;
  portfolio.releasePortfolioBuffers();
  tv::ErrorCode valued = portfolio.portfolioValues(values);
  require(valued == tv::OK);
  for (int d = 1; d <= tv::MAX_DATES; ++d) {
    require(std::isfinite(values.quotes[d - 1]));
    if (d > store.dateCount()) require(values.quotes[d - 1] == 0);
  }
  // Held stocks sum to the value, each at its quote of the day (all dates have one here).
  double expected[2] = {0, 0};
  const tv::Cp437String open = tv::cp437Upper(STOCK_FILE);
  for (const tv::PortfolioStock& stock : header.stocks) {
    if (stock.name.empty() || stock.source < 1 || stock.source > tv::MAX_SOURCE_FILES) continue;
    const tv::Cp437String& path = header.sourceFiles[stock.source - 1];
    if (path.empty() || tv::cp437Upper(path) != open) continue;
    int entry = store.findStockByName(tv::portfolioStockName(stock.name));
    if (entry <= 0) continue;
    require(store.loadSeries(entry) == tv::OK);
    for (int d = 1; d <= 2; ++d) expected[d - 1] += stock.shares * store.currentSeries()->quotes[d - 1];
  }
  for (int d = 1; d <= 2; ++d) require(std::fabs(values.quotes[d - 1] - expected[d - 1]) < 1e-6);

  // The header's memory is given back when it is released, and taken again with it.
  store.releaseSeriesCache();
  require(portfolio.ensureHeader() == tv::OK);
  const std::size_t holding = memory.maxAvail();
  portfolio.releasePortfolioBuffers();
  require(memory.maxAvail() == holding + tv::PORTFOLIO_HEADER_SIZE);
  require(portfolio.ensureHeader() == tv::OK && memory.maxAvail() == holding);
  return 0;
}
