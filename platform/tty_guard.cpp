#include "platform/tty_guard.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "platform/input_pump.h"

namespace tv {

namespace {

// Signal handlers can reach the guard only through these.
TtyGuard* g_engaged = nullptr;
volatile std::sig_atomic_t g_resized = 0;
volatile std::sig_atomic_t g_breakRequested = 0;
volatile std::sig_atomic_t g_rawActive = 0;
int g_wakeDescriptor = -1;
char g_restoreBytes[256];
std::size_t g_restoreLength = 0;
struct termios g_savedTermios {};
bool g_haveTermios = false;
bool g_atExitRegistered = false;

constexpr int HANDLED_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH,
                                   SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
struct sigaction g_previousActions[std::size(HANDLED_SIGNALS)];

void wakePump() {
  if (g_wakeDescriptor < 0) return;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_wakeDescriptor, &byte, 1);
}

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

extern "C" void onWindowChange(int) {
  g_resized = 1;
  wakePump();
}

// SIGINT stands for Ctrl-Break: the program takes it at its next poll; a second one while the
// first is still pending (a program that no longer polls) ends it at once.
extern "C" void onInterrupt(int) {
  if (g_breakRequested) {
    restoreFromSignal();
    _exit(255);
  }
  g_breakRequested = 1;
  wakePump();
}

// The terminal first, then whatever handled the signal before us (the default, or a
// sanitizer's report). A fault needs no raise: the faulting instruction runs again on return.
extern "C" void onTerminate(int signal) {
  restoreFromSignal();
  for (std::size_t i = 0; i < std::size(HANDLED_SIGNALS); ++i)
    if (HANDLED_SIGNALS[i] == signal) sigaction(signal, &g_previousActions[i], nullptr);
  if (signal != SIGSEGV && signal != SIGBUS && signal != SIGFPE && signal != SIGILL) std::raise(signal);
}

}  // namespace

bool TtyGuard::engage(InputPump& pump, std::string& error) {
  if (engaged_) return true;
  if (g_engaged != nullptr) {
    error = "le terminal est déjà pris";
    return false;
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    error = "l'entrée et la sortie standard ne sont pas un terminal";
    return false;
  }
  g_haveTermios = tcgetattr(STDIN_FILENO, &g_savedTermios) == 0;
  g_wakeDescriptor = pump.notifyDescriptor();
  g_resized = 0;
  g_breakRequested = 0;
  g_restoreLength = 0;
  // In before curses starts, so that curses leaves these signals to us.
  for (std::size_t i = 0; i < std::size(HANDLED_SIGNALS); ++i) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = HANDLED_SIGNALS[i] == SIGWINCH  ? onWindowChange
                        : HANDLED_SIGNALS[i] == SIGINT ? onInterrupt
                                                       : onTerminate;
    sigaction(HANDLED_SIGNALS[i], &action, &g_previousActions[i]);
  }
  if (!g_atExitRegistered) {
    std::atexit(runAtExit);
    g_atExitRegistered = true;
  }
  g_engaged = this;
  engaged_ = true;
  return true;
}

void TtyGuard::release() {
  if (!engaged_) return;
  leaveRaw();
  for (std::size_t i = 0; i < std::size(HANDLED_SIGNALS); ++i)
    sigaction(HANDLED_SIGNALS[i], &g_previousActions[i], nullptr);
  g_wakeDescriptor = -1;
  g_engaged = nullptr;
  engaged_ = false;
}

void TtyGuard::enterRaw() {
  if (!engaged_) return;
  if (g_haveTermios) {
    struct termios modes = g_savedTermios;
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN | ECHO | ECHONL);
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
    modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR);  // curses moves the cursor itself
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  }
  g_rawActive = 1;
}

void TtyGuard::leaveRaw() {
  if (!engaged_ || !g_rawActive) return;
  g_rawActive = 0;
  if (g_haveTermios) tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTermios);
}

bool TtyGuard::raw() const { return engaged_ && g_rawActive != 0; }

void TtyGuard::setRestoreBytes(std::string_view bytes) {
  // The handler reads these without a lock: no signal may see them half written.
  const std::sig_atomic_t wasRaw = g_rawActive;
  g_rawActive = 0;
  g_restoreLength = std::min(bytes.size(), sizeof g_restoreBytes);
  std::memcpy(g_restoreBytes, bytes.data(), g_restoreLength);
  g_rawActive = wasRaw;
}

bool TtyGuard::takeResize() {
  if (!g_resized) return false;
  g_resized = 0;
  return true;
}

bool TtyGuard::takeBreak() {
  if (!g_breakRequested) return false;
  g_breakRequested = 0;
  return true;
}

bool TtyGuard::breakPending() const { return g_breakRequested != 0; }

void TtyGuard::runAtExit() {
  if (g_engaged != nullptr && g_engaged->atExit_) g_engaged->atExit_();
}

}  // namespace tv
