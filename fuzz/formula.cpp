// Arbitrary formula texts, compiled and run against a small stock file and portfolio. The
// quotes a formula reads are handed out in a heap block of exactly the file's date count, so
// that any read outside a series is caught by the address sanitizer.
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "formula/evaluator.h"
#include "formula/formula.h"
#include "portfolio/portfolio.h"
#include "portfolio/portfolio_file.h"
#include "stockfile/store.h"
#include "tests/support/scratch_store.h"

namespace {

using namespace tv;

class ExactSource final : public FormulaSource {
 public:
  explicit ExactSource(StockStore& store) : store_(store), inner_(store) {}
  int dateCount() const override { return inner_.dateCount(); }
  DayNumber date(int index) const override { return inner_.date(index); }
  int stockCount() const override { return inner_.stockCount(); }
  bool stockLive(int stock) const override { return inner_.stockLive(stock); }
  Cp437View stockName(int stock) const override { return inner_.stockName(stock); }
  ErrorCode loadSeries(int stock) override {
    ErrorCode error = inner_.loadSeries(stock);
    if (error == OK) refresh();
    return error;
  }
  const double* loadedQuotes() const override {
    // A portfolio valuation may have loaded another series behind the formula's back.
    const_cast<ExactSource*>(this)->refresh();
    return quotes_ ? quotes_->data() : nullptr;
  }

 private:
  void refresh() {
    const StockSeries* series = store_.currentSeries();
    if (series == nullptr) {
      quotes_.reset();
      return;
    }
    quotes_ = std::make_unique<std::vector<double>>(
        series->quotes.begin(), series->quotes.begin() + store_.dateCount());
  }
  StockStore& store_;
  StoreFormulaSource inner_;
  std::unique_ptr<std::vector<double>> quotes_;
};

struct World : test::ScratchStore {
  Portfolio portfolio{files, memory, store};
  ExactSource source{store};

  World() : ScratchStore("tv-fuzz", DosDate{1990, 6, 1}) {
    const Cp437String path = asCp437("C:\\FUZZ.BRS");
    test::buildStockFile(store, path,
                         test::daysOf({"02/01/90", "03/01/90", "04/01/90", "05/01/90", "08/01/90",
                                       "09/01/90", "10/01/90", "11/01/90", "12/01/90", "15/01/90"}),
                         {{"ALPHA", {10, 11, 12, 11, 13, 13, 14, 12, 15, 16}},
                          {"BETA", {0, 0, 50, 0, 50, 52, 49, 0, 53, 0}},
                          {"GAMMA", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}},
                         12);

    PortfolioHeader header;
    header.sourceFiles[0] = path;
    header.stocks[0].name = asCp437("ALPHA               ");
    header.stocks[0].source = 1;
    header.stocks[0].shares = 3;
    auto bytes = encodePortfolioHeader(header);
    DosHandle handle = 0;
    std::size_t done = 0;
    const Cp437String prf = asCp437("C:\\FUZZ.PRF");
    if (files.create(prf, handle) != OK || files.write(handle, bytes.data(), bytes.size(), done) != OK ||
        files.close(handle) != OK || portfolio.loadPortfolio(prf) != OK)
      abort();
  }
};

// Built-ins run their sub-formulas at every date of a period, so the work grows as the
// period length to the power of the nesting: deeper texts are compiled but not run.
int subFormulaDepth(const FormulaCode& code) {
  int depth = 0;
  for (const CodeElement& element : code.elements)
    for (const FormulaCode& sub : element.subFormulas)
      depth = std::max(depth, 1 + subFormulaDepth(sub));
  return depth;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World world;
  if (size > 600) return 0;
  Cp437String text(reinterpret_cast<const char*>(data), size);
  FormulaList list;
  FormulaTitles titles;
  FormulaEvaluator evaluator(world.source, &world.portfolio, &world.memory);
  if (compileFormulaList(world.source, text, titles, list, &world.memory) != OK) return 0;
  for (const CompiledFormula& entry : list.entries)
    if (subFormulaDepth(entry.code) > 3) return 0;
  const int last = world.source.dateCount();
  const int places[][2] = {{last, 1}, {1, 2}, {5, 3}, {0, 0}, {last + 3, 1}};
  for (const auto& place : places) {
    for (const CompiledFormula& entry : list.entries) {
      evaluator.evaluationDate = place[0];
      evaluator.evaluationStock = place[1];
      FormulaValue value;
      evaluator.evaluateFormula(entry.code, value);
    }
  }
  // A curve over consecutive dates, through the RSI cache.
  for (int date = 1; date <= last; ++date) {
    for (const CompiledFormula& entry : list.entries) {
      evaluator.evaluationDate = date;
      evaluator.evaluationStock = 1;
      FormulaValue value;
      evaluator.evaluateFormula(entry.code, value);
    }
  }
  evaluator.freeFormulaList(list);
  return 0;
}
