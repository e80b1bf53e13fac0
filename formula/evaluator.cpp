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

bool unaryOperator(Operator op) {
  return op == Operator::NEGATE || op == Operator::LOG || op == Operator::ABS;
}

FormulaValue unaryResult(Operator op, FormulaValue v) {
  if (v.type == ValueType::MISSING) return MISSING_VALUE;
  switch (op) {
    case Operator::NEGATE: return number(-v.value);
    case Operator::LOG: return v.value > 0 ? number(std::log(v.value)) : MISSING_VALUE;
    default: return {std::fabs(v.value), v.type};
  }
}

FormulaValue binaryResult(Operator op, FormulaValue left, FormulaValue right) {
  if (left.type == ValueType::MISSING || right.type == ValueType::MISSING) return MISSING_VALUE;
  double a = left.value;
  double b = right.value;
  auto boolean = [](bool v) { return FormulaValue{v ? 1.0 : 0.0, ValueType::BOOLEAN}; };
  switch (op) {
    case Operator::AND: return boolean(a != 0 && b != 0);
    case Operator::OR: return boolean(a != 0 || b != 0);
    case Operator::LESS_EQUAL: return boolean(a <= b);
    case Operator::LESS: return boolean(a < b);
    case Operator::GREATER: return boolean(a > b);
    case Operator::GREATER_EQUAL: return boolean(a >= b);
    case Operator::NOT_EQUAL: return boolean(a != b);
    case Operator::EQUAL: return boolean(a == b);
    case Operator::ADD:
    case Operator::SUBTRACT: {
      // Two dates differ by a count of trading days; a date plus a number is a date.
      ValueType type = left.type == ValueType::DATE && right.type == ValueType::DATE
                           ? ValueType::NUMBER
                           : std::min(left.type, right.type);
      return computed(op == Operator::ADD ? a + b : a - b, type);
    }
    case Operator::MULTIPLY: return number(a * b);
    case Operator::DIVIDE: return b == 0 ? MISSING_VALUE : number(a / b);
    default: return MISSING_VALUE;
  }
}

void runOperator(Operator op, EvaluationStack& stack, ErrorCode& error) {
  if (unaryOperator(op)) return push(stack, unaryResult(op, pop(stack)), error);
  FormulaValue right = pop(stack);
  FormulaValue left = pop(stack);
  push(stack, binaryResult(op, left, right), error);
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

// A date argument at evaluation date `at`: a date is that index, any other value an offset
// from `at`. False when the value is missing.
bool dateAt(const FormulaValue& v, long at, long& index) {
  if (v.type == ValueType::MISSING) return false;
  index = v.type == ValueType::DATE ? roundIndex(v.value) : at + roundIndex(v.value);
  return true;
}

// What a period walk (MOY, PLH, PLB, DPLH, DPLB) has gathered from its start on.
struct PeriodSums {
  double sum = 0;
  int count = 0;
  FormulaValue last = MISSING_VALUE;
  FormulaValue high{}, low{};
  long highDate = 0;
  long lowDate = 0;

  void add(FormulaValue v, long date) {
    last = v;
    if (!present(v)) return;
    sum += v.value;
    if (count == 0 || v.value > high.value) {
      high = v;
      highDate = date;
    }
    if (count == 0 || v.value < low.value) {
      low = v;
      lowDate = date;
    }
    ++count;
  }

  FormulaValue result(Builtin function) const {
    if (count == 0) return MISSING_VALUE;
    switch (function) {
      case Builtin::MOY:
        return last.type == ValueType::MISSING ? MISSING_VALUE : computed(sum / count, last.type);
      case Builtin::PLH: return number(high.value);
      case Builtin::PLB: return number(low.value);
      case Builtin::DPLH: return {static_cast<double>(highDate), ValueType::DATE};
      default: return {static_cast<double>(lowDate), ValueType::DATE};
    }
  }
};

bool periodBuiltin(Builtin f) {
  return f == Builtin::MOY || f == Builtin::PLH || f == Builtin::PLB || f == Builtin::DPLH ||
         f == Builtin::DPLB;
}

// Code whose values over a range of dates can be had in one pass (ColumnRun): constants,
// operators, COURS and the period functions on the evaluation stock, with a stack that
// neither runs dry nor overflows. Anything else goes date by date through run.
bool columnable(const FormulaCode& code) {
  int depth = 0;
  for (const CodeElement& e : code.elements) {
    switch (e.kind) {
      case ElementKind::DATE_CONSTANT:
      case ElementKind::NUMBER_CONSTANT: ++depth; break;
      case ElementKind::STOCK_CONSTANT: return false;
      case ElementKind::OPERATOR: {
        int taken = unaryOperator(e.op) ? 1 : 2;
        if (depth < taken) return false;
        depth -= taken - 1;
        break;
      }
      case ElementKind::CALL: {
        int subs = static_cast<int>(e.subFormulas.size());
        int stacked = e.argumentCount - subs;
        if (stacked < 0 || stacked > 2 || depth < stacked) return false;
        if (e.function == Builtin::COURS) {
          if (subs != 0) return false;
        } else if (!periodBuiltin(e.function) || subs > 1 ||
                   (subs == 1 && !columnable(e.subFormulas[0]))) {
          return false;
        }
        depth -= stacked - 1;
        break;
      }
      case ElementKind::RETURN: return depth >= 1;
    }
    if (depth > EVALUATION_STACK_SIZE) return false;
  }
  return depth >= 1;
}

// Shorter walks go date by date: setting up a column costs more than they do.
constexpr long COLUMN_WALK_MINIMUM = 4;

}  // namespace

