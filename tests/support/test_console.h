#pragma once
// Test backends of the console services. The screen needs none: a TextScreen is the cells
// that tests read (screenRowText and friends below). The keyboard plays a scripted queue; when
// the program polls it empty, an idle hook lets the test look at the screen and push more
// keys, and a virtual clock moves on as real time would during the real keyboard's idle sleep.
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"

namespace tv {

class TestKeyboard final : public Keyboard {
 public:
  void pushKey(std::uint8_t key) { keys_.push_back(key); }
  void pushKeys(std::initializer_list<std::uint8_t> keys) { keys_.insert(keys_.end(), keys); }
  void pushKeys(const std::vector<std::uint8_t>& keys) { keys_.insert(keys_.end(), keys.begin(), keys.end()); }
  // Typed text: UTF-8 turned into code page 437 as the terminal would ("é" is 0x82).
  void pushText(std::string_view utf8);
  void pushCp437(Cp437View text);
  std::size_t pending() const { return keys_.size(); }
  void clear() { keys_.clear(); }

  // Runs each time the program polls an empty queue (getKey or keyWaiting).
  void setIdleHook(std::function<void()> hook) { idleHook_ = std::move(hook); }
  // Each empty poll advances the clock by ms (the real keyboard sleeps a few ms there).
  void setIdleClock(VirtualClock* clock, std::uint32_t ms = 5) {
    idleClock_ = clock;
    idleMs_ = ms;
  }
  // A program that polls this many times in a row with nothing pushed is taken to hang: the
  // test ends with a message instead of running forever. 0 for no limit.
  void setIdleLimit(std::uint64_t polls) { idleLimit_ = polls; }
  std::uint64_t idlePolls() const { return idlePolls_; }  // empty polls since the last key

  std::uint8_t getKey() override;
  bool keyWaiting() override;

 private:
  void idle();

  std::deque<std::uint8_t> keys_;
  std::function<void()> idleHook_;
  VirtualClock* idleClock_ = nullptr;
  std::uint32_t idleMs_ = 5;
  std::uint64_t idlePolls_ = 0;
  std::uint64_t idleLimit_ = 5'000'000;
};

// The mouse driver with a scripted pointer. Positions are given as 1-based text cells and
// reported in the driver's virtual pixels, like the real one.
class TestMouse final : public Mouse {
 public:
  void setButtonCount(int buttons) { buttons_ = buttons; }  // 0: no mouse driver
  void moveTo(int column, int row);
  void press(int button, int column, int row);  // 0 left, 1 right; stays held
  void release(int button);
  void click(int button, int column, int row) {
    press(button, column, row);
    release(button);
  }
  bool pointerVisible() const { return pointer_ == 0; }
  int resetCount() const { return resets_; }

  int reset() override;
  void show() override;
  void hide() override;
  MouseStatus status() override;
  MousePressInfo pressInfo(int button) override;

 private:
  int buttons_ = 2;
  int resets_ = 0;
  int pointer_ = -1;  // the driver's show counter: visible at 0
  MouseStatus status_{};
  MousePressInfo presses_[2]{};
};

struct ToneRecord {
  int frequencyHz = 0;
  int durationMs = 0;
  bool operator==(const ToneRecord&) const = default;
};

class TestSpeaker final : public Speaker {
 public:
  void tone(int frequencyHz, int durationMs) override { tones_.push_back({frequencyHz, durationMs}); }
  void beep() override { ++beeps_; }
  const std::vector<ToneRecord>& tones() const { return tones_; }
  int beepCount() const { return beeps_; }
  void clear() {
    tones_.clear();
    beeps_ = 0;
  }

 private:
  std::vector<ToneRecord> tones_;
  int beeps_ = 0;
};

// DOS standard output onto a TextScreen, as the BIOS teletype writes it (light grey on
// black, scrolling at the bottom).
class ScreenTextOutput final : public TextOutput {
 public:
  explicit ScreenTextOutput(TextScreen& screen) : screen_(screen) {}
  void clearScreen() override;
  void write(Cp437View text) override;
  void lineBreak() override;

 private:
  void scroll();
  TextScreen& screen_;
};

// What a row shows, for assertions: as UTF-8 without its trailing blanks, or as the 80 code
// page 437 bytes.
std::string screenRowText(const TextScreen& screen, int row);
Cp437String screenRowCp437(const TextScreen& screen, int row);
// `length` cells from (column, row), as UTF-8.
std::string screenTextAt(const TextScreen& screen, int column, int row, int length);
// Every row as screenRowText gives it, each followed by '\n'.
std::string screenText(const TextScreen& screen);
bool screenContains(const TextScreen& screen, std::string_view utf8);

}  // namespace tv
