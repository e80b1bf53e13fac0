// The run loop, the operators and the fourteen built-ins. A built-in pops the arguments
// compiled onto the stack (every one but the sub-formulas), last first, and pushes exactly
// one result unless it sets an error. Dates and stocks taken from values are checked against
// the file before any quote is read, so no value of a formula can reach outside a series.
#include <algorithm>
#include <cmath>

#include "formula/evaluator.h"

namespace tv {

namespace {

// Indexes computed from values are rounded half away from zero and kept far from the
// limits of int, so that any out-of-range value simply falls outside the file.
constexpr double INDEX_LIMIT = 10000000.0;

long roundIndex(double value) {
  if (!std::isfinite(value)) return -static_cast<long>(INDEX_LIMIT);
  double r = std::round(value);
  if (r > INDEX_LIMIT) return static_cast<long>(INDEX_LIMIT);
  if (r < -INDEX_LIMIT) return -static_cast<long>(INDEX_LIMIT);
  return static_cast<long>(r);
}

constexpr FormulaValue MISSING_VALUE{0, ValueType::MISSING};

bool present(const FormulaValue& v) {
  return v.type != ValueType::MISSING && v.type != ValueType::NONE;
}

FormulaValue pop(EvaluationStack& stack) {
  if (stack.depth == 0) return {};
  return stack.entries[--stack.depth];
}

void push(EvaluationStack& stack, FormulaValue value, ErrorCode& error) {
  if (stack.depth >= EVALUATION_STACK_SIZE) {
    error = EVAL_TOO_COMPLEX;
    return;
  }
  stack.entries[stack.depth++] = value;
}

// What a Real48 can hold: no negative zero (0 * -1 is plain 0), nothing from 2^127 on.
// A result beyond that has no value, as 1/0 has none, rather than an infinity or a NaN
// that would compare false both ways.
FormulaValue computed(double v, ValueType type) {
  constexpr double LIMIT = 0x1p127;
  if (!(std::fabs(v) < LIMIT)) return MISSING_VALUE;
  return {v == 0 ? 0.0 : v, type};
}
FormulaValue number(double v) { return computed(v, ValueType::NUMBER); }

void runOperator(Operator op, EvaluationStack& stack, ErrorCode& error) {
  if (op == Operator::NEGATE || op == Operator::LOG || op == Operator::ABS) {
    FormulaValue v = pop(stack);
    if (v.type == ValueType::MISSING) return push(stack, MISSING_VALUE, error);
    switch (op) {
      case Operator::NEGATE: return push(stack, number(-v.value), error);
      case Operator::LOG:
        return push(stack, v.value > 0 ? number(std::log(v.value)) : MISSING_VALUE, error);
      default: return push(stack, {std::fabs(v.value), v.type}, error);
    }
  }
  FormulaValue right = pop(stack);
  FormulaValue left = pop(stack);
  if (left.type == ValueType::MISSING || right.type == ValueType::MISSING)
    return push(stack, MISSING_VALUE, error);
  double a = left.value;
  double b = right.value;
  auto boolean = [](bool v) { return FormulaValue{v ? 1.0 : 0.0, ValueType::BOOLEAN}; };
  switch (op) {
    case Operator::AND: return push(stack, boolean(a != 0 && b != 0), error);
    case Operator::OR: return push(stack, boolean(a != 0 || b != 0), error);
    case Operator::LESS_EQUAL: return push(stack, boolean(a <= b), error);
    case Operator::LESS: return push(stack, boolean(a < b), error);
    case Operator::GREATER: return push(stack, boolean(a > b), error);
    case Operator::GREATER_EQUAL: return push(stack, boolean(a >= b), error);
    case Operator::NOT_EQUAL: return push(stack, boolean(a != b), error);
    case Operator::EQUAL: return push(stack, boolean(a == b), error);
    case Operator::ADD:
    case Operator::SUBTRACT: {
      // Two dates differ by a count of trading days; a date plus a number is a date.
      ValueType type = left.type == ValueType::DATE && right.type == ValueType::DATE
                           ? ValueType::NUMBER
                           : std::min(left.type, right.type);
      return push(stack, computed(op == Operator::ADD ? a + b : a - b, type), error);
    }
    case Operator::MULTIPLY: return push(stack, number(a * b), error);
    case Operator::DIVIDE: return push(stack, b == 0 ? MISSING_VALUE : number(a / b), error);
    default: return push(stack, MISSING_VALUE, error);
  }
}

bool sameCode(const FormulaCode& a, const FormulaCode& b);

bool sameElement(const CodeElement& a, const CodeElement& b) {
  if (a.kind != b.kind || a.value != b.value || a.op != b.op || a.function != b.function ||
      a.argumentCount != b.argumentCount || a.subFormulas.size() != b.subFormulas.size())
    return false;
  for (std::size_t i = 0; i < a.subFormulas.size(); ++i)
    if (!sameCode(a.subFormulas[i], b.subFormulas[i])) return false;
  return true;
}

bool sameCode(const FormulaCode& a, const FormulaCode& b) {
  if (a.elements.size() != b.elements.size()) return false;
  for (std::size_t i = 0; i < a.elements.size(); ++i)
    if (!sameElement(a.elements[i], b.elements[i])) return false;
  return true;
}

// A call anywhere in code that passes the test.
bool anyCall(const FormulaCode& code, bool (*test)(const CodeElement&)) {
  for (const CodeElement& e : code.elements) {
    if (e.kind != ElementKind::CALL) continue;
    if (test(e)) return true;
    for (const FormulaCode& sub : e.subFormulas)
      if (anyCall(sub, test)) return true;
  }
  return false;
}

// Reads the stock loaded at that moment.
bool readsLoadedStock(const CodeElement& e) {
  return e.function == Builtin::DINTER && e.subFormulas.size() < 2;
}

// Values that depend on what was computed before them (RSI's continuation) or on what is
// loaded: a period walk over them cannot be taken up where it stopped.
bool historyDependent(const CodeElement& e) {
  return e.function == Builtin::RSI || e.function == Builtin::DINTER;
}

}  // namespace

// One call of a built-in: its arguments, the evaluator's state and the error to set.
struct BuiltinCall {
  FormulaEvaluator& ev;
  EvaluationStack& stack;
  const CodeElement& element;
  ErrorCode& error;

