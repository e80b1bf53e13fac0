// The videotex decoder fed byte by byte, read back from its cells: what each control code,
// character set and sequence leaves in the window, and where the cursor ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reception/videotex_screen.h"

namespace tv {
namespace {

// The cast keeps bytes from 80h up in the range 128 to 255, where a signed char would be negative.
void feed(VideotexScreen& s, const std::string& bytes) {
  for (char c : bytes) s.showVideotexByte(static_cast<std::uint8_t>(c));
}

// The 40 Minitel columns of a row, as code page 437 bytes.
std::string row(const VideotexScreen& s, int r) {
  // Minitel column x lies in window cell x + 1, so cells 2 to 41 are the page and the blank cell 1
  // is left out.
  std::string out;
  for (int c = 2; c <= 41; ++c) out.push_back(static_cast<char>(s.cell(c, r)));
  return out;
}

// Column x counts from 1, the string from 0. The row is the window's, one more than the number
// given to us(): us(5, 10) is looked up at row 6, column 10.
std::string at(const VideotexScreen& s, int x, int y, std::size_t n) { return row(s, y).substr(x - 1, n); }

// US to Minitel row r (0 status row), column c.
std::string us(int r, int c) { return {'\x1f', static_cast<char>(0x40 + r), static_cast<char>(0x40 + c)}; }

struct Case {
  const char* what;
  std::string bytes;
  int x, y;            // the cursor afterwards
  int showX, showY;    // where to look
  std::string shown;   // code page 437 bytes expected there
};

// Each case gives the bytes, the final cursor and the cells to read. A repeat byte counts from
// 40h, so A followed by 12h 43h adds 3 more, giving four A and column 5. At double width, A and B
// take two cells each, which also ends at column 5.
TEST(VideotexScreen, ControlCodesAndCharacters) {
  // Literals are split where a letter that is a hex digit follows an escape, as in \x4e before AB.
  // The last case states its length of 9 because it begins with 00h, which would otherwise end the
  // string.
  const std::vector<Case> cases = {
      {"US 41h 41h: first page row, first column", "\x1f\x41\x41", 1, 2, 1, 2, " "},
      {"US to row 5 column 10 then text", us(5, 10) + "AB", 12, 6, 10, 6, "AB"},
      {"X 40 of row 10 wraps to row 11", us(9, 40) + "Z", 1, 11, 40, 10, "Z"},
      {"last cell wraps to row 2, no scroll", us(24, 40) + "Z", 1, 2, 40, 25, "Z"},
      {"status row wraps onto itself", us(0, 40) + "S", 1, 1, 40, 1, "S"},
      {"A and REP 43h: four A", "A\x12\x43", 5, 2, 1, 2, "AAAA "},
      {"REP 40h repeats nothing", "A\x12\x40", 2, 2, 1, 2, "A "},
      {"REP before any character repeats blanks", "\x12\x42X", 4, 2, 1, 2, "  X"},
      {"SS2 acute e", "\x19\x42\x65", 2, 2, 1, 2, "\x82"},
      {"SS2 acute x writes nothing", "\x19\x42\x78!", 2, 2, 1, 2, "! "},
      {"SS2 other accent writes the letter", "\x19\x44q", 2, 2, 1, 2, "q"},
      {"SS2 cedilla C, diaeresis y, grave u", "\x19\x4b\x43\x19\x48y\x19\x41u", 4, 2, 1, 2, "\x80\x98\x97"},
      {"SS2 signs", "\x19\x23\x19\x30\x19\x3d\x19\x2e\x19\x7a\x19\x55", 7, 2, 1, 2, "\x9c\xf8\xab\x1a\xfe "},
      {"text mode line drawing", "`~{|}", 6, 2, 1, 2, "\xc4\xc4\xb3\xb3\xb3"},
      {"DEL in text mode is a full block", "\x7f", 2, 2, 1, 2, "\xdb"},
      {"mosaic 23h is the upper half, DEL nothing", "\x0e\x23\x7f\x38\x24\x28\x21\x41", 7, 2, 1, 2,
       "\xdf\xdc\xdd\xde \xdb"},
      {"SS2 in mosaic writes a blank for its byte", "\x0e\x19\x42\x65", 3, 2, 1, 2, " \xdb"},
      {"ESC 4Eh: double width, a blank after", "\x1b\x4e" "AB", 5, 2, 1, 2, "A B "},
      {"ESC 4Ch: back to normal size", "\x1b\x4e\x1b\x4c" "AB", 3, 2, 1, 2, "AB"},
      {"mosaic switches double width off", "\x1b\x4e\x0e\x0f" "AB", 3, 2, 1, 2, "AB"},
      {"US switches mosaic and double width off", "\x0e\x1b\x4e" + us(1, 1) + "#", 2, 2, 1, 2, "#"},
      {"ESC with arguments skips them", "\x1b\x3b\x61\x58\x52" "A\x1b\x3a\x69\x43" "B\x1b\x39\x67" "C", 4, 2, 1, 2,
       "ABC"},
      {"ESC colour is ignored", "\x1b\x41" "A\x1b\x54" "B", 3, 2, 1, 2, "AB"},
      {"SEP skips its letter", "\x13\x49" "A", 2, 2, 1, 2, "A"},
      {"BS at column 1 of row 2 goes to row 25", "\x08", 40, 25, 1, 2, " "},
      {"TAB at column 40 of row 25 goes to row 2", us(24, 40) + "\x09", 1, 2, 1, 2, " "},
      {"LF from row 25 and VT from row 2 wrap", us(24, 3) + "\x0a", 3, 2, 1, 2, " "},
      {"VT from row 2", "\x0b", 1, 25, 1, 2, " "},
      {"CR", "AB\x0d" "C", 2, 2, 1, 2, "CB"},
      {"RS homes and leaves mosaic", us(10, 10) + "\x0e\x1e" "#", 2, 2, 1, 2, "#"},
      {"CAN clears to the end of the row", "ABCDEF\x0d\x09\x09\x18", 3, 2, 1, 2, "AB    "},
      {"other controls do nothing", std::string("\x00\x01\x10\x11\x14\x1a\x1c\x80\xff", 9) + "A", 2, 2, 1, 2, "A"},
  };
  for (const auto& c : cases) {
    // A new screen for each case, so that mosaic, double width or an unfinished sequence cannot
    // leak into the next.
    VideotexScreen s;
    feed(s, c.bytes);
    EXPECT_EQ(s.cursorColumn(), c.x) << c.what;
    EXPECT_EQ(s.cursorRow(), c.y) << c.what;
    // Compares as many cells as the expected text has, so trailing blanks count: the fifth cell of
    // "AAAA " shows that the repeat stopped in time.
    EXPECT_EQ(at(s, c.showX, c.showY, c.shown.size()), c.shown) << c.what;
  }
}

// A refused position must leave the cursor at column 7, row 5. Codes count from 40h and rows shift
// by one: 59h is 25, so window row 26, and 69h is column 41, both one past the edge.
TEST(VideotexScreen, PositionsOutsideTheWindowAreIgnored) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"US to column 0", "\x1f\x45\x40"},
      {"US to column 41", "\x1f\x45\x69"},
      {"US to row 26", "\x1f\x59\x41"},
      {"US to row 63", "\x1f\x7e\x41"},
      {"US digit form beyond the window", "\x1f\x2f\x2f"},
      {"US digit form before the window", "\x1f\x29\x2a"},
  };
  for (const auto& [what, bytes] : cases) {
    VideotexScreen s;
    feed(s, us(4, 7));
    feed(s, bytes);
    EXPECT_EQ(s.cursorColumn(), 7) << what;
    EXPECT_EQ(s.cursorRow(), 5) << what;
    // Writing an X afterwards shows that the whole sequence was consumed and that the old position
    // is still the one in use.
    feed(s, "X");
    EXPECT_EQ(at(s, 7, 5, 1), "X") << what;
  }
  // BS and VT from the status row have no row above to go to.
  VideotexScreen s;
  feed(s, us(0, 1) + "\x08\x0b");
  EXPECT_EQ(s.cursorColumn(), 1);
  EXPECT_EQ(s.cursorRow(), 1);
}

