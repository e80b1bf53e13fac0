/*
 * Gets the quotes to be served, for at most two dates, from a CSV text or a stock file.
 * readQuotesFile looks at the first two bytes to choose between quotesFromCsv and
 * quotesFromStockFile, which give the last two dates as they stand; continuedQuotes instead makes
 * up the two trading days after a stock file's last. Both stock file readers work through
 * withStockFile, which opens a temporary copy and hands them the store. A quote of 0 means none,
 * and a reference day of 0 means that there is just one date.
 */
#include "sim/quote_source.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/dos_files.h"
#include "platform/memory.h"
#include "stockfile/store.h"

namespace tv::sim {

namespace {

std::string trimBlanks(std::string_view text) {
  std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  return std::string(text.substr(begin, text.find_last_not_of(" \t") - begin + 1));
}

// Converted before the cut, so that the length counts code page 437 bytes, one a character;
// trimmed again because the cut may leave a blank at the end.
std::string upperName(const std::string& utf8) {
  Cp437String name = cp437Upper(fromUtf8(trimBlanks(utf8)));
  if (name.size() > static_cast<std::size_t>(STOCK_NAME_LENGTH)) name.resize(STOCK_NAME_LENGTH);
  return trimBlanks(asBytes(name));
}

// RFC 4180 fields of one record; a record never spans lines here (names and numbers only).
std::vector<std::string> csvFields(std::string_view line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// Both forms end as day/month/year: "1994-03-07" becomes "07/03/94". The %c must find nothing, as
// one more character after the date would make sscanf return 4.
DayNumber csvDate(const std::string& given) {
  std::string text = trimBlanks(given);
  int d = 0, m = 0, y = 0;
  char tail = 0;
  char jjmmaa[16];
  if (text.size() == 10 && std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) == 3) {
    // A span of exactly one hundred years, so no two years share their last two digits once the
    // century is dropped.
    if (y < 1986 || y > 2085) return 0;
    std::snprintf(jjmmaa, sizeof jjmmaa, "%02d/%02d/%02d", d % 100, m % 100, y % 100);
  } else if (text.size() == 8 && std::sscanf(text.c_str(), "%2d/%2d/%2d%c", &d, &m, &y, &tail) == 3) {
    std::snprintf(jjmmaa, sizeof jjmmaa, "%s", text.c_str());
  } else {
    return 0;
  }
  if (d < 1 || d > 31 || m < 1 || m > 12) return 0;
  DayNumber day = textToDay(asCp437(std::string(jjmmaa)));
  // A day that does not exist comes back as another: refused.
  return day != 0 && asBytes(dayToText(day)) == jjmmaa ? day : 0;
}

// An empty cell is a missing quote, 0. strtod must use up the whole cell, so "12.5x" is refused;
// it also reads "inf" and "nan", which isfinite turns away.
bool csvQuote(const std::string& cell, double& quote) {
  std::string text = trimBlanks(cell);
  if (text.empty()) {
    quote = 0;
    return true;
  }
  char* end = nullptr;
  quote = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && std::isfinite(quote) && quote >= 0;
}

bool readWholeFile(const std::string& path, std::string& text, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + " : fichier introuvable";
    return false;
  }
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

// The stock file as it is now, read from a copy: the program may have it open, and reading
// never applies a journal to the original.
template <typename Use>
bool withStockFile(const std::string& path, std::string& error, Use use) {
  namespace fs = std::filesystem;
  std::error_code ec;
  char pattern[] = "/tmp/videotex-sim-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    error = "répertoire temporaire impossible";
    return false;
  }
  fs::path dir(pattern);
  // The copy has a fixed short name, so the store opens the same path on its drive C whatever the
  // original is called.
  fs::copy_file(path, dir / "QUOTES.BRS", ec);
  bool ok = false;
  if (ec) {
    error = path + " : fichier introuvable";
  } else {
    DosFileSystem files;
    files.mapDrive('C', dir.string());
    RealClock clock;
    Memory memory;
    // The store is given the three objects above, so they are declared first and outlive it. This
    // block ends before remove_all, so the store is gone when its directory goes.
    StockStore store(files, clock, memory);
    store.initStore();
    if (store.openStockFile(asCp437(std::string("C:\\QUOTES.BRS"))) != OK) {
      error = path + " : fichier des valeurs illisible";
    } else {
      ok = use(store);
      if (!ok) error = path + " : fichier des valeurs sans cours";
      store.closeStockFile();
    }
  }
  fs::remove_all(dir, ec);
  return ok;
}

std::string storedName(const StockIndexEntry& e) { return trimBlanks(asBytes(e.name)); }

}  // namespace

// Remainders 0 to 4 are Monday to Friday: day 3 is a Friday (4), day 4 a Saturday (5). Holidays
// are not known, so 1 January 1986 counts as a trading day.
bool isTradingDay(DayNumber day) { return (day + 1) % 7 < 5; }  // 01/01/86 was a Wednesday

DayNumber nextTradingDay(DayNumber day) {
  do ++day;
  while (!isTradingDay(day));
  return day;
}

