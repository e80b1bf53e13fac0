// CSV records (RFC 4180) and the quote table they describe.
#include "util/quote_csv.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

#include "stockfile/dates.h"
#include "stockfile/number_text.h"

namespace tv::util {

Cp437String trimmed(Cp437View name) {
  std::size_t end = name.find_last_not_of(' ');
  return Cp437String(end == Cp437View::npos ? Cp437View() : name.substr(0, end + 1));
}

Cp437String stockKey(const std::string& utf8Name) {
  Cp437String name = trimmed(cp437Upper(fromUtf8(utf8Name)));
  std::size_t begin = name.find_first_not_of(' ');
  name = begin == Cp437String::npos ? Cp437String() : name.substr(begin);
  name = name.substr(0, STOCK_NAME_LENGTH);
  name.resize(STOCK_NAME_LENGTH, ' ');
  return name;
}

namespace {

struct Record {
  int line = 0;
  std::vector<std::string_view> fields;
};

// RFC 4180 records: quoted fields with "" inside, CRLF or LF line ends, handed to `take` one
// by one (it answers false to stop). Fields point into the text; a quoted one lives in
// `unescaped` until the next record.
template <typename Take>
void parseCsv(std::string_view text, std::string& error, Take take) {
  std::deque<std::string> unescaped;
  Record record;
  bool stopped = false;
  int line = 1;
  std::size_t i = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  std::size_t width = 0;  // fields of the last record, so that the next one is sized once
  auto endRecord = [&] {
    bool blank = record.fields.size() == 1 && record.fields[0].empty();
    if (!blank) {
      width = record.fields.size();
      stopped = !take(record);
    }
    record.fields.clear();
    record.fields.reserve(width);
    unescaped.clear();
  };
  record.line = line;
  while (i <= text.size() && !stopped) {
    // One field, then what ends it: a comma, a line end or the end of the text.
    if (i < text.size() && text[i] == '"') {
      std::string field;
      std::size_t start = ++i;
      bool closed = false;
      for (; i < text.size(); ++i) {
        if (text[i] != '"') {
          if (text[i] == '\n') ++line;
          continue;
        }
        field.append(text.substr(start, i - start));
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          start = ++i + 1;
          continue;
        }
        closed = true;
        ++i;
        break;
      }
      if (!closed) {
        error = "Ligne " + std::to_string(record.line) + " : guillemet non fermé";
        return;
      }
      // Text after the closing quote belongs to the field, as it always has.
      std::size_t tail = i;
      while (i < text.size() && text[i] != ',' && text[i] != '\n' && text[i] != '\r') ++i;
      field.append(text.substr(tail, i - tail));
      unescaped.push_back(std::move(field));
      record.fields.push_back(unescaped.back());
    } else {
      std::size_t start = i;
      while (i < text.size() && text[i] != ',' && text[i] != '\n' && text[i] != '\r') ++i;
      record.fields.push_back(text.substr(start, i - start));
    }
    if (i >= text.size()) {
      if (!(record.fields.size() == 1 && record.fields[0].empty())) endRecord();
      break;
    }
    if (text[i] == ',') {
      ++i;
      continue;
    }
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    ++i;
    endRecord();
    record.line = ++line;
    if (i >= text.size()) break;
  }
}

std::string_view trimBlanks(std::string_view text) {
  std::size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

// Digits with an optional point: the mantissa divided by a power of ten, both exact doubles,
// is the correctly rounded value, as the general reader would give it. Anything else goes to
// the general reader.
std::optional<double> quoteValue(std::string_view text) {
  static constexpr double POWERS[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12,
                                      1e13, 1e14, 1e15};
  std::uint64_t mantissa = 0;
  int digits = 0, decimals = 0;
  bool point = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
      ++digits;
      if (point) ++decimals;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      digits = 99;
      break;
    }
  }
  if (digits >= 1 && digits <= 15 && !(point && decimals == 0) && text[0] != '.')
    return static_cast<double>(mantissa) / POWERS[decimals];
  return parseNumber(asCp437(std::string(text)));
}

}  // namespace

DayNumber readDate(std::string_view given) {
  std::string text(given);
  int d = 0, m = 0, y = 0;
  char tail = 0;
  Cp437String jjmmaa;
  if (text.size() == 10 && std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) == 3) {
    if (y < 1986 || y > 2085) return 0;
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d/%02d/%02d", d % 100, m % 100, y % 100);
    jjmmaa = buffer;
  } else if (text.size() == 8 && std::sscanf(text.c_str(), "%2d/%2d/%2d%c", &d, &m, &y, &tail) == 3) {
    jjmmaa = asCp437(text);
  } else {
    return 0;
  }
  if (d < 1 || d > 31 || m < 1 || m > 12) return 0;
  // textToDay does not check the day against the month (31/02 is 03/03): a day that does
  // not exist would land on another date, so it is refused here.
  DayNumber day = textToDay(jjmmaa);
  char exact[16];
  std::snprintf(exact, sizeof exact, "%02d/%02d/%02d", d, m, y % 100);
  return day != 0 && dayToText(day) == Cp437View(exact) ? day : 0;
}

std::string tableFromCsv(const std::string& text, QuoteTable& table) {
  std::string error;
  std::size_t columns = 0;
  bool header = true;
  // Records are checked as they come: the first fault stops the reading.
  parseCsv(text, error, [&](const Record& record) {
    const auto& fields = record.fields;
    auto where = [&] { return "Ligne " + std::to_string(record.line) + " : "; };
    if (header) {
      header = false;
      columns = fields.size();
      if (fields.empty() || cp437Upper(trimmed(asCp437(std::string(fields[0])))) != Cp437String("DATE")) {
        error = where() + "la première colonne doit s'appeler date";
        return false;
      }
      for (std::size_t c = 1; c < fields.size(); ++c) {
        Cp437String key = stockKey(std::string(fields[c]));
        if (trimmed(key).empty()) {
          error = where() + "nom d'action vide";
          return false;
        }
        // Two columns of one stock: which quote to keep is not ours to guess.
        auto same = std::find(table.names.begin(), table.names.end(), key);
        if (same != table.names.end()) {
          error = where() + "colonne " + std::to_string(c + 1) + " : l'action " + toUtf8(trimmed(key)) +
                  " est déjà en colonne " + std::to_string(same - table.names.begin() + 2);
          return false;
        }
        table.names.push_back(key);
      }
      return true;
    }
    if (fields.size() > columns) {
      error = where() + "trop de colonnes";
      return false;
    }
    QuoteTable::Row row;
    row.line = record.line;
    std::string_view date = fields[0];
    while (!date.empty() && date.back() == ' ') date.remove_suffix(1);
    row.day = readDate(date);
    if (row.day == 0) {
      error = where() + "Date incorrecte : " + std::string(fields[0]);
      return false;
    }
    row.cells.resize(table.names.size());
    for (std::size_t c = 1; c < fields.size(); ++c) {
      std::string_view cell = trimBlanks(fields[c]);
      if (cell.empty()) continue;
      auto value = quoteValue(cell);
      if (!value || *value < 0 || !std::isfinite(*value)) {
        error = where() + "cours incorrect : " + std::string(fields[c]);
        return false;
      }
      row.cells[c - 1] = *value;  // 0 too: it clears the stored quote (0 is "no quote")
    }
    table.rows.push_back(std::move(row));
    return true;
  });
  if (!error.empty()) return error;
  if (header) return "Fichier CSV vide";
  return {};
}

}  // namespace tv::util
