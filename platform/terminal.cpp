#include "platform/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/cp437.h"
#include "platform/terminal_output.h"

// After our own headers: curses defines OK, ERR and, without this, macros such as clear().
#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace tv {

namespace {

constexpr const char* TOO_SMALL_MESSAGE = "Le terminal doit avoir au moins 80 colonnes et 25 lignes";
constexpr const char* MOUSE_ON = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
constexpr const char* MOUSE_OFF = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";

// Signal handlers and exit handlers can reach the one open terminal only through these.
Terminal* g_active = nullptr;
volatile std::sig_atomic_t g_resized = 0;
volatile std::sig_atomic_t g_breakRequested = 0;
volatile std::sig_atomic_t g_rawActive = 0;
char g_restoreBytes[256];
std::size_t g_restoreLength = 0;
struct termios g_savedTermios {};
bool g_haveTermios = false;
bool g_atExitRegistered = false;

constexpr int HANDLED_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH,
                                   SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
struct sigaction g_previousActions[std::size(HANDLED_SIGNALS)];

// Async-signal-safe: precomputed bytes and the saved terminal modes.
void restoreFromSignal() {
  if (!g_rawActive) return;
  g_rawActive = 0;
  std::size_t done = 0;
  while (done < g_restoreLength) {
    const ssize_t n = ::write(STDOUT_FILENO, g_restoreBytes + done, g_restoreLength - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (g_haveTermios) tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTermios);
}

extern "C" void onWindowChange(int) { g_resized = 1; }

// SIGINT stands for Ctrl-Break: the program takes it at its next poll; a second one while the
// first is still pending (a program that no longer polls) ends it at once.
extern "C" void onInterrupt(int) {
  if (g_breakRequested) {
    restoreFromSignal();
    _exit(255);
  }
  g_breakRequested = 1;
}

// The terminal first, then whatever handled the signal before us (the default, or a
// sanitizer's report). A fault needs no raise: the faulting instruction runs again on return.
extern "C" void onTerminate(int signal) {
  restoreFromSignal();
  for (std::size_t i = 0; i < std::size(HANDLED_SIGNALS); ++i)
    if (HANDLED_SIGNALS[i] == signal) sigaction(signal, &g_previousActions[i], nullptr);
  if (signal != SIGSEGV && signal != SIGBUS && signal != SIGFPE && signal != SIGILL) std::raise(signal);
}

void restoreAtExit() {
  if (g_active != nullptr) g_active->suspend();
}

void appendRestore(const char* bytes) {
  if (bytes == nullptr || bytes == reinterpret_cast<const char*>(-1)) return;
  const std::size_t length = std::strlen(bytes);
  if (g_restoreLength + length >= sizeof g_restoreBytes) return;
  std::memcpy(g_restoreBytes + g_restoreLength, bytes, length);
  g_restoreLength += length;
}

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

int escDelayFromEnvironment(int fallback) {
  const char* value = std::getenv("ESCDELAY");
  if (value == nullptr || *value == '\0') return fallback;
  char* end = nullptr;
  const long ms = std::strtol(value, &end, 10);
  if (*end != '\0' || ms < 0 || ms > 10000) return fallback;
  return static_cast<int>(ms);
}

long msSince(std::chrono::steady_clock::time_point then) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - then)
                               .count());
}

}  // namespace

namespace {

enum class Colours : std::uint8_t { NONE, EIGHT, SIXTEEN };

cchar_t cellFor(Cell cell, bool monochrome, Colours colours) {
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
  } else if (colours == Colours::SIXTEEN) {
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

std::unique_ptr<Terminal> Terminal::open(TextScreen& screen, const TerminalOptions& options,
                                         std::string& error) {
  if (g_active != nullptr) {
    error = "terminal already open";
    return nullptr;
  }
  std::unique_ptr<Terminal> terminal(new Terminal(screen, options));
  if (!terminal->start(error)) return nullptr;
  return terminal;
}

Terminal::Terminal(TextScreen& screen, const TerminalOptions& options)
    : screen_(screen), options_(options), breakHandler_([] { std::exit(255); }) {
  options_.escDelayMs = escDelayFromEnvironment(options.escDelayMs);
}

Terminal::~Terminal() { restore(); }

bool Terminal::start(std::string& error) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    error = "l'entrée et la sortie standard ne sont pas un terminal";
    return false;
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    error = "TERM n'est pas défini";
    return false;
  }
  ensureUtf8Locale();
  g_haveTermios = tcgetattr(STDIN_FILENO, &g_savedTermios) == 0;

