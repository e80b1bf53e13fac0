#pragma once
// The text output: the one user of ncursesw. It owns the curses session on stdin/stdout and
// draws the TextScreen's damaged cells into it (code page 437 through Unicode, BIOS colours
// as the terminal's, bold for bright where it has only 8, MDA attributes in monochrome).
// The terminal's modes and signals are the TtyGuard's; curses only writes.
#include <cstdint>
#include <string>

#include "platform/console.h"

namespace tv {

class CursesText {
 public:
  CursesText() = default;
  ~CursesText() { close(); }
  CursesText(const CursesText&) = delete;
  CursesText& operator=(const CursesText&) = delete;

  // Starts curses for the terminal that TERM names. Refused, and why in French, when TERM
  // is unset or unknown or names a terminal that cannot place its cursor. Writes nothing
  // before it has said yes.
  bool open(std::string& error);
  void close();
  bool isOpen() const { return session_ != nullptr; }

  // Curses takes the terminal's present modes (the raw ones the guard set) as its own.
  void adoptModes();
  // Around another program on the same terminal: the normal screen and visible cursor, then
  // ours again (painted whole at the next draw).
  void suspend();
  void resume();

  // Reads the terminal's size now; columns() and rows() are what it found.
  void takeSize();
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  // Only this line of text, at the top left, no cursor (the terminal is too small for ours).
  void showMessage(const char* utf8);
  // The next draw starts from a blank terminal.
  void forgetScreen();
  // Sends the damaged cells and the cursor, and clears the damage.
  void draw(TextScreen& screen);

  void bell();
  // The terminal says it sends mouse reports (kmous), or is an xterm, which does.
  bool mouseReports() const { return mouseReports_; }
  // sgr0, cnorm and rmcup: the bytes that leave the terminal as a shell expects it.
  std::string restoreBytes() const;

 private:
  enum class Colours : std::uint8_t { NONE, EIGHT, SIXTEEN };

  void startColours();
  void placeCursor(const TextScreen& screen);

  void* session_ = nullptr;  // the curses SCREEN
  Colours colours_ = Colours::NONE;
  int columns_ = 0;
  int rows_ = 0;
  int cursorVisibility_ = -1;  // what curs_set was last given
  bool mouseReports_ = false;
};

}  // namespace tv
