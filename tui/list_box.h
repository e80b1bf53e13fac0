#pragma once
// A window of a list of strings inside a dialog: a selection bar, and a one-column scroll bar
// ("↑", a "▒" track with a "░" thumb, "↓") on its right edge. The dialog engine draws the box
// around it and hands it the keys and clicks no control takes; clicks on the scroll bar come
// back as arrow and page keys, so the arrows repeat while the button is held.
//
// Geometry: lines on rows y1 + 1 ... y2 - 1, columns x1 + 1 ... x2 - 1; the scroll bar in
// column x2. Items are numbered from 1; `selected` is 0 only while the list is empty.
//
// Most lists are built in the shared store ListItems (at most 1000 lines of 77 characters);
// sortStrings and stringLess order them.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/cp437.h"
#include "tui/screen.h"

namespace tv {

inline constexpr int MAX_LIST_ITEMS = 1000;
inline constexpr std::size_t LIST_ITEM_LENGTH = 77;
// Mouse repeat on the scroll bar, in BIOS ticks.
inline constexpr std::uint16_t LIST_REPEAT_DELAY = 14;
inline constexpr std::uint16_t LIST_REPEAT_RATE = 1;

inline constexpr std::uint8_t LIST_GLYPH_UP = 0x18;
inline constexpr std::uint8_t LIST_GLYPH_DOWN = 0x19;
inline constexpr std::uint8_t LIST_GLYPH_TRACK = 0xB1;
inline constexpr std::uint8_t LIST_GLYPH_THUMB = 0xB0;

// listMouse modes.
inline constexpr int LIST_MODE_SELECT = 0;
inline constexpr int LIST_MODE_CHOOSE = 1;  // right button or double click

struct ListBox;
// Called after every redraw of the selected line, with the selected item.
using ListSelectProc = std::function<void(ListBox& list, int selected)>;

struct ListBox {
  std::uint8_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // absolute screen rectangle
  // Item n is (*items)[n - 1]; only the first MAX_LIST_ITEMS count. Null: nothing to show.
  const std::vector<Cp437String>* items = nullptr;
  std::uint8_t enabled = 0;
  int top = 0;       // item on the first line
  int selected = 0;  // 0 when the list is empty
  int count = 0;     // recomputed by drawList
  std::uint8_t thumb = 0;  // thumb row within the track
  ListSelectProc onSelect;
  std::uint8_t width = 0;  // x2 - x1

  // Held-button repeat on the scroll bar.
  std::uint16_t nextRepeat = 0;
};

void initList(ListBox& list, int x1, int y1, int x2, int y2,
              const std::vector<Cp437String>* items);
// Recounts, clamps the selection, draws the scroll bar, the thumb and the lines.
void drawList(Screen& screen, ListBox& list);
// Redraws the selected line in attr (an attribute index) and calls onSelect.
void drawSelected(Screen& screen, ListBox& list, std::size_t attr);
// Moves the selection by Home, End, Up, Down, PgUp or PgDn; other keys only redraw the thumb.
void listKey(Screen& screen, ListBox& list, KeyCode key);
// A click (click true) or a held button (click false) at pixel (x, y); the key the dialog
// should act on: KEY_ENTER for a line chosen in LIST_MODE_CHOOSE, arrows and page keys for
// the scroll bar, else 0.
KeyCode listMouse(Screen& screen, ListBox& list, int mode, bool click, int x, int y);
// After the caller has added an item at the end: one more item, then End.
void listAppended(Screen& screen, ListBox& list);
void setListPosition(ListBox& list, int top, int selected);

// The shared store of list lines that most commands fill: clear it, add lines 1 ... n, and
// clear it again when done.
class ListItems {
 public:
  // Drops every line.
  void clearListItems() { lines_.clear(); }
  void freeListItems() { lines_.clear(); }
  // Appends a line cut to LIST_ITEM_LENGTH; false (nothing added) when the store is full.
  bool addListItem(Cp437View text);
  // Replaces line n (1-based, at most count() + 1), cut to LIST_ITEM_LENGTH.
  bool setListItem(int n, Cp437View text);
  int count() const { return static_cast<int>(lines_.size()); }
  const Cp437String& item(int n) const { return lines_[static_cast<std::size_t>(n - 1)]; }
  std::vector<Cp437String>& lines() { return lines_; }
  const std::vector<Cp437String>* items() const { return &lines_; }

 private:
  std::vector<Cp437String> lines_;
};

using StringLess = std::function<bool(const Cp437String& a, const Cp437String& b)>;
// Sorts items 1 ... n in place (the program's quicksort, so lists come out in the same order
// as they always have, even for comparisons that are not total orders).
void sortStrings(std::vector<Cp437String>& items, int n, const StringLess& less);
// Byte order of code page 437; a prefix sorts before the longer string.
bool stringLess(const Cp437String& a, const Cp437String& b);

}  // namespace tv