  int written = element.argumentCount;
  int subs = static_cast<int>(element.subFormulas.size());
  std::array<FormulaValue, 4> args{};  // the stacked arguments in the order written

  int dates() const { return ev.source_.dateCount(); }
  bool inFile(long index) const { return index >= 1 && index <= dates(); }
  void result(FormulaValue v) { push(stack, v, error); }
  void fail(ErrorCode code) { error = code; }

  // Takes the stacked arguments; the count was checked against the function's first.
  void popArguments() {
    int stacked = std::clamp(written - subs, 0, static_cast<int>(args.size()));
    for (int i = stacked - 1; i >= 0; --i) args[i] = pop(stack);
  }

  // A date argument: a date is that index, any other value an offset from the evaluation
  // date. False when the value is missing.
  bool dateOf(const FormulaValue& v, long& index) const {
    if (v.type == ValueType::MISSING) return false;
    if (v.type == ValueType::DATE)
      index = roundIndex(v.value);
    else
      index = ev.evaluationDate + roundIndex(v.value);
    return true;
  }

  bool stockOf(const FormulaValue& v, int& stock) {
    if (v.type != ValueType::STOCK) {
      fail(EVAL_TYPE);
      return false;
    }
    stock = static_cast<int>(roundIndex(v.value));
    return true;
  }

  // Loads a stock's quotes; null (and -2) when that fails.
  const double* load(int stock) {
    ErrorCode status = ERR_BAD_STOCK;
    if (stock >= 1 && stock <= ev.source_.stockCount()) status = ev.source_.loadSeries(stock);
    const double* quotes = status == OK ? ev.source_.loadedQuotes() : nullptr;
    if (quotes == nullptr) {
      if (ev.storeErrorReporter_) ev.storeErrorReporter_(status == OK ? ERR_BAD_STOCK : status);
      fail(EVAL_READ_ERROR);
    }
    return quotes;
  }

