#pragma once
// The user's terminal as the PC's screen, keyboard, mouse and speaker. Three parts under it:
//
//   TtyGuard         the modes (raw input) and the signals; gives the terminal back on every
//                    way out: restore(), the destructor, exit(), the signals that end a program
//   TerminalDisplay  what is shown: the TextScreen through the curses text output (CursesText),
//                    later a graphics frame; the message asking for a larger terminal
//   InputPump        the one poll() an idle program sleeps in: stdin, the signals' notes, the
//                    descriptors other services add (the serial lines), the caller's deadline
//
// Output is batched: damaged cells go out when the program next polls the keyboard or the
// mouse, so a key press costs the few bytes of what it changed. Input is read by ourselves
// (curses never reads) and decoded by KeyDecoder. A getKey that finds nothing waits in the pump
// until something comes or a deadline passes (the Esc delay, a held mouse button's repeat,
// wakeWithin), then answers 0; a polling loop therefore costs nothing while the user is idle.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/curses_text.h"
#include "platform/input_pump.h"
#include "platform/key_decoder.h"
#include "platform/terminal_display.h"
#include "platform/tty_guard.h"

namespace tv {

struct TerminalOptions {
  int escDelayMs = 25;          // ESCDELAY in the environment overrides it
  int heldButtonRepeatMs = 55;  // while a mouse button is held, polls return this often (a tick)
  int bellIntervalMs = 250;     // beeps closer than this make one bell
};

class Terminal final : public Display, public Keyboard, public Mouse, public Speaker {
 public:
  // Takes over the terminal on stdin/stdout; nothing (and the reason, in French) when there
  // is none, or it is unknown or cannot place its cursor. One Terminal may be open at a time.
  static std::unique_ptr<Terminal> open(TextScreen& screen, const TerminalOptions& options,
                                        std::string& error);
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Display: sends what changed since the last flush (also done by every input poll).
  void flush(TextScreen& screen) override;
  void flush() { flush(screen_); }

  // Keyboard. While the terminal is too small for the screen, keys would act on what nobody
  // sees: all but Ctrl-Q are dropped, and so are mouse reports (SIGINT still breaks).
  std::uint8_t getKey() override;
  bool keyWaiting() override;
  void wakeWithin(std::uint32_t milliseconds) override;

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

  // Where other services add their descriptors (the serial lines), so that they wake the
  // same wait as the keyboard.
  InputPump& pump() { return pump_; }
  TerminalDisplay& display() { return display_; }

  // Around running another program on the same terminal.
  void suspend();
  void resume();
  // Gives the terminal back for good (the destructor does it too).
  void restore();

  int columns() const { return display_.columns(); }
  int rows() const { return display_.rows(); }
  bool tooSmall() const { return display_.tooSmall(); }

 private:
  Terminal(TextScreen& screen, const TerminalOptions& options);

  bool start(std::string& error);
  void readInput();
  void pumpOnce(int limitMs);
  void decode();
  int idleLimitMs() const;
  void mousePoll();
  bool takeKey(std::uint8_t& key);
  void writeRaw(std::string_view bytes);

  TextScreen& screen_;
  TerminalOptions options_;
  InputPump pump_;
  TtyGuard guard_;
  CursesText text_;
  TextScreenSource textSource_;
  TerminalDisplay display_;
  KeyDecoder decoder_;
  MouseTracker mouse_;
  std::deque<std::uint8_t> keys_;
  std::function<void()> breakHandler_;
  std::function<void()> printScreenHandler_;
  std::uint8_t printScreenKey_ = 0;
  int printScreenRequests_ = 0;
  std::optional<InputPump::SourceId> input_;
  std::optional<std::chrono::steady_clock::time_point> wakeBy_;
  std::chrono::steady_clock::time_point lastInput_{};
  std::chrono::steady_clock::time_point lastBell_{};
  int mousePollsWithoutKey_ = 0;
  bool mouseUnseen_ = false;  // mouse reports came that no getKey has answered 0 for yet
  bool mouseOn_ = false;
  bool suspended_ = false;
  bool started_ = false;
};

}  // namespace tv
