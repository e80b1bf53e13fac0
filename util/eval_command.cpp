// tickervue-util eval FICHIER TEXTE [--date JJ/MM/AA] [--stock NOM] [--portfolio PRF]
//                                   [--each-stock | --each-date]
// Compiles the formula list against the stock file as the formula window would (upper-cased,
// empty titles) and prints one line per evaluation, the results tab-separated.
// Exit codes: 0 done, 1 usage or file error, 2 parse error, 3 evaluation error.
#include <cstdio>
#include <filesystem>
#include <string>

#include "formula/evaluator.h"
#include "formula/formula.h"
#include "messages/error_codes.h"
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/dos_names.h"
#include "platform/memory.h"
#include "portfolio/portfolio.h"
#include "stockfile/dates.h"
#include "stockfile/store.h"
#include "util/commands.h"
#include "util/host_paths.h"
#include "util/quote_csv.h"

namespace tv::util {

namespace {

using namespace tv::literals;

std::string fileErrorText(ErrorCode code) { return toUtf8(errorMessage(code)); }

int usageError(const std::string& text) {
  std::fprintf(stderr, "eval: %s\n", text.c_str());
  return 1;
}

std::string trimmedName(Cp437View name) {
  std::size_t end = name.find_last_not_of(' ');
  return toUtf8(end == Cp437View::npos ? Cp437View() : name.substr(0, end + 1));
}

std::string resultText(const FormulaValue& v, const StockStore& store) {
  switch (v.type) {
    case ValueType::NUMBER: {
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, "number %.17g", v.value);
      return buffer;
    }
    case ValueType::DATE: {
      double index = v.value;
      int i = index >= 1 && index <= store.dateCount() ? static_cast<int>(index + 0.5) : 0;
      return "date " + toUtf8(dayToText(store.date(i)));
    }
    case ValueType::BOOLEAN: return v.value != 0 ? "boolean 1" : "boolean 0";
    case ValueType::STOCK: {
      double index = v.value;
      int i = index >= 1 && index <= store.stockCount() ? static_cast<int>(index + 0.5) : 0;
      return "stock " + (i > 0 ? trimmedName(store.entry(i).name) : std::string());
    }
    case ValueType::MISSING: return "missing";
    case ValueType::NONE: return "none";
  }
  return "none";
}

struct EvalOptions {
  std::string file;
  std::string text;
  std::string date;
  std::string stock;
  std::string portfolio;
  bool hasDate = false;
  bool hasStock = false;
  bool eachStock = false;
  bool eachDate = false;
};

bool parseOptions(const Args& args, EvalOptions& options, std::string& problem) {
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) {
        problem = a + " attend une valeur";
        return false;
      }
      into = args[++i];
      return true;
    };
    if (a == "--date") {
      if (!value(options.date)) return false;
      options.hasDate = true;
    } else if (a == "--stock") {
      if (!value(options.stock)) return false;
      options.hasStock = true;
    } else if (a == "--portfolio") {
      if (!value(options.portfolio)) return false;
    } else if (a == "--each-stock") {
      options.eachStock = true;
    } else if (a == "--each-date") {
      options.eachDate = true;
    } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      problem = "option inconnue " + a;
      return false;
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 2) {
    problem = "usage: tickervue-util eval FICHIER TEXTE [--date JJ/MM/AA] [--stock NOM] "
              "[--portfolio PRF] [--each-stock | --each-date]";
    return false;
  }
  if (options.eachStock && options.eachDate) {
    problem = "--each-stock et --each-date s'excluent";
    return false;
  }
  options.file = positional[0];
  options.text = positional[1];
  return true;
}

bool dosPath(DosFileSystem& files, const std::string& host, Cp437String& path, std::string& problem) {
  auto dos = dosPathOfHost(files, host, problem);
  if (dos) path = *dos;
  return dos.has_value();
}

}  // namespace

int runEval(const Args& args) {
  EvalOptions options;
  std::string problem;
  if (!parseOptions(args, options, problem)) return usageError(problem);

  DosFileSystem files;
  if (!mapProgramDrives(files, problem)) return usageError(problem);
  RealClock clock;
  Memory memory;
  StockStore store(files, clock, memory);
  store.initStore();

  // The default extension, by the program's own rule, as info and dump take it.
  options.file = asBytes(withDefaultExtension(asCp437(options.file), "BRS"));
  Cp437String stockPath;
  if (!dosPath(files, options.file, stockPath, problem)) return usageError(problem);
  if (ErrorCode error = store.openStockFile(stockPath); error != OK)
    return usageError(options.file + " : " + fileErrorText(error));

  Portfolio portfolio(files, memory, store);
  portfolio.initPortfolio();
  if (!options.portfolio.empty()) {
    Cp437String path;
    if (!dosPath(files, options.portfolio, path, problem)) return usageError(problem);
    if (ErrorCode error = portfolio.loadPortfolio(path); error != OK)
      return usageError(options.portfolio + " : " + fileErrorText(error));
  }

  StoreFormulaSource source(store);
  FormulaEvaluator evaluator(source, &portfolio, &memory);

  int date = store.dateCount();
  if (options.hasDate) {
    // As import reads its dates: a day that does not exist is refused, not moved to another.
    DayNumber day = readDate(options.date);
    if (day == 0) return usageError(toUtf8("Date incorrecte") + " : " + options.date);
    date = nearestDateIndex(source, day);
  }
  int stock = 0;
  if (options.hasStock) {
    Cp437String name = fromUtf8(options.stock);
    if (name.size() <= static_cast<std::size_t>(STOCK_NAME_LENGTH)) {
      name.append(STOCK_NAME_LENGTH - name.size(), ' ');
      stock = store.findStockByName(name);
    } else {
      stock = -1;
    }
    if (stock <= 0) return usageError(toUtf8(evaluationErrorMessage(EVAL_UNKNOWN_STOCK)) + " : " + options.stock);
  }

  // As the formula editor does: every character upper-cased as it is typed.
  Cp437String text = cp437Upper(fromUtf8(options.text));
  FormulaList list;
  FormulaTitles titles;
  if (ErrorCode error = compileFormulaList(source, text, titles, list, &memory); error != OK) {
    std::printf("parse-error %d %s\n", error, toUtf8(parseErrorMessage(error)).c_str());
    return 2;
  }

  auto evaluateLine = [&](const std::string& prefix) {
    std::string line = prefix;
    evaluator.evaluationDate = date;
    evaluator.evaluationStock = stock;
    for (std::size_t k = 0; k < list.entries.size(); ++k) {
      FormulaValue value;
      ErrorCode error = evaluator.evaluateFormula(list.entries[k].code, value);
      if (k > 0) line += '\t';
      if (error != OK) {
        line += "eval-error " + std::to_string(error) + " " +
                toUtf8(evaluationErrorMessage(error));
        std::printf("%s\n", line.c_str());
        return false;
      }
      line += resultText(value, store);
    }
    std::printf("%s\n", line.c_str());
    return true;
  };

  bool ok = true;
  if (options.eachStock) {
    for (int s = 1; s <= store.stockCount() && ok; ++s) {
      if (!store.entry(s).live()) continue;
      stock = s;
      ok = evaluateLine(trimmedName(store.entry(s).name) + "\t");
    }
  } else if (options.eachDate) {
    for (int d = 1; d <= store.dateCount() && ok; ++d) {
      date = d;
      ok = evaluateLine(toUtf8(dayToText(store.date(d))) + "\t");
    }
  } else {
    ok = evaluateLine("");
  }
  evaluator.freeFormulaList(list);
  std::fflush(stdout);
  return ok ? 0 : 3;
}

}  // namespace tv::util