  static FormulaValue quoteValue(const double* quotes, long index) {
    double q = quotes[index - 1];
    return q != 0 ? number(q) : MISSING_VALUE;
  }

  // The value of sub-formula s at a date, the evaluation date restored afterwards.
  FormulaValue subAt(int s, long date) {
    int saved = ev.evaluationDate;
    ev.evaluationDate = static_cast<int>(date);
    FormulaValue v;
    ErrorCode status = ev.run(element.subFormulas[static_cast<std::size_t>(s)], v);
    ev.evaluationDate = saved;
    if (status != OK) fail(status);
    return v;
  }

  // Period functions, MOYM: the value at a date from the sub-formula or from the quotes.
  FormulaValue valueAt(const double* quotes, long date) {
    if (subs > 0) return subAt(0, date);
    return quoteValue(quotes, date);
  }

  // Start and end of a period: no argument, 1 to the evaluation date; one, it to the
  // evaluation date; two or more, the first two. False when one is missing.
  bool period(long& start, long& end) {
    start = 1;
    end = ev.evaluationDate;
    if (written >= 1 && !dateOf(args[0], start)) return false;
    if (written >= 2 && !dateOf(args[1], end)) return false;
    return true;
  }

  void periodFunction(Builtin function) {
    if (written > 3) return fail(EVAL_ARGUMENT_COUNT);
    popArguments();
    int stock = ev.evaluationStock;
    if (written == 3 && subs == 0 && !stockOf(args[2], stock)) return;
    long start = 0;
    long end = 0;
    if (!period(start, end) || !inFile(start) || !inFile(end)) return result(MISSING_VALUE);
    const double* quotes = nullptr;
    if (subs == 0 && (quotes = load(stock)) == nullptr) return;

    if (function == Builtin::VARIA) {
      FormulaValue first = valueAt(quotes, start);
      if (error != OK) return;
      FormulaValue last = valueAt(quotes, end);
      if (error != OK) return;
      if (!present(first) || !present(last) || first.value == 0) return result(MISSING_VALUE);
      return result(number(100 * (last.value - first.value) / first.value));
    }

    double sum = 0;
    int count = 0;
    FormulaValue last = MISSING_VALUE;
    FormulaValue high{}, low{};
    long highDate = 0;
    long lowDate = 0;
    long from = start;
    // The walk below runs sub-formulas whose own calls take entries of the table: an entry is
    // looked up again afterwards rather than held across it.
    const bool continuable =
        !ev.loadSensitive_ && (subs == 0 || !anyCall(element.subFormulas[0], historyDependent));
    static const FormulaCode NO_SUB;
    const FormulaCode& sub = subs > 0 ? element.subFormulas[0] : NO_SUB;
    auto find = [&]() -> PeriodContinuation* {
      auto matches = [&](const PeriodContinuation& c) {
        return c.element == &element && c.stock == stock &&
               c.evaluationStock == ev.evaluationStock && c.start == start && c.end <= end &&
               sameElementHead(c) && sameCode(c.sub, sub);
      };
      // The call met last is the likely one: a walk asks the same call date after date.
      if (ev.lastContinuation_ < ev.continuations_.size() &&
          matches(ev.continuations_[ev.lastContinuation_]))
        return &ev.continuations_[ev.lastContinuation_];
      for (PeriodContinuation& c : ev.continuations_)
        if (matches(c)) return &c;
      return nullptr;
    };
    PeriodContinuation* found = nullptr;
    const std::uint64_t tableAge = ev.continuationChanges_;
    if (continuable) {
      if (const PeriodContinuation* c = found = find()) {
        sum = c->sum;
        count = c->count;
        last = c->last;
        high = c->high;
        low = c->low;
        highDate = c->highDate;
        lowDate = c->lowDate;
        from = c->end + 1;
      }
    }
    for (long s = from; s <= end; ++s) {
      FormulaValue v = valueAt(quotes, s);
      if (error != OK) return;
      last = v;
      if (!present(v)) continue;
      sum += v.value;
      if (count == 0 || v.value > high.value) {
        high = v;
        highDate = s;
      }
      if (count == 0 || v.value < low.value) {
        low = v;
        lowDate = s;
      }
      ++count;
    }
    if (continuable) {
      // Unless the walk's own calls changed the table, the entry found above is still this one.
      PeriodContinuation* continuation =
          found != nullptr && tableAge == ev.continuationChanges_ ? found : find();
      if (continuation == nullptr) {
        ++ev.continuationChanges_;
        if (ev.continuations_.size() < PERIOD_CONTINUATIONS) {
          continuation = &ev.continuations_.emplace_back();
        } else {
          continuation = &ev.continuations_[ev.nextContinuation_];
          ev.nextContinuation_ = (ev.nextContinuation_ + 1) % PERIOD_CONTINUATIONS;
        }
        continuation->element = &element;
        continuation->function = element.function;
        continuation->argumentCount = element.argumentCount;
        continuation->sub = sub;
        continuation->stock = stock;
        continuation->evaluationStock = ev.evaluationStock;
        continuation->start = start;
      }
      ev.lastContinuation_ = static_cast<std::size_t>(continuation - ev.continuations_.data());
      continuation->end = end;
      continuation->sum = sum;
      continuation->count = count;
      continuation->last = last;
      continuation->high = high;
      continuation->low = low;
      continuation->highDate = highDate;
      continuation->lowDate = lowDate;
    }
    if (count == 0) return result(MISSING_VALUE);
    switch (function) {
      case Builtin::MOY:
        return result(last.type == ValueType::MISSING ? MISSING_VALUE : computed(sum / count, last.type));
      case Builtin::PLH: return result(number(high.value));
      case Builtin::PLB: return result(number(low.value));
      case Builtin::DPLH: return result({static_cast<double>(highDate), ValueType::DATE});
      default: return result({static_cast<double>(lowDate), ValueType::DATE});
    }
  }