bool quotesFromCsv(std::string_view text, ServedQuotes& quotes, std::string& error) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<std::string> names;
  // Sorted by date, so the order of the lines does not matter; a date given twice shares one row,
  // where the later line's cells overwrite the earlier ones.
  std::map<DayNumber, std::vector<double>> rows;
  int lineNumber = 0;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (trimBlanks(line).empty()) continue;
    std::vector<std::string> fields = csvFields(line);
    auto where = "Ligne " + std::to_string(lineNumber) + " : ";
    if (names.empty()) {
      std::string first = trimBlanks(fields[0]);
      std::transform(first.begin(), first.end(), first.begin(), [](unsigned char c) { return std::tolower(c); });
      if (first != "date" || fields.size() < 2) {
        error = where + "la première colonne doit être \"date\"";
        return false;
      }
      // An unnamed column keeps its empty place so that names and cells stay in step; it is
      // dropped when the stocks are made.
      for (std::size_t i = 1; i < fields.size(); ++i) names.push_back(upperName(fields[i]));
      continue;
    }
    DayNumber day = csvDate(fields[0]);
    if (day == 0) {
      error = where + "date incorrecte";
      return false;
    }
    std::vector<double>& row = rows[day];
    // A short line leaves its missing cells at 0; cells beyond the last name are ignored.
    row.resize(names.size(), 0);
    for (std::size_t i = 1; i < fields.size() && i <= names.size(); ++i) {
      double q = 0;
      if (!csvQuote(fields[i], q)) {
        error = where + "cours incorrect";
        return false;
      }
      row[i - 1] = q;
    }
  }
  if (rows.empty()) {
    error = "aucun cours";
    return false;
  }
  // Assigned only now, so a refused text leaves the caller's quotes untouched.
  quotes = {};
  auto last = std::prev(rows.end());
  quotes.latestDay = last->first;
  const std::vector<double>* before = nullptr;
  if (last != rows.begin()) {
    before = &std::prev(last)->second;
    quotes.referenceDay = std::prev(last)->first;
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty()) continue;
    quotes.stocks.push_back({names[i], before ? (*before)[i] : 0, last->second[i]});
  }
  return true;
}

bool quotesFromStockFile(const std::string& path, ServedQuotes& quotes, std::string& error) {
  return withStockFile(path, error, [&](StockStore& store) {
    // Dates count from 1 but quotes from 0: with 10 dates the latest is date(10) with quotes[9],
    // the reference date(9) with quotes[8].
    int dates = store.dateCount();
    if (dates < 1) return false;
    quotes = {};
    quotes.latestDay = store.date(dates);
    quotes.referenceDay = dates > 1 ? store.date(dates - 1) : 0;
    for (int s = 1; s <= store.stockCount(); ++s) {
      if (!store.entry(s).live() || store.loadSeries(s) != OK) continue;
      const StockSeries* series = store.currentSeries();
      quotes.stocks.push_back({storedName(store.entry(s)), dates > 1 ? series->quotes[dates - 2] : 0,
                               series->quotes[dates - 1]});
    }
    return true;
  });
}

bool readQuotesFile(const std::string& path, ServedQuotes& quotes, std::string& error) {
  std::string text;
  if (!readWholeFile(path, text, error)) return false;
  // A stock file begins with its signature; anything else is taken for a CSV.
  bool stockFile = text.size() >= 2 && static_cast<unsigned char>(text[0]) == (STOCK_FILE_SIGNATURE & 0xFF) &&
                   static_cast<unsigned char>(text[1]) == (STOCK_FILE_SIGNATURE >> 8);
  if (stockFile) return quotesFromStockFile(path, quotes, error);
  if (!quotesFromCsv(text, quotes, error)) {
    error = path + " : " + error;
    return false;
  }
  return true;
}

bool continuedQuotes(const std::string& path, ServedQuotes& quotes, std::string& error) {
  return withStockFile(path, error, [&](StockStore& store) {
    int dates = store.dateCount();
    if (dates < 1) return false;
    quotes = {};
    // A file that ends on a Thursday gives Friday as the reference and Monday as the latest day.
    quotes.referenceDay = nextTradingDay(store.date(dates));
    quotes.latestDay = nextTradingDay(quotes.referenceDay);
    for (int s = 1; s <= store.stockCount(); ++s) {
      const StockIndexEntry& e = store.entry(s);
      if (!e.live() || store.loadSeries(s) != OK) continue;
      const StockSeries* series = store.currentSeries();
      double last = 0;
      // Goes back past missing quotes: 100, 102, 0 gives 102. A stock with no quote at all is left
      // out.
      for (int i = dates; i >= 1 && last == 0; --i) last = series->quotes[i - 1];
      if (last == 0) continue;
      // A step of at most 2 % either way, from the name and the day alone.
      double unit = StockStore::unitOf(e.unitType);
      // h % 41 is 0 to 40, so the change runs from -20 to +20 thousandths: 35 gives 1.015, and 100
      // becomes 101.5. The cast to int must come before the subtraction, which would wrap in
      // unsigned arithmetic. The same file gives the same quotes each time.
      auto step = [&](double from, DayNumber day) {
        std::uint32_t h = 2166136261u ^ day;
        for (char c : e.name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
        double moved = from * (1 + (static_cast<int>(h % 41) - 20) / 1000.0);
        // Rounded to a whole number of units and kept at one unit or more, so that a small quote
        // cannot become 0, which would mean a missing one.
        return std::max(unit, std::round(moved / unit) * unit);
      };
      double reference = step(last, quotes.referenceDay);
      quotes.stocks.push_back({storedName(e), reference, step(reference, quotes.latestDay)});
    }
    return true;
  });
}

}  // namespace tv::sim
