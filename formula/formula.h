#pragma once
// The formula language: texts such as VARIA(01/01/90,0)>3 OU MOYM(20,0,COURS)>COURS are
// compiled against the open stock file into postfix code (dates and quoted stock names are
// resolved to indexes once, here), then run by the evaluator (formula/evaluator.h) on a
// value stack, once per stock for a hit parade or once per date for a curve.
//
// Flow: compileFormulaList cuts the text at ";" and compiles each piece with compileFormula,
// a recursive-descent parser over a small tokenizer. A call's f parameters are compiled as
// sub-formulas with their own code, which the built-in runs at the dates it chooses.
#include <array>
#include <cstdint>
#include <vector>

#include "messages/error_codes.h"  // the parse and evaluation codes and their texts
#include "platform/cp437.h"
#include "platform/error_code.h"
#include "platform/memory.h"
#include "stockfile/dates.h"

namespace tv {

// Ordered: the type rules pick the larger or the smaller of two types.
enum class ValueType : std::uint8_t {
  NONE = 0,     // no value at all (an empty stack)
  MISSING = 1,  // no quote or no result at that date
  BOOLEAN = 2,
  DATE = 3,    // date index, 1 = oldest date of the file
  NUMBER = 4,
  STOCK = 5,   // stock index into the file's name-sorted list
};

enum class Operator : std::uint8_t {
  NONE = 0,
  AND = 1,
  OR = 2,
  LESS_EQUAL = 3,
  LESS = 4,
  GREATER = 5,
  GREATER_EQUAL = 6,
  NOT_EQUAL = 7,
  EQUAL = 8,
  ADD = 9,
  SUBTRACT = 10,
  MULTIPLY = 11,
  DIVIDE = 12,
  NEGATE = 13,
  LOG = 14,
  ABS = 15,
};

enum class Builtin : std::uint8_t {
  NONE = 0,
  COURS = 1,
  MOY = 2,
  PLH = 3,
  DPLH = 4,
  PLB = 5,
  DPLB = 6,
  VARIA = 7,
  MOYM = 8,
  DINTER = 9,
  INPRF = 10,
  RSI = 11,
  VOL = 12,
  COURR = 13,
  VALPRF = 14,
};

struct BuiltinInfo {
  const char* name = "";
  ValueType result = ValueType::NONE;
  const char* parameters = "";  // letters x d n a f
};
inline constexpr int BUILTIN_COUNT = 14;
// Indexed by Builtin (entry 0 unused).
extern const std::array<BuiltinInfo, BUILTIN_COUNT + 1> BUILTIN_TABLE;

enum class ElementKind : std::uint8_t {
  DATE_CONSTANT = 0,
  NUMBER_CONSTANT = 1,
  STOCK_CONSTANT = 2,
  OPERATOR = 3,
  CALL = 4,
  RETURN = 5,
};

struct FormulaCode;

struct CodeElement {
  ElementKind kind = ElementKind::NUMBER_CONSTANT;
  double value = 0;  // constants: the number, date index or stock index
  Operator op = Operator::NONE;
  Builtin function = Builtin::NONE;
  std::uint8_t argumentCount = 0;  // every argument written, sub-formulas included
  std::vector<FormulaCode> subFormulas;  // 0, 1 or 2, in the order written
};

inline constexpr int MAX_CODE_ELEMENTS = 100;
// What one code buffer costs, for the free-memory check before each formula.
inline constexpr std::size_t CODE_BUFFER_BYTES = 1200;

struct FormulaCode {
  std::vector<CodeElement> elements;  // at most MAX_CODE_ELEMENTS
};

struct FormulaFlags {
  bool usesPortfolio = false;   // INPRF or VALPRF: a portfolio must be loaded first
  bool dependsOnStock = false;  // reads the evaluation stock's quotes: once per stock
  bool dependsOnDate = false;   // reads values at the evaluation date: ask for it
  FormulaFlags& operator|=(const FormulaFlags& other) {
    usesPortfolio |= other.usesPortfolio;
    dependsOnStock |= other.dependsOnStock;
    dependsOnDate |= other.dependsOnDate;
    return *this;
  }
};

inline constexpr int MAX_FORMULAS = 4;
inline constexpr std::size_t MAX_TITLE_LENGTH = 80;
inline constexpr std::size_t MAX_FORMULA_TEXT = 255;
inline constexpr std::size_t MAX_TOKEN_LENGTH = 22;

using FormulaTitles = std::array<Cp437String, MAX_FORMULAS>;

struct CompiledFormula {
  FormulaCode code;
  Cp437String title;
  ValueType type = ValueType::NONE;  // parse-time result type
};

struct FormulaList {
  std::vector<CompiledFormula> entries;  // at most MAX_FORMULAS
  FormulaFlags flags;
};

// What the formula language reads from the open stock file.
class FormulaSource {
 public:
  virtual ~FormulaSource() = default;
  virtual int dateCount() const = 0;
  virtual DayNumber date(int index) const = 0;  // 1-based
  virtual int stockCount() const = 0;
  virtual bool stockLive(int stock) const = 0;
  virtual Cp437View stockName(int stock) const = 0;  // 20 characters, blank-padded
  // Makes stock's quotes the loaded series.
  virtual ErrorCode loadSeries(int stock) = 0;
  // The loaded series: element i - 1 is the quote at date index i (0 = no quote), at least
  // dateCount elements; null when nothing is loaded.
  virtual const double* loadedQuotes() const = 0;
};

// 0 for day 0; else the date index nearest to day, the lower winning a tie; 1 without dates.
int nearestDateIndex(const FormulaSource& source, DayNumber day);

// text must already be upper case. memory, when given, is asked for each code buffer.
ErrorCode compileFormula(const FormulaSource& source, Cp437View text, FormulaCode& code,
                         ValueType& type, FormulaFlags& flags, Memory* memory = nullptr);
// On error the list is left empty.
ErrorCode compileFormulaList(const FormulaSource& source, Cp437View text,
                             const FormulaTitles& titles, FormulaList& list,
                             Memory* memory = nullptr);

}  // namespace tv