  void cours() {
    if (written > 2) return fail(EVAL_ARGUMENT_COUNT);
    popArguments();
    long date = ev.evaluationDate;
    int stock = ev.evaluationStock;
    bool missing = false;
    for (int i = written - 1; i >= 0; --i) {
      const FormulaValue& v = args[i];
      if (v.type == ValueType::MISSING)
        missing = true;
      else if (v.type == ValueType::STOCK)
        stock = static_cast<int>(roundIndex(v.value));
      else
        dateOf(v, date);
    }
    if (missing) return result(MISSING_VALUE);
    const double* quotes = load(stock);
    if (quotes == nullptr) return;
    result(inFile(date) ? quoteValue(quotes, date) : MISSING_VALUE);
  }

  void courr() {
    if (written > 3) return fail(EVAL_ARGUMENT_COUNT);
    popArguments();
    int stock = ev.evaluationStock;
    if (written == 3 && !stockOf(args[2], stock)) return;
    long start = 0;
    long end = 0;
    if (!period(start, end) || !inFile(start) || !inFile(end)) return result(MISSING_VALUE);
    const double* quotes = load(stock);
    if (quotes == nullptr) return;
    double first = quotes[start - 1];
    double last = quotes[end - 1];
    if (first == 0 || last == 0) return result(MISSING_VALUE);
    result(number(100 * last / first));
  }

  void moym() {
    if (written == 0 || written > 3) return fail(EVAL_ARGUMENT_COUNT);
    popArguments();
    int stock = ev.evaluationStock;
    if (written == 3 && subs == 0 && !stockOf(args[2], stock)) return;
    long date = ev.evaluationDate;
    if (args[0].type == ValueType::MISSING || (written >= 2 && !dateOf(args[1], date)) ||
        !inFile(date))
      return result(MISSING_VALUE);
    const double* quotes = nullptr;
    if (subs == 0 && (quotes = load(stock)) == nullptr) return;
    const double n = args[0].value;
    const long count = roundIndex(n);
    if (count <= 1) return fail(EVAL_BAD_DAY_COUNT);
    double sum = 0;
    long found = 0;
    for (long s = date; s >= 1 && found < count; --s) {
      FormulaValue v = valueAt(quotes, s);
      if (error != OK) return;
      if (!present(v)) continue;
      sum += v.value;
      ++found;
    }
    // Divided by n as written: MOYM(20.4) adds 20 quotes and divides by 20.4.
    result(found == count ? number(sum / n) : MISSING_VALUE);
  }

