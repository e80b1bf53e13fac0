#pragma once
// Text inside the program is code page 437 bytes, as on the PC; UTF-8 exists only at the
// terminal and in source literals. The two are different types so they cannot mix by accident.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tv {

struct Cp437Traits : std::char_traits<char> {};
using Cp437String = std::basic_string<char, Cp437Traits>;
using Cp437View = std::basic_string_view<char, Cp437Traits>;

// The Unicode character that shows a code page 437 byte (0x00-0x1F are the PC's glyphs).
char32_t cp437ToUnicode(std::uint8_t byte);
// The code page 437 byte for a Unicode character, or -1 when it has none.
int unicodeToCp437(char32_t code);

// One UTF-8 character from text at position (moved past it); nothing when the bytes there
// are not UTF-8 (position then moves past the first of them).
std::optional<char32_t> decodeUtf8(std::string_view text, std::size_t& position);
void appendUtf8(std::string& out, char32_t code);

// Converts UTF-8 (source literals, the terminal, the settings file); characters without a
// code page 437 form become '?'.
Cp437String fromUtf8(std::string_view utf8);
std::string toUtf8(Cp437View text);

// Reinterprets raw bytes (file contents, host names) without conversion.
inline Cp437String asCp437(std::string_view raw) { return Cp437String(raw.data(), raw.size()); }
inline std::string asBytes(Cp437View text) { return std::string(text.data(), text.size()); }

inline std::uint8_t byteAt(Cp437View text, std::size_t i) { return static_cast<std::uint8_t>(text[i]); }

// Upper-cases a-z only, as the PC program's UpCase does; accented letters stay as they are.
char cp437Upper(char c);
Cp437String cp437Upper(Cp437View text);

namespace literals {
// "Sélectionner"_cp: a UTF-8 source literal as code page 437 text.
inline Cp437String operator""_cp(const char* text, std::size_t length) {
  return fromUtf8(std::string_view(text, length));
}
}  // namespace literals

}  // namespace tv
