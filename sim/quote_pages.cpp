/*
 * Turns a set of quotes into the videotex pages that the service sends. serviceBook starts from
 * the default pages, reads the quotes, has quoteBoard make rows of them with the chosen fault
 * applied, and passes the board to addQuotePages, which cuts it into pages and links them to each
 * other and to the menu. Index rows come before stock rows, and a row's layout number decides
 * which function draws it. A quote of 0 means no quote and shows as dots. Names stay in code page
 * 437, one byte a column, until they are written.
 */
#include "sim/quote_pages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/cp437.h"
#include "sim/videotex_writer.h"

namespace tv::sim {

namespace {

constexpr int UNKNOWN_STOCKS = 2;
// Counts the index rows too; at 18 rows a page this makes 57 pages.
constexpr int MANY_ROWS = 1010;
// Indexed by layout; the widths must agree with the name fields in stockRow. Entry 0 is a filler,
// as layoutFor turns LAYOUT_MIXED into 1 to 4 before it looks here.
constexpr int NAME_WIDTH[5] = {0, 18, 18, 13, 16};

int indexLayout(const std::string& name) {
  if (name.rfind("CAC 40", 0) == 0) return 5;
  if (name.rfind("DOW JONES", 0) == 0) return 6;
  if (name.rfind("TOPIX", 0) == 0) return 7;
  return 0;
}

// Mixed gives turn 0 layout 1, turn 3 layout 4 and turn 4 layout 1 again. A name too wide moves
// on: 17 characters in layout 3 pass layout 4 (16) and settle in 1 (18). Beyond 18 characters,
// four moves lead back to the first layout, where the name is cut.
int layoutFor(const std::string& name, int wanted, int turn) {
  int layout = wanted == LAYOUT_MIXED ? turn % 4 + 1 : wanted;
  // A name wider than its layout's field would arrive cut: the layouts 1 and 2 take 18.
  for (int tries = 0; tries < 4 && static_cast<int>(name.size()) > NAME_WIDTH[layout]; ++tries)
    layout = layout % 4 + 1;
  return layout;
}

// Strictly after: a Monday gives the next one. Day 1 is a Wednesday, so a remainder of 6 is a
// Monday, and day 1 leads to day 6.
DayNumber mondayAfter(DayNumber day) {
  do ++day;
  while (day % 7 != 6);
  return day;
}

std::string utf8(const std::string& cp437) { return toUtf8(asCp437(cp437)); }

std::string padded(const std::string& name, int width) {
  std::string n = name.substr(0, static_cast<std::size_t>(width));
  return n;
}

// A name in its field: the text, then blanks to the field's end with REP.
void nameField(VideotexWriter& w, const std::string& name, int width) {
  std::string shown = padded(name, width);
  w.text(utf8(shown));
  int rest = width - static_cast<int>(shown.size());
  if (rest > 0) w.repeat(' ', rest);
}

// A number at the end of `columns` columns, a dot leader before it; a missing number is a
// dot leader through the whole field.
void leaderedNumber(VideotexWriter& w, const std::string& number, int columns) {
  int lead = columns - static_cast<int>(number.size());
  if (lead > 0) w.repeat('.', lead);
  w.text(number);
}

std::string quoteText(double value, int width, bool thousands = false) {
  return value > 0 ? frenchNumber(value, width, thousands) : std::string();
}

// In layouts 1, 2 and 4 a number may be no wider than its field less a column or two, so at least
// one dot leads it; in layout 3 both are 8 and a full number has none.
void stockRow(VideotexWriter& w, const BoardRow& r) {
  switch (r.layout) {
    case 1:
      nameField(w, r.name, 18);
      w.text("|");
      leaderedNumber(w, quoteText(r.latest, 7), 9);
      w.text("|");
      leaderedNumber(w, quoteText(r.reference, 7), 9);
      w.text("|");
      break;
    case 2:
      leaderedNumber(w, quoteText(r.latest, 9, true), 10);
      w.text("|");
      nameField(w, r.name, 18);
      w.text("|");
      break;
    case 3:
      leaderedNumber(w, quoteText(r.latest, 8, true), 8);
      w.text("|");
      nameField(w, r.name, 13);
      w.text("|");
      break;
    case 4:
      w.text("{RM|");
      nameField(w, r.name, 16);
      w.text("|");
      leaderedNumber(w, quoteText(r.latest, 8, true), 10);
      w.text("}");
      break;
    default:
      break;
  }
}

// The CAC 40 shows its change in percent, the others in points: from 2000 to 2040 gives "+2,00" or
// "+40,00". When either quote is missing, the brackets hold blanks.
void indexRow(VideotexWriter& w, const BoardRow& r) {
  bool both = r.latest > 0 && r.reference > 0;
  std::string value = quoteText(r.latest, 9, true);
  std::string change;
  if (both && r.layout == 5) change = frenchNumber((r.latest / r.reference - 1) * 100, 5, false, true);
  if (both && r.layout != 5) change = frenchNumber(r.latest - r.reference, 6, false, true);
  int changeWidth = r.layout == 5 ? 5 : 6;
  // The min keeps the subtraction from going below zero, which in size_t would ask for a huge
  // insertion.
  change.insert(0, static_cast<std::size_t>(changeWidth) - std::min<std::size_t>(change.size(), changeWidth), ' ');
  if (r.layout == 5) w.text("Indice CAC 40:");
  if (r.layout == 6) w.text("DOW JONES");
  if (r.layout == 7) w.text("TOPIX ");
  leaderedNumber(w, value, 9);
  w.text("(").text(change).text(r.layout == 5 ? "%)" : ")");
}

}  // namespace

// The points between thousands are given up before a decimal is: at each precision the grouped
// form is tried, then the plain one. 12345.678 in 8 columns is first "12.345,68", one too long,
// then "12345,68", which fits.
std::string frenchNumber(double value, int width, bool thousands, bool sign) {
  for (int decimals = 2; decimals >= 0; --decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, std::fabs(value));
    std::string digits(buffer);
    std::size_t point = digits.find('.');
    std::string whole = digits.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : digits.substr(point + 1);
    std::string grouped = whole;
    if (thousands)
      for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3) grouped.insert(static_cast<std::size_t>(i), ".");
    std::string prefix = value < 0 ? "-" : sign ? "+" : "";
    for (const std::string& w : {grouped, whole}) {
      std::string text = prefix + w + (fraction.empty() ? "" : "," + fraction);
      if (static_cast<int>(text.size()) <= width) return text;
    }
  }
  return {};
}