TEST(VideotexScreen, ACharacterSetDownloadIsSkippedWhole) {
  VideotexScreen s;
  // A download header, a character's patterns, then a position ends it.
  std::string download = "\x1f\x23\x20\x20\x20\x42\x49" "\x1f\x23\x21\x30" "ABCDEFGHIJKLMNOPQRST" "\x30";
  // The downloaded patterns contain plain letters, which would appear on the page if the decoder
  // left the download too early. The position at the end must both end it and take effect, putting
  // OK at row 4, column 5.
  feed(s, "XY" + download + us(3, 5) + "OK");
  EXPECT_EQ(row(s, 2).substr(0, 3), "XY ");
  EXPECT_EQ(at(s, 5, 4, 2), "OK");
  // Looks at the other 23 rows, status row included, for stray characters.
  for (int r = 1; r <= 25; ++r) {
    if (r != 2 && r != 4) {
      EXPECT_EQ(row(s, r), std::string(40, ' ')) << "row " << r;
    }
  }
}

// Feeds a long run of arbitrary bytes and checks the cursor after every one, so a failure stops at
// the byte that caused it. The seed is fixed and the run can be repeated exactly.
TEST(VideotexScreen, NothingReachesBeyondTheWindowWhateverTheBytes) {
  VideotexScreen s;
  std::uint32_t state = 12345;
  for (int i = 0; i < 200000; ++i) {
    state = state * 1103515245u + 12345u;
    // Uses bits 16 to 23, because the low bits of such a generator repeat after a short period.
    s.showVideotexByte(static_cast<std::uint8_t>(state >> 16));
    ASSERT_GE(s.cursorColumn(), 1);
    ASSERT_LE(s.cursorColumn(), 40);
    ASSERT_GE(s.cursorRow(), 1);
    ASSERT_LE(s.cursorRow(), 25);
  }
  // The cells around the page must still be as drawn at the opening: blanks, and the separator B3h
  // in column 44.
  for (int r = 1; r <= 25; ++r) {
    EXPECT_EQ(s.cell(1, r), ' ');
    EXPECT_EQ(s.cell(42, r), ' ');
    EXPECT_EQ(s.cell(43, r), ' ');
    EXPECT_EQ(s.cell(44, r), 0xB3);
    EXPECT_EQ(s.cell(45, r), ' ');
  }
}

