// The update of received quotes: dates added to the ring, pairs of quotes written through the
// block buffer or straight to the file, the clean flag around it.
#include "tests/stockfile/store_fixture.h"

namespace tv {
namespace {

class UpdateTest : public StoreTest {
 protected:
  // A file of `stocks` stocks A001, A002 ... with quotes on the two dates given.
  void makeStocks(int stocks, int maxQuotes = 5) {
    makeFile("C:\\UP.BRS", maxQuotes, {"01/12/26", "02/12/26"});
    for (int i = 1; i <= stocks; ++i) {
      ASSERT_EQ(store_.addStock(name(i), 1, 2, i, i + 0.5), OK);
      ASSERT_EQ(store_.closeStockFile(), OK);
    }
  }
  static Cp437String name(int i) {
    char text[8];
    std::snprintf(text, sizeof text, "A%03d", i);
    return name20(text);
  }
};

TEST_F(UpdateTest, WholeUpdateThroughTheBlockBuffer) {
  makeStocks(35);
  Bytes before = readBytes("UP.BRS");
  DateSlotResult first, second;
  ASSERT_EQ(store_.findOrAddDate(textToDay("03/12/26"), first), OK);
  EXPECT_TRUE(store_.updateInProgress());
  ASSERT_EQ(store_.findOrAddDate(textToDay("04/12/26"), second), OK);
  EXPECT_EQ(first.slot, 3);
  EXPECT_EQ(second.slot, 4);

  for (int block = 1; block <= store_.blockCount(); ++block) {
    ASSERT_EQ(store_.loadBlockQuotes(block), OK);
    for (int slot = 1; slot <= SLOTS_PER_BLOCK; ++slot) {
      auto where = store_.findStockBySlot(block, slot);
      if (!where) continue;
      int i = (block - 1) * 30 + slot;
      ASSERT_EQ(store_.writeQuotePair(where->stock, first.slot, second.slot, i + 1, i + 2, false, false), OK);
    }
    ASSERT_EQ(store_.saveBlockQuotes(block), OK);
  }
  EXPECT_TRUE(store_.updateInProgress());
  // Until its end, the update has not touched the file: stopped here, it would hold what it held.
  EXPECT_EQ(readBytes("UP.BRS"), before);
  ASSERT_EQ(store_.endUpdate(), OK);
  EXPECT_FALSE(store_.updateInProgress());
  EXPECT_EQ(readBytes("UP.BRS")[59], 1);
  EXPECT_TRUE(noFileOpen());

  ASSERT_EQ(store_.openStockFile("C:\\UP.BRS"), OK);
  EXPECT_EQ(store_.dateCount(), 4);
  for (int i : {1, 17, 30, 31, 35}) {
    std::vector<double> expected{double(i), i + 0.5, double(i + 1), double(i + 2)};
    EXPECT_EQ(quotesOf(asBytes(name(i)).c_str()), expected) << i;
  }
}

TEST_F(UpdateTest, KeepFlagsHoldOldValues) {
  makeStocks(2);
  DateSlotResult a, b;
  ASSERT_EQ(store_.findOrAddDate(textToDay("03/12/26"), a), OK);
  ASSERT_EQ(store_.findOrAddDate(textToDay("04/12/26"), b), OK);
  int s1 = store_.findStockByName(name(1)), s2 = store_.findStockByName(name(2));
  ASSERT_EQ(store_.writeQuotePair(s1, a.slot, b.slot, 3, 4, false, false), OK);
  // keep with a zero quote leaves the stored value; keep with a quote is overridden.
  ASSERT_EQ(store_.writeQuotePair(s2, 1, 2, 0, 9, true, true), OK);
  ASSERT_EQ(store_.writeQuotePair(s2, a.slot, b.slot, 0, 0, false, true), OK);
  ASSERT_EQ(store_.endUpdate(), OK);
  EXPECT_EQ(quotesOf(asBytes(name(1)).c_str()), (std::vector<double>{1, 1.5, 3, 4}));
  EXPECT_EQ(quotesOf(asBytes(name(2)).c_str()), (std::vector<double>{2, 9, 0, 0}));
}

TEST_F(UpdateTest, QuoteBeyondCapacityChoosesTheUnitAgain) {
  // Unit 0.01 holds at most 655.35; 1234.5 used to keep only its low 16 bits.
  for (bool buffered : {false, true}) {
    SCOPED_TRACE(buffered ? "block buffer" : "file");
    makeStocks(1);
    int s = store_.findStockByName(name(1));
    ASSERT_EQ(store_.entry(s).unitType, 1);
    DateSlotResult a, b;
    ASSERT_EQ(store_.findOrAddDate(textToDay("03/12/26"), a), OK);
    ASSERT_EQ(store_.findOrAddDate(textToDay("04/12/26"), b), OK);
    if (buffered) {
      ASSERT_EQ(store_.loadBlockQuotes(1), OK);
    }
    ASSERT_EQ(store_.writeQuotePair(s, a.slot, b.slot, 1234.5, 0, false, true), OK);
    EXPECT_EQ(store_.entry(s).unitType, 2);
    if (buffered) {
      ASSERT_EQ(store_.saveBlockQuotes(1), OK);
    }
    ASSERT_EQ(store_.endUpdate(), OK);
    EXPECT_EQ(quotesOf(asBytes(name(1)).c_str()), (std::vector<double>{1, 1.5, 1234.5, 0}));
    ASSERT_EQ(store_.openStockFile("C:\\UP.BRS"), OK);
    EXPECT_EQ(store_.entry(1).unitType, 2);
    EXPECT_EQ(quotesOf(asBytes(name(1)).c_str()), (std::vector<double>{1, 1.5, 1234.5, 0}));
    // Beyond every unit: clamped to the largest storable quote.
    ASSERT_EQ(store_.findOrAddDate(textToDay("05/12/26"), a), OK);
    ASSERT_EQ(store_.writeQuotePair(1, a.slot, a.slot, 900000, 900000, false, false), OK);
    ASSERT_EQ(store_.endUpdate(), OK);
    EXPECT_EQ(quotesOf(asBytes(name(1)).c_str()).back(), 655350);
  }
}

TEST_F(UpdateTest, StocksAddedDuringABufferedUpdateSurviveTheSave) {
  makeStocks(3);
  ASSERT_EQ(store_.deleteStock(store_.findStockByName(name(2))), OK);
  DateSlotResult a, b;
  ASSERT_EQ(store_.findOrAddDate(textToDay("03/12/26"), a), OK);
  ASSERT_EQ(store_.findOrAddDate(textToDay("04/12/26"), b), OK);
  ASSERT_EQ(store_.loadBlockQuotes(1), OK);
  ASSERT_EQ(store_.addStock(name20("REUSED"), a.slot, b.slot, 40, 41), OK);  // slot 2, buffered
  ASSERT_EQ(store_.addStock(name20("APPENDED"), a.slot, b.slot, 50, 51), OK);  // slot 4, beyond the buffer
  ASSERT_EQ(store_.writeQuotePair(store_.findStockByName(name20("APPENDED")), a.slot, b.slot, 52, 53, false, false), OK);
  ASSERT_EQ(store_.saveBlockQuotes(1), OK);
  ASSERT_EQ(store_.endUpdate(), OK);
  ASSERT_EQ(store_.openStockFile("C:\\UP.BRS"), OK);
  EXPECT_EQ(quotesOf("REUSED"), (std::vector<double>{0, 0, 40, 41}));
  EXPECT_EQ(quotesOf("APPENDED"), (std::vector<double>{0, 0, 52, 53}));
}

TEST_F(UpdateTest, BlockBufferNeedsItsMemory) {
  makeStocks(2);
  memory_.setBudget(BLOCK_BUFFER_SIZE - 1);
  DateSlotResult a;
  ASSERT_EQ(store_.findOrAddDate(textToDay("03/12/26"), a), OK);
  files_.resetOperationCounts();
  ASSERT_EQ(store_.loadBlockQuotes(1), OK);  // quietly without a buffer
  EXPECT_EQ(files_.operationCount(FileOp::READ), 0u);
  ASSERT_EQ(store_.writeQuotePair(1, a.slot, a.slot, 7, 7, false, false), OK);
  ASSERT_EQ(store_.saveBlockQuotes(1), OK);
  EXPECT_EQ(store_.loadBlockQuotes(9), OK);
  ASSERT_EQ(store_.endUpdate(), OK);
  EXPECT_EQ(quotesOf(asBytes(name(1)).c_str()).back(), 7);
}

TEST_F(UpdateTest, FirstDateOfAnEmptyFileAndDayZero) {
  makeFile("C:\\E.BRS", 3);
  EXPECT_EQ(store_.dateCount(), 0);
  DateSlotResult r;
  EXPECT_NE(store_.findOrAddDate(0, r), OK);
  ASSERT_EQ(store_.findOrAddDate(textToDay("15/06/26"), r), OK);
  EXPECT_EQ(r.slot, 1);
  ASSERT_EQ(store_.endUpdate(), OK);
  Bytes b = readBytes("E.BRS");
  EXPECT_EQ(std::string(b.begin() + 37, b.begin() + 45), "15/06/26");
  EXPECT_EQ(std::string(b.begin() + 49, b.begin() + 57), "15/06/26");
  EXPECT_EQ(word(b, 65), 1);
  EXPECT_EQ(word(b, 67), 1);
}

}  // namespace
}  // namespace tv