  void dinter() {
    if (written == 0 || written > 4) return fail(EVAL_ARGUMENT_COUNT);
    popArguments();
    long start = 0;
    long end = ev.evaluationDate;
    if (!dateOf(args[0], start) || (written >= 2 && !dateOf(args[1], end)))
      return result(MISSING_VALUE);
    if (!inFile(start) || !inFile(end)) return fail(EVAL_BAD_DATE);
    if (subs < 2 && load(ev.evaluationStock) == nullptr) return;
    // An absent function is the quote of the stock loaded at that moment: the evaluation
    // stock, unless the other function loaded another one.
    auto side = [&](int s, long date) -> FormulaValue {
      if (s < subs) return subAt(s, date);
      const double* quotes = ev.source_.loadedQuotes();
      return quotes != nullptr ? quoteValue(quotes, date) : MISSING_VALUE;
    };
    bool seenAbove = false;
    for (long s = end; s >= start; --s) {
      FormulaValue a = side(0, s);
      if (error != OK) return;
      FormulaValue b = side(1, s);
      if (error != OK) return;
      if (!present(a) || !present(b)) continue;
      if (a.value > b.value) {
        seenAbove = true;
      } else if (seenAbove) {
        return result({static_cast<double>(s + 1), ValueType::DATE});
      }
    }
    result(MISSING_VALUE);
  }

  void inprf() {
    if (written > 1) return fail(EVAL_ARGUMENT_COUNT);
    popArguments();
    int stock = ev.evaluationStock;
    if (written == 1 && !stockOf(args[0], stock)) return;
    Cp437String name;
    if (stock >= 1 && stock <= ev.source_.stockCount()) name = Cp437String(ev.source_.stockName(stock));
    bool held = false;
    if (ev.portfolio_ != nullptr && ev.portfolio_->portfolioHoldsStock(name, held) != OK)
      return fail(EVAL_READ_ERROR);
    result({held ? 1.0 : 0.0, ValueType::BOOLEAN});
  }

  void valprf() {
    if (written > 1) return fail(EVAL_ARGUMENT_COUNT);
    popArguments();
    long date = ev.evaluationDate;
    if (written == 1) {
      if (args[0].type != ValueType::DATE && args[0].type != ValueType::NUMBER)
        return fail(EVAL_TYPE);
      dateOf(args[0], date);
    }
    if (!ev.valuationTable_) {
      if (ev.memory_ != nullptr && ev.memory_->maxAvail() < SERIES_BUFFER_SIZE)
        return fail(EVAL_NO_MEMORY);
      auto table = std::make_unique<StockSeries>();
      if (ev.portfolio_ != nullptr && ev.portfolio_->portfolioValues(*table) != OK)
        return fail(EVAL_READ_ERROR);
      ev.valuationTable_ = std::move(table);
      if (ev.memory_ != nullptr) ev.memory_->take(SERIES_BUFFER_SIZE);
    }
    if (!inFile(date)) return result(MISSING_VALUE);
    double v = ev.valuationTable_->quotes[static_cast<std::size_t>(date - 1)];
    result(v != 0 ? number(v) : MISSING_VALUE);
  }

  // RSI and VOL: n, then the date, then the stock. False when the result is settled.
  const double* periodStockArguments(long& date, long& count, long minimum) {
    if (written == 0 || written > 3) {
      fail(EVAL_ARGUMENT_COUNT);
      return nullptr;
    }
    popArguments();
    int stock = ev.evaluationStock;
    if (written == 3 && !stockOf(args[2], stock)) return nullptr;
    date = ev.evaluationDate;
    if (args[0].type == ValueType::MISSING || (written >= 2 && !dateOf(args[1], date)) ||
        !inFile(date)) {
      result(MISSING_VALUE);
      return nullptr;
    }
    const double* quotes = load(stock);
    if (quotes == nullptr) return nullptr;
    count = roundIndex(args[0].value);
    if (count <= minimum) {
      fail(EVAL_BAD_DAY_COUNT);
      return nullptr;
    }
    stockUsed = stock;
    return quotes;
  }
  int stockUsed = 0;

