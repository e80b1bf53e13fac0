// The row builder, the date search and the pattern matcher of the quote pages.
//
// Flow: feedByte runs the videotex decoder (states 0 to 7); a cursor positioning to another
// row completes the current one, which is searched for the page date until one is found and
// then matched against the seven patterns; a recognised row becomes a ReceivedLine.
#include "reception/page_parser.h"

#include <algorithm>
#include <optional>

#include "stockfile/number_text.h"

namespace tv {

const QuotePattern QUOTE_PATTERNS[QUOTE_PATTERN_COUNT] = {
    {" \\V|..\\J|..\\I|", 18, 7, 7},
    {" .\\J|\\V|", 18, 9, 9},
    {" \\J|\\V|", 13, 8, 8},
    {" {..\\I|\\V|..\\J}", 16, 8, 0},
    {".+CAC 40:\\J(\\I%)", 0, 9, 5},
    {".+DOW JONES\\J(\\I)", 0, 9, 6},
    {".+TOPIX +\\J(\\I)", 0, 9, 6},
};

namespace {

constexpr std::uint8_t ESC = 0x1B, REP = 0x12, US = 0x1F, SEP = 0x13, RS = 0x1E, CAN = 0x18, BS = 0x08,
                       HT = 0x09, LF = 0x0A, CR = 0x0D, FF = 0x0C, CON = 0x11, COFF = 0x14, SO = 0x0E,
                       SI = 0x0F;
constexpr std::size_t MAX_ELEMENTS = 14;
constexpr std::size_t MAX_ELEMENT_TEXT = 10;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "." is any character, a backslash escapes, anything else is itself.
bool matchesMember(char c, char member, bool escaped) { return (!escaped && member == '.') || c == member; }

bool matchesClass(char c, Cp437View text) {
  Cp437View inner = text.substr(1);
  if (!inner.empty() && inner.back() == ']') inner.remove_suffix(1);
  std::size_t i = 0;
  while (i < inner.size()) {
    bool escaped = inner[i] == '\\' && i + 1 < inner.size();
    if (escaped) ++i;
    char first = inner[i++];
    if (i + 1 < inner.size() && inner[i] == '-') {
      char last = inner[i + 1];
      i += 2;
      auto u = static_cast<std::uint8_t>(c);
      if (u >= static_cast<std::uint8_t>(first) && u <= static_cast<std::uint8_t>(last)) return true;
      continue;
    }
    if (matchesMember(c, first, escaped)) return true;
  }
  return false;
}

bool matchesText(char c, Cp437View text) {
  if (text.empty()) return false;
  if (text == Cp437View(".")) return true;
  if (text[0] == '\\' && text.size() >= 2) return c == text[1];
  if (text[0] == '[') return matchesClass(c, text);
  return c == text[0];
}

bool isField(Cp437View text) {
  return text.size() == 2 && text[0] == '\\' && (text[1] == 'V' || text[1] == 'J' || text[1] == 'I');
}

// A number field: thousands dots and signs "+" dropped, the decimal comma a point.
std::optional<Cp437String> numberField(Cp437View field) {
  Cp437String kept;
  bool onlyBlanksAndDots = true;
  for (char c : field) {
    if (c != ' ' && c != '.') onlyBlanksAndDots = false;
    if (c == '+' || c == '.') c = ' ';
    if (c == ',') c = '.';
    if (c == ' ') continue;
    if (c == '-' || c == '.' || isDigit(c)) {
      kept += c;
      continue;
    }
    return std::nullopt;
  }
  if (kept.size() < 2) {
    if (onlyBlanksAndDots) return Cp437String();
    return std::nullopt;
  }
  return kept;
}

class Matcher {
 public:
  Matcher(const CompiledPattern& pattern, const QuotePattern& widths, Cp437View row, QuoteRowMatch& fields)
      : pattern_(pattern), widths_(widths), row_(row), fields_(fields) {}

