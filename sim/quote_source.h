#pragma once
// Where the service's quotes come from: a CSV as `tickervue-util import` reads it, or a stock
// file, each giving the quotes of its last two dates; or, for the demo, the two trading days
// after a stock file's last date, moved from its last quotes by a step that only the stock's
// name and the day decide.
#include <string>
#include <string_view>
#include <vector>

#include "stockfile/dates.h"

namespace tv::sim {

// Names are code page 437 bytes, upper case, without trailing blanks. A quote of 0 is none.
struct ServedQuote {
  std::string name;
  double reference = 0;  // the quote of referenceDay
  double latest = 0;     // the quote of latestDay
};

struct ServedQuotes {
  DayNumber referenceDay = 0;
  DayNumber latestDay = 0;
  std::vector<ServedQuote> stocks;
};

// A "date" column (JJ/MM/AA or YYYY-MM-DD), then one column per stock; an empty cell is no
// quote. False with a French reason.
bool quotesFromCsv(std::string_view text, ServedQuotes& quotes, std::string& error);
// The last two dates of a stock file (a host path), its live stocks in the file's order.
bool quotesFromStockFile(const std::string& path, ServedQuotes& quotes, std::string& error);
// Either of the two, by what the file holds.
bool readQuotesFile(const std::string& path, ServedQuotes& quotes, std::string& error);
// The two trading days after the stock file's last date.
bool continuedQuotes(const std::string& path, ServedQuotes& quotes, std::string& error);

bool isTradingDay(DayNumber day);
DayNumber nextTradingDay(DayNumber day);

}  // namespace tv::sim
