// Day numbers count calendar days from 01/01/86 (day 1). Years are kept as the PC program
// kept them, as a count from 1900 (86 = 1986, 100 = 2000); the leap rule "divisible by 4"
// is right from 1986 through 2099, so the two-digit window 86-99 / 00-85 is exact.
#include "stockfile/dates.h"

#include <optional>

namespace tv {

namespace {

constexpr int FIRST_YEAR = 86;  // 1986, counted from 1900
constexpr int WINDOW_PIVOT = 86;  // two-digit years below it are 2000-2085

bool isLeap(int year) { return year % 4 == 0; }

int monthLength(int month, int year) {
  switch (month) {
    case 2:
      return isLeap(year) ? 29 : 28;
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    default:
      return 31;
  }
}

void putTwoDigits(Cp437String& out, int value) {
  out.push_back(static_cast<char>('0' + value / 10 % 10));
  out.push_back(static_cast<char>('0' + value % 10));
}

// An integer field as Val reads it: optional sign then digits, nothing else.
std::optional<long> readField(Cp437View field) {
  std::size_t i = 0;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
    negative = field[i] == '-';
    ++i;
  }
  if (i == field.size()) return std::nullopt;
  long value = 0;
  for (; i < field.size(); ++i) {
    if (field[i] < '0' || field[i] > '9') return std::nullopt;
    value = value * 10 + (field[i] - '0');
    if (value > 100000) return std::nullopt;  // far beyond any day number
  }
  return negative ? -value : value;
}

}  // namespace

Cp437String dayToText(DayNumber dayNumber) {
  int day = dayNumber;
  int year = FIRST_YEAR;
  int length = 365;
  while (day > length) {
    day -= length;
    ++year;
    length = isLeap(year) ? 366 : 365;
  }
  int month = 1;
  length = 31;
  while (day > length) {
    ++month;
    day -= length;
    length = monthLength(month, year);
  }
  Cp437String text;
  putTwoDigits(text, day);
  text.push_back('/');
  putTwoDigits(text, month);
  text.push_back('/');
  putTwoDigits(text, year % 100);  // 2000 on: the last two digits, as the window reads them
  return text;
}

DayNumber textToDay(Cp437View text) {
  text = text.substr(0, 8);
  std::size_t first = text.find('/');
  if (first == Cp437View::npos) return 0;
  std::size_t second = text.find('/', first + 1);
  if (second == Cp437View::npos) return 0;
  auto d = readField(text.substr(0, first));
  auto m = readField(text.substr(first + 1, second - first - 1));
  auto y = readField(text.substr(second + 1));
  if (!d || !m || !y) return 0;
  long year = *y;
  if (year >= 0 && year < WINDOW_PIVOT) year += 100;
  long result = (year - FIRST_YEAR) * 365 + (year - FIRST_YEAR + 1) / 4 + *d;
  for (long month = 1; month < *m; ++month) result += monthLength(int(month), int(year));
  if (result < 0 || result > 65535) return 0;
  return static_cast<DayNumber>(result);
}

Cp437String todayText(Clock& clock) {
  DosDate date = clock.today();
  Cp437String text;
  putTwoDigits(text, date.day);
  text.push_back('/');
  putTwoDigits(text, date.month);
  text.push_back('/');
  putTwoDigits(text, date.year % 100);
  return text;
}

DayNumber todayDay(Clock& clock) { return textToDay(todayText(clock)); }

}  // namespace tv
