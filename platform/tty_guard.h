#pragma once
// The terminal's modes and every way out of the program. While engaged, input is raw (no echo,
// no line editing; Ctrl-C, Ctrl-Q and Ctrl-S come as bytes) and whatever ends the program gives
// the terminal back as found: release(), exit(), and the signals that end a program, which are
// then handled as before (a fault still dumps core, a sanitizer still reports it).
//
// SIGWINCH and SIGINT only leave a note and wake the input pump; the terminal takes the notes
// at its next poll. One guard may be engaged at a time: signal handlers reach it through globals.
#include <functional>
#include <string>
#include <string_view>

namespace tv {

class InputPump;

class TtyGuard {
 public:
  TtyGuard() = default;
  ~TtyGuard() { release(); }
  TtyGuard(const TtyGuard&) = delete;
  TtyGuard& operator=(const TtyGuard&) = delete;

  // Saves the modes of stdin and takes the signals; false, and why in French, when stdin or
  // stdout is no terminal or another guard is engaged. Signals wake `pump`.
  bool engage(InputPump& pump, std::string& error);
  // Gives the modes and the signals back (the destructor does it too).
  void release();
  bool engaged() const { return engaged_; }

  void enterRaw();
  // The modes as they were found. After this a signal no longer touches the terminal.
  void leaveRaw();
  bool raw() const;

  // What puts the screen back (mouse reports off, attributes, cursor, the normal screen):
  // sent before the modes when a signal ends the program.
  void setRestoreBytes(std::string_view bytes);
  // Runs at exit() while engaged, for the orderly way back (the text output's own).
  void setAtExit(std::function<void()> handler) { atExit_ = std::move(handler); }

  // A resize, or Ctrl-Break by SIGINT, came since the last call.
  bool takeResize();
  bool takeBreak();
  bool breakPending() const;

 private:
  static void runAtExit();

  std::function<void()> atExit_;
  bool engaged_ = false;
};

}  // namespace tv
