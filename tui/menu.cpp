#include "tui/menu.h"

#include <algorithm>

namespace tv {

namespace {

// Keys the loop consumes; any other result ends runMenu.
bool loopGoesOn(KeyCode result) {
  switch (result) {
    case KEY_NONE:
    case KEY_ENTER:
    case KEY_ESC:
    case KEY_SPACE:
    case KEY_UP:
    case KEY_PGUP:
    case KEY_LEFT:
    case KEY_RIGHT:
    case KEY_DOWN:
    case KEY_PGDN: return true;
    default: return false;
  }
}

// Hot letters compare without case for ASCII letters; anything else must be equal.
bool sameLetter(std::uint8_t a, std::uint8_t b) {
  return cp437Upper(static_cast<char>(a)) == cp437Upper(static_cast<char>(b));
}

// The text as it is stored: at most 49 characters, and cut to the box when it would not
// leave the trailing blank (the stored text stays cut).
Cp437String storedText(Cp437View text, std::uint8_t width) {
  Cp437String stored(text.substr(0, MENU_TEXT_LENGTH));
  if (stored.size() >= width) stored.resize(width >= 2 ? width - 2u : 0u);
  return stored;
}

}  // namespace

Cp437String menuSeparator() { return Cp437String(MENU_TEXT_LENGTH, '-'); }

Menu* MenuEngine::record(int number) const {
  if (number < 0 || number >= MENU_COUNT) return nullptr;
  return menus_[static_cast<std::size_t>(number)].get();
}

const Menu* MenuEngine::menu(int number) const { return record(number); }

std::vector<int> MenuEngine::openMenus() const {
  std::vector<int> numbers;
  for (const Menu* open : stack_) {
    for (int number = 0; number < MENU_COUNT; ++number)
      if (menus_[static_cast<std::size_t>(number)].get() == open) numbers.push_back(number);
  }
  return numbers;
}

bool MenuEngine::isSubMenu(const Menu* menuRecord) const {
  const auto found = std::find(stack_.begin(), stack_.end(), menuRecord);
  return found != stack_.end() && found != stack_.begin();
}

// ---------------------------------------------------------------------------------------------
// Definition

void MenuEngine::clearMenus() {
  // The open menus' windows point at the records about to go.
  while (!stack_.empty()) {
    const ScreenWindow* top = windows_.top();
    if (top != nullptr && top->window == stackWindows_.back().get()) windows_.popWindow();
    stack_.pop_back();
    stackWindows_.pop_back();
  }
  workRecord_ = nullptr;
  for (auto& slot : menus_) slot.reset();
}

void MenuEngine::defineMenu(int number, int x1, int y1, int x2) {
  if (number < 0 || number >= MENU_COUNT) return;
  auto& slot = menus_[static_cast<std::size_t>(number)];
  if (!slot) slot = std::make_unique<Menu>();
  Menu& m = *slot;
  m.x1 = static_cast<std::uint8_t>(x1);
  m.y1 = static_cast<std::uint8_t>(y1);
  m.x2 = static_cast<std::uint8_t>(x2);
  m.y2 = static_cast<std::uint8_t>(y1 + 1);
  m.count = 0;
  m.current = 0;
  m.width = static_cast<std::uint8_t>(x2 - x1 - 1);
}

void MenuEngine::addMenuItem(int number, Cp437View text, int hotPos, bool enabled, int submenu,
                             CommandCode command) {
  Menu* m = record(number);
  if (m == nullptr || m->count >= MAX_MENU_ITEMS) return;
  MenuItem& item = m->items[m->count];
  ++m->count;
  ++m->y2;
  item.text = storedText(text, m->width);
  item.hotPos = static_cast<std::uint8_t>(hotPos);
  item.enabled = enabled ? 1 : 0;
  item.submenu = static_cast<std::uint8_t>(submenu);
  item.command = command;
}

void MenuEngine::setMenuItem(int number, int item, Cp437View text, int hotPos, bool enabled) {
  Menu* m = record(number);
  // Only items that were added: a number past count would name a slot nobody shows.
  if (m == nullptr || item < 1 || item > m->count) return;
  MenuItem& entry = m->items[static_cast<std::size_t>(item - 1)];
  entry.text = storedText(text, m->width);
  entry.hotPos = static_cast<std::uint8_t>(hotPos);
  entry.enabled = enabled ? 1 : 0;
  if (m == workRecord_) {
    work_.items[static_cast<std::size_t>(item - 1)] = entry;
  }
}

// ---------------------------------------------------------------------------------------------
// Drawing

void MenuEngine::paintFrame(const Menu& m, bool active) {
  screen_.drawFrameHidden(m.x1, m.y1, m.x2, m.y2,
                          screen_.attr(active ? ATTR_FRAME_ACTIVE : ATTR_FRAME_INACTIVE),
                          DOUBLE_FRAME, Cp437View{});
}

void MenuEngine::showMenuHint(bool subMenu) { screen_.showHint(subMenu ? HINT_SUBMENU : HINT_MENU); }

void MenuEngine::paintMenu(const Menu& m, bool subMenu) {
  paintFrame(m, m.active == 1);
  if (m.active == 1) showMenuHint(subMenu);
  for (int i = 1; i <= m.count; ++i) paintItem(m, i, i == m.current);
}

void MenuEngine::paintItem(const Menu& m, int i, bool selected) {
  const MenuItem& item = m.items[static_cast<std::size_t>(i - 1)];
  const int row = m.y1 + i;
  const std::uint16_t normal = screen_.attr(ATTR_NORMAL);
  const Cp437String blank(1, ' ');
  screen_.writeAt(blank, row, m.x1 + 1, normal);
  if (selected) {
    Cp437String bar = item.text;
    bar.resize(m.width >= 2 ? m.width - 2u : 0u, ' ');
    screen_.writeAt(bar, row, m.x1 + 2, screen_.attr(ATTR_SELECTED));
    screen_.writeAt(blank, row, m.x2 - 1, normal);
    return;
  }
  const Cp437String& text = item.text;
  screen_.writeAt(text, row, m.x1 + 2, screen_.attr(ATTR_ITEM));
  if (item.enabled != 0 && item.hotPos != 0 && item.hotPos <= text.size())
    screen_.writeAt(Cp437View(text).substr(item.hotPos - 1u, 1), row, m.x1 + 1 + item.hotPos,
                    screen_.attr(ATTR_HOT_LETTER));
  const std::size_t trailing = text.size() + 1 < m.width ? m.width - text.size() - 1 : 1;
  screen_.writeAt(Cp437String(trailing, ' '), row, m.x1 + 2 + static_cast<int>(text.size()), normal);
}

// ---------------------------------------------------------------------------------------------
// Opening and the loop

int MenuEngine::firstEnabled(const Menu& m) const {
  for (int i = 1; i <= m.count; ++i)
    if (m.items[static_cast<std::size_t>(i - 1)].enabled != 0) return i;
  return 0;
}

void MenuEngine::openMenu(int number) {
  Menu* m = record(number);
  if (m == nullptr) return;
  if (!stack_.empty()) {
    Menu* below = stack_.back();
    paintFrame(*below, false);
    below->active = 0;
    if (below == workRecord_) work_.active = 0;
  }
  stack_.push_back(m);
  m->current = static_cast<std::uint8_t>(firstEnabled(*m));
  m->active = 1;
  stackWindows_.push_back(std::make_unique<MenuWindow>(*this, *m));
  windows_.pushWindow(ScreenRect{m->x1, m->y1, m->x2, m->y2}, stackWindows_.back().get(), true);
}

void MenuEngine::MenuWindow::paint(const ScreenRect& rect) {
  engine_.screen_.setClip(rect);
  engine_.paintMenu(shown_, engine_.isSubMenu(&shown_));
}

void MenuEngine::beginWork(Menu* menuRecord) {
  workRecord_ = menuRecord;
  work_ = *menuRecord;
}

void MenuEngine::select(int item) {
  if (item == work_.current) return;
  if (work_.current != 0) paintItem(work_, work_.current, false);
  work_.current = static_cast<std::uint8_t>(item);
  if (item != 0) paintItem(work_, item, true);
}

KeyCode MenuEngine::chooseCurrent() {
  if (work_.current == 0) return KEY_NONE;
  const MenuItem& item = work_.items[work_.current - 1u];
  if (item.submenu != 0 && record(item.submenu) != nullptr) {
    openMenu(item.submenu);
    beginWork(stack_.back());
    return KEY_NONE;
  }
  return item.command;
}

void MenuEngine::closeSubMenu() {
  if (stack_.size() < 2) return;
  stack_.pop_back();
  Menu* parent = stack_.back();
  parent->active = 1;
  beginWork(parent);
  windows_.popWindow();
  stackWindows_.pop_back();  // off the window stack now, so nothing paints through it
  paintFrame(work_, true);
  showMenuHint(isSubMenu(parent));
}

KeyCode MenuEngine::menuClick(const MousePosition& position, bool activate) {
  const int row = position.y / 8 + 1;
  const int c = position.x / 8;
  const Menu& m = work_;
  if (row <= m.y1 || row >= m.y2 || c < m.x1 - 1 || c > m.x1 + m.width) return KEY_ESC;
  const int item = std::min(row - m.y1, static_cast<int>(m.count));
  if (m.items[static_cast<std::size_t>(item - 1)].enabled == 0) return KEY_NONE;
  select(item);
  return activate ? KEY_ENTER : KEY_NONE;
}

CommandCode MenuEngine::runMenu() {
  if (stack_.empty()) return KEY_ESC;  // nothing opened: the caller's mistake, not a hang
  beginWork(stack_.back());
  work_.active = 1;
  const bool subMenu = isSubMenu(workRecord_);
  if (subMenu) work_.current = static_cast<std::uint8_t>(firstEnabled(work_));
  paintMenu(work_, subMenu);

  KeyCode result = KEY_NONE;
  do {
    KeyCode key = screen_.getKey();
    if (key == KEY_NONE) {
      MousePosition position;
      if (screen_.mousePressed(0, position)) key = menuClick(position, false);
      else if (screen_.mousePressed(1, position)) key = menuClick(position, true);
    }
    result = key;
    switch (key) {
      case KEY_NONE: break;
      case KEY_ENTER:
        workRecord_->current = work_.current;
        result = chooseCurrent();
        break;
      case KEY_RIGHT:
        if (work_.current != 0 && work_.items[work_.current - 1u].submenu != 0) {
          workRecord_->current = work_.current;
          result = chooseCurrent();
        }
        break;
      case KEY_LEFT:
      case KEY_ESC:
        closeSubMenu();
        result = KEY_ESC;
        break;
      case KEY_UP:
      case KEY_DOWN:
      case KEY_SPACE: {
        if (work_.current == 0) break;
        const int step = key == KEY_UP ? -1 : 1;
        int item = work_.current;
        for (int tries = 0; tries < work_.count; ++tries) {
          item += step;
          if (item < 1) item = work_.count;
          if (item > work_.count) item = 1;
          if (work_.items[static_cast<std::size_t>(item - 1)].enabled != 0) break;
        }
        select(item);
        break;
      }
      case KEY_PGUP:
      case KEY_PGDN: break;
      default: {
        // The first enabled item the key names chooses; a key that names only disabled items
        // is swallowed, so a disabled command cannot run through its letter or its code.
        bool namesDisabled = false;
        bool chosen = false;
        for (int i = 1; i <= work_.count && !chosen; ++i) {
          const MenuItem& item = work_.items[static_cast<std::size_t>(i - 1)];
          const bool hot = item.hotPos != 0 && item.hotPos <= item.text.size() &&
                           sameLetter(key, byteAt(item.text, item.hotPos - 1u));
          if (!hot && (item.command == 0 || item.command != key)) continue;
          if (item.enabled == 0) {
            namesDisabled = true;
            continue;
          }
          select(i);
          workRecord_->current = work_.current;
          result = chooseCurrent();
          chosen = true;
        }
        if (!chosen && namesDisabled) result = KEY_NONE;
        break;
      }
    }
  } while (loopGoesOn(result));

  workRecord_->current = work_.current;
  workRecord_->active = 0;
  work_.active = 0;
  paintFrame(*workRecord_, false);
  return result;
}

}  // namespace tv
