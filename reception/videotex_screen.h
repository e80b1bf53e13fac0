#pragma once
// The Minitel's videotex stream decoded the way the recording of a minitel command shows it:
// a 40-column window at the left of the PC's 80 x 25 text screen (PC columns 2 to 41 hold
// Minitel columns 1 to 40; row 1 is the Minitel's status row, rows 2 to 25 its page), with a
// separator "│" in PC column 44. Cursor moves, repetition, mosaic blocks, accents and double
// width are rendered; colours, blinking, inverse video and other sizes are not.
//
// The decoder keeps its own cells for PC columns 1 to 45 on rows 1 to 25 (the part of the
// screen it owns) and says which rows changed; a window of the text UI paints them, and
// tickervue-util prints them. Nothing can be written outside the 40 x 25 window: cursor
// moves that would leave it (US to a row or column beyond the window, BS or VT from the
// status row) are ignored, and a character-set download (US 23h ...) is skipped, not drawn.
#include <array>
#include <cstdint>
#include <functional>
#include <utility>

namespace tv {

inline constexpr int VIDEOTEX_COLUMNS = 40;
inline constexpr int VIDEOTEX_ROWS = 25;
// PC columns 1..45 belong to the window while it is open.
inline constexpr int VIDEOTEX_PC_COLUMNS = 45;
inline constexpr int VIDEOTEX_SEPARATOR_COLUMN = 44;

class VideotexScreen {
 public:
  using Tone = std::function<void(int frequencyHz, int durationMs)>;

  explicit VideotexScreen(Tone tone = {}) : tone_(std::move(tone)) { openVideotexWindow(); }

  void openVideotexWindow();
  void showVideotexByte(std::uint8_t byte);
  void closeVideotexWindow();

  // Code page 437 byte at PC column 1..45, row 1..25 (blank elsewhere).
  std::uint8_t cell(int pcColumn, int row) const;
  // Rows changed since the last call, bit r-1 for row r.
  std::uint32_t takeChangedRows() { return std::exchange(changedRows_, 0); }

  // The window cursor: Minitel column 1..40, row 1..25.
  int cursorColumn() const { return x_; }
  int cursorRow() const { return y_; }
  bool mosaic() const { return mosaic_; }
  bool doubleWidth() const { return doubleWidth_; }

 private:
  enum class State : std::uint8_t { NORMAL, AFTER_ESC, AFTER_REP, AFTER_SS2, US_FIRST, US_SECOND, ACCENT, DOWNLOAD };

  void normalByte(std::uint8_t b);
  void character(std::uint8_t b);
  void afterSs2(std::uint8_t b);
  void accented(std::uint8_t letter);
  void putVideotexChar(std::uint8_t c);
  void advance(int startRow);
  void write(int x, int y, std::uint8_t c);
  void clearWindow();

  Tone tone_;
  std::array<std::array<std::uint8_t, VIDEOTEX_PC_COLUMNS>, VIDEOTEX_ROWS> cells_{};
  std::uint32_t changedRows_ = 0;
  State state_ = State::NORMAL;
  int skip_ = 0;
  std::uint8_t accent_ = 0;
  std::uint8_t usFirst_ = 0;
  std::uint8_t last_ = ' ';
  bool mosaic_ = false;
  bool doubleWidth_ = false;
  int x_ = 1;
  int y_ = 2;
};

}  // namespace tv
