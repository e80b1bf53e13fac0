// Numbers in the PC program's fixed notation. The C library rounds exact ties to even; the
// PC program rounds them away from zero, so ties are found and pushed outwards here.
//
// Nearly every number written is a quote or a small result with a few decimals: those are
// scaled to an integer count of the last decimal and written digit by digit, the tie settled
// exactly from the rounding error of the product. Anything larger keeps the long way through
// to_chars, which is exact at any size but prints the number twice.
#include "stockfile/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace tv {

namespace {

Cp437String padLeft(std::string text, int width) {
  if (width > 0 && static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), ' ');
  return asCp437(text);
}

std::string printFixed(double magnitude, int decimals) {
  // to_chars, not printf: the terminal's locale may have set a decimal comma.
  char buffer[400];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed,
                              decimals);
  return std::string(buffer, result.ptr);
}

// True when magnitude lies exactly halfway between two numbers of `decimals` decimals. Such a
// value has exactly decimals + 1 decimals, the last a 5; any double that shows a 5 there and
// nothing but zeros in the next 24 places is an exact tie (closer ones are too small to have
// that 5 at all).
bool isExactTie(double magnitude, int decimals) {
  std::string wide = printFixed(magnitude, decimals + 25);
  std::size_t point = wide.find('.');
  std::size_t tieDigit = point + 1 + decimals;
  if (wide[tieDigit] != '5') return false;
  return wide.find_first_not_of('0', tieDigit + 1) == std::string::npos;
}

constexpr int QUICK_DECIMALS = 15;
constexpr double POWERS_OF_TEN[QUICK_DECIMALS + 1] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
// Below it the scaled value's whole part plus one half is still a double, and the integer
// fits in 64 bits with room to spare.
constexpr double QUICK_LIMIT = 0x1p52;

// The magnitude as a count of 10^-decimals, ties away from zero; false when it is too large
// (or has too many decimals) to be settled this way.
bool scaleQuickly(double magnitude, int decimals, std::uint64_t& scaled) {
  if (decimals > QUICK_DECIMALS) return false;
  const double power = POWERS_OF_TEN[decimals];  // exact up to 10^22
  const double product = magnitude * power;
  if (!(product < QUICK_LIMIT)) return false;
  // magnitude × power is product + error exactly; the error is inexact only in the
  // subnormals, where the product is far below one half and cannot be near a tie.
  const double error = std::fma(magnitude, power, -product);
  const double whole = std::floor(product);
  // Exact below 2^52: both terms are multiples of the product's last bit and less than one
  // apart (under 1, Sterbenz from 0.25 up; below that its sign is all that counts).
  const double fromHalf = product - (whole + 0.5);
  // The true product lies above whole - 1/2 and below whole + 1, so its rounding is the sign
  // of fromHalf + error, and that sum is exactly 0 only on an exact tie, which goes up.
  scaled = static_cast<std::uint64_t>(whole) + (fromHalf + error >= 0 ? 1 : 0);
  return true;
}

Cp437String writeScaled(std::uint64_t scaled, int decimals, bool negative, int width) {
  char buffer[32];
  char* end = buffer + sizeof buffer;
  char* begin = end;
  for (int i = 0; i < decimals; ++i, scaled /= 10) *--begin = static_cast<char>('0' + scaled % 10);
  if (decimals > 0) *--begin = '.';
  do {
    *--begin = static_cast<char>('0' + scaled % 10);
    scaled /= 10;
  } while (scaled != 0);
  if (negative) *--begin = '-';
  std::size_t length = static_cast<std::size_t>(end - begin);
  if (width <= 0 || length >= static_cast<std::size_t>(width)) return Cp437String(begin, length);
  Cp437String text(static_cast<std::size_t>(width) - length, ' ');
  text.append(begin, length);
  return text;
}

std::string trimBlanks(Cp437View text) {
  std::size_t begin = text.find_first_not_of(' ');
  if (begin == Cp437View::npos) return {};
  std::size_t end = text.find_last_not_of(' ');
  return asBytes(text.substr(begin, end - begin + 1));
}

}  // namespace

Cp437String formatNumber(double value, int width, int decimals) {
  if (!std::isfinite(value)) value = 0;
  if (decimals < 0) decimals = 0;
  if (decimals > 30) decimals = 30;
  bool negative = std::signbit(value);
  double magnitude = std::fabs(value);
  // -0.001 at 2 decimals is 0.00: no sign on a zero.
  if (std::uint64_t scaled = 0; scaleQuickly(magnitude, decimals, scaled))
    return writeScaled(scaled, decimals, negative && scaled != 0, width);
  std::string digits = printFixed(magnitude, decimals);
  if (isExactTie(magnitude, decimals)) {
    // The library went to the even neighbour; take the one further from zero. From 2^52
    // units of the last decimal up, half a step is below the last bit and such a tie stays
    // even; no quote comes near that.
    double step = std::pow(10.0, -decimals);
    std::string below = printFixed(magnitude - step / 2, decimals);
    if (digits == below) digits = printFixed(magnitude + step / 2, decimals);
  }
  if (negative && digits.find_first_not_of("0.") != std::string::npos) digits.insert(0, 1, '-');
  return padLeft(digits, width);
}

Cp437String formatInteger(long value, int width) { return padLeft(std::to_string(value), width); }

std::optional<double> parseNumber(Cp437View text) {
  std::string t = trimBlanks(text);
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t digits = 0;
  bool integerNonZero = false;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++digits) integerNonZero |= t[i] != '0';
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  bool negativeExponent = false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negativeExponent = t[i++] == '-';
    std::size_t exponentDigits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++exponentDigits;
    if (exponentDigits == 0) return std::nullopt;
  }
  if (i != t.size()) return std::nullopt;
  // from_chars ignores the locale; a leading '+' is the one thing it does not take.
  std::size_t start = t[0] == '+' ? 1 : 0;
  double value = 0;
  auto result = std::from_chars(t.data() + start, t.data() + t.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    // Too small underflows to 0 as on the PC; too large is not a number it can hold.
    if (negativeExponent || !integerNonZero) return 0.0;
    return std::nullopt;
  }
  if (result.ec != std::errc() || result.ptr != t.data() + t.size()) return std::nullopt;
  return value;
}

std::optional<long> parseInteger(Cp437View text) {
  std::string t = trimBlanks(text);
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  if (i == t.size()) return std::nullopt;
  for (std::size_t j = i; j < t.size(); ++j)
    if (t[j] < '0' || t[j] > '9') return std::nullopt;
  std::size_t start = t[0] == '+' ? 1 : 0;
  long value = 0;
  auto result = std::from_chars(t.data() + start, t.data() + t.size(), value);
  if (result.ec != std::errc() || result.ptr != t.data() + t.size()) return std::nullopt;
  return value;
}

}  // namespace tv
