#pragma once
// Runs compiled formulas on a stack of 40 typed values, for one stock at one date: the
// caller sets evaluationDate and evaluationStock, then calls evaluateFormula. A missing
// value (no quote at a date) flows through operators and built-ins instead of stopping the
// run; errors stop it at once. The built-ins live in evaluator.cpp too.
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "formula/formula.h"
#include "platform/memory.h"
#include "portfolio/portfolio.h"
#include "stockfile/store.h"

namespace tv {

struct FormulaValue {
  double value = 0;
  ValueType type = ValueType::NONE;
};

inline constexpr int EVALUATION_STACK_SIZE = 40;

struct EvaluationStack {
  std::array<FormulaValue, EVALUATION_STACK_SIZE> entries{};
  int depth = 0;
};

// The last RSI computed, so that a curve of RSI over consecutive dates costs one smoothing
// step per date.
struct RsiCache {
  int date = 0;
  int period = 0;
  int stock = -1;  // -1: no entry
  double averageRise = 0;
  double averageFall = 0;
  double lastQuote = 0;
};

// Where a period function (MOY, PLH, PLB, DPLH, DPLB) over a fixed start got to, so that the
// same call one date later adds one value instead of walking the period again: a curve of
// MOY(d,0) costs one step per date, and MOY(d,0,MOY(d,0)) stays linear. The sums run in the
// same order as a walk from the start, so the results are the very same numbers.
struct PeriodContinuation {
  const CodeElement* element = nullptr;
  Builtin function = Builtin::NONE;
  std::uint8_t argumentCount = 0;
  FormulaCode sub;  // the call's sub-formula as it was, to tell a reused address apart
  int stock = 0, evaluationStock = 0;
  long start = 0, end = 0;
  double sum = 0;
  int count = 0;
  FormulaValue last{0, ValueType::MISSING}, high{}, low{};
  long highDate = 0, lowDate = 0;
};

inline constexpr std::size_t RSI_CACHE_ENTRIES = 8;
inline constexpr std::size_t PERIOD_CONTINUATIONS = 16;

class FormulaEvaluator {
 public:
  // portfolio may be null: no portfolio is then ever loaded. memory may be null: plenty.
  FormulaEvaluator(FormulaSource& source, Portfolio* portfolio, Memory* memory);
  ~FormulaEvaluator() { releaseValuationTable(); }
  FormulaEvaluator(const FormulaEvaluator&) = delete;
  FormulaEvaluator& operator=(const FormulaEvaluator&) = delete;

  int evaluationDate = 0;   // date index
  int evaluationStock = 0;  // stock index, 0 = none

  ErrorCode evaluateFormula(const FormulaCode& code, FormulaValue& result);

  // Frees the compiled list and the portfolio valuation table that served it.
  void freeFormulaList(FormulaList& list);
  void releaseValuationTable();
  // Another stock file, or changed quotes: the cached RSI values and period walks no longer
  // belong to them.
  void clearRsiCache() {
    rsiCaches_.fill(RsiCache{});
    lastRsi_ = 0;
    continuations_.clear();
    ++continuationChanges_;
  }
  // The RSI computed last. One continuation is kept per stock and period (up to eight), so
  // that RSI(14,0);RSI(200,0) over consecutive dates takes one step each per date.
  const RsiCache& rsiCache() const { return rsiCaches_[lastRsi_]; }

  // Shown when a stock's quotes cannot be loaded (the store's own error), before -2.
  void setStoreErrorReporter(std::function<void(ErrorCode)> reporter) {
    storeErrorReporter_ = std::move(reporter);
  }

  FormulaSource& source() { return source_; }

  // A period walk over a sub-formula made of quotes, constants, operators and period
  // functions takes the sub-formula's values over the whole walk in one pass. false: one
  // run per date, the reference the one-pass values are checked against.
  bool columnWalks = true;

 private:
  friend struct BuiltinCall;
  friend struct ColumnRun;
  FormulaSource& source_;
  Portfolio* portfolio_;
  Memory* memory_;
  std::array<RsiCache, RSI_CACHE_ENTRIES> rsiCaches_{};
  std::size_t lastRsi_ = 0;
  std::size_t nextRsi_ = 0;
  std::vector<PeriodContinuation> continuations_;
  std::size_t nextContinuation_ = 0;
  std::size_t lastContinuation_ = 0;
  std::uint64_t continuationChanges_ = 0;  // entries made or replaced, to trust a pointer
  std::vector<std::unique_ptr<EvaluationStack>> stackPool_;
  // The one-pass walks' value columns, kept from walk to walk.
  std::vector<std::unique_ptr<std::vector<FormulaValue>>> columns_;
  std::size_t columnsUsed_ = 0;
  std::size_t runDepth_ = 0;
  // The formula run at the top reads "the stock loaded at that moment" (DINTER with fewer
  // than two functions): skipping values would change what is loaded, so no continuation.
  bool loadSensitive_ = false;
  std::unique_ptr<StockSeries> valuationTable_;
  std::function<void(ErrorCode)> storeErrorReporter_;

  ErrorCode run(const FormulaCode& code, FormulaValue& result);
};

// Compiled stock files through the store.
class StoreFormulaSource final : public FormulaSource {
 public:
  explicit StoreFormulaSource(StockStore& store) : store_(store) {}
  int dateCount() const override { return store_.dateCount(); }
  DayNumber date(int index) const override { return store_.date(index); }
  int stockCount() const override { return store_.stockCount(); }
  bool stockLive(int stock) const override;
  Cp437View stockName(int stock) const override;
  ErrorCode loadSeries(int stock) override;
  const double* loadedQuotes() const override;

 private:
  StockStore& store_;
};

}  // namespace tv
