#pragma once
// The quote pages of the videotex service, turned into received quote lines without being
// shown. The byte stream rebuilds the text of each screen row (the row builder, one state
// machine fed byte by byte); each completed row is searched once for the page date and then
// matched against seven patterns, four layouts of stock rows and three index rows. A
// recognised row becomes one ReceivedLine, at most MAX_RECEIVED_LINES per reception.
//
// Row text: index i holds screen column i - 1, so columns 1 to 40 are indices 2 to 41 and
// index 1 stays blank. The write index never leaves 1..ROW_CAPACITY, whatever the stream says.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "stockfile/dates.h"
#include "stockfile/received_line.h"

namespace tv {

inline constexpr int ROW_CAPACITY = 255;

// One element of a compiled pattern: "=" once, "+" one or more, "*" any one character
// (repeatable), "$" at the row's last character.
struct PatternElement {
  char op = '=';
  Cp437String text;
};
using CompiledPattern = std::vector<PatternElement>;

struct QuotePattern {
  const char* text;
  int nameWidth;
  int latestWidth;     // \J
  int referenceWidth;  // \I
};
inline constexpr int QUOTE_PATTERN_COUNT = 7;
extern const QuotePattern QUOTE_PATTERNS[QUOTE_PATTERN_COUNT];

CompiledPattern compilePattern(Cp437View pattern);

struct QuoteRowMatch {
  bool recognised = false;
  int pattern = 0;  // 1 to 7
  Cp437String name;           // 20 characters
  Cp437String latestText;     // \J: digits, "-" and "." only, or empty
  Cp437String referenceText;  // \I, or for an index row the reference computed from it
};

// Anchored at the row's first character; text after the last element is allowed.
bool matchPattern(const CompiledPattern& pattern, const QuotePattern& widths, Cp437View row,
                  QuoteRowMatch& fields);
// Patterns 1 to 7 in turn, the first that matches; index rows get their name and reference.
QuoteRowMatch matchQuoteRow(Cp437View row);

// The first date "J/M/A" in the row (one or two digits each, padded to "JJ/MM/AA"), or empty.
Cp437String findDateText(Cp437View row);
// The trading day before a page day: the Friday before a Monday, else the day before.
DayNumber tradingDayOf(DayNumber pageDay);

class PageParser {
 public:
  PageParser();

  // A new reception: row, decoder, dates and lines all start again.
  void resetRowBuilder();
  void feedByte(std::uint8_t byte);
  void feed(std::string_view bytes) {
    for (char c : bytes) feedByte(static_cast<std::uint8_t>(c));
  }

  bool cursorShown() const { return cursorShown_; }
  // The session clears it when it sends a function key.
  void clearCursorShown() { cursorShown_ = false; }
  bool serviceEnded() const { return serviceEnded_; }
  void clearServiceEnded() { serviceEnded_ = false; }

  const Cp437String& pageDateText() const { return pageDateText_; }
  const Cp437String& tradingDateText() const { return tradingDateText_; }
  const std::vector<ReceivedLine>& lines() const { return lines_; }
  std::vector<ReceivedLine> takeLines() { return std::move(lines_); }

  // What the reception dialog hears of: the dates when found, every recognised row (it
  // clears the status line then).
  void setDateFound(std::function<void()> found) { dateFound_ = std::move(found); }
  void setRowRecognised(std::function<void()> recognised) { rowRecognised_ = std::move(recognised); }

  // For tests: the row being built and the write index.
  Cp437View rowText() const { return Cp437View(row_).substr(1); }
  int writeIndex() const { return writeIndex_; }

 private:
  void writeChar(char c);
  void plainByte(std::uint8_t byte);
  void completeRow();
  void processRow(Cp437View row);
  char at(int index) const { return row_[static_cast<std::size_t>(index)]; }

  // row_[0] is unused, so that row_[i] is index i.
  Cp437String row_;
  int writeIndex_ = 1;
  std::uint8_t currentRow_ = 0;
  std::uint8_t pendingRow_ = 0;
  int state_ = 0;
  int skip_ = 0;
  bool graphics_ = true;
  bool cursorShown_ = false;
  bool serviceEnded_ = false;
  bool dateKnown_ = false;
  Cp437String pageDateText_;
  Cp437String tradingDateText_;
  std::vector<ReceivedLine> lines_;
  std::function<void()> dateFound_;
  std::function<void()> rowRecognised_;
};

}  // namespace tv
