// Flow: each source line is cut into words and quoted strings; "dialog ... end" blocks become
// templates; every text is converted from UTF-8 to code page 437 and checked against the
// place the engine will draw it in; identical texts (with the same hot letter) share one
// string entry; the templates are written in increasing id order, then the strings.
#include "tools/rescomp.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <utility>

#include "platform/cp437.h"

namespace tv::rescomp {

namespace {

constexpr int SCREEN_COLUMNS = 80;
constexpr int LAST_WINDOW_ROW = 23;  // rows 24 and 25 hold the key hints and the help line
constexpr int FIRST_DIALOG_ID = 1000;
constexpr std::size_t MAX_TITLE = 20;
constexpr std::size_t MAX_TEXT = 230;
constexpr std::size_t MAX_HELP = 59;  // the help line adds a 20-character suffix within 79
constexpr std::uint16_t EMPTY_ID = 2;
constexpr std::uint16_t NO_TEXT_ID = 0;  // string ids start at 1, so 0 never resolves
constexpr std::uint16_t NONE = 0xFFFF;

enum class Kind : std::uint8_t { BUTTON = 0, TEXT = 1, EDIT = 2, NUMBER = 3, FILLER = 255 };

struct Token {
  bool quoted = false;
  std::string text;
};

struct Text {
  std::string cp437;   // converted bytes, hot marker removed
  int hotIndex = -1;   // position of the '&'-marked letter, -1 for none
};

struct ControlSrc {
  int line = 0;
  Kind kind = Kind::TEXT;
  int id = 0;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  Text text;
  std::optional<Text> help;
};

struct DialogSrc {
  bool valid = false;  // its line parsed; checks on a broken line would only add noise
  std::string file;
  int line = 0;
  int id = 0;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int flags = 0;
  std::optional<Text> title;
  std::vector<ControlSrc> controls;
};

class Compiler {
 public:
  CompileResult run(const std::vector<SourceFile>& sources) {
    for (const auto& source : sources) parseFile(source);
    checkDialogs();
    CompileResult result;
    result.errors = std::move(errors_);
    if (!result.errors.empty()) return result;
    result.block = emit();
    result.dialogCount = static_cast<int>(dialogs_.size());
    result.stringCount = static_cast<int>(strings_.size());
    return result;
  }

 private:
  std::vector<Diagnostic> errors_;
  std::vector<DialogSrc> dialogs_;
  std::string file_;
  int line_ = 0;
  // (text, hotIndex) -> string id; strings_ in id order
  std::map<std::pair<std::string, int>, std::uint16_t> pool_;
  std::vector<std::pair<std::string, int>> strings_;

  void error(int line, const std::string& message) {
    errors_.push_back(Diagnostic{file_, line, message});
  }
  void error(const std::string& file, int line, const std::string& message) {
    errors_.push_back(Diagnostic{file, line, message});
  }

  // --- lexical level -----------------------------------------------------------------------

