// Built-in settings: the marked block, then the settings file over it.
//
// The block is laid out as the PC program's typed constant was (length-prefixed strings,
// little-endian words) so that an installation tool can patch it in the executable. It is
// read through a pointer the compiler cannot see through, so patched bytes are what the
// program gets rather than constants folded at build time.
//
// The settings file is INI (inih): sections and keys are matched without regard to case,
// text values are UTF-8 and become code page 437, host paths stay as they are ("~/" is the
// home directory, relative paths start from the start directory). Keys are listed in
// platform/README.md.
//
// The file is whatever a user's environment names, so it is treated as hostile: refused
// unless it is a small regular file, read whole without blocking, handed to inih line by line
// by our own reader, and the warnings are worded only once the whole file is read, so that
// they can leave out any text that holds one of its passwords.
#include "platform/settings.h"

#include <dirent.h>
#include <fcntl.h>
#include <ini.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/dos_files.h"

namespace tv {
namespace {

template <std::size_t N>
struct [[gnu::packed]] ShortString {
  std::uint8_t length;
  char text[N];
};

struct [[gnu::packed]] BuiltInBlock {
  char marker[10];
  ShortString<DEFAULT_FILE_MAX> defaultStockFile;
  ShortString<DEFAULT_FILE_MAX> defaultPortfolio;
  std::uint8_t chartGrid;
  std::uint8_t serialPort;
  std::uint16_t modemModel;
  ShortString<DIAL_PREFIX_MAX> dialPrefix;
  std::uint8_t hayesSpeedIndex;
  std::uint8_t hayesIrq;
  ShortString<HAYES_COMMAND_MAX> hayesCommand;
  std::uint8_t displayAdapter;
  std::uint16_t screenAttributes[SCREEN_ATTRIBUTE_COUNT];
  std::uint16_t doubleClickTicks;
  std::uint8_t egaPalette[EGA_PALETTE_SIZE];
  std::uint8_t printerType;
  std::uint8_t printerPort;
  std::uint8_t linesPerPage;
};

constexpr auto A = DELIVERED_SCREEN_ATTRIBUTES;
constexpr auto P = DELIVERED_EGA_PALETTE;

// Writable data on purpose, as the PC program's typed constant was: the bytes then exist once
// in the file (a const object would also leave its value in the debug information) and
// nothing may fold them into the code.
[[gnu::used]] BuiltInBlock BUILT_IN_BLOCK = {
    {'T', 'i', 'c', 'k', 'e', 'r', 'v', 'u', 'e', '3'},
    {0, {}},
    {0, {}},
    1,
    0,
    1,
    {0, {}},
    1,
    0,
    {4, {'A', 'T', '?', '?'}},
    0,
    {A[0], A[1], A[2], A[3], A[4], A[5], A[6], A[7]},
    DELIVERED_DOUBLE_CLICK_TICKS,
    {P[0], P[1], P[2], P[3], P[4]},
    0,
    0,
    DELIVERED_LINES_PER_PAGE,
};

const BuiltInBlock& block() {
  const BuiltInBlock* pointer = &BUILT_IN_BLOCK;
  __asm__ __volatile__("" : "+r"(pointer));
  return *pointer;
}

template <std::size_t N>
Cp437String textOf(const ShortString<N>& s) {
  return Cp437String(s.text, std::min<std::size_t>(s.length, N));
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string trim(std::string_view text) {
  std::size_t b = text.find_first_not_of(" \t");
  if (b == std::string_view::npos) return "";
  std::size_t e = text.find_last_not_of(" \t");
  return std::string(text.substr(b, e - b + 1));
}

std::optional<long> parseNumber(std::string_view text) {
  std::string t = trim(text);
  int base = 10;
  std::string_view digits = t;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.remove_prefix(2);
  }
  long value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty())
    return std::nullopt;
  return value;
}

std::optional<std::vector<long>> parseNumberList(std::string_view text, std::size_t count) {
  std::vector<long> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    auto n = parseNumber(text.substr(start, comma - start));
    if (!n) return std::nullopt;
    out.push_back(*n);
    start = comma + 1;
  }
  if (out.size() != count) return std::nullopt;
  return out;
}

