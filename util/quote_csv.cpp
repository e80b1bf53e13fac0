// CSV records (RFC 4180) and the quote table they describe.
#include "util/quote_csv.h"

#include <cmath>
#include <cstdio>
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

// RFC 4180 records: quoted fields with "" inside, CRLF or LF line ends.
std::vector<std::vector<std::string>> parseCsv(const std::string& text, std::vector<int>& lines,
                                               std::string& error) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  bool quoted = false, fieldStarted = false;
  int line = 1, recordLine = 1;
  std::size_t i = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  std::size_t width = 0;  // fields of the last record, so that the next one is sized once
  auto endRecord = [&] {
    record.push_back(std::move(field));
    field.clear();
    fieldStarted = false;
    bool blank = record.size() == 1 && record[0].empty();
    if (!blank) {
      width = record.size();
      records.push_back(std::move(record));
      lines.push_back(recordLine);
    }
    record.clear();
    record.reserve(width);
  };
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        if (c == '\n') ++line;
        field += c;
      }
      continue;
    }
    if (c == '"' && !fieldStarted) {
      quoted = true;
      fieldStarted = true;
    } else if (c == ',') {
      record.push_back(std::move(field));
      field.clear();
      fieldStarted = false;
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      endRecord();
      recordLine = ++line;
    } else {
      field += c;
      fieldStarted = true;
    }
  }
  if (quoted) error = "Ligne " + std::to_string(recordLine) + " : guillemet non fermé";
  if (!field.empty() || !record.empty()) endRecord();
  return records;
}

// JJ/MM/AA (1986-2085) or YYYY-MM-DD; 0 when it is neither.
DayNumber csvDate(const std::string& text) {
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

// Builds the table from CSV text; an empty string or the message of the first fault.
}  // namespace

std::string tableFromCsv(const std::string& text, QuoteTable& table) {
  std::vector<int> lines;
  std::string error;
  auto records = parseCsv(text, lines, error);
  if (!error.empty()) return error;
  if (records.empty()) return "Fichier CSV vide";
  const auto& header = records[0];
  if (header.empty() || cp437Upper(trimmed(asCp437(header[0]))) != Cp437String("DATE"))
    return "Ligne " + std::to_string(lines[0]) + " : la première colonne doit s'appeler date";
  for (std::size_t c = 1; c < header.size(); ++c) {
    Cp437String key = stockKey(header[c]);
    if (trimmed(key).empty()) return "Ligne " + std::to_string(lines[0]) + " : nom d'action vide";
    table.names.push_back(key);
  }
  for (std::size_t r = 1; r < records.size(); ++r) {
    const auto& record = records[r];
    std::string where = "Ligne " + std::to_string(lines[r]) + " : ";
    if (record.size() > header.size()) return where + "trop de colonnes";
    QuoteTable::Row row;
    row.day = csvDate(asBytes(trimmed(asCp437(record[0]))));
    if (row.day == 0) return where + "Date incorrecte : " + record[0];
    row.cells.resize(table.names.size());
    for (std::size_t c = 1; c < record.size(); ++c) {
      Cp437String cell = trimmed(asCp437(record[c]));
      if (cell.find_first_not_of(' ') == Cp437String::npos) continue;
      auto value = parseNumber(cell);
      if (!value || *value < 0 || !std::isfinite(*value)) return where + "cours incorrect : " + record[c];
      row.cells[c - 1] = *value;  // 0 too: it clears the stored quote (0 is "no quote")
    }
    table.rows.push_back(std::move(row));
  }
  return {};
}


}  // namespace tv::util
