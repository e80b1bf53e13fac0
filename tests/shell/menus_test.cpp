// The menu table: what the menu engine needs of it to behave (texts that fit their boxes, hot
// letters that can be typed, function-key items that carry their key) and the setting texts.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "shell/menus.h"
#include "tui/screen.h"

namespace tv {
namespace {

using namespace tv::literals;

const MenuSettingTexts SETTINGS{"COM2", "Minitel avec câble"_cp, "0"};

bool isSeparator(const MenuItemDefinition& item) { return item.text == menuSeparator(); }

TEST(ShellMenus, EveryMenuFromOneToTenIsDefinedOnceWithAtMostFourteenItems) {
  std::set<int> numbers;
  for (const MenuDefinition& menu : shellMenus(SETTINGS)) {
    EXPECT_TRUE(numbers.insert(menu.number).second) << menu.number;
    EXPECT_LE(menu.items.size(), static_cast<std::size_t>(MAX_MENU_ITEMS)) << menu.number;
  }
  EXPECT_EQ(numbers, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST(ShellMenus, TextsFitTheirBoxesSoNothingIsCut) {
  // The engine cuts a text of the box's inner width or more, and a box must stay on screen.
  for (const MenuDefinition& menu : shellMenus(SETTINGS)) {
    const std::size_t width = static_cast<std::size_t>(menu.x2 - menu.x1 - 1);
    EXPECT_LE(menu.x2, SCREEN_COLUMNS);
    EXPECT_LE(menu.y1 + 1 + static_cast<int>(menu.items.size()), 23) << menu.number;
    for (const MenuItemDefinition& item : menu.items) {
      if (isSeparator(item)) continue;
      EXPECT_LT(item.text.size(), width) << "menu " << menu.number << ": " << toUtf8(item.text);
    }
  }
}

TEST(ShellMenus, HotLettersAreDistinctLettersOfEnabledItems) {
  for (const MenuDefinition& menu : shellMenus(SETTINGS)) {
    std::map<char, std::string> taken;
    for (const MenuItemDefinition& item : menu.items) {
      if (isSeparator(item)) {
        EXPECT_EQ(item.hotPos, 0);
        EXPECT_FALSE(item.enabled);
        EXPECT_EQ(item.command, 0);
        continue;
      }
      EXPECT_TRUE(item.enabled);
      ASSERT_GE(item.hotPos, 1);
      ASSERT_LE(static_cast<std::size_t>(item.hotPos), item.text.size());
      const char letter = cp437Upper(item.text[static_cast<std::size_t>(item.hotPos - 1)]);
      EXPECT_TRUE(letter >= 'A' && letter <= 'Z') << toUtf8(item.text);
      const auto [where, fresh] = taken.emplace(letter, toUtf8(item.text));
      EXPECT_TRUE(fresh) << "menu " << menu.number << ": " << letter << " in " << where->second
                         << " and " << toUtf8(item.text);
    }
  }
}

TEST(ShellMenus, ItemsEitherOpenAMenuOrCarryACode) {
  std::set<int> opened;
  for (const MenuDefinition& menu : shellMenus(SETTINGS)) {
    for (const MenuItemDefinition& item : menu.items) {
      if (isSeparator(item)) continue;
      EXPECT_NE(item.submenu != 0, item.command != 0) << toUtf8(item.text);
      if (item.submenu != 0) {
        EXPECT_TRUE(opened.insert(item.submenu).second) << item.submenu;
        // A sub-menu item's text ends in "... " so the user sees that it opens more.
        EXPECT_TRUE(item.text.ends_with("... ")) << toUtf8(item.text);
      }
    }
  }
  // Every menu but the root is reachable, from exactly one item.
  EXPECT_EQ(opened, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 10}));
}

TEST(ShellMenus, FunctionKeyItemsCarryTheirKeysCode) {
  // "... F9" must be code 195 so that F9 works from every menu; and every code of a function
  // key is labelled with it.
  int labelled = 0;
  for (const MenuDefinition& menu : shellMenus(SETTINGS)) {
    for (const MenuItemDefinition& item : menu.items) {
      const std::string text = toUtf8(item.text);
      const std::size_t f = text.rfind(" F");
      const bool hasKey = f != std::string::npos && f + 2 < text.size() &&
                          text.find_first_not_of("0123456789", f + 2) == std::string::npos;
      if (hasKey) {
        ++labelled;
        EXPECT_EQ(item.command, KEY_F1 - 1 + std::stoi(text.substr(f + 2))) << text;
      } else {
        EXPECT_FALSE(item.command >= KEY_F2 && item.command <= KEY_F10) << text;
      }
    }
  }
  EXPECT_EQ(labelled, 9);  // F2 to F10
}

TEST(ShellMenus, LineSettingTextsShowTheSettings) {
  const auto menus = shellMenus(SETTINGS);
  for (const MenuDefinition& menu : menus) {
    if (menu.number != RECEIVE_MENU && menu.number != MINITEL_MENU) continue;
    ASSERT_EQ(menu.items.size(), 5u);
    EXPECT_EQ(menu.items[0].text, menu.number == RECEIVE_MENU ? "Lancer la réception (0 36 15)"_cp
                                                            : "Etablir la communication (0 36 15)");
    EXPECT_EQ(menu.items[2].text, "Port série (COM2)"_cp);
    EXPECT_EQ(menu.items[3].text, "Communication (Minitel avec câble)"_cp);
    EXPECT_EQ(menu.items[4].text, "préfixe de Numérotation (0)"_cp);
    EXPECT_EQ(menu.items[4].text[PREFIX_ITEM_HOT_POS - 1], 'N');
  }
  // An empty prefix (as delivered) leaves just the kiosk.
  EXPECT_EQ(receptionItemText(""), "Lancer la réception ( 36 15)"_cp);
}

}  // namespace
}  // namespace tv