// "COM2", "2" -> 1
std::optional<long> parsePortName(std::string_view text, std::string_view prefix, long count) {
  std::string t = lower(trim(text));
  if (t.compare(0, prefix.size(), prefix) == 0) t = t.substr(prefix.size());
  auto n = parseNumber(t);
  if (!n || *n < 1 || *n > count) return std::nullopt;
  return *n - 1;
}

std::optional<long> parseChoice(std::string_view text, std::initializer_list<const char*> names) {
  std::string t = lower(trim(text));
  long i = 0;
  for (const char* name : names) {
    if (t == name) return i;
    ++i;
  }
  auto n = parseNumber(t);
  if (n && *n >= 0 && *n < static_cast<long>(names.size())) return n;
  return std::nullopt;
}

// A terminal key for Print Screen: F1 to F12 in any case, as the terminal names them, or
// nothing. A name the terminal cannot take would leave the key silently without a handler.
std::optional<std::string> parsePrintScreenKey(std::string_view text) {
  std::string t = trim(text);
  if (t.empty()) return t;
  if (t.size() < 2 || t.size() > 3 || (t[0] != 'F' && t[0] != 'f')) return std::nullopt;
  int number = 0;
  for (char c : t.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  if (number < 1 || number > 12 || t[1] == '0') return std::nullopt;
  return "F" + std::to_string(number);
}

std::optional<bool> parseFlag(std::string_view text) {
  std::string t = lower(trim(text));
  if (t == "1" || t == "yes" || t == "true" || t == "on" || t == "oui") return true;
  if (t == "0" || t == "no" || t == "false" || t == "off" || t == "non") return false;
  return std::nullopt;
}

// Keys that hold, or by their name were meant to hold, the password ("passwd", "mot_de_passe").
bool passwordLikeKey(std::string_view key) {
  std::string k = lower(key);
  return k.find("pass") != std::string::npos || k.find("pwd") != std::string::npos ||
         k.find("secret") != std::string::npos || k == "mdp";
}

// One problem, kept apart from its wording until the whole file is read: a password given on
// a later line must still keep an earlier line from quoting it.
struct Finding {
  int line = 0;
  std::string section;
  std::string key;
  std::string problem;
  std::optional<std::string> badValue;  // the value refused, quoted when that is safe
};

// The passwords of a file, as written and as the program holds them, in lower case: text that
// contains one of them is never quoted.
class SecretTexts {
 public:
  void add(std::string_view utf8) {
    std::string value = trim(utf8);
    if (value.empty()) return;
    insert(value);
    Cp437String held = fromUtf8(value);
    insert(asBytes(held));
    insert(toUtf8(held));
  }
  void add(const Secret& secret) {
    insert(asBytes(secret.reveal()));
    insert(toUtf8(secret.reveal()));
  }
  // A line the INI reader never sees may still carry a password ("password = ..."), even
  // inside brackets; what follows a comment mark or a NUL may or may not be part of it.
  void addFromLine(std::string_view line) {
    std::string text = trim(line);
    if (!text.empty() && text.front() == '[') text.erase(0, 1);
    if (!text.empty() && text.back() == ']') text.pop_back();
    std::size_t split = text.find_first_of("=:");
    if (split == std::string::npos || !passwordLikeKey(text.substr(0, split))) return;
    std::string value = text.substr(split + 1);
    add(value);
    using namespace std::string_view_literals;
    for (std::string_view end : {" ;"sv, "\t;"sv, "\0"sv})
      if (std::size_t at = value.find(end); at != std::string::npos) add(value.substr(0, at));
  }
  bool within(std::string_view text) const {
    std::string haystack = lower(text);
    return std::any_of(texts_.begin(), texts_.end(), [&](const std::string& secret) {
      return haystack.find(secret) != std::string::npos;
    });
  }

 private:
  void insert(const std::string& text) {
    if (text.empty()) return;
    std::string key = lower(text);
    if (std::find(texts_.begin(), texts_.end(), key) == texts_.end()) texts_.push_back(key);
  }
  std::vector<std::string> texts_;
};

struct Loader {
  BuiltInSettings& settings;
  std::string file;
  std::string startDirectory;
  std::vector<Finding> findings;
  SecretTexts secrets;
  int line = 0;                 // the line inih is working on
  bool sectionRefused = false;  // the current section's own line was refused

  void warn(std::string_view section, std::string_view key, std::string_view problem) {
    findings.push_back(Finding{line, std::string(section), std::string(key), std::string(problem),
                               std::nullopt});
  }
  void badValue(std::string_view section, std::string_view key, std::string_view value) {
    findings.push_back(
        Finding{line, std::string(section), std::string(key), "", std::string(value)});
  }
  void lineProblem(int at, std::string_view problem) {
    findings.push_back(Finding{at, "", "", std::string(problem), std::nullopt});
  }

  // Names and values are quoted only when no password is in them. A section name with "="
  // or ":" is a key line in brackets and may carry a value of its own.
  std::string render(const Finding& f) const {
    std::string out = file + " : ligne " + std::to_string(f.line) + " : ";
    if (!f.key.empty()) {
      bool sectionShown = !secrets.within(f.section) &&
                          f.section.find_first_of("=:") == std::string::npos;
      bool keyShown = !secrets.within(f.key);
      std::string named = "[" + (sectionShown ? f.section : "…") + "] " + (keyShown ? f.key : "…");
      // A password can also straddle the two.
      if (secrets.within(named)) named = "[…] …";
      out += named + " : ";
    }
    if (f.badValue) {
      out += secrets.within(*f.badValue) ? std::string("valeur incorrecte")
                                         : "valeur incorrecte \"" + *f.badValue + "\"";
      out += ", valeur d'origine gardée";
    } else {
      out += f.problem;
    }
    return out + "\n";
  }

  std::string hostPath(std::string_view value) const {
    std::string path = trim(value);
    if (path == "~" || path.compare(0, 2, "~/") == 0) {
      const char* home = std::getenv("HOME");
      path = std::string(home ? home : "") + path.substr(1);
    }
    if (!path.empty() && path[0] != '/') path = startDirectory + "/" + path;
    return path;
  }

  template <typename Int>
  void number(std::string_view section, std::string_view key, std::string_view value, Int& field,
              long low, long high) {
    auto n = parseNumber(value);
    if (!n || *n < low || *n > high) return badValue(section, key, value);
    field = static_cast<Int>(*n);
  }

  void text(std::string_view section, std::string_view key, std::string_view value,
            Cp437String& field, std::size_t max) {
    Cp437String converted = fromUtf8(trim(value));
    if (converted.size() > max) {
      warn(section, key, "plus de " + std::to_string(max) + " caractères, coupé");
      converted.resize(max);
    }
    field = converted;
  }

  SerialLineSetting serialLine(std::string_view value, bool& ok) const {
    std::string v = trim(value);
    std::string l = lower(v);
    ok = true;
    SerialLineSetting line;
    if (l == "pty") {
      line.kind = SerialLineSetting::Kind::PTY;
    } else if (l == "sim" || l.compare(0, 4, "sim:") == 0) {
      line.kind = SerialLineSetting::Kind::SIM;
      if (l.size() > 4) line.device = v.substr(4);
    } else if (l.compare(0, 4, "pty:") == 0) {
      line.kind = SerialLineSetting::Kind::PTY;
      line.device = hostPath(v.substr(4));
    } else if (l.compare(0, 4, "tcp:") == 0) {
      std::string rest = v.substr(4);
      std::size_t colon = rest.rfind(':');
      auto port = colon == std::string::npos ? std::nullopt : parseNumber(rest.substr(colon + 1));
      if (!port || *port < 1 || *port > 65535 || colon == 0) {
        ok = false;
        return line;
      }
      line.kind = SerialLineSetting::Kind::TCP;
      line.host = rest.substr(0, colon);
      if (line.host.size() > 2 && line.host.front() == '[' && line.host.back() == ']')
        line.host = line.host.substr(1, line.host.size() - 2);
      line.port = static_cast<std::uint16_t>(*port);
    } else if (!v.empty()) {
      line.device = hostPath(v);
      line.kind = line.device.compare(0, 9, "/dev/pts/") == 0 ? SerialLineSetting::Kind::PTY
                                                              : SerialLineSetting::Kind::DEVICE;
    } else {
      ok = false;
    }
    return line;
  }

  PrinterSink printerSink(std::string_view value, bool& ok) const {
    std::string v = trim(value);
    std::string l = lower(v);
    ok = true;
    PrinterSink sink;
    if (l.compare(0, 5, "pipe:") == 0 || l.compare(0, 1, "|") == 0) {
      sink.kind = PrinterSink::Kind::PIPE;
      sink.target = trim(v.substr(l[0] == '|' ? 1 : 5));
    } else if (l.compare(0, 7, "device:") == 0) {
      sink.kind = PrinterSink::Kind::DEVICE;
      sink.target = hostPath(v.substr(7));
    } else if (l.compare(0, 5, "file:") == 0) {
      sink.target = hostPath(v.substr(5));
    } else {
      sink.target = hostPath(v);
      if (sink.target.compare(0, 5, "/dev/") == 0) sink.kind = PrinterSink::Kind::DEVICE;
    }
    if (sink.target.empty()) ok = false;
    return sink;
  }

  void take(std::string_view rawSection, std::string_view rawKey, std::string_view value) {
    std::string section = lower(rawSection);
    std::string key = lower(rawKey);
    if (passwordLikeKey(key)) secrets.add(value);
    if (sectionRefused) return warn("", rawKey, "ignoré, la ligne de sa section a été refusée");
    BuiltInSettings& s = settings;
    bool ok = true;
    if (section == "files") {
      if (key == "stock_file")
        return text(rawSection, rawKey, value, s.defaultStockFile, DEFAULT_FILE_MAX);
      if (key == "portfolio")
        return text(rawSection, rawKey, value, s.defaultPortfolio, DEFAULT_FILE_MAX);
    } else if (section == "chart") {
      if (key == "grid") {
        auto flag = parseFlag(value);
        if (!flag) return badValue(rawSection, rawKey, value);
        s.chartGrid = *flag;
        return;
      }
    } else if (section == "reception") {
      if (key == "serial_port") {
        auto port = parsePortName(value, "com", SERIAL_PORT_COUNT);
        if (!port) return badValue(rawSection, rawKey, value);
        s.serialPort = static_cast<std::uint8_t>(*port);
        return;
      }
      if (key == "modem") return number(rawSection, rawKey, value, s.modemModel, 1, 10);
      if (key == "dial_prefix")
        return text(rawSection, rawKey, value, s.dialPrefix, DIAL_PREFIX_MAX);
      if (key == "hayes_speed") {
        static constexpr long BAUDS[] = {75, 1200, 2400, 4800, 9600};
        auto n = parseNumber(value);
        auto at = n ? std::find(std::begin(BAUDS), std::end(BAUDS), *n) : std::end(BAUDS);
        if (at != std::end(BAUDS)) {
          s.hayesSpeedIndex = static_cast<std::uint8_t>(at - std::begin(BAUDS));
        } else if (n && *n >= 0 && *n <= 4) {
          s.hayesSpeedIndex = static_cast<std::uint8_t>(*n);
        } else {
          badValue(rawSection, rawKey, value);
        }
        return;
      }
      if (key == "hayes_irq") {
        auto n = parseNumber(value);
        if (!n || (*n != 3 && *n != 4)) return badValue(rawSection, rawKey, value);
        s.hayesIrq = static_cast<std::uint8_t>(*n - 3);
        return;
      }
      if (key == "hayes_command")
        return text(rawSection, rawKey, value, s.hayesCommand, HAYES_COMMAND_MAX);
    } else if (section == "service") {
      // Nothing of this section is ever quoted back: the password lives here.
      if (key == "kiosk") return text(rawSection, rawKey, value, s.service.kioskNumber, 255);
      if (key == "account") return text(rawSection, rawKey, value, s.service.accountName, 255);
      if (key == "title") return text(rawSection, rawKey, value, s.service.serviceName, 255);
      if (key == "password") {
        s.service.password = Secret(fromUtf8(trim(value)));
        return;
      }
      return warn(rawSection, rawKey, "réglage inconnu, ignoré");
    } else if (section == "display") {
      static constexpr const char* ATTRIBUTE_KEYS[] = {
          "attr_normal",     "attr_item",           "attr_selected", "attr_list",
          "attr_hot_letter", "attr_frame_inactive", "attr_status",   "attr_frame_active"};
      for (std::size_t i = 0; i < SCREEN_ATTRIBUTE_COUNT; ++i)
        if (key == ATTRIBUTE_KEYS[i])
          return number(rawSection, rawKey, value, s.screenAttributes[i], 0, 0xFFFF);
      if (key == "adapter") {
        auto choice = parseChoice(value, {"detect", "cga", "ega", "hercules", "vga"});
        if (!choice) return badValue(rawSection, rawKey, value);
        s.displayAdapter = static_cast<std::uint8_t>(*choice);
        return;
      }
      if (key == "graphics") {
        auto choice = parseChoice(value, {"auto", "sixel", "kitty", "symbols"});
        if (!choice) return badValue(rawSection, rawKey, value);
        s.graphicsOutput = static_cast<std::uint8_t>(*choice);
        return;
      }
      if (key == "double_click_ticks")
        return number(rawSection, rawKey, value, s.doubleClickTicks, 1, 0xFFFF);
      if (key == "ega_palette") {
        auto list = parseNumberList(value, EGA_PALETTE_SIZE);
        if (!list ||
            std::any_of(list->begin(), list->end(), [](long v) { return v < 0 || v > 0x3F; }))
          return badValue(rawSection, rawKey, value);
        for (std::size_t i = 0; i < EGA_PALETTE_SIZE; ++i)
          s.egaPalette[i] = static_cast<std::uint8_t>((*list)[i]);
        return;
      }
    } else if (section == "printer") {
      if (key == "type") {
        auto choice = parseChoice(value, {"ibm", "epson", "hp"});
        if (!choice) return badValue(rawSection, rawKey, value);
        s.printerType = static_cast<std::uint8_t>(*choice);
        return;
      }
      if (key == "port") {
        auto port = parsePortName(value, "lpt", PRINTER_PORT_COUNT);
        if (!port) return badValue(rawSection, rawKey, value);
        s.printerPort = static_cast<std::uint8_t>(*port);
        return;
      }
      if (key == "lines_per_page") return number(rawSection, rawKey, value, s.linesPerPage, 1, 255);
      if (key == "print_screen_key") {
        auto name = parsePrintScreenKey(value);
        if (!name) return badValue(rawSection, rawKey, value);
        s.printScreenKey = *name;
        return;
      }
      for (std::size_t i = 0; i < PRINTER_PORT_COUNT; ++i) {
        if (key == lower(PRINTER_PORT_NAMES[i])) {
          PrinterSink sink = printerSink(value, ok);
          if (!ok) return badValue(rawSection, rawKey, value);
          s.printers[i] = sink;
          return;
        }
      }
    } else if (section == "serial") {
      for (std::size_t i = 0; i < SERIAL_PORT_COUNT; ++i) {
        if (key == lower(SERIAL_PORT_NAMES[i])) {
          SerialLineSetting line = serialLine(value, ok);
          if (!ok) return badValue(rawSection, rawKey, value);
          s.serialLines[i] = line;
          return;
        }
      }
    } else if (section == "export") {
      if (key == "charset") {
        auto choice = parseChoice(value, {"cp437", "cp1252"});
        if (!choice) return badValue(rawSection, rawKey, value);
        s.exportCharset = *choice == 0 ? ExportCharset::CP437 : ExportCharset::CP1252;
        return;
      }
    } else if (section == "drives") {
      if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') {
        std::string path = hostPath(value);
        if (trim(value).empty()) return badValue(rawSection, rawKey, value);
        s.drives[static_cast<char>(key[0] - 'a' + 'A')] = path;
        return;
      }
    }
    // Unknown keys are named but their values never quoted: a misspelt password key would
    // otherwise show the password.
    warn(rawSection, rawKey, "réglage inconnu, ignoré");
  }
};

