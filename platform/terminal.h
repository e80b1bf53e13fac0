#pragma once
// The user's terminal as the PC's screen, keyboard, mouse and speaker.
//
// Output goes through ncursesw: the TextScreen's damaged cells are handed to curses (code
// page 437 shown as Unicode, BIOS colours as the terminal's) and sent when the program next
// polls the keyboard or the mouse, so a key press costs the few bytes of what it changed.
// Input is read by ourselves from stdin without waiting and decoded by KeyDecoder; an idle
// poll sleeps a few milliseconds (waking early on input) so polling loops stay cheap.
// The terminal is given back as found on every way out: destructor, exit(), and the signals
// that end a program.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/key_decoder.h"

namespace tv {

struct TerminalOptions {
  int escDelayMs = 25;        // ESCDELAY in the environment overrides it
  int idleSleepMs = 5;        // what an idle poll waits for input before answering "nothing"
  int bellIntervalMs = 250;   // beeps closer than this make one bell
};

class Terminal final : public Display, public Keyboard, public Mouse, public Speaker {
 public:
  // Takes over the terminal on stdin/stdout; nothing (and the reason) when there is none.
  // Only one Terminal may be open at a time.
  static std::unique_ptr<Terminal> open(TextScreen& screen, const TerminalOptions& options,
                                        std::string& error);
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Display: sends what changed since the last flush (also done by every input poll).
  void flush(TextScreen& screen) override;
  void flush() { flush(screen_); }

  // Keyboard
  std::uint8_t getKey() override;
  bool keyWaiting() override;

  // Mouse (the terminal's mouse reports; reset turns them on)
  int reset() override;
  void show() override {}
  void hide() override {}
  MouseStatus status() override;
  MousePressInfo pressInfo(int button) override;

  // Speaker: the terminal bell stands for every sound.
  void tone(int frequencyHz, int durationMs) override;
  void beep() override;

  // Ctrl-C stands for Ctrl-Break: the handler runs when it is typed (or SIGINT arrives)
  // instead of a key being delivered. By default the program ends with exit code 255 through
  // exit(), so exit handlers run. An empty handler delivers Ctrl-C as key 3.
  void setBreakHandler(std::function<void()> handler) { breakHandler_ = std::move(handler); }
  // A key of the terminal ("F1" .. "F12", any case) that stands for Print Screen: typed, it
  // runs the handler at the next poll instead of being delivered. False for a name it does
  // not know; an empty name or handler turns it off.
  bool setPrintScreenKey(std::string_view name, std::function<void()> handler);
  // While this answers true (serial input waiting) idle polls do not sleep.
  void setIdleWakeCheck(std::function<bool()> check) { idleWakeCheck_ = std::move(check); }

  // Around running another program on the same terminal.
  void suspend();
  void resume();
  // Gives the terminal back for good (the destructor does it too).
  void restore();

  int columns() const { return columns_; }
  int rows() const { return rows_; }
  bool tooSmall() const { return columns_ < SCREEN_COLUMNS || rows_ < SCREEN_ROWS; }

 private:
  Terminal(TextScreen& screen, const TerminalOptions& options);
  enum class ColourMode : std::uint8_t { NONE, EIGHT, SIXTEEN };

  bool start(std::string& error);
  void handleResize();
  void placeCursor(const TextScreen& screen);
  void pump(int waitMs);
  void idleWait();
  void mousePoll();
  bool takeKey(std::uint8_t& key);
  void writeRaw(const std::string& bytes);

  TextScreen& screen_;
  void* screenHandle_ = nullptr;  // the curses SCREEN
  TerminalOptions options_;
  KeyDecoder decoder_;
  MouseTracker mouse_;
  std::deque<std::uint8_t> keys_;
  std::function<void()> breakHandler_;
  std::function<bool()> idleWakeCheck_;
  std::function<void()> printScreenHandler_;
  std::uint8_t printScreenKey_ = 0;
  int printScreenRequests_ = 0;
  std::chrono::steady_clock::time_point lastInput_{};
  std::chrono::steady_clock::time_point lastBell_{};
  ColourMode colours_ = ColourMode::NONE;
  int columns_ = 0;
  int rows_ = 0;
  int cursorVisibility_ = -1;  // what curs_set was last given
  int mousePollsWithoutKey_ = 0;
  bool mouseSupported_ = false;
  bool mouseOn_ = false;
  bool suspended_ = false;
  bool inputClosed_ = false;
  bool started_ = false;
};

}  // namespace tv
