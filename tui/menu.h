#pragma once
// Numbered pull-down menus. The shell defines them once; runMenu then runs the keyboard and
// mouse loop over the current menu and the sub-menus it opens, and returns the code of the
// chosen item, or any key the loop does not use (so function keys work from every menu).
// Sub-menus stay open, drawn inactive, between two calls.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/cp437.h"
#include "tui/screen.h"
#include "tui/window_stack.h"

namespace tv {

using CommandCode = std::uint8_t;

inline constexpr int MENU_COUNT = 15;      // menu numbers 0-14
inline constexpr int MAX_MENU_ITEMS = 14;
inline constexpr std::size_t MENU_TEXT_LENGTH = 49;

struct MenuItem {
  Cp437String text;          // at most 49 characters
  std::uint8_t hotPos = 0;   // 1-based position of the hot letter, 0 = none
  std::uint8_t enabled = 0;  // 0: shown but never selectable
  std::uint8_t submenu = 0;  // menu this item opens, 0 = none
  CommandCode command = 0;   // returned when chosen; 0 for items that only open a sub-menu
};

struct Menu {
  std::uint8_t count = 0;    // items, 0-14
  std::uint8_t current = 0;  // selected item, 1-based, 0 = none
  std::uint8_t width = 0;    // x2 - x1 - 1
  std::uint8_t active = 0;   // 1 while the user works in this menu
  std::array<MenuItem, MAX_MENU_ITEMS> items{};
  std::uint8_t x1 = 0;
  std::uint8_t y1 = 0;
  std::uint8_t x2 = 0;
  std::uint8_t y2 = 0;  // y1 + 1 + count
};

// A separator line: 49 "-", no hot letter, disabled, no code.
Cp437String menuSeparator();

class MenuEngine {
 public:
  MenuEngine(Screen& screen, WindowStack& windows) : screen_(screen), windows_(windows) {}

  // Empties the menu table and the menu stack (the open menus' windows are popped).
  void clearMenus();
  // (Re)defines menu number with its box's left column, top row and right column; no items.
  void defineMenu(int number, int x1, int y1, int x2);
  // Ignored for an undefined menu or one that already holds 14 items.
  void addMenuItem(int number, Cp437View text, int hotPos, bool enabled, int submenu,
                   CommandCode command);
  // Replaces text, hot letter and enabled of item (1-based); submenu and command stay.
  void setMenuItem(int number, int item, Cp437View text, int hotPos, bool enabled);
  // Makes the menu current and puts it on screen (the shell opens the top-level menu once).
  void openMenu(int number);
  // Runs the loop on the current menu until a command is chosen or an unused key is typed.
  // Never returns 0, 13, 27, 32, 200, 201, 203, 205, 208 or 209 (except KEY_ESC at once when
  // no menu was opened). A key that names only disabled items is swallowed.
  CommandCode runMenu();

  // Null for an undefined number.
  const Menu* menu(int number) const;
  // The open menus, top-level first; the last is the current one.
  std::vector<int> openMenus() const;

 private:
  Menu* record(int number) const;
  bool isSubMenu(const Menu* record) const;
  void paintMenu(const Menu& menu, bool subMenu);
  void paintItem(const Menu& menu, int item, bool selected);
  void paintFrame(const Menu& menu, bool active);
  void showMenuHint(bool subMenu);
  void select(int item);
  int firstEnabled(const Menu& menu) const;
  KeyCode menuClick(const MousePosition& position, bool activate);
  // Returns the loop result of choosing the current item.
  KeyCode chooseCurrent();
  void closeSubMenu();
  void beginWork(Menu* record);

  // An open menu on the window stack; menus have no activate of their own.
  class MenuWindow final : public Window {
   public:
    MenuWindow(MenuEngine& engine, const Menu& shown) : engine_(engine), shown_(shown) {}
    void paint(const ScreenRect& rect) override;

   private:
    MenuEngine& engine_;
    const Menu& shown_;
  };

  Screen& screen_;
  WindowStack& windows_;
  std::array<std::unique_ptr<Menu>, MENU_COUNT> menus_{};
  std::vector<Menu*> stack_;  // top-level menu first
  std::vector<std::unique_ptr<MenuWindow>> stackWindows_;  // the window of each entry of stack_
  // runMenu works on a copy of the current menu's record and stores into it only where the
  // loop says so; workRecord_ is the record the copy came from.
  Menu work_;
  Menu* workRecord_ = nullptr;
};

}  // namespace tv
