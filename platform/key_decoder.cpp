#include "platform/key_decoder.h"

#include <array>
#include <vector>

#include "platform/cp437.h"

namespace tv {
namespace {

// Scan codes of Alt-A .. Alt-Z and Alt-0 .. Alt-9 on the PC keyboard.
constexpr std::array<std::uint8_t, 26> ALT_LETTER_SCAN = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

InputEvent keyEvent(std::uint8_t key) {
  InputEvent event;
  event.key = key;
  return event;
}

// A key typed after Esc within the delay: the terminal's way of sending Alt.
std::optional<std::uint8_t> altKey(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(0x80 | ALT_LETTER_SCAN[static_cast<std::size_t>(c - 'a')]);
  if (c >= 'A' && c <= 'Z') return static_cast<std::uint8_t>(0x80 | ALT_LETTER_SCAN[static_cast<std::size_t>(c - 'A')]);
  if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(0x80 | (0x78 + (c - '1')));
  if (c == '0') return static_cast<std::uint8_t>(0x80 | 0x81);
  return std::nullopt;
}

// The xterm modifier parameter (1 + shift 1, alt 2, ctrl 4).
struct Modifiers {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
};
Modifiers modifiersOf(int parameter) {
  Modifiers m;
  if (parameter < 2) return m;
  const int bits = parameter - 1;
  m.shift = (bits & 1) != 0;
  m.alt = (bits & 2) != 0;
  m.ctrl = (bits & 4) != 0;
  return m;
}

// Function key n (1-10) with its modifiers as the PC numbers them; F11/F12 keep their own.
std::uint8_t functionKey(int n, Modifiers m) {
  if (n == 11) return KEY_F11;
  if (n == 12) return KEY_F12;
  const int offset = n - 1;
  if (m.alt) return static_cast<std::uint8_t>(KEY_ALT_F1 + offset);
  if (m.ctrl) return static_cast<std::uint8_t>(KEY_CTRL_F1 + offset);
  if (m.shift) return static_cast<std::uint8_t>(KEY_SHIFT_F1 + offset);
  return static_cast<std::uint8_t>(KEY_F1 + offset);
}

// Cursor-block keys; Ctrl gives the PC's Ctrl variants where it has them.
std::optional<std::uint8_t> cursorKey(char final, Modifiers m) {
  switch (final) {
    case 'A': return KEY_UP;
    case 'B': return KEY_DOWN;
    case 'C': return m.ctrl ? KEY_CTRL_RIGHT : KEY_RIGHT;
    case 'D': return m.ctrl ? KEY_CTRL_LEFT : KEY_LEFT;
    case 'H': return m.ctrl ? KEY_CTRL_HOME : KEY_HOME;
    case 'F': return m.ctrl ? KEY_CTRL_END : KEY_END;
    case 'P': return functionKey(1, m);
    case 'Q': return functionKey(2, m);
    case 'R': return functionKey(3, m);
    case 'S': return functionKey(4, m);
    default: return std::nullopt;
  }
}

// "CSI n ~" keys (vt220 numbering, also rxvt's $ ^ @ finals for modified keys).
std::optional<std::uint8_t> tildeKey(int n, Modifiers m) {
  switch (n) {
    case 1: case 7: return m.ctrl ? KEY_CTRL_HOME : KEY_HOME;
    case 2: return KEY_INS;
    case 3: return KEY_DEL;
    case 4: case 8: return m.ctrl ? KEY_CTRL_END : KEY_END;
    case 5: return m.ctrl ? KEY_CTRL_PGUP : KEY_PGUP;
    case 6: return m.ctrl ? KEY_CTRL_PGDN : KEY_PGDN;
    case 11: case 12: case 13: case 14: case 15: return functionKey(n - 10, m);
    case 17: case 18: case 19: case 20: case 21: return functionKey(n - 11, m);
    case 23: case 24: return functionKey(n - 12, m);
    default: return std::nullopt;
  }
}

std::vector<int> parameters(std::string_view text) {
  std::vector<int> values;
  int value = -1;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      if (value > 100000) value = 100000;
    } else if (c == ';' || c == ':') {
      values.push_back(value);
      value = -1;
    }
  }
  values.push_back(value);
  return values;
}

int parameterOr(const std::vector<int>& values, std::size_t index, int fallback) {
  return index < values.size() && values[index] >= 0 ? values[index] : fallback;
}

