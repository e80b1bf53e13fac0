#pragma once
// One received quote line, as the page parser builds it and the storing of a reception reads
// it: the 45-character text the reception list shows, and the two quotes as numbers. The
// quotes are stored from the numbers, never read back from the text: a quote of 100000.00 or
// more (or a variation of 1000 % or more) no longer fits its field, and the text then grows.
#include <cstddef>

#include "platform/cp437.h"

namespace tv {

inline constexpr int MAX_RECEIVED_LINES = 1000;
inline constexpr std::size_t RECEIVED_LINE_LENGTH = 45;

struct ReceivedLine {
  // Name 1-20, reference quote 21-28, latest quote 31-38, variation 40-45.
  Cp437String text;
  double reference = 0;  // the trading date's quote; 0 = none
  double latest = 0;     // the page date's quote; 0 = none
  Cp437View name() const { return Cp437View(text).substr(0, 20); }
};

// The line's text: "     ?  " for a missing quote, six blanks for the variation when either
// quote is missing.
Cp437String receivedLineText(Cp437View name, double reference, double latest);

}  // namespace tv
