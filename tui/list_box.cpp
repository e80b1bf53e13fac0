// Lists draw themselves through the screen's clipped writes, so the same code serves a first
// drawing and a window repaint. The selected line is one cell narrower than the others
// (width - 2 against width - 1): the cell before the scroll bar never carries the bar.
#include "tui/list_box.h"

#include <algorithm>
#include <utility>

namespace tv {

namespace {

const Cp437String* itemAt(const ListBox& list, int n) {
  if (!list.items || n < 1 || n > MAX_LIST_ITEMS) return nullptr;
  if (static_cast<std::size_t>(n) > list.items->size()) return nullptr;
  return &(*list.items)[static_cast<std::size_t>(n - 1)];
}

Cp437String fitted(Cp437View text, int width) {
  if (width <= 0) return {};
  Cp437String out(text.substr(0, static_cast<std::size_t>(width)));
  out.resize(static_cast<std::size_t>(width), ' ');
  return out;
}

bool hasThumb(const ListBox& list) { return list.count > 0 && list.y2 - list.y1 > 4; }

void put(Screen& screen, int column, int row, std::uint8_t glyph) {
  const char ch = static_cast<char>(glyph);
  screen.writeAt(Cp437View(&ch, 1), row, column, screen.attr(ATTR_NORMAL));
}

void drawThumb(Screen& screen, ListBox& list) {
  if (!hasThumb(list)) return;
  put(screen, list.x2, list.y1 + list.thumb + 2, LIST_GLYPH_TRACK);
  list.thumb = static_cast<std::uint8_t>(list.selected * (list.y2 - list.y1 - 4) / list.count);
  put(screen, list.x2, list.y1 + list.thumb + 2, LIST_GLYPH_THUMB);
}

void drawLines(Screen& screen, ListBox& list) {
  for (int i = 0; i <= list.y2 - list.y1 - 2; ++i) {
    const int n = list.top + i;
    const int row = list.y1 + 1 + i;
    if (n == list.selected) {
      drawSelected(screen, list, ATTR_SELECTED);
      continue;
    }
    const Cp437String* item = itemAt(list, n);
    screen.writeAt(fitted(item ? Cp437View(*item) : Cp437View(), list.width - 1), row,
                   list.x1 + 1, screen.attr(ATTR_LIST));
  }
}

// Moves the bar to item n: the old line loses it, the new one gets it (onSelect sees both,
// the new one last).
void moveSelection(Screen& screen, ListBox& list, int n) {
  drawSelected(screen, list, ATTR_LIST);
  list.selected = n;
  drawSelected(screen, list, ATTR_SELECTED);
}

}  // namespace

void initList(ListBox& list, int x1, int y1, int x2, int y2,
              const std::vector<Cp437String>* items) {
  list.x1 = static_cast<std::uint8_t>(x1);
  list.y1 = static_cast<std::uint8_t>(y1);
  list.x2 = static_cast<std::uint8_t>(x2);
  list.y2 = static_cast<std::uint8_t>(y2);
  list.items = items;
  list.top = 1;
  list.selected = 1;
  list.count = 0;
  list.thumb = 0;
  list.onSelect = nullptr;
  list.width = static_cast<std::uint8_t>(x2 - x1);
  list.enabled = 1;
  list.nextRepeat = 0;
}

void drawList(Screen& screen, ListBox& list) {
  if (!list.items) return;
  list.count = static_cast<int>(std::min<std::size_t>(list.items->size(), MAX_LIST_ITEMS));
  if (list.selected > list.count) list.selected = list.count;
  if (list.y2 - list.y1 > 2) {
    put(screen, list.x2, list.y1 + 1, LIST_GLYPH_UP);
    for (int row = list.y1 + 2; row <= list.y2 - 2; ++row) put(screen, list.x2, row, LIST_GLYPH_TRACK);
    put(screen, list.x2, list.y2 - 1, LIST_GLYPH_DOWN);
  }
  drawThumb(screen, list);
  drawLines(screen, list);
}

void drawSelected(Screen& screen, ListBox& list, std::size_t attr) {
  if (!list.items || list.count == 0 || list.selected == 0) return;
  const Cp437String* item = itemAt(list, list.selected);
  if (!item) return;
  screen.writeAt(fitted(*item, list.width - 2), list.y1 + list.selected - list.top + 1,
                 list.x1 + 1, screen.attr(attr));
  if (list.onSelect) list.onSelect(list, list.selected);
}

void listKey(Screen& screen, ListBox& list, KeyCode key) {
  const int h = list.y2 - list.y1 - 2;
  // An empty list has nothing to move to (and selected must stay 0).
  if (list.count > 0) {
    switch (key) {
      case KEY_HOME:
        list.top = 1;
        list.selected = 1;
        drawLines(screen, list);
        break;
      case KEY_END:
        list.top = std::max(list.count - h, 1);
        list.selected = list.count;
        drawLines(screen, list);
        break;
      case KEY_UP:
        if (list.selected != 1) {
          if (list.selected == list.top) {
            setListPosition(list, list.top - 1, list.selected - 1);
            drawLines(screen, list);
          } else {
            moveSelection(screen, list, list.selected - 1);
          }
        }
        break;
      case KEY_DOWN:
        if (list.selected != list.count) {
          if (list.selected == list.top + h) {
            setListPosition(list, list.top + 1, list.selected + 1);
            drawLines(screen, list);
          } else {
            moveSelection(screen, list, list.selected + 1);
          }
        }
        break;
      case KEY_PGUP:
        if (list.selected != 1) {
          list.top = std::max(list.top - h, 1);
          list.selected = std::max(list.selected - h, 1);
          drawLines(screen, list);
        }
        break;
      case KEY_PGDN:
        if (list.selected != list.count) {
          list.top = std::min(list.top + h, list.count);
          list.selected = std::min(list.selected + h, list.count);
          drawLines(screen, list);
        }
        break;
      default:
        break;
    }
  }
  drawThumb(screen, list);
}

KeyCode listMouse(Screen& screen, ListBox& list, int mode, bool click, int x, int y) {
  if (!list.enabled) return KEY_NONE;
  const std::uint16_t now = screen.biosTicks();
  bool repeat = false;
  if (!click) {
    if (!screen.mouseAnyButton()) return KEY_NONE;
    // Tick counts wrap; the signed difference tells which side of the deadline now is.
    if (static_cast<std::int16_t>(now - list.nextRepeat) < 0) return KEY_NONE;
    const MousePosition position = screen.mousePosition();
    x = position.x;
    y = position.y;
    list.nextRepeat = static_cast<std::uint16_t>(now + LIST_REPEAT_RATE);
    repeat = true;
  } else {
    list.nextRepeat = static_cast<std::uint16_t>(now + LIST_REPEAT_DELAY);
  }

  const int c = x / 8;
  const int row = y / 8 + 1;
  if (row <= list.y1 || row >= list.y2) return KEY_NONE;

  if (c >= list.x1 && c < list.x1 + list.width - 1) {
    if (list.count == 0) return KEY_NONE;
    const int n = std::min(row - (list.y1 + 1) + list.top, list.count);
    if (n != list.selected || mode == LIST_MODE_CHOOSE) {
      moveSelection(screen, list, n);
      drawThumb(screen, list);
    }
    return mode == LIST_MODE_CHOOSE ? KEY_ENTER : KEY_NONE;
  }
  if (c == list.x1 + list.width - 1) {
    if (row == list.y1 + 1) return KEY_UP;
    if (row == list.y2 - 1) return KEY_DOWN;
    if (!repeat) {
      const int thumbRow = list.y1 + list.thumb + 2;
      if (row < thumbRow) return KEY_PGUP;
      if (row > thumbRow) return KEY_PGDN;
    }
  }
  return KEY_NONE;
}

void listAppended(Screen& screen, ListBox& list) {
  if (list.count >= MAX_LIST_ITEMS) return;
  ++list.count;
  listKey(screen, list, KEY_END);
}

void setListPosition(ListBox& list, int top, int selected) {
  list.top = top;
  list.selected = selected;
}

bool ListItems::addListItem(Cp437View text) {
  if (lines_.size() >= static_cast<std::size_t>(MAX_LIST_ITEMS)) return false;
  lines_.emplace_back(text.substr(0, LIST_ITEM_LENGTH));
  return true;
}

bool ListItems::setListItem(int n, Cp437View text) {
  if (n < 1 || n > count() + 1 || n > MAX_LIST_ITEMS) return false;
  if (n == count() + 1) return addListItem(text);
  lines_[static_cast<std::size_t>(n - 1)] = Cp437String(text.substr(0, LIST_ITEM_LENGTH));
  return true;
}

namespace {

void quickSort(std::vector<Cp437String>& items, int lo, int hi, const StringLess& less) {
  // The pivot is a value: swaps below move strings, not pointers.
  const Cp437String pivot = items[static_cast<std::size_t>((lo + hi) / 2)];
  int i = lo;
  int j = hi;
  do {
    // The bounds only matter for a comparison that is not an order; for one that is, the
    // scans stop inside lo ... hi by themselves.
    while (i < hi && less(items[static_cast<std::size_t>(i)], pivot)) ++i;
    while (j > lo && less(pivot, items[static_cast<std::size_t>(j)])) --j;
    if (i <= j) {
      std::swap(items[static_cast<std::size_t>(i)], items[static_cast<std::size_t>(j)]);
      ++i;
      --j;
    }
  } while (i <= j);
  if (lo < j) quickSort(items, lo, j, less);
  if (i < hi) quickSort(items, i, hi, less);
}

}  // namespace

void sortStrings(std::vector<Cp437String>& items, int n, const StringLess& less) {
  n = std::min(n, static_cast<int>(items.size()));
  if (n <= 0) return;
  quickSort(items, 0, n - 1, less);
}

bool stringLess(const Cp437String& a, const Cp437String& b) {
  // Cp437Traits compares as char, which may be signed; the program's order is by byte value.
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<std::uint8_t>(a[i]);
    const auto cb = static_cast<std::uint8_t>(b[i]);
    if (ca != cb) return ca < cb;
  }
  return a.size() < b.size();
}

}  // namespace tv