// Button byte of a mouse report (SGR and X10 share the bit layout).
std::optional<MouseReport> mouseReport(int code, int column, int row, bool released) {
  MouseReport report;
  report.column = column;
  report.row = row;
  const int low = code & 3;
  if ((code & 64) != 0) {
    report.action = MouseAction::WHEEL;
    report.button = low;
    return report;
  }
  if ((code & 32) != 0) {
    report.action = MouseAction::MOTION;
    report.button = low == 3 ? -1 : low;
    return report;
  }
  if (low == 3) {  // X10 release: which button is not said
    report.action = MouseAction::RELEASE;
    report.button = -1;
    return report;
  }
  report.action = released ? MouseAction::RELEASE : MouseAction::PRESS;
  report.button = low;
  return report;
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes) { buffer_.append(bytes); }

std::optional<InputEvent> KeyDecoder::next() {
  while (!buffer_.empty()) {
    std::size_t used = 0;
    InputEvent event;
    const Parse result = parseOne(used, event);
    if (result == Parse::NEED_MORE) return std::nullopt;
    buffer_.erase(0, used);
    literal_ = literal_ > used ? literal_ - used : 0;
    if (result == Parse::EVENT) return event;
  }
  return std::nullopt;
}

KeyDecoder::Parse KeyDecoder::parseOne(std::size_t& used, InputEvent& event) const {
  const auto byte = static_cast<std::uint8_t>(buffer_[0]);
  used = 1;
  if (byte == 0x1B) {
    const Parse result = parseEscape(used, event);
    if (result == Parse::EVENT && !event.isMouse && used > 1) event.fromSequence = true;
    return result;
  }
  if (byte >= 0x80) return parseUtf8(used, event);
  switch (byte) {
    case 0x00: return Parse::SKIP;  // Ctrl-Space: no PC key code (0 means "no key")
    case 0x7F: event = keyEvent(KEY_BACKSPACE); return Parse::EVENT;
    default: event = keyEvent(byte); return Parse::EVENT;  // Enter is CR; Ctrl-letters 1-26
  }
}

KeyDecoder::Parse KeyDecoder::parseEscape(std::size_t& used, InputEvent& event) const {
  if (buffer_.size() == 1) {
    if (!literal()) return Parse::NEED_MORE;
    event = keyEvent(KEY_ESC);
    return Parse::EVENT;
  }
  const char second = buffer_[1];
  if (second == '[') {
    const Parse result = parseCsi(used, event);
    if (result != Parse::NEED_MORE || !literal()) return result;
  } else if (second == 'O') {
    const Parse result = parseSs3(used, event);
    if (result != Parse::NEED_MORE || !literal()) return result;
    used = 2;  // Esc O given up on: Alt-O
    event = keyEvent(*altKey('O'));
    return Parse::EVENT;
  } else if (auto alt = altKey(second)) {
    used = 2;
    event = keyEvent(*alt);
    return Parse::EVENT;
  }
  // Esc followed by something that starts no sequence (or a sequence given up on): the Esc
  // key, and the rest decoded on its own.
  used = 1;
  event = keyEvent(KEY_ESC);
  return Parse::EVENT;
}

KeyDecoder::Parse KeyDecoder::parseCsi(std::size_t& used, InputEvent& event) const {
  const std::string_view b(buffer_);
  std::size_t i = 2;
  if (i >= b.size()) return Parse::NEED_MORE;
  if (b[i] == '[') {  // Linux console F1-F5: Esc [ [ A .. E
    if (i + 1 >= b.size()) return Parse::NEED_MORE;
    const char c = b[i + 1];
    used = i + 2;
    if (c >= 'A' && c <= 'E') {
      event = keyEvent(functionKey(c - 'A' + 1, {}));
      return Parse::EVENT;
    }
    return Parse::SKIP;
  }
  if (b[i] == 'M') {  // X10 mouse: Esc [ M button column row, each + 32
    if (i + 3 >= b.size()) return Parse::NEED_MORE;
    used = i + 4;
    const int code = static_cast<std::uint8_t>(b[i + 1]) - 32;
    const int column = static_cast<std::uint8_t>(b[i + 2]) - 32;
    const int row = static_cast<std::uint8_t>(b[i + 3]) - 32;
    if (code < 0 || column < 1 || row < 1) return Parse::SKIP;
    auto report = mouseReport(code, column, row, false);
    event.isMouse = true;
    event.mouse = *report;
    return Parse::EVENT;
  }
  const char prefix = (b[i] == '<' || b[i] == '?' || b[i] == '>' || b[i] == '=') ? b[i] : '\0';
  if (prefix != '\0') ++i;
  const std::size_t paramStart = i;
  while (i < b.size()) {
    const auto c = static_cast<std::uint8_t>(b[i]);
    if ((c >= '0' && c <= '9') || c == ';' || c == ':') {
      ++i;
      continue;
    }
    break;
  }
  if (i >= b.size()) return Parse::NEED_MORE;
  const char final = b[i];
  const auto finalByte = static_cast<std::uint8_t>(final);
  // rxvt ends modified keys with $ (shift); anything else outside the final range is not a
  // sequence at all, so the Esc stands alone.
  if (!(finalByte >= 0x40 && finalByte <= 0x7E) && final != '$') {
    used = 1;
    event = keyEvent(KEY_ESC);
    return Parse::EVENT;
  }
  used = i + 1;
  const std::vector<int> p = parameters(b.substr(paramStart, i - paramStart));

  if (prefix == '<') {  // SGR mouse: Esc [ < button ; column ; row M (press) or m (release)
    if (final != 'M' && final != 'm') return Parse::SKIP;
    const int code = parameterOr(p, 0, -1);
    const int column = parameterOr(p, 1, -1);
    const int row = parameterOr(p, 2, -1);
    if (code < 0 || column < 1 || row < 1) return Parse::SKIP;
    event.isMouse = true;
    event.mouse = *mouseReport(code, column, row, final == 'm');
    return Parse::EVENT;
  }
  if (prefix != '\0') return Parse::SKIP;  // terminal answers (DA, DECRQM ...) are no keys

  const Modifiers m = modifiersOf(parameterOr(p, 1, 1));
  std::optional<std::uint8_t> key;
  if (final == 'Z') {
    key = KEY_SHIFT_TAB;
  } else if (final == '~' || final == '$' || final == '^' || final == '@') {
    Modifiers rxvt = m;
    if (final == '$') rxvt.shift = true;
    if (final == '^') rxvt.ctrl = true;
    key = tildeKey(parameterOr(p, 0, 0), rxvt);
  } else {
    key = cursorKey(final, m);
  }
  if (!key) return Parse::SKIP;
  event = keyEvent(*key);
  return Parse::EVENT;
}