  std::optional<std::vector<Token>> tokenize(const std::string& line) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
      const char c = line[i];
      if (c == ' ' || c == '\t' || c == '\r') {
        ++i;
      } else if (c == '#') {
        break;
      } else if (c == '"') {
        Token token{true, {}};
        ++i;
        bool closed = false;
        while (i < line.size()) {
          if (line[i] == '\\' && i + 1 < line.size() &&
              (line[i + 1] == '"' || line[i + 1] == '\\')) {
            token.text += line[i + 1];
            i += 2;
          } else if (line[i] == '"') {
            closed = true;
            ++i;
            break;
          } else {
            token.text += line[i++];
          }
        }
        if (!closed) {
          error(line_, "unterminated string");
          return std::nullopt;
        }
        tokens.push_back(std::move(token));
      } else {
        Token token{false, {}};
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' &&
               line[i] != '"' && line[i] != '#') {
          token.text += line[i++];
        }
        tokens.push_back(std::move(token));
      }
    }
    return tokens;
  }

  // UTF-8 to code page 437; '&' marks the hot letter when allowed, "&&" is a plain '&'.
  std::optional<Text> convert(const std::string& utf8, bool hotAllowed, const char* what) {
    Text out;
    std::size_t i = 0;
    bool marked = false;
    while (i < utf8.size()) {
      const std::optional<char32_t> decoded = decodeUtf8(utf8, i);
      if (!decoded) {
        error(line_, std::string("invalid UTF-8 in ") + what);
        return std::nullopt;
      }
      const char32_t code = *decoded;

      if (code == U'&') {
        if (i < utf8.size() && utf8[i] == '&') {
          out.cp437 += '&';
          ++i;
          continue;
        }
        if (!hotAllowed) {
          error(line_, std::string("hot-letter marker '&' in ") + what +
                           " (only button labels have hot letters; write && for '&')");
          return std::nullopt;
        }
        if (marked) {
          error(line_, std::string("more than one hot-letter marker in ") + what);
          return std::nullopt;
        }
        if (i >= utf8.size()) {
          error(line_, std::string("hot-letter marker at the end of ") + what);
          return std::nullopt;
        }
        marked = true;
        out.hotIndex = static_cast<int>(out.cp437.size());
        continue;
      }
      if (code < 0x20 || code == 0x7F) {
        error(line_, std::string("control character in ") + what);
        return std::nullopt;
      }
      const int byte = unicodeToCp437(code);
      if (byte <= 0) {
        std::ostringstream message;
        message << "character U+" << std::hex << std::uppercase << static_cast<unsigned>(code)
                << " in " << what << " has no code page 437 form";
        error(line_, message.str());
        return std::nullopt;
      }
      out.cp437 += static_cast<char>(byte);
    }
    return out;
  }

  // Decimal, or hexadecimal after "0x"; a leading zero does not mean octal ("08" is 8).
  static std::optional<long> number(const Token& token) {
    if (token.quoted) return std::nullopt;
    std::string_view digits = token.text;
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
      digits.remove_prefix(2);
      base = 16;
    }
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    long value = 0;
    for (const char c : digits) {
      const int digit = c >= '0' && c <= '9'                ? c - '0'
                        : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                             : -1;
      if (digit < 0) return std::nullopt;
      value = value * base + digit;
    }
    return value;
  }

  // Reads n integers from tokens[at...] within [low, high]; names are for messages.
  bool numbers(const std::vector<Token>& tokens, std::size_t at,
               std::initializer_list<std::pair<const char*, int*>> fields, long low, long high) {
    std::size_t i = at;
    for (const auto& [name, target] : fields) {
      if (i >= tokens.size()) {
        error(line_, std::string("missing ") + name);
        return false;
      }
      const auto value = number(tokens[i]);
      if (!value) {
        error(line_, std::string(name) + " must be a number, not '" + tokens[i].text + "'");
        return false;
      }
      if (*value < low || *value > high) {
        error(line_, std::string(name) + " " + std::to_string(*value) + " is outside " +
                         std::to_string(low) + " to " + std::to_string(high));
        return false;
      }
      *target = static_cast<int>(*value);
      ++i;
    }
    return true;
  }

  // --- statements --------------------------------------------------------------------------

  void parseFile(const SourceFile& source) {
    file_ = source.name;
    std::istringstream in(source.text);
    std::string text;
    line_ = 0;
    DialogSrc* open = nullptr;
    while (std::getline(in, text)) {
      ++line_;
      auto tokens = tokenize(text);
      if (!tokens || tokens->empty()) continue;
      const Token& head = tokens->front();
      if (head.quoted) {
        error(line_, "a statement begins with a keyword, not a string");
        continue;
      }
      if (head.text == "dialog") {
        if (open) {
          error(line_, "dialog " + std::to_string(open->id) + " (line " +
                           std::to_string(open->line) + ") has no 'end'");
        }
        dialogs_.push_back(parseDialog(*tokens));
        open = &dialogs_.back();
      } else if (head.text == "end") {
        if (!open) error(line_, "'end' without 'dialog'");
        if (tokens->size() > 1) error(line_, "unexpected text after 'end'");
        open = nullptr;
      } else if (head.text == "button" || head.text == "text" || head.text == "edit" ||
                 head.text == "number" || head.text == "filler") {
        if (!open) {
          error(line_, "control outside a dialog");
          continue;
        }
        if (auto control = parseControl(*tokens)) open->controls.push_back(std::move(*control));
      } else {
        error(line_, "unknown statement '" + head.text + "'");
      }
    }
    if (open) {
      error(open->line, "dialog " + std::to_string(open->id) + " has no 'end'");
    }
  }

  DialogSrc parseDialog(const std::vector<Token>& tokens) {
    DialogSrc d;
    d.file = file_;
    d.line = line_;
    if (!numbers(tokens, 1, {{"dialog id", &d.id}}, FIRST_DIALOG_ID, 0xFFFE)) return d;
    if (!numbers(tokens, 2,
                 {{"left column", &d.x1}, {"top row", &d.y1}, {"right column", &d.x2},
                  {"bottom row", &d.y2}},
                 1, SCREEN_COLUMNS)) {
      return d;
    }
    bool haveFlags = false;
    for (std::size_t i = 6; i < tokens.size(); ++i) {
      const Token& key = tokens[i];
      if (!key.quoted && key.text == "flags" && i + 1 < tokens.size()) {
        if (!numbers(tokens, i + 1, {{"flags", &d.flags}}, 0, 0xFFFF)) return d;
        haveFlags = true;
        ++i;
      } else if (!key.quoted && key.text == "title" && i + 1 < tokens.size() &&
                 tokens[i + 1].quoted) {
        d.title = convert(tokens[i + 1].text, false, "the title");
        if (d.title && d.title->cp437.empty()) {
          error(line_, "empty title (leave 'title' out for a dialog without one)");
        }
        ++i;
      } else {
        error(line_, "unexpected '" + key.text + "' in a dialog line");
        return d;
      }
    }
    if (!haveFlags) {
      error(line_, "dialog " + std::to_string(d.id) + " has no 'flags'");
      return d;
    }
    d.valid = true;
    return d;
  }

  std::optional<ControlSrc> parseControl(const std::vector<Token>& tokens) {
    ControlSrc c;
    c.line = line_;
    const std::string& kind = tokens[0].text;
    c.kind = kind == "button"   ? Kind::BUTTON
             : kind == "text"   ? Kind::TEXT
             : kind == "edit"   ? Kind::EDIT
             : kind == "number" ? Kind::NUMBER
                                : Kind::FILLER;
    if (!numbers(tokens, 1, {{"control id", &c.id}}, 0, 255)) return std::nullopt;
    if (!numbers(tokens, 2,
                 {{"x1", &c.x1}, {"y1", &c.y1}, {"x2", &c.x2}, {"y2", &c.y2}}, 0, 255)) {
      return std::nullopt;
    }
    std::size_t i = 6;
    if (i < tokens.size() && tokens[i].quoted) {
      if (c.kind == Kind::FILLER) {
        error(line_, "a filler record has no text");
        return std::nullopt;
      }
      auto text = convert(tokens[i].text, c.kind == Kind::BUTTON, "the control text");
      if (!text) return std::nullopt;
      c.text = std::move(*text);
      ++i;
    }
    if (i + 1 < tokens.size() && !tokens[i].quoted && tokens[i].text == "help" &&
        tokens[i + 1].quoted) {
      if (c.kind == Kind::FILLER) {
        error(line_, "a filler record has no help text");
        return std::nullopt;
      }
      c.help = convert(tokens[i + 1].text, false, "the help text");
      if (!c.help) return std::nullopt;
      i += 2;
    }
    if (i < tokens.size()) {
      error(line_, "unexpected '" + tokens[i].text + "' in a control line");
      return std::nullopt;
    }
    return c;
  }

  // --- checks ------------------------------------------------------------------------------

  void checkDialogs() {
    std::map<int, const DialogSrc*> seen;
    for (const DialogSrc& d : dialogs_) {
      file_ = d.file;
      if (!d.valid) continue;
      if (auto [it, fresh] = seen.emplace(d.id, &d); !fresh) {
        error(d.line, "dialog " + std::to_string(d.id) + " already defined at " +
                          it->second->file + ":" + std::to_string(it->second->line));
      }
      checkDialog(d);
      checkOverlaps(d);
    }
  }

  void checkDialog(const DialogSrc& d) {
    const std::string name = "dialog " + std::to_string(d.id);
    if (d.x1 >= d.x2 || d.y1 >= d.y2) {
      error(d.line, name + ": the frame needs x1 < x2 and y1 < y2");
      return;
    }
    if (d.y2 > LAST_WINDOW_ROW) {
      error(d.line, name + ": the frame reaches row " + std::to_string(d.y2) +
                        ", below the last window row " + std::to_string(LAST_WINDOW_ROW));
    }
    if (d.title && d.title->cp437.size() > MAX_TITLE) {
      error(d.line, name + ": the title has " + std::to_string(d.title->cp437.size()) +
                        " characters, more than " + std::to_string(MAX_TITLE));
    }
    if (d.title && d.title->cp437.size() > static_cast<std::size_t>(d.x2 - d.x1 - 1)) {
      error(d.line, name + ": the title does not fit in the top line of the frame");
    }
    if (d.controls.size() > 255) error(d.line, name + ": more than 255 controls");

    const int width = d.x2 - d.x1;
    const int height = d.y2 - d.y1;
    std::map<int, int> ids;          // control id -> line
    std::map<char, int> hotLetters;  // upper-cased hot letter -> line
    for (const ControlSrc& c : d.controls) {
      const std::string where = name + ", control " + std::to_string(c.id);
      if (c.kind == Kind::FILLER) continue;
      if (auto [it, fresh] = ids.emplace(c.id, c.line); !fresh) {
        error(c.line, where + ": the id is already used at line " + std::to_string(it->second));
      }
      if (c.x1 > c.x2 || c.y1 > c.y2) {
        error(c.line, where + ": the rectangle needs x1 <= x2 and y1 <= y2");
        continue;
      }
      const std::size_t length = c.text.cp437.size();
      if (length > MAX_TEXT) {
        error(c.line, where + ": the text has " + std::to_string(length) +
                          " characters, more than " + std::to_string(MAX_TEXT));
      }
      if (c.help && c.help->cp437.size() > MAX_HELP) {
        error(c.line, where + ": the help text has " + std::to_string(c.help->cp437.size()) +
                          " characters, more than the help line shows (" +
                          std::to_string(MAX_HELP) + ")");
      }
      if (c.kind == Kind::TEXT) {
        // A static text writes rows y1+1 .. y2-1, pieces of x2-x1+1 characters from x1+1.
        if (c.x2 + 2 > width || c.y2 > height) {
          error(c.line, where + ": the text area runs over the dialog frame");
        }
        const int rows = c.y2 - c.y1 - 1;
        if (rows < 1) error(c.line, where + ": a static text needs y2 >= y1 + 2");
        const std::size_t capacity =
            static_cast<std::size_t>(std::max(rows, 0) * (c.x2 - c.x1 + 1));
        if (length > capacity) {
          error(c.line, where + ": the text has " + std::to_string(length) +
                            " characters, the area holds " + std::to_string(capacity));
        }
        continue;
      }
      // Boxed controls draw their single frame on the rectangle, inside the dialog's frame.
      if (c.x1 < 1 || c.y1 < 1 || c.x2 > width - 1 || c.y2 > height - 1) {
        error(c.line, where + ": the box runs over the dialog frame");
      }
      const int interior = c.x2 - c.x1 - 1;
      const int rows = c.y2 - c.y1 - 1;
      if (c.kind == Kind::BUTTON) {
        if (rows != 1) error(c.line, where + ": a button is one line high (y2 = y1 + 2)");
        if (length == 0) {
          error(c.line, where + ": a button needs a label");
          continue;
        }
        if (c.text.cp437[0] != ' ') {
          error(c.line, where + ": a button label begins with a blank");
        }
        if (static_cast<int>(length) > interior) {
          error(c.line, where + ": the label has " + std::to_string(length) +
                            " characters, the button shows " + std::to_string(interior));
        }
        if (c.text.hotIndex >= 0) {
          const char letter = c.text.cp437[static_cast<std::size_t>(c.text.hotIndex)];
          if (letter == ' ') {
            error(c.line, where + ": the hot letter is a blank");
          } else if (c.text.hotIndex >= interior) {
            error(c.line, where + ": the hot letter lies outside the button");
          } else {
            const char key = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
            if (auto [it, fresh] = hotLetters.emplace(key, c.line); !fresh) {
              error(c.line, where + ": hot letter '" + std::string(1, letter) +
                                "' is already used at line " + std::to_string(it->second));
            }
          }
        }
      } else {
        if (rows < 1 || interior < 1) {
          error(c.line, where + ": an edit field needs an interior (x2 >= x1 + 2, y2 >= y1 + 2)");
        } else if (static_cast<int>(length) > rows * interior) {
          error(c.line, where + ": the text does not fit in the field");
        }
      }
    }
  }

  // The cells a control draws: a static text blanks x1+1 .. x2 on rows y1+1 .. y2-1 and
  // writes pieces of x2-x1+1 characters, one more than it blanks (an empty text is filled in
  // by code, so it may take the whole piece); a boxed control its whole rectangle. Two
  // controls drawing the same cell would wipe each other, depending on the drawing order.
  struct Area {
    int left = 0, top = 0, right = 0, bottom = 0;
  };
  static Area drawnArea(const ControlSrc& c) {
    if (c.kind == Kind::TEXT) {
      const int piece = c.x2 - c.x1 + 1;
      const int length = static_cast<int>(c.text.cp437.size());
      const int written = length == 0 ? piece : std::min(length, piece);
      return {c.x1 + 1, c.y1 + 1, std::max(c.x2, c.x1 + written), c.y2 - 1};
    }
    return {c.x1, c.y1, c.x2, c.y2};
  }
  void checkOverlaps(const DialogSrc& d) {
    for (std::size_t i = 0; i < d.controls.size(); ++i) {
      const ControlSrc& a = d.controls[i];
      if (a.kind == Kind::FILLER) continue;
      const Area p = drawnArea(a);
      for (std::size_t j = 0; j < i; ++j) {
        const ControlSrc& b = d.controls[j];
        if (b.kind == Kind::FILLER) continue;
        const Area q = drawnArea(b);
        if (p.left <= q.right && q.left <= p.right && p.top <= q.bottom && q.top <= p.bottom) {
          error(a.line, "dialog " + std::to_string(d.id) + ", control " + std::to_string(a.id) +
                            ": overlaps control " + std::to_string(b.id) + " (line " +
                            std::to_string(b.line) + ")");
        }
      }
    }
  }

  // --- output ------------------------------------------------------------------------------

  std::uint16_t intern(const std::string& text, int hotIndex) {
    if (text.empty() && hotIndex <= 0) return EMPTY_ID;
    const auto key = std::make_pair(text, std::max(hotIndex, 0));
    if (auto it = pool_.find(key); it != pool_.end()) return it->second;
    strings_.push_back(key);
    std::uint16_t id = static_cast<std::uint16_t>(strings_.size());
    if (id >= EMPTY_ID) ++id;  // id 2 is kept for the empty string
    pool_.emplace(key, id);
    return id;
  }

  static void put16(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
  }

  std::vector<std::uint8_t> emit() {
    std::vector<const DialogSrc*> order;
    for (const auto& d : dialogs_) order.push_back(&d);
    std::sort(order.begin(), order.end(),
              [](const DialogSrc* a, const DialogSrc* b) { return a->id < b->id; });

    std::vector<std::uint8_t> templates;
    for (const DialogSrc* d : order) {
      put16(templates, static_cast<unsigned>(d->id));
      templates.push_back(static_cast<std::uint8_t>(d->x1));
      templates.push_back(static_cast<std::uint8_t>(d->y1));
      templates.push_back(static_cast<std::uint8_t>(d->x2));
      templates.push_back(static_cast<std::uint8_t>(d->y2));
      put16(templates, static_cast<unsigned>(d->flags));
      put16(templates, d->title ? intern(d->title->cp437, 0) : NONE);
      templates.push_back(static_cast<std::uint8_t>(d->controls.size()));
      for (const ControlSrc& c : d->controls) {
        templates.push_back(static_cast<std::uint8_t>(c.id));
        templates.push_back(static_cast<std::uint8_t>(c.x1));
        templates.push_back(static_cast<std::uint8_t>(c.y1));
        templates.push_back(static_cast<std::uint8_t>(c.x2));
        templates.push_back(static_cast<std::uint8_t>(c.y2));
        const bool filler = c.kind == Kind::FILLER;
        put16(templates, filler ? NO_TEXT_ID : intern(c.text.cp437, c.text.hotIndex));
        templates.push_back(filler ? std::uint8_t{0} : static_cast<std::uint8_t>(c.kind));
        put16(templates, c.help ? intern(c.help->cp437, 0) : NONE);
      }
    }

    // The empty string takes its slot even when no control uses it: code fills such texts in.
    std::vector<std::pair<std::uint16_t, std::pair<std::string, int>>> entries;
    entries.push_back({EMPTY_ID, {std::string(), 0}});
    for (const auto& [key, id] : pool_) entries.push_back({id, key});
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    strings_.clear();
    for (const auto& e : entries) strings_.push_back(e.second);

    std::vector<std::uint8_t> block;
    put16(block, static_cast<unsigned>(entries.size() + 1));
    put16(block, static_cast<unsigned>(order.size()));
    block.insert(block.end(), templates.begin(), templates.end());
    for (const auto& [id, key] : entries) {
      put16(block, id);
      block.push_back(static_cast<std::uint8_t>(key.second));
      block.push_back(static_cast<std::uint8_t>(key.first.size()));
      block.insert(block.end(), key.first.begin(), key.first.end());
    }
    return block;
  }
};

}  // namespace

std::string Diagnostic::format() const {
  return file + ":" + std::to_string(line) + ": error: " + message;
}

CompileResult compileDialogSources(const std::vector<SourceFile>& sources) {
  return Compiler().run(sources);
}

std::string blockAsCppSource(const std::vector<std::uint8_t>& block) {
  std::ostringstream out;
  out << "// Generated by tv-rescomp from resources/*.dlg; do not edit.\n"
         "#include \"resources/dialog_resource_bytes.h\"\n\n"
         "namespace tv {\nnamespace {\nconstexpr std::uint8_t BLOCK[] = {";
  for (std::size_t i = 0; i < block.size(); ++i) {
    out << (i % 16 == 0 ? "\n    " : " ") << static_cast<unsigned>(block[i]) << ",";
  }
  out << "\n};\n}  // namespace\n\n"
         "std::span<const std::uint8_t> dialogResourceBytes() { return BLOCK; }\n\n"
         "}  // namespace tv\n";
  return out.str();
}

}  // namespace tv::rescomp