int iniHandler(void* user, const char* section, const char* name, const char* value) {
  static_cast<Loader*>(user)->take(section, name, value ? value : "");
  return 1;
}

constexpr const char* BLANKS = " \t\r\v\f";

// Hands inih one line of the file per call, so that its line numbers are ours and no line
// ever reaches it in pieces: a line longer than its buffer (the tail would come back as a
// line of its own, half a password taken for a key) or holding a NUL byte (a C string ends
// there) is refused whole and an empty line goes in its place. Leading blanks go too, so that
// an indented key is a key and never the continuation of the value above it.
struct LineFeed {
  std::string_view rest;
  Loader& loader;
};

char* feedLine(char* out, int room, void* stream) {
  auto& feed = *static_cast<LineFeed*>(stream);
  if (feed.rest.empty() || room < 3) return nullptr;
  std::size_t end = feed.rest.find('\n');
  std::string_view line = feed.rest.substr(0, end);
  feed.rest.remove_prefix(end == std::string_view::npos ? feed.rest.size() : end + 1);
  Loader& loader = feed.loader;
  ++loader.line;
  std::size_t first = line.find_first_not_of(BLANKS);
  line = first == std::string_view::npos
             ? std::string_view()
             : line.substr(first, line.find_last_not_of(BLANKS) - first + 1);
  loader.secrets.addFromLine(line);

  const std::size_t longest = static_cast<std::size_t>(room) - 2;  // room for "\n" and NUL
  std::string refusal;
  if (line.find('\0') != std::string_view::npos) {
    refusal = "octet NUL dans la ligne, ligne ignorée";
  } else if (line.size() > longest) {
    refusal = "plus de " + std::to_string(longest) + " octets, ligne ignorée";
  }
  bool section = !line.empty() && line.front() == '[';
  if (section) loader.sectionRefused = !refusal.empty();
  if (!refusal.empty()) {
    loader.lineProblem(loader.line, refusal);
    // An empty section keeps the keys below a refused one out of the section above it.
    line = section ? "[]" : "";
  }
  if (!line.empty()) std::memcpy(out, line.data(), line.size());  // a blank line has no data()
  out[line.size()] = '\n';
  out[line.size() + 1] = '\0';
  return out;
}

