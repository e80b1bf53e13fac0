// tickervue-util chart: the standard chart of one stock, as the program computes and draws
// it, for scripts: the period, the scale and the signal on standard output, the curves' values
// on request, and the chart as the PCX file, the screen picture (PNG) or the printer stream.
//
// The period, the averages and the scale follow the program's own rules (chart/); the chart
// is drawn through the same driver into the device the output asks for, without the
// interactive bottom row.
#include <charconv>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "chart/chart_drawing.h"
#include "chart/chart_settings.h"
#include "chart/series.h"
#include "chart/signal.h"
#include "graphics/bitmap_printer.h"
#include "graphics/graphics.h"
#include "graphics/png_export.h"
#include "messages/error_codes.h"
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/dos_names.h"
#include "platform/memory.h"
#include "platform/printer.h"
#include "print/text_printer.h"
#include "stockfile/dates.h"
#include "stockfile/number_text.h"
#include "stockfile/store.h"
#include "util/commands.h"
#include "util/host_paths.h"
#include "util/quote_csv.h"

namespace tv::util {

namespace {

const char* const CHART_USAGE =
    "usage: tickervue-util chart FICHIER ACTION [--from JJ/MM/AA] [--to JJ/MM/AA] [--ma1 N] [--ma2 N]\n"
    "         [--scale BAS:HAUT] [--grid] [--adapter cga|ega|vga|hercules] [--values]\n"
    "         [--pcx SORTIE] [--png SORTIE] [--print large|small --printer ibm|epson|hp --out FICHIER]";

int fail(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  return 1;
}
int usage(const std::string& why) { return fail("chart: " + why + "\n" + CHART_USAGE); }

std::string messageFor(ErrorCode code) { return toUtf8(errorMessage(code)); }

// As %.17g writes it, with "." whatever the locale.
std::string g17(double v) {
  char text[64];
  const auto written = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 17);
  return std::string(text, written.ptr);
}

// The printer stream of a job into a host file, all of it or nothing on a failure.
class FilePrinter final : public Printer {
 public:
  explicit FilePrinter(std::FILE* out) : out_(out) {}
  std::uint8_t printByte(std::size_t, std::uint8_t byte) override {
    return std::fputc(byte, out_) == EOF ? PRINTER_TIME_OUT : PRINTER_READY;
  }
  std::uint8_t endJob(std::size_t) override { return std::fflush(out_) == 0 ? PRINTER_READY : PRINTER_TIME_OUT; }

 private:
  std::FILE* out_;
};

std::optional<int> averageArgument(const std::string& text) {
  auto n = parseInteger(asCp437(text));
  if (!n || *n < 0 || *n > MAX_AVERAGE) return std::nullopt;
  return static_cast<int>(*n);
}

std::optional<ScaleRange> scaleArgument(const std::string& text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) return std::nullopt;
  auto low = parseNumber(asCp437(text.substr(0, colon)));
  auto high = parseNumber(asCp437(text.substr(colon + 1)));
  if (!low || !high) return std::nullopt;
  if (*low > *high) std::swap(*low, *high);  // as the scale dialog does
  return ScaleRange{*low, *high};
}

}  // namespace

