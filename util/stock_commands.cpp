// tickervue-util info / dump / import / demo: stock files from scripts.
//
// Host paths are turned into DOS paths on a drive mapped to "/", so every file goes through
// the program's own DosFileSystem and store. import and demo share one merge: a table of
// dated quotes is added date pair by date pair through the store's update operations
// (findOrAddDate, writeQuotePair through the block buffer, addStock, endUpdate), then every
// stock it touched gets the unit its largest quote calls for (storeSeries), as the program's
// own quote editing does.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/dos_files.h"
#include "platform/dos_names.h"
#include "platform/memory.h"
#include "stockfile/dates.h"
#include "stockfile/number_text.h"
#include "stockfile/store.h"
#include "tui/errors.h"
#include "util/commands.h"
#include "util/demo_data.h"
#include "util/host_paths.h"
#include "util/stock_merge.h"

namespace tv::util {

namespace {

using namespace tv::literals;

constexpr int DEFAULT_MAX_QUOTES = 1000;

std::string messageFor(ErrorCode code) { return toUtf8(errorMessage(code)); }

int fail(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  return 1;
}
int fail(ErrorCode code) { return fail(messageFor(code)); }

// Host paths take the default extension by the program's own rule.
std::string withExtension(const std::string& path, const char* extension) {
  return asBytes(withDefaultExtension(asCp437(path), asCp437(extension)));
}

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

int decimalsOf(int unitType) { return unitType == 1 ? 2 : unitType == 2 ? 1 : 0; }

std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// The host services the commands run on: every host path is a DOS path on drive C: = "/".
struct Session {
  DosFileSystem files;
  RealClock clock;
  Memory memory;
  StockStore store{files, clock, memory};

  Session() {
    mapHostRoot(files);
    store.initStore();
  }

  std::optional<Cp437String> dosPath(const std::string& hostPath) const {
    return dosPathOfHost(files, hostPath);
  }

  // Opens the stock file named on the command line; 0 or the exit code after a message.
  int open(const std::string& hostPath) {
    auto path = dosPath(withExtension(hostPath, "BRS"));
    if (!path) return fail(-7);
    ErrorCode e = store.openStockFile(*path);
    return e == OK ? 0 : fail(e);
  }
};

// Positional arguments and "--name value" options.
struct Parsed {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;
  std::string error;
};

Parsed parseArgs(const Args& args, const std::set<std::string>& known) {
  Parsed p;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i].rfind("--", 0) == 0) {
      if (!known.count(args[i])) {
        p.error = "option inconnue : " + args[i];
      } else if (i + 1 >= args.size()) {
        p.error = "valeur manquante : " + args[i];
      } else {
        p.options[args[i]] = args[i + 1];
        ++i;
      }
    } else {
      p.positional.push_back(args[i]);
    }
  }
  return p;
}

// --- CSV -----------------------------------------------------------------------------------

// RFC 4180 records: quoted fields with "" inside, CRLF or LF line ends.
std::vector<std::vector<std::string>> parseCsv(const std::string& text, std::vector<int>& lines,
                                               std::string& error) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  bool quoted = false, fieldStarted = false;
  int line = 1, recordLine = 1;
  std::size_t i = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  auto endRecord = [&] {
    record.push_back(field);
    field.clear();
    fieldStarted = false;
    bool blank = record.size() == 1 && record[0].empty();
    if (!blank) {
      records.push_back(record);
      lines.push_back(recordLine);
    }
    record.clear();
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
      record.push_back(field);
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

ErrorCode readHostFile(Session& s, const std::string& hostPath, std::string& text) {
  auto path = s.dosPath(hostPath);
  if (!path) return -7;
  DosHandle h = 0;
  ErrorCode e = s.files.open(*path, OpenMode::READ, h);
  if (e != OK) return e;
  char buffer[65536];
  for (;;) {
    std::size_t done = 0;
    e = s.files.read(h, buffer, sizeof buffer, done);
    if (e != OK || done == 0) break;
    text.append(buffer, done);
  }
  ErrorCode c = s.files.close(h);
  return e != OK ? e : c;
}

// Builds the table from CSV text; an empty string or the message of the first fault.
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

}  // namespace

// --- the merge ---------------------------------------------------------------------------