  // Our handlers go in before curses starts, so curses leaves these signals to us.
  for (std::size_t i = 0; i < std::size(HANDLED_SIGNALS); ++i) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = HANDLED_SIGNALS[i] == SIGWINCH  ? onWindowChange
                        : HANDLED_SIGNALS[i] == SIGINT ? onInterrupt
                                                       : onTerminate;
    sigaction(HANDLED_SIGNALS[i], &action, &g_previousActions[i]);
  }

  screenHandle_ = newterm(nullptr, stdout, stdin);
  if (screenHandle_ == nullptr) {
    error = std::string("type de terminal inconnu : ") + term;
    for (std::size_t i = 0; i < std::size(HANDLED_SIGNALS); ++i)
      sigaction(HANDLED_SIGNALS[i], &g_previousActions[i], nullptr);
    return false;
  }
  set_term(static_cast<SCREEN*>(screenHandle_));
  started_ = true;
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);  // we decode the keys ourselves
  typeahead(-1);          // curses must never read our input
  set_escdelay(options_.escDelayMs);

  if (has_colors() && start_color() != ERR) {
    if (COLORS >= 16 && COLOR_PAIRS > 128) {
      colours_ = ColourMode::SIXTEEN;
      use_default_colors();  // pair 0 (monochrome) is the terminal's own colours
      for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 16; ++fg)
          init_pair(static_cast<short>(1 + bg * 16 + fg), ansiColour(fg), ansiColour(bg));
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
      // 64 pairs hold every combination only if pair 0 is used too: it is light grey on black.
      colours_ = ColourMode::EIGHT;
      assume_default_colors(COLOR_WHITE, COLOR_BLACK);
      for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 8; ++fg) {
          const int pair = bg * 8 + (fg ^ 7);
          if (pair != 0) init_pair(static_cast<short>(pair), ansiColour(fg), ansiColour(bg));
        }
    }
  }

  const char* mouseKey = capability("kmous");
  mouseSupported_ = (mouseKey != nullptr && *mouseKey != '\0') || std::strncmp(term, "xterm", 5) == 0;

  g_restoreLength = 0;
  appendRestore(MOUSE_OFF);
  appendRestore(capability("sgr0"));
  appendRestore(capability("cnorm"));
  appendRestore(capability("rmcup"));
  g_active = this;
  g_rawActive = 1;
  if (!g_atExitRegistered) {
    std::atexit(restoreAtExit);
    g_atExitRegistered = true;
  }
  g_resized = 1;  // take the size now, and paint everything
  flush(screen_);
  return true;
}

void Terminal::restore() {
  if (!started_) return;
  if (!suspended_) suspend();
  delscreen(static_cast<SCREEN*>(screenHandle_));
  screenHandle_ = nullptr;
  for (std::size_t i = 0; i < std::size(HANDLED_SIGNALS); ++i)
    sigaction(HANDLED_SIGNALS[i], &g_previousActions[i], nullptr);
  started_ = false;
  g_active = nullptr;
}

void Terminal::suspend() {
  if (!started_ || suspended_) return;
  if (mouseOn_) writeRaw(MOUSE_OFF);
  curs_set(1);
  cursorVisibility_ = -1;
  endwin();
  g_rawActive = 0;
  suspended_ = true;
}

void Terminal::resume() {
  if (!started_ || !suspended_) return;
  suspended_ = false;
  g_rawActive = 1;
  reset_prog_mode();
  if (mouseOn_) writeRaw(MOUSE_ON);
  g_resized = 1;  // the size may have changed meanwhile; repaint all in any case
  flush(screen_);
}

void Terminal::handleResize() {
  g_resized = 0;
  struct winsize size {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0)
    resizeterm(size.ws_row, size.ws_col);
  rows_ = LINES;
  columns_ = COLS;
  werase(stdscr);
  clearok(curscr, TRUE);
  if (tooSmall()) {
    attr_set(A_NORMAL, 0, nullptr);
    mvwaddstr(stdscr, 0, 0, TOO_SMALL_MESSAGE);
    if (cursorVisibility_ != 0) curs_set(0);
    cursorVisibility_ = 0;
    wnoutrefresh(stdscr);
    doupdate();
  }
  screen_.markAllDirty();
}

void Terminal::flush(TextScreen& screen) {
  if (!started_ || suspended_) return;
  if (g_resized) handleResize();
  if (tooSmall()) {
    screen.clearDamage();
    return;
  }
  bool changed = screen.cursorChanged();
  const bool monochrome = screen.monochrome() || colours_ == ColourMode::NONE;
  std::vector<cchar_t> span;
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    const TextScreen::Damage& damage = screen.damage(row);
    if (!damage.any()) continue;
    changed = true;
    span.clear();
    for (int column = damage.first; column <= damage.last; ++column)
      span.push_back(cellFor(screen.at(column, row), monochrome,
                             colours_ == ColourMode::SIXTEEN ? Colours::SIXTEEN : Colours::EIGHT));
    mvwadd_wchnstr(stdscr, row - 1, damage.first - 1, span.data(), static_cast<int>(span.size()));
  }
  if (!changed) return;
  placeCursor(screen);
  screen.clearDamage();
  wnoutrefresh(stdscr);
  doupdate();
}


