#pragma once
// The CSV that import reads: a "date" column (JJ/MM/AA or YYYY-MM-DD), then one column per
// stock; an empty cell keeps what is stored, a 0 clears it.
#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "stockfile/dates.h"
#include "stockfile/quote_merge.h"

namespace tv::util {

// Trailing blanks cut.
Cp437String trimmed(Cp437View name);
// A stock name as the store keys it: upper case, 20 characters, blank-padded.
Cp437String stockKey(const std::string& utf8Name);

// A date as the tool reads it, in a CSV cell or on its command line: JJ/MM/AA (1986-2085) or
// YYYY-MM-DD, a day that exists; 0 otherwise.
DayNumber readDate(std::string_view text);

// Builds the table from CSV text; an empty string, or the French message of the first fault.
std::string tableFromCsv(const std::string& text, QuoteTable& table);

}  // namespace tv::util
