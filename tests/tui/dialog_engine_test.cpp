// The dialog engine on the screen's cells: focus order by column, hot letters, edit and
// numeric fields, the message-box schedule, progress bars, the mouse, and a screen left as it
// was when a dialog closes.
#include "tests/tui/dialog_rig.h"

namespace tv::test {
namespace {

using namespace tv::literals;

// Dialog 2100 at (10,5)-(70,15) with buttons added in this (template) order; the control list
// runs reversed, so the last one added has the focus at the start.
void buildButtons(Dialog& dialog, std::initializer_list<ButtonSpec> buttons, std::uint16_t flags = 0x2222) {
  initDialog(dialog, 2100, 10, 5, 70, 15, flags);
  for (const ButtonSpec& b : buttons)
    addControl(dialog, static_cast<std::int16_t>(b.id), static_cast<std::uint8_t>(b.x1),
               static_cast<std::uint8_t>(b.y1), static_cast<std::uint8_t>(b.x2),
               static_cast<std::uint8_t>(b.y2), ControlKind::CONTROL_BUTTON, b.label, std::nullopt,
               static_cast<std::uint8_t>(b.hotIndex));
}

// Ok (left, hot O), Annuler (middle, hot A), Plus (right, hot P; focused at the start).
void buildThree(Dialog& dialog) {
  buildButtons(dialog, {{1, 2, 6, 10, 8, "  Ok", 2}, {2, 20, 6, 32, 8, " Annuler", 1}, {3, 40, 6, 48, 8, " Plus", 1}});
}

int run(Rig& rig, Dialog& dialog, std::vector<Step> steps) {
  rig.script(std::move(steps));
  rig.engine.openDialog(dialog);
  const int result = rig.engine.runDialog(dialog);
  rig.engine.closeDialog(dialog);
  return result;
}

TEST(DialogFocus, TabShiftTabArrowsSpaceAndHotLettersChooseByColumn) {
  struct Case {
    const char* what;
    std::vector<KeyCode> keys;
    int result;
  };
  const Case cases[] = {
      {"focus starts on the last added", {KEY_ENTER}, 3},
      {"Tab from the rightmost wraps to the leftmost", {KEY_TAB, KEY_ENTER}, 1},
      {"Tab twice", {KEY_TAB, KEY_TAB, KEY_ENTER}, 2},
      {"Space and Right are Tab", {KEY_SPACE, KEY_RIGHT, KEY_ENTER}, 2},
      {"Shift-Tab goes left", {KEY_SHIFT_TAB, KEY_ENTER}, 2},
      {"Shift-Tab from the leftmost wraps to the rightmost", {KEY_TAB, KEY_SHIFT_TAB, KEY_ENTER}, 3},
      {"Left is Shift-Tab", {KEY_LEFT, KEY_LEFT, KEY_ENTER}, 1},
      {"hot letter, lower case, whatever has the focus", {'o'}, 1},
      {"hot letter, upper case", {KEY_TAB, 'A'}, 2},
      {"a key that is no hot letter does nothing", {'z', KEY_ENTER}, 3},
      {"Esc", {KEY_TAB, KEY_ESC}, -1},
  };
  for (const Case& c : cases) {
    Rig rig;
    Dialog dialog;
    buildThree(dialog);
    std::vector<Step> steps;
    for (KeyCode k : c.keys) steps.push_back(key(k));
    EXPECT_EQ(run(rig, dialog, steps), c.result) << c.what;
    EXPECT_TRUE(rig.scriptDone()) << c.what;
  }
}

TEST(DialogFocus, ControlsInOneColumnReachEachOtherAndDisabledOnesAreSkipped) {
  Rig rig;
  Dialog dialog;
  // Two buttons one above the other in column 2, one at the right.
  buildButtons(dialog, {{1, 2, 1, 10, 3, " Haut", 1}, {2, 2, 4, 10, 6, " Bas", 1}, {3, 30, 4, 40, 6, " Droite", 1}});
  // Focus on 3 (right); Left: the largest column not right of it other than itself: the first
  // met of the two in column 2 (list order: 2 before 1). Left again: 1, in the same column.
  EXPECT_EQ(run(rig, dialog, {key(KEY_LEFT), key(KEY_ENTER)}), 2);
  dialog.focused = nullptr;
  EXPECT_EQ(run(rig, dialog, {key(KEY_LEFT), key(KEY_LEFT), key(KEY_ENTER)}), 1);

  dialog.focused = nullptr;
  rig.engine.enableControl(dialog, 2, false);
  // Tab from 3 wraps to the leftmost enabled: 1, not the disabled 2.
  EXPECT_EQ(run(rig, dialog, {key(KEY_TAB), key(KEY_ENTER)}), 1);
  // A disabled button's hot letter does nothing.
  dialog.focused = nullptr;
  EXPECT_EQ(run(rig, dialog, {key('b'), key(KEY_ENTER)}), 3);
}

TEST(DialogDrawing, FocusedButtonIsSelectedAndHotLettersStandOut) {
  Rig rig;
  Dialog dialog;
  buildThree(dialog);
  rig.script({check([&] {
                // Frame of the dialog, active.
                EXPECT_EQ(rig.textScreen.at(10, 5).ch, DOUBLE_FRAME.topLeft);
                EXPECT_EQ(rig.attrAt(10, 5), rig.byteOf(ATTR_FRAME_ACTIVE));
                // "  Ok" at column 13, row 12: hot letter O in its attribute.
                EXPECT_EQ(rig.row(12, 13, 16), "  Ok");
                EXPECT_EQ(rig.attrAt(15, 12), rig.byteOf(ATTR_HOT_LETTER));
                EXPECT_EQ(rig.attrAt(14, 12), rig.byteOf(ATTR_ITEM));
                // The focused button is drawn selected.
                EXPECT_EQ(rig.row(12, 51, 55), " Plus");
                EXPECT_EQ(rig.attrAt(52, 12), rig.byteOf(ATTR_SELECTED));
                EXPECT_EQ(rig.textScreen.at(50, 11).ch, SINGLE_FRAME.topLeft);
                // Several controls, no list: hint 2.
                EXPECT_EQ(rig.row(24), toUtf8(keyHintText(HINT_DIALOG_OPTIONS)) +
                                           std::string(80 - keyHintText(HINT_DIALOG_OPTIONS).size(), ' '));
              }),
              key(KEY_TAB), check([&] {
                EXPECT_EQ(rig.attrAt(53, 12), rig.byteOf(ATTR_ITEM));
                EXPECT_EQ(rig.attrAt(52, 12), rig.byteOf(ATTR_HOT_LETTER));
                EXPECT_EQ(rig.attrAt(15, 12), rig.byteOf(ATTR_SELECTED));
              }),
              key(KEY_ESC)});
  rig.engine.openDialog(dialog);
  EXPECT_EQ(rig.engine.runDialog(dialog), -1);
  // Afterwards the frame is drawn inactive until the dialog closes.
  EXPECT_EQ(rig.attrAt(10, 5), rig.byteOf(ATTR_FRAME_INACTIVE));
  rig.engine.closeDialog(dialog);
}

TEST(DialogDrawing, EscLeavesTheScreenAsItWas) {
  Rig rig;
  // Something under the dialog: a window full of a pattern, a help text on row 25.
  struct Pattern final : Window {
    explicit Pattern(Screen& on) : screen(on) {}
    void paint(const ScreenRect& piece) override {
      screen.setClip(piece);
      for (int r = 1; r <= 23; ++r)
        screen.writeAt(Cp437String(80, static_cast<char>('a' + r % 26)), r, 1, 0x0107 + r % 3);
    }
    Screen& screen;
  } pattern(rig.screen);
  rig.windows.pushWindow({1, 1, 80, 23}, &pattern, false);
  rig.screen.showHint(HINT_MENU);  // the menu's hint, which the dialog's own replaces meanwhile
  const std::vector<Cell> before = rig.cells();
  Dialog dialog;
  rig.engine.buildDialog(1047, dialog);  // the diskette prompt: statics, two buttons, help texts
  ASSERT_EQ(dialog.id, 1047);
  rig.script({key(KEY_TAB), key(KEY_ESC)});
  rig.engine.openDialog(dialog);
  EXPECT_EQ(rig.engine.runDialog(dialog), -1);
  rig.engine.closeDialog(dialog);
  const std::vector<Cell> after = rig.cells();
  for (int r = 1; r <= SCREEN_ROWS; ++r) {
    for (int c = 1; c <= SCREEN_COLUMNS; ++c) {
      const std::size_t i = static_cast<std::size_t>((r - 1) * SCREEN_COLUMNS + (c - 1));
      ASSERT_EQ(after[i], before[i]) << "column " << c << " row " << r;
    }
  }
  EXPECT_TRUE(rig.windows.size() == 1);
}

TEST(DialogDrawing, ClosingADialogGivesTheOneBelowItsHintBack) {
  Rig rig;
  Dialog below, above;
  buildThree(below);                            // several buttons: hint 2
  buildButtons(above, {{1, 2, 1, 8, 3, "  Ok", 2}});  // one button: hint 4
  above.x1 = 10, above.y1 = 17, above.x2 = 30, above.y2 = 22;  // not over the first one
  rig.engine.openDialog(below);
  const std::string hint = rig.row(24);
  rig.engine.openDialog(above);
  EXPECT_NE(rig.row(24), hint);
  rig.engine.closeDialog(above);
  EXPECT_EQ(rig.row(24), hint);
  rig.engine.closeDialog(below);
  EXPECT_EQ(rig.row(24), std::string(80, ' '));
}

// Closing a dialog that another covers cannot pop it; its window stays and must go on
// painting the dialog until it leaves the stack.
TEST(DialogDrawing, ADialogClosedUnderAnotherIsStillRepaintedFromTheStack) {
  Rig rig;
  Dialog below, above;
  buildThree(below);  // (10,5)-(70,15)
  buildButtons(above, {{1, 2, 1, 8, 3, "  Ok", 2}});
  above.x1 = 5, above.y1 = 3, above.x2 = 30, above.y2 = 10;  // over the frame's top-left corner
  rig.engine.openDialog(below);
  rig.engine.openDialog(above);
  rig.engine.closeDialog(below);
  EXPECT_EQ(rig.windows.size(), 2u);
  rig.engine.closeDialog(above);
  ASSERT_EQ(rig.windows.size(), 1u);
  // Its frame again where the other one lay.
  EXPECT_EQ(rig.textScreen.at(10, 5).ch, DOUBLE_FRAME.topLeft);
  EXPECT_EQ(rig.textScreen.at(20, 5).ch, DOUBLE_FRAME.horizontal);
  EXPECT_EQ(rig.textScreen.at(10, 8).ch, DOUBLE_FRAME.vertical);
  rig.windows.popWindow();
  EXPECT_TRUE(rig.windows.empty());
}

TEST(DialogRun, WithoutAnyEnabledControlReturnsMinusOneAtOnce) {
  Rig rig;
  Dialog dialog;
  initDialog(dialog, 2100, 10, 5, 50, 12, 0x2222);
  addControl(dialog, 10, 2, 1, 30, 3, ControlKind::CONTROL_TEXT, "Rien", std::nullopt, 0);
  EXPECT_EQ(run(rig, dialog, {}), -1);
  EXPECT_TRUE(rig.scriptDone());
  Dialog unknown;
  rig.engine.buildDialog(4242, unknown);
  EXPECT_EQ(unknown.id, -1);
  EXPECT_EQ(rig.engine.runDialog(unknown), -1);
}

// An edit field 5 (columns 13-29, w = 17, one line) holding "ABC", and an Ok button.
struct EditFixture : ::testing::Test {
  Rig rig;
  Dialog dialog;
  Control* field = nullptr;
  void SetUp() override { make(ControlKind::CONTROL_EDIT, 2, 2, 20, 4, "ABC"); }
  void make(ControlKind kind, int x1, int y1, int x2, int y2, const char* text) {
    freeDialog(dialog);
    initDialog(dialog, 2100, 10, 5, 70, 16, 0x2222);
    addControl(dialog, 1, 40, 7, 46, 9, ControlKind::CONTROL_BUTTON, " Ok", std::nullopt, 1);
    field = &addControl(dialog, 5, static_cast<std::uint8_t>(x1), static_cast<std::uint8_t>(y1),
                        static_cast<std::uint8_t>(x2), static_cast<std::uint8_t>(y2), kind, text,
                        std::nullopt, 0);
  }
  // Enter starts the edit of the focused field; the steps; then Enter to choose " Ok" after
  // Tab, or whatever the steps end with.
  void edit(std::vector<Step> steps) {
    std::vector<Step> all{key(KEY_ENTER)};
    for (Step& s : steps) all.push_back(std::move(s));
    all.push_back(key(KEY_ENTER));
    all.push_back(key(KEY_ESC));
    rig.script(std::move(all));
    rig.engine.openDialog(dialog);
    result = rig.engine.runDialog(dialog);
    rig.engine.closeDialog(dialog);
  }
  int result = 0;
};

TEST_F(EditFixture, EditingKeys) {
  struct Case {
    const char* what;
    std::vector<KeyCode> keys;
    const char* text;
  };
  const Case cases[] = {
      {"the first key typed replaces the old value", {'X'}, "X"},
      {"Right then typing appends", {KEY_RIGHT, 'D'}, "ABCD"},
      {"Left moves the insertion point", {KEY_LEFT, KEY_LEFT, 'Z'}, "AZBC"},
      {"Backspace deletes before the point", {KEY_BACKSPACE}, "AB"},
      {"Del at the end does nothing, before a character deletes it", {KEY_DEL, KEY_LEFT, KEY_LEFT, KEY_DEL}, "AC"},
      {"Backspace at the start does nothing", {KEY_UP, KEY_BACKSPACE, 'Q'}, "QABC"},
      {"Down goes to the end", {KEY_LEFT, KEY_LEFT, KEY_DOWN, '!'}, "ABC!"},
      {"accented letters and codes up to 253 are text", {KEY_RIGHT, 0x82, 253, 254}, "ABC\x82\xFD"},
      {"any first key clears the old value, even one that is no text", {KEY_TAB, 'x'}, "x"},
  };
  for (const Case& c : cases) {
    make(ControlKind::CONTROL_EDIT, 2, 2, 20, 4, "ABC");
    dialog.focused = nullptr;
    std::vector<Step> steps;
    for (KeyCode k : c.keys) steps.push_back(key(k));
    edit(steps);
    EXPECT_EQ(asBytes(field->text), asBytes(asCp437(c.text))) << c.what;
    EXPECT_EQ(result, -1) << c.what;
  }
}

TEST_F(EditFixture, EscWhileEditingEmptiesTheFieldAndTheDialogGoesOn) {
  rig.script({key(KEY_ENTER), key('Q'), key(KEY_ESC), check([&] {
                EXPECT_EQ(field->text, "");
                EXPECT_EQ(rig.windows.size(), 1u);
                EXPECT_EQ(rig.row(8, 13, 29), std::string(17, ' '));
              }),
              key(KEY_TAB), key(KEY_ENTER)});
  rig.engine.openDialog(dialog);
  EXPECT_EQ(rig.engine.runDialog(dialog), 1);
  rig.engine.closeDialog(dialog);
  EXPECT_TRUE(rig.scriptDone());
}

TEST_F(EditFixture, CursorFollowsTheInsertionPointOverWrappedLines) {
  // Columns 13-17 (w = 5), rows 8-9: capacity 10.
  make(ControlKind::CONTROL_EDIT, 2, 2, 8, 5, "ABCDEFG");
  auto cursorAt = [&](int column, int row) {
    return check([&, column, row] {
      EXPECT_EQ(rig.textScreen.cursorShape(), CursorShape::UNDERLINE);
      EXPECT_EQ(rig.textScreen.cursorColumn(), column);
      EXPECT_EQ(rig.textScreen.cursorRow(), row);
    });
  };
  rig.script({key(KEY_ENTER), check([&] {
                EXPECT_EQ(rig.row(8, 13, 17), "ABCDE");
                EXPECT_EQ(rig.row(9, 13, 17), "FG   ");
              }),
              cursorAt(15, 9), key(KEY_UP), cursorAt(15, 8), key(KEY_DOWN), cursorAt(15, 9),
              key(KEY_LEFT), key(KEY_UP), cursorAt(14, 8),
              // Moved first, so typing inserts; a full field takes nothing more.
              key('1'), key('2'), key('3'), key('4'), check([&] { EXPECT_EQ(field->text, "A123BCDEFG"); }),
              cursorAt(17, 8),
              // Past the last cell of a full field the cursor is hidden.
              key(KEY_DOWN), cursorAt(17, 9), key(KEY_DOWN),
              check([&] { EXPECT_EQ(rig.textScreen.cursorShape(), CursorShape::HIDDEN); }),
              key(KEY_ENTER), key(KEY_ESC)});
  rig.engine.openDialog(dialog);
  rig.engine.runDialog(dialog);
  rig.engine.closeDialog(dialog);
  EXPECT_EQ(rig.textScreen.cursorShape(), CursorShape::HIDDEN);
  EXPECT_TRUE(rig.scriptDone());
}

TEST_F(EditFixture, LongTextIsShownCutToTheField) {
  make(ControlKind::CONTROL_EDIT, 2, 2, 8, 4, "ABCDEFGHIJ");
  rig.script({key(KEY_ESC)});
  rig.engine.openDialog(dialog);
  EXPECT_EQ(rig.row(8, 13, 18), "ABCDE│");
  rig.engine.runDialog(dialog);
  rig.engine.closeDialog(dialog);
}

TEST_F(EditFixture, NumericFieldTakesDigitsAndAPointAndEscalatesOnWrongKeys) {
  make(ControlKind::CONTROL_NUMBER, 2, 2, 20, 4, "7");
  rig.script({key(KEY_ENTER), key('1'), key('2'), key(','), key('5'), check([&] {
                EXPECT_EQ(field->text, "12.5");
                EXPECT_EQ(rig.beeps(), 0);
              }),
              // First wrong key: a beep, no box.
              key('a'), check([&] {
                EXPECT_EQ(field->text, "12.5");
                EXPECT_EQ(rig.beeps(), 1);
                EXPECT_EQ(rig.windows.size(), 1u);
              }),
              // Second: "Entrer des chiffres " without a beep; its " Ok" goes back to the edit.
              key('-'), check([&] {
                EXPECT_EQ(rig.windows.size(), 2u);
                EXPECT_TRUE(rig.shows("Entrer des chiffres"));
                EXPECT_EQ(rig.beeps(), 1);
              }),
              key(KEY_ENTER), key('0'),
              // Third: box and beep; Esc there ends the edit as Esc would.
              key('b'), check([&] {
                EXPECT_EQ(rig.windows.size(), 2u);
                EXPECT_EQ(rig.beeps(), 2);
              }),
              key(KEY_ESC), check([&] { EXPECT_EQ(rig.windows.size(), 1u); }),
              key(KEY_ESC)});
  rig.engine.openDialog(dialog);
  EXPECT_EQ(rig.engine.runDialog(dialog), -1);
  rig.engine.closeDialog(dialog);
  EXPECT_EQ(field->text, "");  // Esc emptied it
  EXPECT_TRUE(rig.scriptDone());
}

TEST_F(EditFixture, NumericFieldKeepsItsValueWhenEnded) {
  make(ControlKind::CONTROL_NUMBER, 2, 2, 20, 4, "");
  rig.script({key(KEY_ENTER), key('3'), key(','), key('1'), key('4'), key(KEY_ENTER), key(KEY_TAB), key(KEY_ENTER)});
  rig.engine.openDialog(dialog);
  EXPECT_EQ(rig.engine.runDialog(dialog), 1);
  rig.engine.closeDialog(dialog);
  EXPECT_EQ(field->text, "3.14");
}

TEST(DialogRun, ASingleEditFieldIsEditedAtOnce) {
  Rig rig;
  Dialog dialog;
  rig.engine.buildDialog(1002, dialog);  // "Entrer un nom de fichier :", edit 12
  ASSERT_EQ(dialog.id, 1002);
  std::vector<Step> steps = text("COTES");
  steps.push_back(key(KEY_ENTER));
  EXPECT_EQ(run(rig, dialog, steps), 12);
  EXPECT_EQ(DialogEngine::findControl(dialog, 12)->text, "COTES");
  rig.engine.buildDialog(1002, dialog);
  EXPECT_EQ(run(rig, dialog, {key('X'), key(KEY_ESC)}), -1);
  EXPECT_EQ(DialogEngine::findControl(dialog, 12)->text, "");
}

TEST(MessageSchedule, EachGroupOfShowFlagsGovernsOneRun) {
  struct Case {
    std::uint16_t flags;
    const char* runs;  // per run: 'o' opened, 'b' beep only, 'B' opened with a beep, '-' nothing
  };
  const Case cases[] = {
      {0x3333, "BBBBB"}, {0x2222, "ooooo"}, {0x3321, "boBBB"},
      {0x3311, "bbBBB"}, {0x0002, "o----"}, {0x0000, "-----"},
  };
  for (const Case& c : cases) {
    Rig rig;
    Dialog dialog;
    buildButtons(dialog, {{1, 2, 2, 9, 4, "  Ok", 2}}, c.flags);
    for (int run = 0; run < 5; ++run) {
      bool opened = false;
      int beepsWhenOpen = -1;
      const int beepsBefore = rig.beeps();
      rig.script({check([&] {
                    opened = rig.windows.size() == 1;
                    beepsWhenOpen = rig.beeps() - beepsBefore;
                  }),
                  key(KEY_ENTER)});
      const int result = rig.engine.runMessageDialog(dialog);
      const int beeps = rig.beeps() - beepsBefore;
      rig.keyboard.script.clear();
      char got = '-';
      if (opened)
        got = beeps ? 'B' : 'o';
      else if (beeps)
        got = 'b';
      EXPECT_EQ(got, c.runs[run]) << std::hex << c.flags << " run " << run;
      EXPECT_EQ(result, opened ? 1 : 0);
      // The beep comes after the dialog is drawn.
      if (opened) {
        EXPECT_EQ(beepsWhenOpen, beeps);
      }
      EXPECT_TRUE(rig.windows.empty());
    }
  }
}

TEST(MessageSchedule, MessageBoxBuildsAFreshRecordEachTime) {
  Rig rig;
  // 1031 (0x3321): only its first group counts through messageBox: a beep, never the box.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rig.engine.messageBox(1031), 0);
  EXPECT_EQ(rig.beeps(), 3);
  EXPECT_TRUE(rig.scriptDone());
}

TEST(DialogProgress, BarOfBlocksInAnEditControl) {
  Rig rig;
  Dialog dialog;
  rig.engine.buildDialog(1019, dialog);  // control 1 at (9,4)-(30,6): 20 cells, bar of 21
  ASSERT_EQ(dialog.id, 1019);
  rig.engine.openDialog(dialog);
  const int row = 13 + 5, first = 7 + 10;
  const std::string block = "\xE2\x96\x88";
  auto bar = [&](int blocks) {
    std::string s;
    for (int i = 0; i < blocks; ++i) s += block;
    return s + std::string(static_cast<std::size_t>(20 - blocks), ' ');
  };
  rig.engine.showProgress(dialog, 1, 5, 10);
  EXPECT_EQ(rig.row(row, first, first + 19), bar(10));  // 21 * 5 / 10 = 10
  EXPECT_EQ(rig.row(24).substr(0, 15), "Patientez . . .");
  rig.engine.showProgress(dialog, 1, 15, 10);
  EXPECT_EQ(rig.row(row, first, first + 19), bar(20));
  EXPECT_EQ(DialogEngine::findControl(dialog, 1)->text.size(), 21u);
  // total 0: only the hint.
  rig.screen.showHint(HINT_NONE);
  rig.engine.showProgress(dialog, 1, 3, 0);
  EXPECT_EQ(rig.row(row, first, first + 19), bar(20));
  EXPECT_EQ(rig.row(24).substr(0, 15), "Patientez . . .");
  rig.engine.closeAndFreeDialog(dialog);
}

TEST(DialogControls, ChangesWhileOpenAreDrawnAndUnknownIdsIgnored) {
  Rig rig;
  Dialog dialog;
  buildThree(dialog);
  addControl(dialog, 10, 2, 1, 30, 3, ControlKind::CONTROL_TEXT, "Avant", std::nullopt, 0);
  rig.engine.setControlText(dialog, 10, "Pas encore ouvert");
  EXPECT_FALSE(rig.shows("Pas encore"));  // not open: nothing drawn
  rig.engine.openDialog(dialog);
  EXPECT_EQ(rig.row(7, 13, 29), "Pas encore ouvert");
  rig.engine.setControlText(dialog, 10, "Apr\x8As");
  EXPECT_EQ(rig.row(7, 13, 29), "Après" + std::string(12, ' '));
  rig.engine.setControlText(dialog, 99, "x");
  rig.engine.enableControl(dialog, 99, false);
  rig.engine.focusControl(dialog, 99);
  rig.engine.enableControl(dialog, 1, false);
  // A disabled button: inactive box, no hot letter.
  EXPECT_EQ(rig.attrAt(12, 11), rig.byteOf(ATTR_FRAME_INACTIVE));
  EXPECT_EQ(rig.attrAt(15, 12), rig.byteOf(ATTR_ITEM));
  rig.engine.focusControl(dialog, 2);
  EXPECT_EQ(rig.attrAt(31, 12), rig.byteOf(ATTR_SELECTED));
  rig.script({key(KEY_ENTER)});
  EXPECT_EQ(rig.engine.runDialog(dialog), 2);
  rig.engine.closeDialog(dialog);
  EXPECT_EQ(DialogEngine::findControl(dialog, 10)->text, "Apr\x8As");
}

TEST(DialogMouse, ClicksOnButtons) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    int result;
  };
  // Buttons: Ok at columns 12-20 row 11-13, Annuler 30-42, Plus 50-58; Annuler disabled.
  const Case cases[] = {
      {"a left click focuses", {click(0, 52, 12), key(KEY_ENTER)}, 3},
      {"a left click on the frame counts", {click(0, 12, 11), key(KEY_ENTER)}, 1},
      {"a right click chooses", {click(1, 15, 12)}, 1},
      {"a click on a disabled button does nothing", {click(0, 35, 12), click(1, 35, 12), key(KEY_ENTER)}, 3},
      {"a left double click chooses", {click(0, 15, 12), click(0, 15, 12)}, 1},
      {"two clicks far apart in time only focus", {click(0, 15, 12), ticks(20), click(0, 15, 12), key(KEY_TAB), key(KEY_ENTER)}, 3},
      {"a click outside every control does nothing", {click(1, 5, 3), key(KEY_ENTER)}, 3},
  };
  for (const Case& c : cases) {
    Rig rig;
    Dialog dialog;
    buildThree(dialog);
    rig.engine.enableControl(dialog, 2, false);
    EXPECT_EQ(run(rig, dialog, c.steps), c.result) << c.what;
    EXPECT_TRUE(rig.scriptDone()) << c.what;
  }
}

