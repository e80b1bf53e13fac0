// tickervue-util info / dump / import / demo / export: stock files from scripts.
//
// Host paths are turned into DOS paths on the program's own drives (util/host_paths.h), so
// every file goes through the program's DosFileSystem and store. import and demo share one merge: a table of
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
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "export/stock_exporter.h"
#include "messages/error_codes.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/dos_files.h"
#include "platform/dos_names.h"
#include "platform/memory.h"
#include "stockfile/dates.h"
#include "stockfile/number_text.h"
#include "stockfile/store.h"
#include "util/commands.h"
#include "util/demo_data.h"
#include "util/host_paths.h"
#include "util/quote_csv.h"

namespace tv::util {

namespace {

using namespace tv::literals;

constexpr int DEFAULT_MAX_QUOTES = 1000;

std::string messageFor(ErrorCode code) { return toUtf8(errorMessage(code)); }

int fail(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  return 1;
}

// Host paths take the default extension by the program's own rule.
std::string withExtension(const std::string& path, const char* extension) {
  return asBytes(withDefaultExtension(asCp437(path), asCp437(extension)));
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

// The host services the commands run on, on the drives ZAREVA.PGM would have here. Messages
// about a file say the command and the file first, as "eval: FICHIER : message".
struct Session {
  std::string command;
  DosFileSystem files;
  RealClock clock;
  Memory memory;
  StockStore store{files, clock, memory};
  bool ready = false;
  std::string problem;  // why the last host path has no DOS path, or why the drives are not there

  explicit Session(std::string name) : command(std::move(name)) {
    ready = mapProgramDrives(files, problem);
    store.initStore();
  }

  int failed() const { return util::fail(command + ": " + problem); }
  int fail(const std::string& hostPath, const std::string& text) const {
    return util::fail(command + ": " + hostPath + " : " + text);
  }
  int fail(const std::string& hostPath, ErrorCode code) const { return fail(hostPath, messageFor(code)); }

  std::optional<Cp437String> dosPath(const std::string& hostPath) {
    return dosPathOfHost(files, hostPath, problem);
  }

  // Opens the stock file named on the command line; 0 or the exit code after a message. A
  // file left in the middle of an update is said on standard error.
  int open(const std::string& hostPath) {
    std::string file = withExtension(hostPath, "BRS");
    auto path = dosPath(file);
    if (!path) return failed();
    ErrorCode e = store.openStockFile(*path);
    if (e != OK) return fail(file, e);
    if (!store.cleanFlag())
      std::fprintf(stderr,
                   "Attention : %s a été laissé au milieu d'une mise à jour ; vérifier les derniers cours.\n",
                   hostPath.c_str());
    return 0;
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

// "--force" wherever it stands; the other arguments in rest.
bool takeForce(const Args& args, Args& rest) {
  bool force = false;
  for (const auto& a : args) {
    if (a == "--force") {
      force = true;
    } else {
      rest.push_back(a);
    }
  }
  return force;
}

// The CSV of the largest stock file is a few MB; more is not a table of quotes.
constexpr std::size_t MAX_CSV_SIZE = 64u << 20;

// Reads a whole file of at most `limit` bytes; `tooLarge` when it holds more.
ErrorCode readHostFile(Session& s, Cp437View path, std::size_t limit, std::string& text,
                       bool& tooLarge) {
  tooLarge = false;
  DosHandle h = 0;
  ErrorCode e = s.files.open(path, OpenMode::READ, h);
  if (e != OK) return e;
  // Read straight into the text, sized from the file: one copy of a few MB, not several.
  std::uint32_t size = 0;
  if (s.files.fileSize(h, size) == OK) text.reserve(std::min<std::size_t>(size, limit) + 1);
  for (;;) {
    std::size_t room = std::max<std::size_t>(text.capacity() - text.size(), 1 << 16);
    std::size_t start = text.size();
    text.resize(start + room);
    std::size_t done = 0;
    e = s.files.read(h, text.data() + start, room, done);
    text.resize(start + done);
    if (e != OK || done == 0) break;
    if (text.size() > limit) {
      tooLarge = true;
      break;
    }
  }
  ErrorCode c = s.files.close(h);
  return e != OK ? e : c;
}

}  // namespace

// --- commands ----------------------------------------------------------------------------

int runInfo(const Args& args) {
  Parsed p = parseArgs(args, {});
  if (!p.error.empty()) return fail("info: " + p.error);
  if (p.positional.size() != 1) return fail("usage: tickervue-util info FICHIER");
  Session s("info");
  if (!s.ready) return s.failed();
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
  Session s("dump");
  if (!s.ready) return s.failed();
  if (int code = s.open(p.positional[0])) return code;
  StockStore& store = s.store;
  std::vector<int> stocks;
  if (p.options.count("--stock")) {
    int stock = store.findStockByName(stockKey(p.options["--stock"]));
    if (stock < 0) return s.fail(withExtension(p.positional[0], "BRS"), "Action inconnue : " + p.options["--stock"]);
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
    if (e != OK) return s.fail(withExtension(p.positional[0], "BRS"), e);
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
  Args rest;
  bool force = takeForce(args, rest);
  Parsed p = parseArgs(rest, {"--max"});
  if (!p.error.empty()) return fail("import: " + p.error);
  if (p.positional.size() != 2) return fail("usage: tickervue-util import FICHIER CSV [--max N] [--force]");
  int maxQuotes = DEFAULT_MAX_QUOTES;
  if (p.options.count("--max")) {
    auto n = parseInteger(asCp437(p.options["--max"]));
    if (!n || *n < MIN_DATES || *n > MAX_DATES) return fail("import: --max " + p.options["--max"] + " : " + messageFor(ERR_BAD_DATE_COUNT));
    maxQuotes = static_cast<int>(*n);
  }
  Session s("import");
  if (!s.ready) return s.failed();
  const std::string& csv = p.positional[1];
  auto csvPath = s.dosPath(csv);
  if (!csvPath) return s.failed();
  std::string text;
  bool tooLarge = false;
  ErrorCode e = readHostFile(s, *csvPath, MAX_CSV_SIZE, text, tooLarge);
  if (e != OK) return s.fail(csv, e);
  if (tooLarge) return s.fail(csv, "fichier trop grand pour une table de cours (plus de 64 Mo)");
  QuoteTable table;
  std::string error = tableFromCsv(text, table);
  if (!error.empty()) return s.fail(csv, error);

  std::string file = withExtension(p.positional[0], "BRS");
  auto path = s.dosPath(file);
  if (!path) return s.failed();
  bool created = !s.files.exists(*path);
  if (created) {
    e = s.store.createStockFile(*path, maxQuotes);
    if (e != OK) return s.fail(file, e);
  }
  if (int code = s.open(file)) return code;
  // The size of a file is fixed when it is made; the import goes on, but the user said a size.
  if (!created && p.options.count("--max") && maxQuotes != s.store.maxQuotes())
    std::fprintf(stderr, "import: %s : --max %d sans effet, le fichier existe déjà (%d cours au plus)\n",
                 file.c_str(), maxQuotes, s.store.maxQuotes());
  // Quotes merged into a half-updated file would hide what is missing in it.
  if (!s.store.cleanFlag() && !force)
    return s.fail(file, "import refusé : le fichier doit d'abord être vérifié (--force pour importer quand même)");
  DayNumber newest = s.store.dateCount() > 0 ? s.store.dates().back() : 0;
  std::vector<DayNumber> skipped;
  e = mergeQuotes(s.store, std::move(table), skipped);
  for (DayNumber day : skipped)
    std::fprintf(stderr, "Date %s plus ancienne que la dernière date du fichier (%s) : ligne ignorée\n",
                 toUtf8(dayToText(day)).c_str(), toUtf8(dayToText(newest)).c_str());
  return e == OK ? 0 : s.fail(file, e);
}

int runDemo(const Args& args) {
  Args rest;
  bool force = takeForce(args, rest);
  Parsed p = parseArgs(rest, {});
  if (!p.error.empty()) return fail("demo: " + p.error);
  if (p.positional.size() != 1) return fail("usage: tickervue-util demo REPERTOIRE [--force]");
  const std::string& given = p.positional[0];
  Session s("demo");
  if (!s.ready) return s.failed();
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::absolute(given, ec).lexically_normal();
  if (!dir.has_filename()) dir = dir.parent_path();
  // Said as the user named them.
  std::string stockName = (std::filesystem::path(given) / "DEMO.BRS").string();
  std::string commandName = (std::filesystem::path(given) / "DEMO.MTL").string();
  auto stockPath = s.dosPath((dir / "DEMO.BRS").string());
  if (!stockPath) return s.failed();
  auto commandPath = s.dosPath((dir / "DEMO.MTL").string());
  if (!commandPath) return s.failed();
  // The directory itself is made, but not a whole tree: a mistyped parent would otherwise
  // put the demo somewhere nobody looks.
  if (!std::filesystem::is_directory(dir, ec)) {
    std::filesystem::path parent = dir.parent_path();
    if (std::filesystem::exists(dir, ec))
      return fail("demo: " + given + " : ce n'est pas un répertoire");
    if (!std::filesystem::is_directory(parent, ec))
      return fail("demo: " + given + " : le répertoire " + parent.string() +
                  " n'existe pas ; le créer d'abord");
    if (!std::filesystem::create_directory(dir, ec) || ec)
      return fail("demo: " + given + " : impossible de créer le répertoire");
  }
  // Quotes a user imported into the demo are not thrown away without being asked.
  if (!force)
    for (const auto& [name, dos] : {std::pair{stockName, *stockPath}, std::pair{commandName, *commandPath}})
      if (s.files.exists(dos))
        return s.fail(name, "le fichier existe déjà (--force pour le remplacer)");
  ErrorCode e = writeDemoData(s.store, s.clock, *stockPath, *commandPath);
  return e == OK ? 0 : s.fail(stockName, e);
}

namespace {

// An option's value, any case: "sylk", "SLK".
std::string lowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::optional<ExportFormat> formatNamed(const std::string& name) {
  std::string n = lowerAscii(name);
  if (n == "ascii" || n == "asc") return ExportFormat::ASCII;
  if (n == "sylk" || n == "slk") return ExportFormat::SYLK;
  if (n == "dif") return ExportFormat::DIF;
  return std::nullopt;
}

std::optional<ExportFormat> formatOfExtension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  if (extension.empty()) return std::nullopt;
  std::string e = lowerAscii(extension.substr(1));
  if (e == "asc") return ExportFormat::ASCII;
  if (e == "slk") return ExportFormat::SYLK;
  if (e == "dif") return ExportFormat::DIF;
  return std::nullopt;
}

constexpr const char* EXPORT_USAGE =
    "usage: tickervue-util export FICHIER SORTIE [--format ascii|sylk|dif] [--stock NOM]...\n"
    "                             [--from JJ/MM/AA] [--to JJ/MM/AA] [--charset cp437|cp1252]";

}  // namespace

int runExport(const Args& args) {
  std::vector<std::string> positional, names;
  std::map<std::string, std::string> options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.rfind("--", 0) != 0) {
      positional.push_back(a);
      continue;
    }
    if (a != "--format" && a != "--stock" && a != "--from" && a != "--to" && a != "--charset")
      return fail("export: option inconnue : " + a);
    if (i + 1 >= args.size()) return fail("export: valeur manquante : " + a);
    if (a == "--stock")
      names.push_back(args[i + 1]);
    else
      options[a] = args[i + 1];
    ++i;
  }
  if (positional.size() != 2) return fail(EXPORT_USAGE);
  const std::string& output = positional[1];

  std::optional<ExportFormat> format;
  if (options.count("--format")) {
    format = formatNamed(options["--format"]);
    if (!format) return fail("export: --format " + options["--format"] + " : format inconnu (ascii, sylk ou dif)");
  } else {
    format = formatOfExtension(output);
    if (!format) return fail("export: " + output + " : format inconnu, à donner par --format ou l'extension ASC, SLK ou DIF");
  }
  NameCharset charset = NameCharset::CP437;
  if (options.count("--charset")) {
    std::string c = lowerAscii(options["--charset"]);
    if (c == "cp1252")
      charset = NameCharset::CP1252;
    else if (c != "cp437")
      return fail("export: --charset " + options["--charset"] + " : jeu de caractères inconnu (cp437 ou cp1252)");
  }
  DayNumber from = 0, to = 0xFFFF;
  for (auto [option, day] : {std::pair{"--from", &from}, std::pair{"--to", &to}}) {
    if (!options.count(option)) continue;
    *day = readDate(options[option]);
    if (*day == 0) return fail(std::string("export: ") + option + " " + options[option] + " : " + messageFor(ERR_BAD_DATE));
  }

  Session s("export");
  if (!s.ready) return s.failed();
  std::string file = withExtension(positional[0], "BRS");
  if (int code = s.open(file)) return code;
  StockStore& store = s.store;

  // The file's name order, whatever the order given, each stock once.
  std::set<int> chosen;
  for (const std::string& name : names) {
    // A longer name is no stock's, though its first 20 characters may be.
    Cp437String given = trimmed(fromUtf8(name));
    bool fits = given.size() - std::min(given.find_first_not_of(' '), given.size()) <=
                static_cast<std::size_t>(STOCK_NAME_LENGTH);
    int stock = fits ? store.findStockByName(stockKey(name)) : -1;
    if (stock < 0) return s.fail(file, "Action inconnue : " + name);
    chosen.insert(stock);
  }
  if (names.empty())
    for (int i = 1; i <= store.stockCount(); ++i)
      if (store.entry(i).live()) chosen.insert(i);
  std::vector<int> stocks(chosen.begin(), chosen.end());

  int start = 1;
  while (start <= store.dateCount() && store.date(start) < from) ++start;
  int end = store.dateCount();
  while (end >= 1 && store.date(end) > to) --end;
  if (start > end || stocks.empty()) return s.fail(file, ERR_NO_QUOTES_IN_PERIOD);

  auto outPath = s.dosPath(output);
  if (!outPath) return s.failed();
  std::unique_ptr<StockExporter> exporter = makeStockExporter(*format, s.files, store, charset);
  if (stocks.size() == 1) {
    if (ErrorCode e = store.loadSeries(stocks[0]); e != OK) return s.fail(file, e);
    ErrorCode e = exporter->exportOneStock(*store.currentSeries(), start, end, *outPath);
    return e == OK ? 0 : s.fail(output, e);
  }
  if (ErrorCode e = exporter->beginExport(static_cast<int>(stocks.size()), start, end, *outPath); e != OK)
    return s.fail(output, e);
  for (int stock : stocks) {
    if (ErrorCode e = store.loadSeries(stock); e != OK) return s.fail(file, e);
    if (ErrorCode e = exporter->writeStock(*store.currentSeries()); e != OK) return s.fail(output, e);
  }
  ErrorCode e = exporter->endExport();
  return e == OK ? 0 : s.fail(output, e);
}

}  // namespace tv::util