// A sub-formula's values at every date of a range in one pass, instead of one run per date:
// the same operators and the same sums in the same order, so the very numbers run gives.
// Only for columnable code, which can raise no error; false (then run date by date) when
// the evaluation stock cannot be loaded.
struct ColumnRun {
  FormulaEvaluator& ev;
  const double* quotes = nullptr;
  const long dateCount = ev.source_.dateCount();

  // One value per date, or one for them all.
  struct Entry {
    FormulaValue value{};
    const FormulaValue* values = nullptr;
    FormulaValue at(long i) const { return values != nullptr ? values[i] : value; }
  };

  bool inFile(long index) const { return index >= 1 && index <= dateCount; }

  // A date argument the same at every date, rounded once: an index, or an offset from the date.
  struct DateArgument {
    const Entry* entry = nullptr;  // null: taken once below
    bool missing = false;
    bool offset = false;
    long index = 0;
    explicit DateArgument(const Entry& e) {
      if (e.values != nullptr) {
        entry = &e;
        return;
      }
      missing = e.value.type == ValueType::MISSING;
      offset = e.value.type != ValueType::DATE;
      if (!missing) index = roundIndex(e.value.value);
    }
    bool at(long i, long date, long& result) const {
      if (entry != nullptr) return dateAt(entry->values[i], date, result);
      if (missing) return false;
      result = offset ? date + index : index;
      return true;
    }
  };

  // Columns live until the walk that asked for them puts columnsUsed_ back.
  FormulaValue* acquire(long count) {
    if (ev.columnsUsed_ == ev.columns_.size())
      ev.columns_.push_back(std::make_unique<std::vector<FormulaValue>>());
    std::vector<FormulaValue>& column = *ev.columns_[ev.columnsUsed_++];
    if (column.size() < static_cast<std::size_t>(count)) column.resize(static_cast<std::size_t>(count));
    return column.data();
  }

  bool loadQuotes() {
    if (quotes != nullptr) return true;
    int stock = ev.evaluationStock;
    if (stock < 1 || stock > ev.source_.stockCount() || ev.source_.loadSeries(stock) != OK)
      return false;
    quotes = ev.source_.loadedQuotes();
    return quotes != nullptr;
  }

  // code at dates lo..hi into out[0..hi - lo].
  bool run(const FormulaCode& code, long lo, long hi, const FormulaValue*& out) {
    const long n = hi - lo + 1;
    std::array<Entry, EVALUATION_STACK_SIZE> stack{};
    int depth = 0;
    for (const CodeElement& e : code.elements) {
      if (e.kind == ElementKind::RETURN) break;
      switch (e.kind) {
        case ElementKind::DATE_CONSTANT: stack[depth++] = {{e.value, ValueType::DATE}}; break;
        case ElementKind::NUMBER_CONSTANT: stack[depth++] = {{e.value, ValueType::NUMBER}}; break;
        case ElementKind::OPERATOR: {
          if (unaryOperator(e.op)) {
            Entry& v = stack[depth - 1];
            if (v.values == nullptr) {
              v.value = unaryResult(e.op, v.value);
            } else {
              FormulaValue* column = acquire(n);
              for (long i = 0; i < n; ++i) column[i] = unaryResult(e.op, v.values[i]);
              v.values = column;
            }
            break;
          }
          const Entry right = stack[--depth];
          Entry& left = stack[depth - 1];
          if (left.values == nullptr && right.values == nullptr) {
            left.value = binaryResult(e.op, left.value, right.value);
          } else {
            FormulaValue* column = acquire(n);
            for (long i = 0; i < n; ++i)
              column[i] = binaryResult(e.op, left.at(i), right.at(i));
            left.values = column;
          }
          break;
        }
        case ElementKind::CALL: {
          const int subs = static_cast<int>(e.subFormulas.size());
          const int stacked = e.argumentCount - subs;
          std::array<Entry, 2> args{};
          for (int k = stacked - 1; k >= 0; --k) args[static_cast<std::size_t>(k)] = stack[--depth];
          FormulaValue* column = acquire(n);
          bool done = e.function == Builtin::COURS ? cours(e, args, lo, n, column)
                                                   : period(e, args, lo, n, column);
          if (!done) return false;
          stack[depth++] = {{}, column};
          break;
        }
        default: return false;  // stocks: not columnable
      }
    }
    const Entry& top = stack[depth - 1];
    if (top.values != nullptr) {
      out = top.values;
    } else {
      FormulaValue* column = acquire(n);
      std::fill(column, column + n, top.value);
      out = column;
    }
    return true;
  }

