// The quote page parser: patterns and their fields on row texts, then the row builder fed
// the videotex bytes a quotes service sends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reception/page_parser.h"
#include "stockfile/dates.h"

namespace tv {
namespace {

std::string str(Cp437View text) { return asBytes(text); }

// Brings a field to its fixed column width: padded("ACCOR", 18) is the name and 13 blanks. A
// longer text would be cut, since resize works both ways.
std::string padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// A row text as the builder completes it: index 1 blank, then screen columns 1, 2, ...
struct RowCase {
  const char* why;
  std::string row;
  int pattern;  // 0 = not recognised
  // The three texts are compared only when a pattern is expected; an empty number text there means
  // a recognised row that lacks this number.
  const char* name;
  const char* latest;
  const char* reference;
};

TEST(QuoteRows, EachPatternAndItsFields) {
  const std::string accor18 = padded("ACCOR", 18);
  // Rows are spelled out column by column, because a name of the wrong width would move the bars
  // and spoil the match: patterns 1 and 2 take 18 columns for the name, pattern 3 takes 13 and
  // pattern 4 takes 16.
  const RowCase cases[] = {
      {"stock row, name first", " " + accor18 + "|   512,00|   505,00|", 1, "ACCOR", "512.00", "505.00"},
      {"the blank at the write index ends every completed row", " " + accor18 + "|   512,00|   505,00 ", 1,
       "ACCOR", "512.00", "505.00"},
      {"a field must not touch the end of the row", " " + accor18 + "|   512,00|   505,00", 0, "", "", ""},
      {"a name of digits is no name", " " + padded("12345", 18) + "|   512,00|   505,00|", 0, "", "", ""},
      {"dot leader, latest only", " .   512,00|" + accor18 + "|", 2, "ACCOR", "512.00", ""},
      {"short name layout", " " + std::string("  512,00|") + padded("ACCOR", 13) + "|", 3, "ACCOR", "512.00",
       ""},
      {"braced layout, no reference", " {  |" + padded("ACCOR", 16) + "|    512,00}", 4, "ACCOR", "512.00", ""},
      {"lower case names are raised", " " + padded("l'oreal", 18) + "|   512,00|   505,00|", 1, "L'OREAL", "512.00",
       "505.00"},
      {"CAC 40: percentage change", " CAC 40:  1845,20(+0,52%) ", 5, "CAC 40 (PARIS)", "1845.20", "1835.65"},
      {"DOW JONES: change in points", " DOW JONES  3250,15(-12,30) ", 6, "DOW JONES (NEW-YORK)", "3250.15",
       "3262.45"},
      {"TOPIX: change filling six columns", " TOPIX   1234,56( +3,20) ", 7, "TOPIX (TOKYO)", "1234.56", "1231.36"},
      {"TOPIX: a five-column change is not an index row", " TOPIX   1234,56(+3,20) ", 0, "", "", ""},
      {"index change missing: no reference", " DOW JONES  3250,15(  ..  ) ", 6, "DOW JONES (NEW-YORK)", "3250.15",
       ""},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.why);
    QuoteRowMatch m = matchQuoteRow(asCp437(c.row));
    EXPECT_EQ(m.pattern, c.pattern);
    if (c.pattern == 0) {
      EXPECT_FALSE(m.recognised);
      continue;
    }
    EXPECT_TRUE(m.recognised);
    // The name comes out 20 columns wide whatever width it was read with. Index rows get a longer
    // name with the city: TOPIX becomes "TOPIX (TOKYO)" and 7 blanks.
    EXPECT_EQ(str(m.name), padded(c.name, 20));
    EXPECT_EQ(str(m.latestText), c.latest);
    // For index rows the reference is worked back from the change: 1845.20 / 1.0052 = 1835.65 for
    // a percentage, 3250.15 + 12.30 = 3262.45 for a fall in points, 1234.56 - 3.20 = 1231.36 for a
    // rise.
    EXPECT_EQ(str(m.referenceText), c.reference);
  }
}

// Cleaning drops blanks, a plus sign and the thousands dot, keeps a minus sign and turns the comma
// into a point. A field of nothing but dots and blanks still lets the row through with an empty
// number, while a question mark or a letter refuses the whole row.
TEST(QuoteRows, NumberFields) {
  struct Case {
    const char* field;  // the 8 columns of pattern 3's number
    const char* text;   // nullptr: the row is not recognised
  } cases[] = {
      {"1.234,50", "1234.50"}, {"    +3,5", "3.5"}, {"   -0,80", "-0.80"}, {"  12 345", "12345"},
      {"     ?  ", nullptr},   {"       5", nullptr}, {"   .  . ", ""},    {"        ", ""},
      {"  12,5 F", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    // The bars and the name are the same for each case, so the number field alone decides the
    // result.
    QuoteRowMatch m = matchQuoteRow(asCp437(std::string(" ") + c.field + "|" + padded("ACCOR", 13) + "|"));
    if (!c.text) {
      EXPECT_FALSE(m.recognised);
      continue;
    }
    EXPECT_EQ(m.pattern, 3);
    EXPECT_EQ(str(m.latestText), c.text);
  }
}

// Flattens a compiled pattern to one line for comparison: each element is its operator followed by
// its text, with a blank between elements. An element for a blank therefore shows as "= " and is
// followed by the separator, which gives the double blanks in the expected strings.
std::string shown(const CompiledPattern& pattern) {
  std::string out;
  for (const auto& e : pattern) out += std::string(out.empty() ? "" : " ") + e.op + asBytes(e.text);
  return out;
}

TEST(QuotePatterns, CompileAsTheTableSays) {
  const char* expected[QUOTE_PATTERN_COUNT] = {
      "=  =\\V =| =. =. =\\J =| =. =. =\\I",
      "=  =. =\\J =| =\\V",
      "=  =\\J =| =\\V",
      "=  ={ =. =. =\\I =| =\\V =| =. =. =\\J",
      "+. =C =A =C =  =4 =0 =: =\\J =( =\\I =%",
      "+. =D =O =W =  =J =O =N =E =S =\\J =( =\\I",
      "+. =T =O =P =I =X +  =\\J =( =\\I",
  };
  // The table counts from 0; the failure message gives the pattern number from 1, as QuoteRowMatch
  // reports it.
  for (int i = 0; i < QUOTE_PATTERN_COUNT; ++i)
    EXPECT_EQ(shown(compilePattern(asCp437(QUOTE_PATTERNS[i].text))), expected[i]) << i + 1;
}

TEST(QuotePatterns, ClassesEscapesAndOperators) {
  // The patterns below contain none of the field escapes \V, \J and \I, so empty text and zeros
  // are enough here; the compiled pattern is passed separately.
  const QuotePattern widths{"", 0, 0, 0};
  struct Case {
    const char* pattern;
    const char* row;
    bool matches;
  } cases[] = {
      {"[A-C]+X$?", "ABCX", true},  // the last character is compiled only as an operator
      {"[A-C]+X$?", "ABCXY", false},
      {"[A-C]+X$?", "ABDX", false},
      {"[.]Z?", "#Z", true},         // "." inside a class is any character
      {"[\\.]Z?", "#Z", false},      // escaped, it is a dot
      {"[\\.]Z?", ".Z", true},
      {"\\.Z?", "QZ", false},
      {"A.*B?", "A12B", true},       // "*" is one or more of anything
      {"A.*B?", "AB", false},
  };
  for (const Case& c : cases) {
    QuoteRowMatch m;
    EXPECT_EQ(matchPattern(compilePattern(asCp437(c.pattern)), widths, asCp437(c.row), m), c.matches)
        << c.pattern << " on " << c.row;
  }
}

// Day, month and year come back with two digits each, so a year of "9" gives "09". A broken
// attempt does not end the search: in "1//5/6/93" the second slash stops the first try and 5/6/93
// is still found. A row without a complete date gives an empty text.
TEST(PageDates, FirstDateOfTheRow) {
  struct Case {
    const char* row;
    const char* date;
  } cases[] = {
      {"  COURS DU 3/2/93 A 17H", "03/02/93"},
      {"12/11/93", "12/11/93"},
      {"le 1/12/9", "01/12/09"},
      {"page 2/3 du 24/12/93", "24/12/93"},  // "2/3 " breaks on the blank, the search goes on
      {"123/4/93", "03/04/93"},              // the "3" that broke 12/ starts the date
      {"1//5/6/93", "05/06/93"},
      {"12/3", ""},
      {"pas de date", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(str(findDateText(asCp437(c.row))), c.date) << c.row;
}

TEST(PageDates, TradingDayIsTheFridayBeforeAMonday) {
  // 01/02/93 was a Monday, 03/02/93 a Wednesday.
  EXPECT_EQ(str(dayToText(tradingDayOf(textToDay(asCp437("01/02/93"))))), "29/01/93");
  // Away from Monday the trading day is simply the day before: Wednesday goes back to Tuesday, and
  // Tuesday to Monday.
  EXPECT_EQ(str(dayToText(tradingDayOf(textToDay(asCp437("03/02/93"))))), "02/02/93");
  EXPECT_EQ(str(dayToText(tradingDayOf(textToDay(asCp437("02/02/93"))))), "01/02/93");
}

// --- the row builder ----------------------------------------------------------------------

std::string at(int row, int column) {
  // Cursor positioning: 1Fh, then row and column each offset by 40h, so at(3, 1) is 1F 43 41.
  // Moving to another row is also what completes the row before it, which is why the tests end
  // their last row with one more at().
  return {'\x1F', static_cast<char>(0x40 + row), static_cast<char>(0x40 + column)};
}
// Repeats the character before it: 12h, then the count offset by 40h. rep(3) is 12 43, and rep(0)
// copies nothing.
std::string rep(int count) { return {'\x12', static_cast<char>(0x40 + count)}; }

// A stock row of pattern 1 written the way the service writes it: blanks and dots repeated.
std::string stockRow(int row, const std::string& name, const std::string& latest, const std::string& reference,
                     std::size_t shownLength = 0) {
  // The length on screen differs from the byte count when the name holds accent sequences, which
  // take bytes but no column. SOCIETE GENERALE below is 22 bytes for 16 columns; counting bytes
  // would make the repeat count negative.
  if (shownLength == 0) shownLength = name.size();
  // The name, one blank and its repeats fill 18 columns: ACCOR is 5 + 1 + 12. A name may show 17
  // columns at most.
  std::string out = at(row, 1) + name + " " + rep(static_cast<int>(17 - shownLength));
  // The dot, the blanks REP leaves after it and the number fill nine columns: "512,00" is 1 + 2 +
  // 6. Pattern 1 skips the first two of them as any character, so the dot never reaches the number
  // field.
  auto number = [&](const std::string& n) { return "|." + rep(static_cast<int>(8 - n.size())) + n; };
  return out + number(latest) + number(reference) + "|";
}

// Follows a whole page from bytes to finished lines. Each positioning completes the row before it,
// so a row's date or quote is picked up only when the next row begins.
TEST(RowBuilder, AFullPage) {
  PageParser p;
  int datesFound = 0, rowsRecognised = 0;
  p.setDateFound([&] { ++datesFound; });
  p.setRowRecognised([&] { ++rowsRecognised; });
  p.feed("\x0C" + at(1, 1) + "\x0E\x41\x42\x43\x0F COTATIONS DU 3/2/93");
  p.feed(stockRow(3, "ACCOR", "512,00", "505,00"));
  // The literals are split after each \x42 because a hex escape takes in all hex digits that
  // follow, and the E of the next piece is one.
  p.feed(stockRow(4, "SOCI\x19\x42" "ETE G\x19\x42" "EN\x19\x42" "ERALE", "1234,50", "1.200,0", 16));
  p.feed(stockRow(5, "EUROTUNNEL", "?", "12,40"));  // a missing quote: not a quote row
  p.feed(at(6, 1) + "CAC 40:" + rep(0) + "  1845,20(+0,52%)");
  p.feed(at(8, 1) + "le 4/2/93");  // a later date does not replace the first
  // Completes row 8, so that its later date really is offered to the parser before the checks.
  p.feed(at(20, 1) + "\x11");
  ASSERT_EQ(p.lines().size(), 3u);
  // The last column is the change against the reference: (512 - 505) / 505 is 1.4%, and 1234.50
  // against 1200 is 2.9%.
  EXPECT_EQ(str(p.lines()[0].text), padded("ACCOR", 20) + "  505.00    512.00   1.4%");
  EXPECT_EQ(str(p.lines()[1].text), padded("SOCIETE GENERALE", 20) + " 1200.00   1234.50   2.9%");
  EXPECT_EQ(str(p.lines()[2].text), padded("CAC 40 (PARIS)", 20) + " 1835.65   1845.20   0.5%");
  for (const auto& line : p.lines()) EXPECT_EQ(line.text.size(), RECEIVED_LINE_LENGTH);
  EXPECT_DOUBLE_EQ(p.lines()[1].latest, 1234.5);
  EXPECT_DOUBLE_EQ(p.lines()[1].reference, 1200);
  EXPECT_EQ(str(p.pageDateText()), "03/02/93");
  EXPECT_EQ(str(p.tradingDateText()), "02/02/93");
  EXPECT_EQ(datesFound, 1);
  EXPECT_EQ(rowsRecognised, 3);
  EXPECT_TRUE(p.cursorShown());
  EXPECT_FALSE(p.serviceEnded());
}

TEST(RowBuilder, DateOnAMondayAndDatesTooEarly) {
  PageParser p;
  p.feed(at(1, 1) + "1/1/86" + at(2, 1) + "le 1/2/93" + at(3, 1));  // day 1 is no page date
  EXPECT_EQ(str(p.pageDateText()), "01/02/93");
  EXPECT_EQ(str(p.tradingDateText()), "29/01/93");
  // A reset also forgets the page date; otherwise the first date found would keep later ones out.
  p.resetRowBuilder();
  EXPECT_EQ(str(p.pageDateText()), "");
  EXPECT_TRUE(p.lines().empty());
}

struct BuildCase {
  const char* why;
  std::string bytes;  // after a positioning at row 1, column 1
  std::string row;    // the row text from index 2 on, trailing blanks dropped
  int index;          // the write index after the bytes
};

// rowText() starts at index 1, so dropping one character leaves the text from screen column 1. A
// row of blanks is erased entirely, as npos + 1 is 0, and must skip substr(1), which throws on an
// empty string.
std::string rowOf(const PageParser& p) {
  std::string row = str(p.rowText());
  row.erase(row.find_last_not_of(' ') + 1);
  return row.empty() ? row : row.substr(1);
}

TEST(RowBuilder, EditingTheRow) {
  // Column 1 is index 2, so "abc" ends with the write index at 2 + 3 = 5. In the backspace case
  // the index stops at 1, C lands there and is cut off by rowOf, which leaves "AB" and index 2.
  const BuildCase cases[] = {
      {"text is raised", "abc", "ABC", 5},
      {"REP copies the character before", "A-" + rep(3), "A----", 7},
      {"REP after a dot leaves blanks and moves on", "A." + rep(4) + "B", "A.    B", 9},
      {"REP below 40h after a dot stays put", "A.\x12\x30" "B", "A.B", 5},
      {"REP below 40h copies nothing", "AB\x12\x20" "C", "ABC", 5},
      {"backspace, not below index 1", "AB\x08\x08\x08\x08" "C", "AB", 2},
      {"carriage return goes to column 1", "ABC\x0D" "X", "XBC", 3},
      {"tab moves one column", "A\x09" "B", "A B", 5},
      {"accent dropped, letter kept", "\x19\x42" "e", "E", 3},
      {"a character without accent becomes a blank", "A\x19\x23" "B", "A B", 5},
      {"attributes and their parameters are skipped", "\x1B\x46" "A\x1B\x3B\x41\x42\x43" "B\x1B\x5B\x31\x32" "C",
       "ABC", 5},
      {"graphics characters are blanks", "A\x0E" "BC\x0F" "D", "A  D", 6},
      {"other control bytes are ignored", "A\x07\x1E\x18\x7F" "B", "AB", 4},
      {"a move within the row", "ABCDEF" + at(1, 3) + "X", "ABXDEF", 5},
  };
  for (const BuildCase& c : cases) {
    SCOPED_TRACE(c.why);
    PageParser p;
    p.feed(at(1, 1) + c.bytes);
    EXPECT_EQ(rowOf(p), c.row);
    EXPECT_EQ(p.writeIndex(), c.index);
  }
}

// The index starts at 1 and still moves for each byte, 1 + 3 = 4, although nothing but blanks is
// stored.
TEST(RowBuilder, BeforeAnyPositioningBytesAreBlanks) {
  PageParser p;
  p.feed("ABC");
  EXPECT_EQ(str(p.rowText()).substr(0, 4), "    ");
  EXPECT_EQ(p.writeIndex(), 4);
}

TEST(RowBuilder, TheWriteIndexStaysInTheRow) {
  // Each stream would take the index past one end of the row or the other.
  const std::string streams[] = {
      std::string(300, '\x09') + "Z",                 // HT without bound
      std::string(300, 'A') + "Z",                    // writing past the last column
      "\x08\x08" + rep(63) + rep(63) + rep(63) + rep(63) + rep(63) + "Z",  // REP at index 1
      "." + rep(63) + rep(63) + rep(63) + rep(63) + rep(63) + "Z",         // dots past the end
      at(1, 0x3F) + std::string(260, '\x09') + "." + rep(0x3F) + "Z",
  };
  for (const std::string& s : streams) {
    PageParser p;
    p.feed(at(1, 1));
    // Fed byte by byte so that the index is checked after each step; a check at the end could miss
    // an excursion that a later byte brought back.
    for (char c : s) {
      p.feedByte(static_cast<std::uint8_t>(c));
      ASSERT_GE(p.writeIndex(), 1);
      ASSERT_LE(p.writeIndex(), ROW_CAPACITY);
    }
    EXPECT_EQ(p.rowText().size(), static_cast<std::size_t>(ROW_CAPACITY));
    p.feed(at(2, 1));  // completing the row reads only inside it
  }
}

// Byte 11h shows the cursor, and both 14h and a page clear (0Ch) hide it again. The end of service
// is sticky: in the last case a harmless 13 48 after 13 59 does not undo it.
TEST(RowBuilder, CursorAndEndOfService) {
  struct Case {
    std::string bytes;
    bool cursor, ended;
  } cases[] = {
      {"\x11", true, false},          {"\x11\x14", false, false},     {"\x11\x0C", false, false},
      {"\x13\x59", false, true},      {"\x13\x5E", false, true},      {"\x1B\x39\x67", false, true},
      {"\x13\x48", false, false},     {"\x1B\x39\x68", false, false}, {"\x13\x59\x13\x48", false, true},
  };
  for (const Case& c : cases) {
    PageParser p;
    p.feed(c.bytes);
    EXPECT_EQ(p.cursorShown(), c.cursor);
    EXPECT_EQ(p.serviceEnded(), c.ended);
  }
}

TEST(RowBuilder, AThousandLinesAtMost) {
  PageParser p;
  int recognised = 0;
  p.setRowRecognised([&] { ++recognised; });
  // Rows cycle through 1 to 20, so each stock goes to a different row than the one before and
  // completes it.
  for (int i = 0; i < MAX_RECEIVED_LINES + 1; ++i)
    p.feed(stockRow(1 + i % 20, "STOCK " + std::to_string(i), "10,00", "9,00"));
  // Row 22 is outside the cycle and completes the last stock.
  p.feed(at(22, 1));
  // The callback still fires for the row that no longer fits; only the stored list stops, with
  // STOCK 999 as its last entry and STOCK 1000 dropped.
  EXPECT_EQ(recognised, MAX_RECEIVED_LINES + 1);
  ASSERT_EQ(p.lines().size(), static_cast<std::size_t>(MAX_RECEIVED_LINES));
  EXPECT_EQ(str(p.lines().back().name()), padded("STOCK 999", 20));
}

TEST(ReceivedLines, WideQuotesKeepTheirValue) {
  // 123456,78 fills pattern 2's nine columns; the text grows, the number stays whole.
  PageParser p;
  p.feed(at(1, 1) + ".123456,78|" + padded("LVMH", 18) + "|" + at(2, 1));
  ASSERT_EQ(p.lines().size(), 1u);
  EXPECT_DOUBLE_EQ(p.lines()[0].latest, 123456.78);
  // Zero stands for a missing quote. It is shown as a question mark, and the percentage stays
  // blank.
  EXPECT_EQ(p.lines()[0].reference, 0);
  EXPECT_EQ(str(p.lines()[0].text), padded("LVMH", 20) + "     ?    123456.78       ");

  // Values too wide for their column push the text out instead of being cut, so 1900.0% makes the
  // line one column longer. The change is taken on the signed reference: (5 + 20000) / -20000 is
  // -100.0%.
  struct Case {
    double reference, latest;
    const char* text;
  } cases[] = {
      {505, 512, "  505.00    512.00   1.4%"},
      {0, 512, "     ?      512.00       "},
      {505, 0, "  505.00       ?         "},
      {1, 20, "    1.00     20.00 1900.0%"},
      {-20000, 5, "-20000.00      5.00 -100.0%"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(str(receivedLineText(asCp437("X"), c.reference, c.latest)), padded("X", 20) + c.text);
}

}  // namespace
}  // namespace tv