  bool sameElementHead(const PeriodContinuation& c) const {
    return c.function == element.function && c.argumentCount == element.argumentCount;
  }

  void rsi() {
    long t = 0;
    long n = 0;
    const double* q = periodStockArguments(t, n, 1);
    if (q == nullptr) return;
    auto quote = [&](long i) { return q[i - 1]; };
    const int period = static_cast<int>(n);
    std::size_t slot = ev.rsiCaches_.size();
    for (std::size_t k = 0; k < ev.rsiCaches_.size(); ++k)
      if (ev.rsiCaches_[k].stock == stockUsed && ev.rsiCaches_[k].period == period) slot = k;
    if (slot == ev.rsiCaches_.size()) {
      slot = ev.nextRsi_;
      ev.nextRsi_ = (ev.nextRsi_ + 1) % ev.rsiCaches_.size();
      ev.rsiCaches_[slot] = RsiCache{};
    }
    ev.lastRsi_ = slot;
    RsiCache& cache = ev.rsiCaches_[slot];
    auto rsiOf = [](double rise, double fall) { return 100 - 100 / (1 + rise / fall); };
    if (cache.stock == stockUsed && cache.period == period && cache.date == t) {
      if (cache.averageFall == 0) return result(MISSING_VALUE);
      return result(number(rsiOf(cache.averageRise, cache.averageFall)));
    }
    double rise = 0;
    double fall = 0;
    double last = 0;
    long i = 0;
    if (cache.stock == stockUsed && cache.period == period && cache.date == t - 1) {
      rise = cache.averageRise;
      fall = cache.averageFall;
      last = cache.lastQuote;
      i = t - 1;
    } else {
      // Seeding: sums of the rises and falls over the first N - 1 changes from t - 9N on
      // (sums, not averages, as the smoothing below has always been fed).
      i = std::max(1L, t - 9 * n);
      long changes = 1;
      for (;;) {
        while (i < dates() && quote(i) == 0) ++i;
        if (i >= dates()) return result(MISSING_VALUE);
        double value = quote(i);
        if (last != 0) {
          if (value > last) {
            rise += value - last;
            ++changes;
          } else if (value < last) {
            fall += last - value;
            ++changes;
          }
        }
        last = value;
        if (changes >= n) break;
        ++i;
      }
      if (fall == 0) return result(MISSING_VALUE);
    }
    if (quote(t) == 0 || i > t) return result(MISSING_VALUE);
    const double weight = static_cast<double>(n - 1);
    while (i < t) {
      ++i;
      while (i < t && quote(i) == 0) ++i;
      double value = quote(i);
      if (value >= last) {
        rise = (weight * rise + value - last) / n;
        fall = weight * fall / n;
      } else {
        fall = (weight * fall + last - value) / n;
        rise = weight * rise / n;
      }
      last = value;
    }
    if (fall == 0) return result(MISSING_VALUE);
    cache = RsiCache{static_cast<int>(t), period, stockUsed, rise, fall, last};
    result(number(rsiOf(rise, fall)));
  }

  void vol() {
    long t = 0;
    long n = 0;
    const double* q = periodStockArguments(t, n, 2);
    if (q == nullptr) return;
    std::array<double, MAX_DATES> returns{};
    long count = 0;
    long j = t;
    while (j >= 1 && q[j - 1] == 0) --j;
    while (j >= 1 && count < n) {
      long previous = j - 1;
      while (previous >= 1 && q[previous - 1] == 0) --previous;
      if (previous < 1) break;
      returns[static_cast<std::size_t>(count++)] = q[j - 1] / q[previous - 1] - 1;
      j = previous;
    }
    if (count < n) return result(MISSING_VALUE);
    double mean = 0;
    for (long k = 0; k < n; ++k) mean += returns[static_cast<std::size_t>(k)];
    mean /= static_cast<double>(n);
    double squares = 0;
    for (long k = 0; k < n; ++k) {
      double deviation = std::log(1 + returns[static_cast<std::size_t>(k)]) - mean;
      squares += deviation * deviation;
    }
    result(number(100 * std::sqrt(240 * squares / static_cast<double>(n - 1))));
  }

