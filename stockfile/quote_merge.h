#pragma once
// The one way to write dated quotes into the open stock file: a table of quotes at dates,
// merged through the store's update operations.
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "platform/cp437.h"
#include "stockfile/store.h"

namespace tv {

// A cell of a table: a quote, or nothing (keep what is stored). Nothing is a NaN, so that a
// thousand stocks over a thousand dates take 8 MB rather than the 16 of an optional.
class QuoteCell {
 public:
  QuoteCell() = default;
  QuoteCell(std::nullopt_t) {}
  QuoteCell(double quote) : value_(quote) {}  // NOLINT: a quote is a cell
  explicit operator bool() const { return !std::isnan(value_); }
  bool has_value() const { return !std::isnan(value_); }
  double operator*() const { return value_; }
  double value_or(double otherwise) const { return has_value() ? value_ : otherwise; }

 private:
  double value_ = std::numeric_limits<double>::quiet_NaN();
};

struct QuoteTable {
  std::vector<Cp437String> names;  // 20 characters, upper case, blank-padded
  struct Row {
    DayNumber day = 0;
    std::vector<QuoteCell> cells;  // one per name; empty = keep what is stored, 0 = clear it
    int line = 0;
  };
  std::vector<Row> rows;
};

// Dates are added oldest first (the ring drops the oldest when full); a date older than the
// file's newest that the file does not hold has no place in the ring and is skipped (its day
// goes to `skipped`).
ErrorCode mergeQuotes(StockStore& store, QuoteTable table, std::vector<DayNumber>& skipped);

}  // namespace tv
