#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "stockfile/real48.h"

namespace tv {
namespace {

using Bytes = std::array<std::uint8_t, 6>;

struct KnownReal {
  double value;
  Bytes bytes;
};

TEST(Real48, KnownBytePatterns) {
  const KnownReal cases[] = {
      {0.0, {0, 0, 0, 0, 0, 0}},
      {1.0, {0x81, 0, 0, 0, 0, 0}},
      {0.5, {0x80, 0, 0, 0, 0, 0}},
      {-1.0, {0x81, 0, 0, 0, 0, 0x80}},
      {2.0, {0x82, 0, 0, 0, 0, 0}},
      {3.0, {0x82, 0, 0, 0, 0, 0x40}},
      {100.0, {0x87, 0, 0, 0, 0, 0x48}},
      {-655350.0, {0x94, 0, 0, 0x60, 0xFF, 0x9F}},
      // 0.01 = 1.28 * 2^-7: fraction 0.28 * 2^39 = 153931627888.64, rounded up to ...889
      {0.01, {0x7A, 0x71, 0x3D, 0x0A, 0xD7, 0x23}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Real48::fromDouble(c.value).bytes, c.bytes) << c.value;
    if (c.value != 0.01) {
      EXPECT_EQ(Real48::fromBytes(c.bytes.data()).toDouble(), c.value);
    }
  }
  // 0.01 read back is the nearest 40-bit value, not the double 0.01.
  double back = Real48::fromBytes(cases[8].bytes.data()).toDouble();
  EXPECT_NE(back, 0.01);
  EXPECT_NEAR(back, 0.01, 0.01 * std::ldexp(1.0, -40));
}

TEST(Real48, ExponentZeroIsZeroWhateverTheFraction) {
  Bytes b = {0, 0xFF, 0x12, 0x34, 0x56, 0xFF};
  EXPECT_EQ(Real48::fromBytes(b.data()).toDouble(), 0.0);
}

TEST(Real48, RoundsToNearestEvenWithCarry) {
  const double ulp = std::ldexp(1.0, -39);  // of values in [1, 2)
  // Halfway between 1 and 1 + ulp: ties to the even fraction 0.
  EXPECT_EQ(Real48::fromDouble(1.0 + ulp / 2).toDouble(), 1.0);
  // Halfway between 1 + ulp and 1 + 2 ulp: ties to 1 + 2 ulp.
  EXPECT_EQ(Real48::fromDouble(1.0 + 1.5 * ulp).toDouble(), 1.0 + 2 * ulp);
  EXPECT_EQ(Real48::fromDouble(1.0 + 0.75 * ulp).toDouble(), 1.0 + ulp);
  // Just below 2: the fraction carries into the exponent.
  Real48 carried = Real48::fromDouble(2.0 - ulp / 4);
  EXPECT_EQ(carried.bytes, (Bytes{0x82, 0, 0, 0, 0, 0}));
}

TEST(Real48, SaturatesAndUnderflows) {
  const Bytes largest = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
  EXPECT_EQ(Real48::fromDouble(1e300).bytes, largest);
  EXPECT_EQ(Real48::fromDouble(std::numeric_limits<double>::infinity()).bytes, largest);
  Bytes negativeLargest = largest;
  negativeLargest[5] = 0xFF;
  EXPECT_EQ(Real48::fromDouble(-1e300).bytes, negativeLargest);
  double top = Real48::fromBytes(largest.data()).toDouble();
  EXPECT_NEAR(top, 1.7014118346e38, 1e29);
  EXPECT_EQ(Real48::fromDouble(top).bytes, largest);

  const double smallest = std::ldexp(1.0, -128);  // exponent byte 1
  EXPECT_EQ(Real48::fromDouble(smallest).bytes, (Bytes{1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Real48::fromDouble(smallest / 4).bytes, (Bytes{}));
  EXPECT_EQ(Real48::fromDouble(1e-300).bytes, (Bytes{}));
  EXPECT_EQ(Real48::fromDouble(std::nan("")).bytes, (Bytes{}));
}

TEST(Real48, RoundTripProperty) {
  std::mt19937_64 random(48);
  std::uniform_int_distribution<std::uint64_t> bits;
  std::uniform_real_distribution<double> quotes(0, 700000);
  for (int i = 0; i < 200000; ++i) {
    // Every real's bytes survive a trip through double.
    Bytes b;
    std::uint64_t r = bits(random);
    std::memcpy(b.data(), &r, 6);
    if (b[0] == 0) b = {};
    Real48 real = Real48::fromBytes(b.data());
    ASSERT_EQ(Real48::fromDouble(real.toDouble()), real);
    // A double comes back as its nearest real: within half a unit of the 39-bit fraction.
    double q = (i % 2 ? 1 : -1) * quotes(random);
    double back = Real48::fromDouble(q).toDouble();
    int e = 0;
    std::frexp(q, &e);
    ASSERT_LE(std::fabs(back - q), std::ldexp(1.0, e - 41)) << q;
  }
}

}  // namespace
}  // namespace tv