constexpr const char* NOT_FOUND = "fichier de réglages introuvable";

std::string unreadable(int error) {
  if (error == ENOENT || error == ENOTDIR) return NOT_FOUND;
  if (error == EACCES || error == EPERM) return "fichier de réglages illisible (accès refusé)";
  return "fichier de réglages illisible";
}

std::optional<std::string> notARegularFile(mode_t mode) {
  if (S_ISREG(mode)) return std::nullopt;
  if (S_ISDIR(mode)) return "c'est un répertoire, pas un fichier de réglages";
  if (S_ISFIFO(mode)) return "c'est un tube, pas un fichier de réglages";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "c'est un périphérique, pas un fichier de réglages";
  return "ce n'est pas un fichier ordinaire";
}

std::string tooLarge() {
  return "fichier de réglages trop grand (plus de " + std::to_string(SETTINGS_FILE_MAX / 1024) +
         " Kio)";
}

// What an open descriptor holds, read to its end but never past SETTINGS_FILE_MAX + 1 bytes,
// whatever its size claims.
std::optional<std::string> readOpened(int fd, std::string& bytes) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return unreadable(errno);
  if (auto refusal = notARegularFile(st.st_mode)) return refusal;
  if (static_cast<std::uintmax_t>(st.st_size) > SETTINGS_FILE_MAX) return tooLarge();
  bytes.resize(SETTINGS_FILE_MAX + 1);
  std::size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return unreadable(errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  if (got > SETTINGS_FILE_MAX) return tooLarge();  // it grew since fstat
  return std::nullopt;
}

