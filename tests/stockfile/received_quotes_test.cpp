// Storing a reception into real stock files: the dates into the ring, the file's stocks block
// by block, the unknown stocks through each answer, the error limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "stockfile/received_quotes.h"
#include "tests/stockfile/cp437_print.h"
#include "tests/support/scratch_store.h"

namespace tv {
namespace {

using test::paddedName;

ReceivedLine line(const std::string& name, double reference, double latest) {
  ReceivedLine l;
  l.reference = reference;
  l.latest = latest;
  l.text = receivedLineText(paddedName(name), reference, latest);
  return l;
}

// Answers as a user would, by name; records what was asked and shown.
class ScriptedQuestions : public ReceptionQuestions {
 public:
  UnknownStockAnswer askUnknownStock(Cp437View name) override {
    asked.push_back(asBytes(name));
    auto it = answers.find(asBytes(name));
    return it == answers.end() ? UnknownStockAnswer{} : it->second(name);
  }
  void showError(ErrorCode error) override { shown.push_back(error); }

  std::map<std::string, std::function<UnknownStockAnswer(Cp437View)>> answers;
  std::vector<std::string> asked;
  std::vector<ErrorCode> shown;
};

class ReceivedQuotesTest : public ::testing::Test {
 protected:
  void build(const std::vector<std::string>& days, const std::vector<test::StockQuotes>& stocks, int maxQuotes) {
    test::buildStockFile(world_.store, asCp437("C:\\COTES.BRS"), test::daysOf(days), stocks, maxQuotes);
  }
  ErrorCode receive(std::vector<ReceivedLine> lines, const char* trading = "02/02/93",
                    const char* page = "03/02/93") {
    return storeReceivedLines(store_, std::move(lines), asCp437(trading), asCp437(page), questions_, &summary_);
  }
  // The stock's quotes by date index, after the file is opened again from disk.
  std::vector<double> quotes(const std::string& name) {
    int stock = world_.stock(name);
    EXPECT_GT(stock, 0) << name;
    if (stock <= 0) return {};
    EXPECT_EQ(store_.loadSeries(stock), OK);
    const StockSeries* s = store_.currentSeries();
    return std::vector<double>(s->quotes.begin(), s->quotes.begin() + store_.dateCount());
  }
  std::vector<std::string> dates() const {
    std::vector<std::string> out;
    for (DayNumber d : store_.dates()) out.push_back(asBytes(dayToText(d)));
    return out;
  }
  void reopen() {
    bool unclean = false;
    store_.setUncleanFileNotice([&] { unclean = true; });
    ASSERT_EQ(store_.openStockFile(asCp437("C:\\COTES.BRS")), OK);
    EXPECT_FALSE(unclean);
  }

