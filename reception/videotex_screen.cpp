/*
 * Decodes a videotex byte stream into a grid of code page 437 cells and records which rows
 * changed. showVideotexByte is the entry: it first drops bytes owed to skip_, then lets state_
 * decide whether the byte continues a sequence or goes to normalByte. Glyphs from the various
 * paths end in putVideotexChar, which writes at the cursor and advances it. Sequences may be split
 * across calls, since the position within them lives in state_, skip_, usFirst_ and accent_.
 */
#include "reception/videotex_screen.h"

#include <algorithm>
#include <utility>

namespace tv {

namespace {

constexpr std::uint8_t BAR = 0xB3, FULL = 0xDB, UPPER = 0xDF, LOWER = 0xDC, LEFT = 0xDD, RIGHT = 0xDE,
                       HORIZONTAL = 0xC4;

// A mosaic byte holds a grid two dots wide and three high, which is approximated by the half
// blocks of code page 437. Bits 01h, 04h and 10h are the left column, so 35h becomes LEFT; 02h,
// 08h and 40h are the right one, so 6Ah becomes RIGHT. A single dot in a corner, such as 21h,
// comes out blank.
std::uint8_t mosaicBlock(std::uint8_t b) {
  switch (b) {
    case 0x20: case 0x21: case 0x22: case 0x30: case 0x32: case 0x60: case 0x61:
      return ' ';
    case 0x23: case 0x26: case 0x27: case 0x29: case 0x2B: case 0x2C: case 0x2D: case 0x2E: case 0x2F:
      return UPPER;
    case 0x38: case 0x3C: case 0x64: case 0x6C: case 0x70: case 0x74: case 0x78: case 0x7C:
      return LOWER;
    case 0x24: case 0x25: case 0x31: case 0x34: case 0x35:
      return LEFT;
    case 0x28: case 0x2A: case 0x62: case 0x68: case 0x6A:
      return RIGHT;
    default:
      return FULL;
  }
}

struct Accent {
  std::uint8_t accent;
  char letter;
  std::uint8_t cp437;
};

// Keyed by the accent byte and the plain letter: 42h followed by 'e' gives 82h, the code page 437
// é.
constexpr Accent ACCENTS[] = {
    {0x41, 'a', 0x85}, {0x41, 'e', 0x8A}, {0x41, 'i', 0x8D}, {0x41, 'o', 0x95}, {0x41, 'u', 0x97},
    {0x42, 'a', 0xA0}, {0x42, 'e', 0x82}, {0x42, 'i', 0xA1}, {0x42, 'o', 0xA2}, {0x42, 'u', 0xA3},
    {0x42, 'E', 0x90}, {0x43, 'a', 0x83}, {0x43, 'e', 0x88}, {0x43, 'i', 0x8C}, {0x43, 'o', 0x93},
    {0x43, 'u', 0x96}, {0x48, 'a', 0x84}, {0x48, 'e', 0x89}, {0x48, 'i', 0x8B}, {0x48, 'o', 0x94},
    {0x48, 'u', 0x81}, {0x48, 'A', 0x8E}, {0x48, 'O', 0x99}, {0x48, 'U', 0x9A}, {0x48, 'y', 0x98},
    {0x4B, 'C', 0x80}, {0x4B, 'c', 0x87},
};

bool combiningAccent(std::uint8_t a) { return a == 0x41 || a == 0x42 || a == 0x43 || a == 0x48 || a == 0x4B; }

}  // namespace

void VideotexScreen::write(int x, int y, std::uint8_t c) {
  // Positions outside the window are dropped here, which also keeps the index and the row bit in
  // range.
  if (x < 1 || x > VIDEOTEX_COLUMNS || y < 1 || y > VIDEOTEX_ROWS) return;
  cells_[static_cast<std::size_t>(y - 1)][static_cast<std::size_t>(x)] = c;  // PC column x + 1
  changedRows_ |= 1u << (y - 1);
}

std::uint8_t VideotexScreen::cell(int pcColumn, int row) const {
  if (pcColumn < 1 || pcColumn > VIDEOTEX_PC_COLUMNS || row < 1 || row > VIDEOTEX_ROWS) return ' ';
  return cells_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(pcColumn - 1)];
}

void VideotexScreen::clearWindow() {
  for (auto& row : cells_) {
    row.fill(' ');
    // The bar stands outside the 40 Minitel columns, so write cannot reach it and it has to be
    // redrawn with every clear.
    row[VIDEOTEX_SEPARATOR_COLUMN - 1] = BAR;
  }
  changedRows_ = (1u << VIDEOTEX_ROWS) - 1;
}