// The file's bytes, or why it is refused (in French: the user reads it at start-up). The path
// is looked at before it is opened, since opening a FIFO or a device may block or act on it;
// then it is opened without blocking, and the descriptor is what counts in case the path was
// replaced in between.
std::optional<std::string> readSettingsBytes(const std::string& path, std::string& bytes) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return unreadable(errno);
  if (auto refusal = notARegularFile(st.st_mode)) return refusal;
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return unreadable(errno);
  std::optional<std::string> refusal = readOpened(fd, bytes);
  ::close(fd);
  if (refusal) bytes.clear();
  return refusal;
}

void report(std::string* warnings, const std::string& text) {
  if (warnings) {
    *warnings += text;
  } else if (!text.empty()) {
    std::fputs(text.c_str(), stderr);
  }
}

void absolutePrinterFiles(BuiltInSettings& s, const std::string& startDirectory) {
  for (auto& sink : s.printers)
    if (sink.kind == PrinterSink::Kind::FILE && !sink.target.empty() && sink.target[0] != '/')
      sink.target = startDirectory + "/" + sink.target;
}

}  // namespace

BuiltInSettings builtInSettings() {
  const BuiltInBlock& b = block();
  BuiltInSettings s;
  s.defaultStockFile = textOf(b.defaultStockFile);
  s.defaultPortfolio = textOf(b.defaultPortfolio);
  s.chartGrid = b.chartGrid != 0;
  s.serialPort = b.serialPort;
  s.modemModel = b.modemModel;
  s.dialPrefix = textOf(b.dialPrefix);
  s.hayesSpeedIndex = b.hayesSpeedIndex;
  s.hayesIrq = b.hayesIrq;
  s.hayesCommand = textOf(b.hayesCommand);
  s.displayAdapter = b.displayAdapter;
  for (std::size_t i = 0; i < SCREEN_ATTRIBUTE_COUNT; ++i)
    s.screenAttributes[i] = b.screenAttributes[i];
  s.doubleClickTicks = b.doubleClickTicks;
  for (std::size_t i = 0; i < EGA_PALETTE_SIZE; ++i) s.egaPalette[i] = b.egaPalette[i];
  s.printerType = b.printerType;
  s.printerPort = b.printerPort;
  s.linesPerPage = b.linesPerPage;
  return s;
}

