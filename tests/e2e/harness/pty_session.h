#pragma once
// End-to-end tests run the real programs in a pseudo-terminal and read the screen as a user
// would see it, through libvterm. A PtySession starts one program on a pty of the given
// size, feeds everything it writes to the virtual terminal, and lets the test type keys,
// click, resize, wait for a text (never a fixed sleep), count the bytes the program wrote,
// read the CPU time it used and collect its exit code.
//
// Nothing runs in the background: output is read while the test waits (waitFor...,
// pump), so what the screen shows only changes inside those calls.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_directory.h"

namespace tv::e2e {

using namespace std::chrono_literals;

struct PtyOptions {
  std::vector<std::string> argv;                  // argv[0] is the program's path
  std::map<std::string, std::string> environment;  // set on top of the test's own
  std::vector<std::string> unsetEnvironment;      // removed from it
  std::string workingDirectory;                   // empty: the test's own
  int columns = 80;
  int rows = 25;
};

// Keys as a UTF-8 xterm sends them.
enum class Key : std::uint8_t {
  ENTER, ESC, TAB, SHIFT_TAB, BACKSPACE, UP, DOWN, LEFT, RIGHT, HOME, END, PGUP, PGDN, INS, DEL,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10
};
std::string keyBytes(Key key);

// One cell of the virtual terminal. Colours are the terminal's indexed colours (0-15 ANSI
// order), -1 for the terminal's default.
struct CellView {
  std::string text;  // UTF-8, " " for an empty cell
  int foreground = -1;
  int background = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool underline = false;
};

class PtySession {
 public:
  // Starts the program; started() tells whether it did, error() why not.
  explicit PtySession(const PtyOptions& options);
  ~PtySession();  // the program is killed if it still runs
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  bool started() const { return pid_ > 0; }
  const std::string& error() const { return error_; }
  pid_t pid() const { return pid_; }

  // Input. Everything is written to the pty at once.
  void send(std::string_view bytes);
  void sendKey(Key key) { send(keyBytes(key)); }
  void sendText(std::string_view utf8) { send(utf8); }
  // A left (0) or right (2) click at a 1-based cell, as an SGR mouse report pair.
  void click(int column, int row, int button = 0);
  void mousePress(int column, int row, int button = 0);
  void mouseRelease(int column, int row, int button = 0);

  // Screen, rows and columns 1-based, text in UTF-8 (so size() counts bytes, not columns:
  // "║" is three). Rows come back with trailing blanks removed.
  std::string rowText(int row) const;
  // `length` cells from (column, row), blanks kept.
  std::string textAt(int column, int row, int length) const;
  std::string screenText() const;  // every row, each followed by '\n'
  CellView cell(int column, int row) const;
  int cursorColumn() const;
  int cursorRow() const;
  bool cursorVisible() const { return cursorVisible_; }
  int columns() const { return columns_; }
  int rows() const { return rows_; }

  // Reads output until pred holds or the time-out ends; true when it held.
  bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout = 5s);
  bool waitForText(std::string_view utf8, std::chrono::milliseconds timeout = 5s);
  // Until the text is no longer on the screen (a dialog closed).
  bool waitForTextGone(std::string_view utf8, std::chrono::milliseconds timeout = 5s);
  bool waitForRow(int row, std::string_view utf8, std::chrono::milliseconds timeout = 5s);
  // The row is exactly that text (trailing blanks aside).
  bool waitForRowEquals(int row, std::string_view utf8, std::chrono::milliseconds timeout = 5s);
  // Reads output until the program has written nothing for `quiet` since the call (or the
  // time-out ends): after a key, what the key caused has been read.
  bool waitQuiet(std::chrono::milliseconds quiet = 200ms, std::chrono::milliseconds timeout = 5s);
  // Reads whatever output arrives during that time.
  void pump(std::chrono::milliseconds duration);

  // Bytes the program has written to the terminal so far.
  std::uint64_t bytesWritten() const { return bytesWritten_; }
  // Raw output since the last call (for asserting on escape sequences).
  std::string takeOutput();

  // The pty's line discipline does line editing and echo, as a shell expects (false while a
  // program holds it in raw mode). After the end, as the program left it.
  bool cookedModes() const;

  // Changes the pty's size (the program gets SIGWINCH) and the virtual terminal's.
  void resize(int columns, int rows);

  // User + system CPU time of the program so far (its own process, not its children).
  std::chrono::milliseconds cpuTime() const;
  // How often the program has gone to sleep and been woken so far (its voluntary context
  // switches): a program that sleeps until something happens adds none while idle.
  std::uint64_t wakeUps() const;

  // Waits for the end of the program, reading its output meanwhile. The exit code, or
  // 128 + signal number when a signal ended it; nothing on time-out.
  std::optional<int> waitExit(std::chrono::milliseconds timeout = 5s);
  bool running();
  void sendSignal(int signal);

 private:
  struct Modes {
    unsigned local = 0;  // c_lflag
    unsigned input = 0;  // c_iflag
  };
  std::optional<Modes> modesNow() const;
  bool readOnce(int timeoutMs);
  void reap(bool wait);

  pid_t pid_ = -1;
  std::optional<Modes> finalModes_;  // read as the last writer went away
  int master_ = -1;
  std::string error_;
  void* vterm_ = nullptr;   // VTerm
  void* screen_ = nullptr;  // VTermScreen
  int columns_ = 80;
  int rows_ = 25;
  bool cursorVisible_ = true;
  std::uint64_t bytesWritten_ = 0;
  std::string output_;
  std::optional<int> exitCode_;
  std::chrono::milliseconds finalCpu_{0};
  std::chrono::steady_clock::time_point lastOutput_{};

  friend struct PtySessionCallbacks;
};

// Path of a program built by this project, by its file name ("tickervue", "ZAREVA.PGM") or
// its target name; empty when there is none.
std::string programPath(std::string_view name);

// A temporary directory for a test, with a way to put programs in it.
class TempDir : public TempDirectory {
 public:
  TempDir() : TempDirectory("tv-e2e") {}
  // Copies an executable in under a name of our choice (a stand-in ZAREVA.PGM).
  bool copyProgram(const std::string& from, std::string_view name) const;
};

}  // namespace tv::e2e
