// tickervue-util hitparade FICHIER (TEXTE | --formula-file F) [--titles "T1;T2;T3;T4"]
//                          [--date JJ/MM/AA] [--portfolio PRF] [--sort N]
// tickervue-util graph FICHIER (TEXTE | --formula-file F) [--stock NOM] [--from JJ/MM/AA]
//                      [--to JJ/MM/AA] [--titles ...] [--portfolio PRF] [--png OUT] [--pcx OUT]
// The hit parade's result list and the values table of the graphical analysis as the program
// shows them, one line each in UTF-8 with trailing blanks removed; the panel chart of the
// curves as the VGA screen's picture (PNG) or the PCX file of the chart's export.
// Exit codes: 0 done, 1 usage or file error, 2 parse error, 3 evaluation error.
#include <cstdio>
#include <optional>
#include <string>

#include "chart/chart_drawing.h"
#include "formula/curves.h"
#include "formula/evaluator.h"
#include "formula/formula.h"
#include "formula/formula_file.h"
#include "formula/hit_parade.h"
#include "graphics/graphics.h"
#include "graphics/png_export.h"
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

struct FormulaOptions {
  std::string command;  // "hitparade" or "graph", for messages
  std::string file, text, formulaFile, titles, date, from, to, stock, portfolio, sort, png, pcx;
  bool hasText = false, hasTitles = false;
};

int usageError(const FormulaOptions& o, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", o.command.c_str(), text.c_str());
  return 1;
}

bool parseOptions(const Args& args, FormulaOptions& o, bool graph, std::string& problem) {
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string* into = nullptr;
    if (a == "--formula-file") into = &o.formulaFile;
    else if (a == "--titles") into = &o.titles, o.hasTitles = true;
    else if (a == "--portfolio") into = &o.portfolio;
    else if (!graph && a == "--date") into = &o.date;
    else if (!graph && a == "--sort") into = &o.sort;
    else if (graph && a == "--stock") into = &o.stock;
    else if (graph && a == "--from") into = &o.from;
    else if (graph && a == "--to") into = &o.to;
    else if (graph && a == "--png") into = &o.png;
    else if (graph && a == "--pcx") into = &o.pcx;
    else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      problem = "option inconnue " + a;
      return false;
    }
    if (into) {
      if (i + 1 >= args.size()) {
        problem = a + " attend une valeur";
        return false;
      }
      *into = args[++i];
    } else {
      positional.push_back(a);
    }
  }
  std::size_t wanted = o.formulaFile.empty() ? 2 : 1;
  if (positional.size() != wanted) {
    problem = graph ? "usage: tickervue-util graph FICHIER (TEXTE | --formula-file F) [--stock NOM] "
                      "[--from JJ/MM/AA] [--to JJ/MM/AA] [--titles \"T1;T2;T3;T4\"] [--portfolio PRF] "
                      "[--png SORTIE] [--pcx SORTIE]"
                    : "usage: tickervue-util hitparade FICHIER (TEXTE | --formula-file F) "
                      "[--titles \"T1;T2;T3;T4\"] [--date JJ/MM/AA] [--portfolio PRF] [--sort N]";
    return false;
  }
  o.file = positional[0];
  if (wanted == 2) {
    o.text = positional[1];
    o.hasText = true;
  }
  return true;
}

std::string trimmed(Cp437View text) {
  std::size_t end = text.find_last_not_of(' ');
  return toUtf8(end == Cp437View::npos ? Cp437View() : text.substr(0, end + 1));
}

void printLine(Cp437View text) { std::printf("%s\n", trimmed(text).c_str()); }

// A date of the file: the day must exist and be one of its trading days.
std::optional<int> fileDateIndex(const StockStore& store, const std::string& text) {
  DayNumber day = readDate(text);
  if (day == 0) return std::nullopt;
  for (int i = 1; i <= store.dateCount(); ++i)
    if (store.date(i) == day) return i;
  return std::nullopt;
}

// The stock file, portfolio and formula of a run, as the program holds them.
struct FormulaRun {
  DosFileSystem files;
  RealClock clock;
  Memory memory;
  StockStore store{files, clock, memory};
  Portfolio portfolio{files, memory, store};
  StoreFormulaSource source{store};
  FormulaEvaluator evaluator{source, &portfolio, &memory};
  FormulaList list;

