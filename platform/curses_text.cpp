#include "platform/curses_text.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/cp437.h"

// After our own headers: curses defines OK, ERR, KEY_* and, without this, macros such as clear().
#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>
// term.h names every capability as a macro; these are ours.
#undef bell
#undef columns
#undef lines

namespace tv {

namespace {

const char* capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == reinterpret_cast<const char*>(-1)) return nullptr;
  return value;
}

// BIOS colours are blue-green-red from bit 0; the terminal's ANSI colours red-green-blue.
short ansiColour(int bios) {
  return static_cast<short>((bios & 8) | ((bios & 1) << 2) | (bios & 2) | ((bios & 4) >> 2));
}

void ensureUtf8Locale() {
  std::setlocale(LC_ALL, "");
  const char* codeset = nl_langinfo(CODESET);
  if (codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0) return;
  // The terminal is taken to speak UTF-8 whatever the locale says.
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "en_US.UTF-8");
}

// Looks the terminal up without starting curses, which would write to it: a terminal we
// refuse must be left as it was, not with a stray byte of a half-started screen.
bool usableTerminal(const char* term, std::string& error) {
  int status = 0;
  if (setupterm(term, STDOUT_FILENO, &status) != OK) {
    error = std::string("type de terminal inconnu : ") + term;
    return false;
  }
  const char* cup = capability("cup");
  const bool addressable = cup != nullptr && *cup != '\0';
  del_curterm(cur_term);
  if (!addressable) {
    error = std::string("ce terminal ne sait pas placer le curseur : ") + term;
    return false;
  }
  return true;
}

}  // namespace

bool CursesText::open(std::string& error) {
  if (session_ != nullptr) return true;
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    error = "TERM n'est pas défini";
    return false;
  }
  ensureUtf8Locale();
  if (!usableTerminal(term, error)) return false;
  SCREEN* session = newterm(nullptr, stdout, stdin);
  if (session == nullptr) {
    error = std::string("type de terminal inconnu : ") + term;
    return false;
  }
  session_ = session;
  set_term(session);
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);  // we decode the keys ourselves
  typeahead(-1);          // curses must never read our input
  startColours();
  const char* mouseKey = capability("kmous");
  mouseReports_ = (mouseKey != nullptr && *mouseKey != '\0') || std::strncmp(term, "xterm", 5) == 0;
  return true;
}

void CursesText::startColours() {
  colours_ = Colours::NONE;
  if (!has_colors() || start_color() == ERR) return;
  if (COLORS >= 16 && COLOR_PAIRS > 128) {
    colours_ = Colours::SIXTEEN;
    use_default_colors();  // pair 0 (monochrome) is the terminal's own colours
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 16; ++fg)
        init_pair(static_cast<short>(1 + bg * 16 + fg), ansiColour(fg), ansiColour(bg));
  } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    // 64 pairs hold every combination only if pair 0 is used too: it is light grey on black.
    colours_ = Colours::EIGHT;
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 8; ++fg) {
        const int pair = bg * 8 + (fg ^ 7);
        if (pair != 0) init_pair(static_cast<short>(pair), ansiColour(fg), ansiColour(bg));
      }
  }
}

void CursesText::close() {
  if (session_ == nullptr) return;
  delscreen(static_cast<SCREEN*>(session_));
  session_ = nullptr;
}

void CursesText::adoptModes() {
  if (session_ != nullptr) def_prog_mode();
}

void CursesText::suspend() {
  if (session_ == nullptr) return;
  curs_set(1);
  cursorVisibility_ = -1;
  endwin();
}

void CursesText::resume() {
  if (session_ == nullptr) return;
  reset_prog_mode();
  forgetScreen();
}

void CursesText::takeSize() {
  struct winsize size {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0)
    resizeterm(size.ws_row, size.ws_col);
  rows_ = LINES;
  columns_ = COLS;
}

void CursesText::forgetScreen() {
  if (session_ == nullptr) return;
  werase(stdscr);
  clearok(curscr, TRUE);
}

void CursesText::showMessage(const char* utf8) {
  forgetScreen();
  attr_set(A_NORMAL, 0, nullptr);
  mvwaddstr(stdscr, 0, 0, utf8);
  if (cursorVisibility_ != 0) curs_set(0);
  cursorVisibility_ = 0;
  wnoutrefresh(stdscr);
  doupdate();
}

namespace {

cchar_t cellFor(Cell cell, bool monochrome, bool sixteen) {
  wchar_t text[2] = {static_cast<wchar_t>(cell.ch == 0 ? U' ' : cp437ToUnicode(cell.ch)), 0};
  const int fg = cell.attr & 0x0F;
  const int bg = (cell.attr >> 4) & 0x07;
  attr_t attrs = (cell.attr & 0x80) != 0 ? A_BLINK : A_NORMAL;
  short pair = 0;
  if (monochrome) {
    // What a monochrome adapter makes of the attribute byte.
    switch (cell.attr & 0x77) {
      case 0x00: text[0] = L' '; break;  // not shown
      case 0x70: attrs |= A_REVERSE; break;
      case 0x01: attrs |= A_UNDERLINE; break;
      default: break;
    }
    if ((cell.attr & 0x08) != 0) attrs |= A_BOLD;
  } else if (sixteen) {
    pair = static_cast<short>(1 + bg * 16 + fg);
  } else {
    pair = static_cast<short>(bg * 8 + ((fg & 7) ^ 7));
    if ((fg & 8) != 0) attrs |= A_BOLD;  // bright through bold
  }
  cchar_t out{};
  setcchar(&out, text, attrs, pair, nullptr);
  return out;
}

}  // namespace

void CursesText::draw(TextScreen& screen) {
  if (session_ == nullptr) return;
  bool changed = screen.cursorChanged();
  const bool monochrome = screen.monochrome() || colours_ == Colours::NONE;
  std::vector<cchar_t> span;
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    const TextScreen::Damage& damage = screen.damage(row);
    if (!damage.any()) continue;
    changed = true;
    span.clear();
    for (int column = damage.first; column <= damage.last; ++column)
      span.push_back(cellFor(screen.at(column, row), monochrome, colours_ == Colours::SIXTEEN));
    mvwadd_wchnstr(stdscr, row - 1, damage.first - 1, span.data(), static_cast<int>(span.size()));
  }
  if (!changed) return;
  placeCursor(screen);
  screen.clearDamage();
  wnoutrefresh(stdscr);
  doupdate();
}

void CursesText::placeCursor(const TextScreen& screen) {
  const int column = screen.cursorColumn();
  const int row = screen.cursorRow();
  const bool visible = screen.cursorShape() != CursorShape::HIDDEN && column >= 1 &&
                       column <= SCREEN_COLUMNS && row >= 1 && row <= SCREEN_ROWS;
  const int wanted = !visible ? 0 : screen.cursorShape() == CursorShape::BLOCK ? 2 : 1;
  if (wanted != cursorVisibility_) {
    curs_set(wanted);
    cursorVisibility_ = wanted;
  }
  // A hidden cursor is left where the last write put it: no bytes spent moving it.
  leaveok(stdscr, visible ? FALSE : TRUE);
  if (visible) wmove(stdscr, row - 1, column - 1);
}

void CursesText::bell() {
  if (session_ != nullptr) ::beep();
}

std::string CursesText::restoreBytes() const {
  std::string bytes;
  for (const char* name : {"sgr0", "cnorm", "rmcup"}) {
    const char* value = capability(name);
    if (value != nullptr) bytes += value;
  }
  return bytes;
}

}  // namespace tv
