// Portfolio files on disk: the header layout byte for byte, loading with its checks, the
// held-stock lookup and the value of the portfolio at every date of the open stock file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "portfolio/portfolio.h"
#include "stockfile/real48.h"
#include "tests/support/scratch_store.h"

namespace tv::test {
namespace {

class PortfolioTest : public ::testing::Test {
 protected:
  ScratchStore world{"tv-portfolio", DosDate{1990, 6, 1}};
  Portfolio portfolio{world.files, world.memory, world.store};

  PortfolioTest() {
    // ALPHA quotes every day; BETA starts late and has a gap; GAMMA is not held.
    world.build(daysOf({"02/01/90", "03/01/90", "04/01/90", "05/01/90", "08/01/90"}),
                {{"ALPHA", {10, 11, 12, 11, 13}},
                 {"BETA", {0, 40, 0, 44, 45}},
                 {"GAMMA", {1, 1, 1, 1, 1}}});
    portfolio.initPortfolio();
  }

  void writeFile(const char* path, const std::uint8_t* bytes, std::size_t size) {
    DosHandle handle = 0;
    ASSERT_EQ(world.files.create(asCp437(path), handle), OK);
    std::size_t done = 0;
    ASSERT_EQ(world.files.write(handle, bytes, size, done), OK);
    ASSERT_EQ(world.files.close(handle), OK);
  }
  void writePortfolio(const char* path, const PortfolioHeader& header) {
    auto bytes = encodePortfolioHeader(header);
    writeFile(path, bytes.data(), bytes.size());
  }
  PortfolioHeader heldStocks() {
    PortfolioHeader header;
    header.sourceFiles[0] = asCp437("C:\\OTHER.BRS");
    header.sourceFiles[1] = asCp437("c:\\test.brs");  // DOS names ignore case
    auto hold = [&](int entry, const char* name, int source, int shares) {
      PortfolioStock& s = header.stocks[static_cast<std::size_t>(entry - 1)];
      s.name = paddedName(name);
      s.source = static_cast<std::uint8_t>(source);
      s.shares = static_cast<std::int16_t>(shares);
    };
    hold(1, "ALPHA", 2, 10);
    hold(7, "BETA", 2, -2);   // sold short: counts negatively
    hold(8, "GAMMA", 1, 100);  // from another stock file: not counted
    hold(9, "GAMMA", 0, 100);  // entered by hand: not counted
    hold(10, "GAMMA", 2, 0);   // no shares left
    hold(11, "DELTA", 2, 5);   // no longer in the stock file
    header.stockCount = 6;
    return header;
  }
};

TEST(PortfolioFile, HeaderLayoutByteForByte) {
  PortfolioHeader header;
  header.journalCount = 0x0123;
  header.journalStart = 1;
  header.stockCount = 2;
  header.sourceFiles[0] = asCp437("C:\\DATA\\COTES.BRS");
  header.sourceFiles[19] = asCp437(std::string(70, 'X'));  // cut to 64
  PortfolioStock& s = header.stocks[99];
  s.quoteDate = 1097;
  s.lastQuote = 123.45;
  s.name = asCp437("ALPHA");
  s.source = 1;
  s.paid = 10000;
  s.received = 12000.5;
  s.shares = -3;
  PortfolioHeaderBytes b = encodePortfolioHeader(header);

  EXPECT_EQ(b[0], 0x67);
  EXPECT_EQ(b[1], 0x5E);
  EXPECT_EQ(b[2], 8);
  EXPECT_EQ(b[3], 8);
  EXPECT_EQ(std::memcmp(b.data() + 4, "Fichier portefeuille tickervue.", 31), 0);
  EXPECT_EQ(b[35], 0);
  EXPECT_EQ(b[36], 26);
  EXPECT_EQ(b[37], 1);
  EXPECT_EQ(b[38], 0x23);
  EXPECT_EQ(b[39], 0x01);
  EXPECT_EQ(b[40], 2);
  EXPECT_EQ(b[41], 1);
  EXPECT_EQ(b[43], 17);
  EXPECT_EQ(std::memcmp(b.data() + 44, "C:\\DATA\\COTES.BRS", 17), 0);
  EXPECT_EQ(b[43 + 65 * 19], 64);
  // Entry k sits at 1299 + 44k: entry 100 at 5699, the last byte of the header at 5742.
  const std::uint8_t* e = b.data() + 1299 + 44 * 100;
  EXPECT_EQ(e[0] | (e[1] << 8), 1097);
  EXPECT_EQ(e[8], 5);
  EXPECT_EQ(std::memcmp(e + 9, "ALPHA", 5), 0);
  EXPECT_EQ(e[29], 1);
  EXPECT_EQ(e[42], 0xFD);
  EXPECT_EQ(e[43], 0xFF);
  EXPECT_EQ(Real48::fromBytes(e + 2).toDouble(), Real48::fromDouble(123.45).toDouble());
  EXPECT_EQ(Real48::fromBytes(e + 30).toDouble(), 10000);
  EXPECT_EQ(Real48::fromBytes(e + 36).toDouble(), 12000.5);

  PortfolioHeader back = decodePortfolioHeader(b);
  EXPECT_EQ(back.journalCount, 0x0123);
  EXPECT_EQ(back.sourceFiles[0], asCp437("C:\\DATA\\COTES.BRS"));
  EXPECT_EQ(back.sourceFiles[19].size(), 64u);
  EXPECT_EQ(back.stocks[99].name, asCp437("ALPHA"));
  EXPECT_EQ(back.stocks[99].shares, -3);
  EXPECT_EQ(back.stocks[99].received, 12000.5);
  EXPECT_EQ(back.stocks[0].name, asCp437(""));

  // A length byte beyond its field is cut to the field.
  b[1299 + 44 + 8] = 200;
  EXPECT_EQ(decodePortfolioHeader(b).stocks[0].name.size(), 20u);
}

TEST_F(PortfolioTest, LoadsOnlyVersionOnePortfolios) {
  EXPECT_EQ(portfolio.loadPortfolio(asCp437("")), ERR_BAD_FILE_NAME);

  writePortfolio("C:\\NEW.PRF", PortfolioHeader{});
  ASSERT_EQ(portfolio.loadPortfolio(asCp437("C:\\NEW.PRF")), OK);
  EXPECT_TRUE(portfolio.portfolioLoaded());
  ASSERT_NE(portfolio.header(), nullptr);
  EXPECT_EQ(portfolio.header()->stockCount, 0);

  auto bytes = encodePortfolioHeader(PortfolioHeader{});
  bytes[37] = 2;
  writeFile("C:\\V2.PRF", bytes.data(), bytes.size());
  bytes[37] = 1;
  bytes[0] = 0x68;  // a formula file's signature
  writeFile("C:\\SIG.PRF", bytes.data(), bytes.size());
  writeFile("C:\\SHORT.PRF", bytes.data(), 100);
  struct Case {
    const char* path;
    ErrorCode error;
  } const refused[] = {{"C:\\V2.PRF", ERR_UNREADABLE_FILE},
                       {"C:\\SIG.PRF", ERR_UNREADABLE_FILE},
                       {"C:\\SHORT.PRF", ERR_UNREADABLE_FILE},
                       {"C:\\TEST.BRS", ERR_UNREADABLE_FILE},
                       {"C:\\ABSENT.PRF", DOS_FILE_NOT_FOUND}};
  for (const auto& c : refused) {
    ASSERT_EQ(portfolio.loadPortfolio(asCp437("C:\\NEW.PRF")), OK);
    EXPECT_EQ(portfolio.loadPortfolio(asCp437(c.path)), c.error) << c.path;
    EXPECT_FALSE(portfolio.portfolioLoaded()) << c.path;
  }
}

// Each case spoils one field of a good file with two stocks and two operations; what the
// program would read or write outside its tables refuses the file, and none stays loaded.
TEST_F(PortfolioTest, LoadRefusesFilesThatReachOutsideTheTables) {
  PortfolioHeader header;
  header.sourceFiles[0] = asCp437("C:\\TEST.BRS");
  header.stocks[0].name = paddedName("ALPHA");
  header.stocks[0].source = 1;
  header.stocks[1].name = paddedName("BETA");
  header.stocks[1].shares = 10;
  header.stockCount = 2;
  header.journalCount = 2;
  header.journalStart = 1;
  const auto head = encodePortfolioHeader(header);
  std::vector<std::uint8_t> good(head.begin(), head.end());
  for (int s = 0; s < 2; ++s) {
    JournalRecord record;
    record.stock = static_cast<std::uint8_t>(s + 1);
    record.date = 1500;
    record.amount = 1000;
    record.shares = 10;
    const auto bytes = encodeJournalRecord(record);
    good.insert(good.end(), bytes.begin(), bytes.end());
  }
  writeFile("C:\\GOOD.PRF", good.data(), good.size());
  ASSERT_EQ(portfolio.loadPortfolio(asCp437("C:\\GOOD.PRF")), OK);

  const std::size_t entry1 = 1343, journal = 5743;
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> spoil;
  } const cases[] = {
      {"stockCount 101", [](auto& b) { b[40] = 101; }},
      {"journalCount 351", [](auto& b) { b[38] = 351 & 0xFF; b[39] = 351 >> 8; }},
      {"journalStart past the records", [](auto& b) { b[41] = 3; }},
      {"journalStart 0 with records", [](auto& b) { b[41] = 0; }},
      {"full ring with journalStart 0",
       [&](auto& b) {
         b[38] = 350 & 0xFF;
         b[39] = 350 >> 8;
         b[41] = 0;
         for (int s = 2; s < 350; ++s) b.insert(b.end(), b.begin() + journal, b.begin() + journal + 12);
       }},
      {"journal shorter than its count", [&](auto& b) { b.resize(journal + 12); }},
      {"name of 21 characters", [&](auto& b) { b[entry1 + 8] = 21; }},
      {"path of 65 characters", [](auto& b) { b[43] = 65; }},
      {"source 21", [&](auto& b) { b[entry1 + 29] = 21; }},
      {"record of stock 101", [&](auto& b) { b[journal + 12] = 101; }},
      {"record of kind 3", [&](auto& b) { b[journal + 11] = 3; }},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = good;
    c.spoil(bytes);
    writeFile("C:\\BAD.PRF", bytes.data(), bytes.size());
    ASSERT_EQ(portfolio.loadPortfolio(asCp437("C:\\GOOD.PRF")), OK);
    EXPECT_EQ(portfolio.loadPortfolio(asCp437("C:\\BAD.PRF")), ERR_UNREADABLE_FILE) << c.what;
    EXPECT_FALSE(portfolio.portfolioLoaded()) << c.what;
    EXPECT_EQ(portfolio.header(), nullptr) << c.what;
  }
  // A full ring whose oldest record is slot 1 is a good file.
  std::vector<std::uint8_t> full = good;
  full[38] = 350 & 0xFF;
  full[39] = 350 >> 8;
  for (int s = 2; s < 350; ++s) full.insert(full.end(), full.begin() + journal, full.begin() + journal + 12);
  writeFile("C:\\FULL.PRF", full.data(), full.size());
  EXPECT_EQ(portfolio.loadPortfolio(asCp437("C:\\FULL.PRF")), OK);
}

TEST_F(PortfolioTest, CreateMakesAnEmptyPortfolioAndLoadsIt) {
  ASSERT_EQ(portfolio.createPortfolio(asCp437("C:\\NOUVEAU")), OK);
  EXPECT_TRUE(portfolio.portfolioLoaded());
  EXPECT_EQ(portfolio.portfolioPath(), asCp437("C:\\NOUVEAU.PRF"));
  EXPECT_EQ(portfolio.header()->stockCount, 0);
  EXPECT_EQ(std::filesystem::file_size(world.dir.file("NOUVEAU.PRF")), PORTFOLIO_HEADER_SIZE);
}

TEST_F(PortfolioTest, HeaderComesBackAfterRelease) {
  writePortfolio("C:\\MON.PRF", heldStocks());
  ASSERT_EQ(portfolio.loadPortfolio(asCp437("C:\\MON.PRF")), OK);
  portfolio.releasePortfolioBuffers();
  EXPECT_EQ(portfolio.header(), nullptr);
  EXPECT_TRUE(portfolio.portfolioLoaded());

  world.memory.setBudget(PORTFOLIO_HEADER_SIZE - 1);
  EXPECT_EQ(portfolio.ensureHeader(), ERR_NO_MEMORY);
  world.memory.setBudget(std::nullopt);
  ASSERT_EQ(portfolio.ensureHeader(), OK);
  EXPECT_EQ(portfolio.header()->stockCount, 6);
}

TEST_F(PortfolioTest, HeldStocksByStoredName) {
  bool held = true;
  int asked = 0;
  portfolio.setLoadCommand([&] { ++asked; });
  // Nothing loaded: the user is asked once per lookup; with still none, not held.
  EXPECT_EQ(portfolio.portfolioHoldsStock(paddedName("ALPHA"), held), OK);
  EXPECT_FALSE(held);
  EXPECT_EQ(asked, 1);

  writePortfolio("C:\\MON.PRF", heldStocks());
  portfolio.setLoadCommand([&] {
    ++asked;
    portfolio.loadPortfolio(asCp437("C:\\MON.PRF"));
  });
  EXPECT_EQ(portfolio.portfolioHoldsStock(paddedName("ALPHA"), held), OK);
  EXPECT_TRUE(held);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(portfolio.portfolioHoldsStock(paddedName("DELTA"), held), OK);
  EXPECT_TRUE(held);
  // Names compare as the stock files write them: upper case, padded to 20.
  EXPECT_EQ(portfolio.portfolioHoldsStock(asCp437("alpha"), held), OK);
  EXPECT_TRUE(held);
  EXPECT_EQ(portfolio.portfolioHoldsStock(paddedName("ALTO"), held), OK);
  EXPECT_FALSE(held);
  EXPECT_EQ(portfolio.portfolioHoldsStock(asCp437(""), held), OK);
  EXPECT_FALSE(held);
  EXPECT_EQ(asked, 2);

  // A header that cannot be read again is an error.
  portfolio.releasePortfolioBuffers();
  ASSERT_EQ(world.files.remove(asCp437("C:\\MON.PRF")), OK);
  EXPECT_EQ(portfolio.portfolioHoldsStock(paddedName("ALPHA"), held), DOS_FILE_NOT_FOUND);
}

TEST_F(PortfolioTest, ValueAtEveryDateOfTheOpenFile) {
  StockSeries values;
  values.quotes.fill(7);
  EXPECT_EQ(portfolio.portfolioValues(values), OK);  // nothing loaded: all zero
  EXPECT_EQ(values.quotes[0], 0);

  writePortfolio("C:\\MON.PRF", heldStocks());
  ASSERT_EQ(portfolio.loadPortfolio(asCp437("C:\\MON.PRF")), OK);
  ASSERT_EQ(portfolio.portfolioValues(values), OK);
  // 10 ALPHA and -2 BETA; BETA's first quote stands before it, its last one in the gap.
  const double expected[] = {10 * 10 - 2 * 40, 10 * 11 - 2 * 40, 10 * 12 - 2 * 40,
                             10 * 11 - 2 * 44, 10 * 13 - 2 * 45};
  for (int d = 0; d < 5; ++d) EXPECT_DOUBLE_EQ(values.quotes[d], expected[d]) << d;
  EXPECT_EQ(values.quotes[5], 0);

  // The portfolio's stocks of another stock file do not count.
  PortfolioHeader header = heldStocks();
  header.sourceFiles[1] = asCp437("C:\\ELSE.BRS");
  writePortfolio("C:\\MON.PRF", header);
  ASSERT_EQ(portfolio.loadPortfolio(asCp437("C:\\MON.PRF")), OK);
  ASSERT_EQ(portfolio.portfolioValues(values), OK);
  EXPECT_EQ(values.quotes[4], 0);
}

}  // namespace
}  // namespace tv::test
