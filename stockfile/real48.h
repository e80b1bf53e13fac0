#pragma once
// The PC's 6-byte real: byte 0 the exponent biased by 129 (0 = the value 0), bytes 1-5 a
// 39-bit fraction, least significant first, sign in the top bit of byte 5. Conversion is
// exact both ways: from double rounded to nearest, to double exactly.
#include <array>
#include <cstdint>

namespace tv {

struct Real48 {
  std::array<std::uint8_t, 6> bytes{};

  static Real48 fromDouble(double value);  // overflow saturates to the largest real
  double toDouble() const;
  static Real48 fromBytes(const std::uint8_t* six);
  bool operator==(const Real48&) const = default;
};

}  // namespace tv
