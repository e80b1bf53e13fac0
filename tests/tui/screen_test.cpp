#include <gtest/gtest.h>

#include "tests/support/test_host.h"
#include "tests/tui/tui_rig.h"

namespace tv {
namespace {

using namespace tv::literals;
using test::Rig;

TEST(AttributeWord, BecomesThePcAttributeByte) {
  struct Case {
    std::uint16_t word;
    std::uint8_t byte;
  } cases[] = {
      {0x010E, 0x1E},  // yellow on blue
      {0x0700, 0x70},  // black on light grey
      {0x018E, 0x9E},  // above 15: blinking yellow
      {0x0010, 0x80},  // 16 is blinking black
      {0x0F07, 0x77},  // only three bits of background
  };
  for (const Case& c : cases) EXPECT_EQ(attributeByte(c.word), c.byte) << std::hex << c.word;
}

// Clip rectangle (10, 5, 20, 15); writes of "ABCDEFGH".
TEST(WriteAt, ClipsRowsAbove23AgainstTheClipRectangle) {
  struct Case {
    int row, col;
    int firstColumn;       // where the visible part starts, 0 = nothing written
    std::string visible;
  } cases[] = {
      {5, 12, 12, "ABCDEFGH"},   // inside
      {4, 12, 0, ""},            // above the rectangle
      {16, 12, 0, ""},           // below
      {10, 1, 0, ""},            // ends left of it: col + length < x1
      {10, 2, 10, ""},           // ends on x1 - 1: nothing visible
      {10, 6, 10, "EFGH"},       // cut from the left, written from x1
      {10, 16, 16, "ABCDE"},     // cut at x2
      {10, 21, 0, ""},           // starts right of it
      {22, 12, 0, ""},           // row 22 is still clipped
      {23, 1, 1, "ABCDEFGH"},    // rows 23-25 never are
      {24, 30, 30, "ABCDEFGH"},
      {25, 73, 73, "ABCDEFGH"},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.screen.setClip({10, 5, 20, 15});
    const std::string before = rig.row(c.row);
    rig.screen.writeAt("ABCDEFGH", c.row, c.col, 0x0107);
    std::string expected = before;
    if (c.firstColumn != 0) expected.replace(static_cast<std::size_t>(c.firstColumn - 1), c.visible.size(), c.visible);
    EXPECT_EQ(rig.row(c.row), expected) << "row " << c.row << " col " << c.col;
    if (!c.visible.empty()) {
      EXPECT_EQ(rig.attrAt(c.firstColumn, c.row), 0x17);
    }
  }
}

TEST(WriteAt, FullScreenClipRemovesNothingAndLeavesTheTextAttribute) {
  Rig rig;
  rig.screen.setClip(FULL_SCREEN);
  rig.screen.writeAt("x", 22, 80, 0x0700);
  EXPECT_EQ(rig.text.at(80, 22).ch, 'x');
  EXPECT_EQ(rig.screen.textAttr(), 0x0700);
}

TEST(FillRect, BlanksEveryCellOfTheRectangle) {
  Rig rig;
  rig.screen.writeAt(Cp437String(80, '#'), 3, 1, 0x010E);
  rig.screen.writeAt(Cp437String(80, '#'), 4, 1, 0x010E);
  rig.screen.fillRect(5, 3, 7, 4, 0x0700);
  EXPECT_EQ(rig.row(3, 4, 8), "#   #");
  EXPECT_EQ(rig.row(4, 4, 8), "#   #");
  EXPECT_EQ(rig.attrAt(5, 4), 0x70);
  EXPECT_EQ(rig.attrAt(8, 4), 0x1E);
}

TEST(DrawFrame, OutlineWithCentredTitleAndUntouchedInterior) {
  Rig rig;
  rig.screen.writeAt("*", 3, 12, 0x010E);
  rig.screen.drawFrame(10, 2, 19, 5, 0x0107, 0x010F, DOUBLE_FRAME, " Titre ");
  // Width 10: the 7-character title starts at 10 + (10 - 7) / 2.
  EXPECT_EQ(rig.row(2, 10, 19), std::string("\xC9") + " Titre " + "\xCD\xBB");
  EXPECT_EQ(rig.attrAt(10, 2), 0x17);
  EXPECT_EQ(rig.attrAt(11, 2), 0x1F);  // the title's leading blank
  EXPECT_EQ(rig.row(3, 10, 19), std::string("\xBA") + " *      " + "\xBA");
  EXPECT_EQ(rig.row(4, 10, 10), "\xBA");
  EXPECT_EQ(rig.row(5, 10, 19), std::string("\xC8") + std::string(8, '\xCD') + "\xBC");

  rig.screen.drawFrameHidden(30, 2, 35, 4, 0x010F, SINGLE_FRAME, "LONGTITLE");
  // Cut to w - 2 = 4 characters, written at 30 + (6 - 4) / 2.
  EXPECT_EQ(rig.row(2, 30, 35), std::string("\xDA") + "LONG" + "\xBF");
  EXPECT_EQ(rig.row(4, 30, 35), std::string("\xC0") + std::string(4, '\xC4') + "\xD9");
  EXPECT_EQ(rig.attrAt(31, 2), 0x1F);
}

TEST(HelpLine, RedrawsOnlyForAnotherTextObject) {
  Rig rig;
  const Cp437String help = "Choisir le fichier";
  const Cp437String sameWords = "Choisir le fichier";
  rig.screen.showHelp(&help);
  const std::string expected = "Choisir le fichier confirmer avec : \x11\xD9";
  EXPECT_EQ(rig.row(25, 1, static_cast<int>(expected.size())), expected);
  EXPECT_EQ(rig.attrAt(1, 25), attributeByte(rig.screen.attr(ATTR_STATUS)));
  EXPECT_EQ(rig.attrAt(79, 25), attributeByte(rig.screen.attr(ATTR_STATUS)));

  // The same object again: row 25 is left as it is, even if something else wrote there.
  rig.screen.writeAt("XXXX", 25, 1, 0x010E);
  rig.screen.showHelp(&help);
  EXPECT_EQ(rig.row(25, 1, 4), "XXXX");
  rig.screen.showHelpPlain(&help);
  EXPECT_EQ(rig.row(25, 1, 4), "XXXX");

  // Another object with the same words is drawn.
  rig.screen.showHelpPlain(&sameWords);
  EXPECT_EQ(rig.row(25, 1, 79), "Choisir le fichier" + std::string(61, ' '));

  // Null blanks the line in ATTR_NORMAL.
  rig.screen.showHelp(nullptr);
  EXPECT_EQ(rig.row(25, 1, 79), std::string(79, ' '));
  EXPECT_EQ(rig.attrAt(40, 25), attributeByte(rig.screen.attr(ATTR_NORMAL)));
}

TEST(HelpLine, CutTo79ColumnsAndColumn80NeverWritten) {
  Rig rig;
  rig.text.put(80, 25, 'Z', 0x4F);
  const Cp437String longText(100, 'a');
  rig.screen.showHelp(&longText);
  EXPECT_EQ(rig.row(25, 1, 79), std::string(79, 'a'));
  EXPECT_EQ(rig.text.at(80, 25).ch, 'Z');
  // The suffix is cut with the text: 70 characters leave room for 9 of it.
  const Cp437String seventy(70, 'b');
  rig.screen.showHelp(&seventy);
  EXPECT_EQ(rig.row(25, 71, 79), " confirme");
}

TEST(HelpLine, ARedrawnScreenForgetsTheTextShown) {
  // After a graphics screen the lines are cleared: the same help must come back.
  Rig rig;
  const Cp437String help = "Aide";
  rig.screen.showHelpPlain(&help);
  rig.screen.prepareScreen();
  rig.screen.showHelpPlain(&help);
  EXPECT_EQ(rig.row(25, 1, 4), "Aide");
}

TEST(KeyHints, TextsInCodePage437) {
  // The glyphs are single code page 437 bytes, and no text runs past the row.
  for (int i = 0; i < KEY_HINT_COUNT; ++i) EXPECT_LE(keyHintText(i).size(), 80u) << i;
  EXPECT_EQ(keyHintText(0), "");
  EXPECT_EQ(keyHintText(1).size(), 80u);
  EXPECT_EQ(keyHintText(1).substr(0, 17), "Choisir avec \x18 \x19 ");
  EXPECT_NE(keyHintText(1).find("Confirmer avec \x11\xD9 "), Cp437View::npos);
  EXPECT_EQ(keyHintText(3).substr(0, 30), "S\x82lection:\x18\x19PgUp PgDn D\x82\x62 Fin\xB3");
  EXPECT_NE(keyHintText(3).find("Option : \x1B \x1A "), Cp437View::npos);
  EXPECT_NE(keyHintText(2).find("Choisir une option avec \x1B \x1A "), Cp437View::npos);
  EXPECT_EQ(keyHintText(2).size(), 80u);
  EXPECT_EQ(keyHintText(6).substr(32, 15), "Sortir avec \x11\xD9 ");
  EXPECT_EQ(keyHintText(5), "Choisir avec \x18 \x19        Confirmer avec \x11\xD9");
  EXPECT_EQ(keyHintText(11), "Num\x82rotation en cours, patientez . . .");
  EXPECT_EQ(keyHintText(12), "R\x82" "ception en cours, patientez . . .");
  EXPECT_EQ(keyHintText(13), "");
}

TEST(KeyHints, Row24ClearedToTheEndAndBusyHintsBlinkWithTheExtraText) {
  Rig rig;
  const std::uint8_t normal = attributeByte(rig.screen.attr(ATTR_NORMAL));
  rig.screen.writeAt(Cp437String(80, '#'), 24, 1, 0x0700);
  rig.screen.showHint(5);
  EXPECT_EQ(rig.row(24), asBytes(keyHintText(5)) + std::string(80 - keyHintText(5).size(), ' '));
  EXPECT_EQ(rig.attrAt(80, 24), normal);

  rig.screen.setHintExtra("COTES.BRS et quelques mots de trop");
  EXPECT_EQ(rig.screen.hintExtra(), "COTES.BRS et quelque");
  rig.screen.showHint(8);
  EXPECT_EQ(rig.row(24, 1, 55), "Lecture du fichier en cours . . . COTES.BRS et quelque ");
  EXPECT_EQ(rig.attrAt(1, 24), normal | 0x80);
  EXPECT_EQ(rig.attrAt(80, 24), normal | 0x80);

  // A keyboard hint drops the extra text, so a later busy hint shows none.
  rig.screen.showHint(4);
  EXPECT_EQ(rig.screen.hintExtra(), "");
  rig.screen.showHint(9);
  EXPECT_EQ(rig.row(24, 1, 17), "Patientez . . .  ");
}

// A dialog puts back the hint line it found: every cell with its attribute, whatever the
// clip rectangle says, and nothing on the rows around it.
TEST(SavedRow, ComesBackCellForCellAndUnclipped) {
  Rig rig;
  rig.screen.setHintExtra("COTES.BRS");
  rig.screen.showHint(HINT_READING_FILE);  // blinking, so the attributes differ from a plain hint
  rig.screen.writeAt("aide", 25, 1, rig.screen.attr(ATTR_STATUS));
  const std::vector<Cell> before = rig.cells();
  const std::vector<Cell> saved = rig.screen.saveRow(24);
  ASSERT_EQ(saved.size(), static_cast<std::size_t>(SCREEN_COLUMNS));

  rig.screen.showHint(HINT_DIALOG_OPTIONS);
  EXPECT_NE(rig.cells(), before);
  rig.screen.setClip({10, 2, 20, 8});
  rig.screen.restoreRow(24, saved);
  EXPECT_EQ(rig.cells(), before);

  // Rows 1 to 22 are the windows' and clipped for writeAt; a restore ignores that as well.
  rig.screen.setClip(FULL_SCREEN);
  rig.screen.writeAt(Cp437String(80, 'x'), 5, 1, 0x0700);
  const std::vector<Cell> row5 = rig.screen.saveRow(5);
  rig.screen.writeAt(Cp437String(80, 'y'), 5, 1, 0x010E);
  rig.screen.setClip({10, 2, 20, 8});
  rig.screen.restoreRow(5, row5);
  EXPECT_EQ(rig.row(5), std::string(80, 'x'));
  EXPECT_EQ(rig.attrAt(1, 5), attributeByte(0x0700));
}

TEST(SavedRow, AShortOrLongCopyTouchesOnlyTheColumnsOfTheRow) {
  struct Case {
    std::size_t cells;
    std::string expected;
  } cases[] = {
      {0, std::string(80, '.')},
      {3, "zzz" + std::string(77, '.')},
      {80, std::string(80, 'z')},
      {95, std::string(80, 'z')},
  };
  for (const Case& c : cases) {
    Rig rig;
    for (int r = 23; r <= 25; ++r) rig.screen.writeAt(Cp437String(80, '.'), r, 1, 0x0700);
    rig.screen.restoreRow(24, std::vector<Cell>(c.cells, Cell{'z', 0x1E}));
    EXPECT_EQ(rig.row(24), c.expected) << c.cells;
    EXPECT_EQ(rig.row(23), std::string(80, '.')) << c.cells;
    EXPECT_EQ(rig.row(25, 1, 79), std::string(79, '.')) << c.cells;
  }
}

TEST(Adapter, MonochromeAttributes) {
  ScreenAttributes custom = COLOUR_ATTRIBUTES;
  custom[ATTR_NORMAL] = 0x0207;
  struct Case {
    std::optional<Cp437String> video;
    std::uint8_t activeDisplay;
    std::vector<Cp437String> parameters;
    bool mono;
  } cases[] = {
      {std::nullopt, 0x08, {}, false},
      {std::nullopt, 0x08, {"COTES", "/m"}, true},  // "/m" anywhere on the line
      {std::nullopt, 0x08, {"/M"}, true},
      {std::nullopt, 0x08, {"/MONO"}, false},
      {std::nullopt, 0x07, {}, false},  // VGA with a monochrome display keeps colour
      {std::nullopt, 0x05, {}, true},   // EGA monochrome
      {"MONO", 0x08, {}, true},
      {"HERC", 0x08, {}, true},
  };
  for (const Case& c : cases) {
    ScreenConfig config;
    config.videoVariable = c.video;
    config.hardware.activeDisplayCode = c.activeDisplay;
    config.parameters = c.parameters;
    config.attributes = custom;
    Rig rig(config);
    EXPECT_EQ(rig.screen.attributes(), c.mono ? MONO_ATTRIBUTES : custom)
        << int(c.activeDisplay) << " " << c.parameters.size();
  }
}

TEST(Screen, StartAndExit) {
  Rig rig;
  // Cleared with the background of ATTR_NORMAL, the cursor hidden, the pointer shown.
  EXPECT_EQ(rig.text.at(40, 12).ch, ' ');
  EXPECT_EQ(rig.attrAt(40, 12) & 0x70, 0x10);
  EXPECT_EQ(rig.text.cursorShape(), CursorShape::HIDDEN);
  EXPECT_TRUE(rig.mouse.pointerVisible());
  EXPECT_EQ(rig.screen.clip(), FULL_SCREEN);

  rig.screen.writeAt("x", 3, 3, 0x010E);
  EXPECT_TRUE(rig.mouse.pointerVisible());  // every write shows again what it hid
  const int resets = rig.mouse.resetCount();
  rig.screen.restoreScreen();
  EXPECT_EQ(rig.text.at(3, 3), (Cell{' ', 0x07}));
  EXPECT_EQ(rig.text.cursorShape(), CursorShape::UNDERLINE);
  EXPECT_EQ(rig.mouse.resetCount(), resets + 1);
}

TEST(Screen, BeepIsAShort800HzTone) {
  Rig rig;
  rig.screen.beep();
  EXPECT_EQ(rig.speaker.tones(), (std::vector<ToneRecord>{{800, 50}}));
}

TEST(Keyboard, PushedBackKeyComesFirstAndFlushDropsWaitingKeys) {
  Rig rig;
  rig.keys({'a', KEY_F2});
  rig.screen.pushBackKey(KEY_ENTER);
  EXPECT_EQ(rig.screen.getKey(), KEY_ENTER);
  EXPECT_EQ(rig.screen.getKey(), 'a');
  EXPECT_EQ(rig.screen.getKey(), KEY_F2);
  EXPECT_EQ(rig.screen.getKey(), 0);

  rig.keys({'x', 'y', 'z'});
  rig.screen.flushKeys();
  EXPECT_EQ(rig.screen.getKey(), 0);
}

TEST(Mouse, DoubleClickRule) {
  struct Case {
    std::uint32_t firstTick;
    std::uint32_t gap;  // ticks between the two presses
    bool isDouble;
  } cases[] = {
      {1000, 6, true},
      {1000, 7, false},  // DOUBLE_CLICK_TICKS is the first gap that is too long
      {1000, 0, true},
      {65530, 9, false},  // across the wrap of the low tick word
      {65533, 5, true},
      {3, 30, false},
  };
  for (const Case& c : cases) {
    Rig rig;
    MousePosition at{1, 1};
    rig.setTicks(c.firstTick);
    rig.mouse.click(0, 11, 6);
    EXPECT_TRUE(rig.screen.mousePressed(0, at));
    EXPECT_EQ(at.x, 80);
    EXPECT_EQ(at.y, 40);
    EXPECT_FALSE(rig.screen.mousePressed(1, at));
    rig.setTicks(c.firstTick + c.gap);
    rig.mouse.click(0, 11, 6);
    EXPECT_EQ(rig.screen.mousePressed(0, at), !c.isDouble) << c.firstTick << "+" << c.gap;
    EXPECT_EQ(rig.screen.mousePressed(1, at), c.isDouble) << c.firstTick << "+" << c.gap;
    EXPECT_FALSE(rig.screen.mousePressed(1, at));
  }
}

TEST(Mouse, FirstPressIsNeverTheSecondOfAPair) {
  // Just after the tick word wrapped, a first click must not count as a double click.
  Rig rig;
  MousePosition at;
  rig.setTicks(65536 + 2);
  rig.mouse.click(0, 1, 1);
  EXPECT_TRUE(rig.screen.mousePressed(0, at));
  EXPECT_FALSE(rig.screen.mousePressed(1, at));
}

TEST(Mouse, TwoPressesInOnePollAreADoubleClick) {
  Rig rig;
  MousePosition at;
  rig.mouse.click(0, 1, 1);
  rig.mouse.click(0, 1, 1);
  EXPECT_FALSE(rig.screen.mousePressed(0, at));
  EXPECT_TRUE(rig.screen.mousePressed(1, at));
}

TEST(Mouse, WithoutAMouseNothingHappens) {
  for (bool vectorSet : {true, false}) {
    ScreenConfig config;
    config.mouseVectorSet = vectorSet;
    Rig rig(config);
    if (vectorSet) {
      rig.mouse.setButtonCount(0);
      rig.screen.mouseInit();
    }
    EXPECT_EQ(rig.screen.mousePresent(), 0);
    if (!vectorSet) {
      EXPECT_EQ(rig.mouse.resetCount(), 0);  // the driver is not even called
    }
    rig.mouse.press(0, 5, 5);  // and held
    MousePosition at{7, 9};
    EXPECT_FALSE(rig.screen.mousePressed(0, at));
    EXPECT_FALSE(rig.screen.mouseAnyButton());
    EXPECT_EQ(at.x, 7);
    EXPECT_EQ(at.y, 9);
  }
}

TEST(Mouse, PresenceAndQueries) {
  Rig rig;
  EXPECT_EQ(rig.screen.mousePresent(), 2);
  rig.mouse.press(1, 41, 13);
  EXPECT_TRUE(rig.screen.mouseAnyButton());
  EXPECT_EQ(rig.screen.mousePosition().x, 320);
  rig.mouse.release(1);
  EXPECT_FALSE(rig.screen.mouseAnyButton());
}

}  // namespace
}  // namespace tv