QuoteBoard quoteBoard(const ServedQuotes& quotes, Fault fault, int layout) {
  QuoteBoard board;
  board.referenceDay = quotes.referenceDay;
  board.pageDay = quotes.latestDay;
  // Moves the dates and leaves the quotes alone. With a reference on Wednesday, day 1, the page
  // shows Monday, day 6, and the reference becomes Friday, day 3.
  if (fault == Fault::MONDAY) {
    board.pageDay = mondayAfter(quotes.referenceDay ? quotes.referenceDay : quotes.latestDay);
    board.referenceDay = static_cast<DayNumber>(board.pageDay - 3);
  }
  std::vector<BoardRow> indices, stocks;
  int turn = 0;
  for (const ServedQuote& q : quotes.stocks) {
    if (int index = indexLayout(q.name)) {
      indices.push_back({q.name, q.reference, q.latest, index});
      continue;
    }
    stocks.push_back({q.name, q.reference, q.latest, layoutFor(q.name, layout, turn++)});
  }
  if (fault == Fault::MISSING_QUOTE && !stocks.empty()) stocks.front().latest = 0;
  if (fault == Fault::UNKNOWN_STOCKS) {
    for (int k = 1; k <= UNKNOWN_STOCKS; ++k) {
      std::string name = "NOUVELLE VALEUR " + std::to_string(k);
      stocks.push_back({name, 10.0 * k, 10.0 * k + 0.5, layoutFor(name, layout, turn++)});
    }
  }
  if (fault == Fault::MANY_ROWS) {
    for (int k = 1; static_cast<int>(indices.size() + stocks.size()) < MANY_ROWS; ++k) {
      char name[32];
      std::snprintf(name, sizeof name, "VALEUR %04d", k);
      stocks.push_back({name, 100.0 + k % 97, 100.5 + k % 89, layoutFor(name, layout, turn++)});
    }
  }
  board.rows = std::move(indices);
  board.rows.insert(board.rows.end(), stocks.begin(), stocks.end());
  return board;
}

std::string quotePageName(int number) { return "COURS " + std::to_string(number); }

void addQuotePages(PageBook& book, const QuoteBoard& board) {
  // Rounded up: 18 rows make one page and 19 make two. No rows still make one, so that the menu's
  // choice has a page to lead to.
  int count = std::max<int>(1, static_cast<int>((board.rows.size() + QUOTE_ROWS_PER_PAGE - 1) / QUOTE_ROWS_PER_PAGE));
  for (int number = 1; number <= count; ++number) {
    VideotexWriter w;
    w.clearPage().cursorOff();
    w.at(1, 1).doubleWidth().text("COURS").normalSize();
    w.at(1, 30).text("page " + std::to_string(number) + "/" + std::to_string(count));
    if (number == 1) w.at(2, 1).text("Séance du ").text(asBytes(dayToText(board.pageDay)));
    w.at(3, 1).foreground(6).repeat('`', 40);
    auto first = static_cast<std::size_t>((number - 1) * QUOTE_ROWS_PER_PAGE);
    auto last = std::min(board.rows.size(), first + QUOTE_ROWS_PER_PAGE);
    for (std::size_t i = first; i < last; ++i) {
      w.at(FIRST_QUOTE_ROW + static_cast<int>(i - first), 1);
      if (board.rows[i].layout >= 5)
        indexRow(w, board.rows[i]);
      else
        stockRow(w, board.rows[i]);
    }
    w.at(23, 1).text(number < count ? "SUITE page suivante" : "Fin des cours");
    w.at(24, 1).text("SOMMAIRE menu").cursorOn();
    ServicePage page{w.bytes(), {}, number < count ? quotePageName(number + 1) : "",
                     number > 1 ? quotePageName(number - 1) : ""};
    book.pages[quotePageName(number)] = std::move(page);
  }
  book.pages[book.menu].choices[QUOTES_CHOICE] = quotePageName(1);
}

bool serviceBook(const FarEndOptions& options, PageBook& book, std::string* error) {
  book = defaultPageBook(options.account.title);
  // When both are set, quotes wins over continued. error may be null, and the reason is then
  // dropped.
  if (options.quotes.empty() && options.continued.empty()) return true;
  ServedQuotes quotes;
  std::string why;
  bool read = options.quotes.empty() ? continuedQuotes(options.continued, quotes, why)
                                     : readQuotesFile(options.quotes, quotes, why);
  if (!read) {
    if (error) *error = why;
    return false;
  }
  addQuotePages(book, quoteBoard(quotes, options.fault, options.layout));
  return true;
}

}  // namespace tv::sim
