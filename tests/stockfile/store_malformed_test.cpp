// Files that do not describe themselves truthfully are refused before anything trusts them.
#include <functional>

#include "tests/stockfile/store_fixture.h"

namespace tv {
namespace {

using namespace store_layout;

class MalformedTest : public StoreTest {
 protected:
  // Two blocks (31 stocks), 3 dates of 3.
  Bytes validFile() {
    makeFile("C:\\GOOD.BRS", 3, {"01/12/26", "02/12/26", "03/12/26"});
    for (int i = 1; i <= 31; ++i) {
      EXPECT_EQ(store_.addStock(name20(("S" + std::to_string(i)).c_str()), 1, 3, i, i), OK);
      EXPECT_EQ(store_.closeStockFile(), OK);
    }
    return readBytes("GOOD.BRS");
  }
  void expectRefused(const Bytes& bytes, ErrorCode expected, const std::string& what) {
    writeBytes("BAD.BRS", bytes);
    files_.resetOperationCounts();
    EXPECT_EQ(store_.openStockFile("C:\\BAD.BRS"), expected) << what;
    EXPECT_FALSE(store_.fileLoaded()) << what;
    EXPECT_EQ(store_.stockCount(), 0) << what;
    EXPECT_TRUE(noFileOpen()) << what;
  }
  static void put16At(Bytes& b, std::size_t at, std::uint16_t v) { put16(b.data() + at, v); }
  static void put32At(Bytes& b, std::size_t at, std::uint32_t v) { put32(b.data() + at, v); }
};

TEST_F(MalformedTest, CorruptionsAreRefused) {
  const Bytes good = validFile();
  const std::uint32_t block1 = dword(good, 70), block2 = dword(good, 74);
  struct Corruption {
    const char* what;
    std::function<void(Bytes&)> change;
    ErrorCode expected;
  };
  const Corruption cases[] = {
      {"empty file", [](Bytes& b) { b.clear(); }, ERR_UNREADABLE_FILE},
      {"truncated header", [](Bytes& b) { b.resize(100); }, ERR_UNREADABLE_FILE},
      {"truncated date table", [](Bytes& b) { b.resize(228); }, ERR_UNREADABLE_FILE},
      {"truncated command block", [](Bytes& b) { b.resize(1000); }, ERR_UNREADABLE_FILE},
      {"truncated block head", [&](Bytes& b) { b.resize(block2 + 300); }, ERR_UNREADABLE_FILE},
      {"truncated quote area", [](Bytes& b) { b.resize(b.size() - 1); }, ERR_UNREADABLE_FILE},
      {"signature", [](Bytes& b) { b[0] = 'X'; }, ERR_UNREADABLE_FILE},
      {"version 3", [](Bytes& b) { b[60] = 3; }, ERR_BAD_VERSION},
      {"maxQuotes 2", [](Bytes& b) { put16At(b, 61, 2); }, ERR_UNREADABLE_FILE},
      {"maxQuotes 1001", [](Bytes& b) { put16At(b, 61, 1001); }, ERR_UNREADABLE_FILE},
      {"maxQuotes 65535", [](Bytes& b) { put16At(b, 61, 65535); }, ERR_UNREADABLE_FILE},
      {"maxQuotes larger than the file", [](Bytes& b) { put16At(b, 61, 1000); }, ERR_UNREADABLE_FILE},
      {"35 blocks", [](Bytes& b) { b[69] = 35; }, ERR_UNREADABLE_FILE},
      {"block count beyond the offsets given", [](Bytes& b) { b[69] = 3; }, ERR_UNREADABLE_FILE},
      {"block offset past the end", [](Bytes& b) { put32At(b, 74, 0x7FFFFFF0); }, ERR_UNREADABLE_FILE},
      {"block offset over the header", [](Bytes& b) { put32At(b, 70, 0); }, ERR_UNREADABLE_FILE},
      {"block offset over the command block", [](Bytes& b) { put32At(b, 70, 225 + 6 + 100); }, ERR_UNREADABLE_FILE},
      {"two blocks on the same bytes", [&](Bytes& b) { put32At(b, 74, block1); }, ERR_UNREADABLE_FILE},
      {"blocks overlapping", [&](Bytes& b) { put32At(b, 74, block1 + 661 + 29 * 6); }, ERR_UNREADABLE_FILE},
      {"growing block not last", [&](Bytes& b) {
         // Block 2 (one slot) placed before block 1: its next stock would land on block 1.
         Bytes copy = b;
         std::size_t size2 = 661 + 6;
         std::copy(copy.begin() + block2, copy.begin() + block2 + size2, b.begin() + block1);
         std::copy(copy.begin() + block1, copy.begin() + block1 + 661 + 30 * 6, b.begin() + block1 + size2);
         put32At(b, 70, block1 + static_cast<std::uint32_t>(size2));
         put32At(b, 74, block1);
       }, ERR_UNREADABLE_FILE},
      {"31 used slots", [&](Bytes& b) { b[block1] = 31; }, ERR_UNREADABLE_FILE},
      {"255 used slots", [&](Bytes& b) { b[block2] = 255; }, ERR_UNREADABLE_FILE},
      {"used slots beyond the file", [&](Bytes& b) { b[block2] = 2; }, ERR_UNREADABLE_FILE},
      {"oldest slot beyond the ring", [](Bytes& b) { put16At(b, 65, 4); }, ERR_UNREADABLE_FILE},
      {"newest slot beyond the ring", [](Bytes& b) { put16At(b, 67, 60000); }, ERR_UNREADABLE_FILE},
      {"oldest slot without newest", [](Bytes& b) { put16At(b, 67, 0); }, ERR_UNREADABLE_FILE},
      {"unit type 9 on a live stock", [&](Bytes& b) { b[block1 + 631] = 9; }, ERR_UNREADABLE_FILE},
      // The dates 01/12/26, 02/12/26, 03/12/26 sit in slots 1 to 3 (table at 225).
      {"date 0 between two dates", [](Bytes& b) { put16At(b, 227, 0); }, ERR_UNREADABLE_FILE},
      {"date repeated", [](Bytes& b) { put16At(b, 227, word(b, 225)); }, ERR_UNREADABLE_FILE},
      {"dates out of order", [](Bytes& b) { put16At(b, 229, word(b, 225) - 1); }, ERR_UNREADABLE_FILE},
      {"newest date 0", [](Bytes& b) { put16At(b, 229, 0); }, ERR_UNREADABLE_FILE},
  };
  for (const auto& c : cases) {
    Bytes b = good;
    c.change(b);
    expectRefused(b, c.expected, c.what);
  }
  // The untouched file still opens, and a refused open left nothing behind that blocks it.
  writeBytes("BAD.BRS", good);
  ASSERT_EQ(store_.openStockFile("C:\\BAD.BRS"), OK);
  EXPECT_EQ(store_.stockCount(), 31);
}

TEST_F(MalformedTest, OddButHarmlessContentIsRead) {
  Bytes b = validFile();
  std::uint32_t block1 = dword(b, 70);
  b[block1 + 1] = 40;  // a name length above 20 is cut at 20
  b[block1 + 1 + 21 + 0] = 0;  // slot 2 deleted
  b[block1 + 632] = 0;
  b[block1 + 633] = 0;  // slot 3: type 0 with a name counts as deleted
  put16At(b, 63, 9999);  // the informative slot counter is not trusted
  writeBytes("ODD.BRS", b);
  ASSERT_EQ(store_.openStockFile("C:\\ODD.BRS"), OK);
  EXPECT_EQ(store_.stockCount(), 31);
  auto one = store_.findStockBySlot(1, 1);
  ASSERT_TRUE(one);
  EXPECT_EQ(store_.entry(one->stock).name.size(), 20u);
  EXPECT_FALSE(store_.findStockBySlot(1, 2)->live);
  EXPECT_FALSE(store_.findStockBySlot(1, 3)->live);
  for (int i = 1; i <= store_.stockCount(); ++i) EXPECT_EQ(store_.loadSeries(i), OK);
}

TEST_F(MalformedTest, EmptyBlockBeforeAnotherSurvivesAnUpdate) {
  // Block 1 with no slot in use, block 2 right behind it: saving block 1's (empty) quotes
  // must not write zero bytes there, which would cut the file short.
  Bytes b = validFile();
  std::uint32_t block1 = dword(b, 70), block2 = dword(b, 74);
  Bytes shifted(b.begin(), b.begin() + block1 + 661);
  shifted[block1] = 0;
  shifted.insert(shifted.end(), b.begin() + block2, b.end());
  put32At(shifted, 74, block1 + 661);
  writeBytes("EMPTY1.BRS", shifted);
  ASSERT_EQ(store_.openStockFile("C:\\EMPTY1.BRS"), OK);
  EXPECT_EQ(store_.stockCount(), 1);
  DateSlotResult a;
  ASSERT_EQ(store_.findOrAddDate(textToDay("04/12/26"), a), OK);
  for (int block = 1; block <= 2; ++block) {
    ASSERT_EQ(store_.loadBlockQuotes(block), OK);
    ASSERT_EQ(store_.saveBlockQuotes(block), OK);
  }
  ASSERT_EQ(store_.endUpdate(), OK);
  EXPECT_EQ(readBytes("EMPTY1.BRS").size(), shifted.size());
  ASSERT_EQ(store_.openStockFile("C:\\EMPTY1.BRS"), OK);
  EXPECT_EQ(quotesOf("S31"), (std::vector<double>{0, 31, 31}));  // slot 1 not rewritten: its old quote
}

TEST_F(MalformedTest, AtMostAThousandStocks) {
  // 34 blocks of copies of one full block: 1020 used slots is more than any file may hold.
  makeFile("C:\\BIG.BRS", 3, {"01/12/26"});
  for (int i = 1; i <= 30; ++i) {
    ASSERT_EQ(store_.addStock(name20(("S" + std::to_string(i)).c_str()), 1, 1, i, i), OK);
    ASSERT_EQ(store_.closeStockFile(), OK);
  }
  Bytes b = readBytes("BIG.BRS");
  const std::uint32_t first = dword(b, 70);
  const Bytes block(b.begin() + first, b.end());
  for (int n = 2; n <= 34; ++n) {
    put32At(b, 66 + 4 * n, static_cast<std::uint32_t>(b.size()));
    b.insert(b.end(), block.begin(), block.end());
  }
  b[69] = 34;
  expectRefused(b, ERR_UNREADABLE_FILE, "1020 stocks");
  // 1000 exactly: the last block holds 10.
  std::uint32_t last = dword(b, 66 + 4 * 34);
  b[last] = 10;
  b.resize(last + 661 + 10 * 6);
  writeBytes("BIG.BRS", b);
  ASSERT_EQ(store_.openStockFile("C:\\BIG.BRS"), OK);
  EXPECT_EQ(store_.stockCount(), 1000);
  EXPECT_EQ(store_.addStock(name20("ONE MORE"), 1, 1, 1, 1), ERR_FILE_FULL);
}

}  // namespace
}  // namespace tv