int runChart(const Args& args) {
  static const std::set<std::string> valued = {"--from", "--to",  "--ma1", "--ma2",     "--scale", "--adapter",
                                               "--pcx",  "--png", "--print", "--printer", "--out"};
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;
  bool grid = false, values = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.rfind("--", 0) != 0) {
      positional.push_back(a);
    } else if (a == "--grid") {
      grid = true;
    } else if (a == "--values") {
      values = true;
    } else if (valued.count(a)) {
      if (i + 1 >= args.size()) return usage("valeur manquante : " + a);
      options[a] = args[++i];
    } else {
      return usage("option inconnue : " + a);
    }
  }
  if (positional.size() != 2) return usage("il faut un fichier d'actions et une action");

  ChartSettings settings;
  int first = 50, second = 0;
  for (auto [option, target] : {std::pair{"--ma1", &first}, std::pair{"--ma2", &second}}) {
    if (!options.count(option)) continue;
    auto n = averageArgument(options[option]);
    if (!n) return usage(std::string(option) + " " + options[option] + " : une longueur de 0 à 999");
    *target = *n;
  }
  settings.setAverages(first, second);

  std::optional<ScaleRange> fixed;
  if (options.count("--scale")) {
    fixed = scaleArgument(options["--scale"]);
    if (!fixed) return usage("--scale " + options["--scale"] + " : BAS:HAUT attendu");
  }
  VideoAdapter adapter = VideoAdapter::ADAPTER_VGA;
  if (options.count("--adapter")) {
    static const std::map<std::string, VideoAdapter> adapters = {{"cga", VideoAdapter::ADAPTER_CGA},
                                                                 {"ega", VideoAdapter::ADAPTER_EGA},
                                                                 {"vga", VideoAdapter::ADAPTER_VGA},
                                                                 {"hercules", VideoAdapter::ADAPTER_HERCULES}};
    auto it = adapters.find(options["--adapter"]);
    if (it == adapters.end()) return usage("--adapter " + options["--adapter"] + " : cga, ega, vga ou hercules");
    adapter = it->second;
  }
  std::optional<GraphicsDevice> printDevice;
  PrinterType printerType = PrinterType::PRINTER_IBM;
  if (options.count("--print") || options.count("--printer") || options.count("--out")) {
    if (!options.count("--print") || !options.count("--printer") || !options.count("--out"))
      return usage("--print, --printer et --out vont ensemble");
    const std::string& size = options["--print"];
    if (size == "large")
      printDevice = GraphicsDevice::DEVICE_PRINT_LARGE;
    else if (size == "small")
      printDevice = GraphicsDevice::DEVICE_PRINT_SMALL;
    else
      return usage("--print " + size + " : large ou small");
    static const std::map<std::string, PrinterType> printers = {
        {"ibm", PrinterType::PRINTER_IBM}, {"epson", PrinterType::PRINTER_EPSON}, {"hp", PrinterType::PRINTER_HP_LASER}};
    auto it = printers.find(options["--printer"]);
    if (it == printers.end()) return usage("--printer " + options["--printer"] + " : ibm, epson ou hp");
    printerType = it->second;
  }
  std::optional<DayNumber> from, to;
  for (auto [option, day] : {std::pair{"--from", &from}, std::pair{"--to", &to}}) {
    if (!options.count(option)) continue;
    DayNumber d = readDate(options[option]);
    if (d == 0) return usage(std::string(option) + " " + options[option] + " : " + messageFor(ERR_BAD_DATE));
    *day = d;
  }

  DosFileSystem files;
  RealClock clock;
  Memory memory;
  StockStore store(files, clock, memory);
  store.initStore();
  std::string problem;
  if (!mapProgramDrives(files, problem)) return fail("chart: " + problem);
  const std::string file = asBytes(withDefaultExtension(asCp437(positional[0]), "BRS"));
  auto path = dosPathOfHost(files, file, problem);
  if (!path) return fail("chart: " + problem);
  auto fileFail = [&](const std::string& host, const std::string& text) { return fail("chart: " + host + " : " + text); };
  if (ErrorCode e = store.openStockFile(*path); e != OK) return fileFail(file, messageFor(e));
  int stock = store.findStockByName(stockKey(positional[1]));
  if (stock < 0) return fileFail(file, "Action inconnue : " + positional[1]);
  if (ErrorCode e = store.loadSeries(stock); e != OK) return fileFail(file, messageFor(e));

  const std::vector<DayNumber>& dates = store.dates();
  const int count = store.dateCount();
  if (from || to) {
    int end = count;
    if (to) {
      end = 0;
      while (end < count && dates[end] <= *to) ++end;
    }
    int start = 1;
    if (from) {
      while (start <= count && dates[start - 1] < *from) ++start;
    } else if (end >= 1) {
      start = sixMonthsEndingAt(dates, end).start;
    }
    settings.periodStart = start;
    settings.periodEnd = end;
  } else {
    resetChartPeriod(settings, dates);
  }
  const auto noQuotes = [&] { return fileFail(file, messageFor(ERR_NO_QUOTES_IN_PERIOD)); };
  if (settings.periodStart < 1 || settings.periodStart > settings.periodEnd) return noQuotes();

  std::optional<ChartSeries> series;
  if (ErrorCode e = buildStandardSeries(*store.currentSeries(), memory, settings.periodStart, settings.periodEnd,
                                        settings.firstAverage, settings.secondAverage, series);
      e != OK)
    return fileFail(file, messageFor(e));
  auto range = seriesRange(*series);
  if (!range) return noQuotes();

  ChartDescriptor d;
  d.grid = grid;
  d.series = &*series;
  d.dates = &dates;
  d.title = store.entry(stock).name;
  d.autoScale = !fixed;
  const ScaleRange scale = fixed ? *fixed : *range;
  d.scaleLow = scale.low;
  d.scaleHigh = scale.high;
  d.legends[0] = asCp437("Cours");
  if (settings.firstAverage) d.legends[1] = averageLegend(settings.firstAverage);
  if (settings.secondAverage) d.legends[2] = averageLegend(settings.secondAverage);
  const Cp437String signal = computeSignal(*series, settings.firstAverage, settings.secondAverage, dates);

  std::printf("period %s %s\n", asBytes(dayToText(dates[settings.periodStart - 1])).c_str(),
              asBytes(dayToText(dates[settings.periodEnd - 1])).c_str());
  std::printf("scale %s %s\n", g17(scale.low).c_str(), g17(scale.high).c_str());
  std::printf("signal %s\n", toUtf8(signal).c_str());
  if (values) {
    for (int i = settings.periodStart; i <= settings.periodEnd; ++i) {
      std::string line = asBytes(dayToText(dates[i - 1]));
      for (int c = 1; c <= series->curveCount(); ++c)
        line += "\t" + (series->curve(c).has(i) ? g17(series->curve(c).value(i)) : std::string("-"));
      std::printf("%s\n", line.c_str());
    }
  }
  std::fflush(stdout);

  int status = 0;
  if (options.count("--pcx")) {
    VideoCard card(adapter);
    Graphics g(card, memory);
    g.initGraphics(adapter, BuiltInSettings{});
    g.setDevice(GraphicsDevice::DEVICE_PCX);
    const std::string out = options["--pcx"];
    auto outPath = dosPathOfHost(files, out, problem);
    if (!outPath) return fail("chart: " + problem);
    ChartDescriptor pd = d;
    if (ErrorCode e = drawStandardChart(g, pd, nullptr, false); e != OK) return fileFail(out, messageFor(e));
    if (ErrorCode e = g.exportPcx(files, *outPath); e != OK) status = fileFail(out, messageFor(e));
  }
  if (options.count("--png")) {
    VideoCard card(adapter);
    Graphics g(card, memory);
    g.initGraphics(adapter, BuiltInSettings{});
    g.selectScreen();
    ChartDescriptor sd = d;
    const std::string out = options["--png"];
    if (ErrorCode e = g.openGraphics(); e != OK) return fileFail(out, messageFor(e));
    renderStandardChart(g, sd);
    if (ErrorCode e = exportScreenPng(card, out); e != OK) status = fileFail(out, messageFor(e));
    g.closeGraphics();
  }
  if (printDevice) {
    const std::string out = options["--out"];
    std::FILE* stream = std::fopen(out.c_str(), "wb");
    if (!stream) return fileFail(out, messageFor(DOS_ACCESS_DENIED));
    FilePrinter printer(stream);
    UnattendedPrintDialogs dialogs;
    TextPrinter text(printer, dialogs);
    text.initPrinter(BuiltInSettings{});
    VideoCard card(adapter);
    Graphics g(card, memory);
    g.initGraphics(adapter, BuiltInSettings{});
    g.setPrinterType(printerType);
    g.setDevice(*printDevice);
    ChartDescriptor pd = d;
    ErrorCode e = drawStandardChart(g, pd, nullptr, false, &text, &dialogs);
    const bool closed = std::fclose(stream) == 0;
    if (e != OK) status = fileFail(out, messageFor(e));
    else if (!closed || text.printerAborted()) status = fileFail(out, messageFor(DOS_WRITE_FAULT));
  }
  return status;
}

}  // namespace tv::util
