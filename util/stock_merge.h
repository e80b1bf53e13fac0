#pragma once
// A table of dated quotes merged into the open stock file through the store's update
// operations (shared by import and demo).
#include <optional>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "stockfile/store.h"

namespace tv::util {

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
// file's newest that the file does not hold is skipped with a warning (French text).
ErrorCode mergeTable(StockStore& store, QuoteTable table, std::vector<std::string>& warnings);

}  // namespace tv::util