  bool match(std::size_t position, std::size_t element) {
    if (element == pattern_.size()) return true;
    std::optional<std::size_t> next = one(position, pattern_[element]);
    while (next) {
      if (match(*next, element + 1)) return true;
      char op = pattern_[element].op;
      if (op != '+' && op != '*') return false;
      next = one(*next, pattern_[element]);  // one more repetition
    }
    return false;
  }

 private:
  // The element at a 0-based position; the position after it, or nothing.
  std::optional<std::size_t> one(std::size_t position, const PatternElement& e) {
    if (position >= row_.size()) return std::nullopt;
    char c = row_[position];
    switch (e.op) {
      case '*':
        return position + 1;
      case '$':
        if (matchesText(c, e.text) && position + 1 == row_.size()) return position + 1;
        return std::nullopt;
      default:
        if (isField(e.text)) return field(position, e.text[1]);
        if (matchesText(c, e.text)) return position + 1;
        return std::nullopt;
    }
  }

  std::optional<std::size_t> field(std::size_t position, char kind) {
    int width = kind == 'V' ? widths_.nameWidth : kind == 'J' ? widths_.latestWidth : widths_.referenceWidth;
    auto w = static_cast<std::size_t>(std::max(width, 0));
    // The row must go on at least one character past the field.
    if (row_.size() < position + w + 1) return std::nullopt;
    Cp437View text = row_.substr(position, w);
    if (kind == 'V') {
      Cp437String name = cp437Upper(text);
      bool named = std::any_of(name.begin(), name.end(),
                               [](char c) { return (c >= 'A' && c <= 'Z') || c == '-' || c == '%'; });
      if (!named) return std::nullopt;
      name.resize(STOCK_NAME_WIDTH, ' ');
      fields_.name = name;
    } else {
      std::optional<Cp437String> number = numberField(text);
      if (!number) return std::nullopt;
      (kind == 'J' ? fields_.latestText : fields_.referenceText) = *number;
    }
    return position + w;
  }