void Terminal::placeCursor(const TextScreen& screen) {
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

void Terminal::pump(int waitMs) {
  if (inputClosed_) {
    if (waitMs > 0) {
      struct timespec pause {0, static_cast<long>(waitMs) * 1000000L};
      nanosleep(&pause, nullptr);
    }
  } else {
    struct pollfd input {STDIN_FILENO, POLLIN, 0};
    int timeout = waitMs;
    // Read what is there now; after a wait, also what the same burst brings.
    while (poll(&input, 1, timeout) > 0) {
      char bytes[512];
      const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
      if (n > 0) {
        decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(n)));
        lastInput_ = std::chrono::steady_clock::now();
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        inputClosed_ = true;  // hung up: from now on the idle wait is a plain sleep
        break;
      }
      if (n < static_cast<ssize_t>(sizeof bytes)) break;
      timeout = 0;
    }
  }
  auto drain = [this] {
    while (auto event = decoder_.next()) {
      if (event->isMouse) {
        if (mouseOn_) mouse_.apply(event->mouse);
      } else if (event->fromSequence && printScreenKey_ != 0 && event->key == printScreenKey_) {
        ++printScreenRequests_;
      } else {
        keys_.push_back(event->key);
      }
    }
  };
  drain();
  if (decoder_.holding() && msSince(lastInput_) >= options_.escDelayMs) {
    decoder_.expire();
    drain();
  }
}

void Terminal::idleWait() {
  if (idleWakeCheck_ && idleWakeCheck_()) return;
  int wait = options_.idleSleepMs;
  if (decoder_.holding()) {
    // Wake when the Esc delay runs out, so a lone Esc arrives on time.
    const long left = options_.escDelayMs - msSince(lastInput_);
    wait = static_cast<int>(left < 1 ? 1 : left < wait ? left : wait);
  }
  pump(wait);
}

bool Terminal::setPrintScreenKey(std::string_view name, std::function<void()> handler) {
  printScreenKey_ = 0;
  printScreenHandler_ = nullptr;
  if (name.empty() || !handler) return true;
  if (name.size() < 2 || (name[0] != 'F' && name[0] != 'f')) return false;
  int number = 0;
  for (char c : name.substr(1)) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  if (number < 1 || number > 12) return false;
  printScreenKey_ = number == 11   ? KEY_F11
                    : number == 12 ? KEY_F12
                                   : static_cast<std::uint8_t>(KEY_F1 + number - 1);
  printScreenHandler_ = std::move(handler);
  return true;
}

bool Terminal::takeKey(std::uint8_t& key) {
  while (true) {
    if (printScreenRequests_ > 0) {
      --printScreenRequests_;
      if (printScreenHandler_) printScreenHandler_();
      continue;
    }
    if (g_breakRequested) {
      g_breakRequested = 0;
      if (breakHandler_) {
        breakHandler_();
        continue;
      }
      key = 3;
      return true;
    }
    if (keys_.empty()) return false;
    key = keys_.front();
    keys_.pop_front();
    if (key == 3 && breakHandler_) {
      breakHandler_();
      continue;
    }
    return true;
  }
}

std::uint8_t Terminal::getKey() {
  flush(screen_);
  mousePollsWithoutKey_ = 0;
  pump(0);
  std::uint8_t key = 0;
  if (takeKey(key)) return key;
  idleWait();
  if (takeKey(key)) return key;
  return 0;
}

bool Terminal::keyWaiting() {
  flush(screen_);
  mousePollsWithoutKey_ = 0;
  pump(0);
  if (keys_.empty() && !g_breakRequested) idleWait();
  return !keys_.empty() || g_breakRequested;
}

int Terminal::reset() {
  if (!mouseSupported_ || !started_) return 0;
  if (!mouseOn_) {
    mouseOn_ = true;
    if (!suspended_) writeRaw(MOUSE_ON);
  }
  mouse_.reset();
  return 2;
}

void Terminal::mousePoll() {
  flush(screen_);
  pump(0);
  // A loop that polls only the mouse (a drag) gets the idle sleep too, now and then.
  if (++mousePollsWithoutKey_ > 4) {
    mousePollsWithoutKey_ = 0;
    idleWait();
  }
}

MouseStatus Terminal::status() {
  if (!mouseOn_) return {};
  mousePoll();
  return MouseStatus{mouse_.x(), mouse_.y(), mouse_.buttons()};
}

MousePressInfo Terminal::pressInfo(int button) {
  if (!mouseOn_) return {};
  mousePoll();
  const MouseTracker::Presses presses = mouse_.takePresses(button);
  return MousePressInfo{presses.count, presses.x, presses.y};
}

void Terminal::tone(int, int) { beep(); }

void Terminal::beep() {
  if (!started_ || suspended_) return;
  const auto now = std::chrono::steady_clock::now();
  if (lastBell_ != std::chrono::steady_clock::time_point{} &&
      msSince(lastBell_) < options_.bellIntervalMs)
    return;
  lastBell_ = now;
  ::beep();
}

void Terminal::writeRaw(const std::string& bytes) {
  std::fflush(stdout);
  writeAllToStdout(bytes);
}

}  // namespace tv
