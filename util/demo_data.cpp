// Demo quotes: random walks from a fixed seed, pulled back towards each stock's level so the
// four units all appear, on Monday to Friday; a few days without a trade, one stock listed
// late and one deleted.
#include "util/demo_data.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "stockfile/dates.h"
#include "stockfile/quote_merge.h"

namespace tv::util {

namespace {

constexpr int DEMO_DATES = 600;  // about two years and four months of trading days
constexpr int DEMO_MAX_QUOTES = 1000;
constexpr std::uint32_t SEED = 19021;

struct DemoStock {
  const char* name;
  double level;     // the price it wanders around
  double volatility;
  int firstDay = 0;       // trading day index it is listed from (0 = from the start)
  bool sparse = false;    // trades some days only
};

const DemoStock STOCKS[] = {
    {"AIR LIQUIDE", 160, 0.012},      {"LVMH", 720, 0.016},           {"MICHELIN", 32, 0.015},
    {"TOTALENERGIES", 58, 0.014},     {"L'OREAL", 390, 0.012},        {"DANONE", 60, 0.010},
    {"CARREFOUR", 16, 0.015},         {"BOUYGUES", 33, 0.013},        {"RENAULT", 42, 0.020},
    {"SAINT GOBAIN", 70, 0.016},      {"ACCOR", 38, 0.018},           {"AXA", 31, 0.014},
    {"BNP PARIBAS", 62, 0.016},       {"SOCIETE GENERALE", 25, 0.020}, {"CREDIT AGRICOLE", 13, 0.015},
    {"SCHNEIDER ELECTRIC", 210, 0.015}, {"VIVENDI", 9, 0.018},         {"ORANGE", 10.5, 0.010},
    {"BIC", 60, 0.012, 0, true},      {"PERNOD RICARD", 170, 0.012},  {"HERMES", 2600, 0.014},
    {"KERING", 430, 0.020},           {"SANOFI", 92, 0.011},          {"ESSILORLUXOTTICA", 180, 0.011},
    {"CAPGEMINI", 175, 0.017},        {"DASSAULT SYSTEMES", 36, 0.016}, {"ALSTOM", 18, 0.022},
    {"SODEXO", 80, 0.013},            {"VALEO", 14, 0.022},           {"PUBLICIS", 85, 0.014},
    {"LEGRAND", 90, 0.012},           {"SAFRAN", 190, 0.015},         {"THALES", 240, 0.014},
    {"VINCI", 105, 0.012},            {"VEOLIA", 28, 0.012},          {"EIFFAGE", 95, 0.013},
    {"DASSAULT AVIATION", 3800, 0.015, 0, true}, {"CHRISTIAN DIOR", 650, 0.016},
    {"EURAZEO", 68, 0.014, 0, true},  {"ERAMET", 12500, 0.025, 0, true}, {"BOLLORE", 5.6, 0.012},
    {"STELLANTIS", 16, 0.021, 350},   {"ZODIAC", 24, 0.015},
};
const char* const DELETED_STOCK = "ZODIAC";

// The command's keys: the quotes (choice 1 of the service's menu), Envoi, Suite to each
// further page of quotes (the service shows 18 rows a page), and the two Connexion/Fin that
// end every recorded command.
const std::uint8_t SEP = 0x13;
constexpr int QUOTE_ROWS_PER_PAGE = 18;
std::vector<std::uint8_t> commandKeys(int stocks) {
  std::vector<std::uint8_t> keys = {'1', SEP, 'A'};
  for (int page = 2; page <= (stocks + QUOTE_ROWS_PER_PAGE - 1) / QUOTE_ROWS_PER_PAGE; ++page) {
    keys.push_back(SEP);
    keys.push_back('H');
  }
  for (int i = 0; i < 2; ++i) {
    keys.push_back(SEP);
    keys.push_back('I');
  }
  return keys;
}
const char* const COMMAND_NAME = "C:DEMO.MTL";

// Normal deviates from the generator's raw output (Box-Muller), the same on every library.
class Walk {
 public:
  explicit Walk(std::uint32_t seed) : random_(seed) {}
  double uniform() { return (random_() + 0.5) / 4294967296.0; }
  double normal() {
    double u = uniform(), v = uniform();
    return std::sqrt(-2 * std::log(u)) * std::cos(6.283185307179586 * v);
  }

 private:
  std::mt19937 random_;
};

bool isWeekday(DayNumber day) {
  int weekday = (day + 1) % 7;  // 01/01/86 (day 1) was a Wednesday; 0 = Monday
  return weekday < 5;
}

Cp437String padded(const char* name) {
  Cp437String n(name);
  n.resize(STOCK_NAME_LENGTH, ' ');
  return n;
}

QuoteTable demoTable(DayNumber today) {
  std::vector<DayNumber> days;
  for (DayNumber d = today; d > 0 && static_cast<int>(days.size()) < DEMO_DATES; --d)
    if (isWeekday(d)) days.insert(days.begin(), d);
  QuoteTable table;
  for (const auto& s : STOCKS) table.names.push_back(padded(s.name));
  table.rows.resize(days.size());
  for (std::size_t r = 0; r < days.size(); ++r) {
    table.rows[r].day = days[r];
    table.rows[r].cells.resize(table.names.size());
  }
  for (std::size_t k = 0; k < table.names.size(); ++k) {
    const DemoStock& s = STOCKS[k];
    Walk walk(SEED + static_cast<std::uint32_t>(k) * 7919);
    double price = s.level * std::exp(0.15 * walk.normal());
    for (std::size_t r = 0; r < days.size(); ++r) {
      price *= std::exp(s.volatility * walk.normal() + 0.01 * std::log(s.level / price));
      bool traded = !s.sparse || walk.uniform() > 0.08;
      if (static_cast<int>(r) < s.firstDay || !traded) continue;
      double unit = StockStore::unitOf(StockStore::unitTypeFor(s.level * 1.3));
      table.rows[r].cells[k] = std::max(unit, std::round(price / unit) * unit);
    }
  }
  return table;
}

}  // namespace

ErrorCode writeDemoData(StockStore& store, Clock& clock, Cp437View stockPath, Cp437View commandPath) {
  // Every stock but the deleted one is on the service's pages.
  const std::vector<std::uint8_t> COMMAND_KEYS = commandKeys(static_cast<int>(std::size(STOCKS)) - 1);
  CommandBlock& command = store.commandBlock();
  command.fill(0);
  std::size_t nameLength = std::strlen(COMMAND_NAME);
  command[0] = static_cast<std::uint8_t>(nameLength);
  std::memcpy(command.data() + 1, COMMAND_NAME, nameLength);
  command[21] = 5;
  command[22] = static_cast<std::uint8_t>(COMMAND_KEYS.size());
  command[23] = 0;
  std::memcpy(command.data() + 24, COMMAND_KEYS.data(), COMMAND_KEYS.size());
  CommandBlock saved = command;

  ErrorCode e = store.writeCommandFile(saved, commandPath);
  if (e != OK) return e;
  e = store.createStockFile(stockPath, DEMO_MAX_QUOTES);
  if (e != OK) return e;
  e = store.openStockFile(stockPath);
  if (e != OK) return e;
  std::vector<DayNumber> skipped;
  e = mergeQuotes(store, demoTable(todayDay(clock)), skipped);
  if (e != OK) return e;
  int deleted = store.findStockByName(padded(DELETED_STOCK));
  return deleted > 0 ? store.deleteStock(deleted) : OK;
}

}  // namespace tv::util
