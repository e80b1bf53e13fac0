#pragma once
// Numbers as the program writes and reads them: right-aligned in a width with a fixed
// number of decimals and "." as the point (as Pascal's Str(x:w:d) and Val).
#include <optional>

#include "platform/cp437.h"

namespace tv {

// A text longer than width is not cut.
Cp437String formatNumber(double value, int width, int decimals);
Cp437String formatInteger(long value, int width);
// Leading and trailing blanks allowed; nothing when the text is not a number.
std::optional<double> parseNumber(Cp437View text);
std::optional<long> parseInteger(Cp437View text);

}  // namespace tv
