#pragma once
// The one way to write dated quotes into the open stock file: a table of quotes at dates,
// merged through the store's update operations.
#include <optional>
#include <vector>

#include "platform/cp437.h"
#include "stockfile/store.h"

namespace tv {

struct QuoteTable {
  std::vector<Cp437String> names;  // 20 characters, upper case, blank-padded
  struct Row {
    DayNumber day = 0;
    std::vector<std::optional<double>> cells;  // one per name; empty = keep what is stored, 0 = clear it
    int line = 0;
  };
  std::vector<Row> rows;
};

// Dates are added oldest first (the ring drops the oldest when full); a date older than the
// file's newest that the file does not hold has no place in the ring and is skipped (its day
// goes to `skipped`).
ErrorCode mergeQuotes(StockStore& store, QuoteTable table, std::vector<DayNumber>& skipped);

}  // namespace tv