TEST(VideotexScreen, OpenClearAndCloseOwnColumnsOneToFortyFive) {
  VideotexScreen s;
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(s.cell(44, r), 0xB3);
  feed(s, us(5, 12) + "\x0e" "HELLO");
  // Takes the rows changed so far, so that the next call reports those of the clear.
  s.takeChangedRows();
  // HELLO moved the cursor from column 12 to 17. The clear goes to row 2 but keeps the column, so
  // A lands at 17 and leaves the cursor at 18.
  feed(s, "\x0c" "A");
  // One bit for each of the 25 rows, all set: a clear marks even the rows that were blank already.
  EXPECT_EQ(s.takeChangedRows(), (1u << 25) - 1);
  EXPECT_EQ(s.cursorRow(), 2);
  EXPECT_EQ(s.cursorColumn(), 18) << "the column is kept";
  EXPECT_EQ(at(s, 17, 2, 1), "A") << "mosaic is off";
  EXPECT_EQ(row(s, 6), std::string(40, ' '));
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(s.cell(44, r), 0xB3) << "the separator is redrawn";
  // Closing blanks all 45 columns, the separator included, where a clear draws it again.
  s.closeVideotexWindow();
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 45; ++c) ASSERT_EQ(s.cell(c, r), ' ');
}

TEST(VideotexScreen, BellSoundsTheTone) {
  // Declared before the screen, whose callback refers to it, so it is destroyed after it.
  std::vector<std::pair<int, int>> tones;
  VideotexScreen s([&](int hz, int ms) { tones.emplace_back(hz, ms); });
  feed(s, "\x07");
  ASSERT_EQ(tones.size(), 1u);
  EXPECT_EQ(tones[0], std::make_pair(880, 100));
  // The bell is a control code and takes no cell, so the cursor stays in place.
  EXPECT_EQ(s.cursorColumn(), 1);
}

}  // namespace
}  // namespace tv
