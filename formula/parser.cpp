// Tokenizer and recursive-descent parser. Every rule starts on the first token of its
// construct (expression reads it first); once an error is set every rule returns at once and
// no more tokens are read. Code is emitted in postfix order as the rules complete.
//
// Nesting has no limit of its own: each level takes at least one character of a text of at
// most 255, which bounds the recursion, and a formula too deep to run is the evaluator's to
// refuse when its 41st value does not fit on the stack (-10), as the language has it.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "formula/formula.h"

namespace tv {

const std::array<BuiltinInfo, BUILTIN_COUNT + 1> BUILTIN_TABLE = {{
    {"", ValueType::NONE, ""},
    {"COURS", ValueType::NUMBER, "xx"},
    {"MOY", ValueType::NUMBER, "ddf"},
    {"PLH", ValueType::NUMBER, "ddf"},
    {"DPLH", ValueType::DATE, "ddf"},
    {"PLB", ValueType::NUMBER, "ddf"},
    {"DPLB", ValueType::DATE, "ddf"},
    {"VARIA", ValueType::NUMBER, "ddf"},
    {"MOYM", ValueType::NUMBER, "ndf"},
    {"DINTER", ValueType::DATE, "ddff"},
    {"INPRF", ValueType::BOOLEAN, "a"},
    {"RSI", ValueType::NUMBER, "nda"},
    {"VOL", ValueType::NUMBER, "nda"},
    {"COURR", ValueType::NUMBER, "dda"},
    {"VALPRF", ValueType::NUMBER, "d"},
}};

int nearestDateIndex(const FormulaSource& source, DayNumber day) {
  if (day == 0) return 0;
  int count = source.dateCount();
  int best = 1;
  long bestDistance = -1;
  for (int i = 1; i <= count; ++i) {
    long distance = std::labs(static_cast<long>(source.date(i)) - static_cast<long>(day));
    if (bestDistance < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

namespace {

enum class TokenKind : std::uint8_t { IDENTIFIER, OPERATOR, NUMBER, DATE, QUOTED_NAME, NONE };

bool isDelimiter(char c) {
  return std::strchr(" \"()*+,-/;<=>", c) != nullptr && c != '\0';
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

ValueType larger(ValueType a, ValueType b) { return a > b ? a : b; }

// Decimal digits with an optional fraction and an unsigned exponent; the Real48 range.
bool convertNumber(Cp437View text, double& value) {
  std::size_t i = 0;
  auto digits = [&] {
    std::size_t start = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    return i > start;
  };
  if (!digits()) return false;
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    if (!digits()) return false;
  }
  if (i != text.size()) return false;
  auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return false;
  return std::isfinite(value) && value < 1.7e38;
}

class FormulaParser {
 public:
  FormulaParser(const FormulaSource& source, Cp437View text, bool topLevel, Memory* memory)
      : source_(source), text_(text), topLevel_(topLevel), memory_(memory) {}

  ErrorCode error = OK;
  FormulaFlags flags;
  FormulaCode code;

  // Parses one expression from position (0-based), returning its type.
  ValueType parseExpression() { return expression(); }

  std::size_t position() const { return position_; }
  void continueFrom(const FormulaParser& other) {
    position_ = other.position_;
    token_ = other.token_;
    kind_ = other.kind_;
    taken_ = other.taken_;
  }
  void startAt(std::size_t position) { position_ = position; }

 private:
  const FormulaSource& source_;
  Cp437View text_;
  bool topLevel_;
  Memory* memory_;
  std::size_t position_ = 0;
  Cp437String token_;
  TokenKind kind_ = TokenKind::NONE;
  std::size_t taken_ = 0;
  double dateValue_ = 0;

  bool failed() const { return error != OK; }
  void fail(ErrorCode code) {
    if (error == OK) error = code;
  }
  bool isOperator(const char* text) const { return kind_ == TokenKind::OPERATOR && token_ == text; }

  void nextToken() {
    token_.clear();
    taken_ = 0;
    while (position_ < text_.size() && text_[position_] == ' ') ++position_;
    if (position_ >= text_.size()) {
      kind_ = TokenKind::OPERATOR;
      return;
    }
    std::size_t start = position_;
    char c = text_[position_];
    std::size_t end = start;
    if (c == '"') {
      end = start + 1;
      while (end < text_.size() && text_[end] != '"') ++end;
      if (end < text_.size()) ++end;  // the closing quote belongs to the token
      kind_ = TokenKind::QUOTED_NAME;
    } else if ((c == 'O' && start + 1 < text_.size() && text_[start + 1] == 'U') ||
               (c == 'E' && start + 1 < text_.size() && text_[start + 1] == 'T')) {
      end = start + 2;
      kind_ = TokenKind::OPERATOR;
    } else if (c == '<' || c == '>') {
      end = start + 1;
      if (end < text_.size() && (text_[end] == '=' || (c == '<' && text_[end] == '>'))) ++end;
      kind_ = TokenKind::OPERATOR;
    } else if (std::strchr("=()*+,-/;", c) != nullptr) {
      end = start + 1;
      kind_ = TokenKind::OPERATOR;
    } else if (isDigit(c)) {
      if (text_.size() - start >= 8 && text_[start + 2] == '/' && text_[start + 5] == '/') {
        DayNumber day = textToDay(text_.substr(start, 8));
        if (day != 0) {
          token_ = Cp437String(text_.substr(start, 8));
          kind_ = TokenKind::DATE;
          dateValue_ = nearestDateIndex(source_, day);
          taken_ = 8;
          position_ = start + 8;
          return;
        }
      }
      while (end < text_.size() && !isDelimiter(text_[end])) ++end;
      kind_ = TokenKind::NUMBER;
    } else if (isLetter(c)) {
      while (end < text_.size() && !isDelimiter(text_[end])) ++end;
      kind_ = TokenKind::IDENTIFIER;
    } else {
      kind_ = TokenKind::NONE;
      return;
    }
    // The token holds 22 characters; longer text is refused rather than cut.
    if (end - start > MAX_TOKEN_LENGTH) {
      fail(PARSE_SYNTAX);
      kind_ = TokenKind::NONE;
      position_ = end;
      return;
    }
    token_ = Cp437String(text_.substr(start, end - start));
    taken_ = end - start;
    position_ = end;
  }

  void ungetToken() { position_ -= taken_; }

  void emit(CodeElement element) {
    if (failed()) return;
    if (code.elements.size() >= static_cast<std::size_t>(MAX_CODE_ELEMENTS)) {
      fail(PARSE_TOO_COMPLEX);
      return;
    }
    code.elements.push_back(std::move(element));
  }
  void emitOperator(Operator op) {
    CodeElement element;
    element.kind = ElementKind::OPERATOR;
    element.op = op;
    emit(std::move(element));
  }
  void emitConstant(ElementKind kind, double value) {
    CodeElement element;
    element.kind = kind;
    element.value = value;
    emit(std::move(element));
  }

  ValueType expression() {
    if (failed()) return ValueType::NONE;
    nextToken();
    ValueType type = ValueType::NONE;
    if (!failed()) {
      if (token_.empty())
        fail(PARSE_EXPRESSION_EXPECTED);
      else
        type = disjunction();
    }
    return type;
  }

  ValueType disjunction() {
    ValueType left = comparison();
    while (!failed() && (isOperator("OU") || isOperator("ET"))) {
      Operator op = token_ == "OU" ? Operator::OR : Operator::AND;
      nextToken();
      ValueType right = comparison();
      if (failed()) break;
      if (left != ValueType::BOOLEAN || right != ValueType::BOOLEAN) {
        fail(PARSE_TYPE);
        break;
      }
      emitOperator(op);
      left = ValueType::BOOLEAN;
    }
    return left;
  }

  Operator comparisonOperator() const {
    if (kind_ != TokenKind::OPERATOR) return Operator::NONE;
    if (token_ == "<=") return Operator::LESS_EQUAL;
    if (token_ == "<") return Operator::LESS;
    if (token_ == ">") return Operator::GREATER;
    if (token_ == ">=") return Operator::GREATER_EQUAL;
    if (token_ == "<>") return Operator::NOT_EQUAL;
    if (token_ == "=") return Operator::EQUAL;
    return Operator::NONE;
  }

  ValueType comparison() {
    ValueType type = sum();
    for (Operator op = comparisonOperator(); !failed() && op != Operator::NONE;
         op = comparisonOperator()) {
      nextToken();
      sum();
      emitOperator(op);
      type = ValueType::BOOLEAN;
    }
    return type;
  }

  ValueType sum() {
    ValueType type = term();
    while (!failed() && (isOperator("+") || isOperator("-"))) {
      Operator op = token_ == "+" ? Operator::ADD : Operator::SUBTRACT;
      nextToken();
      type = larger(type, term());
      emitOperator(op);
    }
    return type;
  }

  ValueType term() {
    ValueType type = unary();
    while (!failed() && (isOperator("*") || isOperator("/"))) {
      Operator op = token_ == "*" ? Operator::MULTIPLY : Operator::DIVIDE;
      nextToken();
      type = larger(type, unary());
      emitOperator(op);
    }
    return type;
  }

  ValueType unary() {
    bool negate = false;
    if (isOperator("+") || isOperator("-")) {
      negate = token_ == "-";
      nextToken();
      if (failed()) return ValueType::NONE;
    }
    ValueType type = primary();
    if (negate) emitOperator(Operator::NEGATE);
    return type;
  }

  ValueType primary() {
    if (failed()) return ValueType::NONE;
    if (isOperator("(")) {
      ValueType type = expression();
      if (failed()) return type;
      if (!isOperator(")")) fail(PARSE_PARENTHESIS_EXPECTED);
      nextToken();
      return type;
    }
    return atom();
  }

  ValueType atom() {
    switch (kind_) {
      case TokenKind::IDENTIFIER:
        if (token_ == "ABS" || token_ == "LOG") {
          Operator op = token_ == "ABS" ? Operator::ABS : Operator::LOG;
          nextToken();
          if (failed()) return ValueType::NONE;
          if (!isOperator("(")) {
            fail(PARSE_PARENTHESIS_EXPECTED);
            return ValueType::NONE;
          }
          expression();
          if (failed()) return ValueType::NONE;
          if (!isOperator(")")) {
            fail(PARSE_PARENTHESIS_EXPECTED);
            return ValueType::NONE;
          }
          nextToken();
          emitOperator(op);
          return ValueType::NUMBER;
        }
        return call();
      case TokenKind::NUMBER: {
        double value = 0;
        if (!convertNumber(token_, value)) {
          fail(PARSE_SYNTAX);
          return ValueType::NONE;
        }
        emitConstant(ElementKind::NUMBER_CONSTANT, value);
        nextToken();
        return ValueType::NUMBER;
      }
      case TokenKind::DATE:
        emitConstant(ElementKind::DATE_CONSTANT, dateValue_);
        nextToken();
        return ValueType::DATE;
      case TokenKind::QUOTED_NAME: {
        int stock = stockOfQuotedName();
        if (stock <= 0) {
          fail(PARSE_BAD_STOCK_NAME);
          return ValueType::NONE;
        }
        emitConstant(ElementKind::STOCK_CONSTANT, stock);
        nextToken();
        return ValueType::STOCK;
      }
      case TokenKind::OPERATOR:
      case TokenKind::NONE:
        // The end of the text, an unknown character, or an operator where an operand
        // belongs (3+*4): nothing would be emitted for the operand, so refuse it here.
        fail(PARSE_SYNTAX);
        return ValueType::NONE;
    }
    return ValueType::NONE;
  }

  // The first live stock, in name order, whose name is not less than the padded name.
  int stockOfQuotedName() const {
    Cp437String name = token_.substr(1);
    if (auto quote = name.find('"'); quote != Cp437String::npos) name.erase(quote, 1);
    if (name.size() < static_cast<std::size_t>(20)) name.append(20 - name.size(), ' ');
    int count = source_.stockCount();
    for (int stock = 1; stock <= count; ++stock) {
      if (!source_.stockLive(stock)) continue;
      Cp437View entry = source_.stockName(stock);
      if (!(entry < Cp437View(name))) return stock;
    }
    return 0;
  }

  ValueType call() {
    Builtin function = Builtin::NONE;
    for (int i = 1; i <= BUILTIN_COUNT; ++i)
      if (token_ == BUILTIN_TABLE[i].name) function = static_cast<Builtin>(i);
    if (function == Builtin::NONE) {
      fail(PARSE_UNKNOWN_FUNCTION);
      return ValueType::NONE;
    }
    const BuiltinInfo& info = BUILTIN_TABLE[static_cast<int>(function)];
    if (function == Builtin::INPRF || function == Builtin::VALPRF) flags.usesPortfolio = true;
    const std::size_t declared = std::strlen(info.parameters);

    CodeElement element;
    element.kind = ElementKind::CALL;
    element.function = function;
    int written = 0;
    bool hasDate = false;
    bool hasStock = false;

    nextToken();
    if (failed()) return ValueType::NONE;
    bool openArguments = false;
    if (isOperator("(")) {
      nextToken();
      if (failed()) return ValueType::NONE;
      if (!isOperator(")")) {
        ungetToken();
        openArguments = true;
      }
    } else {
      ungetToken();
    }

    if (openArguments) {
      while (!failed() && !isOperator(")")) {
        char letter = static_cast<std::size_t>(written) < declared ? info.parameters[written] : '\0';
        if (letter == 'f') {
          nextToken();
          if (failed()) break;
          bool stockConstant = kind_ == TokenKind::QUOTED_NAME && function != Builtin::DINTER;
          ungetToken();
          if (stockConstant) {
            expression();
          } else {
            subFormula(element);
          }
        } else {
          ValueType type = expression();
          if (failed()) break;
          bool ok = true;
          switch (letter) {
            case 'x':
              ok = type == ValueType::NUMBER || type == ValueType::DATE || type == ValueType::STOCK;
              hasDate |= type == ValueType::DATE;
              hasStock |= type == ValueType::STOCK;
              break;
            case 'd':
              ok = type == ValueType::NUMBER || type == ValueType::DATE;
              if (type == ValueType::NUMBER && topLevel_) flags.dependsOnDate = true;
              break;
            case 'a':
              ok = type == ValueType::STOCK;
              break;
            case 'n':
              ok = type == ValueType::NUMBER;
              break;
            default:
              break;  // beyond the declared parameters: the built-in refuses the count
          }
          if (!ok) fail(PARSE_TYPE);
        }
        ++written;
      }
    }
    if (failed()) return ValueType::NONE;

    if (function == Builtin::COURS) {
      if (topLevel_ && !hasDate) flags.dependsOnDate = true;
      if (!hasStock) flags.dependsOnStock = true;
    }
    for (std::size_t k = static_cast<std::size_t>(written); k < declared; ++k) {
      char letter = info.parameters[k];
      if (letter == 'd' && topLevel_) flags.dependsOnDate = true;
      if (letter == 'a' || letter == 'f') flags.dependsOnStock = true;
    }
    // Every argument takes a character and its separator, so a 255-character text cannot
    // write more than the count holds.
    static_assert(MAX_FORMULA_TEXT / 2 + 1 <= 255);
    element.argumentCount = static_cast<std::uint8_t>(written);
    emit(std::move(element));
    nextToken();
    return info.result;
  }

  void subFormula(CodeElement& element) {
    if (memory_ != nullptr && memory_->maxAvail() < CODE_BUFFER_BYTES) {
      fail(PARSE_NO_MEMORY);
      return;
    }
    FormulaParser sub(source_, text_, false, memory_);
    sub.startAt(position_);
    sub.parseExpression();
    if (sub.error != OK) fail(sub.error);
    flags.dependsOnStock |= sub.flags.dependsOnStock;
    // A portfolio function inside a sub-formula still needs the portfolio loaded first.
    flags.usesPortfolio |= sub.flags.usesPortfolio;
    continueFrom(sub);
    element.subFormulas.push_back(std::move(sub.code));
  }
};

}  // namespace

ErrorCode compileFormula(const FormulaSource& source, Cp437View text, FormulaCode& code,
                         ValueType& type, FormulaFlags& flags, Memory* memory) {
  code.elements.clear();
  type = ValueType::NONE;
  flags = FormulaFlags{};
  if (text.size() > MAX_FORMULA_TEXT) return PARSE_TOO_COMPLEX;
  FormulaParser parser(source, text, true, memory);
  ValueType result = parser.parseExpression();
  if (parser.error == OK && result == ValueType::NONE) parser.error = PARSE_TYPE;
  if (parser.error != OK) return parser.error;
  code = std::move(parser.code);
  type = result;
  flags = parser.flags;
  return OK;
}

ErrorCode compileFormulaList(const FormulaSource& source, Cp437View text,
                             const FormulaTitles& titles, FormulaList& list, Memory* memory) {
  list.entries.clear();
  list.flags = FormulaFlags{};
  if (text.empty()) return OK;
  std::vector<Cp437View> pieces;
  std::size_t start = 0;
  for (;;) {
    std::size_t cut = text.find(';', start);
    pieces.push_back(text.substr(start, cut == Cp437View::npos ? Cp437View::npos : cut - start));
    if (cut == Cp437View::npos) break;
    start = cut + 1;
  }
  // A list and its title block hold four formulas.
  if (pieces.size() > static_cast<std::size_t>(MAX_FORMULAS)) return PARSE_TOO_COMPLEX;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    if (memory != nullptr && memory->maxAvail() < CODE_BUFFER_BYTES) {
      list.entries.clear();
      list.flags = FormulaFlags{};
      return PARSE_NO_MEMORY;
    }
    CompiledFormula entry;
    FormulaFlags flags;
    ErrorCode error = compileFormula(source, pieces[k], entry.code, entry.type, flags, memory);
    if (error != OK) {
      list.entries.clear();
      list.flags = FormulaFlags{};
      return error;
    }
    entry.title = titles[k].empty() ? Cp437String(pieces[k].substr(0, MAX_TITLE_LENGTH))
                                    : titles[k].substr(0, MAX_TITLE_LENGTH);
    list.flags |= flags;
    list.entries.push_back(std::move(entry));
  }
  return OK;
}

}  // namespace tv
