// Where the service's quotes come from: CSV files and stock files made in a temporary
// directory, and the demo's continuation, replayed through the demo's own minitel command.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "reception/page_parser.h"
#include "sim/quote_pages.h"
#include "sim/quote_source.h"
#include "sim/runner.h"
#include "sim/service.h"
#include "tests/support/scratch_store.h"
#include "util/demo_data.h"

namespace tv::sim {
namespace {

// Day 0 stands for no day and gives an empty text, which is how the one-date CSV below expects its
// reference day.
std::string text(DayNumber d) { return d ? asBytes(dayToText(d)) : ""; }

TEST(QuoteSource, ACsvGivesItsLastTwoDates) {
  struct Case {
    const char* csv;
    const char* reference;
    const char* latest;
    std::vector<ServedQuote> stocks;
  } cases[] = {
      // Rows in any order; the last two dates count; an empty cell is no quote.
      {"date,Accor,\"Air Liquide\"\r\n22/12/26,512,\r\n18/12/26,1,2\r\n21/12/26,505.5,160.25\r\n", "21/12/26",
       "22/12/26", {{"ACCOR", 505.5, 512}, {"AIR LIQUIDE", 160.25, 0}}},
      {"\xEF\xBB\xBF" "Date,Bic\n2026-12-22,61.2\n", "", "22/12/26", {{"BIC", 0, 61.2}}},
      // Names are upper-cased as import keys them (accented letters stay), cut at 20 characters.
      {"date,Société Générale du Nord-Ouest\n21/12/26,25\n22/12/26,26\n", "21/12/26", "22/12/26",
       {{cp437Upper(fromUtf8("Société Générale du")), 25, 26}}},
  };
  // With a single date in the file, the reference day and all references are missing. The long
  // name is cut after conversion, by characters: its first 20 end in a blank, which is dropped,
  // leaving 19. Cut at 20 UTF-8 bytes, it would stop after "Générale", as the four accented
  // letters take two bytes each.
  for (const Case& c : cases) {
    ServedQuotes q;
    std::string error;
    ASSERT_TRUE(quotesFromCsv(c.csv, q, error)) << c.csv << error;
    EXPECT_EQ(text(q.referenceDay), c.reference);
    EXPECT_EQ(text(q.latestDay), c.latest);
    ASSERT_EQ(q.stocks.size(), c.stocks.size()) << c.csv;
    for (std::size_t i = 0; i < c.stocks.size(); ++i) {
      EXPECT_EQ(asBytes(q.stocks[i].name), asBytes(c.stocks[i].name));
      EXPECT_EQ(q.stocks[i].reference, c.stocks[i].reference) << asBytes(c.stocks[i].name);
      EXPECT_EQ(q.stocks[i].latest, c.stocks[i].latest) << asBytes(c.stocks[i].name);
    }
  }
  struct Bad {
    const char* csv;
    const char* error;
  } bad[] = {
      {"jour,A\n22/12/26,1\n", "Ligne 1 : la première colonne doit être \"date\""},
      {"date,A\n31/02/26,1\n", "Ligne 2 : date incorrecte"},
      {"date,A\n22/12/26,un\n", "Ligne 2 : cours incorrect"},
      {"date,A\n22/12/26,-3\n", "Ligne 2 : cours incorrect"},
      {"date,A\n", "aucun cours"},
  };
  for (const Bad& b : bad) {
    ServedQuotes q;
    std::string error;
    EXPECT_FALSE(quotesFromCsv(b.csv, q, error)) << b.csv;
    EXPECT_EQ(error, b.error);
  }
}

TEST(QuoteSource, AStockFileGivesItsLastTwoDatesAndItsLiveStocks) {
  test::ScratchStore s;
  // One quote for each day, in the order of the dates. BIC has none on 21/12, and its reference
  // must arrive as 0 rather than fall back on the 60 of 18/12.
  s.build(test::daysOf({"18/12/26", "21/12/26", "22/12/26"}),
          {{"ACCOR", {1, 505, 512}}, {"GONE", {1, 2, 3}}, {"BIC", {60, 0, 61.2}}});
  ASSERT_EQ(s.store.deleteStock(s.stock("GONE")), OK);
  // Closed before it is read, since readQuotesFile opens the file by its path and not through the
  // store.
  ASSERT_EQ(s.store.closeStockFile(), OK);
  ServedQuotes q;
  std::string error;
  ASSERT_TRUE(readQuotesFile(s.dir.file("TEST.BRS"), q, error)) << error;
  EXPECT_EQ(text(q.referenceDay), "21/12/26");
  EXPECT_EQ(text(q.latestDay), "22/12/26");
  ASSERT_EQ(q.stocks.size(), 2u);
  EXPECT_EQ(asBytes(q.stocks[0].name), "ACCOR");
  EXPECT_EQ(q.stocks[0].reference, 505);
  EXPECT_EQ(q.stocks[0].latest, 512);
  EXPECT_EQ(asBytes(q.stocks[1].name), "BIC");
  EXPECT_EQ(q.stocks[1].reference, 0);
  EXPECT_NEAR(q.stocks[1].latest, 61.2, 1e-9);

  EXPECT_FALSE(readQuotesFile(s.dir.file("NONE.BRS"), q, error));
  EXPECT_EQ(error, s.dir.file("NONE.BRS") + " : fichier introuvable");
}

// The demo's command against the service that goes on from the demo's file: every live stock
// arrives, with the quotes of the two trading days after the file's last.
void demoReception(DosDate today, const char* referenceDay, const char* latestDay) {
  TempDirectory dir("tv-sim-demo");
  // The demo's file ends on the day given as today, so that date decides which two days the
  // service goes on with.
  test::DriveStore d(dir.path(), today);
  ASSERT_EQ(util::writeDemoData(d.store, d.clock, asCp437(std::string("C:\\DEMO.BRS")),
                                asCp437(std::string("C:\\DEMO.MTL"))),
            OK);
  std::vector<std::string> live;
  for (const StockIndexEntry& e : d.store.entries())
    if (e.live()) live.push_back(asBytes(e.name));
  const CommandBlock& command = d.store.commandBlock();
  // The command block holds the number of key bytes at 22 and 23, low byte first, and the keys
  // from 24: bytes 10h and 01h would mean 272 keys. They are copied here because command refers to
  // the store, which is closed next.
  std::string keys(reinterpret_cast<const char*>(command.data()) + 24, command[22] | command[23] << 8);
  ASSERT_EQ(d.store.closeStockFile(), OK);

  ServedQuotes q, again;
  std::string error;
  ASSERT_TRUE(continuedQuotes(dir.file("DEMO.BRS"), q, error)) << error;
  // Read twice because serviceBook continues the file once more by itself: the pages can match q
  // only if the made-up quotes are the same each time.
  ASSERT_TRUE(continuedQuotes(dir.file("DEMO.BRS"), again, error));
  EXPECT_EQ(text(q.referenceDay), referenceDay);
  EXPECT_EQ(text(q.latestDay), latestDay);

  FarEndOptions options;
  options.continued = dir.file("DEMO.BRS");
  PageBook book;
  ASSERT_TRUE(serviceBook(options, book, &error)) << error;
  QuotesService service(ServiceAccount{}, book);
  PageParser parser;
  service.start();
  for (char c : std::string("TICKERVUE\x13HK4QZ9TR2\x13" "A")) service.receive(static_cast<std::uint8_t>(c));
  // The sign-on is typed here and its pages thrown away, so the parser sees only what the demo's
  // own command brings in.
  service.takeOutput();
  for (char c : keys) {
    service.receive(static_cast<std::uint8_t>(c));
    parser.feed(service.takeOutput());
  }
  // Nothing but the command's keys was sent since the sign-on, so the command itself must end with
  // Connexion/Fin.
  EXPECT_TRUE(parser.serviceEnded());
  EXPECT_EQ(asBytes(parser.pageDateText()), latestDay);
  EXPECT_EQ(asBytes(parser.tradingDateText()), referenceDay);
  ASSERT_EQ(parser.lines().size(), live.size());
  for (std::size_t i = 0; i < live.size(); ++i) {
    EXPECT_EQ(asBytes(parser.lines()[i].name()), live[i]);
    EXPECT_EQ(q.stocks[i].reference, again.stocks[i].reference) << "the same every time";
    EXPECT_GT(q.stocks[i].reference, 0);
    // The store pads its names to 20 characters and the served quotes don't, so the blanks are
    // added for the comparison.
    EXPECT_EQ(asBytes(q.stocks[i].name) + std::string(20 - q.stocks[i].name.size(), ' '), live[i]);
    EXPECT_NEAR(parser.lines()[i].reference, q.stocks[i].reference, 1e-6) << live[i];
    EXPECT_NEAR(parser.lines()[i].latest, q.stocks[i].latest, 1e-6) << live[i];
  }
}

TEST(QuoteSource, TheDemosCommandFetchesTheNextTwoTradingDays) {
  // From a Tuesday, the next two weekdays. In the second call, from a Thursday, they are Friday
  // and Monday: only weekends are skipped, and 25 December counts as a trading day.
  demoReception({2026, 12, 22}, "23/12/26", "24/12/26");
  // Over a weekend: the page says Monday, and the PC's trading day is the Friday.
  demoReception({2026, 12, 24}, "25/12/26", "28/12/26");
}

TEST(QuoteSource, SimOptionsNameTheQuotesAndTheLayout) {
  FarEndOptions o;
  std::string error;
  ASSERT_TRUE(applySimOptions("hayes,quotes=/tmp/q.csv,layout=mixed,fault=monday", o, &error)) << error;
  EXPECT_EQ(o.quotes, "/tmp/q.csv");
  EXPECT_EQ(o.layout, LAYOUT_MIXED);
  EXPECT_EQ(o.fault, Fault::MONDAY);
  ASSERT_TRUE(applySimOptions("continue=DEMO.BRS,layout=3", o, &error));
  EXPECT_EQ(o.continued, "DEMO.BRS");
  EXPECT_EQ(o.layout, 3);
  // A layout out of range is reported in the same words as an unknown option, with the whole of it
  // quoted.
  EXPECT_FALSE(applySimOptions("layout=5", o, &error));
  EXPECT_EQ(error, "option de videotex-sim inconnue : layout=5");
  // Quotes that cannot be read leave the service its other pages.
  o.quotes = "/nonexistent/q.csv";
  PageBook book;
  // False tells the caller that the quotes failed, but the book is filled all the same: the menu
  // is there and the first quote page isn't.
  EXPECT_FALSE(serviceBook(o, book, &error));
  EXPECT_NE(book.find("SOMMAIRE"), nullptr);
  EXPECT_EQ(book.find(quotePageName(1)), nullptr);
}

}  // namespace
}  // namespace tv::sim
