#include "platform/terminal.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/key_codes.h"
#include "platform/terminal_output.h"

namespace tv {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::string_view MOUSE_ON = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
constexpr std::string_view MOUSE_OFF = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";
constexpr std::uint8_t CTRL_C = 3;
// A loop that polls only the mouse (a drag) sleeps in the pump after this many polls.
constexpr int MOUSE_POLLS_BEFORE_WAIT = 16;

int escDelayFromEnvironment(int fallback) {
  const char* value = std::getenv("ESCDELAY");
  if (value == nullptr || *value == '\0') return fallback;
  char* end = nullptr;
  const long ms = std::strtol(value, &end, 10);
  if (*end != '\0' || ms < 0 || ms > 10000) return fallback;
  return static_cast<int>(ms);
}

// Milliseconds until `when`, rounded up so that a wait never ends just short of it.
long msUntil(SteadyClock::time_point when) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - SteadyClock::now()).count();
  return left < 0 ? 0 : static_cast<long>(left);
}

}  // namespace

std::unique_ptr<Terminal> Terminal::open(TextScreen& screen, const TerminalOptions& options,
                                         std::string& error) {
  std::unique_ptr<Terminal> terminal(new Terminal(screen, options));
  if (!terminal->start(error)) return nullptr;
  return terminal;
}

Terminal::Terminal(TextScreen& screen, const TerminalOptions& options)
    : screen_(screen),
      options_(options),
      textSource_(screen, text_),
      display_(text_, textSource_),
      breakHandler_([] { std::exit(255); }) {
  options_.escDelayMs = escDelayFromEnvironment(options.escDelayMs);
}

Terminal::~Terminal() { restore(); }

bool Terminal::start(std::string& error) {
  // The signals are ours before curses starts, so that curses leaves them to us.
  if (!guard_.engage(pump_, error)) return false;
  if (!text_.open(error)) {
    guard_.release();
    return false;
  }
  guard_.enterRaw();
  text_.adoptModes();
  guard_.setRestoreBytes(std::string(MOUSE_OFF) + text_.restoreBytes());
  guard_.setAtExit([this] { suspend(); });
  input_ = pump_.addSource(STDIN_FILENO, [this] { readInput(); });
  started_ = true;
  display_.flush();
  return true;
}

void Terminal::restore() {
  if (!started_) return;
  if (!suspended_) suspend();
  text_.close();
  guard_.release();
  if (input_) pump_.removeSource(*input_);
  input_.reset();
  started_ = false;
}

void Terminal::suspend() {
  if (!started_ || suspended_) return;
  if (mouseOn_) writeRaw(MOUSE_OFF);
  text_.suspend();
  guard_.leaveRaw();
  suspended_ = true;
}

void Terminal::resume() {
  if (!started_ || !suspended_) return;
  suspended_ = false;
  guard_.enterRaw();
  text_.resume();
  if (mouseOn_) writeRaw(MOUSE_ON);
  // The size may have changed meanwhile; everything is painted again in any case.
  display_.sizeMayHaveChanged();
  display_.flush();
}

void Terminal::flush(TextScreen&) {
  if (started_ && !suspended_) display_.flush();
}

// ---------------------------------------------------------------------------------------------
// Input

void Terminal::readInput() {
  char bytes[4096];
  const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
  if (n > 0) {
    decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(n)));
    lastInput_ = SteadyClock::now();
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    // Hung up: nothing will come from there again, and its descriptor would wake every wait.
    if (input_) pump_.removeSource(*input_);
    input_.reset();
  }
}

// One round: wait at most limitMs for anything, take the signals' notes, decode what came.
void Terminal::pumpOnce(int limitMs) {
  pump_.wait(limitMs);
  if (guard_.takeResize()) {
    display_.sizeMayHaveChanged();
    if (started_ && !suspended_) display_.flush();
  }
  decode();
  if (decoder_.holding() && msUntil(lastInput_ + std::chrono::milliseconds(options_.escDelayMs)) == 0) {
    decoder_.expire();
    decode();
  }
  if (wakeBy_ && msUntil(*wakeBy_) == 0) wakeBy_.reset();
}