  void run() {
    switch (element.function) {
      case Builtin::COURS: return cours();
      case Builtin::MOY:
      case Builtin::PLH:
      case Builtin::DPLH:
      case Builtin::PLB:
      case Builtin::DPLB:
      case Builtin::VARIA: return periodFunction(element.function);
      case Builtin::MOYM: return moym();
      case Builtin::DINTER: return dinter();
      case Builtin::INPRF: return inprf();
      case Builtin::RSI: return rsi();
      case Builtin::VOL: return vol();
      case Builtin::COURR: return courr();
      case Builtin::VALPRF: return valprf();
      case Builtin::NONE: break;
    }
    fail(EVAL_ARGUMENT_COUNT);
  }
};

FormulaEvaluator::FormulaEvaluator(FormulaSource& source, Portfolio* portfolio, Memory* memory)
    : source_(source), portfolio_(portfolio), memory_(memory) {}

ErrorCode FormulaEvaluator::evaluateFormula(const FormulaCode& code, FormulaValue& result) {
  loadSensitive_ = anyCall(code, readsLoadedStock);
  return run(code, result);
}

ErrorCode FormulaEvaluator::run(const FormulaCode& code, FormulaValue& result) {
  // One stack per level of sub-formula, kept from run to run: a period walk runs its
  // sub-formula at every date, and 40 fresh values each time would cost more than the walk.
  if (runDepth_ >= stackPool_.size()) stackPool_.push_back(std::make_unique<EvaluationStack>());
  EvaluationStack& stack = *stackPool_[runDepth_++];
  stack.depth = 0;
  struct Leave {
    std::size_t& depth;
    ~Leave() { --depth; }
  } leave{runDepth_};
  ErrorCode error = OK;
  result = {};
  for (std::size_t i = 0; i < code.elements.size() && error == OK; ++i) {
    const CodeElement& element = code.elements[i];
    switch (element.kind) {
      case ElementKind::DATE_CONSTANT: push(stack, {element.value, ValueType::DATE}, error); break;
      case ElementKind::NUMBER_CONSTANT:
        push(stack, {element.value, ValueType::NUMBER}, error);
        break;
      case ElementKind::STOCK_CONSTANT:
        push(stack, {element.value, ValueType::STOCK}, error);
        break;
      case ElementKind::OPERATOR: runOperator(element.op, stack, error); break;
      case ElementKind::CALL: {
        BuiltinCall call{*this, stack, element, error};
        call.run();
        break;
      }
      case ElementKind::RETURN: i = code.elements.size(); break;
    }
  }
  if (error != OK) return error;
  result = pop(stack);
  return OK;
}

void FormulaEvaluator::releaseValuationTable() {
  if (valuationTable_ && memory_ != nullptr) memory_->give(SERIES_BUFFER_SIZE);
  valuationTable_.reset();
}

void FormulaEvaluator::freeFormulaList(FormulaList& list) {
  continuations_.clear();  // they point into the list's code
  ++continuationChanges_;
  list.entries.clear();
  list.flags = FormulaFlags{};
  releaseValuationTable();
}

bool StoreFormulaSource::stockLive(int stock) const {
  return stock >= 1 && stock <= store_.stockCount() && store_.entry(stock).live();
}

Cp437View StoreFormulaSource::stockName(int stock) const {
  if (stock < 1 || stock > store_.stockCount()) return {};
  return store_.entry(stock).name;
}

ErrorCode StoreFormulaSource::loadSeries(int stock) {
  if (stock < 1 || stock > store_.stockCount()) return ERR_BAD_STOCK;
  if (store_.currentSeries() != nullptr && store_.currentSeriesStock() == stock) return OK;
  return store_.loadSeries(stock);
}

const double* StoreFormulaSource::loadedQuotes() const {
  const StockSeries* series = store_.currentSeries();
  return series != nullptr ? series->quotes.data() : nullptr;
}

}  // namespace tv
