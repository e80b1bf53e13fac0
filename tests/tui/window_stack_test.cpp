#include <gtest/gtest.h>

#include <map>
#include <random>

#include "tests/tui/tui_rig.h"

namespace tv {
namespace {

using test::Rig;

// A window that fills its whole rectangle with its letter, through the clip rectangle it
// is given, and records every paint and activate call. Until pushed through the rig it has
// no screen and draws nothing.
struct Panel final : Window {
  explicit Panel(char shownLetter = ' ', ScreenRect shownRect = {}) : letter(shownLetter), rect(shownRect) {}
  void paint(const ScreenRect& piece) override {
    paints.push_back(piece);
    if (screen == nullptr) return;
    screen->setClip(piece);
    for (int r = rect.y1; r <= rect.y2; ++r)
      screen->writeAt(Cp437String(rect.x2 - rect.x1 + 1u, letter), r, rect.x1, 0x010E);
  }
  void activate(bool active) override { activations.push_back(active); }

  char letter;
  ScreenRect rect;
  std::vector<ScreenRect> paints;
  std::vector<bool> activations;
  Screen* screen = nullptr;
};

struct StackRig : Rig {
  WindowStack windows{screen};

  void push(Panel& panel, bool keepInterior = false) {
    panel.screen = &screen;
    windows.pushWindow(panel.rect, &panel, keepInterior);
  }
  char at(int column, int row) const { return static_cast<char>(text.at(column, row).ch); }
};

bool meets(const ScreenRect& a, const ScreenRect& b) { return intersect(a, b, nullptr); }

TEST(Rectangles, NormalisedBeforeComparison) {
  ScreenRect i;
  EXPECT_TRUE(intersect({20, 10, 10, 5}, {15, 7, 30, 30}, &i));
  EXPECT_EQ(i, (ScreenRect{15, 7, 20, 10}));
  EXPECT_TRUE(intersect({1, 1, 10, 10}, {10, 10, 20, 20}, &i));  // one shared cell
  EXPECT_EQ(i, (ScreenRect{10, 10, 10, 10}));
  EXPECT_FALSE(intersect({1, 1, 10, 10}, {11, 1, 20, 10}, nullptr));
  EXPECT_FALSE(intersect({1, 1, 10, 10}, {1, 11, 10, 20}, nullptr));
}

TEST(WindowStack, PushBlanksTheInteriorUnlessKeptThenPaintsAndActivates) {
  StackRig rig;
  rig.screen.writeAt(Cp437String(80, '#'), 5, 1, 0x0700);
  Panel keep{'k', {1, 1, 10, 10}};
  Panel blank{'b', {20, 4, 30, 6}};
  // A paint that draws nothing (blank has no screen yet) shows what pushWindow itself does to
  // the interior.
  rig.windows.pushWindow(blank.rect, &blank, false);
  EXPECT_EQ(rig.row(5, 19, 31), "##         ##");
  EXPECT_EQ(rig.attrAt(21, 5), attributeByte(rig.screen.attr(ATTR_NORMAL)));
  rig.windows.popWindow();

  rig.screen.writeAt(Cp437String(80, '#'), 5, 1, 0x0700);
  rig.windows.pushWindow(blank.rect, &blank, true);
  EXPECT_EQ(rig.row(5, 19, 31), std::string(13, '#'));
  rig.windows.popWindow();

  rig.push(keep);
  EXPECT_EQ(keep.paints, (std::vector<ScreenRect>{keep.rect}));
  EXPECT_EQ(keep.activations, (std::vector<bool>{true}));
  rig.push(blank);
  EXPECT_EQ(keep.activations, (std::vector<bool>{true, false}));
  EXPECT_EQ(rig.screen.clip(), FULL_SCREEN);
  rig.windows.popWindow();
  EXPECT_EQ(keep.activations, (std::vector<bool>{true, false, true}));
}

TEST(WindowStack, ClosingTheOnlyWindowBlanksItsArea) {
  StackRig rig;
  Panel only{'o', {5, 3, 25, 12}};
  rig.push(only);
  EXPECT_EQ(rig.at(5, 3), 'o');
  EXPECT_EQ(rig.windows.popWindow(), OK);
  EXPECT_TRUE(rig.windows.empty());
  for (int r = 3; r <= 12; ++r) {
    EXPECT_EQ(rig.row(r, 5, 25), std::string(21, ' '));
    EXPECT_EQ(rig.attrAt(5, r), attributeByte(rig.screen.attr(ATTR_NORMAL)));
  }
  EXPECT_EQ(only.paints.size(), 1u);  // no repaint of a window that is gone
  EXPECT_EQ(rig.windows.popWindow(), OK);  // empty stack: nothing to do
}

TEST(WindowStack, ClosingADialogRepaintsTheMenuAndTheSideWindowWithoutOverlap) {
  StackRig rig;
  Panel side{'s', {53, 1, 80, 9}};
  Panel menu{'m', {40, 3, 60, 12}};  // overlaps the side window
  Panel dialog{'d', {30, 5, 70, 15}};  // over both
  rig.push(side);
  rig.push(menu, true);
  const std::vector<Cell> before = rig.cells();
  rig.push(dialog);
  side.paints.clear();
  menu.paints.clear();

  rig.windows.popWindow();
  EXPECT_EQ(rig.cells(), before);
  ASSERT_FALSE(side.paints.empty());
  ASSERT_FALSE(menu.paints.empty());
  for (const ScreenRect& piece : side.paints) {
    EXPECT_FALSE(meets(piece, menu.rect)) << int(piece.x1) << "," << int(piece.y1);
    EXPECT_TRUE(meets(piece, dialog.rect));
  }
  for (const ScreenRect& piece : menu.paints) EXPECT_TRUE(meets(piece, dialog.rect));
}

TEST(WindowStack, AFullyCoveredWindowGetsNoPaintCall) {
  StackRig rig;
  Panel hidden{'h', {10, 5, 20, 10}};
  Panel cover{'c', {5, 3, 30, 15}};
  Panel top{'t', {12, 6, 18, 8}};
  rig.push(hidden);
  rig.push(cover);
  rig.push(top);
  hidden.paints.clear();
  cover.paints.clear();
  rig.windows.popWindow();
  EXPECT_TRUE(hidden.paints.empty());
  EXPECT_EQ(cover.paints, (std::vector<ScreenRect>{top.rect}));
  EXPECT_EQ(rig.at(15, 7), 'c');
}

// A null window reserves its rectangle: nothing paints inside it, the windows below neither.
TEST(WindowStack, NullWindowPaintsNothing) {
  StackRig rig;
  Panel below{'l', {1, 1, 20, 10}};
  rig.push(below);
  const ScreenRect reserved{1, 1, 10, 5};
  rig.windows.pushWindow(reserved, nullptr, false);
  EXPECT_EQ(rig.at(3, 3), ' ');  // the interior blanked, as for any window
  Panel above{'a', {3, 2, 6, 4}};
  rig.push(above);
  below.paints.clear();
  rig.windows.popWindow();
  rig.windows.repaintAll();
  for (int r = 2; r <= 4; ++r) EXPECT_EQ(rig.row(r, 2, 9), std::string(8, ' ')) << r;
  ASSERT_FALSE(below.paints.empty());
  for (const ScreenRect& piece : below.paints) EXPECT_FALSE(meets(piece, reserved));
  EXPECT_EQ(rig.at(15, 8), 'l');
}

TEST(WindowStack, RepaintAll) {
  StackRig rig;
  rig.screen.writeAt("untouched", 2, 2, 0x0700);
  rig.windows.repaintAll();  // empty stack: nothing happens
  EXPECT_EQ(rig.row(2, 2, 10), "untouched");

  Panel low{'l', {1, 1, 40, 20}};
  Panel high{'h', {10, 5, 20, 10}};
  rig.push(low);
  rig.push(high);
  const std::vector<Cell> before = rig.cells();
  rig.text.clear(0x07);
  low.paints.clear();
  high.paints.clear();
  rig.windows.repaintAll();
  EXPECT_EQ(rig.cells().at(0), before.at(0));
  EXPECT_EQ(rig.at(15, 7), 'h');
  EXPECT_EQ(rig.at(9, 7), 'l');
  EXPECT_EQ(high.paints, (std::vector<ScreenRect>{high.rect}));
  // The low window is painted around the high one: above, left, right, below.
  EXPECT_EQ(low.paints, (std::vector<ScreenRect>{{1, 1, 40, 4}, {1, 5, 9, 10}, {21, 5, 40, 10},
                                                 {1, 11, 40, 20}}));
  EXPECT_EQ(rig.screen.clip(), FULL_SCREEN);
}

// Over many random stacks, closing the top window must paint every uncovered cell of its area
// exactly once, by the highest remaining window that holds it, and nothing else.
TEST(WindowStack, RepaintCoversTheAreaExactlyOnceFromTheTopmostWindow) {
  std::mt19937 random(1986);
  auto coordinate = [&random](int low, int high) {
    return static_cast<std::uint8_t>(std::uniform_int_distribution<int>(low, high)(random));
  };
  for (int round = 0; round < 300; ++round) {
    StackRig rig;
    const int count = 2 + round % 5;
    std::vector<Panel> panels(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      const std::uint8_t x1 = coordinate(1, 60), y1 = coordinate(1, 18);
      panels[static_cast<std::size_t>(i)] =
          Panel{static_cast<char>('a' + i), {x1, y1, coordinate(x1, 80), coordinate(y1, 22)}};
    }
    for (Panel& p : panels) rig.push(p);
    for (Panel& p : panels) p.paints.clear();
    const ScreenRect removed = panels.back().rect;
    rig.windows.popWindow();

    std::map<std::pair<int, int>, int> painted;  // cell -> times painted
    for (int i = 0; i + 1 < count; ++i) {
      for (const ScreenRect& piece : panels[static_cast<std::size_t>(i)].paints) {
        for (int r = piece.y1; r <= piece.y2; ++r)
          for (int c = piece.x1; c <= piece.x2; ++c) {
            ++painted[{c, r}];
            // Nothing above this window holds the cell.
            for (int j = i + 1; j + 1 < count; ++j) {
              const ScreenRect& h = panels[static_cast<std::size_t>(j)].rect;
              ASSERT_FALSE(c >= h.x1 && c <= h.x2 && r >= h.y1 && r <= h.y2) << round;
            }
          }
      }
    }
    for (int r = removed.y1; r <= removed.y2; ++r)
      for (int c = removed.x1; c <= removed.x2; ++c) {
        char expected = ' ';
        for (int i = count - 2; i >= 0; --i) {
          const ScreenRect& w = panels[static_cast<std::size_t>(i)].rect;
          if (c >= w.x1 && c <= w.x2 && r >= w.y1 && r <= w.y2) {
            expected = panels[static_cast<std::size_t>(i)].letter;
            break;
          }
        }
        ASSERT_EQ(rig.at(c, r), expected) << "round " << round << " cell " << c << "," << r;
        ASSERT_EQ(painted[std::make_pair(c, r)], expected == ' ' ? 0 : 1) << round;
      }
    for (const auto& [cell, times] : painted) {
      const auto [c, r] = cell;
      ASSERT_TRUE(c >= removed.x1 && c <= removed.x2 && r >= removed.y1 && r <= removed.y2) << round;
    }
  }
}

}  // namespace
}  // namespace tv
