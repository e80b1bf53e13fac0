// Fuzz target: any bytes as the settings file. Whatever the text, loading it must not fail
// and the warnings must never quote the service password.
//
// To know a leak when we see one, the text is loaded a second time with every password of
// the [service] section masked: each of its bytes that could not change how the line reads
// (no separator, blank, comment or bracket) becomes one letter the text does not otherwise
// hold. Four of those letters in a row in the warnings can only come from a password.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/settings.h"
#include "tests/support/scratch_store.h"

namespace {

struct Scratch {
  tv::test::ScratchDirectory directory{"tv-fuzz-settings"};
  std::string dir = directory.path();
  std::string file = directory.file("TICKERVUE.INI");
};

// A broken property names its line, so that a crash file tells what it shows.
void require(bool condition, int line = __builtin_LINE()) {
  if (condition) return;
  std::fprintf(stderr, "%s:%d: property broken\n", __FILE__, line);
  std::abort();
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool structural(char c) {
  return blank(c) || c == '=' || c == ':' || c == ';' || c == '#' || c == '[' || c == ']' || c == '\0';
}

// The text with the values of its [service] password lines masked by `mask` (an indented line
// is a line of its own to the reader, never the continuation of a value); `found` tells whether there was a password of 4 characters or more.
std::string maskPasswords(const std::string& text, char mask, bool& found) {
  std::string masked = text;
  std::string section;
  found = false;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + begin, end - begin);
    std::string_view content = trim(line);
    std::size_t valueFrom = std::string_view::npos;
    if (content.empty() || content[0] == ';' || content[0] == '#') {
      // a comment keeps the key it follows
    } else if (content[0] == '[') {
      std::size_t close = content.find(']');
      if (close != std::string_view::npos) section = lower(content.substr(1, close - 1));
    } else {
      std::size_t separator = line.find_first_of("=:");
      bool password = separator != std::string_view::npos && section == "service" &&
                      lower(trim(line.substr(0, separator))) == "password";
      if (password) valueFrom = separator + 1;
    }
    if (valueFrom != std::string_view::npos) {
      std::size_t letters = 0;
      for (std::size_t i = begin + valueFrom; i < end; ++i) {
        // An inline comment ends the value.
        if (text[i] == ';' && i > begin && blank(text[i - 1])) break;
        if (structural(masked[i])) continue;
        masked[i] = mask;
        ++letters;
      }
      if (letters >= 4) found = true;
    }
    begin = end + 1;
  }
  return masked;
}

std::string load(const Scratch& scratch, const std::string& text) {
  {
    std::ofstream out(scratch.file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  std::string warnings;
  tv::BuiltInSettings settings = tv::loadSettingsFile(scratch.file, scratch.dir, &warnings);
  require(settings.settingsFile == scratch.file);
  for (const auto& sink : settings.printers)
    require(sink.kind != tv::PrinterSink::Kind::FILE || sink.target.empty() || sink.target[0] == '/');
  require(warnings.empty() || warnings.back() == '\n');
  return warnings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Scratch scratch;
  const std::string text(reinterpret_cast<const char*>(data), size);
  load(scratch, text);

  char mask = 0;
  for (char c = 'Z'; c >= 'A' && !mask; --c)
    if (text.find(c) == std::string::npos && scratch.file.find(c) == std::string::npos) mask = c;
  if (!mask) return 0;  // every capital letter is used: nothing can stand out
  bool found = false;
  std::string masked = maskPasswords(text, mask, found);
  if (!found) return 0;
  std::string warnings = load(scratch, masked);
  require(warnings.find(std::string(4, mask)) == std::string::npos);
  return 0;
}