// Ends any half-received sequence as well as clearing the page. accent_ and usFirst_ need no
// reset, because they are set on the way into the states that read them.
void VideotexScreen::openVideotexWindow() {
  clearWindow();
  x_ = 1;
  y_ = 2;
  state_ = State::NORMAL;
  skip_ = 0;
  last_ = ' ';
  mosaic_ = false;
  doubleWidth_ = false;
}

void VideotexScreen::closeVideotexWindow() {
  for (auto& row : cells_) row.fill(' ');
  changedRows_ = (1u << VIDEOTEX_ROWS) - 1;
}

// startRow is the row where the character began. A double-width pair passes the same value twice,
// so both halves follow the same wrapping rule.
void VideotexScreen::advance(int startRow) {
  if (++x_ <= VIDEOTEX_COLUMNS) return;
  x_ = 1;
  // The status row wraps onto itself; the page wraps from its last row to its first.
  if (startRow == 1) return;
  if (++y_ > VIDEOTEX_ROWS) y_ = 1;
  if (y_ == 1) y_ = 2;
}

void VideotexScreen::putVideotexChar(std::uint8_t c) {
  // The glyph is remembered after translation, so a repetition draws the same cell again even if
  // the mosaic mode has changed since.
  last_ = c;
  if (x_ == VIDEOTEX_COLUMNS && y_ == VIDEOTEX_ROWS) {
    // The last cell: written without scrolling; a double-width blank would fall outside.
    write(x_, y_, c);
    x_ = 1;
    y_ = 2;
    return;
  }
  int startRow = y_;
  write(x_, y_, c);
  advance(startRow);
  // The second half is a blank in the next cell. From column 40 of row 5 it lands in column 1 of
  // row 6.
  if (doubleWidth_) {
    write(x_, y_, ' ');
    advance(startRow);
  }
}

void VideotexScreen::character(std::uint8_t b) {
  if (mosaic_) {
    putVideotexChar(mosaicBlock(b));
    return;
  }
  if (b == 0x60 || b == 0x7E) b = HORIZONTAL;
  else if (b == 0x7B || b == 0x7C || b == 0x7D) b = BAR;
  putVideotexChar(b);
}

void VideotexScreen::showVideotexByte(std::uint8_t b) {
  // Tested before the state, so a parameter byte that looks like a control code, even 1Bh, is
  // swallowed.
  if (skip_ > 0) {
    --skip_;
    return;
  }
  switch (state_) {
    case State::NORMAL:
      normalByte(b);
      return;
    case State::AFTER_ESC:
      state_ = State::NORMAL;
      switch (b) {
        case 0x35: case 0x36: case 0x37: case 0x39: skip_ = 1; break;
        case 0x3B: skip_ = 3; break;
        case 0x23: case 0x5B: case 0x3A: skip_ = 2; break;
        // 4Dh, double height, is drawn at normal width because heights are not rendered; 4Fh,
        // double size, keeps its double width.
        case 0x4C: case 0x4D: doubleWidth_ = false; break;
        case 0x4E: case 0x4F: doubleWidth_ = true; break;
        default: break;  // colours and attributes are not rendered
      }
      return;
    case State::AFTER_REP:
      state_ = State::NORMAL;
      // The count is the byte less 40h: 45h repeats the last glyph five times, and 40h or below
      // repeats nothing. In double width each repeat fills two cells.
      for (int n = b - 0x40; n > 0; --n) putVideotexChar(last_);
      return;
    case State::AFTER_SS2:
      afterSs2(b);
      return;
    case State::US_FIRST:
      if (b == 0x23) {
        state_ = State::DOWNLOAD;
        return;
      }
      usFirst_ = b;
      state_ = State::US_SECOND;
      return;
    case State::US_SECOND: {
      // For US 41h 41h, y = 41h - 3Fh = 2 and x = 41h - 40h = 1, the top left of the page, while a
      // first byte of 40h reaches the status row. The cursor moves if both values fit the window;
      // otherwise it stays put.
      state_ = State::NORMAL;
      int x = x_, y = y_;
      if (usFirst_ > 0x3F) y = usFirst_ - 0x3F; else x = usFirst_ - 0x30;
      if (b > 0x3F) x = b - 0x40; else y = b - 0x2F;
      if (x >= 1 && x <= VIDEOTEX_COLUMNS && y >= 1 && y <= VIDEOTEX_ROWS) {
        x_ = x;
        y_ = y;
      }
      return;
    }
    case State::ACCENT:
      state_ = State::NORMAL;
      accented(b);
      return;
    case State::DOWNLOAD:
      // The pattern bytes of a download are all printable; the first control after them
      // (usually US and a position) ends it and counts as itself.
      if (b < 0x20) {
        state_ = State::NORMAL;
        normalByte(b);
      }
      return;
  }
}

