#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "stockfile/number_text.h"
#include "tests/stockfile/cp437_print.h"

namespace tv {
namespace {

struct FormatCase {
  double value;
  int width;
  int decimals;
  const char* text;
};

TEST(NumberText, FormatsLikeStr) {
  const FormatCase cases[] = {
      {12.5, 9, 2, "    12.50"},   {-12.5, 9, 2, "   -12.50"},  {0, 9, 2, "     0.00"},
      {199.99, 9, 2, "   199.99"}, {655350, 9, 2, "655350.00"}, {1234567.891, 9, 2, "1234567.89"},
      {7, 0, 0, "7"},              {7.5, 3, 0, "  8"},          {-7.5, 3, 0, " -8"},
      {0.125, 6, 2, "  0.13"},     {-0.125, 6, 2, " -0.13"},    {2.5, 1, 0, "3"},
      {3.5, 1, 0, "4"},            {0.0625, 0, 3, "0.063"},     {-0.001, 6, 2, "  0.00"},
      {1e20, 0, 0, "100000000000000000000"},                    {123.456, 8, 1, "   123.5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatNumber(c.value, c.width, c.decimals), Cp437String(c.text))
        << c.value << ":" << c.width << ":" << c.decimals;
  }
  EXPECT_EQ(formatInteger(42, 5), Cp437String("   42"));
  EXPECT_EQ(formatInteger(-42, 0), Cp437String("-42"));
}

// formatNumber as it was before the quick path, kept unchanged as the reference the quick path
// must match byte for byte: every value printed by to_chars, ties found with 25 more digits.
namespace reference {

std::string printFixed(double magnitude, int decimals) {
  char buffer[400];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed,
                              decimals);
  return std::string(buffer, result.ptr);
}

bool isExactTie(double magnitude, int decimals) {
  std::string wide = printFixed(magnitude, decimals + 25);
  std::size_t point = wide.find('.');
  std::size_t tieDigit = point + 1 + decimals;
  if (wide[tieDigit] != '5') return false;
  return wide.find_first_not_of('0', tieDigit + 1) == std::string::npos;
}

Cp437String formatNumber(double value, int width, int decimals) {
  if (!std::isfinite(value)) value = 0;
  if (decimals < 0) decimals = 0;
  if (decimals > 30) decimals = 30;
  bool negative = std::signbit(value);
  double magnitude = std::fabs(value);
  std::string digits = printFixed(magnitude, decimals);
  if (isExactTie(magnitude, decimals)) {
    double step = std::pow(10.0, -decimals);
    std::string below = printFixed(magnitude - step / 2, decimals);
    if (digits == below) digits = printFixed(magnitude + step / 2, decimals);
  }
  if (negative && digits.find_first_not_of("0.") != std::string::npos) digits.insert(0, 1, '-');
  if (width > 0 && static_cast<int>(digits.size()) < width)
    digits.insert(0, width - digits.size(), ' ');
  return asCp437(digits);
}

}  // namespace reference

// Counts mismatches against the reference and shows the first few, the value in hex so that
// it can be pasted back exactly.
class Differential {
 public:
  void check(double value, int width, int decimals) {
    ++checked_;
    Cp437String got = formatNumber(value, width, decimals);
    Cp437String want = reference::formatNumber(value, width, decimals);
    if (got == want) return;
    if (++failures_ <= 10)
      ADD_FAILURE() << std::hexfloat << value << std::defaultfloat << " (" << value << ") :" << width
                    << ":" << decimals << " wrote \"" << toUtf8(got) << "\" instead of \""
                    << toUtf8(want) << "\"";
  }
  ~Differential() { EXPECT_EQ(failures_, 0) << "of " << checked_ << " values"; }

