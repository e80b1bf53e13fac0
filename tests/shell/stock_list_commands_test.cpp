// Sessions of the stock-list commands: merging a stock's quotes with another's and the list
// of the stock names with its printing.
#include <gtest/gtest.h>

#include "stockfile/commands/stock_file_commands.h"
#include "tests/shell/session_rig.h"

namespace tv {
namespace {

using test::key;
using test::probe;
using test::Session;


// DEMO.BRS over five days (the index holds the names in order): BOUYGUES lacks the 3rd quote, ACCOR has them all.
struct ListSession {
  ListSession() {
    std::vector<DayNumber> days;
    for (int i = 0; i < 5; ++i) days.push_back(static_cast<DayNumber>(textToDay("02/01/95") + i));
    s.makeStockFile("DEMO.BRS", days,
                    {{"BOUYGUES", {101, 102, 0, 104, 105}}, {"ACCOR", {51, 52, 53, 54, 55}}});
    app = &s.start();
    bouygues = number("BOUYGUES");
    accor = number("ACCOR");
    s.play({key(KEY_F10), key(KEY_DOWN), key(KEY_ENTER)});  // BOUYGUES, after ACCOR in the index
  }
  int number(const std::string& stock) {
    Cp437String name = fromUtf8(stock);
    name.resize(STOCK_NAME_LENGTH, ' ');
    return app->store().findStockByName(name);
  }
  double storedQuote(int stock, int index) {
    app->store().releaseSeriesCache();
    EXPECT_EQ(app->store().loadSeries(stock), OK);
    return app->store().currentSeries()->quotes[static_cast<std::size_t>(index - 1)];
  }

  Session s{{"DEMO"}};
  Application* app = nullptr;
  int bouygues = 0;
  int accor = 0;
};

// ---------------------------------------------------------------------------------------------
// Merging

TEST(StockMerge, OuiFillsOnlyTheMissingQuotesFromTheMatchingStock) {
  ListSession l;
  std::string picker, asked;
  l.s.play({key('l'), key('r'), probe([&] { picker = l.s.screenText(); }), key(KEY_UP),
            key(KEY_ENTER), probe([&] { asked = l.s.screenText(); }), key('o'), key(KEY_CTRL_Q)});
  l.s.runToEnd();
  EXPECT_NE(picker.find("Sélectionner l'action qui"), std::string::npos) << picker;
  EXPECT_NE(picker.find("correspond à BOUYGUES"), std::string::npos) << picker;
  EXPECT_NE(asked.find("Remplacer les cours manquants de BOUYGUES"), std::string::npos) << asked;
  EXPECT_NE(asked.find("par les cours de ACCOR"), std::string::npos) << asked;
  EXPECT_EQ(l.app->stockFiles().currentStock(), l.bouygues);
  EXPECT_DOUBLE_EQ(l.storedQuote(l.bouygues, 2), 102.0);
  EXPECT_DOUBLE_EQ(l.storedQuote(l.bouygues, 3), 53.0);
  EXPECT_DOUBLE_EQ(l.storedQuote(l.bouygues, 4), 104.0);
  EXPECT_DOUBLE_EQ(l.storedQuote(l.accor, 3), 53.0);
  EXPECT_FALSE(l.s.keyboard.ranDry);
}

TEST(StockMerge, NonOrTheStockItselfReplacesNothingAndKeepsTheStockCurrent) {
  ListSession l;
  // Once ACCOR and " Non" (the list then remembers ACCOR); once BOUYGUES itself and " Oui".
  l.s.play({key('l'), key('r'), key(KEY_UP), key(KEY_ENTER), key('n'), key('l'), key('r'),
            key(KEY_END), key(KEY_ENTER), key('o'), key(KEY_CTRL_Q)});
  l.s.runToEnd();
  EXPECT_EQ(l.app->stockFiles().currentStock(), l.bouygues);
  EXPECT_EQ(l.s.trimmedRow(6, 54, 79), "BOUYGUES");
  EXPECT_DOUBLE_EQ(l.storedQuote(l.bouygues, 3), 0.0);
  EXPECT_FALSE(l.s.keyboard.ranDry);
}

// ---------------------------------------------------------------------------------------------
// The name list

TEST(StockNames, TheListShowsTheLiveNamesAndImprimerPrintsThemInColumns) {
  ListSession l;
  std::string file, first, second;
  l.s.play({key('l'), key('a'), probe([&] {
              file = l.s.trimmedRow(5, 42, 73);
              first = l.s.trimmedRow(4, 20, 39);
              second = l.s.trimmedRow(5, 20, 39);
            }),
            key('i')});
  // The progress box polls the keyboard while printing: no key then, or it would cancel.
  l.s.play(std::vector<test::ScriptStep>(2000, key(KEY_NONE)));
  l.s.play({key(KEY_ENTER), key(KEY_CTRL_Q)});
  l.s.runToEnd();
  EXPECT_EQ(file, "Fichier C:DEMO.BRS");
  EXPECT_EQ(first, "ACCOR");
  EXPECT_EQ(second, "BOUYGUES");
  ASSERT_EQ(l.s.printer.endedJobs(0).size(), 1u);
  const std::string& job = l.s.printer.endedJobs(0)[0];
  EXPECT_NE(job.find("     Liste des actions du fichier : C:\\DEMO.BRS"), std::string::npos) << job;
  EXPECT_NE(job.find("\r\n     ACCOR               \r\n     BOUYGUES"), std::string::npos) << job;
  EXPECT_FALSE(l.s.keyboard.ranDry);
}

TEST(StockNames, DeletedStocksAreLeftOut) {
  ListSession l;
  std::string first, second;
  // The menu stays open after the deletion.
  l.s.play({key('l'), key('s'), key('o'), key('a'), probe([&] {
              first = l.s.trimmedRow(4, 20, 39);
              second = l.s.trimmedRow(5, 20, 39);
            }),
            key(KEY_ENTER), key(KEY_CTRL_Q)});
  l.s.runToEnd();
  EXPECT_EQ(first, "ACCOR");
  EXPECT_EQ(second, "");
  EXPECT_FALSE(l.s.keyboard.ranDry);
}

TEST(StockNames, AFileWhoseStocksAreAllDeletedShowsAnEmptyList) {
  ListSession l;
  std::string title, first;
  // BOUYGUES deleted, then ACCOR, asked for since no stock is current any more.
  l.s.play({key('l'), key('s'), key('o'), key('s'), key(KEY_ENTER), key('o'), key('a'),
            probe([&] {
              title = l.s.trimmedRow(4, 42, 73);
              first = l.s.trimmedRow(4, 20, 39);
            }),
            key(KEY_ENTER), key(KEY_CTRL_Q)});
  l.s.runToEnd();
  EXPECT_EQ(l.app->stockFiles().deletedStockCount(), 2);
  EXPECT_EQ(title, "Visualiser les noms d'actions");
  EXPECT_EQ(first, "");
  EXPECT_FALSE(l.s.keyboard.ranDry);
}

}  // namespace
}  // namespace tv
