// The quote pages read as the PC reads them: the service driven through its keys, every byte
// it sends fed to the reception's page parser, and the lines that come out compared with the
// quotes the service was given.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "reception/page_parser.h"
#include "sim/quote_pages.h"
#include "sim/service.h"
#include "stockfile/dates.h"

namespace tv::sim {
namespace {

using namespace std::string_literals;

DayNumber day(const char* jjmmaa) { return textToDay(asCp437(std::string(jjmmaa))); }

// The defaults are a Monday and the Tuesday after it. The reference day goes first in the braces,
// then the latest, so swapping them would still compile and turn every expected date around.
ServedQuotes quotes(std::vector<ServedQuote> stocks, const char* reference = "21/12/26",
                    const char* latest = "22/12/26") {
  return {day(reference), day(latest), std::move(stocks)};
}

// A whole reception: sign-on, choice 1 and Envoi, Suite while a page says there is more,
// Connexion/Fin. Every page must end with the cursor shown.
struct Reception {
  // The fault is given twice because faults act in two places: quoteBoard changes what the pages
  // contain, and the service changes how they are sent. The body signs on, so a test starts with
  // the service ready for its choice.
  explicit Reception(const ServedQuotes& q, Fault fault = Fault::NONE, int layout = 1)
      : service(ServiceAccount{}, book(q, fault, layout), fault) {
    service.start();
    keys("TICKERVUE\x13H");
    keys("K4QZ9TR2\x13" "A");
  }
  // Static, so the constructor can call it while the members are still being made, and a test can
  // look at the raw pages without a reception.
  static PageBook book(const ServedQuotes& q, Fault fault, int layout) {
    PageBook b = defaultPageBook("BOURSE PLUS");
    addQuotePages(b, quoteBoard(q, fault, layout));
    return b;
  }
  // Sends all the bytes before taking the output, so the answer to several keys comes back as one
  // string. The parser gets the same bytes that are returned; tests use the string for text that
  // leaves no quote line behind.
  std::string keys(const std::string& bytes) {
    for (char c : bytes) service.receive(static_cast<std::uint8_t>(c));
    std::string out = service.takeOutput();
    parser.feed(out);
    return out;
  }
  // Returns the number of pages received.
  int run() {
    // The loop goes on only if the page showed its cursor and offers another. The flag is cleared
    // before each Suite, so a page cut short can't pass on the cursor of the one before it.
    std::string page = keys("1\x13" "A");
    int pages = 1;
    while (parser.cursorShown() && page.find("SUITE page suivante") != std::string::npos) {
      parser.clearCursorShown();
      page = keys("\x13H");
      ++pages;
    }
    // Read before Connexion/Fin is sent, so that whatever the service answers to the hang-up can't
    // change the verdict on the last page.
    complete = parser.cursorShown();
    keys("\x13I");
    return pages;
  }
  QuotesService service;
  PageParser parser;
  bool complete = false;
};

struct Expected {
  const char* name;
  double reference;  // 0 = arrives missing
  double latest;
};

// The ASSERT leaves only this helper, not the calling test, but it does keep the loop from reading
// past the parser's lines.
void expectLines(const PageParser& parser, const std::vector<Expected>& expected) {
  const auto& lines = parser.lines();
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    Cp437String name = asCp437(std::string(expected[i].name));
    // The parser gives names as a fixed field of 20 characters, so the short literals are padded
    // with blanks before the comparison.
    name.resize(20, ' ');
    EXPECT_EQ(asBytes(lines[i].name()), asBytes(name)) << i;
    EXPECT_NEAR(lines[i].reference, expected[i].reference, 1e-9) << expected[i].name;
    EXPECT_NEAR(lines[i].latest, expected[i].latest, 1e-9) << expected[i].name;
  }
}

// The values try the limits of the fields: an 18-character name too wide for layouts 3 and 4,
// quotes under a franc's tenth, and 12500, which has no room for two decimals in seven characters.
// Several tests count on there being six stocks, in this order.
const std::vector<ServedQuote> STOCKS = {
    {"ACCOR", 505.00, 512.00},
    {"AIR LIQUIDE", 1234.50, 1240.75},
    {"SCHNEIDER ELECTRIC", 210.15, 208.90},
    {"L'OREAL", 0.05, 0.07},
    {"ERAMET", 12500, 12750},
    {"BIC", 61.20, 60.80},
};

TEST(QuotePages, EachStockLayoutArrivesAsTheQuotesGiven) {
  // Layout 1 carries both quotes; the others the latest only. A quote wider than the field
  // loses decimals, never digits.
  struct Case {
    int layout;
    std::vector<Expected> lines;
  };
  const Case cases[] = {
      {1,
       {{"ACCOR", 505.00, 512.00}, {"AIR LIQUIDE", 1234.50, 1240.75}, {"SCHNEIDER ELECTRIC", 210.15, 208.90},
        {"L'OREAL", 0.05, 0.07}, {"ERAMET", 12500, 12750}, {"BIC", 61.20, 60.80}}},
      {2,
       {{"ACCOR", 0, 512.00}, {"AIR LIQUIDE", 0, 1240.75}, {"SCHNEIDER ELECTRIC", 0, 208.90}, {"L'OREAL", 0, 0.07},
        {"ERAMET", 0, 12750}, {"BIC", 0, 60.80}}},
      // Names wider than the layout's field go to layout 1, whole.
      {3,
       {{"ACCOR", 0, 512.00}, {"AIR LIQUIDE", 0, 1240.75}, {"SCHNEIDER ELECTRIC", 210.15, 208.90},
        {"L'OREAL", 0, 0.07}, {"ERAMET", 0, 12750}, {"BIC", 0, 60.80}}},
      {4,
       {{"ACCOR", 0, 512.00}, {"AIR LIQUIDE", 0, 1240.75}, {"SCHNEIDER ELECTRIC", 210.15, 208.90},
        {"L'OREAL", 0, 0.07}, {"ERAMET", 0, 12750}, {"BIC", 0, 60.80}}},
      {LAYOUT_MIXED,
       {{"ACCOR", 505.00, 512.00}, {"AIR LIQUIDE", 0, 1240.75}, {"SCHNEIDER ELECTRIC", 210.15, 208.90},
        {"L'OREAL", 0, 0.07}, {"ERAMET", 12500, 12750}, {"BIC", 0, 60.80}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("layout " + std::to_string(c.layout));
    QuoteBoard board = quoteBoard(quotes(STOCKS), Fault::NONE, c.layout);
    if (c.layout == LAYOUT_MIXED) {
      std::vector<int> layouts;
      for (const BoardRow& r : board.rows) layouts.push_back(r.layout);
      // The mixed board goes round layouts 1, 2, 3, 4 by row. SCHNEIDER ELECTRIC would be the
      // third, but its name doesn't fit and it falls back to 1. L'OREAL still gets 4, so a
      // fallback doesn't shift the rows after it.
      EXPECT_EQ(layouts, (std::vector<int>{1, 2, 1, 4, 1, 2}));
    }
    Reception r(quotes(STOCKS), Fault::NONE, c.layout);
    EXPECT_EQ(r.run(), 1);
    EXPECT_TRUE(r.complete);
    expectLines(r.parser, c.lines);
  }
}

// The change of the CAC 40 is 9.55 on 1835.65, or 0.5203 %, sent as +0,52. Going back, 1845.20 /
// 1.0052 = 1835.6546, which meets the tolerance only once rounded to two decimals. The DOW JONES
// sends -12.30 points, and 3250.15 + 12.30 gives 3262.45 directly.
TEST(QuotePages, IndexRowsGiveTheirValueAndAReferenceFromTheirChange) {
  ServedQuotes q = quotes({{"CAC 40 (PARIS)", 1835.65, 1845.20},
                           {"DOW JONES (NEW-YORK)", 3262.45, 3250.15},
                           {"TOPIX (TOKYO)", 1698.25, 1701.45},
                           {"ACCOR", 505.00, 512.00}});
  Reception r(q);
  r.run();
  // The CAC 40 comes as a percentage with two decimals (+0,52), so its reference is the
  // value that percentage gives back; the other two come in points, exactly.
  expectLines(r.parser, {{"CAC 40 (PARIS)", 1835.65, 1845.20},
                         {"DOW JONES (NEW-YORK)", 3262.45, 3250.15},
                         {"TOPIX (TOKYO)", 1698.25, 1701.45},
                         {"ACCOR", 505.00, 512.00}});
  // An index without its reference arrives without one.
  Reception missing(quotes({{"CAC 40 (PARIS)", 0, 1845.20}, {"TOPIX (TOKYO)", 1698.25, 0}}));
  missing.run();
  // TOPIX was given a reference but no latest value. An index row carries the value and its
  // change, so without the value there is nothing to work the reference out from, and both arrive
  // missing.
  expectLines(missing.parser, {{"CAC 40 (PARIS)", 0, 1845.20}, {"TOPIX (TOKYO)", 0, 0}});
}

TEST(QuotePages, NumbersAreFrenchAndFitTheirField) {
  // The width is a limit, not a padding. 12500,00 takes 8 characters, so in 7 it becomes 12500,0;
  // 123456.78 loses both decimals and rounds to 123457. With thousands, 123.456,78 takes 10, so in
  // 9 the separator goes before the decimals do. Eight whole digits in 7 give an empty string.
  struct Case {
    double value;
    int width;
    bool thousands, sign;
    const char* text;
  } cases[] = {
      {512, 7, false, false, "512,00"},        {1234.5, 7, false, false, "1234,50"},
      {1234.5, 9, true, false, "1.234,50"},    {12500, 7, false, false, "12500,0"},
      {123456.78, 7, false, false, "123457"},  {123456.78, 9, true, false, "123456,78"},
      {0.52, 5, false, true, "+0,52"},         {-12.3, 6, false, true, "-12,30"},
      {12345678, 7, false, false, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(frenchNumber(c.value, c.width, c.thousands, c.sign), c.text) << c.value;
}

TEST(QuotePages, DotLeadersAreWrittenWithRepetition) {
  PageBook book = Reception::book(quotes({{"ACCOR", 505.00, 512.00}}), Fault::NONE, 1);
  const std::string& page = book.find(quotePageName(1))->videotex;
  // REP (12h) repeats the character before it, and the next byte holds the count above 40h: 42h is
  // two more, so three dots precede 512,00 in a nine-column field. On the page the latest quote
  // comes before the reference.
  EXPECT_NE(page.find("|.\x12\x42" "512,00|.\x12\x42" "505,00|"), std::string::npos);
  EXPECT_EQ(page.find(".."), std::string::npos) << "no dot is sent twice";
  // A missing quote is a dot leader through its whole field, and arrives as "?".
  Reception r(quotes({{"ACCOR", 0, 512.00}}));
  r.run();
  expectLines(r.parser, {{"ACCOR", 0, 512.00}});
  // In the parser's line the name takes columns 0 to 19, the reference starts at 20 and the latest
  // at 30, whatever their order on the page.
  EXPECT_EQ(asBytes(r.parser.lines()[0].text).substr(20, 8), "     ?  ");
}

TEST(QuotePages, ThePageDateIsOnTheFirstPageAndGivesTheTradingDate) {
  Reception r(quotes(STOCKS, "18/12/26", "21/12/26"));
  r.run();
  EXPECT_EQ(asBytes(r.parser.pageDateText()), "21/12/26");
  EXPECT_EQ(asBytes(r.parser.tradingDateText()), "18/12/26") << "a Monday's trading day is the Friday";
  Reception plain(quotes(STOCKS));
  plain.run();
  EXPECT_EQ(asBytes(plain.parser.pageDateText()), "22/12/26");
  EXPECT_EQ(asBytes(plain.parser.tradingDateText()), "21/12/26");
}

TEST(QuotePages, SuiteLeadsThroughEveryPageEachEndingWithTheCursor) {
  std::vector<ServedQuote> many;
  std::vector<Expected> expected;
  // Expected keeps bare pointers into these strings, so the vector is filled completely before the
  // first c_str() is taken: a later push_back could move the strings and leave the pointers
  // dangling. It is cleared because a static outlives one run of the test.
  static std::vector<std::string> names;
  names.clear();
  for (int k = 0; k < 40; ++k) names.push_back("VALEUR " + std::string(1, static_cast<char>('A' + k % 26)) +
                                               std::to_string(k));
  for (int k = 0; k < 40; ++k) {
    many.push_back({names[static_cast<std::size_t>(k)], 10.0 + k, 11.0 + k});
    expected.push_back({names[static_cast<std::size_t>(k)].c_str(), 10.0 + k, 11.0 + k});
  }
  Reception r(quotes(many));
  // Three pages for 40 stocks holds for 14 to 19 rows a page; another page size changes this count
  // and the "page 1/3" below.
  EXPECT_EQ(r.run(), 3);
  EXPECT_TRUE(r.complete);
  expectLines(r.parser, expected);
  EXPECT_TRUE(r.parser.serviceEnded());
  // Suite past the last page still answers, with the cursor, so the PC does not wait.
  Reception past(quotes(STOCKS));
  // Driven by hand because run() would end the connection after the last page, and Suite has to be
  // pressed while the service is still there.
  past.keys("1\x13" "A");
  past.parser.clearCursorShown();
  EXPECT_NE(past.keys("\x13H").find("Pas de page suivante"), std::string::npos);
  EXPECT_TRUE(past.parser.cursorShown());
  // Retour goes back a page.
  Reception back(quotes(many));
  back.keys("1\x13" "A");
  back.keys("\x13H");
  EXPECT_NE(back.keys("\x13" "B").find("page 1/3"), std::string::npos);
}

TEST(QuotePages, QuoteFaults) {
  {
    Reception r(quotes(STOCKS), Fault::MANY_ROWS);
    int pages = r.run();
    // The fault fills the board up to 1010 rows, and the division rounds up so that a part-filled
    // last page counts.
    EXPECT_EQ(pages, (1010 + QUOTE_ROWS_PER_PAGE - 1) / QUOTE_ROWS_PER_PAGE);
    EXPECT_EQ(r.parser.lines().size(), 1000u) << "the PC keeps a thousand";
    // The six real stocks come first and the added ones are numbered from 1, so index 999 holds
    // number 999 - 6 + 1 = 994.
    EXPECT_EQ(asBytes(r.parser.lines()[999].name()).substr(0, 11), "VALEUR 0994");
  }
  {
    Reception r(quotes(STOCKS), Fault::UNKNOWN_STOCKS);
    r.run();
    ASSERT_EQ(r.parser.lines().size(), STOCKS.size() + 2);
    EXPECT_EQ(asBytes(r.parser.lines()[6].name()), "NOUVELLE VALEUR 1   ");
    EXPECT_EQ(asBytes(r.parser.lines()[7].name()), "NOUVELLE VALEUR 2   ");
    EXPECT_EQ(r.parser.lines()[7].latest, 20.5);
  }
  {
    Reception r(quotes(STOCKS), Fault::MISSING_QUOTE);
    r.run();
    ASSERT_EQ(r.parser.lines().size(), STOCKS.size());
    EXPECT_EQ(r.parser.lines()[0].latest, 0);
    EXPECT_EQ(r.parser.lines()[0].reference, 505);
    // Only the latest quote of the first stock is taken away, so the question mark stands in the
    // field at column 30 and the reference is kept.
    EXPECT_EQ(asBytes(r.parser.lines()[0].text).substr(30, 8), "     ?  ");
  }
  {
    // Wednesday 16/12 and Thursday 17/12: the page says Monday 21/12, the reference Friday 18/12.
    QuoteBoard board = quoteBoard(quotes(STOCKS, "16/12/26", "17/12/26"), Fault::MONDAY);
    EXPECT_EQ(asBytes(dayToText(board.pageDay)), "21/12/26");
    EXPECT_EQ(asBytes(dayToText(board.referenceDay)), "18/12/26");
    Reception r(quotes(STOCKS, "16/12/26", "17/12/26"), Fault::MONDAY);
    r.run();
    EXPECT_EQ(asBytes(r.parser.pageDateText()), "21/12/26");
    EXPECT_EQ(asBytes(r.parser.tradingDateText()), "18/12/26");
    EXPECT_EQ(r.parser.lines().size(), STOCKS.size());
  }
}

TEST(QuotePages, LineFaultsMidPage) {
  {
    Reception r(quotes(STOCKS), Fault::SILENCE_MID_PAGE);
    std::string half = r.keys("1\x13" "A");
    EXPECT_FALSE(half.empty());
    EXPECT_FALSE(r.parser.cursorShown()) << "a page cut short never shows its cursor";
    EXPECT_LT(r.parser.lines().size(), STOCKS.size());
    // Even Connexion/Fin gets no answer. The line stays up, though: dropNow() is what tells this
    // fault from DROP_MID_PAGE, which leaves the parser in the same state.
    EXPECT_EQ(r.keys("\x13H\x13" "C\x13I"), "") << "and nothing more comes";
    EXPECT_FALSE(r.service.dropNow());
  }
  {
    Reception r(quotes(STOCKS), Fault::DROP_MID_PAGE);
    r.keys("1\x13" "A");
    EXPECT_TRUE(r.service.dropNow());
    EXPECT_FALSE(r.parser.cursorShown());
    EXPECT_LT(r.parser.lines().size(), STOCKS.size());
  }
  {
    // Noise before every page: the pages still arrive whole, and the noise never ends the
    // service.
    std::vector<ServedQuote> many(STOCKS);
    for (int k = 0; k < 60; ++k) many.push_back({"VALEUR " + std::to_string(k), 1.0 + k, 2.0 + k});
    Reception r(quotes(many), Fault::GARBAGE);
    r.keys("1\x13" "A");
    EXPECT_FALSE(r.parser.serviceEnded());
    r.parser.clearCursorShown();
    int pages = 1;
    // The 66 stocks fill four pages, fetched one by one rather than with run(), so that the cursor
    // and the end of service are checked after each page and its noise.
    while (pages < 4) {
      r.keys("\x13H");
      EXPECT_TRUE(r.parser.cursorShown());
      EXPECT_FALSE(r.parser.serviceEnded());
      r.parser.clearCursorShown();
      ++pages;
    }
    r.keys("\x13I");
    // An exact count shows both that no row was lost to the noise and that no noise was taken for
    // a row.
    EXPECT_EQ(r.parser.lines().size(), many.size());
    EXPECT_EQ(asBytes(r.parser.pageDateText()), "22/12/26");
  }
}

TEST(QuotePages, FaultNamesRoundTrip) {
  for (Fault f : {Fault::SILENCE_MID_PAGE, Fault::MANY_ROWS, Fault::UNKNOWN_STOCKS, Fault::MISSING_QUOTE,
                  Fault::MONDAY})
    EXPECT_EQ(faultFromName(faultName(f)), f);
}

}  // namespace
}  // namespace tv::sim