 private:
  long checked_ = 0;
  long failures_ = 0;
};

// Where rounding is hard: exact binary ties, decimal literals just below or above a tie, the
// edge of the quick range, carries into a new digit, signs on values that round to zero.
TEST(NumberText, RoundsHardCasesAsStr) {
  const FormatCase cases[] = {
      {0.5, 0, 0, "1"},
      {1.5, 0, 0, "2"},
      {-0.5, 0, 0, "-1"},
      {0.375, 0, 2, "0.38"},
      {0.625, 0, 2, "0.63"},
      {2.675, 0, 2, "2.67"},  // 2.67499999... as a double
      {1.005, 0, 2, "1.00"},
      {1.015, 0, 2, "1.01"},
      {0.045, 0, 2, "0.04"},
      {1.45, 0, 1, "1.4"},
      {0.35, 0, 1, "0.3"},
      {0.005, 0, 2, "0.01"},  // 0.005000000000000000104
      {-0.005, 0, 2, "-0.01"},
      {-0.0049, 0, 2, "0.00"},
      {-0.0, 5, 2, " 0.00"},
      {-0.4, 0, 0, "0"},
      {9.5, 0, 0, "10"},
      {99.995, 0, 2, "100.00"},  // above the tie as a double
      {999.9995, 0, 3, "1000.000"},
      {0x1p-10, 0, 9, "0.000976563"},
      {0x1p-13, 0, 12, "0.000122070313"},
      {-0x1p-13, 0, 12, "-0.000122070313"},
      {0x1p-40, 0, 12, "0.000000000001"},
      {0x1p-50, 0, 15, "0.000000000000001"},
      {5e-324, 0, 12, "0.000000000000"},
      {0.1, 0, 15, "0.100000000000000"},
      {0.1, 0, 16, "0.1000000000000000"},
      {1e15 + 0.5, 0, 0, "1000000000000001"},
      {1e15 + 0.5, 0, 1, "1000000000000000.5"},
      {-(1e15 + 0.5), 0, 0, "-1000000000000001"},
      {0x1p52 - 0.5, 0, 0, "4503599627370496"},
      {0x1p52 - 1.5, 0, 0, "4503599627370495"},
      {0x1p52 + 1, 0, 0, "4503599627370497"},
      {0x1p51 + 0.5, 0, 0, "2251799813685249"},
      {0x1p51 + 0.5, 0, 1, "2251799813685248.5"},
      {0x1p53 + 2, 0, 0, "9007199254740994"},
      {4503599627.3704955, 0, 6, "4503599627.370496"},
      {655350, 0, 2, "655350.00"},
      {65535 * 0.01, 0, 2, "655.35"},
      {65535 * 0.1, 0, 1, "6553.5"},
      {1e22, 0, 2, "10000000000000000000000.00"},
      {-1.7976931348623157e308, 0, 0,
       "-17976931348623157081452742373170435679807056752584499659891747680315726078002853876058955"
       "86327668781715404589535143824642343213268894641827684675467035375169860499105765512820762"
       "45490090389328944075868508455133942304583236903222948165808559332123348274797826204144723"
       "168738177180919299881250404026184124858368"},
      {1e-300, 0, 30, "0.000000000000000000000000000000"},
      {12.5, 0, -3, "13"},
      {12.5, 0, 40, "12.500000000000000000000000000000"},
      {std::nan(""), 6, 2, "  0.00"},
      {-INFINITY, 0, 1, "0.0"},
      {-3.25, 8, 1, "    -3.3"},
      {-3.25, 4, 1, "-3.3"},
      {-3.25, 2, 1, "-3.3"},
      {-3.25, -5, 1, "-3.3"},
      {123456.785, 12, 2, "   123456.79"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatNumber(c.value, c.width, c.decimals), Cp437String(c.text))
        << std::hexfloat << c.value << ":" << c.width << ":" << c.decimals;
  }
}

// The table's values and a few neighbours at every common number of decimals and in every
// width, against the reference.
TEST(NumberText, AgreesWithTheLongWayAroundHardValues) {
  const double values[] = {0.5,     0.125,  2.675,       1.005,          0.005,  655350,
                           655.35,  6553.5, 1e15 + 0.5,  0x1p52 - 0.5,   0x1p52, 0x1p-13,
                           99.995,  9.5,    1234567.891, 0.1,            1e-7,   4503599627.3704955,
                           199.99,  0.01,   1e16,        0x1p52 / 1e12,  3.5e-6, 0x1p53 / 1e15};
  Differential differential;
  for (double v : values) {
    for (double near : {v, std::nextafter(v, 0.0), std::nextafter(v, INFINITY)}) {
      for (int decimals = 0; decimals <= 16; ++decimals) {
        for (int width : {0, 1, 6, 12, 25}) {
          differential.check(near, width, decimals);
          differential.check(-near, width, decimals);
        }
      }
    }
  }
}

// Every quote a stock file can hold: a 16-bit count of 0.01, 0.1, 1 or 10, as the store
// multiplies it out and as a typed number parses, at each of the decimals a quote is shown with.
TEST(NumberText, AgreesWithTheLongWayOnEveryStoredQuote) {
  constexpr double UNITS[] = {0.01, 0.1, 1, 10};
  constexpr double SCALES[] = {100, 10, 1, 0.1};
  Differential differential;
  for (int u = 0; u < 4; ++u) {
    for (int k = 1; k <= 65535; ++k) {
      double stored = k * UNITS[u];
      double typed = k / SCALES[u];
      for (int decimals = 0; decimals <= 2; ++decimals) {
        differential.check(stored, 0, decimals);
        if (typed != stored) differential.check(typed, 0, decimals);
      }
    }
  }
}

// Random doubles over the quick range and past it, and random exact ties, which a random
// double almost never is.
TEST(NumberText, AgreesWithTheLongWayOnRandomValues) {
  std::mt19937_64 random(20240607);
  std::uniform_int_distribution<int> decimalsOf(0, 16);
  std::uniform_int_distribution<int> exponentOf(-60, 60);
  std::uniform_int_distribution<std::uint64_t> mantissaOf(0, (std::uint64_t{1} << 52) - 1);
  Differential differential;
  for (int i = 0; i < 1'000'000; ++i) {
    std::uint64_t bits = (static_cast<std::uint64_t>(1023 + exponentOf(random)) << 52) |
                         mantissaOf(random) | (random() & 1 ? std::uint64_t{1} << 63 : 0);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    differential.check(value, 0, decimalsOf(random));
  }
  // n / 2^k with n odd has exactly k decimals, the last a 5: a tie at k - 1 decimals.
  std::uniform_int_distribution<int> shiftOf(1, 16);
  for (int i = 0; i < 1'000'000; ++i) {
    int k = shiftOf(random);
    std::uint64_t n = (random() >> (12 + random() % 40)) | 1;
    double value = std::ldexp(static_cast<double>(n), -k);
    differential.check(random() & 1 ? -value : value, 0, k - 1);
    differential.check(value, 0, k);
  }
  // Values typed with a few decimals: the double nearest a decimal, just off its ties.
  std::uniform_int_distribution<std::int64_t> countOf(0, 100'000'000'000);
  std::uniform_int_distribution<int> typedDecimalsOf(1, 6);
  for (int i = 0; i < 500'000; ++i) {
    int typed = typedDecimalsOf(random);
    double value = static_cast<double>(countOf(random)) / std::pow(10.0, typed);
    differential.check(value, 0, typed - 1);
    differential.check(value, 0, typed);
  }
}

TEST(NumberText, ParsesWithThePointOnly) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  const Case cases[] = {
      {"12.5", 12.5}, {"  12.50  ", 12.5}, {"-3", -3.0}, {"+3", 3.0}, {".5", 0.5},
      {"1e3", 1000.0}, {"1E-2", 0.01}, {"1e-400", 0.0}, {"12,5", std::nullopt},
      {"", std::nullopt}, {"   ", std::nullopt}, {"abc", std::nullopt}, {"1.2.3", std::nullopt},
      {"1e", std::nullopt}, {"1e999", std::nullopt}, {"inf", std::nullopt}, {"0x10", std::nullopt},
      {"1 2", std::nullopt}, {"-", std::nullopt}, {".", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseNumber(c.text), c.value) << '"' << c.text << '"';
  EXPECT_EQ(parseInteger(" 250 "), 250);
  EXPECT_EQ(parseInteger("-7"), -7);
  EXPECT_EQ(parseInteger("7.0"), std::nullopt);
  EXPECT_EQ(parseInteger("99999999999999999999"), std::nullopt);
}

TEST(NumberText, IgnoresADecimalCommaLocale) {
  // The terminal back end sets the user's locale; numbers keep their point.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  std::string saved = old ? old : "C";
  if (!std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
    GTEST_SKIP() << "no locale with a decimal comma installed";
  }
  EXPECT_EQ(formatNumber(12.5, 0, 2), Cp437String("12.50"));
  EXPECT_EQ(parseNumber("12.5"), 12.5);
  std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
}  // namespace tv