TEST(DialogList, KeysAndHeldScrollArrowReachTheAttachedList) {
  Rig rig;
  Dialog dialog;
  buildButtons(dialog, {{2, 40, 6, 50, 8, " Annuler", 1}, {1, 30, 6, 36, 8, "  Ok", 2}});
  std::vector<Cp437String> items;
  for (int i = 1; i <= 30; ++i) items.push_back(Cp437String("Ligne ") + asCp437(std::to_string(i)));
  ListBox list;
  initList(list, 11, 5, 30, 15, &items);  // nine lines; scroll bar in column 30
  dialog.list = &list;
  rig.script({check([&] {
                EXPECT_EQ(rig.row(6, 12, 18), "Ligne 1");
                EXPECT_EQ(rig.row(24).rfind(toUtf8(keyHintText(HINT_DIALOG_LIST_OPTIONS)), 0), 0u);
              }),
              key(KEY_DOWN), key(KEY_DOWN), key(KEY_END), key(KEY_HOME), key(KEY_PGDN),
              check([&] { EXPECT_EQ(list.selected, 9); }),
              // Held on the down arrow (column 30, row 14): one step at once, then after
              // 14 ticks one per tick.
              hold(30, 14), check([&] { EXPECT_EQ(list.selected, 10); }), ticks(13),
              check([&] { EXPECT_EQ(list.selected, 10); }), ticks(1), ticks(1), ticks(1), release(),
              ticks(5), check([&] { EXPECT_EQ(list.selected, 13); }),
              // A right click on a line chooses it with the focused button.
              click(1, 15, 7)});
  rig.engine.openDialog(dialog);
  EXPECT_EQ(rig.engine.runDialog(dialog), 1);
  rig.engine.closeDialog(dialog);
  EXPECT_TRUE(rig.scriptDone());
  EXPECT_EQ(list.selected, list.top + 1);
}

}  // namespace
}  // namespace tv::test
