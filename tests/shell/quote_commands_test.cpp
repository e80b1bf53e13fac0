// Sessions of the quote commands: the date picker and the period dialog, the quote list in
// read and change mode, dividing quotes and deleting a stock.
#include <gtest/gtest.h>

#include "stockfile/commands/quote_commands.h"
#include "stockfile/commands/stock_file_commands.h"
#include "tests/shell/session_rig.h"

namespace tv {
namespace {

using namespace tv::literals;
using test::key;
using test::probe;
using test::Session;
using test::text;


// 20 consecutive days from 02/01/95, and one stock quoted 100 + day on each but the 3rd.
std::vector<DayNumber> twentyDays() {
  std::vector<DayNumber> days;
  for (int i = 0; i < 20; ++i) days.push_back(static_cast<DayNumber>(textToDay("02/01/95") + i));
  return days;
}
std::vector<double> twentyQuotes() {
  std::vector<double> quotes;
  for (int i = 1; i <= 20; ++i) quotes.push_back(i == 3 ? 0.0 : 100.0 + i);
  return quotes;
}

// A session on DEMO.BRS (ACCOR and BOUYGUES over twenty days), the stock named selected.
struct QuoteSession {
  explicit QuoteSession(const std::string& stock = "BOUYGUES") {
    s.makeStockFile("DEMO.BRS", twentyDays(),
                    {{"BOUYGUES", twentyQuotes()}, {"ACCOR", std::vector<double>(20, 50.0)}});
    app = &s.start();
    Cp437String name = fromUtf8(stock);
    name.resize(STOCK_NAME_LENGTH, ' ');
    number = app->store().findStockByName(name);
    // F10 on the stock's line of the list, which holds the live names in index order.
    s.play({key(KEY_F10)});
    for (int i = 1; i < number; ++i) s.play({key(KEY_DOWN)});
    s.play({key(KEY_ENTER)});
  }
  StockFileCommands& stockFiles() { return app->stockFiles(); }
  QuoteCommands& quotes() { return app->stockFiles().quotes(); }
  double storedQuote(int index) {
    app->store().releaseSeriesCache();
    EXPECT_EQ(app->store().loadSeries(number), OK);
    return app->store().currentSeries()->quotes[static_cast<std::size_t>(index - 1)];
  }

