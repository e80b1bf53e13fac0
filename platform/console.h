#pragma once
// The PC's text screen, keyboard, mouse driver and speaker as the program sees them. The
// screen is a shadow array of 80 x 25 cells; a Display backend shows it (ncursesw on the
// user's terminal, or nothing in tests, which read the cells).
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/clock.h"
#include "platform/cp437.h"

namespace tv {

inline constexpr int SCREEN_COLUMNS = 80;
inline constexpr int SCREEN_ROWS = 25;

// attr is the PC attribute byte: bits 0-3 foreground, 4-6 background, 7 blink.
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

enum class CursorShape : std::uint8_t { HIDDEN, UNDERLINE, BLOCK };

class TextScreen {
 public:
  // 1-based column and row; out-of-range writes are ignored.
  void put(int column, int row, std::uint8_t ch, std::uint8_t attr);
  Cell at(int column, int row) const;
  // Every cell blank in attr (the BIOS clear-screen scroll).
  void clear(std::uint8_t attr);
  void setCursor(int column, int row);
  void setCursorShape(CursorShape shape);
  int cursorColumn() const { return cursorColumn_; }
  int cursorRow() const { return cursorRow_; }
  CursorShape cursorShape() const { return cursorShape_; }
  // Monochrome adapters show attributes as the MDA does (underline, intense, reverse).
  void setMonochrome(bool mono) { monochrome_ = mono; markAllDirty(); }
  bool monochrome() const { return monochrome_; }

  // Damage tracking for the display backend: per row, the first and last changed column.
  struct Damage {
    int first = SCREEN_COLUMNS + 1;
    int last = 0;
    bool any() const { return last >= first; }
  };
  const Damage& damage(int row) const { return damage_[static_cast<std::size_t>(row - 1)]; }
  void clearDamage();
  void markAllDirty();
  bool cursorChanged() const { return cursorChanged_; }

 private:
  void markDirty(int column, int row);

  std::array<Cell, SCREEN_COLUMNS * SCREEN_ROWS> cells_{};
  std::array<Damage, SCREEN_ROWS> damage_{};
  int cursorColumn_ = 1;
  int cursorRow_ = 1;
  CursorShape cursorShape_ = CursorShape::UNDERLINE;
  bool cursorChanged_ = true;
  bool monochrome_ = false;
};

// What shows a TextScreen to the user: flush() sends the damaged cells and the cursor, then
// clears the damage. The terminal backend flushes when the program next polls the keyboard.
class Display {
 public:
  virtual ~Display() = default;
  virtual void flush(TextScreen& screen) = 0;
};

// A clock that shows the screen before every wait: what the program wrote just before a
// pause is seen during it, although the display otherwise waits for the next key poll.
class FlushingClock final : public Clock {
 public:
  FlushingClock(Clock& clock, Display& display, TextScreen& screen)
      : clock_(clock), display_(display), screen_(screen) {}
  std::uint32_t ticksSinceMidnight() override { return clock_.ticksSinceMidnight(); }
  void sleepMs(std::uint32_t milliseconds) override {
    display_.flush(screen_);
    clock_.sleepMs(milliseconds);
  }
  DosDate today() override { return clock_.today(); }

 private:
  Clock& clock_;
  Display& display_;
  TextScreen& screen_;
};

// Keys as the BIOS gives them: the character, or 128 + scan code for extended keys.
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // 0 when no key is waiting. The real backend first sleeps until something happens (input,
  // a line, a signal) or a deadline passes, so the program's polling loops cost nothing while
  // the user is idle; a loop with a time-out of its own says when with wakeWithin.
  virtual std::uint8_t getKey() = 0;
  // True when a key is waiting, without taking it. Never waits.
  virtual bool keyWaiting() = 0;
  // The polls from now on return within this many milliseconds, until that time has passed
  // (the earliest of several stands).
  virtual void wakeWithin(std::uint32_t milliseconds) { (void)milliseconds; }
};

struct MouseStatus {
  int x = 0;  // virtual pixels: column = x / 8 + 1, row = y / 8 + 1
  int y = 0;
  std::uint8_t buttons = 0;  // bit 0 left, bit 1 right
};
struct MousePressInfo {
  int count = 0;  // presses since the last query of that button
  int x = 0;
  int y = 0;
};

// The mouse driver's services (interrupt 33h).
class Mouse {
 public:
  virtual ~Mouse() = default;
  virtual int reset() = 0;  // number of buttons, 0 = no mouse
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual MouseStatus status() = 0;
  virtual MousePressInfo pressInfo(int button) = 0;  // 0 left, 1 right
};

// DOS standard output, as a plain program (the launcher) writes it: characters at the cursor,
// a line break (CR LF) moves to the next line and scrolls at the bottom.
class TextOutput {
 public:
  virtual ~TextOutput() = default;
  virtual void clearScreen() = 0;
  virtual void write(Cp437View text) = 0;
  virtual void lineBreak() = 0;
};

class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void tone(int frequencyHz, int durationMs) = 0;
  virtual void beep() = 0;
};

}  // namespace tv