  test::ScratchStore world_{"tv-received"};
  StockStore& store_ = world_.store;
  ScriptedQuestions questions_;
  ReceptionSummary summary_;
};

using Quotes = std::vector<double>;

TEST_F(ReceivedQuotesTest, TheDayIntoAFileOfStocks) {
  build({"28/01/93", "29/01/93"}, {{"ACCOR", {500, 501}}, {"BIC", {80, 81}}, {"CLUB MED", {400, 401}}}, 10);
  ASSERT_EQ(receive({line("CLUB MED", 402, 403), line("ACCOR", 505, 512)}), OK);
  reopen();
  EXPECT_EQ(dates(), (std::vector<std::string>{"28/01/93", "29/01/93", "02/02/93", "03/02/93"}));
  EXPECT_EQ(quotes("ACCOR"), (Quotes{500, 501, 505, 512}));
  EXPECT_EQ(quotes("CLUB MED"), (Quotes{400, 401, 402, 403}));
  EXPECT_EQ(quotes("BIC"), (Quotes{80, 81, 0, 0}));  // not received: no quote at the new dates
  EXPECT_TRUE(questions_.asked.empty());
  EXPECT_TRUE(questions_.shown.empty());
  EXPECT_EQ(summary_.written, 2);
}

TEST_F(ReceivedQuotesTest, ReceivingAgainKeepsWhatIsMissing) {
  build({"02/02/93", "03/02/93"}, {{"ACCOR", {505, 512}}, {"BIC", {80, 81}}}, 10);
  // A negative quote (a misread page) is no quote either.
  ASSERT_EQ(receive({line("ACCOR", 0, 515), line("BIC", 82, -0.8)}), OK);
  reopen();
  EXPECT_EQ(dates().size(), 2u);
  EXPECT_EQ(quotes("ACCOR"), (Quotes{505, 515}));
  EXPECT_EQ(quotes("BIC"), (Quotes{82, 81}));
}

TEST_F(ReceivedQuotesTest, AnEmptyFileTakesEveryStockWithoutAsking) {
  build({}, {}, 10);
  ASSERT_EQ(receive({line("ZODIAC", 10, 11), line("ACCOR", 505, 512), line("ACCOR", 505, 512),
                     line("NOTHING", 0, 0)}),
            OK);
  reopen();
  EXPECT_TRUE(questions_.asked.empty());
  EXPECT_EQ(store_.stockCount(), 2);  // a name received twice comes in once; no quote, no stock
  EXPECT_EQ(quotes("ACCOR"), (Quotes{505, 512}));
  EXPECT_EQ(quotes("ZODIAC"), (Quotes{10, 11}));
}

TEST_F(ReceivedQuotesTest, AFullRingDropsTheOldestDate) {
  build({"26/01/93", "27/01/93", "28/01/93"}, {{"ACCOR", {1, 2, 3}}, {"BIC", {4, 5, 6}}}, 3);
  ASSERT_EQ(receive({line("ACCOR", 505, 512)}), OK);
  reopen();
  EXPECT_EQ(dates(), (std::vector<std::string>{"28/01/93", "02/02/93", "03/02/93"}));
  EXPECT_EQ(quotes("ACCOR"), (Quotes{3, 505, 512}));
  // The recycled slots held 26 and 27/01's quotes; BIC was not received.
  EXPECT_EQ(quotes("BIC"), (Quotes{6, 0, 0}));
}

TEST_F(ReceivedQuotesTest, UnknownStocksThroughEachAnswer) {
  using Kind = UnknownStockAnswer::Kind;
  struct Case {
    const char* why;
    std::function<UnknownStockAnswer(StockStore&)> answer;
    std::vector<std::string> names;  // the file's stocks afterwards
    const char* quoted;              // the stock that has the received quotes, or nullptr
  } cases[] = {
      {"Rajouter", [](StockStore&) { return UnknownStockAnswer{Kind::ADD}; }, {"ACCOR", "BIC", "BICH"}, "BICH"},
      {"Modifier + Oui",
       [](StockStore& s) { return UnknownStockAnswer{Kind::MAPPED, s.findStockByName(paddedName("BIC")), true}; },
       {"ACCOR", "BICH"}, "BICH"},
      {"Modifier + Non",
       [](StockStore& s) { return UnknownStockAnswer{Kind::MAPPED, s.findStockByName(paddedName("BIC")), false}; },
       {"ACCOR", "BIC"}, "BIC"},
      {"Ignorer", [](StockStore&) { return UnknownStockAnswer{Kind::IGNORE}; }, {"ACCOR", "BIC"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    build({"28/01/93", "29/01/93"}, {{"ACCOR", {500, 501}}, {"BIC", {80, 81}}}, 10);
    questions_ = {};
    questions_.answers[asBytes(paddedName("BICH"))] = [&](Cp437View) { return c.answer(store_); };
    ASSERT_EQ(receive({line("ACCOR", 505, 512), line("BICH", 82, 83), line("GONE", 0, 0)}), OK);
    reopen();
    EXPECT_EQ(questions_.asked, std::vector<std::string>{asBytes(paddedName("BICH"))});  // GONE has no quote
    std::vector<std::string> names;
    for (const auto& e : store_.entries())
      if (e.live()) names.push_back(asBytes(e.name).substr(0, asBytes(e.name).find_last_not_of(' ') + 1));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.names);
    if (c.quoted) {
      Quotes q = quotes(c.quoted);
      EXPECT_EQ(Quotes(q.end() - 2, q.end()), (Quotes{82, 83}));
    }
    if (world_.stock("BIC") > 0) {
      Quotes expected = std::string(c.why) == "Modifier + Non" ? Quotes{80, 81, 82, 83} : Quotes{80, 81, 0, 0};
      EXPECT_EQ(quotes("BIC"), expected);
    }
    EXPECT_TRUE(questions_.shown.empty());
  }
}

TEST_F(ReceivedQuotesTest, QuotesTheirFieldsCannotHold) {
  // The index line's name fills its 20 characters; LVMH's quotes are wider than their field.
  build({"28/01/93", "29/01/93"}, {{"DOW JONES (NEW-YORK)", {3200, 3210}}, {"LVMH", {140000, 141000}}}, 10);
  ReceivedLine wide = line("LVMH", 150000, 123450);
  ASSERT_GT(wide.text.size(), RECEIVED_LINE_LENGTH);
  ASSERT_EQ(receive({line("DOW JONES (NEW-YORK)", 3262.45, 3250.15), wide}), OK);
  reopen();
  EXPECT_EQ(quotes("DOW JONES (NEW-YORK)"), (Quotes{3200, 3210, 3262, 3250}));  // units of 1 above 2000
  EXPECT_EQ(quotes("LVMH"), (Quotes{140000, 141000, 150000, 123450}));
}

TEST_F(ReceivedQuotesTest, TooManyErrorsEndTheUpdateCleanly) {
  // 200 stocks fill seven blocks; reading the first six blocks' quotes fails.
  std::vector<test::StockQuotes> stocks;
  std::vector<ReceivedLine> lines;
  for (int i = 1; i <= 200; ++i) {
    stocks.push_back({"S" + std::to_string(1000 + i), {10, 11}});
    lines.push_back(line("S" + std::to_string(1000 + i), 12, 13));
  }
  build({"28/01/93", "29/01/93"}, stocks, 10);
  for (int n = 1; n <= 6; ++n) world_.files.injectFault(FileOp::READ, n, DOS_ACCESS_DENIED);
  ASSERT_EQ(receive(lines), OK);
  EXPECT_TRUE(summary_.abandoned);
  std::vector<ErrorCode> shown(6, DOS_ACCESS_DENIED);
  shown.push_back(ERR_TOO_MANY_ERRORS);
  EXPECT_EQ(questions_.shown, shown);
  world_.files.clearFaults();
  reopen();
  EXPECT_TRUE(store_.cleanFlag());
  EXPECT_EQ(dates().size(), 4u);
  EXPECT_EQ(quotes("S1001"), (Quotes{10, 11, 12, 13}));    // block 1, written without its buffer
  EXPECT_EQ(quotes("S1200"), (Quotes{10, 11, 0, 0}));      // block 7, never reached
}

TEST_F(ReceivedQuotesTest, AThousandStocksReadAndWrittenOnceEach) {
  // 1000 stocks over 998 dates of 1000: each block is read once into the buffer and written
  // once through the journal, whatever the number of stocks in it.
  std::vector<DayNumber> days;
  for (int i = 0; i < 998; ++i) days.push_back(static_cast<DayNumber>(2000 + i));
  std::vector<test::StockQuotes> stocks;
  std::vector<ReceivedLine> lines;
  for (int i = 0; i < MAX_STOCKS; ++i) {
    char name[21];
    std::snprintf(name, sizeof name, "STOCK%04d", i);
    stocks.push_back({name, std::vector<double>(days.size(), 100 + i % 50)});
    lines.push_back(line(name, 101, 102));
  }
  test::buildStockFile(store_, asCp437("C:\\COTES.BRS"), days, stocks, MAX_DATES);
  ASSERT_EQ(store_.blockCount(), MAX_BLOCKS);
  world_.files.resetOperationCounts();
  ASSERT_EQ(receive(lines, "10/09/00", "11/09/00"), OK);
  std::uint64_t operations = 0;
  for (int op = 0; op <= static_cast<int>(FileOp::COMMIT); ++op)
    operations += world_.files.operationCount(static_cast<FileOp>(op));
  // Per block a read and a write, each after a seek; then a fixed few (open, journal, header,
  // date table, close).
  EXPECT_LE(operations, 4u * MAX_BLOCKS + 20) << operations;
  EXPECT_EQ(world_.files.operationCount(FileOp::READ), static_cast<std::uint64_t>(MAX_BLOCKS));
  reopen();
  EXPECT_EQ(summary_.written, MAX_STOCKS);
  Quotes q = quotes("STOCK0999");
  EXPECT_EQ(Quotes(q.end() - 3, q.end()), (Quotes{149, 101, 102}));
}

TEST_F(ReceivedQuotesTest, DatesTheRingCannotHold) {
  build({"28/01/93", "05/02/93"}, {{"ACCOR", {500, 501}}}, 10);
  // The trading date is older than the file's newest and not in it; the page date is held.
  ASSERT_EQ(receive({line("ACCOR", 505, 512), line("NEW", 1, 2)}, "02/02/93", "05/02/93"), OK);
  reopen();
  EXPECT_EQ(dates(), (std::vector<std::string>{"28/01/93", "05/02/93"}));
  EXPECT_EQ(quotes("ACCOR"), (Quotes{500, 512}));
  ASSERT_EQ(summary_.skippedDays.size(), 1u);
  EXPECT_EQ(asBytes(dayToText(summary_.skippedDays[0])), "02/02/93");

  // No date found on the pages, or both dates older than the file's: nothing is stored.
  for (const char* trading : {"", "01/02/93"}) {
    questions_ = {};
    EXPECT_EQ(receive({line("ACCOR", 1, 2)}, trading, trading[0] ? "02/02/93" : "05/02/93"), ERR_BAD_DATE);
    EXPECT_EQ(questions_.shown, std::vector<ErrorCode>{ERR_BAD_DATE});
    reopen();
    EXPECT_EQ(quotes("ACCOR"), (Quotes{500, 512}));
    EXPECT_EQ(dates().size(), 2u);
  }
}

}  // namespace
}  // namespace tv
