#pragma once
// Turns the bytes a terminal sends into PC key codes and mouse reports. Pure: the terminal
// backend feeds it what read() gave and asks for events; tests feed it tables of bytes.
//
// A byte string that may still grow into an escape sequence (a lone Esc, "Esc [", half a
// UTF-8 character) is held back until more bytes come or the owner calls expire() after the
// Esc delay, which then takes the held bytes literally (Esc alone is the Esc key).
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/key_codes.h"

namespace tv {

enum class MouseAction : std::uint8_t { PRESS, RELEASE, MOTION, WHEEL };

// One report from the terminal; column and row are 1-based terminal cells.
struct MouseReport {
  MouseAction action = MouseAction::PRESS;
  int button = 0;  // 0 left, 1 middle, 2 right, -1 none (motion without a button)
  int column = 1;
  int row = 1;
  bool operator==(const MouseReport&) const = default;
};

struct InputEvent {
  bool isMouse = false;
  std::uint8_t key = 0;  // when !isMouse: the PC key code, never 0
  // The key came as an escape sequence (a function or cursor key, Alt-letter), not as a
  // typed character: F12 and "å" share code 134, but only one of them is a key of the terminal.
  bool fromSequence = false;
  MouseReport mouse{};
  bool operator==(const InputEvent&) const = default;
};

class KeyDecoder {
 public:
  void feed(std::string_view bytes);
  // The next complete event, or nothing when the bytes so far need more to be decided.
  std::optional<InputEvent> next();
  // Bytes are held back waiting for the rest of a sequence.
  bool holding() const { return !buffer_.empty(); }
  // The Esc delay ran out: what is held is taken as typed.
  void expire() { literal_ = buffer_.size(); }

 private:
  enum class Parse : std::uint8_t { EVENT, SKIP, NEED_MORE };
  Parse parseOne(std::size_t& used, InputEvent& event) const;
  Parse parseEscape(std::size_t& used, InputEvent& event) const;
  Parse parseCsi(std::size_t& used, InputEvent& event) const;
  Parse parseSs3(std::size_t& used, InputEvent& event) const;
  Parse parseUtf8(std::size_t& used, InputEvent& event) const;
  bool literal() const { return literal_ > 0; }

  std::string buffer_;
  std::size_t literal_ = 0;  // leading bytes of buffer_ to take without waiting
};

// The mouse driver's view of the reports: position in virtual pixels, buttons held, and
// per button the presses since the last query with the position of the last one.
class MouseTracker {
 public:
  void apply(const MouseReport& report);
  int x() const { return x_; }
  int y() const { return y_; }
  std::uint8_t buttons() const { return buttons_; }  // bit 0 left, bit 1 right
  struct Presses {
    int count = 0;
    int x = 0;
    int y = 0;
  };
  // Takes the presses of button 0 (left) or 1 (right) since the last call.
  Presses takePresses(int button);
  void reset();

 private:
  int x_ = 0;
  int y_ = 0;
  std::uint8_t buttons_ = 0;
  Presses presses_[2]{};
};

}  // namespace tv
