// The 6-byte real against double: a double holds every 6-byte real exactly (40 significant
// bits, exponents -128..126), so only the way in rounds: to nearest, ties to even, on the
// 39-bit fraction, a carry out of the fraction bumping the exponent.
#include "stockfile/real48.h"

#include <cmath>
#include <cstring>

namespace tv {

namespace {
constexpr int BIAS = 129;
constexpr int FRACTION_BITS = 39;
constexpr std::uint64_t FRACTION_MASK = (std::uint64_t{1} << FRACTION_BITS) - 1;

Real48 pack(int exponent, std::uint64_t fraction, bool negative) {
  Real48 r;
  r.bytes[0] = static_cast<std::uint8_t>(exponent);
  for (int i = 0; i < 5; ++i) r.bytes[1 + i] = static_cast<std::uint8_t>(fraction >> (8 * i));
  if (negative) r.bytes[5] |= 0x80;
  return r;
}
}  // namespace

Real48 Real48::fromDouble(double value) {
  if (value == 0 || std::isnan(value)) return Real48{};
  bool negative = std::signbit(value);
  double magnitude = std::fabs(value);
  if (std::isinf(magnitude)) return pack(255, FRACTION_MASK, negative);
  int e = 0;
  double m = std::frexp(magnitude, &e);  // magnitude = m * 2^e, m in [0.5, 1)
  // m * 2^40 is exact; nearbyint rounds it to nearest even in the default mode.
  auto significand = static_cast<std::uint64_t>(std::nearbyint(std::ldexp(m, FRACTION_BITS + 1)));
  int exponent = e + BIAS - 1;
  if (significand == (std::uint64_t{1} << (FRACTION_BITS + 1))) {
    significand >>= 1;
    ++exponent;
  }
  if (exponent > 255) return pack(255, FRACTION_MASK, negative);
  if (exponent < 1) return Real48{};  // below the smallest real
  return pack(exponent, significand & FRACTION_MASK, negative);
}

double Real48::toDouble() const {
  if (bytes[0] == 0) return 0;
  std::uint64_t fraction = 0;
  for (int i = 0; i < 5; ++i) fraction |= std::uint64_t{bytes[1 + i]} << (8 * i);
  fraction &= FRACTION_MASK;
  double magnitude = std::ldexp(static_cast<double>(fraction | (std::uint64_t{1} << FRACTION_BITS)),
                                bytes[0] - BIAS - FRACTION_BITS);
  return (bytes[5] & 0x80) ? -magnitude : magnitude;
}

Real48 Real48::fromBytes(const std::uint8_t* six) {
  Real48 r;
  std::memcpy(r.bytes.data(), six, 6);
  return r;
}

}  // namespace tv