void VideotexScreen::normalByte(std::uint8_t b) {
  switch (b) {
    case 0x07:
      if (tone_) tone_(880, 100);
      return;
    case 0x08:
      // Backspace in column 1 goes to column 40 of the row above, and row 2 wraps to row 25, so
      // the page never backs into the status row.
      if (x_ > 1) {
        --x_;
      } else if (y_ > 1) {
        x_ = VIDEOTEX_COLUMNS;
        y_ = y_ == 2 ? VIDEOTEX_ROWS : y_ - 1;
      }
      return;
    case 0x09:
      if (x_ < VIDEOTEX_COLUMNS) {
        ++x_;
      } else {
        x_ = 1;
        y_ = y_ == VIDEOTEX_ROWS ? 2 : y_ + 1;
      }
      return;
    case 0x0A:
      // From the status row this goes down to row 2, which is how a line feed leaves it.
      y_ = y_ == VIDEOTEX_ROWS ? 2 : y_ + 1;
      return;
    case 0x0B:
      if (y_ > 1) y_ = y_ == 2 ? VIDEOTEX_ROWS : y_ - 1;
      return;
    case 0x0C:
      // The column is kept: only the page and the mode are reset.
      clearWindow();
      y_ = 2;
      mosaic_ = false;
      return;
    case 0x0D:
      x_ = 1;
      return;
    case 0x0E:
      mosaic_ = true;
      doubleWidth_ = false;
      return;
    case 0x0F:
      mosaic_ = false;
      return;
    case 0x12:
      state_ = State::AFTER_REP;
      return;
    case 0x13:
      skip_ = 1;
      return;
    case 0x16: case 0x19: case 0x1D:
      state_ = State::AFTER_SS2;
      return;
    case 0x18:
      // Erases from the cursor to the end of the row through write, so the cursor does not move.
      for (int x = x_; x <= VIDEOTEX_COLUMNS; ++x) write(x, y_, ' ');
      return;
    case 0x1B:
      state_ = State::AFTER_ESC;
      return;
    case 0x1E:
      x_ = 1;
      y_ = 2;
      mosaic_ = false;
      return;
    case 0x1F:
      mosaic_ = false;
      doubleWidth_ = false;
      state_ = State::US_FIRST;
      return;
    case 0x7F:
      if (!mosaic_) putVideotexChar(FULL);
      return;
    default:
      if (b >= 0x20 && b <= 0x7E) character(b);
      return;
  }
}

void VideotexScreen::afterSs2(std::uint8_t b) {
  // Set first, so that the accent branch below can replace it with ACCENT while the other paths
  // are already back to normal.
  state_ = State::NORMAL;
  if (mosaic_) {
    putVideotexChar(' ');
    return;
  }
  switch (b) {
    case 0x23: putVideotexChar(0x9C); return;
    case 0x24: putVideotexChar('$'); return;
    case 0x26: putVideotexChar('#'); return;
    case 0x2C: putVideotexChar(0x1B); return;
    case 0x2D: putVideotexChar(0x18); return;
    case 0x2E: putVideotexChar(0x1A); return;
    case 0x2F: putVideotexChar(0x19); return;
    case 0x30: putVideotexChar(0xF8); return;
    case 0x31: putVideotexChar(0xF1); return;
    case 0x38: putVideotexChar(0xF6); return;
    case 0x3C: putVideotexChar(0xAC); return;
    case 0x3D: putVideotexChar(0xAB); return;
    case 0x3E: case 0x6A: case 0x7A: putVideotexChar(0xFE); return;
    default:
      break;
  }
  if (b >= 0x40 && b <= 0x4F) {
    accent_ = b;
    state_ = State::ACCENT;
    return;
  }
  putVideotexChar(' ');
}

void VideotexScreen::accented(std::uint8_t letter) {
  // A control code after an accent is obeyed; the accent is dropped.
  if (letter < 0x20 || letter > 0x7E) {
    normalByte(letter);
    return;
  }
  // Accent bytes outside the five combining ones are ignored and the letter is drawn plain.
  if (!combiningAccent(accent_)) {
    putVideotexChar(letter);
    return;
  }
  auto it = std::find_if(std::begin(ACCENTS), std::end(ACCENTS), [&](const Accent& a) {
    return a.accent == accent_ && static_cast<std::uint8_t>(a.letter) == letter;
  });
  if (it != std::end(ACCENTS)) putVideotexChar(it->cp437);
}

}  // namespace tv