KeyDecoder::Parse KeyDecoder::parseSs3(std::size_t& used, InputEvent& event) const {
  const std::string_view b(buffer_);
  std::size_t i = 2;
  while (i < b.size() && b[i] >= '0' && b[i] <= '9') ++i;  // old xterm: Esc O 2 P
  if (i >= b.size()) return Parse::NEED_MORE;
  used = i + 1;
  const char final = b[i];
  const Modifiers m = modifiersOf(i > 2 ? b[i - 1] - '0' : 1);
  if (final == 'M') {  // keypad Enter in application mode
    event = keyEvent(KEY_ENTER);
    return Parse::EVENT;
  }
  auto key = cursorKey(final, m);
  if (!key) return Parse::SKIP;
  event = keyEvent(*key);
  return Parse::EVENT;
}

KeyDecoder::Parse KeyDecoder::parseUtf8(std::size_t& used, InputEvent& event) const {
  const auto lead = static_cast<std::uint8_t>(buffer_[0]);
  std::size_t length = 0;
  char32_t code = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    code = lead & 0x07;
  } else {
    return Parse::SKIP;  // a stray continuation byte or no UTF-8 at all
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (k >= buffer_.size()) return literal() ? Parse::SKIP : Parse::NEED_MORE;
    const auto next = static_cast<std::uint8_t>(buffer_[k]);
    if ((next & 0xC0) != 0x80) return Parse::SKIP;  // drop the lead, decode the rest anew
    code = (code << 6) | (next & 0x3F);
  }
  used = length;
  // Only letters and signs that have a code page 437 form beyond ASCII become keys; a typed
  // glyph that code page 437 shows at 1-31 would otherwise pass for a Ctrl key.
  const int cp = unicodeToCp437(code);
  if (cp < 0x80) return Parse::SKIP;
  event = keyEvent(static_cast<std::uint8_t>(cp));
  return Parse::EVENT;
}

void MouseTracker::apply(const MouseReport& report) {
  x_ = (report.column - 1) * 8;
  y_ = (report.row - 1) * 8;
  // The driver knows the left and right buttons; the middle one is not reported.
  const int index = report.button == 0 ? 0 : report.button == 2 ? 1 : -1;
  switch (report.action) {
    case MouseAction::PRESS:
      if (index < 0) return;
      buttons_ = static_cast<std::uint8_t>(buttons_ | (1u << index));
      presses_[index].count++;
      presses_[index].x = x_;
      presses_[index].y = y_;
      return;
    case MouseAction::RELEASE:
      if (index < 0 && report.button == -1) buttons_ = 0;
      else if (index >= 0) buttons_ = static_cast<std::uint8_t>(buttons_ & ~(1u << index));
      return;
    case MouseAction::MOTION:
    case MouseAction::WHEEL:
      return;
  }
}

MouseTracker::Presses MouseTracker::takePresses(int button) {
  if (button != 0 && button != 1) return {};
  Presses taken = presses_[button];
  presses_[button].count = 0;
  return taken;
}

void MouseTracker::reset() { *this = MouseTracker{}; }

}  // namespace tv
