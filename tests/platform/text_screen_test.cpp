#include <gtest/gtest.h>

#include "platform/console.h"

namespace tv {
namespace {

TEST(TextScreen, DamageCoversExactlyTheChangedColumnsOfEachRow) {
  TextScreen screen;
  screen.clearDamage();
  screen.put(10, 3, 'A', 0x1E);
  screen.put(4, 3, 'B', 0x1E);
  screen.put(20, 5, ' ', 0x07);  // same as what is there: no damage
  EXPECT_EQ(screen.damage(3).first, 4);
  EXPECT_EQ(screen.damage(3).last, 10);
  EXPECT_FALSE(screen.damage(5).any());
  EXPECT_EQ(screen.at(10, 3), (Cell{'A', 0x1E}));

  screen.clearDamage();
  EXPECT_FALSE(screen.damage(3).any());
  EXPECT_FALSE(screen.cursorChanged());
  screen.setCursor(1, 1);  // unchanged
  EXPECT_FALSE(screen.cursorChanged());
  screen.setCursorShape(CursorShape::HIDDEN);
  EXPECT_TRUE(screen.cursorChanged());
}

TEST(TextScreen, WritesOutsideTheScreenAreIgnored) {
  TextScreen screen;
  screen.clearDamage();
  for (auto [column, row] : {std::pair{0, 1}, {81, 1}, {1, 0}, {1, 26}, {-5, -5}}) {
    screen.put(column, row, 'X', 0x70);
    EXPECT_EQ(screen.at(column, row), Cell{}) << column << "," << row;
  }
  for (int row = 1; row <= SCREEN_ROWS; ++row) EXPECT_FALSE(screen.damage(row).any());
}

TEST(TextScreen, ClearAndMonochromeRepaintEverything) {
  TextScreen screen;
  screen.clearDamage();
  screen.clear(0x1E);
  EXPECT_EQ(screen.at(80, 25), (Cell{' ', 0x1E}));
  EXPECT_EQ(screen.damage(25).first, 1);
  EXPECT_EQ(screen.damage(25).last, 80);
  screen.clearDamage();
  screen.setMonochrome(true);
  EXPECT_TRUE(screen.damage(1).any()) << "the same cells look different in monochrome";
}

TEST(FlushingClock, ShowsTheScreenBeforeEveryWait) {
  struct CountingDisplay final : Display {
    int flushes = 0;
    void flush(TextScreen& screen) override {
      ++flushes;
      screen.clearDamage();
    }
  } display;
  TextScreen screen;
  VirtualClock inner;
  FlushingClock clock(inner, display, screen);
  screen.put(1, 1, 'A', 0x07);
  clock.sleepMs(100);
  EXPECT_EQ(display.flushes, 1);
  EXPECT_FALSE(screen.damage(1).any());
  EXPECT_EQ(inner.elapsedMs(), 100u);
  EXPECT_EQ(clock.ticksSinceMidnight(), inner.ticksSinceMidnight());
}

}  // namespace
}  // namespace tv