namespace tv {
namespace {

TEST(ScreenConfig, ReadFromTheSettingsAndTheCommandLine) {
  BuiltInSettings settings;
  settings.displayAdapter = 2;
  settings.screenAttributes[ATTR_SELECTED] = 0x0401;
  settings.doubleClickTicks = 3;
  {
    test::Rig rig(screenConfigFrom(settings, CommandLine({"COTES"}), std::nullopt));
    EXPECT_EQ(rig.screen.adapter(), VideoAdapter::ADAPTER_EGA);
    EXPECT_EQ(rig.screen.attr(ATTR_SELECTED), 0x0401);
    // A gap of 3 ticks is already too long for a double click.
    MousePosition at;
    rig.mouse.click(0, 1, 1);
    EXPECT_TRUE(rig.screen.mousePressed(0, at));
    rig.clock.advanceTicks(3);
    rig.mouse.click(0, 1, 1);
    EXPECT_TRUE(rig.screen.mousePressed(0, at));
  }
  test::Rig mono(screenConfigFrom(settings, CommandLine({"COTES", "/m"}), asCp437("herc")));
  EXPECT_EQ(mono.screen.adapter(), VideoAdapter::ADAPTER_HERCULES);
  EXPECT_EQ(mono.screen.attributes(), MONO_ATTRIBUTES);
  EXPECT_TRUE(mono.text.monochrome());
}

TEST(ScreenConfig, ScreenOverTheTestHost) {
  TestHost host({"/M"});
  Screen screen(host.host(), screenConfigFrom(host.settings, host.commandLine, std::nullopt));
  screen.mouseInit();
  screen.initScreen();
  EXPECT_EQ(screen.attributes(), MONO_ATTRIBUTES);
  EXPECT_EQ(screen.adapter(), VideoAdapter::ADAPTER_VGA);
  host.keyboard.pushKey(KEY_F9);
  EXPECT_EQ(screen.getKey(), KEY_F9);
  screen.writeAt("Tickervue", 3, 5, screen.attr(ATTR_STATUS));
  EXPECT_EQ(screenTextAt(host.screen, 5, 3, 9), "Tickervue");
}

}  // namespace
}  // namespace tv
