#include <gtest/gtest.h>

#include "stockfile/dates.h"
#include "tests/stockfile/cp437_print.h"

namespace tv {
namespace {

// Only the date matters here.
class DateClock final : public Clock {
 public:
  explicit DateClock(DosDate date) : date_(date) {}
  std::uint32_t ticksSinceMidnight() override { return 0; }
  void sleepMs(std::uint32_t) override {}
  DosDate today() override { return date_; }
  void setDate(DosDate date) { date_ = date; }

 private:
  DosDate date_;
};

struct DateCase {
  const char* text;
  DayNumber day;
};

TEST(Dates, KnownDaysBothWays) {
  const DateCase cases[] = {
      {"01/01/86", 1},     {"31/12/86", 365},   {"01/01/87", 366},   {"29/02/88", 790},
      {"01/03/88", 791},   {"01/01/89", 1097},  {"31/12/99", 5113},  {"01/01/00", 5114},
      {"29/02/00", 5173},  {"01/03/00", 5174},  {"01/01/01", 5480},  {"22/12/26", 14966},
      {"31/12/85", 36525},  // 2085, the last year the window reads
  };
  for (const auto& c : cases) {
    EXPECT_EQ(textToDay(c.text), c.day) << c.text;
    EXPECT_EQ(dayToText(c.day), Cp437String(c.text)) << c.day;
  }
}

TEST(Dates, EveryDayRoundTripsThrough2085) {
  DayNumber last = textToDay("31/12/85");
  for (int n = 1; n <= last; ++n) {
    Cp437String text = dayToText(static_cast<DayNumber>(n));
    ASSERT_EQ(text.size(), 8u);
    ASSERT_EQ(textToDay(text), n) << toUtf8(text);
  }
  EXPECT_EQ(dayToText(static_cast<DayNumber>(last + 1)), Cp437String("01/01/86"));  // 2086
}

TEST(Dates, DayNumbersBeyond2085StayEightCharacters) {
  for (int n : {36525, 40000, 50000, 65534, 65535}) {
    Cp437String text = dayToText(static_cast<DayNumber>(n));
    EXPECT_EQ(text.size(), 8u) << n;
    EXPECT_EQ(text[2], '/');
    EXPECT_EQ(text[5], '/');
  }
}

TEST(Dates, OddTexts) {
  EXPECT_EQ(dayToText(0), Cp437String("00/01/86"));
  EXPECT_EQ(textToDay("1/2/90"), textToDay("01/02/90"));
  EXPECT_EQ(dayToText(textToDay("1/2/90")), Cp437String("01/02/90"));
  EXPECT_EQ(textToDay("31/02/90"), textToDay("03/03/90"));  // not range-checked
  EXPECT_EQ(textToDay("01/01/9012"), textToDay("01/01/90"));  // first 8 characters only
  for (const char* bad : {"AB/01/90", "01-01-90", "", "01/01", "01/01/", "/01/90", "01/0A/90",
                          "01/01/9 ", "-5/01/86"}) {
    EXPECT_EQ(textToDay(bad), 0) << '"' << bad << '"';
  }
}

TEST(Dates, TodayFromTheClock) {
  DateClock clock({2026, 3, 5});
  EXPECT_EQ(todayText(clock), Cp437String("05/03/26"));
  EXPECT_EQ(todayDay(clock), textToDay("05/03/26"));
  clock.setDate({1999, 12, 31});
  EXPECT_EQ(todayText(clock), Cp437String("31/12/99"));
  EXPECT_EQ(todayDay(clock), 5113);
}

}  // namespace
}  // namespace tv
