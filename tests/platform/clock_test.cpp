#include "platform/clock.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

TEST(VirtualClock, MillisecondsBecomeTicksWithoutLosingFractions) {
  VirtualClock one, many;
  one.advanceMs(10000);
  for (int i = 0; i < 1000; ++i) many.advanceMs(10);
  EXPECT_EQ(one.ticksSinceMidnight(), 182u);  // 10 s at 18.2065 ticks a second
  EXPECT_EQ(many.ticksSinceMidnight(), one.ticksSinceMidnight());
  EXPECT_EQ(many.elapsedMs(), 10000u);
  many.sleepMs(55);
  EXPECT_EQ(many.ticksSinceMidnight(), 183u);
}

TEST(VirtualClock, TicksWrapAtMidnight) {
  VirtualClock clock({2026, 12, 22}, TICKS_PER_DAY - 2);
  clock.advanceTicks(5);
  EXPECT_EQ(clock.ticksSinceMidnight(), 3u);
  EXPECT_EQ(clock.biosTicks(), 3u);
  clock.advanceTicks(TICKS_PER_DAY);
  EXPECT_EQ(clock.ticksSinceMidnight(), 3u);
  clock.advanceMs(4u * 24u * 3600u * 1000u);  // days of milliseconds wrap too
  EXPECT_LT(clock.ticksSinceMidnight(), 20u);
}

TEST(RealClock, AnswersPlausibleValues) {
  RealClock clock;
  std::uint32_t before = clock.ticksSinceMidnight();
  clock.sleepMs(60);
  std::uint32_t after = clock.ticksSinceMidnight();
  EXPECT_LT(after, TICKS_PER_DAY);
  if (after >= before) {  // unless midnight passed
    EXPECT_GE(after - before, 1u);
  }
  DosDate today = clock.today();
  EXPECT_GE(today.year, 2024);
  EXPECT_GE(today.month, 1);
  EXPECT_LE(today.month, 12);
  EXPECT_GE(today.day, 1);
  EXPECT_LE(today.day, 31);
}

}  // namespace
}  // namespace tv

namespace tv {
namespace {

TEST(TicksSince, CountsAcrossMidnight) {
  struct Case {
    std::uint32_t start, now, elapsed;
  };
  for (const Case& c : {Case{100, 100, 0}, Case{100, 380, 280}, Case{TICKS_PER_DAY - 10, 5, 15},
                        Case{TICKS_PER_DAY - 1, 0, 1}})
    EXPECT_EQ(ticksSince(c.start, c.now), c.elapsed) << c.start << " " << c.now;
}

}  // namespace
}  // namespace tv
