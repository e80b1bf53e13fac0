#include <gtest/gtest.h>

#include <clocale>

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
