// Changing a portfolio on disk: stocks brought in and removed, operations in the journal ring
// with their checks, and quotes refreshed from the stock files.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "portfolio/listings.h"
#include "portfolio/portfolio.h"
#include "portfolio/refresh.h"
#include "stockfile/dates.h"
#include "tests/support/scratch_store.h"

namespace tv::test {
namespace {

JournalRecord operation(int stock, OperationKind kind, double amount, int shares, DayNumber date = 1500) {
  JournalRecord record;
  record.stock = static_cast<std::uint8_t>(stock);
  record.kind = kind;
  record.amount = amount;
  record.shares = static_cast<std::int16_t>(shares);
  record.date = date;
  return record;
}

class OperationsTest : public ::testing::Test {
 protected:
  ScratchStore world{"tv-portfolio-ops", DosDate{1990, 6, 1}};
  Portfolio portfolio{world.files, world.memory, world.store};

  OperationsTest() {
    world.build(daysOf({"02/01/90", "03/01/90", "04/01/90"}),
                {{"ALPHA", {10, 11, 0}}, {"BETA", {0, 0, 0}}, {"GAMMA", {5, 6, 7}}});
    portfolio.initPortfolio();
    EXPECT_EQ(portfolio.createPortfolio(asCp437("C:\\MON.PRF")), OK);
  }

