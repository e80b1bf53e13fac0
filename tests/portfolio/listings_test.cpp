// The valuation and journal listings, column for column.
#include <gtest/gtest.h>

#include "portfolio/listings.h"
#include "stockfile/dates.h"
#include "tests/support/scratch_store.h"

namespace tv::test {
namespace {

Cp437String line(const char* utf8, std::size_t width) {
  Cp437String text = fromUtf8(utf8);
  text.resize(std::max(width, text.size()), ' ');
  return text;
}

PortfolioStock held(const char* name, int shares, double paid, double received, double quote,
                    const char* date = nullptr) {
  PortfolioStock stock;
  stock.name = paddedName(name);
  stock.shares = static_cast<std::int16_t>(shares);
  stock.paid = paid;
  stock.received = received;
  stock.lastQuote = quote;
  stock.quoteDate = date ? textToDay(asCp437(date)) : 0;
  return stock;
}

TEST(Valuation, LinesAndTotals) {
  PortfolioHeader header;
  // Entered out of name order; the listing is by name.
  header.stocks[4] = held("SOLD OUT", 0, 10000, 12000, 50, "02/01/90");  // the 10000/12000 example
  header.stocks[2] = held("NO QUOTE", 5, 1000, 0, 0);
  header.stocks[7] = held("GIFT", 10, 0, 0, 20.5, "03/01/90");          // nothing paid: no %
  header.stocks[9] = held("BIG", 30000, 0, 0, 9999.99, "03/01/90");   // wider than its column
  const std::vector<ListingLine> lines = valuationLines(header);
  ASSERT_EQ(lines.size(), 6u);
  struct Expected {
    int entry;
    const char* text;
  } const expected[] = {
      {10, "BIG            │ 30000        0 │03/01/90  9999.99 299999700│299999700      "},
      {8, "GIFT           │    10        0 │03/01/90    20.50      205│     205"},
      {3, "NO QUOTE       │     5    -1000 │             ?        ?   │"},
      {5, "SOLD OUT       │     0     2000 │02/01/90    50.00        0│    2000  20%"},
      {0, "                                │                          │"},
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(lines[i].text, line(expected[i].text, VALUATION_LINE_WIDTH)) << i;
    EXPECT_EQ(lines[i].entry, expected[i].entry) << i;
  }
  // The stock without a quote counts in the net total only; the percentage is over what was
  // paid for quoted stocks.
  EXPECT_EQ(lines[5].text, fromUtf8("                 Total     1000 │                 299999905│300001905 "
                                    "3000019%"));
}

TEST(Valuation, LinesNameTheirEntryWhenNamesAgreeIn15Characters) {
  PortfolioHeader header;
  header.stocks[0] = held("SOCIETE GENERALE B", 1, 0, 0, 0);
  header.stocks[1] = held("SOCIETE GENERALE A", 2, 0, 0, 0);
  const std::vector<ListingLine> lines = valuationLines(header);
  // Both lines begin alike; each still knows its own entry.
  ASSERT_EQ(Cp437View(lines[0].text).substr(0, 15), Cp437View(lines[1].text).substr(0, 15));
  EXPECT_EQ(lines[0].entry, 1);  // the line of 1 share sorts first
  EXPECT_EQ(lines[1].entry, 2);
}

JournalRecord op(int stock, OperationKind kind, double amount, int shares, const char* date) {
  JournalRecord record;
  record.stock = static_cast<std::uint8_t>(stock);
  record.kind = kind;
  record.amount = amount;
  record.shares = static_cast<std::int16_t>(shares);
  record.date = textToDay(asCp437(date));
  return record;
}

TEST(Journal, LinesColumnForColumn) {
  PortfolioHeader header;
  header.stocks[0] = held("ALPHA", 0, 0, 0, 0);
  header.stocks[1] = held("A NAME LONGER THAN 18", 0, 0, 0, 0);
  struct Case {
    JournalRecord record;
    const char* text;
  } const cases[] = {
      {op(1, OperationKind::PURCHASE, 125000, 10, "02/01/90"),
       "ALPHA             │02/01/90│   10   12500 125000│            │"},
      {op(1, OperationKind::PURCHASE, 19999, 2, "02/01/90"),
       "ALPHA             │02/01/90│    2 9999.50  19999│            │"},
      {op(1, OperationKind::PURCHASE, 500, 0, "02/01/90"),  // no shares: no unit price
       "ALPHA             │02/01/90│    0    500        │            │"},
      {op(2, OperationKind::SALE, 12000, 100, "03/01/90"),
       "A NAME LONGER THAN│03/01/90│                    │  100  12000│"},
      {op(1, OperationKind::DIVIDEND, 350, 0, "04/01/90"),
       "ALPHA             │04/01/90│                    │            │    350"},
      {op(1, OperationKind::SALE, 999999.99, -32768, "04/01/90"),  // wider than its columns
       "ALPHA             │04/01/90│                    │-327681000000│"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(journalLine(header, c.record).text, line(c.text, JOURNAL_LINE_WIDTH)) << c.text;
}

TEST(Journal, SortedByDayThenByName) {
  PortfolioHeader header;
  header.stocks[0] = held("BETA", 0, 0, 0, 0);
  header.stocks[1] = held("ALPHA", 0, 0, 0, 0);
  // Chronological order of entry; 01/01/00 comes after 31/12/99 although its text sorts first.
  const std::vector<JournalRecord> journal = {
      op(1, OperationKind::PURCHASE, 1, 1, "01/01/00"), op(2, OperationKind::PURCHASE, 2, 1, "31/12/99"),
      op(0, OperationKind::PURCHASE, 3, 1, "01/01/99"),  // a removed stock's
      op(1, OperationKind::SALE, 4, 1, "15/06/99"),      op(2, OperationKind::SALE, 5, 1, "01/01/00")};
  std::vector<ListingLine> lines = journalLines(header, journal);
  auto amounts = [&] {
    std::vector<int> out;
    for (const ListingLine& l : lines) out.push_back(l.order);
    return out;
  };
  EXPECT_EQ(amounts(), (std::vector<int>{4, 2, 1, 5}));  // same day: in the order entered
  sortJournalByName(lines);
  EXPECT_EQ(amounts(), (std::vector<int>{2, 5, 4, 1}));
  sortJournalByDate(lines);
  EXPECT_EQ(amounts(), (std::vector<int>{4, 2, 1, 5}));
}

}  // namespace
}  // namespace tv::test
