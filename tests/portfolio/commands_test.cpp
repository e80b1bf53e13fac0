// The portfolio commands in whole sessions of the application, headless: the valuation's
// " Supprimer" on a line whose name another stock shares, a stock from a stock file when the
// 20 source paths are taken, and the numbers F7 refuses.
#include <gtest/gtest.h>

#include "portfolio/portfolio.h"
#include "stockfile/dates.h"
#include "tests/shell/session_rig.h"

namespace tv::test {
namespace {

Cp437String padded(const char* name) {
  Cp437String text = fromUtf8(name);
  text.resize(STOCK_NAME_LENGTH, ' ');
  return text;
}

// MON.PRF on the session's C:, holding the given stocks (name, shares), the sources given.
void makePortfolio(Session& s, const std::vector<std::pair<const char*, int>>& stocks,
                   const std::vector<std::string>& sources = {}) {
  VirtualClock clock;
  Memory memory;
  StockStore store(s.files, clock, memory);
  Portfolio maker(s.files, memory, store);
  maker.initPortfolio();
  ASSERT_EQ(maker.createPortfolio(asCp437("C:\\MON.PRF")), OK);
  for (const auto& [name, shares] : stocks) {
    int entry = 0;
    ASSERT_EQ(maker.addPortfolioStock(fromUtf8(name), entry), OK);
    maker.mutableHeader()->stocks[static_cast<std::size_t>(entry - 1)].shares = static_cast<std::int16_t>(shares);
  }
  for (std::size_t i = 0; i < sources.size(); ++i) maker.mutableHeader()->sourceFiles[i] = fromUtf8(sources[i]);
  ASSERT_EQ(maker.saveHeader(), OK);
  s.settings.defaultPortfolio = asCp437("MON");
}

const PortfolioStock& entry(Session& s, int k) {
  EXPECT_EQ(s.app().portfolio().ensureHeader(), OK);
  return s.app().portfolio().header()->stocks[static_cast<std::size_t>(k - 1)];
}

TEST(PortfolioValuation, RemoveTakesTheEntryOfTheLineChosen) {
  Session s;
  // Alike in the 15 listed characters; entry 2 sorts first (1 share before 5).
  makePortfolio(s, {{"SOCIETE GENERALE B", 5}, {"SOCIETE GENERALE A", 1}});
  bool listed = false;
  bool asked = false;
  s.play({key('g'), key('l'), probe([&] { listed = s.screenShows("SOCIETE GENERAL│     1"); }), key('s'),
          probe([&] { asked = s.screenShows("SOCIETE GENERALE A"); }), key('o'), key(KEY_CTRL_Q)});
  s.start();
  s.runToEnd();
  EXPECT_TRUE(listed);
  EXPECT_TRUE(asked);
  EXPECT_EQ(entry(s, 1).name, padded("SOCIETE GENERALE B"));
  EXPECT_TRUE(entry(s, 2).name.empty());
  EXPECT_EQ(s.app().portfolio().header()->stockCount, 1);
  EXPECT_FALSE(s.keyboard.ranDry);
}

TEST(PortfolioIntroduce, AStockOfA21stFileIsSaidToStayManual) {
  Session s;
  s.settings.defaultStockFile = asCp437("DEMO");
  s.makeStockFile("DEMO.BRS", {textToDay(asCp437("02/01/95"))}, {{"ALPHA", {10}}});
  std::vector<std::string> others;
  for (int i = 1; i <= MAX_SOURCE_FILES; ++i) others.push_back("C:\\F" + std::to_string(i) + ".BRS");
  makePortfolio(s, {}, others);
  bool told = false;
  s.play({key('g'), key('o'), key('i'), key('o'), key(KEY_ENTER),
          probe([&] { told = s.screenShows("sont pris : cette action sera manuelle."); }), key(KEY_ENTER),
          key(KEY_CTRL_Q)});
  s.start();
  s.runToEnd();
  EXPECT_TRUE(told) << s.screenText();
  EXPECT_EQ(entry(s, 1).name, padded("ALPHA"));
  EXPECT_EQ(entry(s, 1).source, 0);
  EXPECT_FALSE(s.keyboard.ranDry);
}

TEST(PortfolioOperation, RefusedNumbersAndADividendWithoutNumber) {
  Session s;
  makePortfolio(s, {{"ALPHA", 0}});
  auto typed = [](const std::string& t) {
    std::vector<ScriptStep> steps = text(t);
    steps.push_back(key(KEY_ENTER));
    return steps;
  };
  int beeps = 0;
  bool shown = false;
  bool refusedHolding = false;
  s.play({// A dividend: "Ok" does nothing before the amount and the date. 1000000 is refused,
          // the first time with a beep, the second with the box.
          key(KEY_F7), key(KEY_ENTER), key('d'), key('o'), key('m'), typed("1000000"),
          probe([&] { beeps = s.speaker.beeps + s.speaker.tones; }), key('m'), typed("1000000"),
          probe([&] { shown = s.screenShows("Nombre incorrect"); }), key(KEY_ENTER), key('m'),
          typed("300"), key('d'), typed("01/01/00"), key('o'),
          // 20000 bought, then 20000 more would not fit the holding: refused, then left.
          key(KEY_F7), key(KEY_ENTER), key('c'), key('m'), typed("100"), key('n'), typed("20000"), key('d'),
          typed("02/01/00"), key('o'),
          key(KEY_F7), key(KEY_ENTER), key('c'), key('m'), typed("100"), key('n'), typed("20000"), key('d'),
          typed("03/01/00"), key('o'), probe([&] { refusedHolding = s.screenShows("Opération sur le portefeuille"); }),
          key(KEY_ESC), key(KEY_CTRL_Q)});
  s.start();
  s.runToEnd();
  EXPECT_EQ(beeps, 1);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(refusedHolding);  // still asking
  EXPECT_EQ(entry(s, 1).shares, 20000);
  EXPECT_EQ(entry(s, 1).received, 300);
  ASSERT_EQ(s.app().portfolio().ensureJournal(), OK);
  const std::vector<JournalRecord> journal = s.app().portfolio().chronologicalJournal();
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0].kind, OperationKind::DIVIDEND);
  EXPECT_EQ(journal[0].date, textToDay(asCp437("01/01/00")));
  EXPECT_EQ(journal[0].shares, 0);
  EXPECT_EQ(journal[0].amount, 300);
  EXPECT_EQ(journal[1].shares, 20000);
  EXPECT_FALSE(s.keyboard.ranDry);
}

}  // namespace
}  // namespace tv::test
