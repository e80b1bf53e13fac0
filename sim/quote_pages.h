#pragma once
// The quote pages: what the PC's reception reads. Each stock is one row in one of the four
// layouts the PC knows, each index (CAC 40, DOW JONES, TOPIX) one index row; numbers are in
// the French form with dot leaders (a dot, then REP) before them; the page date on the first
// page; Suite from page to page; the cursor shown once a page is complete.
//
// Layout 1 shows both quotes, the reference and the latest; layouts 2 to 4 the latest only.
// Columns (1-based) of each stock layout:
//   1: name 1-18 | 19, latest 22-28 in 20-28, | 29, reference 32-38 in 30-38, | 39
//   2: "." 1, latest 2-10, | 11, name 12-29, | 30
//   3: latest 1-8, | 9, name 10-22, | 23
//   4: "{" 1, market 2-3, | 4, name 5-20, | 21, latest 24-31 in 22-31, "}" 32
#include <string>
#include <vector>

#include "sim/far_end.h"
#include "sim/quote_source.h"
#include "sim/service.h"
#include "sim/service_pages.h"

namespace tv::sim {

inline constexpr int QUOTE_ROWS_PER_PAGE = 18;
inline constexpr int FIRST_QUOTE_ROW = 4;
// The menu choice that leads to the first quote page.
inline constexpr const char* QUOTES_CHOICE = "1";

// LAYOUT_MIXED takes the layouts in turn, each stock in one its name fits.
inline constexpr int LAYOUT_MIXED = 0;

struct BoardRow {
  std::string name;  // as shown, code page 437
  double reference = 0;
  double latest = 0;
  int layout = 1;    // 1 to 4 a stock, 5 CAC 40, 6 DOW JONES, 7 TOPIX
};

// What the pages show, the quote faults applied.
struct QuoteBoard {
  DayNumber referenceDay = 0;
  DayNumber pageDay = 0;  // printed on the first page
  std::vector<BoardRow> rows;
};

QuoteBoard quoteBoard(const ServedQuotes& quotes, Fault fault = Fault::NONE, int layout = 1);

// A quote as the page writes it in a field of `width` columns: decimal comma, as many of two
// decimals as fit, a point between thousands where asked and room allows; empty when it does
// not fit or there is none.
std::string frenchNumber(double value, int width, bool thousands = false, bool sign = false);

// The pages "COURS 1", "COURS 2"... with their Suite and Retour links, and the menu's choice 1
// leading to the first.
void addQuotePages(PageBook& book, const QuoteBoard& board);
std::string quotePageName(int number);

// The service's whole book for these options: the default pages, and the quote pages when the
// options name quotes. False with a French reason when the quotes cannot be read (the book
// then has the default pages only).
bool serviceBook(const FarEndOptions& options, PageBook& book, std::string* error);

}  // namespace tv::sim
