#pragma once
// A screen, window stack and menu engine over a bare text screen, with input scripted as one
// sequence of keys, mouse presses and clock ticks: the keyboard plays the script, so a mouse
// press reaches the program at the poll where the keyboard had nothing to give.
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "tui/menu.h"
#include "tui/screen.h"
#include "tui/window_stack.h"

namespace tv::test {

// Returned once the script has run dry, so a loop that waits for more cannot spin forever.
inline constexpr KeyCode SCRIPT_END = 0xFE;

class TickClock final : public Clock {
 public:
  std::uint32_t ticksSinceMidnight() override { return ticks; }
  void sleepMs(std::uint32_t) override {}
  DosDate today() override { return {}; }
  std::uint32_t ticks = 1000;
};

class ScriptedMouse final : public Mouse {
 public:
  int reset() override {
    ++resets;
    return buttonCount;
  }
  void show() override { ++shows; }
  void hide() override { ++hides; }
  MouseStatus status() override { return {x, y, held}; }
  MousePressInfo pressInfo(int button) override {
    MousePressInfo& pending = presses[button == 0 ? 0 : 1];
    return std::exchange(pending, MousePressInfo{0, pending.x, pending.y});
  }
  void press(int button, int column, int row) {
    MousePressInfo& pending = presses[button == 0 ? 0 : 1];
    pending = {pending.count + 1, (column - 1) * 8, (row - 1) * 8};
  }

  int buttonCount = 2;
  int resets = 0, shows = 0, hides = 0;
  int x = 0, y = 0;
  std::uint8_t held = 0;
  MousePressInfo presses[2];
};

class RecordingSpeaker final : public Speaker {
 public:
  void tone(int frequencyHz, int durationMs) override { tones.emplace_back(frequencyHz, durationMs); }
  void beep() override { tones.emplace_back(0, 0); }
  std::vector<std::pair<int, int>> tones;
};

struct Step {
  enum class Kind : std::uint8_t { KEY, PRESS, TICKS, CALL } kind = Kind::KEY;
  int a = 0, b = 0, c = 0;
  std::function<void()> call;
};
inline Step key(KeyCode code) { return {Step::Kind::KEY, code, 0, 0, {}}; }
// A press of button (0 left, 1 right) at a text cell.
inline Step press(int button, int column, int row) { return {Step::Kind::PRESS, button, column, row, {}}; }
inline Step ticks(int count) { return {Step::Kind::TICKS, count, 0, 0, {}}; }
// Runs at that point of the script, at a poll of the keyboard (to look at the screen mid-loop).
inline Step call(std::function<void()> f) { return {Step::Kind::CALL, 0, 0, 0, std::move(f)}; }

class ScriptedKeyboard final : public Keyboard {
 public:
  ScriptedKeyboard(ScriptedMouse& mouse, TickClock& clock) : mouse_(mouse), clock_(clock) {}
  std::uint8_t getKey() override {
    while (!script.empty()) {
      const Step step = script.front();
      script.pop_front();
      switch (step.kind) {
        case Step::Kind::KEY: return static_cast<std::uint8_t>(step.a);
        case Step::Kind::PRESS: mouse_.press(step.a, step.b, step.c); return 0;
        case Step::Kind::TICKS: clock_.ticks += static_cast<std::uint32_t>(step.a); break;
        case Step::Kind::CALL: step.call(); break;
      }
    }
    // Give the mouse a few polls to be read before declaring the script over.
    if (++dryPolls > 4) {
      ranDry = true;
      return SCRIPT_END;
    }
    return 0;
  }
  bool keyWaiting() override {
    return !script.empty() && script.front().kind == Step::Kind::KEY;
  }
  std::deque<Step> script;
  int dryPolls = 0;
  bool ranDry = false;

 private:
  ScriptedMouse& mouse_;
  TickClock& clock_;
};

struct Rig {
  explicit Rig(ScreenConfig config = {})
      : keyboard(mouse, clock), screen(text, keyboard, mouse, speaker, clock, std::move(config)) {
    screen.mouseInit();
    screen.initScreen();
  }
  void script(std::initializer_list<Step> steps) {
    keyboard.script.insert(keyboard.script.end(), steps);
    keyboard.dryPolls = 0;
  }
  void keys(std::initializer_list<KeyCode> codes) {
    for (KeyCode code : codes) keyboard.script.push_back(key(code));
    keyboard.dryPolls = 0;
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
  TickClock clock;
  ScriptedMouse mouse;
  RecordingSpeaker speaker;
  ScriptedKeyboard keyboard;
  Screen screen;
};

inline std::uint8_t byteOf(std::uint16_t word) { return attributeByte(word); }

}  // namespace tv::test