std::string_view builtInBlockBytes() {
  return std::string_view(reinterpret_cast<const char*>(&block()), sizeof(BuiltInBlock));
}

std::optional<std::string> processEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> findSettingsFile(const std::string& startDirectory,
                                            const EnvironmentLookup& environment) {
  if (auto explicitFile = environment("TICKERVUE_INI"); explicitFile && !explicitFile->empty())
    return *explicitFile;  // named on purpose: a missing one is reported, not skipped
  // Whatever bears the name is returned, so that a directory or a FIFO there is reported
  // rather than passed over for the next place.
  if (DIR* d = ::opendir(startDirectory.c_str())) {
    std::optional<std::string> found;
    int foundRank = -1;
    while (dirent* entry = ::readdir(d)) {
      if (lower(entry->d_name) != "tickervue.ini") continue;
      std::string candidate = startDirectory + "/" + entry->d_name;
      struct stat st {};
      // A regular file wins over anything else of that name, the upper-case spelling over
      // other spellings.
      int rank = (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? 2 : 0) +
                 (std::strcmp(entry->d_name, "TICKERVUE.INI") == 0 ? 1 : 0);
      if (rank > foundRank) {
        found = candidate;
        foundRank = rank;
      }
    }
    ::closedir(d);
    if (found) return found;
  }
  std::string config;
  if (auto xdg = environment("XDG_CONFIG_HOME"); xdg && !xdg->empty() && (*xdg)[0] == '/') {
    config = *xdg;
  } else if (auto home = environment("HOME"); home && !home->empty()) {
    config = *home + "/.config";
  } else {
    return std::nullopt;
  }
  std::string candidate = config + "/tickervue/tickervue.ini";
  struct stat st {};
  if (::lstat(candidate.c_str(), &st) == 0) return candidate;
  return std::nullopt;
}