  // 0 when ready; else the exit code, the message written.
  int open(FormulaOptions& o) {
    std::string problem;
    if (!mapProgramDrives(files, problem)) return usageError(o, problem);
    store.initStore();
    portfolio.initPortfolio();
    o.file = asBytes(withDefaultExtension(asCp437(o.file), "BRS"));
    auto stockPath = dosPathOfHost(files, o.file, problem);
    if (!stockPath) return usageError(o, problem);
    if (ErrorCode error = store.openStockFile(*stockPath); error != OK)
      return usageError(o, o.file + " : " + toUtf8(errorMessage(error)));
    if (!o.portfolio.empty()) {
      auto path = dosPathOfHost(files, o.portfolio, problem);
      if (!path) return usageError(o, problem);
      if (ErrorCode error = portfolio.loadPortfolio(*path); error != OK)
        return usageError(o, o.portfolio + " : " + toUtf8(errorMessage(error)));
    }
    CurrentFormula formula;
    if (o.hasText) {
      // As the formula editor does: every character upper-cased as it is typed.
      formula.text = cp437Upper(fromUtf8(o.text));
    } else {
      auto path = dosPathOfHost(files, o.formulaFile, problem);
      if (!path) return usageError(o, problem);
      if (ErrorCode error = loadFormulaFile(files, *path, formula); error != OK)
        return usageError(o, o.formulaFile + " : " + toUtf8(errorMessage(error)));
    }
    if (o.hasTitles) {
      formula.clearTitles();
      Cp437String all = fromUtf8(o.titles);
      std::size_t k = 0, start = 0;
      while (k < formula.titles.size() && start <= all.size()) {
        std::size_t end = all.find(';', start);
        if (end == Cp437String::npos) end = all.size();
        formula.titles[k++] = all.substr(start, end - start);
        start = end + 1;
      }
    }
    if (ErrorCode error = compileFormulaList(source, formula.text, formula.titles, list, &memory);
        error != OK) {
      std::printf("parse-error %d %s\n", error, toUtf8(parseErrorMessage(error)).c_str());
      return 2;
    }
    if (list.flags.usesPortfolio && !portfolio.portfolioLoaded())
      return usageError(o, "cette formule demande un portefeuille (--portfolio)");
    return 0;
  }

  int evaluationError(ErrorCode error) {
    std::printf("eval-error %d %s\n", error, toUtf8(evaluationErrorMessage(error)).c_str());
    return 3;
  }

  // The header, the two title lines and the result lines, as dialog 1075 holds them.
  int printHitParade(int dateIndex, int presses, int singleStock = 0) {
    HitParadeHeader header = hitParadeHeader(list, dateIndex, dayToText(store.date(dateIndex)));
    HitParadeResult result =
        evaluateHitParade(evaluator, list, dateIndex, !list.flags.dependsOnStock || singleStock != 0,
                          {}, &memory, singleStock);
    if (result.error != OK) return evaluationError(result.error);
    // " Trier" stays disabled without a column, and cycles back to the name order.
    int column = header.columnCount == 0 ? 0 : presses % (header.columnCount + 1);
    sortHitParadeLines(result.lines, column);
    printLine(header.header);
    printLine(header.titles1);
    printLine(header.titles2);
    for (const Cp437String& line : result.lines) printLine(line);
    return 0;
  }
};

// The panel chart of the curves into the PCX bitmap and onto the VGA screen, as the chart
// command writes its pictures (no grid, no key row).
int writePictures(const FormulaOptions& o, FormulaRun& run, const CurveSet& set, int stock) {
  std::optional<ChartSeries> series;
  if (ErrorCode e = chartSeriesOf(set, run.memory, series); e != OK)
    return usageError(o, toUtf8(errorMessage(e)));
  ChartDescriptor d;
  d.grid = false;
  describeCurves(set, *series, stock > 0 ? Cp437View(run.store.entry(stock).name) : Cp437View(),
                 run.store.dates(), d);
  const VideoAdapter adapter = VideoAdapter::ADAPTER_VGA;
  if (!o.pcx.empty()) {
    std::string problem;
    auto path = dosPathOfHost(run.files, o.pcx, problem);
    if (!path) return usageError(o, problem);
    VideoCard card(adapter);
    Graphics g(card, run.memory);
    g.initGraphics(adapter, BuiltInSettings{});
    g.setDevice(GraphicsDevice::DEVICE_PCX);
    ChartDescriptor pd = d;
    if (ErrorCode e = drawPanelChart(g, pd, nullptr); e != OK)
      return usageError(o, o.pcx + " : " + toUtf8(errorMessage(e)));
    if (ErrorCode e = g.exportPcx(run.files, *path); e != OK)
      return usageError(o, o.pcx + " : " + toUtf8(errorMessage(e)));
  }
  if (!o.png.empty()) {
    VideoCard card(adapter);
    Graphics g(card, run.memory);
    g.initGraphics(adapter, BuiltInSettings{});
    g.selectScreen();
    ChartDescriptor sd = d;
    if (ErrorCode e = g.openGraphics(); e != OK)
      return usageError(o, o.png + " : " + toUtf8(errorMessage(e)));
    renderPanelChart(g, sd);
    ErrorCode e = exportScreenPng(card, o.png);
    g.closeGraphics();
    if (e != OK) return usageError(o, o.png + " : " + toUtf8(errorMessage(e)));
  }
  return 0;
}

}  // namespace

