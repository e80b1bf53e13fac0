#include "tests/support/test_console.h"

#include <cstdio>
#include <cstdlib>

namespace tv {

void TestKeyboard::pushText(std::string_view utf8) { pushCp437(fromUtf8(utf8)); }

void TestKeyboard::pushCp437(Cp437View text) {
  for (std::size_t i = 0; i < text.size(); ++i) keys_.push_back(byteAt(text, i));
}

void TestKeyboard::idle() {
  ++idlePolls_;
  if (idleLimit_ != 0 && idlePolls_ > idleLimit_) {
    std::fprintf(stderr,
                 "TestKeyboard: %llu polls without a key: the program waits for input the test "
                 "never gives\n",
                 static_cast<unsigned long long>(idlePolls_));
    std::abort();
  }
  if (idleClock_ != nullptr) idleClock_->advanceMs(idleMs_);
  if (idleHook_) idleHook_();
}

std::uint8_t TestKeyboard::getKey() {
  if (keys_.empty()) idle();
  if (keys_.empty()) return 0;
  idlePolls_ = 0;
  const std::uint8_t key = keys_.front();
  keys_.pop_front();
  return key;
}

bool TestKeyboard::keyWaiting() {
  if (keys_.empty()) idle();
  return !keys_.empty();
}

void TestMouse::moveTo(int column, int row) {
  status_.x = (column - 1) * 8;
  status_.y = (row - 1) * 8;
}

void TestMouse::press(int button, int column, int row) {
  if (button != 0 && button != 1) return;
  moveTo(column, row);
  status_.buttons = static_cast<std::uint8_t>(status_.buttons | (1u << button));
  MousePressInfo& presses = presses_[button];
  presses.count++;
  presses.x = status_.x;
  presses.y = status_.y;
}

void TestMouse::release(int button) {
  if (button != 0 && button != 1) return;
  status_.buttons = static_cast<std::uint8_t>(status_.buttons & ~(1u << button));
}

int TestMouse::reset() {
  ++resets_;
  if (buttons_ == 0) return 0;
  pointer_ = -1;
  presses_[0] = presses_[1] = MousePressInfo{};
  status_.buttons = 0;
  return buttons_;
}

void TestMouse::show() {
  if (buttons_ != 0 && pointer_ < 0) ++pointer_;
}

void TestMouse::hide() {
  if (buttons_ != 0) --pointer_;
}

MouseStatus TestMouse::status() { return buttons_ == 0 ? MouseStatus{} : status_; }

MousePressInfo TestMouse::pressInfo(int button) {
  if (buttons_ == 0 || (button != 0 && button != 1)) return {};
  const MousePressInfo taken = presses_[button];
  presses_[button].count = 0;
  return taken;
}

void ScreenTextOutput::clearScreen() {
  screen_.clear(0x07);
  screen_.setCursor(1, 1);
}

void ScreenTextOutput::write(Cp437View text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint8_t ch = byteAt(text, i);
    if (ch == '\r') {
      screen_.setCursor(1, screen_.cursorRow());
      continue;
    }
    if (ch == '\n') {
      if (screen_.cursorRow() == SCREEN_ROWS) scroll();
      else screen_.setCursor(screen_.cursorColumn(), screen_.cursorRow() + 1);
      continue;
    }
    int column = screen_.cursorColumn();
    int row = screen_.cursorRow();
    screen_.put(column, row, ch, 0x07);
    if (++column > SCREEN_COLUMNS) {
      column = 1;
      if (row == SCREEN_ROWS) scroll();
      else ++row;
    }
    screen_.setCursor(column, row);
  }
}

void ScreenTextOutput::lineBreak() { write("\r\n"); }

void ScreenTextOutput::scroll() {
  for (int row = 1; row < SCREEN_ROWS; ++row)
    for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
      const Cell below = screen_.at(column, row + 1);
      screen_.put(column, row, below.ch, below.attr);
    }
  for (int column = 1; column <= SCREEN_COLUMNS; ++column) screen_.put(column, SCREEN_ROWS, ' ', 0x07);
  screen_.setCursor(screen_.cursorColumn(), SCREEN_ROWS);
}

Cp437String screenRowCp437(const TextScreen& screen, int row) {
  Cp437String text;
  for (int column = 1; column <= SCREEN_COLUMNS; ++column)
    text.push_back(static_cast<char>(screen.at(column, row).ch));
  return text;
}

std::string screenTextAt(const TextScreen& screen, int column, int row, int length) {
  Cp437String text;
  for (int c = column; c < column + length && c <= SCREEN_COLUMNS; ++c) {
    const std::uint8_t ch = screen.at(c, row).ch;
    text.push_back(static_cast<char>(ch == 0 ? ' ' : ch));  // a NUL cell shows as a blank
  }
  return toUtf8(text);
}

std::string screenRowText(const TextScreen& screen, int row) {
  std::string text = screenTextAt(screen, 1, row, SCREEN_COLUMNS);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string screenText(const TextScreen& screen) {
  std::string text;
  for (int row = 1; row <= SCREEN_ROWS; ++row) text += screenRowText(screen, row) + "\n";
  return text;
}

bool screenContains(const TextScreen& screen, std::string_view utf8) {
  for (int row = 1; row <= SCREEN_ROWS; ++row)
    if (screenTextAt(screen, 1, row, SCREEN_COLUMNS).find(utf8) != std::string::npos) return true;
  return false;
}

}  // namespace tv