  static constexpr std::size_t STOCK_NAME_WIDTH = 20;
  const CompiledPattern& pattern_;
  const QuotePattern& widths_;
  Cp437View row_;
  QuoteRowMatch& fields_;
};

std::optional<double> number(Cp437View text) { return text.empty() ? std::nullopt : parseNumber(text); }

// The index rows are named by the pattern and give a change, from which the reference comes.
void settleIndexRow(QuoteRowMatch& m) {
  using namespace literals;
  static const Cp437String NAMES[3] = {"CAC 40 (PARIS)"_cp, "DOW JONES (NEW-YORK)"_cp, "TOPIX (TOKYO)"_cp};
  m.name = NAMES[m.pattern - 5];
  m.name.resize(20, ' ');
  std::optional<double> value = number(m.latestText), change = number(m.referenceText);
  if (!value || !change || (m.pattern == 5 && *change == -100)) {
    m.referenceText.clear();
    return;
  }
  double reference = m.pattern == 5 ? *value / (1 + *change / 100) : *value - *change;
  m.referenceText = formatNumber(reference, 0, 2);
}

}  // namespace

CompiledPattern compilePattern(Cp437View pattern) {
  CompiledPattern compiled;
  std::size_t pos = 0;
  // The last character is compiled only as an operator.
  while (pos + 1 < pattern.size() && compiled.size() < MAX_ELEMENTS) {
    std::size_t length = 1;
    if (pattern[pos] == '\\') {
      length = 2;
    } else if (pattern[pos] == '[') {
      std::size_t close = pattern.find(']', pos + 1);
      length = close == Cp437View::npos ? pattern.size() - pos : close - pos + 1;
    }
    PatternElement e;
    e.text = Cp437String(pattern.substr(pos, std::min(length, MAX_ELEMENT_TEXT)));
    pos += length;
    if (pos < pattern.size() && (pattern[pos] == '$' || pattern[pos] == '*' || pattern[pos] == '+')) {
      e.op = pattern[pos];
      ++pos;
    }
    compiled.push_back(std::move(e));
  }
  return compiled;
}

bool matchPattern(const CompiledPattern& pattern, const QuotePattern& widths, Cp437View row,
                  QuoteRowMatch& fields) {
  return Matcher(pattern, widths, row, fields).match(0, 0);
}

QuoteRowMatch matchQuoteRow(Cp437View row) {
  static const std::vector<CompiledPattern> compiled = [] {
    std::vector<CompiledPattern> all;
    for (const QuotePattern& p : QUOTE_PATTERNS) all.push_back(compilePattern(asCp437(p.text)));
    return all;
  }();
  for (int i = 0; i < QUOTE_PATTERN_COUNT; ++i) {
    QuoteRowMatch m;
    if (!matchPattern(compiled[i], QUOTE_PATTERNS[i], row, m)) continue;
    m.recognised = true;
    m.pattern = i + 1;
    if (m.pattern >= 5) settleIndexRow(m);
    return m;
  }
  return {};
}

Cp437String findDateText(Cp437View row) {
  // Template J / M / A; a number is one or two digits. A character that breaks a partial
  // match is tried again as the start of a new one.
  Cp437String parts[3];
  int element = 0;  // 0 J, 1 "/", 2 M, 3 "/", 4 A
  auto restart = [&] {
    element = 0;
    for (auto& p : parts) p.clear();
  };
  auto padded = [](Cp437String p) { return p.size() == 1 ? "0" + p : p; };
  auto result = [&] {
    return padded(parts[0]) + Cp437String("/") + padded(parts[1]) + Cp437String("/") + padded(parts[2]);
  };
  for (std::size_t i = 0; i < row.size();) {
    char c = row[i];
    bool started = element > 0 || !parts[0].empty();
    if (element % 2 == 0) {
      Cp437String& part = parts[element / 2];
      if (isDigit(c)) {
        part += c;
        ++i;
        if (part.size() == 2) {
          if (element == 4) return result();
          ++element;
        }
        continue;
      }
      if (part.size() == 1) {  // one digit: the number ends here, c goes on to the next element
        if (element == 4) return result();
        ++element;
        continue;
      }
    } else if (c == '/') {
      ++element;
      ++i;
      continue;
    }
    restart();
    if (!started) ++i;
  }
  if (element == 4 && parts[2].size() == 1) return result();
  return {};
}

DayNumber tradingDayOf(DayNumber pageDay) {
  constexpr int MONDAY = 6;  // day 6 of the calendar, 06/01/86, was a Monday
  int back = pageDay % 7 == MONDAY ? 3 : 1;
  return pageDay > back ? static_cast<DayNumber>(pageDay - back) : 0;
}

PageParser::PageParser() { resetRowBuilder(); }

void PageParser::resetRowBuilder() {
  row_.assign(ROW_CAPACITY + 1, ' ');
  writeIndex_ = 1;
  currentRow_ = 0;
  pendingRow_ = 0;
  state_ = 0;
  skip_ = 0;
  graphics_ = true;
  cursorShown_ = false;
  serviceEnded_ = false;
  dateKnown_ = false;
  pageDateText_.clear();
  tradingDateText_.clear();
  lines_.clear();
}

void PageParser::writeChar(char c) {
  row_[static_cast<std::size_t>(writeIndex_)] = c;
  // Past the row's last character the next write restarts at its first.
  writeIndex_ = writeIndex_ % ROW_CAPACITY + 1;
}

void PageParser::plainByte(std::uint8_t byte) {
  switch (byte) {
    case ESC: state_ = 1; return;
    case REP: state_ = 5; return;
    case US: state_ = 2; return;
    case SEP: state_ = 4; return;
    case 0x16:
    case 0x19:
    case 0x1D: state_ = 7; return;
    case RS:
    case CAN: return;
    case BS: writeIndex_ = std::max(1, writeIndex_ - 1); return;
    case HT: writeIndex_ = std::min(ROW_CAPACITY, writeIndex_ + 1); return;
    case LF: ++currentRow_; return;
    case CR: writeIndex_ = 2; return;
    case FF:
      cursorShown_ = false;
      graphics_ = false;
      return;
    case CON: cursorShown_ = true; return;
    case COFF: cursorShown_ = false; return;
    case SO: graphics_ = true; return;
    case SI: graphics_ = false; return;
    default: break;
  }
  if (graphics_) {
    writeChar(' ');
  } else if (byte >= 0x20 && byte <= 0x7E) {
    writeChar(cp437Upper(static_cast<char>(byte)));
  }
}

void PageParser::feedByte(std::uint8_t byte) {
  if (skip_ > 0) {
    --skip_;
    return;
  }
  switch (state_) {
    case 0:
      plainByte(byte);
      return;
    case 1:  // after ESC
      state_ = 0;
      if (byte == 0x39) state_ = 6;
      else if (byte == 0x3B) skip_ = 3;
      else if (byte == 0x23 || byte == 0x5B || byte == 0x3A) skip_ = 2;
      return;
    case 2:  // after US: the row
      pendingRow_ = static_cast<std::uint8_t>(byte - 0x40);
      state_ = 3;
      return;
    case 3: {  // the column
      state_ = 0;
      graphics_ = false;
      if (pendingRow_ == currentRow_ && byte > 0x40) {
        writeIndex_ = byte - 0x40 + 1;
        return;
      }
      completeRow();
      currentRow_ = pendingRow_;
      writeIndex_ = (byte > 0x40 ? byte - 0x40 : 1) + 1;
      return;
    }
    case 4:  // after SEP
      state_ = 0;
      if (byte == 0x59 || byte == 0x5E) serviceEnded_ = true;
      return;
    case 5: {  // after REP
      state_ = 0;
      int count = byte - 0x40;
      if (count <= 0) return;
      char before = writeIndex_ >= 2 ? at(writeIndex_ - 1) : ' ';
      if (before == '.') {
        // Dot leaders are not copied; the text after them lands in its column all the same.
        writeIndex_ = std::min(ROW_CAPACITY, writeIndex_ + count);
        return;
      }
      for (int i = 0; i < count; ++i) writeChar(before);
      return;
    }
    case 6:  // after ESC 39h
      state_ = 0;
      if (byte == 0x67) serviceEnded_ = true;
      return;
    case 7:  // after an accent introducer: the accent goes, the letter stays
      state_ = 0;
      if (byte >= 0x40 && byte <= 0x4F) return;
      plainByte(' ');
      return;
    default:
      state_ = 0;
      return;
  }
}

void PageParser::completeRow() {
  processRow(Cp437View(row_).substr(1, static_cast<std::size_t>(writeIndex_)));
  row_.assign(ROW_CAPACITY + 1, ' ');
}

void PageParser::processRow(Cp437View row) {
  if (!dateKnown_) {
    Cp437String date = findDateText(row);
    DayNumber day = date.empty() ? 0 : textToDay(date);
    if (day > 10) {
      dateKnown_ = true;
      pageDateText_ = date;
      tradingDateText_ = dayToText(tradingDayOf(day));
      if (dateFound_) dateFound_();
    }
  }
  QuoteRowMatch m = matchQuoteRow(row);
  if (!m.recognised) return;
  if (rowRecognised_) rowRecognised_();
  if (lines_.size() >= static_cast<std::size_t>(MAX_RECEIVED_LINES)) return;
  ReceivedLine line;
  line.reference = number(m.referenceText).value_or(0);
  line.latest = number(m.latestText).value_or(0);
  line.text = receivedLineText(m.name, line.reference, line.latest);
  lines_.push_back(std::move(line));
}

}  // namespace tv