ErrorCode mergeTable(StockStore& store, QuoteTable table, std::vector<std::string>& warnings) {
  // One column per name; duplicate columns fold into the first.
  std::vector<Cp437String> names;
  std::vector<std::size_t> columnOf(table.names.size());
  for (std::size_t c = 0; c < table.names.size(); ++c) {
    auto it = std::find(names.begin(), names.end(), table.names[c]);
    columnOf[c] = static_cast<std::size_t>(it - names.begin());
    if (it == names.end()) names.push_back(table.names[c]);
  }
  // Chronological, one row per date, later rows filling in over earlier ones.
  std::stable_sort(table.rows.begin(), table.rows.end(),
                   [](const QuoteTable::Row& a, const QuoteTable::Row& b) { return a.day < b.day; });
  std::vector<QuoteTable::Row> rows;
  for (auto& row : table.rows) {
    if (rows.empty() || rows.back().day != row.day) {
      rows.push_back({row.day, std::vector<std::optional<double>>(names.size()), row.line});
    }
    for (std::size_t c = 0; c < row.cells.size(); ++c)
      if (row.cells[c]) rows.back().cells[columnOf[c]] = row.cells[c];
  }
  // A date older than the newest one that the file does not hold has no place in the ring.
  DayNumber newest = store.dateCount() > 0 ? store.dates().back() : 0;
  std::vector<QuoteTable::Row> kept;
  for (auto& row : rows) {
    const auto& held = store.dates();
    if (row.day < newest && std::find(held.begin(), held.end(), row.day) == held.end()) {
      warnings.push_back("Date " + toUtf8(dayToText(row.day)) +
                         " plus ancienne que la dernière date du fichier (" + toUtf8(dayToText(newest)) +
                         ") : ligne ignorée");
      continue;
    }
    kept.push_back(std::move(row));
  }
  if (kept.empty()) return OK;

  std::set<Cp437String> touched;
  ErrorCode e = OK;
  for (std::size_t r = 0; r < kept.size() && e == OK; r += 2) {
    const QuoteTable::Row& rowA = kept[r];
    const QuoteTable::Row& rowB = r + 1 < kept.size() ? kept[r + 1] : kept[r];
    DateSlotResult a, b;
    e = store.findOrAddDate(rowA.day, a);
    if (e == OK) e = store.findOrAddDate(rowB.day, b);
    if (e != OK) break;
    // What each known stock gets: the cell's quote, or nothing (a kept value at a date the
    // file held, a 0 at a new date whose slot may still hold a dropped date's quote).
    struct Pair {
      double quoteA = 0, quoteB = 0;
      bool keepA = false, keepB = false;
    };
    std::vector<Pair> pairs(store.stockCount() + 1);
    for (int stock = 1; stock <= store.stockCount(); ++stock) pairs[stock] = {0, 0, a.present, b.present};
    std::vector<std::size_t> unknown;
    for (std::size_t c = 0; c < names.size(); ++c) {
      int stock = store.findStockByName(names[c]);
      if (stock < 0) {
        unknown.push_back(c);
        continue;
      }
      Pair& p = pairs[stock];
      if (rowA.cells[c]) p.quoteA = *rowA.cells[c], p.keepA = false;
      if (rowB.cells[c]) p.quoteB = *rowB.cells[c], p.keepB = false;
      if (rowA.cells[c] || rowB.cells[c]) touched.insert(names[c]);
    }
    for (int block = 1; block <= store.blockCount() && e == OK; ++block) {
      e = store.loadBlockQuotes(block);
      for (int slot = 1; slot <= SLOTS_PER_BLOCK && e == OK; ++slot) {
        auto where = store.findStockBySlot(block, slot);
        if (!where || !where->live) continue;
        const Pair& p = pairs[where->stock];
        e = store.writeQuotePair(where->stock, a.slot, b.slot, p.quoteA, p.quoteB, p.keepA, p.keepB);
      }
      ErrorCode s = store.saveBlockQuotes(block);
      if (e == OK) e = s;
    }
    for (std::size_t c : unknown) {
      if (e != OK) break;
      double qA = rowA.cells[c].value_or(0), qB = rowB.cells[c].value_or(0);
      if (qA == 0 && qB == 0) continue;
      e = store.addStock(names[c], a.slot, b.slot, qA, qB);
      touched.insert(names[c]);
    }
  }
  ErrorCode end = store.endUpdate();
  if (e == OK) e = end;
  if (e != OK) return e;

  // Each stock touched gets the unit its largest quote calls for.
  for (const Cp437String& name : touched) {
    int stock = store.findStockByName(name);
    if (stock < 0) continue;
    e = store.loadSeries(stock);
    if (e != OK) return e;
    const StockSeries* series = store.currentSeries();
    double largest = 0;
    for (int i = 0; i < store.dateCount(); ++i) largest = std::max(largest, series->quotes[i]);
    if (StockStore::unitTypeFor(std::min(largest, MAX_STORED_QUOTE)) != store.entry(stock).unitType) {
      e = store.storeSeries(stock);
      if (e != OK) return e;
    }
  }
  store.releaseSeriesCache();
  return OK;
}

// --- commands ----------------------------------------------------------------------------

