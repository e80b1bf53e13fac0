// Changes reach the stock file whole or not at all: whatever write fails, wherever the
// program stops, the file opens with the quotes of before or of after, in the units they were
// written in; a file that cannot be written is still read; a walk reads each block once.
#include <sys/stat.h>

#include <set>

#include "stockfile/quote_merge.h"
#include "tests/stockfile/store_fixture.h"

namespace tv {
namespace {

class JournalTest : public StoreTest {
 protected:
  static Cp437String stockName(int i) {
    char text[8];
    std::snprintf(text, sizeof text, "S%03d", i);
    return name20(text);
  }
  // 40 stocks (two blocks) over 6 of 8 dates, in every unit.
  void makeBase() {
    QuoteTable table;
    for (int i = 1; i <= 40; ++i) table.names.push_back(stockName(i));
    for (int d = 1; d <= 6; ++d) {
      QuoteTable::Row row;
      row.day = static_cast<DayNumber>(1000 + d);
      for (int i = 1; i <= 40; ++i) row.cells.push_back(levelOf(i) + d * 0.01 * (i % 7));
      table.rows.push_back(row);
    }
    ASSERT_EQ(store_.createStockFile("C:\\J.BRS", 8), OK);
    ASSERT_EQ(store_.openStockFile("C:\\J.BRS"), OK);
    std::vector<DayNumber> skipped;
    ASSERT_EQ(mergeQuotes(store_, table, skipped), OK);
  }
  static double levelOf(int i) { return i % 4 == 0 ? 150 : i % 4 == 1 ? 1500 : i % 4 == 2 ? 5000 : 50000; }
  // Re-quotes a date, adds three (the ring drops one), raises units, adds two stocks.
  static QuoteTable update() {
    QuoteTable table;
    for (int i = 1; i <= 42; ++i) table.names.push_back(stockName(i));
    for (int d : {6, 7, 8, 9}) {
      QuoteTable::Row row;
      row.day = static_cast<DayNumber>(1000 + d);
      for (int i = 1; i <= 42; ++i) {
        if (i % 5 == 0) {
          row.cells.emplace_back();  // kept where the date is held, cleared where it is new
        } else {
          row.cells.push_back(i % 4 == 0 && d == 9 ? 250.5 : levelOf(i) + d);
        }
      }
      table.rows.push_back(row);
    }
    return table;
  }
  std::string dumpOf() {
    std::string out;
    for (int s = 1; s <= store_.stockCount(); ++s) {
      if (!store_.entry(s).live()) continue;
      EXPECT_EQ(store_.loadSeries(s), OK);
      out += asBytes(store_.entry(s).name);
      for (int i = 1; i <= store_.dateCount(); ++i)
        out += " " + std::to_string(store_.date(i)) + "=" + std::to_string(store_.currentSeries()->quotes[i - 1]);
      out += "\n";
    }
    return out;
  }
};

TEST_F(JournalTest, EveryFailingWriteLeavesTheQuotesOfBeforeOrOfAfter) {
  makeBase();
  Bytes base = readBytes("J.BRS");
  std::string before = dumpOf();
  std::vector<DayNumber> skipped;
  ASSERT_EQ(mergeQuotes(store_, update(), skipped), OK);
  std::string after = dumpOf();
  ASSERT_NE(before, after);
  std::set<std::string> seen;
  for (FileOp op : {FileOp::WRITE, FileOp::COMMIT, FileOp::CREATE, FileOp::REMOVE}) {
    for (ErrorCode error : {DOS_DISK_FULL, DOS_WRITE_FAULT}) {
      for (int nth = 1; nth <= 40; ++nth) {
        SCOPED_TRACE(testing::Message() << "op " << int(op) << " error " << error << " call " << nth);
        writeBytes("J.BRS", base);
        ASSERT_EQ(store_.openStockFile("C:\\J.BRS"), OK);
        files_.injectFault(op, nth, error);
        ErrorCode e = mergeQuotes(store_, update(), skipped);
        bool fired = files_.operationCount(op) >= static_cast<std::uint64_t>(nth);
        files_.clearFaults();
        files_.resetOperationCounts();
        if (!fired) {
          EXPECT_EQ(e, OK);
          break;
        }
        EXPECT_TRUE(noFileOpen());
        ASSERT_EQ(store_.openStockFile("C:\\J.BRS"), OK);
        EXPECT_TRUE(store_.cleanFlag());
        std::string now = dumpOf();
        EXPECT_TRUE(now == before || now == after);
        // Failing or not, running the same update again gives what one run gives.
        if (now == before) {
          ASSERT_EQ(mergeQuotes(store_, update(), skipped), OK);
        }
        EXPECT_EQ(dumpOf(), after);
        seen.insert(now == before ? "before" : "after");
      }
    }
  }
  EXPECT_EQ(seen.size(), 2u);  // failures both before and after the journal was complete
}

TEST_F(JournalTest, AnIncompleteJournalIsDroppedAndACompleteOneFinished) {
  makeBase();
  Bytes base = readBytes("J.BRS");
  std::string before = dumpOf();
  // The first write to the stock file itself fails, and so does finishing the journal at
  // once: it stays complete beside the file.
  ASSERT_EQ(store_.openStockFile("C:\\J.BRS"), OK);
  files_.injectFault(FileOp::WRITE, 2, DOS_WRITE_FAULT);
  files_.injectFault(FileOp::WRITE, 3, DOS_WRITE_FAULT);
  std::vector<DayNumber> skipped;
  EXPECT_EQ(mergeQuotes(store_, update(), skipped), DOS_WRITE_FAULT);
  files_.clearFaults();
  Bytes journal = readBytes("J.$$$");
  ASSERT_FALSE(journal.empty());

  for (std::size_t cut : {std::size_t{0}, std::size_t{3}, journal.size() / 2, journal.size() - 1}) {
    writeBytes("J.BRS", base);
    writeBytes("J.$$$", Bytes(journal.begin(), journal.begin() + static_cast<std::ptrdiff_t>(cut)));
    ASSERT_EQ(store_.openStockFile("C:\\J.BRS"), OK) << cut;
    EXPECT_EQ(dumpOf(), before) << cut;
    EXPECT_FALSE(std::filesystem::exists(host("J.$$$"))) << cut;
  }
  writeBytes("J.BRS", base);
  writeBytes("J.$$$", journal);
  ASSERT_EQ(store_.openStockFile("C:\\J.BRS"), OK);
  EXPECT_FALSE(std::filesystem::exists(host("J.$$$")));
  EXPECT_TRUE(store_.cleanFlag());
  std::string finished = dumpOf();
  ASSERT_EQ(store_.openStockFile("C:\\J.BRS"), OK);
  ASSERT_EQ(mergeQuotes(store_, update(), skipped), OK);
  EXPECT_EQ(finished, dumpOf());

  // A new file made under that name never gets an older file's journal.
  writeBytes("J.$$$", journal);
  ASSERT_EQ(store_.createStockFile("C:\\J.BRS", 8), OK);
  EXPECT_FALSE(std::filesystem::exists(host("J.$$$")));
  ASSERT_EQ(store_.openStockFile("C:\\J.BRS"), OK);
  EXPECT_EQ(store_.stockCount(), 0);
}

TEST_F(JournalTest, AnUnitChangeNeverLandsWithoutItsQuotes) {
  makeBase();
  int stock = store_.findStockByName(stockName(4));  // unit 0.01
  ASSERT_EQ(store_.entry(stock).unitType, 1);
  ASSERT_EQ(store_.loadSeries(stock), OK);
  std::vector<double> edited(store_.currentSeries()->quotes.begin(),
                             store_.currentSeries()->quotes.begin() + store_.dateCount());
  edited.back() = 300;
  Bytes base = readBytes("J.BRS");
  for (int nth = 1; nth <= 6; ++nth) {
    writeBytes("J.BRS", base);
    ASSERT_EQ(store_.openStockFile("C:\\J.BRS"), OK);
    stock = store_.findStockByName(stockName(4));
    ASSERT_EQ(store_.loadSeries(stock), OK);
    std::vector<double> original(store_.currentSeries()->quotes.begin(),
                                 store_.currentSeries()->quotes.begin() + store_.dateCount());
    std::copy(edited.begin(), edited.end(), store_.mutableCurrentSeries()->quotes.begin());
    files_.injectFault(FileOp::WRITE, nth, DOS_WRITE_FAULT);
    store_.storeSeries(stock);
    files_.clearFaults();
    ASSERT_EQ(store_.openStockFile("C:\\J.BRS"), OK);
    auto now = quotesOf("S004");
    if (store_.entry(store_.findStockByName(stockName(4))).unitType == 1) {
      EXPECT_EQ(now, original) << nth;
    } else {
      EXPECT_EQ(now.back(), 300) << nth;
      EXPECT_NEAR(now.front(), original.front(), 0.05) << nth;  // rounded to 0.1, never 10 times off
    }
  }
}

TEST_F(JournalTest, AReadOnlyFileIsReadAndItsChangesRefused) {
  makeBase();
  std::string before = dumpOf();
  Bytes base = readBytes("J.BRS");
  ASSERT_EQ(::chmod(host("J.BRS").c_str(), 0444), 0);
  ASSERT_EQ(store_.openStockFile("C:\\J.BRS"), OK);
  EXPECT_EQ(dumpOf(), before);
  EXPECT_EQ(store_.deleteStock(1), DOS_ACCESS_DENIED);
  std::vector<DayNumber> skipped;
  EXPECT_EQ(mergeQuotes(store_, update(), skipped), DOS_ACCESS_DENIED);
  EXPECT_EQ(dumpOf(), before);  // the model is the file's again
  EXPECT_EQ(readBytes("J.BRS"), base);
  EXPECT_FALSE(std::filesystem::exists(host("J.$$$")));
  EXPECT_TRUE(noFileOpen());
  ::chmod(host("J.BRS").c_str(), 0644);
}

TEST_F(JournalTest, AWalkOverEveryStockReadsEachBlockOnce) {
  makeBase();
  ASSERT_EQ(store_.openStockFile("C:\\J.BRS"), OK);
  files_.resetOperationCounts();
  for (int s = store_.stockCount(); s >= 1; --s) ASSERT_EQ(store_.loadSeries(s), OK);  // any order
  std::uint64_t operations = 0;
  for (FileOp op : {FileOp::OPEN, FileOp::READ, FileOp::SEEK, FileOp::CLOSE}) operations += files_.operationCount(op);
  EXPECT_LE(operations, 4u * static_cast<std::uint64_t>(store_.blockCount()));
  EXPECT_TRUE(noFileOpen());
}

}  // namespace
}  // namespace tv
