// The side panels' window: a dialog of the resource drawn inactive while its owner has
// something to show, blanked when the owner has nothing any more.
#include "tests/tui/dialog_rig.h"
#include "tui/dialog_panel.h"

namespace tv::test {
namespace {

constexpr int STOCK_FILE_PANEL = 1008;  // (53,1)-(80,9), five static texts

bool blankRows(const Rig& rig, int from, int to, int first, int last) {
  for (int r = from; r <= to; ++r)
    if (rig.row(r, first, last) != std::string(static_cast<std::size_t>(last - first + 1), ' '))
      return false;
  return true;
}

TEST(DialogPanel, PaintedOnlyWhileShownInactiveAndWithoutAHint) {
  Rig rig;
  bool shown = false;
  DialogPanel panel(rig.engine, [&shown] { return shown; });
  panel.build(STOCK_FILE_PANEL);
  EXPECT_EQ(panel.rect(), (ScreenRect{53, 1, 80, 9}));
  rig.screen.showHint(HINT_MENU);
  const std::string hint = rig.row(24);
  panel.push();
  EXPECT_TRUE(blankRows(rig, 1, 9, 53, 80));

  shown = true;
  rig.engine.setControlText(panel.dialog(), 10, "3 Actions");
  rig.windows.repaintAll();
  EXPECT_EQ(rig.textScreen.at(53, 1).ch, DOUBLE_FRAME.topLeft);
  EXPECT_EQ(rig.attrAt(53, 1), rig.byteOf(ATTR_FRAME_INACTIVE));
  EXPECT_EQ(rig.row(2, 54, 62), "3 Actions");
  EXPECT_EQ(rig.row(24), hint);
  EXPECT_EQ(panel.dialog().active, 0);
}

TEST(DialogPanel, BlankingGivesTheWindowsAboveTheirPartBack) {
  Rig rig;
  bool shown = true;
  DialogPanel panel(rig.engine, [&shown] { return shown; });
  panel.build(STOCK_FILE_PANEL);
  panel.push();
  Dialog over;
  initDialog(over, 2100, 40, 4, 60, 8, 0x2222);  // across the panel's left border
  rig.engine.openDialog(over);
  const std::vector<Cell> dialogRow = [&] {
    std::vector<Cell> cells;
    for (int c = 40; c <= 60; ++c) cells.push_back(rig.textScreen.at(c, 4));
    return cells;
  }();

  shown = false;
  panel.blank();
  EXPECT_TRUE(blankRows(rig, 1, 3, 53, 80));
  EXPECT_TRUE(blankRows(rig, 4, 9, 61, 80));
  for (int c = 40; c <= 60; ++c) EXPECT_EQ(rig.textScreen.at(c, 4), dialogRow[c - 40u]) << c;
  EXPECT_EQ(rig.screen.clip(), FULL_SCREEN);
  rig.engine.closeDialog(over);
}

}  // namespace
}  // namespace tv::test