  bool cours(const CodeElement& e, const std::array<Entry, 2>& args, long lo, long n,
             FormulaValue* out) {
    for (long i = 0; i < n; ++i) {
      long date = lo + i;
      bool missing = false;
      for (int k = e.argumentCount - 1; k >= 0; --k) {
        const FormulaValue v = args[static_cast<std::size_t>(k)].at(i);
        if (v.type == ValueType::MISSING)
          missing = true;
        else
          dateAt(v, lo + i, date);
      }
      if (missing) {
        out[i] = MISSING_VALUE;
        continue;
      }
      if (!loadQuotes()) return false;
      out[i] = inFile(date) ? quoteAt(date) : MISSING_VALUE;
    }
    return true;
  }

  FormulaValue quoteAt(long date) const {
    double q = quotes[date - 1];
    return q != 0 ? number(q) : MISSING_VALUE;
  }

  bool period(const CodeElement& e, const std::array<Entry, 2>& args, long lo, long n,
              FormulaValue* out) {
    const int written = e.argumentCount;
    // Arguments the call does not stack read as no value at all, as in a run.
    const DateArgument startArgument(args[0]);
    const DateArgument endArgument(args[1]);
    auto bounds = [&](long i, long& start, long& end) {
      const long at = lo + i;
      start = 1;
      end = at;
      if (written >= 1 && !startArgument.at(i, at, start)) return false;
      if (written >= 2 && !endArgument.at(i, at, end)) return false;
      return inFile(start) && inFile(end);
    };
    // A sub-formula is taken once over every date the walks below reach.
    const FormulaValue* values = nullptr;
    long first = 0;
    if (!e.subFormulas.empty()) {
      long last = -1;
      for (long i = 0; i < n; ++i) {
        long start = 0;
        long end = 0;
        if (!bounds(i, start, end) || end < start) continue;
        if (last < first) {
          first = start;
          last = end;
        }
        first = std::min(first, start);
        last = std::max(last, end);
      }
      if (last >= first && !run(e.subFormulas[0], first, last, values)) return false;
    }
    // Consecutive dates over one start extend the same sums, as a continuation does.
    PeriodSums sums;
    long sumsStart = 0;
    long reached = -1;
    for (long i = 0; i < n; ++i) {
      long start = 0;
      long end = 0;
      if (!bounds(i, start, end)) {
        out[i] = MISSING_VALUE;
        continue;
      }
      if (start != sumsStart || end < reached) {
        sums = PeriodSums{};
        sumsStart = start;
        reached = start - 1;
      }
      if (e.subFormulas.empty() && end > reached && !loadQuotes()) return false;
      for (long d = reached + 1; d <= end; ++d)
        sums.add(values != nullptr ? values[d - first] : quoteAt(d), d);
      reached = std::max(reached, end);
      out[i] = sums.result(e.function);
    }
    return true;
  }
};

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

    PeriodSums sums;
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
        sums.sum = c->sum;
        sums.count = c->count;
        sums.last = c->last;
        sums.high = c->high;
        sums.low = c->low;
        sums.highDate = c->highDate;
        sums.lowDate = c->lowDate;
        // A walk that ended before its start added nothing: it starts at the start again.
        from = std::max(start, c->end + 1);
      }
    }
    // A long walk over a sub-formula takes its values in one pass when it can.
    const bool onePass = subs > 0 && end - from + 1 >= COLUMN_WALK_MINIMUM && ev.columnWalks &&
                         !ev.loadSensitive_ && columnWalk(sub, from, end, sums);
    for (long s = from; s <= end && !onePass; ++s) {
      FormulaValue v = valueAt(quotes, s);
      if (error != OK) return;
      sums.add(v, s);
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
      continuation->sum = sums.sum;
      continuation->count = sums.count;
      continuation->last = sums.last;
      continuation->high = sums.high;
      continuation->low = sums.low;
      continuation->highDate = sums.highDate;
      continuation->lowDate = sums.lowDate;
    }
    result(sums.result(function));
  }

  // Adds sub's values over from..end to sums in one pass; false (sums untouched) when the
  // walk must go date by date. Out of line: most walks are short and never come here.
  [[gnu::noinline]] bool columnWalk(const FormulaCode& sub, long from, long end, PeriodSums& sums) {
    if (!columnable(sub)) return false;
    struct Release {
      std::size_t& used;
      std::size_t mark;
      ~Release() { used = mark; }
    } release{ev.columnsUsed_, ev.columnsUsed_};
    const FormulaValue* column = nullptr;
    ColumnRun columns{ev};
    if (!columns.run(sub, from, end, column)) return false;
    for (long s = from; s <= end; ++s) sums.add(column[s - from], s);
    return true;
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
