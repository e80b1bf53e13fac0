#pragma once
// The two listings of a portfolio, as lines of text: the valuation ("Lire le portefeuille":
// one line per held stock in name order, a blank line and the total line) and the journal of
// operations (one line per shown operation, by date or by name). Each line keeps the entry it
// stands for and the day it is dated, so that a command acts on the entry of the line chosen
// and sorts by the day rather than by the text of the date.
//
// Numbers wider than their columns widen the line, as the program's number writing does: the
// columns after them move right.
#include <span>
#include <vector>

#include "platform/cp437.h"
#include "portfolio/portfolio_file.h"

namespace tv {

inline constexpr std::size_t VALUATION_LINE_WIDTH = 75;
inline constexpr std::size_t JOURNAL_LINE_WIDTH = 72;

struct ListingLine {
  Cp437String text;
  int entry = 0;       // the PortfolioStock entry, 0 for the blank and total lines
  DayNumber day = 0;   // journal lines: the operation's date
  int order = 0;       // journal lines: the position in chronological order
};

// The stock lines sorted by text, then the blank line and the total line.
std::vector<ListingLine> valuationLines(const PortfolioHeader& header);
// A line of the journal for a record whose stock is held (not 0).
ListingLine journalLine(const PortfolioHeader& header, const JournalRecord& record);
// The shown records (stock not 0) of a chronological journal, sorted by date.
std::vector<ListingLine> journalLines(const PortfolioHeader& header, std::span<const JournalRecord> chronological);
void sortJournalByDate(std::vector<ListingLine>& lines);
// By the name's 18 columns, a name's operations by date.
void sortJournalByName(std::vector<ListingLine>& lines);

// What the printed listings have over their lines.
Cp437String valuationPrintTitle(Cp437View shortName);
Cp437String valuationPrintHeader();
Cp437String journalPrintTitle(Cp437View shortName);
Cp437String journalPrintHeader();

}  // namespace tv