void Terminal::decode() {
  const bool hidden = display_.tooSmall();
  while (auto event = decoder_.next()) {
    if (event->isMouse) {
      if (mouseOn_ && !hidden) {
        mouse_.apply(event->mouse);
        mouseUnseen_ = true;
      }
    } else if (hidden && event->key != KEY_CTRL_Q) {
      // The screen these keys would act on is not shown.
    } else if (event->fromSequence && printScreenKey_ != 0 && event->key == printScreenKey_) {
      if (!hidden) ++printScreenRequests_;
    } else {
      keys_.push_back(event->key);
    }
  }
}

int Terminal::idleLimitMs() const {
  long limit = InputPump::NO_LIMIT;
  auto within = [&limit](long ms) {
    if (limit < 0 || ms < limit) limit = ms;
  };
  // A lone Esc is delivered when its delay runs out, not at the next key.
  if (decoder_.holding()) within(msUntil(lastInput_ + std::chrono::milliseconds(options_.escDelayMs)));
  // A held button repeats on the scroll bar: its loop must look again every tick.
  if (mouseOn_ && mouse_.buttons() != 0) within(options_.heldButtonRepeatMs);
  if (wakeBy_) within(msUntil(*wakeBy_));
  return static_cast<int>(limit);
}

void Terminal::wakeWithin(std::uint32_t milliseconds) {
  const auto when = SteadyClock::now() + std::chrono::milliseconds(milliseconds);
  if (!wakeBy_ || when < *wakeBy_) wakeBy_ = when;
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
    if (guard_.takeBreak()) {
      if (breakHandler_) {
        breakHandler_();
        continue;
      }
      key = CTRL_C;
      return true;
    }
    if (keys_.empty()) return false;
    key = keys_.front();
    keys_.pop_front();
    if (key == CTRL_C && breakHandler_) {
      breakHandler_();
      continue;
    }
    return true;
  }
}

std::uint8_t Terminal::getKey() {
  flush(screen_);
  mousePollsWithoutKey_ = 0;
  // A wake that is due now (wakeWithin(0), a poll between steps of work) is spent by the first
  // round; the caller asked not to wait, so the second round must not either.
  const bool wakeDue = wakeBy_ && msUntil(*wakeBy_) == 0;
  pumpOnce(0);
  std::uint8_t key = 0;
  if (takeKey(key)) return key;
  // Mouse reports came since the caller last heard 0: it looks at the mouse first.
  if (!std::exchange(mouseUnseen_, false) && !wakeDue) {
    pumpOnce(idleLimitMs());
    mouseUnseen_ = false;
    if (takeKey(key)) return key;
  }
  return 0;
}

bool Terminal::keyWaiting() {
  flush(screen_);
  mousePollsWithoutKey_ = 0;
  pumpOnce(0);
  return !keys_.empty() || guard_.breakPending();
}

// ---------------------------------------------------------------------------------------------
// Mouse and speaker

int Terminal::reset() {
  if (!text_.mouseReports() || !started_) return 0;
  if (!mouseOn_) {
    mouseOn_ = true;
    if (!suspended_) writeRaw(MOUSE_ON);
  }
  mouse_.reset();
  return 2;
}

void Terminal::mousePoll() {
  flush(screen_);
  pumpOnce(0);
  if (++mousePollsWithoutKey_ >= MOUSE_POLLS_BEFORE_WAIT) {
    mousePollsWithoutKey_ = 0;
    pumpOnce(idleLimitMs());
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
  const auto now = SteadyClock::now();
  if (lastBell_ != SteadyClock::time_point{} &&
      now - lastBell_ < std::chrono::milliseconds(options_.bellIntervalMs))
    return;
  lastBell_ = now;
  text_.bell();
}

void Terminal::writeRaw(std::string_view bytes) {
  // Curses buffers in stdout: what it has not sent yet goes first.
  std::fflush(stdout);
  writeAllToStdout(std::string(bytes));
}

}  // namespace tv