int runInfo(const Args& args) {
  Parsed p = parseArgs(args, {});
  if (!p.error.empty()) return fail("info: " + p.error);
  if (p.positional.size() != 1) return fail("usage: tickervue-util info FICHIER");
  Session s;
  if (int code = s.open(p.positional[0])) return code;
  const StockStore& store = s.store;
  int live = 0;
  for (const auto& entry : store.entries()) live += entry.live() ? 1 : 0;
  auto dateText = [&](int index) { return store.dateCount() ? toUtf8(dayToText(store.date(index))) : ""; };
  std::printf("max_quotes: %d\n", store.maxQuotes());
  std::printf("dates: %d\n", store.dateCount());
  std::printf("stocks: %d\n", live);
  std::printf("deleted: %d\n", store.stockCount() - live);
  std::printf("first_date: %s\n", dateText(1).c_str());
  std::printf("last_date: %s\n", dateText(store.dateCount()).c_str());
  std::printf("command: %s\n", toUtf8(store.commandName()).c_str());
  std::printf("clean: %d\n", store.cleanFlag() ? 1 : 0);
  return 0;
}

int runDump(const Args& args) {
  Parsed p = parseArgs(args, {"--stock"});
  if (!p.error.empty()) return fail("dump: " + p.error);
  if (p.positional.size() != 1) return fail("usage: tickervue-util dump FICHIER [--stock NOM]");
  Session s;
  if (int code = s.open(p.positional[0])) return code;
  StockStore& store = s.store;
  std::vector<int> stocks;
  if (p.options.count("--stock")) {
    int stock = store.findStockByName(stockKey(p.options["--stock"]));
    if (stock < 0) return fail("Action inconnue : " + p.options["--stock"]);
    stocks.push_back(stock);
  } else {
    for (int i = 1; i <= store.stockCount(); ++i)
      if (store.entry(i).live()) stocks.push_back(i);
  }
  // Column by column from the file, then written row by row.
  std::vector<std::vector<double>> quotes;
  std::string out = "date";
  for (int stock : stocks) {
    ErrorCode e = store.loadSeries(stock);
    if (e != OK) return fail(e);
    const StockSeries* series = store.currentSeries();
    quotes.emplace_back(series->quotes.begin(), series->quotes.begin() + store.dateCount());
    out += "," + csvField(toUtf8(trimmed(store.entry(stock).name)));
  }
  out += "\n";
  for (int i = 1; i <= store.dateCount(); ++i) {
    out += toUtf8(dayToText(store.date(i)));
    for (std::size_t k = 0; k < stocks.size(); ++k) {
      out += ",";
      double q = quotes[k][i - 1];
      if (q != 0) out += asBytes(formatNumber(q, 0, decimalsOf(store.entry(stocks[k]).unitType)));
    }
    out += "\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

int runImport(const Args& args) {
  Parsed p = parseArgs(args, {"--max"});
  if (!p.error.empty()) return fail("import: " + p.error);
  if (p.positional.size() != 2) return fail("usage: tickervue-util import FICHIER CSV [--max N]");
  int maxQuotes = DEFAULT_MAX_QUOTES;
  if (p.options.count("--max")) {
    auto n = parseInteger(asCp437(p.options["--max"]));
    if (!n || *n < MIN_DATES || *n > MAX_DATES) return fail(ERR_BAD_DATE_COUNT);
    maxQuotes = static_cast<int>(*n);
  }
  Session s;
  std::string text;
  ErrorCode e = readHostFile(s, p.positional[1], text);
  if (e != OK) return fail(e);
  QuoteTable table;
  std::string error = tableFromCsv(text, table);
  if (!error.empty()) return fail(error);

  std::string file = withExtension(p.positional[0], "BRS");
  auto path = s.dosPath(file);
  if (!path) return fail(-7);
  if (!s.files.exists(*path)) {
    e = s.store.createStockFile(*path, maxQuotes);
    if (e != OK) return fail(e);
  }
  if (int code = s.open(file)) return code;
  std::vector<std::string> warnings;
  e = mergeTable(s.store, std::move(table), warnings);
  for (const auto& w : warnings) std::fprintf(stderr, "%s\n", w.c_str());
  return e == OK ? 0 : fail(e);
}

int runDemo(const Args& args) {
  Parsed p = parseArgs(args, {});
  if (!p.error.empty()) return fail("demo: " + p.error);
  if (p.positional.size() != 1) return fail("usage: tickervue-util demo REPERTOIRE");
  std::error_code ec;
  std::filesystem::create_directories(p.positional[0], ec);
  if (ec) return fail(DOS_PATH_NOT_FOUND);
  Session s;
  std::string dir = std::filesystem::absolute(p.positional[0], ec).lexically_normal().string();
  auto stockPath = s.dosPath(dir + "/DEMO.BRS");
  auto commandPath = s.dosPath(dir + "/DEMO.MTL");
  if (!stockPath || !commandPath) return fail(-7);
  ErrorCode e = writeDemoData(s.store, s.clock, *stockPath, *commandPath);
  return e == OK ? 0 : fail(e);
}

}  // namespace tv::util
