#pragma once
// A screen over the console's test backends, with input scripted as one sequence of keys,
// mouse clicks, clock ticks and looks at the screen: the keyboard's idle hook plays it, so a
// click reaches the program at the poll where the keyboard had nothing to give.
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "tests/support/test_console.h"
#include "tui/menu.h"
#include "tui/screen.h"
#include "tui/window_stack.h"

namespace tv::test {

// Given once the script has run dry, so a loop that waits for more cannot spin forever.
inline constexpr KeyCode SCRIPT_END = 0xFE;

struct Step {
  enum class Kind : std::uint8_t { KEY, PRESS, TICKS, CALL } kind = Kind::KEY;
  int a = 0, b = 0, c = 0;
  std::function<void()> call;
};
inline Step key(KeyCode code) { return {Step::Kind::KEY, code, 0, 0, {}}; }
// A click (press and release) of button (0 left, 1 right) at a text cell.
inline Step press(int button, int column, int row) { return {Step::Kind::PRESS, button, column, row, {}}; }
inline Step ticks(int count) { return {Step::Kind::TICKS, count, 0, 0, {}}; }
// Runs at that point of the script, at a poll of the keyboard (to look at the screen mid-loop).
inline Step call(std::function<void()> f) { return {Step::Kind::CALL, 0, 0, 0, std::move(f)}; }

struct Rig {
  explicit Rig(ScreenConfig config = {})
      : screen(text, keyboard, mouse, speaker, clock, std::move(config)) {
    keyboard.setIdleClock(&clock);
    keyboard.setIdleHook([this] { feed(); });
    screen.mouseInit();
    screen.initScreen();
  }
  void script(std::initializer_list<Step> steps) {
    pending.insert(pending.end(), steps);
    dryPolls = 0;
  }
  void script(const std::vector<Step>& steps) {
    pending.insert(pending.end(), steps.begin(), steps.end());
    dryPolls = 0;
  }
  void keys(std::initializer_list<KeyCode> codes) {
    for (KeyCode code : codes) pending.push_back(key(code));
    dryPolls = 0;
  }
  void setTicks(std::uint32_t ticks) {
    clock.advanceTicks((ticks + TICKS_PER_DAY - clock.ticksSinceMidnight()) % TICKS_PER_DAY);
  }

  // The keyboard's idle hook: plays the script up to the next key or mouse click.
  void feed() {
    while (!pending.empty()) {
      const Step step = pending.front();
      pending.pop_front();
      switch (step.kind) {
        case Step::Kind::KEY: keyboard.pushKey(static_cast<std::uint8_t>(step.a)); return;
        case Step::Kind::PRESS: mouse.click(step.a, step.b, step.c); return;
        case Step::Kind::TICKS: clock.advanceTicks(static_cast<std::uint32_t>(step.a)); break;
        case Step::Kind::CALL: step.call(); break;
      }
    }
    // A few polls for a click to be read, then the script is over.
    if (++dryPolls > 4) {
      ranDry = true;
      keyboard.pushKey(SCRIPT_END);
    }
  }

  // The characters of a row, columns first..last, as bytes.
  std::string row(int r, int first = 1, int last = SCREEN_COLUMNS) const {
    std::string s;
    for (int c = first; c <= last; ++c) s += static_cast<char>(text.at(c, r).ch);
    return s;
  }
  std::uint8_t attrAt(int column, int r) const { return text.at(column, r).attr; }
  std::vector<Cell> cells() const {
    std::vector<Cell> all;
    for (int r = 1; r <= SCREEN_ROWS; ++r)
      for (int c = 1; c <= SCREEN_COLUMNS; ++c) all.push_back(text.at(c, r));
    return all;
  }

  TextScreen text;
  VirtualClock clock{{2026, 12, 22}, 1000};
  TestKeyboard keyboard;
  TestMouse mouse;
  TestSpeaker speaker;
  Screen screen;
  std::deque<Step> pending;
  int dryPolls = 0;
  bool ranDry = false;
};

}  // namespace tv::test
