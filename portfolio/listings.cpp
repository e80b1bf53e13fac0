/*
 * Turns the portfolio's header and journal into fixed-width text lines for the list boxes and the
 * printer. Each line carries its entry number, and journal lines also a day and an order, so
 * callers can sort or act on them without parsing text. The columns are built by appending fields
 * of known width and padding up to each bar, so a changed width must be matched in the total line
 * and the print headers.
 */
#include "portfolio/listings.h"

#include <algorithm>

#include "stockfile/dates.h"
#include "stockfile/number_text.h"

namespace tv {

using namespace tv::literals;

namespace {

constexpr char BAR = '\xB3';  // │ in code page 437

// Blanks up to column `column` - 1 (1-based), so that what is appended starts at `column`;
// a line already past it is left as it is.
void padTo(Cp437String& line, std::size_t column) {
  // Padding a 30-character line to column 33 makes it 32 long, so the next character lands on 33.
  if (line.size() + 1 < column) line.resize(column - 1, ' ');
}

Cp437String fitted(Cp437View text, std::size_t width) {
  Cp437String out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

// `paid` must not be 0; both callers test it first. A gain of 50 on 200 paid gives 25%.
Cp437String percent(double gain, double paid) { return formatNumber(gain / paid * 100, 3, 0) + "%"_cp; }

}  // namespace

std::vector<ListingLine> valuationLines(const PortfolioHeader& header) {
  std::vector<ListingLine> lines;
  double totalNet = 0;
  double totalValue = 0;
  double totalGain = 0;
  // The overall percentage covers quoted stocks alone. Money paid for a stock without a quote
  // would otherwise count as a loss.
  double totalPaidQuoted = 0;
  double totalGainQuoted = 0;
  for (int k = 1; k <= MAX_PORTFOLIO_STOCKS; ++k) {
    const PortfolioStock& stock = header.stocks[static_cast<std::size_t>(k - 1)];
    if (stock.name.empty()) continue;
    Cp437String line = fitted(stock.name, 15);
    line += BAR;
    line += formatInteger(stock.shares, 6);
    const double net = stock.received - stock.paid;
    totalNet += net;
    line += formatNumber(net, 9, 0);
    line += ' ';
    padTo(line, 33);
    line += BAR;
    line += stock.quoteDate == 0 ? Cp437String(8, ' ') : dayToText(stock.quoteDate);
    const bool quoted = stock.lastQuote != 0;
    line += quoted ? formatNumber(stock.lastQuote, 9, 2) : "     ?   "_cp;
    line += ' ';
    // Without a quote this is 0, so the stock adds nothing to the total value.
    const double value = stock.shares * stock.lastQuote;
    totalValue += value;
    line += quoted ? formatNumber(value, 8, 0) : "    ?   "_cp;
    padTo(line, 60);
    line += BAR;
    if (quoted) {
      // With 1000 paid, 50 received and a value of 1200, net is -950 and the gain 250, shown as
      // 25% of what was paid.
      const double gain = value + net;
      line += formatNumber(gain, 8, 0);
      totalGain += gain;
      line += ' ';
      line += stock.paid != 0 ? percent(gain, stock.paid) : Cp437String(5, ' ');
      totalPaidQuoted += stock.paid;
      totalGainQuoted += gain;
    }
    padTo(line, VALUATION_LINE_WIDTH + 1);
    lines.push_back({std::move(line), k});
  }
  // Lines start with the name, so this sorts by name; identical lines keep entry order. The blank
  // and total lines are added afterwards to stay last.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const ListingLine& a, const ListingLine& b) { return a.text < b.text; });

  Cp437String blank(VALUATION_LINE_WIDTH, ' ');
  // Indexes 32 and 59 are columns 33 and 60, where the stock lines have their bars.
  blank[32] = BAR;
  blank[59] = BAR;
  lines.push_back({blank, 0});
  Cp437String total = "                 Total"_cp;
  total += formatNumber(totalNet, 9, 0);
  total += ' ';
  total += BAR;
  // These 17 blanks and a 9-wide value end at column 59, like the date, quote and value of a stock
  // line.
  total += Cp437String(17, ' ');
  total += formatNumber(totalValue, 9, 0);
  total += BAR;
  total += formatNumber(totalGain, 8, 0);
  if (totalPaidQuoted != 0) total += " "_cp + percent(totalGainQuoted, totalPaidQuoted);
  lines.push_back({std::move(total), 0});
  return lines;
}

ListingLine journalLine(const PortfolioHeader& header, const JournalRecord& record) {
  // record.stock must be from 1 to MAX_PORTFOLIO_STOCKS; journalLines filters out other values
  // before calling.
  const PortfolioStock& stock = header.stocks[static_cast<std::size_t>(record.stock - 1)];
  Cp437String line = fitted(stock.name, 18);
  line += BAR;
  line += dayToText(record.date);
  line += BAR;
  switch (record.kind) {
    case OperationKind::PURCHASE:
      line += formatInteger(record.shares, 5);
      // Zero shares give no unit price, which also avoids dividing by zero.
      if (record.shares != 0) {
        const double unit = record.amount / record.shares;
        // From 10000 on the decimals are dropped: 10000.00 would fill all 8 columns and touch the
        // number before it.
        line += formatNumber(unit, 8, unit < 10000 ? 2 : 0);
      }
      line += formatNumber(record.amount, 7, 0);
      break;
    case OperationKind::SALE:
      padTo(line, 49);
      line += BAR;
      line += formatInteger(record.shares, 5);
      line += formatNumber(record.amount, 7, 0);
      break;
    case OperationKind::DIVIDEND:
      padTo(line, 49);
      line += BAR;
      padTo(line, 62);
      line += BAR;
      line += formatNumber(record.amount, 7, 0);
      break;
  }
  if (record.kind == OperationKind::PURCHASE) {
    padTo(line, 49);
    line += BAR;
  }
  // Purchases and sales share this closing bar; a dividend has already drawn its own at column 62.
  if (record.kind != OperationKind::DIVIDEND) {
    padTo(line, 62);
    line += BAR;
  }
  padTo(line, JOURNAL_LINE_WIDTH + 1);
  return {std::move(line), record.stock, record.date, 0};
}

std::vector<ListingLine> journalLines(const PortfolioHeader& header, std::span<const JournalRecord> chronological) {
  std::vector<ListingLine> lines;
  int order = 0;
  for (const JournalRecord& record : chronological) {
    // Counted before the filter, so skipped records leave gaps. That is harmless, as the order is
    // only compared.
    ++order;
    if (record.stock == 0 || record.stock > MAX_PORTFOLIO_STOCKS) continue;
    ListingLine line = journalLine(header, record);
    line.order = order;
    lines.push_back(std::move(line));
  }
  sortJournalByDate(lines);
  return lines;
}

void sortJournalByDate(std::vector<ListingLine>& lines) {
  std::sort(lines.begin(), lines.end(), [](const ListingLine& a, const ListingLine& b) {
    // The order differs for each record, so operations of one day keep their journal sequence even
    // though std::sort is not stable.
    return a.day != b.day ? a.day < b.day : a.order < b.order;
  });
}

void sortJournalByName(std::vector<ListingLine>& lines) {
  std::sort(lines.begin(), lines.end(), [](const ListingLine& a, const ListingLine& b) {
    // The first 18 characters are the name column. Stocks whose names agree that far are mixed
    // together by date.
    const int byName = Cp437View(a.text).substr(0, 18).compare(Cp437View(b.text).substr(0, 18));
    if (byName != 0) return byName < 0;
    return a.day != b.day ? a.day < b.day : a.order < b.order;
  });
}

Cp437String valuationPrintTitle(Cp437View shortName) { return "Portefeuille : "_cp + Cp437String(shortName); }

Cp437String valuationPrintHeader() {
  return fromUtf8("                                │   Valeur en bourse      │\r\n"
                  "            Nom     │ Nb     Coût-net│  Date     Cours   Total │   Gain ");
}

Cp437String journalPrintTitle(Cp437View shortName) {
  return fromUtf8("Journal des opérations du portefeuille : ") + Cp437String(shortName) + "\r\n"_cp;
}

Cp437String journalPrintHeader() {
  return fromUtf8("      Nom         │  Date  │        Achat       │   Vente    │Dividende\r\n"
                  "                       │        │  Nb  Unitaire Total│  Nb     FF │    FF");
}

}  // namespace tv
