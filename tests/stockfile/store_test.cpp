// The stock file's layout and the store's everyday operations.
#include "tests/stockfile/store_fixture.h"

namespace tv {
namespace {

using namespace store_layout;

TEST_F(StoreTest, NewFileIsLaidOutByteForByte) {
  CommandBlock& command = store_.commandBlock();
  command[0] = 3;
  command[1] = 'A', command[2] = 'B', command[3] = 'C';
  command[2023] = 0x5A;
  ASSERT_EQ(store_.createStockFile("C:\\COTES.BRS", 5), OK);
  Bytes b = readBytes("COTES.BRS");
  ASSERT_EQ(b.size(), 225u + 10 + 2024);
  Bytes head(b.begin(), b.begin() + 59);
  std::string expected = "\x4D\x4A\x08\x08" "Fichier de donn\x82" "es tickervue. du 22/12/26 au 22/12/26";
  expected += std::string("\0\x1A", 2);
  EXPECT_EQ(std::string(head.begin(), head.end()), expected);
  EXPECT_EQ(b[59], 1);  // clean
  EXPECT_EQ(b[60], 2);  // version
  EXPECT_EQ(word(b, 61), 5);
  for (std::size_t i = 63; i < 225 + 10; ++i) EXPECT_EQ(b[i], 0) << i;
  EXPECT_EQ(b[235], 3);
  EXPECT_EQ(b[236], 'A');
  EXPECT_EQ(b.back(), 0x5A);
  EXPECT_TRUE(noFileOpen());

  EXPECT_EQ(store_.createStockFile("C:\\X.BRS", 2), ERR_BAD_DATE_COUNT);
  EXPECT_EQ(store_.createStockFile("C:\\X.BRS", 1001), ERR_BAD_DATE_COUNT);
  EXPECT_FALSE(files_.exists("C:\\X.BRS"));
  EXPECT_EQ(store_.createStockFile("C:\\X.BRS", 1000), OK);
  EXPECT_EQ(readBytes("X.BRS").size(), 225u + 2000 + 2024);
}

TEST_F(StoreTest, FourthDateOnAThreeDateFileDropsTheOldest) {
  makeFile("C:\\R.BRS", 3, {"01/12/26", "02/12/26", "03/12/26"});
  ASSERT_EQ(store_.addStock(name20("ALPHA"), 1, 3, 10.5, 12.25), OK);
  ASSERT_EQ(store_.closeStockFile(), OK);
  DateSlotResult r;
  ASSERT_EQ(store_.findOrAddDate(textToDay("04/12/26"), r), OK);
  EXPECT_EQ(r.slot, 1);
  EXPECT_FALSE(r.present);
  ASSERT_EQ(store_.writeQuotePair(store_.findStockByName(name20("ALPHA")), 1, 1, 13, 13, false, false), OK);
  ASSERT_EQ(store_.endUpdate(), OK);

  EXPECT_EQ(store_.dateCount(), 3);
  EXPECT_EQ(store_.dates(), (std::vector<DayNumber>{textToDay("02/12/26"), textToDay("03/12/26"),
                                                    textToDay("04/12/26")}));
  EXPECT_EQ(store_.oldestSlot(), 2);
  EXPECT_EQ(store_.newestSlot(), 1);
  Bytes b = readBytes("R.BRS");
  EXPECT_EQ(std::string(b.begin() + 37, b.begin() + 45), "02/12/26");
  EXPECT_EQ(std::string(b.begin() + 49, b.begin() + 57), "04/12/26");
  EXPECT_EQ(word(b, 65), 2);
  EXPECT_EQ(word(b, 67), 1);

  ASSERT_EQ(store_.openStockFile("C:\\R.BRS"), OK);
  EXPECT_EQ(quotesOf("ALPHA"), (std::vector<double>{0, 12.25, 13}));
  // A date already held is found, not added.
  ASSERT_EQ(store_.findOrAddDate(textToDay("03/12/26"), r), OK);
  EXPECT_EQ(r.slot, 3);
  EXPECT_TRUE(r.present);
  ASSERT_EQ(store_.endUpdate(), OK);
  EXPECT_EQ(store_.dateCount(), 3);
  EXPECT_TRUE(noFileOpen());
}

TEST_F(StoreTest, ThirtyFirstStockOpensBlockTwoAtTheEnd) {
  makeFile("C:\\B.BRS", 4, {"01/12/26", "02/12/26"});
  const std::size_t base = 225 + 8 + 2024;
  for (int i = 1; i <= 30; ++i) {
    ASSERT_EQ(store_.addStock(name20(("S" + std::to_string(i)).c_str()), 1, 2, i, i + 1), OK);
    ASSERT_EQ(store_.closeStockFile(), OK);
  }
  EXPECT_EQ(readBytes("B.BRS").size(), base + 661 + 30 * 8);
  ASSERT_EQ(store_.addStock(name20("S31"), 1, 2, 31, 32), OK);
  ASSERT_EQ(store_.closeStockFile(), OK);
  Bytes b = readBytes("B.BRS");
  EXPECT_EQ(b[69], 2);
  EXPECT_EQ(dword(b, 70), base);
  EXPECT_EQ(dword(b, 74), base + 661 + 30 * 8);
  EXPECT_EQ(b.size(), base + 2 * 661 + 31 * 8);
  EXPECT_EQ(b[dword(b, 74)], 1);  // one slot used in block 2
  EXPECT_EQ(word(b, 63), 31);    // slots ever allocated

  ASSERT_EQ(store_.openStockFile("C:\\B.BRS"), OK);
  EXPECT_EQ(store_.stockCount(), 31);
  EXPECT_EQ(store_.blockCount(), 2);
  auto where = store_.findStockBySlot(2, 1);
  ASSERT_TRUE(where);
  EXPECT_TRUE(where->live);
  EXPECT_EQ(store_.entry(where->stock).name, name20("S31"));
  EXPECT_FALSE(store_.findStockBySlot(3, 1));
  EXPECT_FALSE(store_.findStockBySlot(2, 2));
  EXPECT_EQ(quotesOf("S31"), (std::vector<double>{31, 32}));
  EXPECT_EQ(quotesOf("S7"), (std::vector<double>{7, 8}));
  // Sorted by name, character codes compared.
  EXPECT_EQ(store_.entry(1).name, name20("S1"));
  EXPECT_EQ(store_.entry(2).name, name20("S10"));
}

TEST_F(StoreTest, AddAfterDeleteReusesTheSlotWithFreshQuotes) {
  makeFile("C:\\D.BRS", 4, {"01/12/26", "02/12/26", "03/12/26", "04/12/26"});
  ASSERT_EQ(store_.addStock(name20("OLD"), 1, 2, 50, 51), OK);
  int old = store_.findStockByName(name20("OLD"));
  ASSERT_EQ(store_.loadSeries(old), OK);
  StockSeries* s = store_.mutableCurrentSeries();
  s->quotes = {50, 51, 52, 53};
  ASSERT_EQ(store_.storeSeries(old), OK);
  ASSERT_EQ(store_.addStock(name20("KEEP"), 1, 2, 1, 1), OK);
  ASSERT_EQ(store_.deleteStock(store_.findStockByName(name20("OLD"))), OK);
  EXPECT_EQ(store_.findStockByName(name20("OLD")), -1);  // deleted entry keeps its name, not found
  std::size_t sizeBefore = readBytes("D.BRS").size();

  ASSERT_EQ(store_.addStock(name20("NEW"), 3, 4, 7.5, 8), OK);
  ASSERT_EQ(store_.closeStockFile(), OK);
  EXPECT_EQ(readBytes("D.BRS").size(), sizeBefore);
  auto where = store_.findStockBySlot(1, 1);
  ASSERT_TRUE(where);
  EXPECT_EQ(store_.entry(where->stock).name, name20("NEW"));
  EXPECT_EQ(quotesOf("NEW"), (std::vector<double>{0, 0, 7.5, 8}));

  ASSERT_EQ(store_.openStockFile("C:\\D.BRS"), OK);
  EXPECT_EQ(store_.stockCount(), 2);
  EXPECT_EQ(quotesOf("NEW"), (std::vector<double>{0, 0, 7.5, 8}));
  EXPECT_EQ(quotesOf("KEEP"), (std::vector<double>{1, 1, 0, 0}));
}

TEST_F(StoreTest, UnitIsChosenFromTheLargestQuote) {
  struct Case {
    double quote;
    std::uint8_t unitType;
    std::uint16_t stored;
    double readBack;
  };
  const Case cases[] = {
      {199.99, 1, 19999, 199.99}, {200, 2, 2000, 200},      {1999.9, 2, 19999, 1999.9},
      {2000, 3, 2000, 2000},      {9999.4, 3, 9999, 9999},   {10000, 4, 1000, 10000},
      {655350, 4, 65535, 655350}, {700000, 4, 65535, 655350}, {12.345, 1, 1235, 12.35},
  };
  makeFile("C:\\U.BRS", 3, {"01/12/26", "02/12/26"});
  ASSERT_EQ(store_.addStock(name20("X"), 1, 2, 1, 1), OK);
  int stock = store_.findStockByName(name20("X"));
  for (const auto& c : cases) {
    ASSERT_EQ(store_.loadSeries(stock), OK);
    StockSeries* s = store_.mutableCurrentSeries();
    s->quotes[0] = 1;
    s->quotes[1] = c.quote;
    ASSERT_EQ(store_.storeSeries(stock), OK);
    EXPECT_EQ(store_.entry(stock).unitType, c.unitType) << c.quote;
    EXPECT_DOUBLE_EQ(store_.currentSeries()->quotes[1], c.readBack) << c.quote;
    Bytes b = readBytes("U.BRS");
    std::size_t block = dword(b, 70);
    EXPECT_EQ(b[block + 631], c.unitType) << c.quote;
    EXPECT_EQ(word(b, block + 661 + 2), c.stored) << c.quote;
    // What a fresh open reads agrees with what the cache holds.
    StockStore other(files_, clock_, memory_);
    ASSERT_EQ(other.openStockFile("C:\\U.BRS"), OK);
    ASSERT_EQ(other.loadSeries(1), OK);
    EXPECT_DOUBLE_EQ(other.currentSeries()->quotes[1], c.readBack) << c.quote;
  }
  EXPECT_EQ(StockStore::unitOf(0), 0);
  EXPECT_EQ(StockStore::unitOf(5), 0);
}

TEST_F(StoreTest, AddStockWithTwoZeroQuotesChangesNothing) {
  makeFile("C:\\Z.BRS", 3, {"01/12/26"});
  Bytes before = readBytes("Z.BRS");
  files_.resetOperationCounts();
  EXPECT_EQ(store_.addStock(name20("NOTHING"), 1, 1, 0, 0), OK);
  EXPECT_EQ(store_.stockCount(), 0);
  EXPECT_EQ(files_.operationCount(FileOp::OPEN), 0u);
  EXPECT_EQ(readBytes("Z.BRS"), before);
}

TEST_F(StoreTest, NameSearchSkipsDeletedEntries) {
  makeFile("C:\\N.BRS", 3, {"01/12/26"});
  for (const char* n : {"BETA", "ALPHA", "GAMMA"}) ASSERT_EQ(store_.addStock(name20(n), 1, 1, 5, 5), OK);
  ASSERT_EQ(store_.deleteStock(store_.findStockByName(name20("BETA"))), OK);
  ASSERT_EQ(store_.closeStockFile(), OK);
  EXPECT_EQ(store_.findStockByName(name20("BETA")), -1);
  EXPECT_EQ(store_.findStockByName("ALPHA"), store_.findStockByName(name20("ALPHA")));  // padded key
  EXPECT_EQ(store_.findStockByName(name20("ALPHA") + "EXTRA"), 1);  // first 20 characters only
  EXPECT_EQ(store_.findStockByName(name20("DELTA")), -1);
  // Deleted and live entries of one name: the live one is found wherever the search lands.
  ASSERT_EQ(store_.addStock(name20("ALPHA"), 1, 1, 6, 6), OK);  // reuses BETA's slot
  ASSERT_EQ(store_.deleteStock(store_.findStockByName(name20("ALPHA"))), OK);
  int live = store_.findStockByName(name20("ALPHA"));
  ASSERT_GT(live, 0);
  EXPECT_TRUE(store_.entry(live).live());
  StockStore empty(files_, clock_, memory_);
  EXPECT_EQ(empty.findStockByName(name20("ALPHA")), -1);
}

TEST_F(StoreTest, RenameKeepsTheIndexSortedAndReachesTheFile) {
  makeFile("C:\\M.BRS", 3, {"01/12/26"});
  for (const char* n : {"AAA", "BBB", "CCC"}) ASSERT_EQ(store_.addStock(name20(n), 1, 1, 5, 5), OK);
  ASSERT_EQ(store_.renameStock(store_.findStockByName(name20("AAA")), name20("ZZZ")), OK);
  EXPECT_EQ(store_.entry(3).name, name20("ZZZ"));
  EXPECT_EQ(store_.findStockByName(name20("AAA")), -1);
  ASSERT_EQ(store_.openStockFile("C:\\M.BRS"), OK);
  EXPECT_EQ(store_.findStockByName(name20("ZZZ")), 3);
  EXPECT_EQ(store_.entry(3).block, 1);
  EXPECT_EQ(store_.entry(3).slot, 1);
  EXPECT_TRUE(noFileOpen());
}

TEST_F(StoreTest, WrongKindsOfFileAreRefused) {
  makeFile("C:\\S.BRS", 3);
  CommandBlock command{};
  command[0] = 5;
  std::memcpy(command.data() + 1, "C:A.M", 5);
  command[21] = 5;
  command[22] = 2;
  command[24] = 0x13, command[25] = 'I';
  ASSERT_EQ(store_.writeCommandFile(command, "C:\\A.MTL"), OK);
  Bytes mtl = readBytes("A.MTL");
  ASSERT_EQ(mtl.size(), 36u + 2024);
  EXPECT_EQ(std::string(mtl.begin(), mtl.begin() + 36),
            std::string("\x4E\x4A\x08\x08" "Fichier de commandes minitel.\0\x1A\x01", 36));
  CommandBlock back{};
  ASSERT_EQ(store_.readCommandFile(back, "C:\\A.MTL"), OK);
  EXPECT_EQ(back, command);

  EXPECT_EQ(store_.openStockFile("C:\\A.MTL"), ERR_UNREADABLE_FILE);
  EXPECT_FALSE(store_.fileLoaded());
  EXPECT_EQ(store_.readCommandFile(back, "C:\\S.BRS"), ERR_UNREADABLE_FILE);

  Bytes stock = readBytes("S.BRS");
  stock[60] = 1;
  writeBytes("V1.BRS", stock);
  EXPECT_EQ(store_.openStockFile("C:\\V1.BRS"), ERR_BAD_VERSION);
  mtl[35] = 2;
  writeBytes("V2.MTL", mtl);
  CommandBlock untouched{};
  untouched[7] = 7;
  EXPECT_EQ(store_.readCommandFile(untouched, "C:\\V2.MTL"), ERR_BAD_VERSION);
  writeBytes("SHORT.MTL", Bytes(mtl.begin(), mtl.begin() + 100));
  mtl[35] = 1;
  writeBytes("SHORT.MTL", Bytes(mtl.begin(), mtl.begin() + 100));
  EXPECT_EQ(store_.readCommandFile(untouched, "C:\\SHORT.MTL"), DOS_READ_PAST_END);
  writeBytes("TINY.MTL", Bytes(mtl.begin(), mtl.begin() + 10));
  EXPECT_EQ(store_.readCommandFile(untouched, "C:\\TINY.MTL"), ERR_UNREADABLE_FILE);
  EXPECT_EQ(untouched[7], 7);  // a failed read leaves the block alone
  EXPECT_EQ(store_.openStockFile("C:\\NONE.BRS"), DOS_FILE_NOT_FOUND);
  EXPECT_EQ(store_.readCommandFile(untouched, "C:\\NONE.MTL"), DOS_FILE_NOT_FOUND);
  EXPECT_TRUE(noFileOpen());
}

TEST_F(StoreTest, CommandBlockIsSavedAndReloadedInPlace) {
  makeFile("C:\\C.BRS", 3, {"01/12/26"});
  store_.commandBlock()[0] = 4;
  std::memcpy(store_.commandBlock().data() + 1, "C:XY", 4);
  ASSERT_EQ(store_.saveCommandBlock(), OK);
  EXPECT_EQ(store_.commandName(), Cp437String("C:XY"));
  Bytes b = readBytes("C.BRS");
  EXPECT_EQ(b[225 + 6], 4);
  EXPECT_EQ(b[225 + 6 + 1], 'C');
  store_.commandBlock().fill(0);
  ASSERT_EQ(store_.reloadCommandBlock(), OK);
  EXPECT_EQ(store_.commandName(), Cp437String("C:XY"));
  EXPECT_TRUE(noFileOpen());
}

TEST_F(StoreTest, FailedAddLeavesTheFileAndTheModelAsTheyWere) {
  makeFile("C:\\F.BRS", 3, {"01/12/26"});
  ASSERT_EQ(store_.addStock(name20("FIRST"), 1, 1, 5, 5), OK);
  ASSERT_EQ(store_.closeStockFile(), OK);
  Bytes before = readBytes("F.BRS");
  files_.injectFault(FileOp::WRITE, 1, DOS_DISK_FULL);
  EXPECT_EQ(store_.addStock(name20("SECOND"), 1, 1, 6, 6), DOS_DISK_FULL);
  ASSERT_EQ(store_.closeStockFile(), OK);
  EXPECT_EQ(store_.findStockByName(name20("SECOND")), -1);
  EXPECT_FALSE(store_.findStockBySlot(1, 2));
  EXPECT_EQ(store_.stockCount(), 1);
  EXPECT_EQ(readBytes("F.BRS"), before);
  EXPECT_FALSE(std::filesystem::exists(host("F.$$$")));
  EXPECT_TRUE(noFileOpen());
  ASSERT_EQ(store_.openStockFile("C:\\F.BRS"), OK);
  EXPECT_EQ(store_.stockCount(), 1);

  // The slot a failed add would have taken goes to the next one, and is counted in the head.
  ASSERT_EQ(store_.addStock(name20("SECOND"), 1, 1, 6, 6), OK);
  files_.injectFault(FileOp::WRITE, 1, DOS_DISK_FULL);
  EXPECT_EQ(store_.addStock(name20("THIRD"), 1, 1, 7, 7), DOS_DISK_FULL);
  ASSERT_EQ(store_.addStock(name20("FOURTH"), 1, 1, 8, 8), OK);
  ASSERT_EQ(store_.closeStockFile(), OK);
  ASSERT_EQ(store_.openStockFile("C:\\F.BRS"), OK);
  EXPECT_EQ(store_.stockCount(), 3);
  EXPECT_EQ(quotesOf("FOURTH"), (std::vector<double>{8}));
  EXPECT_EQ(store_.entry(store_.findStockByName(name20("FOURTH"))).slot, 3);
}

TEST_F(StoreTest, SeriesCacheAndMemoryShortage) {
  makeFile("C:\\K.BRS", 3, {"01/12/26", "02/12/26"});
  for (const char* n : {"A", "B", "C", "D"}) ASSERT_EQ(store_.addStock(name20(n), 1, 2, 1, 2), OK);
  ASSERT_EQ(store_.closeStockFile(), OK);
  ASSERT_EQ(store_.loadSeries(1), OK);
  files_.resetOperationCounts();
  ASSERT_EQ(store_.loadSeries(1), OK);
  EXPECT_EQ(files_.operationCount(FileOp::READ), 0u);
  for (int i = 1; i <= 4; ++i) {
    ASSERT_EQ(store_.loadSeries(i), OK);
    EXPECT_EQ(store_.currentSeriesStock(), i);
    EXPECT_EQ(store_.currentSeries()->name, store_.entry(i).name);
  }
  EXPECT_EQ(store_.loadSeries(0), ERR_BAD_STOCK);
  EXPECT_EQ(store_.loadSeries(5), ERR_BAD_STOCK);

  store_.releaseSeriesCache();
  EXPECT_EQ(store_.currentSeries(), nullptr);
  memory_.setBudget(SERIES_BUFFER_SIZE - 1);
  EXPECT_EQ(store_.loadSeries(1), ERR_NO_MEMORY);
  EXPECT_TRUE(noFileOpen());
  memory_.setBudget(SERIES_BUFFER_SIZE);
  EXPECT_EQ(store_.loadSeries(1), OK);
  EXPECT_EQ(store_.loadSeries(2), OK);  // the one buffer is reused
  EXPECT_EQ(store_.currentSeries()->name, store_.entry(2).name);
}

TEST_F(StoreTest, UncleanFileIsReportedAtOpen) {
  makeFile("C:\\W.BRS", 3, {"01/12/26"});
  Bytes b = readBytes("W.BRS");
  b[59] = 0;
  writeBytes("W.BRS", b);
  int notices = 0;
  store_.setUncleanFileNotice([&] { ++notices; });
  ASSERT_EQ(store_.openStockFile("C:\\W.BRS"), OK);
  EXPECT_EQ(notices, 1);
  EXPECT_FALSE(store_.cleanFlag());
  b[59] = 1;
  writeBytes("W.BRS", b);
  ASSERT_EQ(store_.openStockFile("C:\\W.BRS"), OK);
  EXPECT_EQ(notices, 1);
}

}  // namespace
}  // namespace tv
