// Lists on their own: selection and scrolling by key, the scroll bar and its thumb, clicks and
// held buttons with their repeat timing, and the string sort.
#include <algorithm>
#include <random>

#include "tests/tui/dialog_rig.h"

namespace tv::test {
namespace {

using namespace tv::literals;

std::vector<Cp437String> numbered(int n) {
  std::vector<Cp437String> items;
  for (int i = 1; i <= n; ++i) items.push_back(Cp437String("Item ") + asCp437(std::to_string(i)));
  return items;
}

// Ten visible lines: rows 6-15, columns 11-29; scroll bar in column 30; page step 9.
constexpr int X1 = 10, Y1 = 5, X2 = 30, Y2 = 16;

struct ListFixture : ::testing::Test {
  Rig rig;
  ListBox list;
  std::vector<Cp437String> items;
  std::vector<int> selections;  // what onSelect saw

  void make(int n) {
    items = numbered(n);
    initList(list, X1, Y1, X2, Y2, &items);
    list.onSelect = [this](ListBox&, int selected) { selections.push_back(selected); };
    drawList(rig.screen, list);
  }
  std::string line(int i) const { return rig.row(Y1 + 1 + i, X1 + 1, X2 - 1); }
  int thumbRow() const {
    for (int r = Y1 + 2; r <= Y2 - 2; ++r)
      if (rig.textScreen.at(X2, r).ch == LIST_GLYPH_THUMB) return r;
    return 0;
  }
};

TEST_F(ListFixture, EmptyListDrawsBlankLinesNoThumbAndIgnoresKeysAndClicks) {
  make(0);
  EXPECT_EQ(list.selected, 0);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(line(i), std::string(19, ' '));
  EXPECT_EQ(thumbRow(), 0);
  EXPECT_EQ(rig.textScreen.at(X2, Y1 + 1).ch, LIST_GLYPH_UP);
  EXPECT_EQ(rig.textScreen.at(X2, Y2 - 1).ch, LIST_GLYPH_DOWN);
  for (KeyCode k : {KEY_UP, KEY_DOWN, KEY_PGUP, KEY_PGDN, KEY_HOME, KEY_END}) {
    listKey(rig.screen, list, k);
    EXPECT_EQ(list.selected, 0) << int(k);
  }
  EXPECT_EQ(listMouse(rig.screen, list, LIST_MODE_CHOOSE, true, X1 * 8, (Y1 + 1) * 8), KEY_NONE);
  EXPECT_EQ(list.selected, 0);
  EXPECT_TRUE(selections.empty());
  EXPECT_EQ(thumbRow(), 0);
}

TEST_F(ListFixture, LinesAndSelectionBarAreDrawnInTheirAttributes) {
  make(3);
  // The selected line is one cell narrower than the others.
  EXPECT_EQ(line(0), "Item 1" + std::string(12, ' ') + " ");
  EXPECT_EQ(rig.attrAt(X1 + 1, Y1 + 1), rig.byteOf(ATTR_SELECTED));
  EXPECT_EQ(rig.attrAt(X1 + 18, Y1 + 1), rig.byteOf(ATTR_SELECTED));
  EXPECT_EQ(line(1), "Item 2" + std::string(13, ' '));
  EXPECT_EQ(rig.attrAt(X1 + 1, Y1 + 2), rig.byteOf(ATTR_LIST));
  EXPECT_EQ(line(5), std::string(19, ' '));
  EXPECT_EQ(selections, std::vector<int>{1});
}

TEST_F(ListFixture, EndInAShortListKeepsTheTopLine) {
  make(3);
  listKey(rig.screen, list, KEY_END);
  EXPECT_EQ(list.top, 1);
  EXPECT_EQ(list.selected, 3);
}

TEST_F(ListFixture, DownOnTheLastVisibleLineScrollsByOneLine) {
  make(20);
  for (int i = 0; i < 9; ++i) listKey(rig.screen, list, KEY_DOWN);
  EXPECT_EQ(list.top, 1);
  EXPECT_EQ(list.selected, 10);
  selections.clear();
  listKey(rig.screen, list, KEY_DOWN);
  EXPECT_EQ(list.top, 2);
  EXPECT_EQ(list.selected, 11);
  EXPECT_EQ(selections, std::vector<int>{11});
  EXPECT_EQ(line(0).substr(0, 6), "Item 2");
  EXPECT_EQ(line(9).substr(0, 7), "Item 11");
  EXPECT_EQ(rig.attrAt(X1 + 1, Y1 + 10), rig.byteOf(ATTR_SELECTED));
}

TEST_F(ListFixture, MovingTheBarRedrawsBothLinesNewOneLast) {
  make(20);
  selections.clear();
  listKey(rig.screen, list, KEY_DOWN);
  EXPECT_EQ(selections, (std::vector<int>{1, 2}));
  EXPECT_EQ(rig.attrAt(X1 + 1, Y1 + 1), rig.byteOf(ATTR_LIST));
  EXPECT_EQ(rig.attrAt(X1 + 1, Y1 + 2), rig.byteOf(ATTR_SELECTED));
}

TEST_F(ListFixture, NavigationKeys) {
  struct Case {
    int top, selected;
    KeyCode key;
    int wantTop, wantSelected;
  };
  // 20 items, 10 visible lines, page step 9.
  const Case cases[] = {
      {1, 1, KEY_PGDN, 10, 10},  {10, 10, KEY_PGDN, 19, 19}, {19, 19, KEY_PGDN, 20, 20},
      {20, 20, KEY_PGDN, 20, 20}, {20, 20, KEY_PGUP, 11, 11}, {5, 7, KEY_PGUP, 1, 1},
      {5, 7, KEY_HOME, 1, 1},    {5, 7, KEY_END, 11, 20},    {5, 5, KEY_UP, 4, 4},
      {5, 7, KEY_UP, 5, 6},      {1, 1, KEY_UP, 1, 1},       {11, 20, KEY_DOWN, 11, 20},
      {5, 14, KEY_DOWN, 6, 15},  {5, 7, 'x', 5, 7},
  };
  make(20);
  for (const Case& c : cases) {
    setListPosition(list, c.top, c.selected);
    drawList(rig.screen, list);
    listKey(rig.screen, list, c.key);
    EXPECT_EQ(list.top, c.wantTop) << c.top << "/" << c.selected << " key " << int(c.key);
    EXPECT_EQ(list.selected, c.wantSelected) << c.top << "/" << c.selected << " key " << int(c.key);
  }
  // PgDn can leave the last item alone on the first line.
  setListPosition(list, 19, 19);
  drawList(rig.screen, list);
  listKey(rig.screen, list, KEY_PGDN);
  EXPECT_EQ(line(0).substr(0, 7), "Item 20");
  EXPECT_EQ(line(1), std::string(19, ' '));
}

TEST_F(ListFixture, ThumbFollowsTheSelectionOverTheTrack) {
  make(20);
  // Track rows 7-14 (eight rows); thumb row = 7 + selected * 7 / 20.
  EXPECT_EQ(thumbRow(), Y1 + 2);
  listKey(rig.screen, list, KEY_END);
  EXPECT_EQ(thumbRow(), Y1 + 2 + 7);
  listKey(rig.screen, list, KEY_PGUP);  // selected 11
  EXPECT_EQ(thumbRow(), Y1 + 2 + 11 * 7 / 20);
  int thumbs = 0;
  for (int r = Y1 + 2; r <= Y2 - 2; ++r) {
    const auto ch = rig.textScreen.at(X2, r).ch;
    thumbs += ch == LIST_GLYPH_THUMB;
    EXPECT_TRUE(ch == LIST_GLYPH_THUMB || ch == LIST_GLYPH_TRACK) << r;
  }
  EXPECT_EQ(thumbs, 1);
}

TEST_F(ListFixture, ClicksOnLinesSelectAndRightClickChooses) {
  make(20);
  // Pixels of the cell in column X1 + 4 on the third line (row Y1 + 3).
  const int lineColumn = (X1 + 3) * 8;
  const int thirdLine = (Y1 + 2) * 8;
  EXPECT_EQ(listMouse(rig.screen, list, LIST_MODE_SELECT, true, lineColumn, thirdLine), KEY_NONE);
  EXPECT_EQ(list.selected, 3);
  selections.clear();
  // A right click on the line already selected still chooses it.
  EXPECT_EQ(listMouse(rig.screen, list, LIST_MODE_CHOOSE, true, lineColumn, thirdLine), KEY_ENTER);
  EXPECT_EQ(list.selected, 3);
  EXPECT_FALSE(selections.empty());
  // Below the last item of a short list: the last item.
  make(3);
  listMouse(rig.screen, list, LIST_MODE_SELECT, true, lineColumn, (Y1 + 8) * 8);
  EXPECT_EQ(list.selected, 3);
  // The box rows are not the list's.
  EXPECT_EQ(listMouse(rig.screen, list, LIST_MODE_CHOOSE, true, lineColumn, Y1 * 8 - 8), KEY_NONE);
}

TEST_F(ListFixture, HeldArrowRepeatsAfterTheDelayThenEveryTick) {
  make(20);
  const int bar = (X2 - 1) * 8;
  const int upRow = Y1 * 8;  // row Y1 + 1
  EXPECT_EQ(listMouse(rig.screen, list, LIST_MODE_SELECT, true, bar, upRow), KEY_UP);
  rig.mouse.press(0, X2, Y1 + 1);  // kept down on the arrow
  std::vector<KeyCode> got;
  for (int tick = 1; tick <= 17; ++tick) {
    rig.clock.advanceTicks(1);
    got.push_back(listMouse(rig.screen, list, LIST_MODE_SELECT, false, 0, 0));
  }
  std::vector<KeyCode> want(17, KEY_NONE);
  for (int tick = 14; tick <= 17; ++tick) want[static_cast<std::size_t>(tick - 1)] = KEY_UP;
  EXPECT_EQ(got, want);
  // Released: nothing more.
  rig.mouse.release(0);
  rig.clock.advanceTicks(5);
  EXPECT_EQ(listMouse(rig.screen, list, LIST_MODE_SELECT, false, 0, 0), KEY_NONE);
}

TEST_F(ListFixture, TrackPagesOnClickButDoesNotRepeat) {
  make(20);
  const int bar = (X2 - 1) * 8;
  const int below = (Y2 - 3) * 8;  // row Y2 - 2, below the thumb at row Y1 + 2
  EXPECT_EQ(listMouse(rig.screen, list, LIST_MODE_SELECT, true, bar, below), KEY_PGDN);
  rig.mouse.press(0, X2, Y2 - 2);
  for (int tick = 0; tick < 30; ++tick) {
    rig.clock.advanceTicks(1);
    EXPECT_EQ(listMouse(rig.screen, list, LIST_MODE_SELECT, false, 0, 0), KEY_NONE) << tick;
  }
  listKey(rig.screen, list, KEY_END);
  EXPECT_EQ(listMouse(rig.screen, list, LIST_MODE_SELECT, true, bar, (Y1 + 1) * 8), KEY_PGUP);
}

TEST_F(ListFixture, RepeatSurvivesTheTickCounterWrapping) {
  make(20);
  rig.clock.advanceTicks(0xFFFF - 5 - rig.clock.ticksSinceMidnight());
  const int bar = (X2 - 1) * 8;
  listMouse(rig.screen, list, LIST_MODE_SELECT, true, bar, (Y2 - 2) * 8);
  rig.mouse.press(0, X2, Y2 - 1);
  rig.clock.advanceTicks(13);
  EXPECT_EQ(listMouse(rig.screen, list, LIST_MODE_SELECT, false, 0, 0), KEY_NONE);
  rig.clock.advanceTicks(1);
  EXPECT_EQ(listMouse(rig.screen, list, LIST_MODE_SELECT, false, 0, 0), KEY_DOWN);
}

TEST_F(ListFixture, DisabledListIgnoresTheMouse) {
  make(20);
  list.enabled = 0;
  EXPECT_EQ(listMouse(rig.screen, list, LIST_MODE_CHOOSE, true, (X1 + 2) * 8, (Y1 + 2) * 8), KEY_NONE);
  EXPECT_EQ(list.selected, 1);
}

TEST_F(ListFixture, AppendedItemIsSelectedAtTheEnd) {
  make(12);
  items.push_back("Item 13");
  listAppended(rig.screen, list);
  EXPECT_EQ(list.count, 13);
  EXPECT_EQ(list.selected, 13);
  EXPECT_EQ(list.top, 13 - 9);
}

TEST(ListItemsStore, HoldsAtMostAThousandLinesOf77Characters) {
  ListItems store;
  EXPECT_TRUE(store.addListItem(Cp437String(100, 'x')));
  EXPECT_EQ(store.item(1).size(), LIST_ITEM_LENGTH);
  for (int i = 2; i <= MAX_LIST_ITEMS; ++i) ASSERT_TRUE(store.addListItem("y"));
  EXPECT_FALSE(store.addListItem("z"));
  EXPECT_EQ(store.count(), MAX_LIST_ITEMS);
  store.freeListItems();
  EXPECT_EQ(store.count(), 0);
}

TEST(SortStrings, OrdersByCodePageBytesWithPrefixesFirst) {
  std::vector<Cp437String> items{"b", "A", "a"};
  sortStrings(items, 3, stringLess);
  EXPECT_EQ(items, (std::vector<Cp437String>{"A", "a", "b"}));

  // Accented letters (0x80 and up) come after z; a prefix before the longer string.
  std::vector<Cp437String> words{"z", asCp437("\x82t\x82"), "ab", "a", "ABC", ""};
  sortStrings(words, 6, stringLess);
  EXPECT_EQ(words, (std::vector<Cp437String>{"", "ABC", "a", "ab", "z", asCp437("\x82t\x82")}));

  // Only items 1 ... n move.
  std::vector<Cp437String> partial{"c", "b", "a"};
  sortStrings(partial, 2, stringLess);
  EXPECT_EQ(partial, (std::vector<Cp437String>{"b", "c", "a"}));
  sortStrings(partial, 0, stringLess);
  EXPECT_EQ(partial, (std::vector<Cp437String>{"b", "c", "a"}));
}

TEST(SortStrings, AgreesWithAReferenceSortOnRandomLists) {
  std::mt19937 random(7);
  for (int round = 0; round < 50; ++round) {
    std::vector<Cp437String> items;
    const int n = static_cast<int>(random() % 300);
    for (int i = 0; i < n; ++i) {
      Cp437String s;
      for (int k = static_cast<int>(random() % 4); k >= 0; --k) s += static_cast<char>("aAb\x82z"[random() % 5]);
      items.push_back(s);
    }
    std::vector<Cp437String> reference = items;
    std::sort(reference.begin(), reference.end(), stringLess);
    sortStrings(items, n, stringLess);
    EXPECT_EQ(items, reference) << round;
  }
}

}  // namespace
}  // namespace tv::test