  int add(const char* name) {
    int entry = 0;
    EXPECT_EQ(portfolio.addPortfolioStock(asCp437(name), entry), OK) << name;
    return entry;
  }
  const PortfolioStock& stock(int entry) { return portfolio.header()->stocks[static_cast<std::size_t>(entry - 1)]; }
  std::uintmax_t fileSize() { return std::filesystem::file_size(world.dir.file("MON.PRF")); }
  // What a fresh load of the file holds.
  std::vector<JournalRecord> journalOnDisk() {
    Portfolio other{world.files, world.memory, world.store};
    EXPECT_EQ(other.loadPortfolio(asCp437("C:\\MON.PRF")), OK);
    return other.chronologicalJournal();
  }
};

TEST_F(OperationsTest, NamesAreStoredAsTheStockFileWritesThem) {
  const int entry = add("accor");
  EXPECT_EQ(entry, 1);
  EXPECT_EQ(stock(entry).name, paddedName("ACCOR"));
  int again = 0;
  // The stock file's padded name and the typed one are the same stock.
  EXPECT_EQ(portfolio.addPortfolioStock(paddedName("ACCOR"), again), ERR_STOCK_ALREADY_HELD);
  bool held = false;
  ASSERT_EQ(portfolio.portfolioHoldsStock(asCp437("Accor"), held), OK);
  EXPECT_TRUE(held);

  for (int k = 2; k <= MAX_PORTFOLIO_STOCKS; ++k) add(("S" + std::to_string(k)).c_str());
  EXPECT_EQ(portfolio.addPortfolioStock(asCp437("ONE MORE"), again), ERR_FILE_FULL);
  EXPECT_EQ(portfolio.header()->stockCount, MAX_PORTFOLIO_STOCKS);
}

TEST_F(OperationsTest, StocksLinkToTheOpenStockFileUntilThe20PathsAreTaken) {
  PortfolioHeader* header = portfolio.mutableHeader();
  header->sourceFiles[0] = asCp437("C:\\OTHER.BRS");
  header->sourceFiles[1] = asCp437("c:\\test.brs");  // the open file, in other case
  bool linked = false;
  const int alpha = add("ALPHA");
  ASSERT_EQ(portfolio.linkToOpenStockFile(alpha, linked), OK);
  EXPECT_TRUE(linked);
  EXPECT_EQ(stock(alpha).source, 2);

  for (int i = 2; i < MAX_SOURCE_FILES; ++i) header->sourceFiles[i] = asCp437("C:\\F" + std::to_string(i) + ".BRS");
  header->sourceFiles[1] = asCp437("C:\\F1.BRS");
  const int beta = add("BETA");
  ASSERT_EQ(portfolio.linkToOpenStockFile(beta, linked), OK);
  EXPECT_FALSE(linked);
  EXPECT_EQ(stock(beta).source, 0);

  header->sourceFiles[19].clear();
  ASSERT_EQ(portfolio.linkToOpenStockFile(beta, linked), OK);
  EXPECT_TRUE(linked);
  EXPECT_EQ(stock(beta).source, 20);
  EXPECT_EQ(header->sourceFiles[19], asCp437("C:\\TEST.BRS"));
}

TEST_F(OperationsTest, OperationsMoveTheHoldingAndTheAmounts) {
  const int alpha = add("ALPHA");
  ASSERT_EQ(portfolio.recordOperation(operation(alpha, OperationKind::PURCHASE, 10000, 100)), OK);
  ASSERT_EQ(portfolio.recordOperation(operation(alpha, OperationKind::SALE, 12000, 100)), OK);
  ASSERT_EQ(portfolio.recordOperation(operation(alpha, OperationKind::DIVIDEND, 300, 0)), OK);
  ASSERT_EQ(portfolio.recordOperation(operation(0, OperationKind::PURCHASE, 1, 1)), OK);  // ignored
  EXPECT_EQ(stock(alpha).shares, 0);
  EXPECT_EQ(stock(alpha).paid, 10000);
  EXPECT_EQ(stock(alpha).received, 12300);
  EXPECT_EQ(fileSize(), PORTFOLIO_HEADER_SIZE + 3 * JOURNAL_RECORD_SIZE);
  portfolio.releasePortfolioBuffers();
  ASSERT_EQ(portfolio.ensureHeader(), OK);
  EXPECT_EQ(stock(alpha).received, 12300);
  EXPECT_EQ(journalOnDisk().size(), 3u);
}

TEST_F(OperationsTest, NumbersOutsideTheirRangeAreRefused) {
  const int alpha = add("ALPHA");
  ASSERT_EQ(portfolio.recordOperation(operation(alpha, OperationKind::PURCHASE, 1000, 20000)), OK);
  struct Case {
    OperationKind kind;
    double amount;
    int shares;
    OperationCheck check;
  } const cases[] = {
      {OperationKind::PURCHASE, 999999.99, 1, OperationCheck::ACCEPTED},
      {OperationKind::PURCHASE, 1000000, 1, OperationCheck::BAD_AMOUNT},
      {OperationKind::SALE, -999999.99, 1, OperationCheck::ACCEPTED},  // a correction
      {OperationKind::DIVIDEND, -1000000, 0, OperationCheck::BAD_AMOUNT},
      {OperationKind::PURCHASE, 100, 12767, OperationCheck::ACCEPTED},   // 32767 held
      {OperationKind::PURCHASE, 100, 20000, OperationCheck::BAD_SHARES},  // would be -25536
      {OperationKind::SALE, 100, -12768, OperationCheck::BAD_SHARES},
      {OperationKind::SALE, 100, 32767, OperationCheck::ACCEPTED},  // -12767 held: a short sale
      {OperationKind::SALE, 100, -32768, OperationCheck::BAD_SHARES},
  };
  for (const Case& c : cases) {
    const JournalRecord record = operation(alpha, c.kind, c.amount, c.shares);
    EXPECT_EQ(portfolio.checkOperation(record), c.check) << c.amount << " " << c.shares;
    if (c.check == OperationCheck::ACCEPTED) continue;
    const auto size = fileSize();
    const PortfolioStock before = stock(alpha);
    EXPECT_EQ(portfolio.recordOperation(record), ERR_BAD_STOCK);
    EXPECT_EQ(fileSize(), size);
    EXPECT_EQ(stock(alpha).shares, before.shares);
  }
}

// 701 operations: the 351st overwrites slot 1, the 700th slot 350, the 701st slot 1 again.
TEST_F(OperationsTest, TheJournalIsARingOf350Operations) {
  const int alpha = add("ALPHA");
  ASSERT_EQ(portfolio.ensureJournal(), OK);
  auto recordNumber = [&](int n) {
    ASSERT_EQ(portfolio.recordOperation(operation(alpha, OperationKind::DIVIDEND, n, 0)), OK) << n;
  };
  struct Step {
    int upTo;
    int start;
    int oldest;
  } const steps[] = {{1, 1, 1}, {350, 1, 1}, {351, 2, 2}, {700, 1, 351}, {701, 2, 352}};
  int n = 0;
  for (const Step& step : steps) {
    while (n < step.upTo) recordNumber(++n);
    EXPECT_EQ(portfolio.header()->journalStart, step.start) << n;
    for (const auto& journal : {portfolio.chronologicalJournal(), journalOnDisk()}) {
      ASSERT_EQ(journal.size(), static_cast<std::size_t>(std::min(n, 350))) << n;
      EXPECT_EQ(journal.front().amount, step.oldest) << n;
      EXPECT_EQ(journal.back().amount, n) << n;
    }
  }
  EXPECT_EQ(fileSize(), PORTFOLIO_HEADER_SIZE + 350 * JOURNAL_RECORD_SIZE);
  EXPECT_EQ(portfolio.journal()->at(0).amount, 701);
}

TEST_F(OperationsTest, AFailedWriteLeavesMemoryAsTheFileIs) {
  const int alpha = add("ALPHA");
  ASSERT_EQ(portfolio.recordOperation(operation(alpha, OperationKind::PURCHASE, 500, 5)), OK);
  ASSERT_EQ(portfolio.ensureJournal(), OK);
  // The record's own write fails: nothing changes.
  world.files.injectFault(FileOp::WRITE, 1, DOS_ACCESS_DENIED);
  EXPECT_EQ(portfolio.recordOperation(operation(alpha, OperationKind::PURCHASE, 700, 7)), DOS_ACCESS_DENIED);
  EXPECT_EQ(portfolio.header()->journalCount, 1);
  EXPECT_EQ(stock(alpha).shares, 5);
  EXPECT_EQ(portfolio.journal()->at(1).amount, 0);  // the slot the write missed
  ASSERT_EQ(portfolio.recordOperation(operation(alpha, OperationKind::PURCHASE, 900, 9)), OK);
  EXPECT_EQ(journalOnDisk().back().amount, 900);
  EXPECT_EQ(portfolio.chronologicalJournal().back().amount, 900);

  // The record is written but the header is not: memory is read again from the file, which
  // does not count the record.
  world.files.injectFault(FileOp::WRITE, 2, DOS_ACCESS_DENIED);
  EXPECT_EQ(portfolio.recordOperation(operation(alpha, OperationKind::SALE, 100, 1)), DOS_ACCESS_DENIED);
  ASSERT_EQ(portfolio.ensureJournal(), OK);
  EXPECT_EQ(portfolio.header()->journalCount, 2);
  EXPECT_EQ(stock(alpha).shares, 14);
  EXPECT_EQ(portfolio.chronologicalJournal().size(), 2u);

  // Nor does a stock brought in or removed stay in memory when its header was not saved.
  world.files.injectFault(FileOp::WRITE, 1, DOS_ACCESS_DENIED);
  int entry = 0;
  EXPECT_EQ(portfolio.addPortfolioStock(asCp437("BETA"), entry), DOS_ACCESS_DENIED);
  world.files.injectFault(FileOp::WRITE, 2, DOS_ACCESS_DENIED);
  EXPECT_EQ(portfolio.removePortfolioStock(alpha), DOS_ACCESS_DENIED);
  ASSERT_EQ(portfolio.ensureJournal(), OK);
  EXPECT_EQ(portfolio.header()->stockCount, 1);
  EXPECT_EQ(stock(alpha).name, paddedName("ALPHA"));
  EXPECT_TRUE(stock(2).name.empty());
}

TEST_F(OperationsTest, RemovalHidesAStocksOperationsAndKeepsThemInTheFile) {
  const int alpha = add("ALPHA");
  const int beta = add("BETA");
  ASSERT_EQ(portfolio.recordOperation(operation(alpha, OperationKind::PURCHASE, 100, 1)), OK);
  ASSERT_EQ(portfolio.recordOperation(operation(beta, OperationKind::PURCHASE, 200, 2)), OK);
  ASSERT_EQ(portfolio.recordOperation(operation(alpha, OperationKind::SALE, 300, 1)), OK);
  ASSERT_EQ(portfolio.removePortfolioStock(alpha), OK);
  EXPECT_EQ(portfolio.header()->stockCount, 1);

  const std::vector<JournalRecord> onDisk = journalOnDisk();
  ASSERT_EQ(onDisk.size(), 3u);
  EXPECT_EQ(onDisk[0].stock, 0);
  EXPECT_EQ(onDisk[2].stock, 0);
  auto shown = journalLines(*portfolio.header(), portfolio.chronologicalJournal());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].entry, beta);