int runHitParade(const Args& args) {
  FormulaOptions o;
  o.command = "hitparade";
  std::string problem;
  if (!parseOptions(args, o, false, problem)) return usageError(o, problem);
  int presses = 0;
  if (!o.sort.empty()) {
    try {
      std::size_t used = 0;
      presses = std::stoi(o.sort, &used);
      if (used != o.sort.size() || presses < 0) throw std::invalid_argument(o.sort);
    } catch (const std::exception&) {
      return usageError(o, "--sort attend un nombre positif : " + o.sort);
    }
  }
  FormulaRun run;
  if (int code = run.open(o); code != 0) return code;
  int dateIndex = 0;
  if (run.list.flags.dependsOnDate) {
    if (o.date.empty()) return usageError(o, "cette formule demande une date (--date JJ/MM/AA)");
    std::optional<int> index = fileDateIndex(run.store, o.date);
    if (!index) return usageError(o, "la date " + o.date + " n'est pas une date du fichier");
    dateIndex = *index;
  }
  int code = run.printHitParade(dateIndex, presses);
  run.evaluator.freeFormulaList(run.list);
  std::fflush(stdout);
  return code;
}

int runGraph(const Args& args) {
  FormulaOptions o;
  o.command = "graph";
  std::string problem;
  if (!parseOptions(args, o, true, problem)) return usageError(o, problem);
  FormulaRun run;
  if (int code = run.open(o); code != 0) return code;

  int stock = 0;
  if (run.list.flags.dependsOnStock) {
    if (o.stock.empty()) return usageError(o, "ces formules demandent une action (--stock NOM)");
    Cp437String name = cp437Upper(fromUtf8(o.stock));
    if (name.size() <= static_cast<std::size_t>(STOCK_NAME_LENGTH)) {
      name.append(STOCK_NAME_LENGTH - name.size(), ' ');
      stock = run.store.findStockByName(name);
    }
    if (stock <= 0) return usageError(o, "action inconnue : " + o.stock);
  }
  int code = 0;
  if (!run.list.flags.dependsOnDate) {
    code = run.printHitParade(0, 0, stock);
  } else if (run.store.dateCount() == 0) {
    return usageError(o, "le fichier ne contient aucune date");
  } else {
    int end = run.store.dateCount();
    int start = sixMonthsBefore(run.source, end);
    if (!o.from.empty()) {
      std::optional<int> index = fileDateIndex(run.store, o.from);
      if (!index) return usageError(o, "la date " + o.from + " n'est pas une date du fichier");
      start = *index;
    }
    if (!o.to.empty()) {
      std::optional<int> index = fileDateIndex(run.store, o.to);
      if (!index) return usageError(o, "la date " + o.to + " n'est pas une date du fichier");
      end = *index;
    }
    if (start > end) return usageError(o, "la période finit avant de commencer");
    CurveSet set;
    ErrorCode error = computeCurveValues(run.evaluator, run.list, start, end, stock, {}, set,
                                         &run.memory);
    if (error != OK) {
      code = run.evaluationError(error);
    } else {
      std::array<Cp437String, 4> header = curveValuesHeader(set);
      printLine(header[0]);
      printLine(header[1]);
      printLine(header[2]);
      for (int d = start; d <= end; ++d)
        printLine(curveValuesLine(set, d, dayToText(run.store.date(d))));
      std::fflush(stdout);
      if (!o.png.empty() || !o.pcx.empty()) code = writePictures(o, run, set, stock);
    }
  }
  run.evaluator.freeFormulaList(run.list);
  std::fflush(stdout);
  return code;
}

}  // namespace tv::util