  Session s{{"DEMO"}};
  Application* app = nullptr;
  int number = 0;
};

// ---------------------------------------------------------------------------------------------
// Dates and periods

TEST(QuotePickDate, OpensOnThePageOfTheCurrentDateAndOkGivesTheHighlightedIndex) {
  QuoteSession q;
  q.s.play({key(KEY_CTRL_Q)});
  q.s.runToEnd();
  std::string title, firstLine, selectedLine;
  // 15 lines show: date 18 is on the page that starts at the 15th.
  q.s.play({probe([&] {
              title = q.s.trimmedRow(5, 48, 71);
              firstLine = q.s.trimmedRow(5, 26, 45);
            }),
            key(KEY_DOWN), key(KEY_ENTER)});
  const std::optional<int> day = q.quotes().pickDate("Donner la date de début"_cp, 1, 20, 18, false);
  EXPECT_EQ(title, "Donner la date de début");
  EXPECT_EQ(firstLine, "16/01/95");
  EXPECT_EQ(day, 19);
}

TEST(QuotePickDate, WithQuotesEachDateShowsItsQuoteOrAQuestionMark) {
  QuoteSession q;
  q.s.play({key(KEY_CTRL_Q)});
  q.s.runToEnd();
  std::string second, third;
  q.s.play({probe([&] {
              second = q.s.trimmedRow(6, 26, 45);
              third = q.s.trimmedRow(7, 26, 45);
            }),
            key(KEY_ESC)});
  EXPECT_EQ(q.quotes().pickDate("Donner la date de fin"_cp, 1, 20, 1, true), std::nullopt);
  EXPECT_EQ(second, "03/01/95 :   102.00");
  EXPECT_EQ(third, "04/01/95 :      ?");
}

TEST(QuoteChoosePeriod, DebutAndFinPickWithinThePeriodAndOkGivesIt) {
  QuoteSession q;
  q.s.play({key(KEY_CTRL_Q)});
  q.s.runToEnd();
  std::string shown;
  // " Début": the list holds dates 1 to 19, two lines down is the 3rd. " Fin": from 4 to 20,
  // the current end is the last line; Up gives the 19th.
  q.s.play({key(KEY_ENTER), key(KEY_DOWN), key(KEY_DOWN), key(KEY_ENTER), key('f'), key(KEY_UP),
            key(KEY_ENTER), probe([&] { shown = q.s.screenText(); }), key(KEY_ENTER)});
  const std::optional<Period> period = q.quotes().choosePeriod(1, 20);
  ASSERT_TRUE(period);
  EXPECT_EQ(period->start, 3);
  EXPECT_EQ(period->end, 19);
  EXPECT_NE(shown.find("Date de début : 04/01/95"), std::string::npos);
  EXPECT_NE(shown.find("Date de fin   : 20/01/95"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// The quote list

TEST(QuoteList, F2ShowsTheStockAndOneLinePerDateAndChangesNothing) {
  QuoteSession q;
  std::string name, first, third;
  q.s.play({key(KEY_F2), probe([&] {
              name = q.s.trimmedRow(4, 42, 73);
              first = q.s.trimmedRow(3, 20, 39);
              third = q.s.trimmedRow(5, 20, 39);
            }),
            key(KEY_ENTER), key(KEY_CTRL_Q)});
  q.s.runToEnd();
  EXPECT_EQ(name, "Action : BOUYGUES");
  EXPECT_EQ(first, "02/01/95 :   101.00");
  EXPECT_EQ(third, "04/01/95 :      ?");
  EXPECT_EQ(q.app->windows().size(), 2 + q.app->menus().openMenus().size());
  EXPECT_FALSE(q.s.keyboard.ranDry);
}

TEST(QuoteList, AChangedQuoteIsStoredOnOkAndAnEmptyAnswerRemovesIt) {
  QuoteSession q;
  std::string asked, rewritten;
  // Line 2 changed to 98.5; line 4 emptied (six characters "104.00" rubbed out).
  q.s.play({key('l'), key('c'), key(KEY_DOWN), key('c'),
            probe([&] { asked = q.s.screenText(); }), text("98.5"), key(KEY_ENTER),
            probe([&] { rewritten = q.s.trimmedRow(4, 20, 39); }), key(KEY_DOWN), key(KEY_DOWN),
            key('c')});
  for (int i = 0; i < 6; ++i) q.s.play({key(KEY_BACKSPACE)});
  q.s.play({key(KEY_ENTER), key('o'), key(KEY_CTRL_Q)});
  q.s.runToEnd();
  EXPECT_NE(asked.find("Entrer le nouveau cours."), std::string::npos);
  EXPECT_NE(asked.find("102.00"), std::string::npos);
  EXPECT_EQ(rewritten, "03/01/95 :    98.50");
  EXPECT_DOUBLE_EQ(q.storedQuote(2), 98.5);
  EXPECT_DOUBLE_EQ(q.storedQuote(4), 0.0);
  EXPECT_DOUBLE_EQ(q.storedQuote(5), 105.0);
  EXPECT_FALSE(q.s.keyboard.ranDry);
}

TEST(QuoteList, ANonNumberBeepsAndAnnulerThrowsTheChangesAway) {
  QuoteSession q;
  int beepsAfterText = 0;
  std::string line;
  q.s.play({key('l'), key('c'), key('c'), text("abc"), key(KEY_ENTER),
            probe([&] {
              beepsAfterText = q.s.speaker.tones;
              line = q.s.trimmedRow(3, 20, 39);
            }),
            key('c'), text("7"), key(KEY_ENTER), key(KEY_ESC), key(KEY_CTRL_Q)});
  const int beepsBefore = q.s.speaker.tones;
  q.s.runToEnd();
  EXPECT_GT(beepsAfterText, beepsBefore);
  EXPECT_EQ(line, "02/01/95 :   101.00");
  EXPECT_DOUBLE_EQ(q.storedQuote(1), 101.0);
  EXPECT_FALSE(q.s.keyboard.ranDry);
}

TEST(QuoteList, ImprimerPrintsThePeriodInThreeColumnsUnderTheStocksName) {
  QuoteSession q;
  // " Imprimer", then " Fin" one date earlier (the 19th) and " Ok"; the list is whole again.
  // The progress box polls the keyboard while printing: no key then, or it would cancel.
  std::string firstLine;
  q.s.play({key(KEY_F2), key('i'), key('f'), key(KEY_UP), key(KEY_ENTER), key('o')});
  q.s.play(std::vector<test::ScriptStep>(2000, key(KEY_NONE)));
  q.s.play({probe([&] { firstLine = q.s.trimmedRow(3, 20, 39); }), key(KEY_ENTER), key(KEY_CTRL_Q)});
  q.s.runToEnd();
  EXPECT_EQ(firstLine, "02/01/95 :   101.00");
  ASSERT_EQ(q.s.printer.endedJobs(0).size(), 1u);
  const std::string& job = q.s.printer.endedJobs(0)[0];
  EXPECT_NE(job.find("     Cours de l'action : BOUYGUES"), std::string::npos) << job;
  EXPECT_NE(job.find("       Date   :   Cours"), std::string::npos) << job;
  // 50 lines a page: the period runs down the first column.
  EXPECT_NE(job.find("\r\n     02/01/95 :   101.00\r\n     03/01/95 :   102.00\r\n"),
            std::string::npos) << job;
  EXPECT_NE(job.find("\r\n     20/01/95 :   119.00\r\n"), std::string::npos) << job;
  EXPECT_EQ(job.find("21/01/95"), std::string::npos) << job;
  EXPECT_FALSE(q.s.keyboard.ranDry);
}

// ---------------------------------------------------------------------------------------------
// Dividing

TEST(QuoteDivide, ByAHalfOrByMoreThan1000IsRefusedWithABeepAndOkStaysDisabled) {
  QuoteSession q;
  int beepsAfterHalf = 0;
  int beepsAfterBig = 0;
  std::string divisor;
  q.s.play({key('l'), key('d'), key('i'), text("0.5"), key(KEY_ENTER),
            probe([&] { beepsAfterHalf = q.s.speaker.tones; }), key('i'), text("1001"),
            key(KEY_ENTER),
            probe([&] {
              beepsAfterBig = q.s.speaker.tones;
              divisor = q.s.trimmedRow(12, 22, 30);
            }),
            key('o'), key(KEY_ESC), key(KEY_CTRL_Q)});
  const int beepsBefore = q.s.speaker.tones;
  q.s.runToEnd();
  EXPECT_EQ(beepsAfterHalf, beepsBefore + 1);
  EXPECT_EQ(beepsAfterBig, beepsBefore + 2);
  EXPECT_EQ(divisor, "?");
  EXPECT_DOUBLE_EQ(q.storedQuote(1), 101.0);
  EXPECT_FALSE(q.s.keyboard.ranDry);
}

TEST(QuoteDivide, OkDividesTheQuotesOfThePeriodAndLeavesMissingOnesMissing) {
  QuoteSession q;
  std::string divisor;
  // " Début": the 2nd date (with quotes beside the dates); " Fin": the 4th, from the end.
  q.s.play({key('l'), key('d'), key('d'), key(KEY_DOWN), key(KEY_ENTER), key('f'), key(KEY_HOME),
            key(KEY_DOWN), key(KEY_DOWN), key(KEY_ENTER), key('i'), text("1000"), key(KEY_ENTER),
            probe([&] { divisor = q.s.trimmedRow(12, 22, 30); }), key('o'), key(KEY_CTRL_Q)});
  q.s.runToEnd();
  EXPECT_EQ(divisor, "1000.00");
  EXPECT_DOUBLE_EQ(q.storedQuote(1), 101.0);
  EXPECT_NEAR(q.storedQuote(2), 0.102, 0.006);
  EXPECT_DOUBLE_EQ(q.storedQuote(3), 0.0);
  EXPECT_NEAR(q.storedQuote(4), 0.104, 0.006);
  EXPECT_DOUBLE_EQ(q.storedQuote(5), 105.0);
  EXPECT_FALSE(q.s.keyboard.ranDry);
}

// ---------------------------------------------------------------------------------------------
// Deleting

TEST(QuoteDelete, OuiRemovesTheStockAndClearsTheSelection) {
  QuoteSession q;
  std::string asked;
  q.s.play({key('l'), key('s'), probe([&] { asked = q.s.screenText(); }), key('o'), key(KEY_CTRL_Q)});
  q.s.runToEnd();
  EXPECT_NE(asked.find("Enlever cette action du fichier ?"), std::string::npos);
  EXPECT_NE(asked.find("BOUYGUES"), std::string::npos);
  EXPECT_EQ(q.stockFiles().currentStock(), 0);
  EXPECT_EQ(q.stockFiles().deletedStockCount(), 1);
  EXPECT_EQ(q.s.trimmedRow(2, 54, 79), "1 Actions");
  Cp437String name = "BOUYGUES"_cp;
  name.resize(STOCK_NAME_LENGTH, ' ');
  EXPECT_EQ(q.app->store().findStockByName(name), -1);
}

TEST(QuoteDelete, NonKeepsTheStockButStillClearsTheSelection) {
  QuoteSession q;
  q.s.play({key('l'), key('s'), key(KEY_ENTER), key(KEY_CTRL_Q)});
  q.s.runToEnd();
  EXPECT_EQ(q.stockFiles().currentStock(), 0);
  EXPECT_EQ(q.stockFiles().deletedStockCount(), 0);
  EXPECT_EQ(q.s.trimmedRow(2, 54, 79), "2 Actions");
  EXPECT_GT(q.app->store().findStockByName(q.app->store().entry(q.number).name), 0);
}

}  // namespace
}  // namespace tv