  // Brought back, it takes the free entry again with nothing to its name.
  EXPECT_EQ(add("ALPHA"), alpha);
  EXPECT_EQ(stock(alpha).shares, 0);
  EXPECT_EQ(stock(alpha).paid, 0);
  EXPECT_EQ(journalLines(*portfolio.header(), portfolio.chronologicalJournal()).size(), 1u);
}

// What the command-line tool or the program tells the refresh, recorded.
struct RecordedRefresh : QuoteRefresh {
  std::map<Cp437String, Cp437String> replacements;
  std::vector<Cp437String> missing;
  std::vector<std::pair<Cp437String, bool>> manual;
  std::optional<Cp437String> replaceMissingFile(Cp437View path, ErrorCode) override {
    missing.emplace_back(path);
    auto it = replacements.find(Cp437String(path));
    if (it == replacements.end()) return std::nullopt;
    return it->second;
  }
  void manualUpdate(PortfolioStock& stock, bool fileFound) override {
    manual.emplace_back(stock.name, fileFound);
    stock.lastQuote = 99;
  }
  void seriesError(ErrorCode) override {}
};

TEST_F(OperationsTest, RefreshTakesEachStocksLastQuoteFromItsFile) {
  PortfolioHeader* header = portfolio.mutableHeader();
  header->sourceFiles[0] = asCp437("C:\\TEST.BRS");
  header->sourceFiles[1] = asCp437("C:\\GONE.BRS");
  header->sourceFiles[2] = asCp437("C:\\MOVED.BRS");
  const int alpha = add("ALPHA");
  const int beta = add("BETA");
  const int delta = add("DELTA");
  const int gamma = add("GAMMA");
  const int lost = add("LOST");
  const int hand = add("HAND");
  header->stocks[alpha - 1].source = 1;
  header->stocks[beta - 1].source = 1;
  header->stocks[delta - 1].source = 1;
  header->stocks[gamma - 1].source = 3;
  header->stocks[lost - 1].source = 2;
  header->stocks[hand - 1].source = 0;
  for (int entry : {beta, lost}) {
    header->stocks[entry - 1].lastQuote = 42;
    header->stocks[entry - 1].quoteDate = 1000;
  }
  // The moved file is found under another name; the gone one is not looked for.
  ASSERT_NO_THROW(buildStockFile(world.store, asCp437("C:\\ELSE.BRS"), daysOf({"10/01/90"}), {{"GAMMA", {8}}}));
  RecordedRefresh refresh;
  refresh.replacements[asCp437("C:\\MOVED.BRS")] = asCp437("C:\\ELSE.BRS");

  ASSERT_EQ(updatePortfolioQuotes(portfolio, world.store, world.files, refresh), OK);
  EXPECT_EQ(stock(alpha).lastQuote, 11);  // the last date has none: the one before
  EXPECT_EQ(stock(alpha).quoteDate, textToDay(asCp437("03/01/90")));
  EXPECT_EQ(stock(beta).lastQuote, 42);  // no quote at all in the file: kept
  EXPECT_EQ(stock(beta).quoteDate, 1000);
  EXPECT_EQ(stock(gamma).lastQuote, 8);
  EXPECT_EQ(stock(lost).lastQuote, 42);
  EXPECT_EQ(portfolio.header()->sourceFiles[2], asCp437("C:\\ELSE.BRS"));
  EXPECT_EQ(refresh.missing, (std::vector<Cp437String>{asCp437("C:\\GONE.BRS"), asCp437("C:\\MOVED.BRS")}));
  // Not in its file, then the manual ones.
  EXPECT_EQ(refresh.manual, (std::vector<std::pair<Cp437String, bool>>{{paddedName("DELTA"), true},
                                                                       {paddedName("HAND"), false}}));
  // All of it is in the file.
  portfolio.releasePortfolioBuffers();
  ASSERT_EQ(portfolio.ensureHeader(), OK);
  EXPECT_EQ(stock(gamma).lastQuote, 8);
  EXPECT_EQ(stock(hand).lastQuote, 99);
}

TEST(TypedDate, OnlyCalendarDates) {
  struct Case {
    const char* text;
    bool valid;
  } const cases[] = {{"02/01/90", true}, {"1/2/90", true},  {"29/02/92", true}, {"01/01/00", true},
                     {"29/02/91", false}, {"31/02/90", false}, {"00/01/90", false}, {"01/13/90", false},
                     {"AB/01/90", false}, {"01-01-90", false}, {"", false}};
  for (const Case& c : cases) EXPECT_EQ(typedDate(asCp437(c.text)) != 0, c.valid) << c.text;
  EXPECT_EQ(typedDate(asCp437("1/2/90")), textToDay(asCp437("01/02/90")));
}

}  // namespace
}  // namespace tv::test