namespace {

BuiltInSettings loadFrom(const std::string& path, const std::string& startDirectory,
                         std::string* warnings, bool named) {
  BuiltInSettings s = builtInSettings();
  std::string problems;
  std::string bytes;
  if (auto refusal = readSettingsBytes(path, bytes)) {
    // Someone set the variable, perhaps long ago: say where the name came from.
    if (named && *refusal == NOT_FOUND) *refusal += " (nommé par TICKERVUE_INI)";
    problems = path + " : " + *refusal +
               ", réglages d'origine utilisés\n";
  } else {
    Loader loader{s, path, startDirectory, {}, {}};
    loader.secrets.add(s.service.password);
    LineFeed feed{bytes, loader};
    int result = ini_parse_stream(feedLine, &feed, iniHandler, &loader);
    if (result > 0) loader.lineProblem(result, "ligne incomprise, ignorée");
    std::stable_sort(loader.findings.begin(), loader.findings.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
    // Rendered only now that every password of the file is known.
    for (const Finding& f : loader.findings) problems += loader.render(f);
    if (result == -2) problems += path + " : mémoire insuffisante pour le lire\n";
    s.settingsFile = path;
  }
  absolutePrinterFiles(s, startDirectory);
  report(warnings, problems);
  return s;
}

}  // namespace

BuiltInSettings loadSettingsFile(const std::string& path, const std::string& startDirectory,
                                 std::string* warnings) {
  return loadFrom(path, startDirectory, warnings, false);
}

BuiltInSettings loadSettings(const std::string& startDirectory, std::string* warnings,
                             const EnvironmentLookup& environment) {
  if (auto file = findSettingsFile(startDirectory, environment)) {
    auto explicitFile = environment("TICKERVUE_INI");
    return loadFrom(*file, startDirectory, warnings, explicitFile && *explicitFile == *file);
  }
  BuiltInSettings s = builtInSettings();
  absolutePrinterFiles(s, startDirectory);
  return s;
}

std::optional<SerialLineSetting> parseSerialLineSetting(std::string_view value, const std::string& startDirectory) {
  BuiltInSettings unused;
  Loader loader{unused, "", startDirectory, {}, {}, 0, false};
  bool ok = false;
  SerialLineSetting line = loader.serialLine(value, ok);
  if (!ok) return std::nullopt;
  return line;
}

void applyDriveSettings(const BuiltInSettings& settings, DosFileSystem& files) {
  for (const auto& [letter, directory] : settings.drives) files.mapDrive(letter, directory);
}

}  // namespace tv
